/*
 * Gives the booking units their table lookup, one text form for times, a generic insert and the
 * way from any row to its visit's head. Table names are looked up through the module on each call.
 * Failure shows as 0 or an empty string, which callers have to test.
 */
#include "engine/bookings/bookingrows.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"

#include <QSet>
#include <QSqlQuery>

namespace bookingrows {

// Stored as these exact words. Some statements in the booking units spell them out in their SQL,
// so a change here has to be made there too.
const QString kLive = QStringLiteral("预约");
const QString kArrived = QStringLiteral("已到店");
const QString kCancelled = QStringLiteral("已取消");
const QString kNoShow = QStringLiteral("爽约");
const QString kCard = QStringLiteral("会员卡余额");

QJsonObject bookingsModule()
{
    return findModule(QStringLiteral("bookings"));
}

QString bookingsTable()
{
    return tableName(bookingsModule());
}

// Fixed width, largest unit first: text order is time order, which the range queries rely on.
QString stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseStamp(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return time;
}

int insertRow(const QJsonObject &module, const QVariantMap &values)
{
    QStringList columns, marks;
    QVariantList bound;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A key the module does not have is dropped silently, not reported.
        if (!hasField(module, it.key()))
            continue;
        columns << QStringLiteral("f_") + it.key();
        marks << QStringLiteral("?");
        bound << it.value();
    }
    const QString now = nowStr();
    columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    marks << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?");
    bound << now << now << currentUserName();
    if (!execBound(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                       .arg(tableName(module), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   bound))
        return 0;
    // Belongs to this connection's latest insert, so no other insert may come in between.
    return countSql(QStringLiteral("SELECT last_insert_rowid()"));
}

QString nextCode(const QString &moduleId, const QString &key)
{
    const QJsonObject module = findModule(moduleId);
    return hasField(module, key) ? autoCode(module, fieldObject(module, key)) : QString();
}

int partyOf(int id)
{
    const int party =
        countSql(QStringLiteral("SELECT COALESCE(f_party_id,0) FROM %1 WHERE id=%2").arg(bookingsTable()).arg(id));
    // A row without a visit id heads itself.
    return party > 0 ? party : id;
}

} // namespace bookingrows
