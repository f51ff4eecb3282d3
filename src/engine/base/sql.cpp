/*
 * Runs SQL text on SQLite or PostgreSQL and hands results back as JSON values, with helpers for
 * quoting, numbers and the wording of failures. Statements pass through statementFor(), which
 * translates them only for the server, and run under a StatementGuard that keeps a failure from
 * spoiling an open transaction. noteSqlError() stores an error per thread, classifySqlError()
 * sorts it into kinds both databases share, and failureMessage() words the stored one for the
 * user, so ask for it straight after the failure.
 */
#include "engine/base/sql.h"

#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

// Returns the literal with its quotes, so callers add none: O'Brien becomes 'O''Brien'.
QString q(const QString &text)
{
    QString escaped = text;
    // SQLite ends a statement at a NUL, so one inside a literal would cut the statement short.
    escaped.remove(QChar(0));
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Builds a pattern, not a literal: it still has to be quoted or bound, and SQLite honours the
// backslashes only when the LIKE names them with ESCAPE. The text 50%_a gives %50\%\_a%.
QString likeContains(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; done later, this would double the ones added for % and _.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString S(const QJsonValue &value, const QString &def)
{
    return value.isString() ? value.toString() : def;
}

// Numbers count as flags because cellValue() turns database booleans into 1 and 0. Text is false,
// even "1".
bool isFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return false;
}

namespace {

// The rows the last statement on the server's DB() changed, which SQLite's changes() tells of itself.
int &serverChanges()
{
    static int rows = 0;
    return rows;
}

// The statement as `db`'s database runs it; empty when it has nothing to do there.
QString statementFor(const QSqlDatabase &db, const QString &sql)
{
    if (!isServerDriver(db.driverName()))
        return sql;
    // PostgreSQL has no changes(), so the remembered count is written into the statement: after an
    // update of three rows it becomes SELECT 3. Only this exact text is recognised, in any letter
    // case and with spaces around it.
    if (sql.trimmed().compare(QLatin1String("SELECT changes()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SELECT %1").arg(serverChanges());
    return serverSql(sql);
}

// Called only after a successful execSql() or execBound(), so reading rows in between doesn't
// disturb the count.
void noteChanges(const QSqlQuery &query)
{
    if (onServer())
        serverChanges() = query.numRowsAffected();
}

// On the server a failed statement spoils the whole transaction; inside one, each statement runs in a
// savepoint of its own so a refusal leaves the transaction as SQLite would.
class StatementGuard
{
public:
    explicit StatementGuard(const QSqlDatabase &db) : database(db)
    {
        // transactionOpen() speaks only of DB(), so other connections are left alone. PostgreSQL
        // refuses a SAVEPOINT outside a transaction, hence the last test.
        guarded = isServerDriver(db.driverName()) && db.connectionName() == DB().connectionName() && transactionOpen();
        if (guarded)
            QSqlQuery(database).exec(QStringLiteral("SAVEPOINT sl_statement"));
    }
    // Must be called on every path once the statement has run, as there is no destructor to do it.
    // The savepoint commands use queries of their own, which leaves the caller's query with its
    // error and row count. A second call does nothing.
    void finish(bool ok)
    {
        if (guarded)
            QSqlQuery(database).exec(ok ? QStringLiteral("RELEASE SAVEPOINT sl_statement")
                                        : QStringLiteral("ROLLBACK TO SAVEPOINT sl_statement"));
        guarded = false;
    }

private:
    QSqlDatabase database;
    bool guarded = false;
};

// One savepoint covers all the parts, so inside a transaction a failing part also undoes those
// before it. The loop stops there, leaving that part's error in the query; on success the query
// holds the last part's result.
bool runQuery(QSqlQuery &query, const QSqlDatabase &db, const QString &sql)
{
    StatementGuard guard(db);
    bool ok = true;
    if (isServerDriver(db.driverName())) {
        // Several statements in one text run one by one, so that a failing later one is seen.
        const QStringList parts = serverStatements(sql);
        for (int i = 0; ok && i < parts.size(); ++i)
            ok = query.exec(parts.at(i));
    } else {
        ok = query.exec(sql);
    }
    guard.finish(ok);
    return ok;
}

} // namespace

bool execSql(const QString &sql)
{
    const QString statement = statementFor(DB(), sql);
    if (statement.isEmpty())
        return true;
    QSqlQuery query(DB());
    if (runQuery(query, DB(), statement)) {
        noteChanges(query);
        return true;
    }
    noteSqlError(query.lastError());
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql.left(300);
    return false;
}

// Values are bound by position, in the order of the placeholders.
bool execBound(const QString &sql, const QVariantList &values)
{
    const QString statement = statementFor(DB(), sql);
    if (statement.isEmpty())
        return true;
    QSqlQuery query(DB());
    // Opened before prepare(), since the server can already refuse the statement there, and that
    // too would spoil the transaction.
    StatementGuard guard(DB());
    bool ok = query.prepare(statement);
    for (const QVariant &v : values)
        query.addBindValue(v);
    // exec() is skipped after a failed prepare(), so the error reported below is the one from
    // prepare().
    ok = ok && query.exec();
    guard.finish(ok);
    if (ok) {
        noteChanges(query);
        return true;
    }
    noteSqlError(query.lastError());
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql.left(300);
    return false;
}

// Every number becomes a double, as JSON numbers are here, so whole numbers beyond 2^53 lose their
// last digits. Types not listed, dates and blobs among them, become text.
static QJsonValue cellValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::Bool:
        return QJsonValue(value.toBool() ? 1.0 : 0.0);
    default:
        return QJsonValue(value.toString());
    }
}

// The query must already stand on a row. Columns sharing a name collapse into one key, and the
// last one wins.
QJsonObject currentRow(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QJsonObject row;
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), cellValue(query.value(i)));
    return row;
}

QList<QJsonObject> queryRows(const QString &sql)
{
    return queryRowsOn(DB(), sql);
}

// A failed query returns an empty list, just as one without matches does.
QList<QJsonObject> queryRowsOn(const QSqlDatabase &db, const QString &sql)
{
    QList<QJsonObject> rows;
    const QString statement = statementFor(db, sql);
    if (statement.isEmpty())
        return rows;
    QSqlQuery query(db);
    // The server's driver reads a forward-only result row by row and loses it to the next statement.
    query.setForwardOnly(!isServerDriver(db.driverName()));
    if (!runQuery(query, db, statement)) {
        // The stored error belongs to DB(), so a failure on another connection is only logged and
        // can't be mistaken for it.
        if (db.connectionName() == DB().connectionName())
            noteSqlError(query.lastError());
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return rows;
    }
    const QSqlRecord record = query.record();
    const int columns = record.count();
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names.append(record.fieldName(i));
    while (query.next()) {
        QJsonObject row;
        for (int i = 0; i < columns; ++i)
            row.insert(names.at(i), cellValue(query.value(i)));
        rows.append(row);
    }
    return rows;
}

QueryTable queryTable(const QString &sql)
{
    return queryTableOn(DB(), sql);
}

// Rows are arrays in the order of the SELECT, so columns that share a name are all kept, unlike in
// queryRowsOn(). The column names are filled in even when no row matches.
QueryTable queryTableOn(const QSqlDatabase &db, const QString &sql)
{
    QueryTable table;
    const QString statement = statementFor(db, sql);
    if (statement.isEmpty())
        return table;
    QSqlQuery query(db);
    // The server's driver reads a forward-only result row by row and loses it to the next statement.
    query.setForwardOnly(!isServerDriver(db.driverName()));
    if (!runQuery(query, db, statement)) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return table;
    }
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int i = 0; i < columns; ++i)
        table.columns.append(record.fieldName(i));
    while (query.next()) {
        QJsonArray row;
        for (int i = 0; i < columns; ++i)
            row.append(cellValue(query.value(i)));
        table.rows.append(row);
    }
    return table;
}

// Rounds to two decimals and drops them only when both are zero: 12 gives "12", but 12.5 gives
// "12.50".
QString numText(double value)
{
    static const QRegularExpression trailingZeros(QStringLiteral("\\.00$"));
    QString text = QString::number(value, 'f', 2);
    text.remove(trailingZeros);
    return text;
}

QString yuanText(double value)
{
    return QStringLiteral("¥") + QString::number(value, 'f', 2);
}

double toCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Text goes through toNum(), so "1,234.50" counts as 1234.5.
double numberValue(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : toNum(S(value));
}

QString scalar(const QString &sql, const QString &def)
{
    return scalarOf(queryRows(sql), def);
}

QString scalarOf(const QList<QJsonObject> &rows, const QString &def)
{
    if (rows.isEmpty() || rows.first().isEmpty())
        return def;
    // QJsonObject keeps its keys sorted, so with several columns this is the alphabetically first
    // name, not the first one selected. Queries meant for this should select a single column.
    const QJsonValue value = rows.first().begin().value();
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numText(value.toDouble());
    // NULL ends up here, so it gives the default just as a missing row does.
    return def;
}

int countSql(const QString &sql)
{
    return countOf(queryRows(sql));
}

// The value passes through scalarOf(), so it is rounded to two decimals before the fraction is
// cut: 2.75 gives 2. No row or NULL gives 0.
int countOf(const QList<QJsonObject> &rows)
{
    const double n = std::trunc(toNum(scalarOf(rows, QStringLiteral("0"))));
    // Clamped before the cast, because converting a double outside int's range is undefined
    // behaviour.
    if (n >= 2147483647.0)
        return 2147483647;
    if (n <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(n);
}

// Drops currency signs, commas and spaces before reading, so "¥1,234.50" gives 1234.5. Empty text,
// or what still isn't a number, gives 0.
double toNum(const QString &text)
{
    static const QRegularExpression notNumeric(QStringLiteral("[^0-9.\\-]"));
    QString digits = text;
    // Text that is already plain skips the regular expression.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
    });
    if (!plain)
        digits.remove(notNumeric);
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the system's settings.
    const double value = QLocale::c().toDouble(digits, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Fixed width with the largest unit first, so these texts compare and sort in time order.
QString nowStr()
{
    return nowTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dayStr()
{
    return todayDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Hashes the UTF-8 bytes and returns 64 lowercase hex digits.
QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

static QSqlError &lastError()
{
    // Per thread, like the connection DB() returns. Success doesn't clear it in execSql() or the
    // query functions, so it has meaning only right after a failure.
    static thread_local QSqlError error;
    return error;
}

QSqlError lastSqlError()
{
    return lastError();
}

void noteSqlError(const QSqlError &error)
{
    // Stored before the signal goes out, so a slot called directly already finds it through
    // lastSqlError().
    lastError() = error;
    if (classifySqlError(error) == SqlFailure::Lost)
        emit DataEvents::instance()->serverLinkLost();
}

// PostgreSQL's SQLSTATE: its class (the first two characters) and the condition.
static SqlFailure classifyServerError(const QString &state)
{
    // Has to come before the test for class 23, which would otherwise report a duplicate key as a
    // plain refusal.
    if (state == QLatin1String("23505"))
        return SqlFailure::Duplicate;
    // P0001 is what RAISE EXCEPTION gives when it names no code of its own.
    if (state == QLatin1String("P0001"))
        return SqlFailure::Trigger;
    if (state.startsWith(QLatin1String("23")))
        return SqlFailure::Refused;
    if (state.startsWith(QLatin1String("53")))
        return SqlFailure::DiskFull;
    // A serialization failure, a deadlock and a lock that wasn't available: all may succeed when
    // tried again.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return SqlFailure::Busy;
    // 57P covers a server shutting down. A cancelled query, 57014, doesn't match and stays Other.
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return SqlFailure::Lost;
    return SqlFailure::Other;
}

// The database's own words: PostgreSQL's come as "ERROR:  words" and the SQLSTATE in brackets.
static QString databaseWords(const QSqlError &error)
{
    QString text = error.databaseText();
    if (!onServer())
        return text;
    static const QRegularExpression frame(QStringLiteral("^(?:ERROR|FATAL):\\s+|\\s*\\([0-9A-Z]{5}\\)\\s*$"));
    text.remove(frame);
    // PostgreSQL adds the trigger's call context after the message; cutting it leaves only the
    // raised words, which isDayClosedError() compares.
    const int context = text.indexOf(QStringLiteral("\nCONTEXT:"));
    return (context >= 0 ? text.left(context) : text).trimmed();
}

SqlFailure classifySqlError(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return SqlFailure::None;
    // The server's codes are five-character SQLSTATEs, so they must not reach the numeric SQLite
    // decoding below.
    if (onServer())
        return error.type() == QSqlError::ConnectionError ? SqlFailure::Lost
                                                          : classifyServerError(error.nativeErrorCode());
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return SqlFailure::Other;
    // Extended codes keep the primary code in the low byte and the detail above it.
    const int primary = code & 0xff;
    // For example, 2067 splits into primary 19 and detail 8, and 778 into primary 10 and detail 3,
    // a failed write.
    const int detail = code >> 8;
    switch (primary) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return SqlFailure::Busy;
    case 13: // SQLITE_FULL
        return SqlFailure::DiskFull;
    case 10: // SQLITE_IOERR: WRITE 3, FSYNC 4, DIR_FSYNC 5, TRUNCATE 6, SHMSIZE 19
        // Failed writes are told as a full disk; failed reads stay Other.
        return detail == 3 || detail == 4 || detail == 5 || detail == 6 || detail == 19 ? SqlFailure::DiskFull
                                                                                        : SqlFailure::Other;
    case 19: // SQLITE_CONSTRAINT: PRIMARYKEY 1555, TRIGGER 1811, UNIQUE 2067, ROWID 2579
        // These need the full code: a bare 19 doesn't say which constraint failed and counts as
        // Refused.
        if (code == 1555 || code == 2067 || code == 2579)
            return SqlFailure::Duplicate;
        return code == 1811 ? SqlFailure::Trigger : SqlFailure::Refused;
    default:
        return SqlFailure::Other;
    }
}

bool isDayClosedError(const QSqlError &error)
{
    // Other triggers raise errors of the same kind, so only the exact words tell a closed day
    // apart.
    return classifySqlError(error) == SqlFailure::Trigger && databaseWords(error) == dayClosedMessage();
}

bool isBusyError(const QSqlError &error)
{
    return classifySqlError(error) == SqlFailure::Busy;
}

QString busyMessage()
{
    return QStringLiteral("数据库正被其他程序占用，请关闭后重试");
}

bool isDiskFullError(const QSqlError &error)
{
    return classifySqlError(error) == SqlFailure::DiskFull;
}

QString diskFullMessage()
{
    return QStringLiteral("磁盘空间已满或无法写入，本次操作未保存。请清理磁盘空间后重试");
}

QString lostServerMessage()
{
    return QStringLiteral("与数据库服务器的连接已断开，本次操作未保存。恢复连接后请重新查看再操作");
}

QString lostCommitMessage()
{
    return QStringLiteral("与数据库服务器的连接在保存时断开，无法确定本次操作是否已保存。恢复连接后请先重新查看，"
                          "确认未保存再重做");
}

bool commitOutcomeUnknown()
{
    // 08007 is the SQLSTATE for "transaction resolution unknown": the link broke during a commit,
    // which may or may not have gone through.
    return lastError().nativeErrorCode() == QLatin1String("08007");
}

QString dayClosedMessage()
{
    // isDayClosedError() compares this with the trigger's words in full, so the two texts must
    // stay identical.
    return QStringLiteral("该日已日结，不能修改");
}

QString sqlFailureText(const QSqlError &error)
{
    if (isBusyError(error))
        return busyMessage();
    if (isDiskFullError(error))
        return diskFullMessage();
    // A closed day's lock speaks for itself, without the driver's words around it.
    if (isDayClosedError(error))
        return dayClosedMessage();
    if (classifySqlError(error) == SqlFailure::Lost)
        return lostServerMessage();
    // Duplicates, refusals and other triggers get here and show the database's own words, on the
    // server without the ERROR prefix and the code.
    const QString text = onServer() ? databaseWords(error) : error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("数据库操作失败") : text;
}

// Works from this thread's stored error. Kinds without a fixed sentence, such as a duplicate,
// return the caller's text.
QString failureMessage(const QString &otherwise)
{
    if (isDayClosedError(lastError()))
        return dayClosedMessage();
    if (isDiskFullError(lastError()))
        return diskFullMessage();
    if (classifySqlError(lastError()) == SqlFailure::Lost)
        return commitOutcomeUnknown() ? lostCommitMessage() : lostServerMessage();
    return isBusyError(lastError()) ? busyMessage() : otherwise;
}
