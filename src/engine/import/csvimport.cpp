#include "engine/import/csvimport.h"

#include "engine/output/tableoutput.h"

#include "engine/accounts/accounts.h"
#include "engine/lists/accesspaths.h"
#include "engine/lists/modulequery.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/base/textcodecs.h"
#include "engine/base/transaction.h"
#include "engine/base/valuetext.h"
#include "engine/datafile/database.h"
#include "engine/schema/autocode.h"
#include "engine/schema/daylock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Counts the well-formed multi-byte UTF-8 characters and the bytes that start no such character (their
// places into invalidAt, when given).
void countUtf8(const QByteArray &bytes, int *valid, int *invalid, QList<qsizetype> *invalidAt = nullptr)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = length > 0 && i + length <= n && p[i + 1] >= low && p[i + 1] <= high;
        for (int k = 2; ok && k < length; ++k)
            ok = p[i + k] >= 0x80 && p[i + k] <= 0xBF;
        if (ok) {
            ++*valid;
            i += length;
        } else {
            ++*invalid;
            if (invalidAt)
                invalidAt->append(i);
            ++i;
        }
    }
}

// The file line (from 1) of each sorted place, counting line ends as parseCsv does: CR LF, LF or CR alone.
template <typename Text> QList<int> linesAt(const Text &text, const QList<qsizetype> &places)
{
    QList<int> lines;
    int line = 1;
    qsizetype i = 0;
    for (const qsizetype place : places) {
        for (; i < place; ++i) {
            if (text.at(i) == u'\n' || (text.at(i) == u'\r' && (i + 1 >= text.size() || text.at(i + 1) != u'\n')))
                ++line;
        }
        if (lines.isEmpty() || lines.last() != line)
            lines.append(line);
    }
    return lines;
}

// GB18030 line by line, so that what it cannot read stays within its line; the lines it could not read whole
// go to undecodable.
QString decodeGb18030Lines(const QByteArray &bytes, QList<int> *undecodable)
{
    QString text;
    text.reserve(bytes.size());
    int line = 1;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        bool error = false;
        text += decodeGb18030(QByteArrayView(bytes.constData() + start, end - start), &error);
        if (error)
            undecodable->append(line);
        // The line end as it stands; CR LF counts as one.
        qsizetype next = end;
        if (next < bytes.size() && bytes.at(next) == '\r')
            ++next;
        if (next < bytes.size() && bytes.at(next) == '\n')
            ++next;
        text += QString::fromLatin1(bytes.constData() + end, next - end);
        ++line;
        start = next;
    }
    return text;
}

// UTF-16 taken as it stands: a lone surrogate stays one, for the import to refuse its line.
QString utf16Text(const QByteArray &bytes, bool bigEndian, QList<int> *undecodable)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const uchar a = p[2 * i];
        const uchar b = p[2 * i + 1];
        text[i] = QChar(bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a));
    }
    // An odd byte at the end is half a character.
    if (bytes.size() % 2 != 0 && undecodable)
        *undecodable = linesAt(text, {text.size()});
    return text;
}

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

class CsvReader
{
public:
    explicit CsvReader(const QString &text) : text(text) {}

    // With more text to come (`last` false), a quote still open at the end stops the reading at its record,
    // whose place is then in `restAt` and its line in `restLine`. At most `most` records are read in one call;
    // `finished()` tells when the text is done. A record longer than `longest` characters (when set) stops the
    // reading too, its line in `tooLongLine`.
    QList<QStringList> lines(QList<int> *numbers, bool last = true, qsizetype most = -1)
    {
        QList<QStringList> result;
        while (pos < text.size() && (most < 0 || result.size() < most)) {
            const qsizetype start = pos;
            const int line = lineAt(start);
            bool unclosed = false;
            QStringList cells = readLine(&unclosed);
            if (longest > 0 && (unclosed ? text.size() : pos) - start > longest) {
                tooLongLine = line;
                return result;
            }
            if (unclosed && !last) {
                restAt = start;
                restLine = line;
                return result;
            }
            if (unclosed) {
                pos = start;
                cells = readPlainLine();
            }
            if (numbers)
                numbers->append(line);
            result.append(cells);
        }
        restLine = lineAt(std::min(pos, text.size()));
        return result;
    }
    bool finished() const { return pos >= text.size() || restAt >= 0 || tooLongLine > 0; }
    qsizetype restAt = -1;
    int restLine = 1;
    qsizetype longest = 0;
    int tooLongLine = 0;

private:
    int lineAt(qsizetype at)
    {
        for (; counted < at; ++counted) {
            if (text.at(counted) == QLatin1Char('\n'))
                ++lineNumber;
        }
        return lineNumber;
    }

    bool atLineEnd() const
    {
        if (pos >= text.size())
            return true;
        const QChar c = text.at(pos);
        return c == QLatin1Char('\n') ||
               (c == QLatin1Char('\r') && pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('\n'));
    }

    void skipLineEnd()
    {
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;
    }

    static QString plainCell(QString cell)
    {
        cell.remove(QLatin1Char('"'));
        return cell.trimmed();
    }

    QStringList readLine(bool *unclosed)
    {
        QStringList cells;
        for (;;) {
            cells.append(readCell(unclosed));
            if (*unclosed)
                return cells;
            if (pos < text.size() && text.at(pos) == QLatin1Char(',')) {
                ++pos;
                continue;
            }
            skipLineEnd();
            return cells;
        }
    }

    // The line from pos to its end, split at every comma with the quotes dropped.
    QStringList readPlainLine()
    {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = text.size();
        QString line = text.mid(pos, end - pos);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        pos = end + 1;
        QStringList cells = line.split(QLatin1Char(','));
        for (QString &cell : cells)
            cell = plainCell(cell);
        return cells;
    }

    QString readCell(bool *unclosed)
    {
        qsizetype start = pos;
        while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
            ++start;
        if (start < text.size() && text.at(start) == QLatin1Char('"')) {
            pos = start;
            return readQuotedCell(unclosed);
        }
        const qsizetype from = pos;
        while (pos < text.size() && text.at(pos) != QLatin1Char(',') && !atLineEnd())
            ++pos;
        return plainCell(text.mid(from, pos - from));
    }

    // Text after the closing quote is appended without its quotes.
    QString readQuotedCell(bool *unclosed)
    {
        ++pos;
        QString cell;
        bool closed = false;
        while (pos < text.size()) {
            const QChar c = text.at(pos);
            if (c == QLatin1Char('"')) {
                if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('"')) {
                    cell.append(c);
                    pos += 2;
                    continue;
                }
                ++pos;
                closed = true;
                break;
            }
            // A file written in text mode on Windows ends the lines inside a cell with CR LF too.
            if (c == QLatin1Char('\r') && pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('\n')) {
                ++pos;
                continue;
            }
            cell.append(c);
            ++pos;
        }
        if (!closed) {
            *unclosed = true;
            return QString();
        }
        const qsizetype from = pos;
        while (pos < text.size() && text.at(pos) != QLatin1Char(',') && !atLineEnd())
            ++pos;
        QString rest = text.mid(from, pos - from);
        rest.remove(QLatin1Char('"'));
        return (cell + rest).trimmed();
    }

    const QString &text;
    qsizetype pos = 0;
    qsizetype counted = 0;
    int lineNumber = 1;
};

// Plain digits, the cells of most files, are a number as they stand (twelve stay within a trillion).
bool isPlainDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "yyyy-MM-dd" of a real day is already the stored form.
bool isStoredDay(const QString &text)
{
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()).isValid();
}

// Money as the page shows it ("¥ 1,200.50") reads as the number it shows. Commas count only as thousands
// separators: "12,50" or "1 2" is refused, never read as 1250 or 12.
bool readImportNumber(QString *text)
{
    if (isPlainDigits(*text))
        return true;
    static const QRegularExpression currency(QStringLiteral("[¥￥]"));
    static const QRegularExpression number(QStringLiteral("^[+-]?((\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d*)?|\\.\\d+)$"));
    QString plain = *text;
    plain.remove(currency);
    plain = plain.trimmed();
    if (!number.match(plain).hasMatch())
        return false;
    plain.remove(QLatin1Char(','));
    // What the form's number editor would refuse (three decimals, beyond a trillion) is refused here too.
    if (!isNumberInput(plain))
        return false;
    *text = plain;
    return true;
}

// Dates and times are stored the way the form writes them ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "HH:mm"),
// because lists, reports and the day lock compare them as text; other field types are left alone.
bool readImportDate(ImportedAs kind, QString *text)
{
    if (kind == ImportedAs::Day) {
        if (isStoredDay(*text))
            return true;
        // A spreadsheet may write a date with its midnight ("2024/5/1 0:00").
        const QDate d = readDate(*text).isValid() ? readDate(*text) : readDateTime(*text).date();
        if (!d.isValid())
            return false;
        *text = d.toString(QStringLiteral("yyyy-MM-dd"));
    } else if (kind == ImportedAs::Moment) {
        QDateTime dt = readDateTime(*text);
        if (!dt.isValid() && readDate(*text).isValid())
            dt = QDateTime(readDate(*text), QTime(0, 0));
        if (!dt.isValid())
            return false;
        *text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (kind == ImportedAs::TimeOfDay) {
        const QTime t = readTime(*text);
        if (!t.isValid())
            return false;
        *text = t.toString(t.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    }
    return true;
}

// Whether an import takes a field's value from the file: not for what the form shows read-only (`ro`, the
// "readonly" type) nor for a link to another record, except the opening balances an administrator brings in
// (such a module is imported by an administrator only).
bool fileMaySupply(const QJsonObject &module, const QJsonObject &object)
{
    const FieldDef field = readField(object);
    if (field.isLink())
        return false;
    if (!field.ro && field.type != FieldType::Readonly)
        return true;
    for (const OpeningLedgerDef &entry : moduleDefOf(module).openingLedger) {
        if (entry.field == field.key)
            return true;
    }
    return false;
}

const int kShownLines = 5;

class ReasonTally
{
public:
    void add(const QString &reason, int line)
    {
        for (CsvImportResult::Reason &r : reasons) {
            if (r.text == reason) {
                ++r.count;
                if (r.lines.size() < kShownLines)
                    r.lines.append(line);
                return;
            }
        }
        reasons.append({reason, 1, {line}});
    }
    QList<CsvImportResult::Reason> reasons;
};

const QString kUndone = QStringLiteral("本次导入已撤销，未导入任何记录。");

} // namespace

QString decodeCsvBytes(const QByteArray &bytes)
{
    return decodeCsvBytes(bytes, nullptr, nullptr);
}

QString decodeCsvBytes(const QByteArray &bytes, QList<int> *undecodable, QString *encoding)
{
    QList<int> ignored;
    QList<int> &bad = undecodable ? *undecodable : ignored;
    bad.clear();
    QString name;
    QString &chosen = encoding ? *encoding : name;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        chosen = QStringLiteral("UTF-16");
        if (undecodable)
            return utf16Text(bytes.mid(2), bytes.at(0) == '\xFE', undecodable);
        QStringDecoder utf16(bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(bytes.mid(2));
    }
    chosen = QStringLiteral("UTF-8");
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = marked ? bytes.mid(3) : bytes;
    int valid = 0;
    int invalid = 0;
    QList<qsizetype> invalidAt;
    countUtf8(body, &valid, &invalid, undecodable ? &invalidAt : nullptr);
    // The file is decided as a whole: a few bad bytes in UTF-8 Chinese are damage, not another encoding,
    // while GB18030 Chinese is mostly invalid UTF-8 with an odd pair that happens to look valid.
    if (marked || invalid == 0 || valid >= invalid || !gb18030Available()) {
        if (undecodable)
            bad = linesAt(body, invalidAt);
        return QString::fromUtf8(body);
    }
    chosen = QStringLiteral("GB18030");
    bool error = false;
    const QString text = decodeGb18030(body, &error);
    if (!error || !undecodable)
        return text;
    return decodeGb18030Lines(body, undecodable);
}

bool isCsvText(const QString &text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        if (c.unicode() == 0)
            return false;
        if (isControl(c.unicode()))
            ++controls;
    }
    return controls * 20 <= text.size();
}

QList<QStringList> parseCsv(const QString &text, QList<int> *lineNumbers)
{
    if (lineNumbers)
        lineNumbers->clear();
    // Lines may end with CR LF, LF or (a spreadsheet's "CSV (Macintosh)") CR alone; read them all as LF.
    if (!text.contains(QLatin1Char('\r')))
        return CsvReader(text).lines(lineNumbers);
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return CsvReader(plain).lines(lineNumbers);
}

QString importAdminRefusal(const QJsonObject &module)
{
    return QStringLiteral("仅管理员可导入【%1】：导入的余额将记入储值余额变动流水").arg(moduleDefOf(module).name);
}

namespace {

using Status = CsvImportResult::Status;

// Why the current user may not bring rows into the module by file at all; empty when allowed.
QString importRefusal(const QJsonObject &module)
{
    // Rows of money that moved come from their actions; an import is a hand entry like the form's.
    const QString appendOnly = appendOnlyRefusal(module, 0);
    if (!appendOnly.isEmpty())
        return appendOnly;
    // What pays and what is paid out (times cards, commission) is an administrator's to bring in.
    const QString byHand = handWriteRefusal(module, 0);
    if (!byHand.isEmpty())
        return byHand;
    // Balances brought in from another system are money on cards: only an administrator books them.
    if (hasOpeningLedger(module) && !isEnabledAdminNow())
        return importAdminRefusal(module);
    return QString();
}

// The file line (from 1) of each place, counting line ends from the text's start as parseCsv does.
QList<int> linesFrom(const QString &text, const QList<qsizetype> &places, int firstLine)
{
    QList<int> lines = linesAt(text, places);
    for (int &line : lines)
        line += firstLine - 1;
    return lines;
}

// A CSV file read in pieces of a few megabytes, each ending at a line end so that no character or CR LF is split,
// and decoded in the encoding the whole file was found to use. Opening reads the file through once (twice when
// it is not UTF-8) to decide its encoding, check it is text and find the lines it cannot read.
class CsvPieces
{
public:
    // Told how far the reading has got (bytes read, of an unknown total) while the file is read through first.
    Status open(const QString &path, const WorkProgress &reading = {})
    {
        progress = reading;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return Status::Unreadable;
        const QByteArray head = file.peek(3);
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            kind = head.at(0) == '\xFE' ? Kind::Utf16Be : Kind::Utf16Le;
            encoding = QStringLiteral("UTF-16");
            bodyStart = 2;
        } else {
            encoding = QStringLiteral("UTF-8");
            bodyStart = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            if (!rewind() || !chooseByteEncoding(bodyStart == 3))
                return Status::Unreadable;
        }
        if (!rewind())
            return Status::Unreadable;
        const Status checked = checkText();
        progress = {};
        return checked == Status::Done && !rewind() ? Status::Unreadable : checked;
    }
    // The next piece's text with its line ends as LF; false at the end of the file.
    bool next(QString *text, QList<int> *bad = nullptr, int firstLine = 1)
    {
        QByteArray piece;
        if (!readPiece(&piece))
            return false;
        *text = decode(piece, bad, firstLine);
        return true;
    }
    bool atEnd() const { return pending.isEmpty() && file.atEnd(); }
    bool failed() const { return readFailed; }
    bool cancelled() const { return stopped; }

    // The line of a line with no end within a whole piece: reading stops there.
    int tooLongLine = 0;
    QList<int> undecodable;
    QList<int> loneSurrogates;
    QString encoding;
    qint64 lineCount = 0;

private:
    enum class Kind
    {
        Utf8,
        Gb18030,
        Utf16Le,
        Utf16Be
    };
    static constexpr qint64 kPiece = 4 << 20;

    bool rewind()
    {
        pending.clear();
        return file.seek(bodyStart);
    }
    // UTF-8 unless its invalid bytes outweigh its valid multi-byte characters (see decodeCsvBytes).
    bool chooseByteEncoding(bool marked)
    {
        int valid = 0;
        int invalid = 0;
        int line = 1;
        QByteArray piece;
        while (readPiece(&piece)) {
            QList<qsizetype> invalidAt;
            countUtf8(piece, &valid, &invalid, &invalidAt);
            for (const int at : linesAt(piece, invalidAt))
                undecodable.append(at + line - 1);
            line += int(piece.count('\n') + piece.count('\r') - piece.count("\r\n"));
        }
        if (readFailed || stopped)
            return !readFailed;
        if (!marked && invalid > 0 && valid < invalid && gb18030Available()) {
            kind = Kind::Gb18030;
            encoding = QStringLiteral("GB18030");
            undecodable.clear();
        }
        return true;
    }
    // NotText for a NUL, or control characters in more than one character of twenty (see isCsvText).
    Status checkText()
    {
        qint64 chars = 0;
        qint64 controls = 0;
        int line = 1;
        QString text;
        QList<int> *bad = kind == Kind::Utf8 ? nullptr : &undecodable;
        while (next(&text, bad, line)) {
            for (const QChar c : std::as_const(text)) {
                if (c.unicode() == 0)
                    return Status::NotText;
                controls += isControl(c.unicode()) ? 1 : 0;
            }
            chars += text.size();
            line += int(text.count(QLatin1Char('\n')));
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                ++line;
        }
        if (readFailed)
            return Status::Unreadable;
        if (stopped)
            return Status::Cancelled;
        if (tooLong) {
            tooLongLine = line;
            return Status::Failed;
        }
        lineCount = line - 1;
        return controls * 20 <= chars ? Status::Done : Status::NotText;
    }
    QString decode(const QByteArray &piece, QList<int> *bad, int firstLine)
    {
        QString text;
        if (kind == Kind::Utf8) {
            text = QString::fromUtf8(piece);
        } else if (kind == Kind::Gb18030) {
            bool error = false;
            text = decodeGb18030(piece, &error);
            if (error) {
                QList<int> lines;
                text = decodeGb18030Lines(piece, &lines);
                for (const int line : std::as_const(lines))
                    if (bad)
                        bad->append(line + firstLine - 1);
            }
        } else {
            QList<int> odd;
            text = utf16Text(piece, kind == Kind::Utf16Be, &odd);
            if (bad) {
                for (const int line : std::as_const(odd))
                    bad->append(line + firstLine - 1);
                QList<qsizetype> places;
                for (qsizetype at = loneSurrogateAt(text); at >= 0; at = loneSurrogateAt(text, at + 1))
                    places.append(at);
                loneSurrogates += linesFrom(text, places, firstLine);
            }
        }
        if (text.contains(QLatin1Char('\r'))) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        return text;
    }
    // Where the pending bytes may be cut: after their last line end, or 0 when they hold none.
    qsizetype cutAt() const
    {
        const qsizetype n = pending.size();
        const char *p = pending.constData();
        if (kind == Kind::Utf16Le || kind == Kind::Utf16Be) {
            const int low = kind == Kind::Utf16Le ? 0 : 1;
            auto unitAt = [&](qsizetype i, char c) { return p[i + low] == c && p[i + 1 - low] == 0; };
            for (qsizetype i = (n & ~qsizetype(1)) - 2; i >= 0; i -= 2) {
                if (unitAt(i, '\n'))
                    return i + 2;
            }
            // Lone CRs, with the unit after the last one already read.
            for (qsizetype i = (n & ~qsizetype(1)) - 4; i >= 0; i -= 2) {
                if (unitAt(i, '\r'))
                    return i + 2;
            }
            return 0;
        }
        const qsizetype lf = pending.lastIndexOf('\n');
        if (lf >= 0)
            return lf + 1;
        // A lone CR (no LF in the bytes at all), with the byte after it already read.
        const qsizetype cr = pending.lastIndexOf('\r');
        return cr >= 0 && cr + 1 < n ? cr + 1 : 0;
    }
    bool readPiece(QByteArray *piece)
    {
        while (!file.atEnd()) {
            if (pending.size() >= kPiece) {
                const qsizetype cut = cutAt();
                if (cut > 0) {
                    *piece = pending.left(cut);
                    pending.remove(0, cut);
                    return true;
                }
                tooLong = true;
                return false;
            }
            // A file of one piece is read at once; a larger one keeps its progress told between pieces.
            if (progress && file.pos() > bodyStart && !progress(file.pos(), 0)) {
                stopped = true;
                return false;
            }
            const QByteArray more = file.read(kPiece);
            if (more.isEmpty()) {
                readFailed = true;
                return false;
            }
            pending += more;
        }
        if (pending.isEmpty())
            return false;
        *piece = std::move(pending);
        pending = QByteArray();
        return true;
    }

    QFile file;
    QByteArray pending;
    Kind kind = Kind::Utf8;
    qint64 bodyStart = 0;
    bool readFailed = false;
    bool tooLong = false;
    bool stopped = false;
    WorkProgress progress;
};

// Column index -> field; the leftmost column naming a field supplies it. Named fields the file may not supply
// go into ignored.
QList<QPair<int, QJsonObject>> mapHeader(const QJsonObject &module, const QStringList &header, QStringList *ignored)
{
    const ModuleDef &def = moduleDefOf(module);
    QList<QPair<int, QJsonObject>> columnMap;
    QStringList mappedKeys;
    for (int j = 0; j < header.size(); ++j) {
        QString cell = header.at(j);
        cell.remove(QChar(0xFEFF));
        cell = cell.trimmed();
        for (const FieldDef &field : def.fields) {
            const QString &key = field.key;
            if ((field.named ? field.caption : QString()) == cell || key == cell || field.column() == cell) {
                if (!mappedKeys.contains(key)) {
                    mappedKeys.append(key);
                    // What the form does not let anyone type is not taken from a file either.
                    if (fileMaySupply(module, field.json))
                        columnMap.append({j, field.json});
                    else
                        ignored->append(field.caption);
                }
                break;
            }
        }
    }
    return columnMap;
}

// What a long import changes for its run and puts back: the page cache and temporary storage (set before the
// transaction begins, restored when the guard goes), and the search-index and day-lock triggers, set aside
// inside the transaction. A rollback brings the triggers back with everything else; restoreTriggers() does
// on the way to a commit.
class BulkInsertGuard
{
public:
    BulkInsertGuard(const QJsonObject &module, qsizetype lineCount) : module(module), bulk(lineCount > 1000)
    {
        // Set before the transaction begins: SQLite keeps its temporary storage while one is open.
        const bool bigFile = bulk && !SqlTransaction::inProgress();
        // Each insert of a long transaction keeps the pages it changes in a statement journal, so that a refused
        // row can be undone alone; kept in a file, that journal is written for every row. In memory it costs
        // only one row's pages. The page cache grows for the run (96 MB, which keeps the whole import under
        // 200 MB), since the rows land all over the indexes and a smaller cache spills every index page to the
        // log many times over. SQLite's own folding of the log into the file waits too: after the commit it
        // would take seconds in which the window cannot be told; a worker does it instead.
        cacheBefore = scalar(QStringLiteral("PRAGMA cache_size"));
        tempBefore = scalar(QStringLiteral("PRAGMA temp_store"));
        foldBefore = scalar(QStringLiteral("PRAGMA wal_autocheckpoint"));
        restoreSettings = bigFile && !cacheBefore.isEmpty() && !tempBefore.isEmpty() && !foldBefore.isEmpty();
        if (restoreSettings) {
            execSql(QStringLiteral("PRAGMA cache_size=-98304"));
            execSql(QStringLiteral("PRAGMA temp_store=MEMORY"));
            execSql(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
    }
    ~BulkInsertGuard()
    {
        if (!restoreSettings)
            return;
        execSql(QStringLiteral("PRAGMA cache_size=") + cacheBefore);
        execSql(QStringLiteral("PRAGMA temp_store=") + tempBefore);
        foldLargeLogBeside();
        execSql(QStringLiteral("PRAGMA wal_autocheckpoint=") + foldBefore);
    }
    BulkInsertGuard(const BulkInsertGuard &) = delete;
    BulkInsertGuard &operator=(const BulkInsertGuard &) = delete;

    // The search index takes the new rows in one pass at the end, not one trigger run per row; each line's day
    // is checked by the import, so the database's own guard can wait until the lines are in.
    void setTriggersAside()
    {
        lastIdBefore = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM ") + tableName(module));
        if (bulk) {
            suspendSearchIndex(module);
            for (const KeptFigures &f : ModuleQuery(module).allKeptFigures()) {
                if (f.ready()) {
                    f.suspend();
                    figures.append(f);
                }
            }
        }
        dayLock = bulk ? suspendInsertDayLock(module) : QString();
    }
    // False when the day lock could not be put back.
    bool restoreTriggers()
    {
        // The catch-up reads the new rows once and writes the index pieces in order: the large cache is not
        // needed any more, and pages it lets go are written out now, while the progress window is told,
        // instead of all at once in the commit.
        if (restoreSettings)
            execSql(QStringLiteral("PRAGMA cache_size=-16384"));
        if (bulk)
            resumeSearchIndex(module, lastIdBefore);
        bool counted = true;
        for (const KeptFigures &f : std::as_const(figures))
            counted = f.resume(lastIdBefore) && counted;
        return (dayLock.isEmpty() || execSql(dayLock)) && counted;
    }

private:
    const QJsonObject module;
    const bool bulk;
    // The kept figures set aside, put back at the end.
    QList<KeptFigures> figures;
    QString cacheBefore;
    QString tempBefore;
    QString foldBefore;
    bool restoreSettings = false;
    qint64 lastIdBefore = 0;
    QString dayLock;
};

// Each mapped column's place in a record and how its cell is read, worked out once for the file.
enum class Read
{
    Plain,
    Number,
    Date,
    Choice
};
struct Column
{
    int cell;
    int index;
    Read read;
    FieldType type;
    bool required;
    // A number below 0 refused with this text; a choice outside `options` with `notAnOption`.
    QString negative;
    QSet<QString> options;
    QString notAnOption;
};

Column planColumn(const QJsonObject &module, int cell, const QJsonObject &object, const RecordInserter &inserter)
{
    const FieldDef field = readField(object);
    const QString &key = field.key;
    // A select takes its options only, as its box does unless it lets the user type.
    const bool choice = field.type == FieldType::Select && !field.editable;
    const ImportedAs imported = field.rule().imported;
    const Read read = imported == ImportedAs::Number  ? Read::Number
                      : imported != ImportedAs::Plain ? Read::Date
                      : choice                        ? Read::Choice
                                                      : Read::Plain;
    const bool required = field.req && field.autoPattern.isEmpty();
    Column c{cell, inserter.fieldIndex(key), read, field.type, required, QString(), {}, QString()};
    if (read == Read::Number && refusesNegative(module, key))
        c.negative = negativeRefusal(object);
    if (choice) {
        c.options = QSet<QString>(field.opts.begin(), field.opts.end());
        c.notAnOption =
            QStringLiteral("【%1】不是可选的值（%2）").arg(field.caption, field.opts.join(QStringLiteral("、")));
    }
    return c;
}

// The fields no file supplies start as a new record's form starts them: with their defaults.
QStringList emptyRecordOf(const QJsonObject &module, const RecordInserter &inserter)
{
    QStringList record(inserter.fieldCount());
    for (const FieldDef &field : moduleDefOf(module).fields) {
        const int index = inserter.fieldIndex(field.key);
        if (index >= 0 && !fileMaySupply(module, field.json))
            record[index] = fieldDefault(field.json);
    }
    return record;
}

// The lines the file's encoding cannot read, or that hold a lone surrogate, are refused whole: stored, their
// text would not be what the file says. Asked record by record, in file order.
class UnreadableLines
{
public:
    explicit UnreadableLines(const CsvPieces &csv)
        : undecodable(csv.undecodable), loneSurrogates(csv.loneSurrogates),
          undecodableReason(QStringLiteral("无法按文件的编码（%1）读取，可能混入了其他编码的文字").arg(csv.encoding))
    {
    }
    // Why the record on file lines [from, to) is refused; empty when it is readable.
    QString reason(int from, int to)
    {
        if (undecodable.isEmpty() && loneSurrogates.isEmpty())
            return QString();
        const bool unreadable = within(undecodable, &nextUndecodable, from, to);
        const bool surrogate = within(loneSurrogates, &nextSurrogate, from, to);
        if (unreadable)
            return undecodableReason;
        return surrogate ? QStringLiteral("含有无效的字符（不成对的 UTF-16 代理项）") : QString();
    }

private:
    // Whether a sorted list of lines has one in [from, to), moving past those before `to`.
    static bool within(const QList<int> &bad, qsizetype *next, int from, int to)
    {
        bool found = false;
        while (*next < bad.size() && bad.at(*next) < to) {
            found = found || bad.at(*next) >= from;
            ++*next;
        }
        return found;
    }
    const QList<int> undecodable;
    const QList<int> loneSurrogates;
    const QString undecodableReason;
    qsizetype nextUndecodable = 0;
    qsizetype nextSurrogate = 0;
};

// Fills record from a line's cells by the column plan; the reason the line is refused, or empty.
QString checkLine(const QList<Column> &mapped, QStringList cells, QStringList *record)
{
    bool blank = true;
    for (QString &cell : cells) {
        if (cell.startsWith(QLatin1Char('\'')))
            cell = unescapeFormulaCell(cell);
        blank = blank && cell.isEmpty();
    }
    if (blank)
        return QStringLiteral("空行");
    bool anyField = false;
    bool numbersOk = true;
    bool datesOk = true;
    bool requiredOk = true;
    // The first column whose rule the cell breaks (a negative number, a value that is no option).
    const QString *broken = nullptr;
    for (const Column &column : mapped) {
        // Fields with no cell in this line stay as the empty record has them; a present cell is never null.
        if (column.cell >= cells.size()) {
            requiredOk = requiredOk && !column.required;
            continue;
        }
        anyField = true;
        QString cell = cells.at(column.cell);
        if (!cell.isEmpty()) {
            if (column.read == Read::Number) {
                const bool number = readImportNumber(&cell);
                numbersOk = numbersOk && number;
                if (number && !broken && !column.negative.isEmpty() && cell.startsWith(QLatin1Char('-')) &&
                    toNum(cell) < 0)
                    broken = &column.negative;
            } else if (column.read == Read::Date) {
                datesOk = datesOk && readImportDate(fieldTypeRule(column.type).imported, &cell);
            } else if (column.read == Read::Choice && !broken && !column.options.contains(cell)) {
                broken = &column.notAnOption;
            }
        }
        requiredOk = requiredOk && !(column.required && cell.isEmpty());
        (*record)[column.index] = cell.isNull() ? QString(QLatin1String("")) : cell;
    }
    if (!anyField)
        return QStringLiteral("没有对应字段的列");
    if (!numbersOk)
        return QStringLiteral("不是数字");
    if (broken)
        return *broken;
    if (!datesOk)
        return QStringLiteral("不是日期");
    if (!requiredOk)
        return QStringLiteral("必填项为空");
    return QString();
}

// The module's "auto" code sequences: a line's empty code cells draw the next codes, and a line the database
// refuses gives them back.
class CodeDrawer
{
public:
    CodeDrawer(const QJsonObject &module, const RecordInserter &inserter)
    {
        for (const FieldDef &field : moduleDefOf(module).fields) {
            if (!field.autoPattern.isEmpty()) {
                sequences.append(AutoCodeSequence(module, field.json));
                indexes.append(inserter.fieldIndex(field.key));
            }
        }
    }
    // Fills the record's empty code cells; what the sequences were before, when any was drawn.
    QList<AutoCodeSequence> draw(QStringList *record)
    {
        QList<AutoCodeSequence> before;
        for (qsizetype c = 0; c < indexes.size(); ++c) {
            const int index = indexes.at(c);
            if (index >= 0 && record->at(index).isEmpty()) {
                if (before.isEmpty())
                    before = sequences;
                (*record)[index] = sequences[c].next();
            }
        }
        return before;
    }
    void giveBack(const QList<AutoCodeSequence> &before)
    {
        for (qsizetype c = 0; c < before.size(); ++c)
            sequences[c] = before.at(c);
    }

private:
    QList<AutoCodeSequence> sequences;
    QList<int> indexes;
};

// What a refused insert means for the run: a line skipped for `reason` (its codes given back when `giveBack`), or
// the run stopped with `fatal`.
struct InsertFailure
{
    QString reason;
    bool giveBack = false;
    QString fatal;
};

InsertFailure classifyInsertFailure(const QString &error, const QSqlError &sqlError, int line)
{
    // A refused row leaves the transaction intact; anything else (a full disk, an I/O error) may have
    // ended it, so the run stops and nothing stays.
    const SqlFailure failure = classifySqlError(sqlError);
    const bool duplicate = failure == SqlFailure::Duplicate;
    if (duplicate || error == RecordInserter::heldRefusal())
        return {duplicate ? QStringLiteral("重复") : error, true, QString()};
    if (failure == SqlFailure::Refused)
        return {QStringLiteral("保存失败"), false, QString()};
    if (failure == SqlFailure::DiskFull)
        return {QString(), false, QStringLiteral("磁盘空间不足（写到第 %1 行时），").arg(line) + kUndone};
    return {QString(), false, QStringLiteral("第 %1 行写入数据库失败：%2\n").arg(line).arg(error) + kUndone};
}

// The file's data lines brought in one by one, inside the caller's transaction.
class LineImport
{
public:
    LineImport(const QJsonObject &module, const CsvPieces &csv, const QList<QPair<int, QJsonObject>> &columnMap)
        : inserter(module), codes(module, inserter), unreadable(csv), emptyRecord(emptyRecordOf(module, inserter))
    {
        for (const auto &column : columnMap)
            mapped.append(planColumn(module, column.first, column.second, inserter));
        for (const NeedOneDef &rule : moduleDefOf(module).needOne) {
            QList<int> indexes;
            for (const QString &key : rule.fields)
                indexes.append(inserter.fieldIndex(key));
            needOne.append({indexes, rule.msg});
        }
    }
    // Imports the data record on file lines [line, end) (a quoted line break runs it over several) or tallies why
    // not; false with fatal when the run must stop.
    bool importLine(const QStringList &cells, int line, int end, QString *fatal)
    {
        QString reason = unreadable.reason(line, end);
        QStringList record = emptyRecord;
        if (reason.isEmpty())
            reason = checkLine(mapped, cells, &record);
        if (reason.isEmpty())
            reason = noneGiven(record);
        if (reason.isEmpty())
            reason = inserter.refusal(record);
        if (reason.isEmpty() && inserter.exists(record))
            reason = QStringLiteral("重复");
        if (!reason.isEmpty()) {
            tally.add(reason, line);
            return true;
        }
        // A row refused as a duplicate gives its codes back, as when it was found before they were drawn.
        const QList<AutoCodeSequence> drawn = codes.draw(&record);
        const QString error = inserter.insert(record);
        if (error.isEmpty()) {
            ++imported;
            return true;
        }
        const InsertFailure failure = classifyInsertFailure(error, inserter.lastError(), line);
        if (!failure.fatal.isEmpty()) {
            *fatal = failure.fatal;
            return false;
        }
        if (failure.giveBack)
            codes.giveBack(drawn);
        tally.add(failure.reason, line);
        return true;
    }
    int imported = 0;
    ReasonTally tally;

private:
    // The form's `need_one`: a record that fills none of a group's fields is refused with the group's text.
    QString noneGiven(const QStringList &record) const
    {
        for (const auto &group : needOne) {
            bool given = false;
            for (int index : group.first)
                given = given || (index >= 0 && !record.value(index).trimmed().isEmpty());
            if (!given)
                return group.second;
        }
        return QString();
    }

    RecordInserter inserter;
    QList<QPair<QList<int>, QString>> needOne;
    CodeDrawer codes;
    UnreadableLines unreadable;
    const QStringList emptyRecord;
    QList<Column> mapped;
};

// The run's counts into the result and its "导入数据" log entry; false when the entry could not be written.
bool recordOutcome(const QJsonObject &module, const LineImport &lines, CsvImportResult *result)
{
    result->imported = lines.imported;
    result->reasons = lines.tally.reasons;
    for (const CsvImportResult::Reason &reason : std::as_const(result->reasons))
        result->skipped += reason.count;
    return logAct(QStringLiteral("导入数据"), moduleDefOf(module).name + QStringLiteral(" 成功") +
                                                  QString::number(result->imported) + QStringLiteral("条"));
}

// The file's records a few thousand at a time, with the file line each starts on. A record whose quote is still
// open at the end of a piece is read again with the next one; only at the end of the file is it taken without
// quoting. A record over 1 MB stops the reading (`tooLongLine`): held whole, it would take memory without bound.
struct CsvBatches
{
    static constexpr qsizetype kLongestRecord = 1 << 20;
    static constexpr qsizetype kRecords = 5000;

    explicit CsvBatches(CsvPieces &csv) : csv(csv) {}
    // False when the file could not be read further.
    bool next()
    {
        if ((!reader || reader->finished()) && !nextPiece())
            return false;
        numbers.clear();
        lines = reader->lines(&numbers, pieceLast, kRecords);
        for (int &line : numbers)
            line += pieceLine - 1;
        if (reader->tooLongLine > 0) {
            tooLongLine = reader->tooLongLine + pieceLine - 1;
            return false;
        }
        if (!reader->finished()) {
            nextLine = reader->restLine + pieceLine - 1;
            return true;
        }
        rest = reader->restAt >= 0 ? whole.mid(reader->restAt) : QString();
        nextPieceLine = pieceLine + reader->restLine - 1;
        last = pieceLast;
        nextLine = last ? INT_MAX : nextPieceLine;
        return true;
    }
    CsvPieces &csv;
    QList<QStringList> lines;
    QList<int> numbers;
    int nextLine = INT_MAX; // the line the record after this batch starts on
    bool last = false;
    int tooLongLine = 0;

private:
    bool nextPiece()
    {
        QString text;
        if (!csv.next(&text)) {
            if (csv.failed())
                return false;
            // The rest of the file was one record with an open quote.
            pieceLast = true;
            text.clear();
        }
        reader.reset();
        whole = rest.isEmpty() ? text : rest + text;
        rest.clear();
        pieceLast = pieceLast || csv.atEnd();
        pieceLine = nextPieceLine;
        reader = std::make_unique<CsvReader>(whole);
        reader->longest = kLongestRecord;
        return true;
    }
    QString whole;
    std::unique_ptr<CsvReader> reader;
    bool pieceLast = false;
    QString rest;
    int pieceLine = 1;
    int nextPieceLine = 1;
};

QString tooLongText(int line)
{
    return QStringLiteral("第 %1 行起的一条记录超过 1 MB（引号未闭合或缺少换行），").arg(line) + kUndone;
}

// The file's outcome when it gave no data line: unreadable when reading it failed.
CsvImportResult fileFailure(const CsvPieces &csv, CsvImportResult *result, Status otherwise)
{
    result->status = csv.failed() ? Status::Unreadable : otherwise;
    return *result;
}

} // namespace

CsvImportResult importCsvFile(const QJsonObject &module, const QString &path, const ImportProgress &progress)
{
    CsvImportResult result;
    result.error = importRefusal(module);
    if (!result.error.isEmpty()) {
        result.status = Status::Failed;
        return result;
    }
    CsvPieces csv;
    result.status = csv.open(path, progress);
    if (csv.tooLongLine > 0)
        result.error = tooLongText(csv.tooLongLine);
    if (result.status != Status::Done)
        return result;
    CsvBatches batches(csv);
    bool read = batches.next();
    while (read && batches.lines.isEmpty() && !batches.last)
        read = batches.next();
    if (batches.tooLongLine > 0) {
        result.status = Status::Failed;
        result.error = tooLongText(batches.tooLongLine);
        return result;
    }
    if (!read || batches.lines.isEmpty())
        return fileFailure(csv, &result, Status::NoDataLines);
    const QList<QPair<int, QJsonObject>> columnMap = mapHeader(module, batches.lines.first(), &result.ignored);
    batches.lines.removeFirst();
    batches.numbers.removeFirst();
    if (batches.lines.isEmpty() && batches.last)
        return fileFailure(csv, &result, Status::NoDataLines);

    BulkInsertGuard guard(module, csv.lineCount);
    SqlTransaction txn;
    if (!txn.isActive()) {
        result.status = Status::Failed;
        result.error = QStringLiteral("无法开始导入：") + txn.errorText() + QLatin1Char('\n') + kUndone;
        return result;
    }
    auto abandon = [&](Status status, const QString &error) {
        txn.rollback();
        CsvImportResult undone;
        undone.status = status;
        undone.error = error;
        return undone;
    };
    guard.setTriggersAside();
    LineImport lines(module, csv, columnMap);
    // The data lines as the file counts them; a quoted line break makes the records fewer.
    const qint64 total = std::max<qint64>(csv.lineCount - 1, 1);
    qint64 done = 0;
    for (;;) {
        for (qsizetype k = 0; k < batches.lines.size(); ++k, ++done) {
            if (progress && done % 200 == 0 && !progress(std::min(done, total), total))
                return abandon(Status::Cancelled, QString());
            const int end = k + 1 < batches.numbers.size() ? batches.numbers.at(k + 1) : batches.nextLine;
            QString fatal;
            if (!lines.importLine(batches.lines.at(k), batches.numbers.at(k), end, &fatal))
                return abandon(Status::Failed, fatal);
        }
        if (batches.last)
            break;
        if (!batches.next()) {
            return batches.tooLongLine > 0 ? abandon(Status::Failed, tooLongText(batches.tooLongLine))
                                           : abandon(Status::Unreadable, QString());
        }
    }
    if (csv.failed())
        return abandon(Status::Unreadable, QString());
    if (done == 0)
        return abandon(Status::NoDataLines, QString());
    if (progress)
        progress(total, total);
    // The search index and kept figures take the new rows in one pass: SQLite keeps the window told meanwhile.
    StatementPulse pulse(progress);
    pulse.set(total, total);
    if (!guard.restoreTriggers())
        return abandon(Status::Failed, QStringLiteral("无法恢复日结保护，") + kUndone);
    if (!recordOutcome(module, lines, &result))
        return abandon(Status::Failed, QStringLiteral("无法写入操作日志（磁盘空间不足或数据库只读），") + kUndone);
    if (!txn.commit()) {
        const QString error = txn.errorText();
        return abandon(Status::Failed, QStringLiteral("提交失败：%1\n").arg(error) + kUndone);
    }
    return result;
}

QString importSummary(const CsvImportResult &result)
{
    QString text = QStringLiteral("成功导入 %1 条，跳过/失败 %2 条").arg(result.imported).arg(result.skipped);
    if (!result.ignored.isEmpty())
        text += QStringLiteral("\n以下列由系统填写，未从文件导入：") + result.ignored.join(QStringLiteral("、"));
    for (const CsvImportResult::Reason &reason : result.reasons) {
        QStringList numbers;
        for (int line : reason.lines)
            numbers.append(QString::number(line));
        text += QStringLiteral("\n%1 %2 条：第 %3 行")
                    .arg(reason.text)
                    .arg(reason.count)
                    .arg(numbers.join(QStringLiteral("、")));
        if (reason.count > reason.lines.size())
            text += QStringLiteral("等");
    }
    return text;
}
