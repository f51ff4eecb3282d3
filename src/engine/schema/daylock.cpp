/*
 * Answers whether a record's day is closed by looking it up in sys_dayclose, and refuses saves and
 * deletes on that ground. closedDayRefusal() goes through dayLockField(), which decides if the
 * module is locked at all, and isDayClosed(), which queries the table on each call.
 */
#include "engine/schema/daylock.h"

#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

QString suspendInsertDayLock(const QJsonObject &module)
{
    if (dayLockField(module).isEmpty() || !SqlTransaction::inProgress())
        return QString();
    const QString name = QStringLiteral("dayclose_%1_insert").arg(tableName(module));
    // Read before the drop, which removes the text from sqlite_master.
    const QString statement =
        scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='trigger' AND name=%1").arg(q(name)));
    if (statement.isEmpty() || !execSql(QStringLiteral("DROP TRIGGER ") + name))
        return QString();
    return statement;
}

bool isDayClosed(const QString &day)
{
    // Ten characters keep the day of a "yyyy-MM-dd HH:mm:ss" value.
    const QString d = day.trimmed().left(10);
    if (d.isEmpty())
        return false;
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose WHERE f_closed=1 AND f_day=%1").arg(q(d))) > 0;
}

QStringList closedDays()
{
    QStringList days;
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT f_day FROM sys_dayclose WHERE f_closed=1 ORDER BY f_day DESC")))
        days.append(S(row.value(QStringLiteral("f_day"))));
    return days;
}

QString dayLockField(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    return !def.dayLock.isEmpty() && def.hasField(def.dayLock) ? def.dayLock : QString();
}

QString closedDayRefusal(const QJsonObject &module, const QJsonObject &record, int id)
{
    const QString key = dayLockField(module);
    if (key.isEmpty())
        return QString();
    // The stored day is checked as well as the new one, so a record can be moved neither out of a
    // closed day nor into one.
    if (id > 0 &&
        isDayClosed(scalar(QStringLiteral("SELECT f_%1 FROM %2 WHERE id=%3").arg(key, tableName(module)).arg(id))))
        return dayClosedMessage();
    return isDayClosed(S(record.value(key))) ? dayClosedMessage() : QString();
}

QString closedDayDeleteRefusal(const QJsonObject &module, int id)
{
    // The empty record has no day, so the stored one decides.
    return closedDayRefusal(module, QJsonObject(), id);
}
