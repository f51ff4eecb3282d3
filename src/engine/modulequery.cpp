/*
 * Turns a module's JSON description and the filters chosen for its list into SQL, and runs that
 * SQL. The constructor picks the table, the list columns, the starting sort and the fields that
 * serve as status and category filters; the object then keeps the sort and page state. Counting,
 * reading one page, reading all rows and summing share whereClause, so they agree on which rows
 * are meant. Statements are built afresh on each call, so a changed filter or sort takes effect
 * with the next query.
 */
#include "engine/modulequery.h"

#include "engine/records.h"
#include "engine/sql.h"
#include "engine/statementvars.h"

#include <cmath>
#include <limits>

ModuleQuery::ModuleQuery(const QJsonObject &module)
    : module(module), table(tableName(module)), listCols(listFields(module)),
      sortCol(S(module.value(QStringLiteral("order")), QStringLiteral("id")))
{
    // Only select fields with options can become filters. Among those without filter2, the first
    // becomes the status and the next the category: of selects A, B and C, A filters as status, B
    // as category, and C is passed over once B has given options.
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        if (fieldType(field) != QStringLiteral("select") || field.value(QStringLiteral("opts")).toArray().isEmpty())
            continue;
        const QString column = QStringLiteral("f_") + S(field.value(QStringLiteral("k")));
        const QString name = S(field.value(QStringLiteral("n")));
        if (isFlag(field.value(QStringLiteral("filter2")))) {
            categoryOpts += optValues(field);
            if (categoryCol.isEmpty()) {
                categoryCol = column;
                categoryName = name;
            }
        } else if (statusCol.isEmpty()) {
            statusCol = column;
            statusName = name;
            statusOpts = optValues(field);
        } else if (categoryOpts.isEmpty()) {
            categoryCol = column;
            categoryName = name;
            categoryOpts = optValues(field);
        }
    }
}

QString ModuleQuery::statusAllCaption() const
{
    return QStringLiteral("全部") + (statusName.isEmpty() ? QStringLiteral("状态") : statusName);
}

QString ModuleQuery::categoryAllCaption() const
{
    return QStringLiteral("全部") + (categoryName.isEmpty() ? QStringLiteral("类别") : categoryName);
}

// Choosing the column already sorted by flips its direction, while another column starts at ASC,
// so choosing a new column twice ends at DESC. An index outside the list columns changes nothing
// and returns false.
bool ModuleQuery::sortByListColumn(int index)
{
    if (index < 0 || index >= listCols.size())
        return false;
    const QString key = QStringLiteral("f_") + S(listCols.at(index).toObject().value(QStringLiteral("k")));
    if (key == sortCol) {
        sortDir = sortDir == QStringLiteral("DESC") ? QStringLiteral("ASC") : QStringLiteral("DESC");
    } else {
        sortCol = key;
        sortDir = QStringLiteral("ASC");
    }
    // Rows change places under a new order, so the list starts over at its first page.
    page = 0;
    return true;
}

void ModuleQuery::setPage(int index, int pageSize)
{
    // A size of at least 1 keeps lastPage from dividing by zero. The index is only kept from going
    // below 0, as there is no total here to check it against.
    size = qMax(1, pageSize);
    page = qMax(0, index);
}

int ModuleQuery::lastPage(int total) const
{
    // Pages count from zero: 41 rows at 20 a page give 40 / 20 = 2, the third page, while 40 rows
    // give 39 / 20 = 1. An empty table still has page 0.
    return total <= 0 ? 0 : (total - 1) / size;
}

QString ModuleQuery::whereClause() const
{
    QStringList conditions;
    if (!keyword.isEmpty()) {
        QString escaped = keyword;
        // A doubled quote stays inside the SQL text: O'Brien becomes O''Brien instead of ending
        // the literal early.
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        QStringList tests;
        for (const QJsonValue &key : searchFields(module))
            tests.append(QStringLiteral("%1 LIKE '%%2%'").arg(QStringLiteral("f_") + S(key), escaped));
        if (!tests.isEmpty())
            conditions.append(QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!status.isEmpty() && !statusCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(statusCol, q(status)));
    if (!category.isEmpty() && !categoryCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(categoryCol, q(category)));
    // The module's own condition may contain an OR; the brackets keep it from loosening the other
    // filters it is joined to by AND.
    const QString extra = S(module.value(QStringLiteral("where")));
    if (!extra.isEmpty())
        conditions.append(QLatin1Char('(') + bindVars(extra) + QLatin1Char(')'));
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString ModuleQuery::columnList() const
{
    // The id comes first, then every field of the module and not just the list columns.
    QString columns = QStringLiteral("id");
    for (const QJsonValue &value : fields(module))
        columns += QStringLiteral(",f_") + S(value.toObject().value(QStringLiteral("k")));
    return columns;
}

QString ModuleQuery::countStatement() const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, whereClause());
}

QString ModuleQuery::pageStatement() const
{
    // All values go in through one arg call, which doesn't scan inserted text again; in a chain of
    // calls, a %4 typed as keyword would be taken for a placeholder. The offset is multiplied in
    // 64 bits because page times size can exceed an int.
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 %5 LIMIT %6 OFFSET %7")
        .arg(columnList(), table, whereClause(), sortCol, sortDir, QString::number(size),
             QString::number(qint64(page) * size));
}

QString ModuleQuery::allRowsStatement() const
{
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 %5")
        .arg(columnList(), table, whereClause(), sortCol, sortDir);
}

QList<QPair<QJsonObject, QString>> ModuleQuery::sumStatements() const
{
    QList<QPair<QJsonObject, QString>> statements;
    // Built once, since each sum covers all the filtered rows and not just the page shown.
    const QString where = whereClause();
    for (const QJsonValue &value : listCols) {
        const QJsonObject field = value.toObject();
        if (!isFlag(field.value(QStringLiteral("sum"))))
            continue;
        const QString column = QStringLiteral("f_") + S(field.value(QStringLiteral("k")));
        statements.append({field, QStringLiteral("SELECT SUM(%1) FROM %2%3").arg(column, table, where)});
    }
    return statements;
}

int ModuleQuery::count() const
{
    return countSql(countStatement());
}

QList<QJsonObject> ModuleQuery::pageRows() const
{
    return queryRows(pageStatement());
}

QList<QJsonObject> ModuleQuery::allRows() const
{
    return queryRows(allRowsStatement());
}

QString ModuleQuery::sumsText() const
{
    QStringList parts;
    for (const auto &[field, statement] : sumStatements()) {
        const QString sum = scalar(statement, QStringLiteral("0"));
        // A summed field without a type counts as money. A type other than money and num shows the
        // value as the query returned it.
        const QString type = S(field.value(QStringLiteral("t")), QStringLiteral("money"));
        QString shown = sum;
        if (type == QStringLiteral("money"))
            shown = QStringLiteral("¥ ") + QString::number(toNum(sum), 'f', 2);
        else if (type == QStringLiteral("num"))
            shown = wholeOrTwoDecimals(toNum(sum));
        parts.append(QStringLiteral("%1合计: %2").arg(S(field.value(QStringLiteral("n"))), shown));
    }
    return parts.join(QStringLiteral("    "));
}

QString ModuleQuery::wholeOrTwoDecimals(double x)
{
    // Casting a double outside the int range is undefined, so the range is tested first. 12.0
    // shows as 12, 12.5 as 12.50, and 3000000000 takes the second form, 3000000000.00.
    const bool fitsInt = x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max();
    if (fitsInt && std::fabs(x - static_cast<qint32>(x)) < 1e-9)
        return QString::number(static_cast<qint32>(x));
    return QString::number(x, 'f', 2);
}
