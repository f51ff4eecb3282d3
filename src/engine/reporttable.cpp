#include "engine/reporttable.h"

#include "engine/config.h"
#include "engine/sql.h"
#include "engine/statementvars.h"

#include <QJsonArray>

namespace {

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

    if (table.rows.size() < 2)
        return table;
    QStringList totals(columns);
    bool any = false;
    for (int j = 0; j < columns; ++j) {
        const QString name = j < table.headers.size() ? table.headers.at(j) : result.columns.at(j);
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
    if (sql.contains(QStringLiteral(":from")) || sql.contains(QStringLiteral(":to")))
        title += QStringLiteral("（%1 至 %2）").arg(isoDay(from), isoDay(to));
    const QString shop = cfg(QStringLiteral("shop_name"), QString()).trimmed();
    return shop.isEmpty() ? title : shop + QStringLiteral(" · ") + title;
}
