#include "engine/csvimport.h"

#include "engine/accesspaths.h"
#include "engine/accounts.h"

#include "engine/autocode.h"
#include "engine/config.h"
#include "engine/dayclose.h"
#include "engine/globals.h"
#include "engine/records.h"
#include "engine/sql.h"
#include "engine/transaction.h"
#include "engine/valuetext.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringDecoder>

namespace {

// Counts the well-formed multi-byte UTF-8 characters and the bytes that start no such character.
void countUtf8(const QByteArray &bytes, int *valid, int *invalid)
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
            ++i;
        }
    }
}

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

class CsvReader
{
public:
    explicit CsvReader(const QString &text) : text(text) {}

    QList<QStringList> lines(QList<int> *numbers)
    {
        QList<QStringList> result;
        while (pos < text.size()) {
            const qsizetype start = pos;
            if (numbers)
                numbers->append(lineAt(start));
            bool unclosed = false;
            QStringList cells = readLine(&unclosed);
            if (unclosed) {
                pos = start;
                cells = readPlainLine();
            }
            result.append(cells);
        }
        return result;
    }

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
bool readImportDate(const QString &type, QString *text)
{
    if (type == QStringLiteral("date")) {
        if (isStoredDay(*text))
            return true;
        // A spreadsheet may write a date with its midnight ("2024/5/1 0:00").
        const QDate d = readDate(*text).isValid() ? readDate(*text) : readDateTime(*text).date();
        if (!d.isValid())
            return false;
        *text = d.toString(QStringLiteral("yyyy-MM-dd"));
    } else if (type == QStringLiteral("datetime")) {
        QDateTime dt = readDateTime(*text);
        if (!dt.isValid() && readDate(*text).isValid())
            dt = QDateTime(readDate(*text), QTime(0, 0));
        if (!dt.isValid())
            return false;
        *text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (type == QStringLiteral("time")) {
        const QTime t = readTime(*text);
        if (!t.isValid())
            return false;
        *text = t.toString(t.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    }
    return true;
}

bool startsFormula(const QString &cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell.at(i) == QLatin1Char('\''))
        ++i;
    if (i >= cell.size())
        return false;
    const QChar c = cell.at(i);
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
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
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(bytes.mid(2));
    }
    int valid = 0;
    int invalid = 0;
    countUtf8(bytes, &valid, &invalid);
    // The file is decided as a whole: a few bad bytes in UTF-8 Chinese are damage, not another encoding,
    // while GB18030 Chinese is mostly invalid UTF-8 with an odd pair that happens to look valid.
    if (invalid == 0 || valid >= invalid)
        return QString::fromUtf8(bytes);
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        return QString::fromUtf8(bytes);
    return gb18030(bytes);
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

QString escapeFormulaCell(const QString &cell)
{
    return startsFormula(cell) && !isNumberText(cell) ? QLatin1Char('\'') + cell : cell;
}

QString unescapeFormulaCell(const QString &cell)
{
    return cell.startsWith(QLatin1Char('\'')) && startsFormula(cell) ? cell.mid(1) : cell;
}

QString importAdminRefusal(const QJsonObject &module)
{
    return QStringLiteral("仅管理员可导入【%1】：导入的余额将记入储值余额变动流水")
        .arg(S(module.value(QStringLiteral("name"))));
}

CsvImportResult importCsvFile(const QJsonObject &module, const QString &path, const ImportProgress &progress)
{
    using Status = CsvImportResult::Status;
    CsvImportResult result;
    // Rows of money that moved come from their actions; an import is a hand entry like the form's.
    const QString appendOnly = appendOnlyRefusal(module, 0);
    if (!appendOnly.isEmpty()) {
        result.status = Status::Failed;
        result.error = appendOnly;
        return result;
    }
    // Balances brought in from another system are money on cards: only an administrator books them.
    if (hasOpeningLedger(module) && !isEnabledAdminNow()) {
        result.status = Status::Failed;
        result.error = importAdminRefusal(module);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = Status::Unreadable;
        return result;
    }
    const QString text = decodeCsvBytes(file.readAll());
    file.close();
    if (!isCsvText(text)) {
        result.status = Status::NotText;
        return result;
    }
    QList<int> lineNumbers;
    const QList<QStringList> lines = parseCsv(text, &lineNumbers);
    if (lines.size() < 2) {
        result.status = Status::NoDataLines;
        return result;
    }

    // Column index -> field; the leftmost column naming a field supplies it.
    const QJsonArray all = fields(module);
    QList<QPair<int, QJsonObject>> columnMap;
    QStringList mappedKeys;
    const QStringList &header = lines.first();
    for (int j = 0; j < header.size(); ++j) {
        QString cell = header.at(j);
        cell.remove(QChar(0xFEFF));
        cell = cell.trimmed();
        for (const QJsonValue &value : all) {
            const QJsonObject field = value.toObject();
            const QString key = S(field.value(QStringLiteral("k")));
            if (S(field.value(QStringLiteral("n"))) == cell || key == cell || QStringLiteral("f_") + key == cell) {
                if (!mappedKeys.contains(key)) {
                    columnMap.append({j, field});
                    mappedKeys.append(key);
                }
                break;
            }
        }
    }
    QList<QPair<QString, AutoCodeSequence>> codes;
    for (const QJsonValue &value : all) {
        const QJsonObject field = value.toObject();
        if (!S(field.value(QStringLiteral("auto"))).isEmpty())
            codes.append({S(field.value(QStringLiteral("k"))), AutoCodeSequence(module, field)});
    }

    // Set before the transaction begins: SQLite keeps its temporary storage while one is open.
    const bool bigFile = lines.size() > 1000 && !SqlTransaction::inProgress();
    // Each insert of a long transaction keeps the pages it changes in a statement journal, so that a refused
    // row can be undone alone; kept in a file, that journal is written for every row. In memory it costs
    // only one row's pages. The page cache also grows for the run (128 MB at most), since the rows land all over
    // the indexes and a smaller cache spills every index page to the log many times over.
    const QString cacheBefore = scalar(QStringLiteral("PRAGMA cache_size"));
    const QString tempBefore = scalar(QStringLiteral("PRAGMA temp_store"));
    if (bigFile) {
        execSql(QStringLiteral("PRAGMA cache_size=-131072"));
        execSql(QStringLiteral("PRAGMA temp_store=MEMORY"));
    }
    struct SettingsBack
    {
        QString cache;
        QString temp;
        bool active;
        ~SettingsBack()
        {
            if (!active)
                return;
            execSql(QStringLiteral("PRAGMA cache_size=") + cache);
            execSql(QStringLiteral("PRAGMA temp_store=") + temp);
        }
    } settingsBack{cacheBefore, tempBefore, bigFile && !cacheBefore.isEmpty() && !tempBefore.isEmpty()};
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

    // The search index takes the new rows in one pass at the end, not one trigger run per row.
    const qint64 lastIdBefore = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM ") + tableName(module));
    const bool bulk = lines.size() > 1000;
    if (bulk)
        suspendSearchIndex(module);
    // Each line's day is checked below, so the database's own guard can wait until the lines are in.
    const QString dayLock = bulk ? suspendInsertDayLock(module) : QString();
    RecordInserter inserter(module);
    // Each mapped column's place in a record and how its cell is read, worked out once for the file.
    enum class Read
    {
        Plain,
        Number,
        Date
    };
    struct Column
    {
        int cell;
        int index;
        Read read;
        QString type;
        bool required;
    };
    QList<Column> mapped;
    for (const auto &column : std::as_const(columnMap)) {
        const QString type = fieldType(column.second);
        const Read read =
            (type == QStringLiteral("money") || type == QStringLiteral("num")) ? Read::Number
            : (type == QStringLiteral("date") || type == QStringLiteral("datetime") || type == QStringLiteral("time"))
                ? Read::Date
                : Read::Plain;
        const bool required = isFlag(column.second.value(QStringLiteral("req"))) &&
                              S(column.second.value(QStringLiteral("auto"))).isEmpty();
        mapped.append(
            {column.first, inserter.fieldIndex(S(column.second.value(QStringLiteral("k")))), read, type, required});
    }
    QList<QPair<int, AutoCodeSequence *>> codeIndexes;
    for (auto &code : codes)
        codeIndexes.append({inserter.fieldIndex(code.first), &code.second});
    ReasonTally tally;
    const int total = int(lines.size()) - 1;
    const QStringList emptyRecord(inserter.fieldCount());
    for (int i = 1; i < lines.size(); ++i) {
        if (progress && (i - 1) % 200 == 0 && !progress(i - 1, total))
            return abandon(Status::Cancelled, QString());
        const int line = lineNumbers.at(i);
        QStringList cells = lines.at(i);
        bool blank = true;
        for (QString &cell : cells) {
            if (cell.startsWith(QLatin1Char('\'')))
                cell = unescapeFormulaCell(cell);
            blank = blank && cell.isEmpty();
        }
        if (blank) {
            tally.add(QStringLiteral("空行"), line);
            continue;
        }
        // Fields with no cell in this line stay null, as absent keys did; a present cell is never null.
        QStringList record = emptyRecord;
        bool anyField = false;
        bool numbersOk = true;
        bool datesOk = true;
        bool requiredOk = true;
        for (const Column &column : std::as_const(mapped)) {
            if (column.cell >= cells.size()) {
                requiredOk = requiredOk && !column.required;
                continue;
            }
            anyField = true;
            QString cell = cells.at(column.cell);
            if (!cell.isEmpty()) {
                if (column.read == Read::Number)
                    numbersOk = numbersOk && readImportNumber(&cell);
                else if (column.read == Read::Date)
                    datesOk = datesOk && readImportDate(column.type, &cell);
            }
            requiredOk = requiredOk && !(column.required && cell.isEmpty());
            record[column.index] = cell.isNull() ? QString(QLatin1String("")) : cell;
        }
        if (!anyField) {
            tally.add(QStringLiteral("没有对应字段的列"), line);
            continue;
        }
        if (!numbersOk) {
            tally.add(QStringLiteral("不是数字"), line);
            continue;
        }
        if (!datesOk) {
            tally.add(QStringLiteral("不是日期"), line);
            continue;
        }
        if (!requiredOk) {
            tally.add(QStringLiteral("必填项为空"), line);
            continue;
        }
        const QString closed = inserter.refusal(record);
        if (!closed.isEmpty()) {
            tally.add(closed, line);
            continue;
        }
        if (inserter.exists(record)) {
            tally.add(QStringLiteral("重复"), line);
            continue;
        }
        // A row refused as a duplicate gives its codes back, as when it was found before they were drawn.
        QList<AutoCodeSequence> drawn;
        for (const auto &code : std::as_const(codeIndexes)) {
            if (code.first >= 0 && record.at(code.first).isEmpty()) {
                if (drawn.isEmpty()) {
                    for (const auto &c : std::as_const(codes))
                        drawn.append(c.second);
                }
                record[code.first] = code.second->next();
            }
        }
        const QString error = inserter.insert(record);
        if (error.isEmpty()) {
            ++result.imported;
            continue;
        }
        // A refused row leaves the transaction intact; anything else (a full disk, an I/O error) may have
        // ended it, so the run stops and nothing stays.
        if (error.contains(QStringLiteral("UNIQUE constraint"), Qt::CaseInsensitive)) {
            for (int c = 0; c < drawn.size(); ++c)
                codes[c].second = drawn.at(c);
            tally.add(QStringLiteral("重复"), line);
        } else if (error.contains(QStringLiteral("constraint"), Qt::CaseInsensitive)) {
            tally.add(QStringLiteral("保存失败"), line);
        } else if (error.contains(QStringLiteral("full"), Qt::CaseInsensitive)) {
            return abandon(Status::Failed, QStringLiteral("磁盘空间不足（写到第 %1 行时），").arg(line) + kUndone);
        } else {
            return abandon(Status::Failed,
                           QStringLiteral("第 %1 行写入数据库失败：%2\n").arg(line).arg(error) + kUndone);
        }
    }
    if (progress)
        progress(total, total);
    if (bulk)
        resumeSearchIndex(module, lastIdBefore);
    if (!dayLock.isEmpty() && !execSql(dayLock))
        return abandon(Status::Failed, QStringLiteral("无法恢复日结保护，") + kUndone);
    result.reasons = tally.reasons;
    for (const CsvImportResult::Reason &reason : std::as_const(result.reasons))
        result.skipped += reason.count;
    if (!logAct(QStringLiteral("导入数据"), S(module.value(QStringLiteral("name"))) + QStringLiteral(" 成功") +
                                                QString::number(result.imported) + QStringLiteral("条")))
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
