#pragma once
// Reading CSV files for the module import: text decoding, splitting, and the import itself.

#include "engine/base/progress.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The text of a CSV file. A byte order mark picks UTF-8 or UTF-16; otherwise the file as a whole is
// UTF-8 unless its invalid UTF-8 outweighs its valid multi-byte characters, then GB18030 (what spreadsheets
// save on Chinese systems). Bytes that are not valid in the chosen encoding become U+FFFD.
QString decodeCsvBytes(const QByteArray &bytes);
// The same text, with the file lines (from 1, as parseCsv counts them) holding bytes the chosen encoding cannot
// read in undecodable, and that encoding's name ("UTF-8", "GB18030", "UTF-16") in encoding. A UTF-16 file is
// then taken unit by unit: a lone surrogate stays as it is (for the import to refuse its line).
QString decodeCsvBytes(const QByteArray &bytes, QList<int> *undecodable, QString *encoding);

// False for decoded text no CSV holds: a NUL, or control characters other than tab and line ends in more
// than one character of twenty.
bool isCsvText(const QString &text);

// Splits CSV text into lines of cells. Quoted cells may hold commas, doubled quotes and line breaks; every
// cell is trimmed, and unquoted cells lose stray double quotes. A quote still open at the end of the text
// does not take the following lines: its line is read again without quoting. Lines end with LF or CR LF;
// a line break at the very end does not start another line. lineNumbers, when given, receives the file
// line (from 1) on which each record starts.
QList<QStringList> parseCsv(const QString &text, QList<int> *lineNumbers = nullptr);

struct CsvImportResult
{
    enum class Status
    {
        Done,
        Unreadable,  // "无法读取文件"
        NoDataLines, // "文件没有数据行"
        NotText,     // "文件不是文本格式的 CSV"
        Cancelled,   // stopped by the progress callback; nothing written
        Failed       // the database refused the run (disk full, commit failed); nothing written
    };
    struct Reason
    {
        QString text;
        int count = 0;
        QList<int> lines; // the first few file lines
    };

    Status status = Status::Done;
    int imported = 0;
    int skipped = 0;
    QList<Reason> reasons; // in order of first occurrence
    QStringList ignored;   // captions of the file's columns not taken from it (read-only and link fields)
    QString error;         // for Failed: what went wrong, for the user
};

// The shared progress of long work, called now and then with the data lines done and their total;
// returning false cancels the import.
using ImportProgress = WorkProgress;

// Imports the data lines of a CSV file as new records of the module, in one transaction together with its
// "导入数据" log entry: every accepted line, its opening ledger rows and the entry, or nothing. Lines that are blank,
// name no field, hold a non-number for a number field, leave a required field empty or duplicate a unique field are
// skipped and counted by reason. Empty cells, or missing columns, of fields with an "auto" pattern get the next code.
// What the form would not take is not taken either: read-only and link columns are left out (named in `ignored`,
// their fields get their defaults), a select takes its options, a "no_negative" number no value below 0, and a
// line the file's encoding cannot read or holding a lone surrogate is refused. An append-only module is imported
// only where appendOnlyRefusal allows a new row by hand (otherwise its text as a Failed result, nothing read),
// and a module with "write" only where handWriteRefusal does.
// A module with an "opening_ledger" is imported by an enabled administrator only; other roles get this
// text as a Failed result and nothing is read.
QString importAdminRefusal(const QJsonObject &module);
CsvImportResult importCsvFile(const QJsonObject &module, const QString &path, const ImportProgress &progress = {});

// The user's summary of a finished import: "成功导入 %1 条，跳过/失败 %2 条" and a line per reason.
QString importSummary(const CsvImportResult &result);
