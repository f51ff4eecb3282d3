#pragma once
// The SQL layer: every statement runs on DB() and failures go to the debug output as "[SQL ERROR]".

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QSqlError;

QString q(const QString &text);
// A LIKE pattern finding `text` anywhere, its %, _ and \ taken literally; use with ESCAPE '\'.
QString likeContains(const QString &text);
QString S(const QJsonValue &value, const QString &def = QString());
// A schema flag: JSON true or a non-zero number.
bool isFlag(const QJsonValue &value);

bool execSql(const QString &sql);
// The statement with `values` bound to its ? marks in order; a failure is noted as execSql notes it.
bool execBound(const QString &sql, const QVariantList &values);
QList<QJsonObject> queryRows(const QString &sql);
// The same on another connection (a reader of its own thread); failures are only written to the debug output.
QList<QJsonObject> queryRowsOn(const QSqlDatabase &db, const QString &sql);
// The current row of an executed query, as queryRows gives it.
QJsonObject currentRow(const QSqlQuery &query);
QString scalar(const QString &sql, const QString &def = QString());
int countSql(const QString &sql);
// scalar and countSql of rows already read.
QString scalarOf(const QList<QJsonObject> &rows, const QString &def = QString());
int countOf(const QList<QJsonObject> &rows);
double toNum(const QString &text);
QString nowStr();
QString dayStr();
QString sha256(const QString &text);
// Numbers of query results: two decimals with a trailing ".00" removed.
QString numText(double value);
// "¥12.50": an amount as receipts, handovers and day closes print it.
QString yuanText(double value);
// An amount rounded to whole cents.
double toCents(double value);
// A stored value as a number, whether the row holds a number or its text.
double numberValue(const QJsonValue &value);

// A result with its columns in the statement's own order (a row object would sort them by name).
struct QueryTable
{
    QStringList columns;
    QList<QJsonArray> rows;
};
QueryTable queryTable(const QString &sql);
QueryTable queryTableOn(const QSqlDatabase &db, const QString &sql);

// The error of the last statement that failed on DB(); execSql, queryRows and the record operations
// note theirs, so a caller that only got false can still say why.
QSqlError lastSqlError();
void noteSqlError(const QSqlError &error);
// What a failed statement was, told by SQLite's extended result code (the driver's native code), never by
// its words, which a value in the statement or another language may echo.
enum class SqlFailure
{
    None,      // no error
    Duplicate, // a unique index or primary key refused the row
    Trigger,   // a trigger raised (RAISE(ABORT, ...)); its text says which
    Refused,   // any other constraint: NOT NULL, CHECK, a foreign key
    DiskFull,  // no room: SQLITE_FULL or a write, sync or truncate I/O error
    Busy,      // another connection holds the database or a table
    Lost,      // the server went away or the link to it broke
    Other
};
SqlFailure classifySqlError(const QSqlError &error);
// True when a closed day's lock refused the statement: a trigger's abort carrying that refusal.
bool isDayClosedError(const QSqlError &error);
// True when the error means another program holds the database (SQLite busy or locked).
bool isBusyError(const QSqlError &error);
// "数据库正被其他程序占用，请关闭后重试".
QString busyMessage();
// True when a write found no room: SQLite's "full" code, or an I/O error while writing or syncing (what a
// full disk gives where the file system does not say so). Told by the error code, never by its text.
bool isDiskFullError(const QSqlError &error);
// "磁盘空间已满或无法写入……".
QString diskFullMessage();
// "与数据库服务器的连接已断开……": the server or the network went away during a statement.
QString lostServerMessage();
// "与数据库服务器的连接在保存时断开……": the COMMIT got no answer, so the change may or may not have landed.
QString lostCommitMessage();
// True when the last failure was a COMMIT whose answer the broken link lost (SQLSTATE 08007).
bool commitOutcomeUnknown();
// "该日已日结，不能修改": the refusal of a closed day's lock, raised by the day-close triggers, which a
// failed statement reports as it stands.
QString dayClosedMessage();
// The text a user sees for a failed statement: the busy message for a held database, the disk-full message,
// else the driver's text.
QString sqlFailureText(const QSqlError &error);
// For a failed operation: the busy or disk-full message when the last failure was one, else `otherwise`.
QString failureMessage(const QString &otherwise);
