/*
 * Copies a whole shop between a SQLite file and a PostgreSQL server, one table after another. Both
 * public copy functions open their own connection to the target, let withDatabase make it DB() for
 * a while, and hand over to fillShop, which sets up the schema, brings in the rows and compares
 * both sides before it commits. Towards the server, copyTables does all the work; towards a file,
 * fillFile wraps it with the removal and return of triggers and derived tables. Failures travel up
 * as a `why` text and end in a ShopCopy. Connections are dropped last, when no other handle uses
 * them.
 */
#include "engine/startup/shopcopy.h"

#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/datafile/database.h"
#include "engine/lists/accesspaths.h"
#include "engine/schema/definitions.h"
#include "engine/schema/schemareader.h"
#include "engine/startup/initdatabase.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>

namespace {

const QString kTitle = QStringLiteral("迁移门店数据");
// Rows per INSERT. Each row needs one marker per column, so a table of 20 columns sends 2000
// markers at once; both databases cap the markers of one statement, so a larger batch lowers the
// widest table that can be copied.
const int kBatch = 100;

QStringList column(const QSqlDatabase &db, const QString &sql)
{
    // The query is finished before the list is returned, so callers may drop the very tables or
    // triggers they have listed. A query that fails gives an empty list, just as one without rows
    // does.
    QStringList values;
    QSqlQuery query(db);
    if (query.exec(sql))
        while (query.next())
            values << query.value(0).toString();
    return values;
}

// Every table on `db` but SQLite's and the server's own; the search index (SQLite's alone) never, and the other
// derived ap_ tables only when `derived`.
QStringList tablesOf(const QSqlDatabase &db, bool derived)
{
    const bool server = isServerDriver(db.driverName());
    QStringList tables = column(db, server ? QStringLiteral("SELECT tablename::text FROM pg_tables WHERE schemaname = "
                                                            "current_schema() ORDER BY 1")
                                           : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                                            "ORDER BY 1"));
    // remove_if only moves the kept names to the front; erase then cuts off the rest.
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [derived](const QString &t) {
                                    return t.startsWith(QLatin1String("sqlite_")) ||
                                           t.startsWith(QLatin1String("sl_")) ||
                                           t.startsWith(QLatin1String("ap_fts_")) ||
                                           (!derived && t.startsWith(QLatin1String("ap_")));
                                }),
                 tables.end());
    return tables;
}

// The table's columns with the server's type of each (empty on the file).
QList<QPair<QString, QString>> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QList<QPair<QString, QString>> columns;
    QSqlQuery query(db);
    if (isServerDriver(db.driverName())) {
        // The type comes along because the server refuses a value that does not fit its column;
        // serverValue compares these exact type names.
        query.prepare(QStringLiteral("SELECT column_name::text, data_type::text FROM information_schema.columns WHERE "
                                     "table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
        query.addBindValue(table);
        query.exec();
        while (query.next())
            columns.append({query.value(0).toString(), query.value(1).toString()});
    } else if (query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        while (query.next())
            columns.append({query.value(1).toString(), QString()});
    }
    return columns;
}

// The money columns the schema gives the table.
QStringList moneyColumns(const QString &table)
{
    QStringList columns;
    // The search goes on after a match, so modules sharing one table all add their columns. A
    // field with the key "amount" gives "f_amount"; a table no module names gives an empty list,
    // and then only its rows are counted.
    for (const ModuleDef &module : schemaDef().modules) {
        if (module.table() != table)
            continue;
        for (const FieldDef &field : module.fields)
            if (field.type == FieldType::Money)
                columns << QStringLiteral("f_") + field.key;
    }
    return columns;
}

// A file's value as the server's column takes it: a number column takes a number or nothing, never text.
bool serverValue(QVariant *value, const QString &type)
{
    // Columns of types not named here pass through unchanged, as do nulls.
    const bool integer = type == QLatin1String("integer") || type == QLatin1String("bigint");
    const bool number = integer || type == QLatin1String("double precision") || type == QLatin1String("numeric");
    if (value->isNull() || !number)
        return true;
    // SQLite lets a number column hold text, so text is parsed here: " 12 " becomes 12, blank text
    // becomes null, and "abc" stops the copy instead of turning into 0.
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().trimmed();
        if (text.isEmpty()) {
            *value = QVariant();
            return true;
        }
        bool ok = false;
        const double x = text.toDouble(&ok);
        if (!ok)
            return false;
        *value = x;
    }
    // A whole number held as a double is accepted, 3.0 becoming 3, while 3.5 is refused rather
    // than rounded, since rounding would change the shop's data unnoticed.
    if (integer) {
        const double x = value->toDouble();
        if (x != std::floor(x))
            return false;
        *value = qint64(x);
    }
    return true;
}

// For table t with columns a and b and two rows this gives INSERT INTO t(a,b) VALUES (?,?),(?,?).
QString insertStatement(const QString &table, const QStringList &columns, int rows)
{
    QStringList marks(columns.size(), QStringLiteral("?"));
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1(%2) VALUES %3")
        .arg(table, columns.join(QLatin1Char(',')), QStringList(rows, one).join(QLatin1Char(',')));
}

bool insertRows(const QSqlDatabase &to, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows, QString *why)
{
    // copyTable hands over whatever is left at its end, which is nothing for an empty table or
    // exactly 200 rows; an INSERT without a row would be a syntax error.
    if (rows.isEmpty())
        return true;
    QSqlQuery insert(to);
    if (!insert.prepare(insertStatement(table, columns, int(rows.size())))) {
        *why = table + QStringLiteral("：") + sqlFailureText(insert.lastError());
        return false;
    }
    // Values are bound by position across all rows: with three columns, the second row's first
    // value fills the fourth marker. Each row must therefore hold exactly one value per column, in
    // the order of `columns`.
    for (const QVariantList &row : rows)
        for (const QVariant &v : row)
            insert.addBindValue(v);
    if (insert.exec())
        return true;
    *why = table + QStringLiteral("：") + sqlFailureText(insert.lastError());
    return false;
}

// The rows of `table` from one database into the other, by the columns both have, a batch at a time.
bool copyTable(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table, QString *why)
{
    QHash<QString, QString> targetTypes;
    for (const auto &c : columnsOf(to, table))
        targetTypes.insert(c.first, c.second);
    // A column only the source has is left behind without an error, and one only the target has
    // gets its default in the new rows.
    QStringList columns;
    for (const auto &c : columnsOf(from, table))
        if (targetTypes.contains(c.first))
            columns << c.first;
    if (columns.isEmpty())
        return true;
    QSqlQuery read(from);
    // Forward-only reading keeps Qt from holding the whole table in memory. With PostgreSQL as the
    // source, another statement on `from` during the loop would lose the rows still to come, so
    // the column lists are read before it.
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), table))) {
        *why = table + QStringLiteral("：") + sqlFailureText(read.lastError());
        return false;
    }
    const bool server = isServerDriver(to.driverName());
    QList<QVariantList> batch;
    while (read.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i) {
            QVariant value = read.value(i);
            // Values are fitted only for a server target; a SQLite column takes them as they are.
            if (server && !serverValue(&value, targetTypes.value(columns.at(i)))) {
                *why = QStringLiteral("%1.%2 的值「%3」不是数字，服务器上该列只收数字")
                           .arg(table, columns.at(i), value.toString());
                return false;
            }
            row << value;
        }
        batch << row;
        // 250 rows go out as 100, 100 and, after the loop, 50.
        if (batch.size() == kBatch) {
            if (!insertRows(to, table, columns, batch, why))
                return false;
            batch.clear();
        }
    }
    return insertRows(to, table, columns, batch, why);
}

// Runs one statement without results; `why` is written only on failure, which lets callers chain
// calls with || and return at the first one that fails.
bool run(const QSqlDatabase &db, const QString &sql, QString *why)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    *why = sqlFailureText(query.lastError());
    return false;
}

// Every shop table of `to` emptied and filled with the rows `from` holds; the tables' own checks stay aside
// meanwhile, as every row was checked where it was written.
bool copyTables(const QSqlDatabase &from, const QSqlDatabase &to, const QStringList &tables, QString *why)
{
    const bool server = isServerDriver(to.driverName());
    for (const QString &table : tables) {
        // USER leaves out the triggers PostgreSQL itself keeps for foreign keys, so those are
        // still checked. For a file target nothing is done here, because fillFile has already
        // dropped the triggers.
        if (server && !run(to, QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(table), why))
            return false;
        // The set-up has just written its own accounts and defaults; left in place they would
        // clash with the copied rows or stand beside them.
        if (!run(to, QStringLiteral("DELETE FROM %1").arg(table), why) || !copyTable(from, to, table, why))
            return false;
        if (server && !run(to, QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(table), why))
            return false;
        // pg_get_serial_sequence raises an error for a column that does not exist, so the table is
        // checked for an id first. With a highest id of 57 the sequence is set to 57 as used and
        // the next row gets 58; for an empty table it is set to 1 as unused, so the first row gets
        // 1. An id without a sequence leaves everything as it is.
        bool numbered = false;
        for (const auto &c : columnsOf(to, table))
            numbered = numbered || c.first == QLatin1String("id");
        // A new row on the server is numbered after the copied ones.
        if (server && numbered &&
            !run(to,
                 QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), GREATEST(MAX(id), 1), "
                                "MAX(id) IS NOT NULL) FROM %1 WHERE pg_get_serial_sequence('%1', 'id') "
                                "IS NOT NULL")
                     .arg(table),
                 why))
            return false;
    }
    return true;
}

// The tables both databases hold, in the order of the source.
QStringList commonTables(const QSqlDatabase &from, const QSqlDatabase &to, bool derived)
{
    // A table found on one side only is skipped here; shopFigures still lists it unless it is a
    // derived one, so the comparison then fails.
    const QStringList there = tablesOf(to, derived);
    QStringList both;
    for (const QString &table : tablesOf(from, derived))
        if (there.contains(table))
            both << table;
    return both;
}

// Runs `work` with DB() standing for `db`, then puts DB() back.
template <typename Work> auto withDatabase(QSqlDatabase &db, Work work)
{
    // The set-up works on DB() and takes no connection, so the target has to stand there while it
    // runs. The saved handle also matters afterwards: as long as DB() held the target,
    // dropConnection could not remove that connection cleanly.
    QSqlDatabase saved = DB();
    DB() = db;
    auto result = work();
    DB() = saved;
    return result;
}

// The figures stay empty, so a report on such a result has no table lines.
ShopCopy failedCopy(const QString &why)
{
    ShopCopy copy;
    copy.outcome = Outcome::failed(kTitle, why);
    return copy;
}

// The figures of both sides, done when they are equal.
ShopCopy compared(const QSqlDatabase &from, const QSqlDatabase &to, const QString &doneText)
{
    ShopCopy copy;
    // Called before the commit, so the target's figures include rows only this connection can see
    // yet. The lists are compared position by position: both sides must give the same tables in
    // the same order.
    copy.from = shopFigures(from);
    copy.to = shopFigures(to);
    copy.outcome = copy.from == copy.to
                       ? Outcome::done(kTitle, doneText)
                       : Outcome::failed(kTitle, QStringLiteral("复制后两边的行数或金额不一致，请查看明细"));
    return copy;
}

void dropConnection(QSqlDatabase &db)
{
    // Qt wants every handle gone before a connection is removed, so the name is kept and the
    // handle replaced by an empty one first.
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// An empty answer means the target may be used; anything else is the text to show, including the
// error of a query that failed.
QString emptyTargetRefusal(const QSqlDatabase &target)
{
    QSqlQuery query(target);
    // Counts tables, views, materialized views, sequences and partitioned tables of the current
    // schema. Two tables with a sequence each count as 4, which is why the message speaks of
    // tables or sequences.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'S', 'p')")) ||
        !query.next())
        return sqlFailureText(query.lastError());
    const int objects = query.value(0).toInt();
    return objects == 0 ? QString()
                        : QStringLiteral("目标数据库不是空的（已有 %1 个表或序列）。为免覆盖其中的数据，只向空数据库"
                                         "复制；请新建一个空数据库后再试")
                              .arg(objects);
}

} // namespace

QList<TableFigures> shopFigures(const QSqlDatabase &db)
{
    QList<TableFigures> figures;
    for (const QString &table : tablesOf(db, false)) {
        TableFigures f;
        f.table = table;
        // The count comes first, so the sum of money column i is value i + 1 of the single result
        // row.
        QStringList parts{QStringLiteral("COUNT(*)")};
        const QStringList money = moneyColumns(table);
        for (const QString &c : money)
            parts << QStringLiteral("SUM(%1)").arg(c);
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QLatin1Char(',')), table)) && query.next()) {
            f.rows = query.value(0).toLongLong();
            // SUM is null for a table without rows and reads as 0. Rounding to the cent matters
            // because the two databases may add in a different order, and doubles could then
            // differ in their last digits although the money is equal.
            for (int i = 0; i < money.size(); ++i)
                f.sums.insert(money.at(i), toCents(query.value(i + 1).toDouble()));
        }
        figures << f;
    }
    return figures;
}

QString ShopCopy::reportText() const
{
    QStringList lines;
    qint64 rowsFrom = 0, rowsTo = 0;
    double moneyFrom = 0, moneyTo = 0;
    for (int i = 0; i < from.size(); ++i) {
        const TableFigures &a = from.at(i);
        // When the target has fewer tables, an empty entry stands in, which prints as unequal with
        // 0 rows.
        const TableFigures b = i < to.size() ? to.at(i) : TableFigures();
        QString line = QStringLiteral("表 %1：%2 行 %3 %4 行")
                           .arg(a.table)
                           .arg(a.rows)
                           .arg(a == b ? QStringLiteral("=") : QStringLiteral("≠"))
                           .arg(b.rows);
        for (auto it = a.sums.cbegin(); it != a.sums.cend(); ++it) {
            line +=
                QStringLiteral("；金额 %1 %2 / %3").arg(it.key(), numText(it.value()), numText(b.sums.value(it.key())));
            moneyFrom += it.value();
            moneyTo += b.sums.value(it.key());
        }
        rowsFrom += a.rows;
        rowsTo += b.rows;
        lines << line;
    }
    for (int i = int(from.size()); i < to.size(); ++i)
        lines << QStringLiteral("表 %1：仅新库有，%2 行").arg(to.at(i).table).arg(to.at(i).rows);
    // Adding many doubles drifts, so the totals are brought back to cents before they are shown.
    lines << QStringLiteral("合计：原库 %1 行、金额 %2；新库 %3 行、金额 %4")
                 .arg(rowsFrom)
                 .arg(numText(toCents(moneyFrom)))
                 .arg(rowsTo)
                 .arg(numText(toCents(moneyTo)));
    return lines.join(QLatin1Char('\n'));
}

namespace {

// SQLite: every trigger set aside (its text kept) while the rows come in and put back after; the derived ap_
// tables (the search index, the kept figures) are dropped and built again from the rows copied.
bool fillFile(const QSqlDatabase &from, const QSqlDatabase &to, QString *why)
{
    // The texts have to be read before the drop, which deletes them from sqlite_master. The
    // underscore is escaped because LIKE takes a bare one for any character. The ap_ triggers are
    // dropped as well but not kept, so they are not run again below.
    const QStringList triggers = column(to, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='trigger' AND "
                                                           "name NOT LIKE 'ap\\_%' ESCAPE '\\'"));
    for (const QString &name : column(to, QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger'")))
        if (!run(to, QStringLiteral("DROP TRIGGER %1").arg(name), why))
            return false;
    if (!copyTables(from, to, commonTables(from, to, false), why))
        return false;
    const QString derived = QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE "
                                           "'ap\\_%' ESCAPE '\\'");
    // Virtual tables go first: dropping one also removes the storage tables SQLite keeps for it,
    // which must not be dropped by themselves. The list for the second loop is read afterwards and
    // so no longer holds them.
    for (const QString &name : column(to, derived + QStringLiteral(" AND sql LIKE 'CREATE VIRTUAL%'")))
        if (!run(to, QStringLiteral("DROP TABLE %1").arg(name), why))
            return false;
    for (const QString &name : column(to, derived))
        if (!run(to, QStringLiteral("DROP TABLE %1").arg(name), why))
            return false;
    for (const QString &sql : triggers)
        if (!run(to, sql, why))
            return false;
    // Runs last, when the copied rows are in place to build from.
    for (const ModuleDef &module : schemaDef().modules)
        ensureAccessPaths(module.json);
    return true;
}

// Sets up the new shop on DB() (`to`) and fills it from `from`, in one transaction: the whole copy or nothing.
ShopCopy fillShop(const QSqlDatabase &from, const QSqlDatabase &to, const QString &doneText)
{
    const bool server = isServerDriver(to.driverName());
    if (server)
        prepareServerSession();
    SqlTransaction txn;
    if (!txn.isActive())
        return failedCopy(txn.errorText());
    // The set-up finds a transaction already open and works in a savepoint inside it, so a later
    // failure takes the new tables away too.
    const Outcome setUp = setUpShop();
    if (!setUp.ok())
        return failedCopy(setUp.text);
    QString why;
    // A server target gets the rows of the ap_ tables copied like the others; a file has them
    // rebuilt by fillFile.
    const bool filled = server ? copyTables(from, to, commonTables(from, to, true), &why) : fillFile(from, to, &why);
    if (!filled)
        return failedCopy(QStringLiteral("复制失败，目标数据库未作任何改动：\n") + why);
    ShopCopy copy = compared(from, to, doneText);
    // Unequal figures skip the commit but are still returned, so the report can show which table
    // differs.
    if (copy.outcome.ok() && !txn.commit())
        return failedCopy(txn.errorText());
    return copy;
}

// A fresh name for each copy, since adding a Qt connection under a name in use would replace the
// existing one.
QString connectionTag()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

ShopCopy copyShopToServer(const QString &sourcePath, const ServerAddress &target)
{
    const QString tag = connectionTag();
    QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy_from_") + tag);
    source.setDatabaseName(sourcePath);
    // The source is opened read-only, and a lock held by another connection is waited for up to
    // two seconds.
    source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
    QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("copy_to_") + tag);
    // The lambda is called at once; its early returns all lead to the two dropConnection calls
    // below, with its inner handles and queries already gone.
    const ShopCopy copy = [&] {
        // SQLite may open a file that is no database and fail only at the first read, so the list
        // of tables is asked for too.
        if (!QFile::exists(sourcePath) || !source.open() || !source.tables().contains(QStringLiteral("sys_users")))
            return failedCopy(QStringLiteral("无法打开门店数据库文件：") + sourcePath);
        QString problem;
        if (!openServerConnection(server, target, &problem))
            return failedCopy(QStringLiteral("无法连接数据库服务器 %1：\n%2").arg(serverAddressLabel(target), problem));
        const QString refusal = emptyTargetRefusal(server);
        if (!refusal.isEmpty()) {
            ShopCopy refused;
            refused.outcome = Outcome::refused(kTitle, refusal);
            return refused;
        }
        return withDatabase(server, [&] {
            return fillShop(
                source, server,
                QStringLiteral("门店数据已复制到 %1，两边的行数与金额一致").arg(serverAddressLabel(target)));
        });
    }();
    dropConnection(source);
    dropConnection(server);
    return copy;
}

ShopCopy copyServerToFile(const QString &targetPath)
{
    if (!onServer())
        return failedCopy(QStringLiteral("当前门店不在数据库服务器上"));
    // The copy grows under a temporary name, leaving an existing file at `targetPath` alone until
    // the copy is complete. A leftover from an earlier run is removed, or its tables would still
    // be in the new file.
    const QString work = targetPath + QStringLiteral(".new");
    QFile::remove(work);
    // This handle keeps the server within reach as the source while withDatabase points DB() at
    // the file.
    QSqlDatabase server = DB();
    QSqlDatabase file =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy_file_") + connectionTag());
    file.setDatabaseName(work);
    ShopCopy copy = !file.open() ? failedCopy(QStringLiteral("无法写入文件：") + work) : withDatabase(file, [&] {
        return fillShop(server, file,
                        QStringLiteral("服务器上的门店已备份到 %1，两边的行数与金额一致").arg(targetPath));
    });
    // The file must be closed before it is renamed or removed; Windows refuses both while it is
    // open.
    dropConnection(file);
    // The file takes its name only whole, as a new database does.
    if (copy.outcome.ok() && (QFile::exists(targetPath) && !QFile::remove(targetPath)))
        copy.outcome = Outcome::failed(kTitle, QStringLiteral("无法替换文件：") + targetPath);
    // QFile::rename does not overwrite, which is why an old file at `targetPath` had to go first.
    if (copy.outcome.ok() && !QFile::rename(work, targetPath))
        copy.outcome = Outcome::failed(kTitle, QStringLiteral("无法写入文件：") + targetPath);
    if (!copy.outcome.ok())
        QFile::remove(work);
    return copy;
}
