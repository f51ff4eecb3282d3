/*
 * Runs one prepared statement many times, on a path the constructor picks: through a QSqlQuery
 * when the program works on a server, otherwise straight on the SQLite handle borrowed from the Qt
 * driver. Bound values go into SQLite at once, or into a list handed to the server query when it
 * runs. Stepping through rows and reading columns work on the SQLite statement alone. Failures on
 * either path end up in one QSqlError; on the SQLite path its native code is SQLite's result code.
 * A second class hooks SQLite's progress callback to report figures during a long statement.
 */
#include "engine/base/sqlitestatement.h"

#include "engine/base/dialect.h"
#include "engine/base/globals.h"

#include <QSqlDriver>
#include <sqlite3.h>

static sqlite3 *programConnection()
{
    // The type name is compared before the cast, so that a driver of another database, or no
    // driver, gives null instead of a misread pointer.
    const QVariant handle = DB().driver() ? DB().driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

bool connectionInTransaction()
{
    sqlite3 *connection = programConnection();
    // SQLite leaves autocommit from BEGIN until COMMIT or ROLLBACK, so 0 means an open
    // transaction. Without an SQLite handle the answer is false.
    return connection && sqlite3_get_autocommit(connection) == 0;
}

SqliteStatement::SqliteStatement(const QString &sql)
{
    if (onServer()) {
        serverQuery = std::make_unique<QSqlQuery>(DB());
        if (!serverQuery->prepare(serverSql(sql))) {
            failure = serverQuery->lastError();
            // Dropping the query makes isValid() false, and a later run() then stops at its check
            // for a null statement.
            serverQuery.reset();
        }
        return;
    }
    connection = programConnection();
    if (!connection) {
        failure = QSqlError(QStringLiteral("No open database"), QString(), QSqlError::ConnectionError);
        return;
    }
    const QByteArray text = sql.toUtf8();
    const int code = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        fail(code);
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    // Finalizing null does nothing, so this also suits server statements and ones that did not
    // prepare.
    sqlite3_finalize(statement);
}

static void setValue(QVariantList &values, int index, const QVariant &value)
{
    // Values may be bound in any order: index 2 on an empty list first appends three nulls, then
    // replaces the third.
    while (values.size() <= index)
        values.append(QVariant());
    values[index] = value;
}

void SqliteStatement::bindText(int index, const QString &text)
{
    if (serverQuery) {
        // A null QString would be bound as NULL; swapping it for a non-null one stores a text, as
        // the SQLite branch does too.
        setValue(serverValues, index, text.isNull() ? QString(QLatin1String("")) : text);
        return;
    }
    // UTF-16 as it is; SQLite turns it into the file's UTF-8 once, while storing.
    const void *data = text.isNull() ? static_cast<const void *>(u"") : static_cast<const void *>(text.utf16());
    // SQLite counts parameters from 1, hence the + 1, and wants the length in bytes: three UTF-16
    // units make 6. SQLITE_STATIC takes no copy of the text.
    sqlite3_bind_text16(statement, index + 1, data, int(text.size() * sizeof(QChar)), SQLITE_STATIC);
}

void SqliteStatement::bindNumber(int index, double value)
{
    if (serverQuery) {
        setValue(serverValues, index, value);
        return;
    }
    sqlite3_bind_double(statement, index + 1, value);
}

void SqliteStatement::bindInteger(int index, qint64 value)
{
    if (serverQuery) {
        setValue(serverValues, index, value);
        return;
    }
    sqlite3_bind_int64(statement, index + 1, value);
}

bool SqliteStatement::runOnServer(double *value)
{
    // The list is not emptied after a run, so a value not bound again is sent once more; SQLite's
    // bindings survive a reset in the same way.
    for (int i = 0; i < serverValues.size(); ++i)
        serverQuery->bindValue(i, serverValues.at(i));
    if (!serverQuery->exec()) {
        failure = serverQuery->lastError();
        return false;
    }
    if (value && serverQuery->next())
        *value = serverQuery->value(0).toDouble();
    serverQuery->finish();
    return true;
}

bool SqliteStatement::run()
{
    if (serverQuery)
        return runOnServer(nullptr);
    if (!statement)
        return false;
    const int code = sqlite3_step(statement);
    // A row counts as success too; it is simply not read. The reset must follow, because SQLite
    // refuses new bindings on a statement that has been stepped and not reset.
    if (code == SQLITE_DONE || code == SQLITE_ROW) {
        sqlite3_reset(statement);
        return true;
    }
    // The reason is read before reset, which would report it again as the reset's own.
    fail(code);
    sqlite3_reset(statement);
    return false;
}

bool SqliteStatement::runForNumber(double *value)
{
    *value = 0;
    if (serverQuery)
        return runOnServer(value);
    if (!statement)
        return false;
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW || code == SQLITE_DONE) {
        // Without a row the 0 set above stands; a NULL column also reads as 0.
        if (code == SQLITE_ROW)
            *value = sqlite3_column_double(statement, 0);
        sqlite3_reset(statement);
        return true;
    }
    fail(code);
    sqlite3_reset(statement);
    return false;
}

bool SqliteStatement::nextRow()
{
    if (!statement)
        return false;
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        fail(code);
    return false;
}

void SqliteStatement::rewind()
{
    if (statement)
        sqlite3_reset(statement);
}

bool SqliteStatement::columnIsText(int index) const
{
    const int type = sqlite3_column_type(statement, index);
    return type == SQLITE_TEXT || type == SQLITE_BLOB;
}

QString SqliteStatement::columnText(int index) const
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                             sqlite3_column_bytes(statement, index));
}

QJsonValue SqliteStatement::columnValue(int index) const
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
        return QJsonValue(QJsonValue::Null);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // Integers pass through a double, as JSON numbers do, so they are exact only up to 2^53.
        return QJsonValue(sqlite3_column_double(statement, index));
    default:
        return QJsonValue(columnText(index));
    }
}

qint64 SqliteStatement::lastInsertId() const
{
    if (serverQuery)
        return serverQuery->lastInsertId().toLongLong();
    return connection ? sqlite3_last_insert_rowid(connection) : 0;
}

void SqliteStatement::fail(int code)
{
    // The extended code separates causes that share a primary one: a unique index gives 2067,
    // where the plain constraint code is 19. The code passed in serves when SQLite holds none.
    const int extended = sqlite3_extended_errcode(connection);
    failure = QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(connection)),
                        QSqlError::StatementError, QString::number(extended ? extended : code));
}

namespace {

int &pulseInterval()
{
    static int interval = 50;
    return interval;
}

} // namespace

StatementPulse::StatementPulse(WorkProgress progress) : progress(std::move(progress))
{
    const QVariant handle = DB().driver() ? DB().driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection || !this->progress)
        return;
    // Started before the handler is installed, because the callback reads it.
    clock.start();
    // About a millisecond of work between two looks at the clock.
    sqlite3_progress_handler(connection, 20000, &StatementPulse::beat, this);
}

StatementPulse::~StatementPulse()
{
    // The handler holds a pointer to this object, so it has to be removed before the object goes.
    if (connection)
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
}

void StatementPulse::set(qint64 doneNow, qint64 totalNow)
{
    done = doneNow;
    total = totalNow;
}

void StatementPulse::setIntervalForTests(int milliseconds)
{
    pulseInterval() = milliseconds;
}

int StatementPulse::beat(void *self)
{
    auto *pulse = static_cast<StatementPulse *>(self);
    if (pulse->clock.elapsed() >= pulseInterval()) {
        pulse->clock.restart();
        pulse->progress(pulse->done, pulse->total);
    }
    // The work itself goes on: what it builds cannot stop half-way.
    return 0;
}
