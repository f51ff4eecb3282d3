#include "engine/base/transaction.h"

#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

int &depth()
{
    static thread_local int open = 0;
    return open;
}

QString savepointName(int level)
{
    return QStringLiteral("guard_%1").arg(level);
}

bool run(const QString &sql, QString *error)
{
    QSqlQuery query(DB());
    if (query.exec(onServer() ? serverSql(sql) : sql))
        return true;
    noteSqlError(query.lastError());
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql;
    if (error)
        *error = sqlFailureText(query.lastError());
    return false;
}

} // namespace

SqlTransaction::SqlTransaction()
{
    // A server link that could not be opened again the last time is tried once more before anything is written.
    if (!DB().isOpen() && onServer())
        reconnectServer();
    if (!DB().isOpen()) {
        error = onServer() ? lostServerMessage() : QStringLiteral("数据库未打开");
        if (onServer())
            noteSqlError(QSqlError(QString(), error, QSqlError::ConnectionError, QStringLiteral("08006")));
        return;
    }
    level = depth() + 1;
    // Inside another guard, or inside a plain transaction someone began of their own: joined as a savepoint.
    savepoint = level > 1 || connectionInTransaction();
    if (!savepoint) {
        noteSqlError(QSqlError());
        active = run(QStringLiteral("BEGIN IMMEDIATE"), &error);
        // Nothing of the operation reached the server yet: a link that broke while the terminal waited is
        // opened again and the operation goes on.
        if (!active && classifySqlError(lastSqlError()) == SqlFailure::Lost && reconnectServer())
            active = run(QStringLiteral("BEGIN IMMEDIATE"), &error);
    }
    if (savepoint)
        active = run(QStringLiteral("SAVEPOINT %1").arg(savepointName(level)), &error);
    if (active)
        ++depth();
    setTransactionOpen(depth() > 0);
}

SqlTransaction::~SqlTransaction()
{
    if (active)
        rollback();
}

bool SqlTransaction::commit()
{
    if (!active)
        return false;
    const bool done = savepoint ? run(QStringLiteral("RELEASE %1").arg(savepointName(level)), &error)
                                : run(QStringLiteral("COMMIT"), &error);
    if (!done) {
        // The link broke with the COMMIT sent: whether it landed only the server knows, once it is back.
        if (classifySqlError(lastSqlError()) == SqlFailure::Lost) {
            error = lostCommitMessage();
            noteSqlError(QSqlError(QString(), error, QSqlError::ConnectionError, QStringLiteral("08007")));
        }
        rollback();
        return false;
    }
    active = false;
    --depth();
    setTransactionOpen(depth() > 0);
    return true;
}

void SqlTransaction::rollback()
{
    if (!active)
        return;
    if (savepoint) {
        const QString name = savepointName(level);
        run(QStringLiteral("ROLLBACK TO %1").arg(name), nullptr);
        run(QStringLiteral("RELEASE %1").arg(name), nullptr);
    } else {
        QSqlQuery query(DB());
        // After a failed COMMIT SQLite may already have rolled back; a second ROLLBACK then only complains.
        query.exec(QStringLiteral("ROLLBACK"));
    }
    active = false;
    --depth();
    setTransactionOpen(depth() > 0);
}

bool SqlTransaction::inProgress()
{
    return depth() > 0;
}
