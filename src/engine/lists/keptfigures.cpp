#include "engine/lists/keptfigures.h"

#include "engine/base/sql.h"

namespace {

// With no filter column the figures are one row, kept under a constant key.
const QString kWhole = QStringLiteral("g_all");

QString joined(const QStringList &parts, const QString &separator = QStringLiteral(","))
{
    return parts.join(separator);
}

} // namespace

KeptFigures::KeptFigures(const QString &table, const QStringList &groupColumns, const QStringList &sumColumns)
    : table(table), figures(QStringLiteral("ap_fig_") + table)
{
    for (const QString &c : groupColumns) {
        if (!c.isEmpty() && !groups.contains(c))
            groups.append(c);
    }
    for (const QString &c : sumColumns) {
        if (!c.isEmpty() && !sums.contains(c))
            sums.append(c);
    }
}

QList<QPair<QString, QString>> KeptFigures::definitions() const
{
    QStringList keys, keyed, oldKeys, newKeys, values, added, newValues, taken;
    if (groups.isEmpty()) {
        keys.append(kWhole);
        oldKeys.append(QStringLiteral("''"));
        newKeys.append(QStringLiteral("''"));
    }
    for (const QString &c : groups) {
        keys.append(groupColumn(c));
        oldKeys.append(QStringLiteral("COALESCE(old.%1,'')").arg(c));
        newKeys.append(QStringLiteral("COALESCE(new.%1,'')").arg(c));
    }
    for (int i = 0; i < keys.size(); ++i)
        keyed.append(QStringLiteral("%1=%2").arg(keys.at(i), oldKeys.at(i)));
    QStringList columns;
    for (const QString &k : std::as_const(keys))
        columns.append(k + QStringLiteral(" TEXT NOT NULL"));
    columns.append(QStringLiteral("n INTEGER NOT NULL"));
    for (const QString &c : sums) {
        values.append(sumColumn(c));
        columns.append(sumColumn(c) + QStringLiteral(" REAL NOT NULL"));
        added.append(QStringLiteral("%1=%1+excluded.%1").arg(sumColumn(c)));
        newValues.append(QStringLiteral("COALESCE(new.%1,0)").arg(c));
        taken.append(QStringLiteral("%1=%1-COALESCE(old.%2,0)").arg(sumColumn(c), c));
    }
    const QString insertNew = QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ON CONFLICT(%4) DO UPDATE SET %5;")
                                  .arg(figures, joined(keys + QStringList{QStringLiteral("n")} + values),
                                       joined(newKeys + QStringList{QStringLiteral("1")} + newValues), joined(keys),
                                       joined(QStringList{QStringLiteral("n=n+1")} + added));
    const QString takeOld =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3;")
            .arg(figures, joined(QStringList{QStringLiteral("n=n-1")} + taken), joined(keyed, QStringLiteral(" AND ")));
    const QString watched = joined(groups + sums);
    QList<QPair<QString, QString>> list{
        {figures, QStringLiteral("CREATE TABLE %1(%2, PRIMARY KEY(%3))").arg(figures, joined(columns), joined(keys))},
        {figures + QStringLiteral("_ai"),
         QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON %2 BEGIN %3 END").arg(figures, table, insertNew)},
        {figures + QStringLiteral("_ad"),
         QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON %2 BEGIN %3 END").arg(figures, table, takeOld)}};
    // A table with neither filters nor sums changes its figures only by inserts and deletes.
    if (!watched.isEmpty())
        list.append({figures + QStringLiteral("_au"), QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON %3 "
                                                                     "BEGIN %4 %5 END")
                                                          .arg(figures, watched, table, takeOld, insertNew)});
    return list;
}

QString KeptFigures::addRows(const QString &where) const
{
    QStringList keys, keyValues, values, sumsOf, added;
    if (groups.isEmpty()) {
        keys.append(kWhole);
        keyValues.append(QStringLiteral("''"));
    }
    for (const QString &c : groups) {
        keys.append(groupColumn(c));
        keyValues.append(QStringLiteral("COALESCE(%1,'')").arg(c));
    }
    for (const QString &c : sums) {
        values.append(sumColumn(c));
        sumsOf.append(QStringLiteral("SUM(COALESCE(%1,0))").arg(c));
        added.append(QStringLiteral("%1=%1+excluded.%1").arg(sumColumn(c)));
    }
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4%5 GROUP BY %6 ON CONFLICT(%7) DO UPDATE SET %8")
        .arg(figures, joined(keys + QStringList{QStringLiteral("n")} + values),
             joined(keyValues + QStringList{QStringLiteral("COUNT(*)")} + sumsOf), table, where, joined(keyValues),
             joined(keys), joined(QStringList{QStringLiteral("n=n+excluded.n")} + added));
}

bool KeptFigures::ready() const
{
    if (table.isEmpty())
        return false;
    const QList<QPair<QString, QString>> wanted = definitions();
    QStringList names;
    for (const auto &w : wanted)
        names.append(q(w.first));
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT name,sql FROM sqlite_master WHERE name IN (%1)").arg(joined(names)));
    int matched = 0;
    for (const QJsonObject &row : rows) {
        for (const auto &w : wanted) {
            if (w.first == S(row.value(QStringLiteral("name"))) && w.second == S(row.value(QStringLiteral("sql"))))
                ++matched;
        }
    }
    return matched == wanted.size();
}

bool KeptFigures::ensure() const
{
    if (table.isEmpty())
        return false;
    if (ready())
        return true;
    execSql(QStringLiteral("DROP TABLE IF EXISTS ") + figures);
    for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad"), QStringLiteral("_au")})
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(figures, suffix));
    const QList<QPair<QString, QString>> wanted = definitions();
    bool ok = execSql(wanted.first().second) && execSql(addRows(QString()));
    for (int i = 1; i < wanted.size(); ++i)
        ok = ok && execSql(wanted.at(i).second);
    return ok;
}

void KeptFigures::suspend() const
{
    // A new row taken out again before the end was never counted: its removal must not reach the figures.
    for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad")})
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(figures, suffix));
}

bool KeptFigures::resume(qint64 lastIdBefore) const
{
    const QList<QPair<QString, QString>> wanted = definitions();
    return execSql(addRows(QStringLiteral(" WHERE id>") + QString::number(lastIdBefore))) &&
           execSql(wanted.at(1).second) && execSql(wanted.at(2).second);
}
