#pragma once
// What the booking units share: the modules they write, time stamps as stored, and an insert stamped like a
// saved record.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace bookingrows {

extern const QString kLive;      // "预约"
extern const QString kArrived;   // "已到店"
extern const QString kCancelled; // "已取消"
extern const QString kNoShow;    // "爽约"
extern const QString kCard;      // "会员卡余额"

QJsonObject bookingsModule();
QString bookingsTable();
QString stamp(const QDateTime &time);
QDateTime parseStamp(const QString &text);
// Inserts the values whose keys are fields of the module; the new row's id, 0 when it failed.
int insertRow(const QJsonObject &module, const QVariantMap &values);
// The next automatic code of a module's field ("" when the field has none).
QString nextCode(const QString &moduleId, const QString &key);
// The head row of a visit: its own id when it heads one.
int partyOf(int id);

} // namespace bookingrows
