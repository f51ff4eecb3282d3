#pragma once
// The one place where the two databases differ. Statements are written for SQLite; on a PostgreSQL server
// the SQL layer passes each through serverSql() first, and the set-up creates the few server functions
// (serverFunctionsSql) that stand in for SQLite's own.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// True when DB() is a PostgreSQL connection.
bool onServer();
// True when `db`'s driver is PostgreSQL's.
bool isServerDriver(const QString &driverName);

// The statement as PostgreSQL runs it: IFNULL, LIKE, two-argument MIN/MAX, date(), last_insert_rowid(),
// AUTOINCREMENT and REAL columns, BEGIN IMMEDIATE, PRAGMA table_info and the day and month lock triggers
// translated; statements with nothing to do there (other PRAGMAs, the full-text table's upkeep) become
// empty, which the SQL layer takes as done without running anything. One it cannot translate becomes a
// statement that fails with its text.
QString serverSql(const QString &sql);

// `sql` split into its statements: the server's driver tells only the first one's failure of several.
QStringList serverStatements(const QString &sql);

// The statements serverSql() had no translation for since the last call (each then fails where it runs);
// the set-up refuses to start with any.
QStringList takeUntranslatedStatements();

// The statements creating the functions and views the translated statements rely on, idempotent.
QStringList serverFunctionsSql();

// Whether SqlTransaction has a transaction open on DB(): on the server each statement inside one runs in a
// savepoint of its own, as a failed statement would otherwise spoil the whole transaction.
bool transactionOpen();
void setTransactionOpen(bool open);

// A connection of its own for a reader thread, called on that thread: the server's with the main
// connection's address and password, or the database file at `path` with SQLite's `sqliteOptions`.
QSqlDatabase addReaderDatabase(const QString &name, const QString &path, const QString &sqliteOptions);

// The statements giving every table of the server database a trigger that tells the listening terminals of a
// committed change; run after the tables exist.
QString serverNotifySql();
// Listens on DB() for the changes those triggers tell of, passing them on as DataEvents::serverChanged.
void listenForServerChanges();

// What every server connection runs once open: the terminal's time zone for 'localtime' and quiet notices.
void prepareServerSession();
// After the link to the server broke: DB() opened again with the same address and password, the session prepared
// and the change notices listened to again. False while the server cannot be reached; true on the local file.
bool reconnectServer();
