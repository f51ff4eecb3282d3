#pragma once
// A statement prepared once on the program's connection and run many times, binding values straight to
// SQLite: for bulk writes, where wrapping every value costs as much as storing it. The Qt driver of this
// program uses the same system SQLite library, so its connection handle is used as it is.

#include "engine/base/progress.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// True while the program's connection is inside a transaction, whoever began it (SQLite's own account).
bool connectionInTransaction();

class SqliteStatement
{
public:
    // Prepared on DB(); isValid() is false when it did not prepare, and error() says why.
    explicit SqliteStatement(const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return statement != nullptr || serverQuery != nullptr; }
    // Parameters count from 0. A text must stay alive and unchanged until run() returns.
    void bindText(int index, const QString &text);
    void bindNumber(int index, double value);
    void bindInteger(int index, qint64 value);
    // Runs the statement once and makes it ready for the next values; false on failure, see error().
    bool run();
    // Runs a query once: the first column of its first row as a number (0 without a row); false on failure.
    bool runForNumber(double *value);
    // Steps a query to its next row: false at the end or on failure (see error()); rewind() starts it again.
    bool nextRow();
    void rewind();
    // A column of the current row as queryRows gives it: null, a number or a text.
    QJsonValue columnValue(int index) const;
    // Whether the column holds a text in the current row, and that text (without the detour through a value).
    bool columnIsText(int index) const;
    QString columnText(int index) const;
    // As the Qt driver reports a failed statement: the database's words, the driver's, the result code.
    QSqlError error() const { return failure; }
    qint64 lastInsertId() const;

private:
    void fail(int code);
    bool runOnServer(double *value);

    // On a server: the prepared query and the values bound for the next run.
    std::unique_ptr<QSqlQuery> serverQuery;
    QVariantList serverValues;

    sqlite3 *connection = nullptr;
    sqlite3_stmt *statement = nullptr;
    QSqlError failure;
};

// While it lives, a long statement on DB() (an index being built) tells `progress` the figures last set about
// every 50 ms from inside SQLite, so that the progress window paints and the window never goes dark. Only for
// work during which nothing else runs statements on DB(): the display must not run any.
class StatementPulse
{
public:
    explicit StatementPulse(WorkProgress progress);
    ~StatementPulse();
    StatementPulse(const StatementPulse &) = delete;
    StatementPulse &operator=(const StatementPulse &) = delete;

    void set(qint64 done, qint64 total);
    // Every few steps of SQLite instead of every 50 ms, so that a test sees the pulses on a small table.
    static void setIntervalForTests(int milliseconds);

private:
    static int beat(void *self);

    sqlite3 *connection = nullptr;
    WorkProgress progress;
    qint64 done = 0;
    qint64 total = 0;
    QElapsedTimer clock;
};
