/*
 * Turns a report's SQL and date range into text cells, with a totals row when some column can be
 * added up. One route runs the statement and builds the whole table in memory. The other,
 * ReportResult, copies the rows into a temporary table of its own, so that any stretch of them can
 * be read later by rowid without running the statement again. Its run() clears the earlier result,
 * stores the new one, sets the headings and only then computes totals, which depend on all of
 * these.
 */
#include "engine/reporttable.h"

#include "engine/config.h"
#include "engine/sql.h"
#include "engine/statementvars.h"

#include "engine/globals.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A missing value gives empty text just as null does, so a row shorter than the columns is filled
// up with empty cells.
QString cellText(const QJsonValue &value)
{
    if (value.isDouble())
        return numText(value.toDouble());
    if (value.isNull() || value.isUndefined())
        return QString();
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

QString isoDay(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The words match anywhere in the name: "单价" and "毛利率" are refused, since a sum of prices or rates
// means nothing. A name that passes is only allowed a total; the cells' types still decide.
bool isSummableColumn(const QString &name)
{
    for (const QString &word : {QStringLiteral("率"), QStringLiteral("占比"), QStringLiteral("均"),
                                QStringLiteral("价"), QStringLiteral("排名"), QStringLiteral("序号"),
                                QStringLiteral("天数"), QStringLiteral("年龄"), QStringLiteral("编号")}) {
        if (name.contains(word))
            return false;
    }
    return true;
}

// Cells and sums are gathered in one pass over the rows. A result without rows returns before the
// headers are set, so the caller gets a wholly empty table, not a bare header row.
ReportTable runReportTable(const QJsonObject &report, const QDate &from, const QDate &to)
{
    // The range joins the statement variables in the same single pass, so text inserted for one
    // variable (a shop name containing ":to", say) is never rewritten by another.
    const QJsonObject range{{QStringLiteral("from"), isoDay(from)}, {QStringLiteral("to"), isoDay(to)}};
    const QueryTable result = queryTable(bindVars(S(report.value(QStringLiteral("sql"))), range));
    ReportTable table;
    if (result.rows.isEmpty())
        return table;

    const QJsonArray cols = report.value(QStringLiteral("cols")).toArray();
    for (const QJsonValue &col : cols)
        table.headers.append(S(col));
    if (table.headers.isEmpty())
        table.headers = result.columns;

    const int columns = int(result.columns.size());
    // A column counts as numeric until a cell proves otherwise, and as seen once it holds a
    // number. NULL changes neither: 10, NULL, 5 sums to 15, while a column of nothing but NULL
    // stays unseen and gets no total.
    QList<bool> numeric(columns, true);
    QList<bool> seen(columns, false);
    QList<double> sums(columns, 0.0);
    for (const QJsonArray &row : result.rows) {
        QStringList cells;
        cells.reserve(columns);
        for (int j = 0; j < columns; ++j) {
            const QJsonValue value = row.at(j);
            cells.append(cellText(value));
            if (value.isDouble()) {
                seen[j] = true;
                sums[j] += value.toDouble();
            } else if (!value.isNull()) {
                numeric[j] = false;
            }
        }
        table.rows.append(cells);
    }

    // The totals of a single row would only repeat it.
    if (table.rows.size() < 2)
        return table;
    QStringList totals(columns);
    bool any = false;
    for (int j = 0; j < columns; ++j) {
        const QString name = j < table.headers.size() ? table.headers.at(j) : result.columns.at(j);
        // Both the heading shown and the statement's own column name must allow a sum, so a rate
        // column stays out even when the report gives it a heading without the telling word.
        if (numeric.at(j) && seen.at(j) && isSummableColumn(name) && isSummableColumn(result.columns.at(j))) {
            totals[j] = numText(sums.at(j));
            any = true;
        }
    }
    if (!any)
        return table;
    // The caption takes the first column unless that one holds a sum.
    if (totals.first().isEmpty())
        totals.first() = QStringLiteral("合计");
    else
        totals.first() = QStringLiteral("合计 ") + totals.first();
    table.totals = totals;
    return table;
}

QString reportPrintTitle(const QJsonObject &report, const QString &name, const QDate &from, const QDate &to)
{
    QString title = name;
    const QString sql = S(report.value(QStringLiteral("sql")));
    // The dates go into the title only when the statement uses at least one of them; otherwise
    // they would suggest a filter that was not applied.
    if (sql.contains(QStringLiteral(":from")) || sql.contains(QStringLiteral(":to")))
        title += QStringLiteral("（%1 至 %2）").arg(isoDay(from), isoDay(to));
    const QString shop = cfg(QStringLiteral("shop_name"), QString()).trimmed();
    return shop.isEmpty() ? title : shop + QStringLiteral(" · ") + title;
}

namespace {

// Numbers go through numText as in cellText, so stored rows show them in the same form as the
// table built in memory.
QString variantText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return numText(value.toDouble());
    default:
        return value.toString();
    }
}

// Counts up from 1 while the program runs, giving ap_report_1, ap_report_2 and so on. With a
// shared name, clearing one result would drop the rows another still reads.
int nextResultNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

ReportResult::ReportResult() : table(QStringLiteral("ap_report_%1").arg(nextResultNumber())) {}

ReportResult::~ReportResult()
{
    clear();
}

// Filled `names` mean that a table may exist. store() fills them before it creates the table,
// hence IF EXISTS for the case where creation failed. A closed database needs no drop, since
// temporary tables end with their connection.
void ReportResult::clear()
{
    if (!names.isEmpty() && DB().isOpen())
        execSql(QStringLiteral("DROP TABLE IF EXISTS temp.") + table);
    heads.clear();
    names.clear();
    sums.clear();
    count = 0;
}

// Expects the state clear() leaves: no names and no table. On false, names or an empty table may
// remain, which run() clears away.
bool ReportResult::store(const QString &statement)
{
    QString body = statement.trimmed();
    // A closing semicolon would end the statement inside the parentheses of the probe below.
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    // The statement's own column names, without running it.
    QSqlQuery probe(DB());
    const bool direct = probe.exec(QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(body));
    QueryTable ran;
    if (direct) {
        // Read through a subquery, a repeated name comes back as "name:1"; the statement itself says "name".
        static const QRegularExpression repeated(QStringLiteral("^(.*):[0-9]+$"));
        const QSqlRecord record = probe.record();
        for (int i = 0; i < record.count(); ++i) {
            QString name = record.fieldName(i);
            const QRegularExpressionMatch m = repeated.match(name);
            // The suffix is cut only when the bare name came before: "qty", "qty:1" becomes "qty"
            // twice, but a lone column really called "a:1" keeps its name.
            if (m.hasMatch() && names.contains(m.captured(1)))
                name = m.captured(1);
            names.append(name);
        }
    } else {
        // Not a plain query (or a failing one, which queryTable reports): run as it is.
        ran = queryTable(statement);
        names = ran.columns;
    }
    probe.finish();
    // A plain query without rows still passes here; the count at the end turns it into false.
    if (names.isEmpty() || (!direct && ran.rows.isEmpty()))
        return false;
    QStringList columns;
    // Plain names c0, c1, ... need no quoting and cannot clash, whereas the statement's own names
    // may repeat or hold any character.
    for (int i = 0; i < names.size(); ++i)
        columns.append(QStringLiteral("c%1").arg(i));
    // Columns without a type keep every value exactly as the statement gave it.
    if (!execSql(QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(table, columns.join(QLatin1Char(',')))))
        return false;
    static const QRegularExpression startsWithWith(QStringLiteral("^\\s*WITH\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // Rows are numbered in the order the statement gives them.
    bool stored = false;
    // Here SQLite copies the rows itself, without passing them through the program's memory.
    if (direct && !startsWithWith.match(body).hasMatch()) {
        QSqlQuery insert(DB());
        stored = insert.exec(QStringLiteral("INSERT INTO temp.%1 %2").arg(table, body));
    }
    // Reached by statements that are no plain query, those opening with WITH, and a direct insert
    // that failed. The first kind has already run above and must not run twice, so only a direct
    // one is read here.
    if (!stored) {
        if (direct)
            ran = queryTable(statement);
        const QStringList marks(columns.size(), QStringLiteral("?"));
        QSqlQuery insert(DB());
        insert.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES(%2)").arg(table, marks.join(QLatin1Char(','))));
        for (const QJsonArray &row : std::as_const(ran.rows)) {
            for (int j = 0; j < columns.size(); ++j)
                insert.bindValue(j, row.at(j).toVariant());
            insert.exec();
        }
    }
    count = countSql(QStringLiteral("SELECT COUNT(*) FROM temp.") + table);
    return count > 0;
}

// Needs the stored rows, `names` and `heads`. `sums` stays empty when there are fewer than two
// rows or no column qualifies.
void ReportResult::computeTotals(const QJsonObject &report)
{
    Q_UNUSED(report);
    if (count < 2)
        return;
    // A column is added up when it holds numbers and nothing else but NULL, and its name allows; one
    // whose first value is text is out at once, so the pass over the rows tests only the rest.
    QStringList types;
    {
        QStringList firsts;
        for (int j = 0; j < names.size(); ++j)
            firsts.append(QStringLiteral("typeof(c%1)").arg(j));
        // Each result value is looked up by its expression text, such as "typeof(c0)", so the keys
        // must match the select list exactly.
        const QList<QJsonObject> first =
            queryRows(QStringLiteral("SELECT %1 FROM temp.%2 WHERE rowid=1").arg(firsts.join(QLatin1Char(',')), table));
        for (int j = 0; j < names.size(); ++j)
            types.append(first.isEmpty() ? QString() : S(first.first().value(firsts.at(j))));
    }
    QList<int> candidates;
    QStringList parts;
    for (int j = 0; j < names.size(); ++j) {
        const QString name = j < heads.size() ? heads.at(j) : names.at(j);
        const QString type = types.at(j);
        // A first value of NULL says nothing about the column, so it stays a candidate for the
        // full pass.
        if (type == QStringLiteral("text") || type == QStringLiteral("blob") || !isSummableColumn(name) ||
            !isSummableColumn(names.at(j)))
            continue;
        candidates.append(j);
        // Three values per candidate: how many texts or blobs, how many numbers, and their sum.
        // TOTAL adds in floating point, so large integers cannot raise the overflow error that SUM
        // would.
        parts << QStringLiteral("SUM(typeof(c%1) IN ('text','blob'))").arg(j)
              << QStringLiteral("SUM(typeof(c%1) IN ('integer','real'))").arg(j)
              << QStringLiteral("TOTAL(CASE WHEN typeof(c%1) IN ('integer','real') THEN c%1 END)").arg(j);
    }
    if (candidates.isEmpty())
        return;
    QSqlQuery query(DB());
    if (!query.exec(QStringLiteral("SELECT %1 FROM temp.%2").arg(parts.join(QLatin1Char(',')), table)) || !query.next())
        return;
    QStringList totals(names.size());
    bool any = false;
    for (int n = 0; n < candidates.size(); ++n) {
        // Candidate n has its values at 3n, 3n+1 and 3n+2. A column of 10, NULL, 5 gives 0, 2 and
        // 15 and is totalled; one text anywhere makes the first value 1 and rules it out.
        const bool numeric = query.value(3 * n).toLongLong() == 0;
        const bool seen = query.value(3 * n + 1).toLongLong() > 0;
        if (numeric && seen) {
            totals[candidates.at(n)] = numText(query.value(3 * n + 2).toDouble());
            any = true;
        }
    }
    if (!any)
        return;
    if (totals.first().isEmpty())
        totals.first() = QStringLiteral("合计");
    else
        totals.first() = QStringLiteral("合计 ") + totals.first();
    sums = totals;
}

// False means that the statement failed or gave no rows; the object is then empty, and rows()
// returns nothing.
bool ReportResult::run(const QJsonObject &report, const QDate &from, const QDate &to)
{
    clear();
    const QJsonObject range{{QStringLiteral("from"), isoDay(from)}, {QStringLiteral("to"), isoDay(to)}};
    const QString statement = bindVars(S(report.value(QStringLiteral("sql"))), range);
    if (!store(statement)) {
        clear();
        return false;
    }
    const QJsonArray cols = report.value(QStringLiteral("cols")).toArray();
    for (const QJsonValue &col : cols)
        heads.append(S(col));
    if (heads.isEmpty())
        heads = names;
    computeTotals(report);
    return true;
}

// `first` counts from 0 while rowids start at 1: first 100 with n 50 reads rowids 101 to 150. Past
// the end the list is shorter or empty.
QList<QStringList> ReportResult::rows(qint64 first, int n) const
{
    QList<QStringList> rows;
    if (names.isEmpty() || n <= 0)
        return rows;
    QStringList columns;
    for (int j = 0; j < names.size(); ++j)
        columns.append(QStringLiteral("c%1").arg(j));
    QSqlQuery query(DB());
    // Each row is read once and in order, so Qt need not keep the rows already passed.
    query.setForwardOnly(true);
    // The rowids run from 1 in the statement's order.
    if (!query.exec(
            QStringLiteral("SELECT %1 FROM temp.%2 WHERE rowid>%3 AND rowid<=%4 ORDER BY rowid")
                .arg(columns.join(QLatin1Char(',')), table, QString::number(first), QString::number(first + n)))) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text();
        return rows;
    }
    while (query.next()) {
        QStringList cells;
        cells.reserve(names.size());
        for (int j = 0; j < names.size(); ++j)
            cells.append(variantText(query.value(j)));
        rows.append(cells);
    }
    return rows;
}
