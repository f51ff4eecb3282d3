/*
 * Rewrites SQL statements into forms SQLite can answer faster, and runs statements away from the
 * calling thread. One rewrite turns prefix comparisons into ranges an index can serve, the other
 * moves counts and sums from a module's table to its kept figures. Both work on the statement's
 * text and first need it to name exactly one module table; what they cannot express is left as it
 * stood. Two helpers estimate how much a statement reads, and the background reader opens its own
 * read-only connection and sends each result back as a signal.
 */
#include "engine/lists/overview.h"

#include "engine/base/background.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace {

// The module table a statement reads, when it reads exactly one.
QJsonObject onlyModuleOf(const QString &sql)
{
    static const QRegularExpression from(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // In "FROM a, b" the pattern above sees just the first table, so the comma has to be caught
    // separately.
    static const QRegularExpression commaJoin(QStringLiteral("\\bFROM\\s+[A-Za-z_][A-Za-z0-9_]*(\\s+\\w+)?\\s*,"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    auto it = from.globalMatch(sql);
    while (it.hasNext())
        tables.append(it.next().captured(1));
    // A table named twice, as in a self-join or a subquery on itself, also counts as two and is
    // turned down.
    if (tables.size() != 1 || commaJoin.match(sql).hasMatch())
        return QJsonObject();
    for (const QJsonValue &m : modules()) {
        if (tableName(m.toObject()) == tables.first())
            return m.toObject();
    }
    return QJsonObject();
}

// A column the module does not define gives false, which keeps the caller from rewriting its
// comparison.
bool isTextColumn(const QJsonObject &module, const QString &column)
{
    for (const FieldDef &field : moduleDefOf(module).fields) {
        if (field.column() == column)
            return field.rule().column == QLatin1String("TEXT");
    }
    return false;
}

// The top is 0x7D because indexFriendly raises the last character by one, which then stays within
// ASCII. Empty text fails as it has no last character to raise.
bool plainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7D || c == QLatin1Char('\''))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

// A column inside substr() keeps SQLite from using an index on it, so substr(f_x,1,7)='2024-03'
// becomes (f_x>='2024-03' AND f_x<'2024-04'). Each comparison is judged alone: one that does not
// qualify is copied unchanged while the others are still rewritten.
QString indexFriendly(const QString &sql)
{
    static const QRegularExpression prefix(
        QStringLiteral("substr\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*,\\s*1\\s*,\\s*([0-9]+)\\s*\\)\\s*=\\s*'([^']*)'"),
        QRegularExpression::CaseInsensitiveOption);
    if (!prefix.match(sql).hasMatch())
        return sql;
    const QJsonObject module = onlyModuleOf(sql);
    if (module.isEmpty())
        return sql;
    QString out;
    qsizetype at = 0;
    auto it = prefix.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString column = m.captured(1);
        const QString text = m.captured(3);
        out += sql.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        // Equal to the first N characters means starting with the text, when the text has N characters and
        // the column holds text (a number or a blob is never equal, and never inside the range either).
        if (m.captured(2).toInt() != text.size() || !plainAscii(text) || !isTextColumn(module, column)) {
            out += m.captured(0);
            continue;
        }
        QString upper = text;
        // The bound need not be a meaningful value, only the first text sorting after everything
        // with the prefix: '2024-09' gives '2024-0:', as ':' follows '9'.
        upper[upper.size() - 1] = QChar(upper.at(upper.size() - 1).unicode() + 1);
        out += QStringLiteral("(%1>='%2' AND %1<'%3')").arg(column, text, upper);
    }
    out += sql.mid(at);
    return out;
}

namespace {

// Without such a table the result is a default KeptFigures, which keptFiguresForm recognises by
// its empty table name.
KeptFigures dailyFigures(const QJsonObject &module)
{
    for (const KeptFigures &f : ModuleQuery(module).allKeptFigures()) {
        if (f.figureTable().startsWith(QStringLiteral("ap_day_")))
            return f;
    }
    return KeptFigures();
}

// Each piece of the statement over the kept figures, or an empty text when one cannot be said there.
QString keptPiece(const QRegularExpressionMatch &m, const QStringList &groups, const QStringList &sums)
{
    // Each kept row holds its number of records in n, so rows with 4 and 5 count as 9. SUM over no
    // rows is NULL where COUNT gives 0, hence the COALESCE.
    if (!m.captured(QStringLiteral("star")).isEmpty())
        return QStringLiteral("COALESCE(SUM(n),0)");
    const QString function = m.captured(QStringLiteral("fn")).toUpper();
    const QString column = m.captured(QStringLiteral("arg"));
    if (!function.isEmpty()) {
        if (!sums.contains(column))
            return QString();
        // SQL's SUM is NULL when no value went into it, so the kept count of values decides
        // between a sum and NULL. TOTAL below needs no such test, being 0 then.
        if (function == QStringLiteral("SUM"))
            return QStringLiteral("CASE WHEN SUM(%1)>0 THEN SUM(%2) END")
                .arg(KeptFigures::countColumn(column), KeptFigures::sumColumn(column));
        if (function == QStringLiteral("TOTAL"))
            return QStringLiteral("TOTAL(%1)").arg(KeptFigures::sumColumn(column));
        return QStringLiteral("COALESCE(SUM(%1),0)").arg(KeptFigures::countColumn(column));
    }
    const QString bare = m.captured(QStringLiteral("col"));
    // A bare column survives only if the figures are grouped by it; otherwise the empty text makes
    // the caller give up the whole rewrite.
    return groups.contains(bare) ? KeptFigures::groupColumn(bare) : QString();
}

} // namespace

// All or nothing: the result is either a statement wholly over the kept figures or the given one
// unchanged, so callers can run it either way.
QString keptFiguresForm(const QString &sql)
{
    const QJsonObject module = onlyModuleOf(sql);
    if (module.isEmpty())
        return sql;
    const KeptFigures daily = dailyFigures(module);
    const QString table = tableName(module);
    // The table named once, without an alias; nothing that reads single rows or other tables.
    const QRegularExpression from(
        QStringLiteral("\\bFROM\\s+%1\\b(?!\\s+(?!(?:WHERE|GROUP|ORDER|LIMIT|HAVING)\\b)\\w)").arg(table),
        QRegularExpression::CaseInsensitiveOption);
    // These need single rows or values that sums and counts cannot give back. Dots and quoting are
    // refused because the patterns here recognise bare column names only.
    static const QRegularExpression refused(
        QStringLiteral("\\b(?:AVG|MIN|MAX|GROUP_CONCAT|DISTINCT|EXISTS|JOIN|rowid|id|sys_\\w+)\\b|\\.|\"|`|\\["),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression countAll(QStringLiteral("\\bCOUNT\\s*\\(\\s*\\*\\s*\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Once each COUNT(*) is removed, a remaining asterisk is a "SELECT *" or a multiplication, and
    // neither can be carried over.
    if (daily.figureTable().isEmpty() || sql.count(from) != 1 || refused.match(sql).hasMatch() ||
        QString(sql).remove(countAll).contains(QLatin1Char('*')) || !daily.present())
        return sql;
    // The order of alternatives matters: a function with its column is taken as one piece before
    // the column could match alone.
    static const QRegularExpression piece(
        QStringLiteral(
            "(?<star>\\bCOUNT\\s*\\(\\s*\\*\\s*\\))|\\b(?<fn>SUM|TOTAL|COUNT)\\s*\\(\\s*(?<arg>f_\\w+)\\s*\\)|"
            "\\b(?<col>f_\\w+)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    auto it = piece.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString kept = keptPiece(m, daily.groupColumns(), daily.sumColumns());
        if (kept.isEmpty())
            return sql;
        out += sql.mid(at, m.capturedStart() - at) + kept;
        at = m.capturedEnd();
    }
    out += sql.mid(at);
    // The table is swapped last, since the offsets used above refer to the original text.
    return out.replace(from, QStringLiteral("FROM ") + daily.figureTable());
}

// The largest rowid is found at the end of the table without counting, so it is an estimate that
// deleted rows can leave too high. A statement not moved to the kept figures gives 0.
qint64 keptFiguresRows(const QString &keptForm)
{
    static const QRegularExpression table(QStringLiteral("\\bFROM\\s+(ap_day_\\w+)"));
    const QRegularExpressionMatch m = table.match(keptForm);
    return m.hasMatch() ? scalar(QStringLiteral("SELECT COALESCE(MAX(rowid),0) FROM ") + m.captured(1)).toLongLong()
                        : 0;
}

// Goes by the query plan without running the statement: SEARCH steps use an index or key and are
// passed over, while a SCAN is weighed by its table's full row count, whatever LIMIT the statement
// has. Exactly `rows` rows is not yet many.
bool readsManyRows(const QString &sql, qint64 rows)
{
    const QList<QJsonObject> plan = queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    static const QRegularExpression scan(QStringLiteral("^SCAN (?:TABLE )?([A-Za-z_][A-Za-z0-9_]*)"));
    for (const QJsonObject &step : plan) {
        const QRegularExpressionMatch m = scan.match(S(step.value(QStringLiteral("detail"))));
        if (!m.hasMatch())
            continue;
        // An estimate from the table's largest index would do; the count through the smallest index is quick.
        if (countSql(QStringLiteral("SELECT COUNT(*) FROM ") + m.captured(1)) > rows)
            return true;
    }
    return false;
}

// Returns at once; the caller connects to rowsRead before going back to its event loop. The reader
// deletes itself after the last result, and must not be deleted earlier because the worker still
// posts to it.
BackgroundReader *readInBackground(const QStringList &statements)
{
    auto *reader = new BackgroundReader;
    // A Qt database connection may be used only in the thread that made it, so just the path is
    // handed to the worker.
    const QString path = DB().databaseName();
    runOnWorkerThread([reader, statements, path] {
        // Connection names are shared by the whole process, so readers running side by side each
        // need their own.
        const QString name = QStringLiteral("reader_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db =
                addReaderDatabase(name, path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            // When opening fails, each statement still reports an empty list, so a receiver
            // counting answers is not left waiting.
            const bool open = !statements.isEmpty() && db.open();
            for (int i = 0; i < statements.size(); ++i) {
                const QList<QJsonObject> rows = open ? queryRowsOn(db, statements.at(i)) : QList<QJsonObject>();
                // Queued to the reader's thread: whoever connected after the start is there in time.
                QMetaObject::invokeMethod(
                    reader, [reader, i, rows] { emit reader->rowsRead(i, rows); }, Qt::QueuedConnection);
            }
            db.close();
        }
        // Has to come after the inner block, where the last QSqlDatabase handle goes away; Qt
        // warns about a connection still in use otherwise.
        QSqlDatabase::removeDatabase(name);
        // Queued behind the results, so they are delivered before the reader goes.
        QMetaObject::invokeMethod(reader, &QObject::deleteLater, Qt::QueuedConnection);
    });
    return reader;
}
