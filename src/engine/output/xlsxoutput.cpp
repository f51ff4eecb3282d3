#include "engine/output/xlsxoutput.h"

#include "engine/base/background.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>
#include <QWaitCondition>
#include <memory>
#include <xlsxwriter.h>

#ifdef Q_OS_WIN
#include <cstdio>
#include <windows.h>
#endif

namespace {

constexpr int kChunk = 2000;
// The rows one worksheet holds.
constexpr qint64 kSheetRows = 1048576;
// What one cell of a workbook holds at most.
constexpr int kMaxCellChars = 32767;

struct Formats
{
    lxw_format *title = nullptr;
    lxw_format *header = nullptr;
    lxw_format *number = nullptr;
    lxw_format *date = nullptr;
    lxw_format *dateTime = nullptr;
    lxw_format *totalText = nullptr;
    lxw_format *totalNumber = nullptr;
};

lxw_format *numberFormat(lxw_workbook *book, bool bold)
{
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, "0.00");
    if (bold)
        format_set_bold(format);
    return format;
}

Formats makeFormats(lxw_workbook *book)
{
    Formats f;
    f.title = workbook_add_format(book);
    format_set_bold(f.title);
    format_set_font_size(f.title, 13);
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    format_set_bg_color(f.header, 0xE8EEF4);
    format_set_border(f.header, LXW_BORDER_THIN);
    f.number = numberFormat(book, false);
    f.totalNumber = numberFormat(book, true);
    f.date = workbook_add_format(book);
    format_set_num_format(f.date, "yyyy-mm-dd");
    f.dateTime = workbook_add_format(book);
    format_set_num_format(f.dateTime, "yyyy-mm-dd hh:mm:ss");
    f.totalText = workbook_add_format(book);
    format_set_bold(f.totalText);
    return f;
}

// Codes, card and phone numbers are digits that nobody adds up, and a leading 0 must stay.
bool isCodeColumn(const QString &header)
{
    for (const char *word : {"号", "码", "电话", "手机", "身份证"}) {
        if (header.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// "¥ 1,280.50" or "-3" as a number; false for anything else (codes with a leading 0 included).
bool numberOf(const QString &text, double *value)
{
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    QString plain = text;
    plain.remove(QChar(0xA5)).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    if (!pattern.match(plain).hasMatch())
        return false;
    bool ok = false;
    *value = plain.toDouble(&ok);
    return ok;
}

bool dateTimeOf(const QString &text, bool withTime, lxw_datetime *out)
{
    QDateTime at;
    if (!withTime && text.size() == 10)
        at = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    else if (withTime && text.size() == 19)
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (withTime && text.size() == 16)
        at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!at.isValid())
        return false;
    *out = lxw_datetime{at.date().year(), at.date().month(),  at.date().day(),
                        at.time().hour(), at.time().minute(), double(at.time().second())};
    return true;
}

// Control characters (but tab and line break) mean nothing in a cell; a spreadsheet would show them as codes.
QString cellText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 && u < 0x7F) || u > 0x9F || u == u'\t' || u == u'\n')
            clean.append(c);
    }
    return clean.left(kMaxCellChars);
}

bool writeText(lxw_worksheet *sheet, int row, int col, const QString &text, lxw_format *format)
{
    return worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), cellText(text).toUtf8().constData(), format) ==
           LXW_NO_ERROR;
}

bool writeCell(lxw_worksheet *sheet, int row, int col, const QString &text, SheetCellKind kind, bool codeColumn,
               const Formats &f, bool total)
{
    if (text.isEmpty())
        return true;
    lxw_datetime at{};
    double value = 0;
    const bool guess = kind == SheetCellKind::Guess;
    if ((kind == SheetCellKind::Date || guess) && dateTimeOf(text, false, &at))
        return worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(col), &at, f.date) == LXW_NO_ERROR;
    if ((kind == SheetCellKind::DateTime || guess) && dateTimeOf(text, true, &at))
        return worksheet_write_datetime(sheet, lxw_row_t(row), lxw_col_t(col), &at, f.dateTime) == LXW_NO_ERROR;
    if ((kind == SheetCellKind::Number || (guess && !codeColumn)) && numberOf(text, &value))
        return worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), value, total ? f.totalNumber : f.number) ==
               LXW_NO_ERROR;
    return writeText(sheet, row, col, text, total ? f.totalText : nullptr);
}

// Title lines, the header row (bold, frozen) and the column widths (a page's stretched last column is cut
// down to a column's width); returns the first data row.
int writeHead(lxw_worksheet *sheet, const QStringList &headers, const SheetLayout &layout, const Formats &f)
{
    for (int c = 0; c < headers.size(); ++c) {
        const int pixels = c < layout.widths.size() && layout.widths.at(c) > 0
                               ? qMin(layout.widths.at(c), 360)
                               : qBound(64, int(headers.at(c).toUtf8().size()) * 9 + 24, 240);
        worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(pixels), nullptr);
    }
    int row = 0;
    for (const QString &line : layout.titleLines) {
        if (!line.isEmpty())
            writeText(sheet, row++, 0, line, f.title);
    }
    worksheet_freeze_panes(sheet, lxw_row_t(row + 1), 0);
    // Printed from the spreadsheet: A4 across, as wide as the page, the header on every page.
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, lxw_row_t(row), lxw_row_t(row));
    for (int c = 0; c < headers.size(); ++c)
        writeText(sheet, row, c, headers.at(c), f.header);
    return row + 1;
}

// The rows on their way from the thread reading them to the one writing the workbook: a few pieces at most
// in between, so that memory stays flat and the reading thread (the window's) waits only briefly.
struct SheetHandOver
{
    static constexpr int kWaiting = 4;
    QMutex lock;
    QWaitCondition changed;
    QList<TableRows> pieces;
    bool allRead = false;
    bool stop = false;
    bool failed = false;
    bool finished = false;
    bool closed = false;
};

// On the writing thread: the rows as they come, then the workbook closed (its parts zipped, which takes long).
void writeHandedRows(lxw_workbook *book, lxw_worksheet *sheet, int firstRow, const QList<bool> &codes,
                     const SheetLayout &layout, const Formats &f, qint64 total, SheetHandOver &hand)
{
    qint64 done = 0;
    int row = firstRow;
    bool ok = true;
    while (ok) {
        TableRows rows;
        {
            QMutexLocker locked(&hand.lock);
            while (hand.pieces.isEmpty() && !hand.allRead && !hand.stop)
                hand.changed.wait(&hand.lock);
            if (hand.stop || hand.pieces.isEmpty())
                break;
            rows = hand.pieces.takeFirst();
            hand.changed.wakeAll();
        }
        for (const QStringList &line : std::as_const(rows)) {
            const bool totals = layout.lastRowIsTotals && done == total - 1;
            for (int c = 0; c < line.size() && ok; ++c) {
                const SheetCellKind kind = c < layout.kinds.size() ? layout.kinds.at(c) : SheetCellKind::Guess;
                ok = writeCell(sheet, row, c, line.at(c), kind, c < codes.size() && codes.at(c), f, totals);
            }
            ++row;
            ++done;
        }
    }
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    QMutexLocker locked(&hand.lock);
    hand.failed = !ok;
    hand.closed = closed;
    hand.finished = true;
    hand.changed.wakeAll();
}

// On the calling thread: reads the rows a piece at a time and hands them over, telling `progress` between
// pieces and while the workbook is closed; false when it stopped the work or the writing failed.
bool feedRows(const TableSource &source, const WorkProgress &progress, SheetHandOver &hand)
{
    if (source.rewind)
        source.rewind();
    qint64 done = 0;
    bool stopped = false;
    bool more = true;
    while (true) {
        // Once every row is read, what is left (the last rows, the zip) has no count: told as of unknown length.
        if (!stopped && progress && !progress(done, more ? source.rows : 0)) {
            stopped = true;
            QMutexLocker locked(&hand.lock);
            hand.stop = true;
            hand.changed.wakeAll();
        }
        QMutexLocker locked(&hand.lock);
        if (hand.finished)
            return !stopped && !hand.failed && hand.closed;
        if (stopped || hand.failed || !more || hand.pieces.size() >= SheetHandOver::kWaiting) {
            // Waits a little for the writer, then goes round to let the window answer.
            hand.changed.wait(&hand.lock, 15);
            continue;
        }
        locked.unlock();
        const TableRows rows = source.next(kChunk);
        done += rows.size();
        more = rows.size() == kChunk;
        locked.relock();
        if (!rows.isEmpty())
            hand.pieces.append(rows);
        hand.allRead = !more;
        hand.changed.wakeAll();
    }
}

} // namespace

SheetCellKind sheetKindOf(FieldType type)
{
    switch (type) {
    case FieldType::Money:
    case FieldType::Num:
        return SheetCellKind::Number;
    case FieldType::Date:
        return SheetCellKind::Date;
    case FieldType::Datetime:
        return SheetCellKind::DateTime;
    default:
        return SheetCellKind::Text;
    }
}

#ifdef Q_OS_WIN
// The library opens its files through the ANSI code page. A file whose path that page holds is named as it
// is; another through its folder's short (8.3) name, but only when that name is seen to reach this very file
// (it reads back `mark`): a volume may keep no short names, and Wine makes them from a hash that two folders
// can share.
static QByteArray libraryFileName(const QString &file, const QByteArray &mark)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    QStringList names{QDir::toNativeSeparators(file)};
    wchar_t shortName[MAX_PATH];
    const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t *>(folder.utf16()), shortName, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        names.append(QString::fromWCharArray(shortName, int(length)) + QLatin1Char('\\') + QFileInfo(file).fileName());
    for (const QString &name : names) {
        const QByteArray local = name.toLocal8Bit();
        FILE *seen = QString::fromLocal8Bit(local) == name ? std::fopen(local.constData(), "rb") : nullptr;
        if (!seen)
            continue;
        char read[64];
        const size_t got = std::fread(read, 1, sizeof read, seen);
        std::fclose(seen);
        if (QByteArray(read, int(got)) == mark)
            return local;
    }
    return {};
}
#else
static QByteArray libraryFileName(const QString &file, const QByteArray &)
{
    return QFile::encodeName(file);
}
#endif

// Makes the working file in the workbook's folder or, when the library cannot name a file there, in the
// temporary folder; returns its path, and the name the library opens it by. Its name is ASCII (the library's
// zip writer cannot open every Chinese file name on Windows) and follows the workbook's, so that one a crash
// left is taken again by the next export of that workbook.
static QString makePartial(const QString &path, QByteArray *libraryName)
{
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(path).fileName().toUtf8(), QCryptographicHash::Sha1);
    const QString name = QStringLiteral("velmar-%1.xlsx.partial").arg(QString::fromLatin1(hash.toHex().left(16)));
    const QByteArray mark = QUuid::createUuid().toByteArray();
    for (const QString &folder : {QFileInfo(path).absolutePath(), QDir::tempPath()}) {
        const QString partial = folder + QLatin1Char('/') + name;
        QFile::remove(partial);
        QFile made(partial);
        // A folder that takes no file takes no workbook either.
        if (!made.open(QIODevice::NewOnly) || made.write(mark) != mark.size())
            return {};
        made.close();
        *libraryName = libraryFileName(partial, mark);
        if (!libraryName->isEmpty())
            return partial;
        QFile::remove(partial);
    }
    return {};
}

bool writeXlsxFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                       const SheetLayout &layout, const WorkProgress &progress)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return false;
    QByteArray name;
    const QString partial = makePartial(path, &name);
    if (partial.isEmpty())
        return false;
    // Rows go straight to scratch files beside it: a large table costs no more memory than a small one.
    QByteArray scratch = name.left(qMax(name.lastIndexOf('/'), name.lastIndexOf('\\')));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    if (!book) {
        QFile::remove(partial);
        return false;
    }
    const Formats formats = makeFormats(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) {
        workbook_close(book);
        QFile::remove(partial);
        return false;
    }
    const int firstRow = writeHead(sheet, headers, layout, formats);
    QList<bool> codes;
    for (const QString &header : headers)
        codes.append(isCodeColumn(header));
    // The rows are read here and written, and the workbook zipped, on a thread of its own: this one goes on
    // telling `progress`, so that a window showing it keeps answering.
    auto hand = std::make_shared<SheetHandOver>();
    const qint64 total = source.rows;
    runOnWorkerThread([book, sheet, firstRow, codes, layout, formats, total, hand] {
        writeHandedRows(book, sheet, firstRow, codes, layout, formats, total, *hand);
    });
    bool written = feedRows(source, progress, *hand);
    if (written && progress)
        progress(total, total);
    if (written) {
        // Renamed within one folder; copied when the temporary folder is on another volume.
        QFile::remove(path);
        written = QFile::rename(partial, path);
    }
    if (!written)
        QFile::remove(partial);
    return written;
}

Outcome exportTableTo(const QString &path, const QStringList &headers, const TableSource &source,
                      const SheetLayout &layout, const WorkProgress &progress, const QString &logged)
{
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return exportCsvTo(path, headers, source, progress, logged);
    // A sheet holds 1,048,576 rows: a longer table would fail only once a million rows were written.
    qint64 above = 1;
    for (const QString &line : layout.titleLines)
        above += line.isEmpty() ? 0 : 1;
    if (source.rows + above > kSheetRows)
        return Outcome::refused(
            QStringLiteral("导出失败"),
            QStringLiteral("Excel 工作簿最多容纳 %1 条记录，本次共 %2 条。请先筛选，或导出为 CSV 文件。")
                .arg(kSheetRows - above)
                .arg(source.rows));
    return exportOutcome(
        [&](const WorkProgress &watched) { return writeXlsxFileFrom(path, headers, source, layout, watched); },
        progress, logged, exportedRowsText(source.rows, path));
}
