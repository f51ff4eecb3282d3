#include "engine/lists/accesspaths.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/base/transaction.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/searchindex.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSqlError>

namespace {

// name -> statement, in creation order.
using Statements = QList<QPair<QString, QString>>;

QSet<QString> tableColumns(const QString &table)
{
    QSet<QString> names;
    const QList<QJsonObject> info = queryRows(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const QJsonObject &row : info)
        names.insert(S(row.value(QStringLiteral("name"))));
    return names;
}

QHash<QString, QString> existing(const QString &table)
{
    QHash<QString, QString> objects;
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT name,sql FROM sqlite_master WHERE tbl_name=%1 OR name=%2")
                      .arg(q(table), q(QStringLiteral("ap_fts_") + table)));
    for (const QJsonObject &row : rows)
        objects.insert(S(row.value(QStringLiteral("name"))), S(row.value(QStringLiteral("sql"))));
    return objects;
}

// Indexes the database set-up already made serve a column: the unique one (idx_) and the date / `index` one (ix_).
bool servedBySetup(const QHash<QString, QString> &objects, const QString &table, const QString &fieldKey)
{
    return objects.contains(QStringLiteral("idx_%1_%2").arg(table, fieldKey)) ||
           objects.contains(QStringLiteral("ix_%1_%2").arg(table, fieldKey));
}

Statements wantedIndexes(const QJsonObject &module, const QHash<QString, QString> &objects,
                         const QSet<QString> &columns)
{
    const QString table = tableName(module);
    Statements wanted;
    auto add = [&](const QString &name, const QStringList &cols) {
        for (const QString &c : cols) {
            if (!columns.contains(c))
                return;
        }
        for (const auto &w : std::as_const(wanted)) {
            if (w.first == name)
                return;
        }
        wanted.append(
            {name, QStringLiteral("CREATE INDEX %1 ON %2(%3)").arg(name, table, cols.join(QLatin1Char(',')))});
    };
    const QList<FieldDef> list = listFieldDefs(module);
    QStringList sums;
    for (const FieldDef &field : list) {
        if (!field.sum)
            continue;
        sums.append(field.column());
        // A sum split by another column reads that column too.
        const QString by = field.sumBy ? field.sumBy->field : QString();
        if (!by.isEmpty() && !sums.contains(QStringLiteral("f_") + by))
            sums.append(QStringLiteral("f_") + by);
    }
    // A filter: its rows in id order for the page and for a sort by it, with the summed columns after the id,
    // so that the count and sums read the index alone. With the id before the sums a new row lands at the
    // end of its value's range instead of anywhere in it, which keeps a large import from touching a page of
    // the index for every row.
    const ModuleQuery query(module);
    const QStringList idAndSums = sums.isEmpty() ? QStringList() : QStringList{QStringLiteral("id")} + sums;
    auto keyed = [&idAndSums](const QStringList &keys) {
        QStringList cols = keys;
        for (const QString &c : idAndSums) {
            if (!keys.contains(c))
                cols.append(c);
        }
        return cols;
    };
    for (const QString &column : {query.statusColumn(), query.categoryColumn()}) {
        if (!column.isEmpty() && (!sums.isEmpty() || !servedBySetup(objects, table, column.mid(2))))
            add(QStringLiteral("ap_%1_%2").arg(table, column.mid(2)), keyed({column}));
    }
    // Both filters at once.
    if (!query.statusColumn().isEmpty() && !query.categoryColumn().isEmpty() && !sums.isEmpty())
        add(QStringLiteral("ap_%1_%2_%3").arg(table, query.statusColumn().mid(2), query.categoryColumn().mid(2)),
            keyed({query.statusColumn(), query.categoryColumn()}));
    // Sorting by any list column reads its index in order, from either end.
    for (const FieldDef &field : list) {
        if (!servedBySetup(objects, table, field.key))
            add(QStringLiteral("ap_%1_%2").arg(table, field.key), {field.column()});
    }
    return wanted;
}

Statements ftsTriggers(const QString &ftsTable, const QString &table, const QStringList &columns)
{
    QStringList newValues, oldValues;
    for (const QString &c : columns) {
        newValues.append(QStringLiteral("new.") + c);
        oldValues.append(QStringLiteral("old.") + c);
    }
    const QString cols = columns.join(QLatin1Char(','));
    const QString insertNew = QStringLiteral("INSERT INTO %1(rowid,%2) VALUES(new.id,%3);")
                                  .arg(ftsTable, cols, newValues.join(QLatin1Char(',')));
    const QString deleteOld = QStringLiteral("INSERT INTO %1(%1,rowid,%2) VALUES('delete',old.id,%3);")
                                  .arg(ftsTable, cols, oldValues.join(QLatin1Char(',')));
    return {
        {ftsTable + QStringLiteral("_ai"),
         QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON %2 BEGIN %3 END").arg(ftsTable, table, insertNew)},
        {ftsTable + QStringLiteral("_ad"),
         QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON %2 BEGIN %3 END").arg(ftsTable, table, deleteOld)},
        {ftsTable + QStringLiteral("_au"),
         QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
             .arg(ftsTable, cols, table, deleteOld, insertNew)},
    };
}

// Statements take the same text SQLite keeps in sqlite_master, so a changed definition is seen by comparing.
bool same(const QHash<QString, QString> &objects, const QString &name, const QString &sql)
{
    return objects.value(name) == sql;
}

} // namespace

void ensureAccessPaths(const QJsonObject &module, const ProgressDisplay &display)
{
    const QString table = tableName(module);
    const QSet<QString> columns = tableColumns(table);
    if (columns.isEmpty())
        return;
    const QHash<QString, QString> objects = existing(table);
    const Statements indexes = wantedIndexes(module, objects, columns);

    const QString ftsTable = searchIndexTable(module);
    QStringList searched = searchColumns(module);
    for (const QString &c : std::as_const(searched)) {
        if (!columns.contains(c))
            searched.clear();
    }
    const Statements triggers = searched.isEmpty() ? Statements() : ftsTriggers(ftsTable, table, searched);
    const QString fts = searched.isEmpty() ? QString() : ftsStatement(ftsTable, table, searched);

    const QList<KeptFigures> figures = ModuleQuery(module).allKeptFigures();
    bool figuresReady = true;
    for (const KeptFigures &f : figures)
        figuresReady = figuresReady && f.ready();
    QStringList work;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QString &name = it.key();
        bool kept = false;
        for (const KeptFigures &f : figures)
            kept = kept || name.startsWith(f.figureTable());
        if (!name.startsWith(QStringLiteral("ap_")) || name.startsWith(ftsTable) || kept)
            continue;
        bool wanted = false;
        for (const auto &w : indexes)
            wanted = wanted || (w.first == name && w.second == it.value());
        if (!wanted)
            work.append(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    }
    for (const auto &w : indexes) {
        if (!same(objects, w.first, w.second))
            work.append(w.second);
    }
    bool ftsInStep = !fts.isEmpty() && same(objects, ftsTable, fts);
    for (const auto &t : triggers)
        ftsInStep = ftsInStep && same(objects, t.first, t.second);
    const bool ftsPresent = objects.contains(ftsTable);
    if (work.isEmpty() && figuresReady && (ftsInStep || (fts.isEmpty() && !ftsPresent)))
        return;

    const qint64 rows = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM %1").arg(table));
    const int steps = int(work.size()) + (ftsInStep ? 0 : 1) + (figuresReady ? 0 : 1);
    // Building cannot stop half-way; on a large table the user sees why the start takes a while.
    const WorkProgress shown =
        rows > 20000 && display
            ? display(QStringLiteral("正在启动"), QStringLiteral("正在为“%1”建立索引…").arg(moduleDefOf(module).name))
            : WorkProgress();
    // Each structure takes seconds on a large table: the display is told how far it got while SQLite builds.
    StatementPulse pulse(shown);
    const WorkProgress progress = !shown ? WorkProgress() : [&pulse, &shown](qint64 done, qint64 total) {
        pulse.set(done, total);
        return shown(done, total);
    };
    int done = 0;
    if (progress)
        progress(0, steps);
    // One transaction: a start-up cut short leaves the table with its old structures, never half of them.
    SqlTransaction build;
    bool ok = true;
    for (const QString &statement : std::as_const(work)) {
        ok = execSql(statement) && ok;
        if (progress)
            progress(++done, steps);
    }
    if (!ftsInStep) {
        for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad"), QStringLiteral("_au")})
            execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(ftsTable, suffix));
        execSql(QStringLiteral("DROP TABLE IF EXISTS ") + ftsTable);
        // Without FTS5 (or its trigram tokenizer) the search simply runs as plain LIKE tests.
        if (!fts.isEmpty() && execSql(fts)) {
            bool built = execSql(QStringLiteral("INSERT INTO %1(%1) VALUES('rebuild')").arg(ftsTable));
            for (const auto &t : triggers)
                built = built && execSql(t.second);
            if (!built) {
                for (const auto &t : triggers)
                    execSql(QStringLiteral("DROP TRIGGER IF EXISTS ") + t.first);
                execSql(QStringLiteral("DROP TABLE IF EXISTS ") + ftsTable);
            }
        }
        if (progress)
            progress(++done, steps);
    }
    if (!figuresReady) {
        for (const KeptFigures &f : figures)
            ok = f.ensure() && ok;
        if (progress)
            progress(++done, steps);
    }
    if (!ok || !build.commit())
        build.rollback();
    if (progress)
        progress(steps, steps);
}

void suspendSearchIndex(const QJsonObject &module)
{
    const QString ftsTable = searchIndexTable(module);
    execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1_ai").arg(ftsTable));
    // A new row taken out again before the end was never indexed: its removal must not reach the index.
    execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1_ad").arg(ftsTable));
}

void resumeSearchIndex(const QJsonObject &module, qint64 lastIdBefore)
{
    const QString table = tableName(module);
    const QString ftsTable = searchIndexTable(module);
    const QStringList columns = searchColumns(module);
    if (!hasSearchIndex(module))
        return;
    const QString cols = columns.join(QLatin1Char(','));
    // Merging as it writes would go over the new rows' index pieces again and again within this one pass;
    // FTS5 still merges a level that reaches its crisis size, and later writes merge as they go.
    const QString merge = scalar(QStringLiteral("SELECT v FROM %1_config WHERE k='automerge'").arg(ftsTable));
    execSql(QStringLiteral("INSERT INTO %1(%1, rank) VALUES('automerge', 0)").arg(ftsTable));
    execSql(QStringLiteral("INSERT INTO %1(rowid,%2) SELECT id,%2 FROM %3 WHERE id>%4")
                .arg(ftsTable, cols, table, QString::number(lastIdBefore)));
    execSql(QStringLiteral("INSERT INTO %1(%1, rank) VALUES('automerge', %2)")
                .arg(ftsTable, merge.isEmpty() ? QStringLiteral("4") : QString::number(merge.toInt())));
    const Statements triggers = ftsTriggers(ftsTable, table, columns);
    execSql(triggers.at(0).second);
    execSql(triggers.at(1).second);
}
