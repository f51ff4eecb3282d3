/*
 * Keeps a small summary table in step with a larger one, using SQL text generated from the grouped
 * and summed columns. definitions() is the single source of that SQL: ready() compares it with
 * what the database holds, ensure() builds from it, and resume() takes two triggers from it by
 * position. The triggers count single row changes, while addRows() counts many rows in one grouped
 * insert. Around a bulk insert, suspend() must run before the first row and resume() after the
 * last, with the largest id from before.
 */
#include "engine/lists/keptfigures.h"

#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"

#include <QHash>

namespace {

// A span of ids, not a number of rows: where ids have gaps, a slice holds fewer rows.
constexpr qint64 kResumeSlice = 100000;

QString joined(const QStringList &parts, const QString &separator = QStringLiteral(","))
{
    return parts.join(separator);
}

// The key of one set of values: SQLite's quote() tells NULL, a number and a text apart.
QString keyOf(const QStringList &groups, const QString &prefix)
{
    // Without grouped columns the whole table is one set, kept in a single row under the empty
    // text.
    if (groups.isEmpty())
        return QStringLiteral("''");
    QStringList parts;
    // Two columns f_a and f_b holding the text x and NULL give the key 'x',NULL. A comma inside a
    // text stays within its quotes, so it cannot pass for the separator.
    for (const QString &c : groups)
        parts.append(QStringLiteral("quote(%1%2)").arg(prefix, c));
    return joined(parts, QStringLiteral("||','||"));
}

} // namespace

KeptFigures::KeptFigures(const QString &table, const QStringList &groupColumns, const QStringList &sumColumns,
                         const QString &prefix)
    : table(table), figures(prefix + table)
{
    // Callers pass empty names for absent filters and may name a column twice, as a filter and as
    // a split. A repeat would define the same column twice, and CREATE TABLE would fail.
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
    // names and newValues fill one INSERT, so both must grow in the same order.
    QStringList columns{QStringLiteral("k TEXT PRIMARY KEY")}, names{QStringLiteral("k")},
        newValues{keyOf(groups, QStringLiteral("new."))}, added{QStringLiteral("n=n+1")},
        taken{QStringLiteral("n=n-1")};
    for (const QString &c : groups) {
        columns.append(groupColumn(c) + QStringLiteral(" TEXT"));
        names.append(groupColumn(c));
        newValues.append(QStringLiteral("new.") + c);
    }
    columns.append(QStringLiteral("n INTEGER NOT NULL"));
    names.append(QStringLiteral("n"));
    newValues.append(QStringLiteral("1"));
    for (const QString &c : sums) {
        columns.append(sumColumn(c) + QStringLiteral(" REAL NOT NULL"));
        columns.append(countColumn(c) + QStringLiteral(" INTEGER NOT NULL"));
        names.append({sumColumn(c), countColumn(c)});
        // A NULL adds 0 to the sum and 0 to the count of values, yet its row still counts in n.
        newValues.append({QStringLiteral("COALESCE(new.%1,0)").arg(c), QStringLiteral("(new.%1 IS NOT NULL)").arg(c)});
        added.append({QStringLiteral("%1=%1+excluded.%1").arg(sumColumn(c)),
                      QStringLiteral("%1=%1+excluded.%1").arg(countColumn(c))});
        taken.append({QStringLiteral("%1=%1-COALESCE(old.%2,0)").arg(sumColumn(c), c),
                      QStringLiteral("%1=%1-(old.%2 IS NOT NULL)").arg(countColumn(c), c)});
    }
    const QString oldKey = keyOf(groups, QStringLiteral("old."));
    // The first row of a set is inserted with n=1; a later one meets the same key and adds its
    // values to the row there.
    const QString insertNew = QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ON CONFLICT(k) DO UPDATE SET %4;")
                                  .arg(figures, joined(names), joined(newValues), joined(added));
    // The row goes once n falls to 0, so a set that has lost its last row leaves no zero line
    // behind.
    const QString takeOld = QStringLiteral("UPDATE %1 SET %2 WHERE k=%3; DELETE FROM %1 WHERE k=%3 AND n=0;")
                                .arg(figures, joined(taken), oldKey);
    const QString watched = joined(groups + sums);
    // The order is relied upon: ensure() creates the first entry before filling it, and resume()
    // takes entries 1 and 2 as the insert and delete triggers.
    QList<QPair<QString, QString>> list{
        {figures, QStringLiteral("CREATE TABLE %1(%2)").arg(figures, joined(columns))},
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

// `where` is empty or starts with a space, as it follows the table name directly. Without groups,
// GROUP BY 1 groups by the constant key, so an empty range of rows adds nothing instead of a set
// with n=0.
QString KeptFigures::addRows(const QString &where) const
{
    QStringList names{QStringLiteral("k")}, values{keyOf(groups, QString())}, added{QStringLiteral("n=n+excluded.n")};
    for (const QString &c : groups) {
        names.append(groupColumn(c));
        values.append(c);
    }
    names.append(QStringLiteral("n"));
    values.append(QStringLiteral("COUNT(*)"));
    for (const QString &c : sums) {
        names.append({sumColumn(c), countColumn(c)});
        // TOTAL gives 0.0 where SUM would give NULL, which the NOT NULL sum column would refuse.
        values.append({QStringLiteral("TOTAL(%1)").arg(c), QStringLiteral("COUNT(%1)").arg(c)});
        added.append({QStringLiteral("%1=%1+excluded.%1").arg(sumColumn(c)),
                      QStringLiteral("%1=%1+excluded.%1").arg(countColumn(c))});
    }
    // Grouped by the columns the key is made of, which a server asks for where SQLite takes the key alone.
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4%5 GROUP BY %6 ON CONFLICT(k) DO UPDATE SET %7")
        .arg(figures, joined(names), joined(values), table, where,
             groups.isEmpty() ? QStringLiteral("1") : joined(groups), joined(added));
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
    // The match is on the exact text, so even a changed space in definitions() makes ensure()
    // rebuild the figures.
    int matched = 0;
    for (const QJsonObject &row : rows) {
        for (const auto &w : wanted) {
            if (w.first == S(row.value(QStringLiteral("name"))) && w.second == S(row.value(QStringLiteral("sql"))))
                ++matched;
        }
    }
    return matched == wanted.size();
}

bool KeptFigures::present() const
{
    static thread_local QHash<QString, bool> found;
    const QString key = QStringLiteral("%1/%2/%3").arg(DB().databaseName()).arg(databaseOpenings()).arg(figures);
    auto it = found.find(key);
    if (it == found.end())
        it = found.insert(key, ready());
    return *it;
}

bool KeptFigures::ensure() const
{
    if (table.isEmpty())
        return false;
    if (ready())
        return true;
    // The triggers belong to the source table, so dropping the figures does not remove them; they
    // are dropped by name.
    execSql(QStringLiteral("DROP TABLE IF EXISTS ") + figures);
    for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad"), QStringLiteral("_au")})
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(figures, suffix));
    const QList<QPair<QString, QString>> wanted = definitions();
    // Filled before the triggers exist. The first failure skips the remaining statements and
    // returns false, leaving the rollback to the caller.
    bool ok = execSql(wanted.first().second) && execSql(addRows(QString()));
    for (int i = 1; i < wanted.size(); ++i)
        ok = ok && execSql(wanted.at(i).second);
    return ok;
}

// The update trigger stays. Until resume(), rows may only be inserted, or those new rows deleted;
// removing an older row would go uncounted.
void KeptFigures::suspend() const
{
    // A new row taken out again before the end was never counted: its removal must not reach the figures.
    for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad")})
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(figures, suffix));
}

bool KeptFigures::resume(qint64 lastIdBefore) const
{
    const QList<QPair<QString, QString>> wanted = definitions();
    // A slice of ids at a time: grouping all the new rows at once would sort them in memory, however many.
    const qint64 last = scalar(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM ") + table).toLongLong();
    bool added = true;
    // Each slice excludes its lower bound and includes its upper one. From 250 with a last id of
    // 150300, the slices are 251 to 100250 and 100251 to 200250, so no row is counted twice.
    for (qint64 from = lastIdBefore; added && from < last; from += kResumeSlice) {
        added = execSql(addRows(QStringLiteral(" WHERE id>%1 AND id<=%2").arg(from).arg(from + kResumeSlice)));
    }
    // The triggers return only after every slice is in. After a failure they stay off, and ready()
    // answers false.
    return added && execSql(wanted.at(1).second) && execSql(wanted.at(2).second);
}
