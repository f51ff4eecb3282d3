#pragma once
// The day lock: once an administrator closes a day (engine/desk/dayclose.h), the records of that day in the day-locked
// modules (a module's "day_lock" member names its date field) cannot be added, changed or deleted, by any path, until
// an administrator reopens the day with a reason. Database triggers hold the rule; the checks below let each path
// refuse first with the same words.

#include <QJsonObject>
#include <QString>
#include <QStringList>

// A bulk insert that refuses closed days itself may, inside its transaction, set a table's insert trigger
// aside: while a table has any insert trigger, every insert keeps a copy of each page it changes in case the
// trigger refuses the row. The text returned recreates the trigger and must run before the commit; empty
// when there is nothing to set aside, or outside a transaction.
QString suspendInsertDayLock(const QJsonObject &module);

bool isDayClosed(const QString &day);
QStringList closedDays();
// The date field key that locks a module's records, or empty for a module that is not day-locked.
QString dayLockField(const QJsonObject &module);
// The refusal for saving `record` (id 0: a new record) or, with an empty record, deleting record `id`;
// empty when the change may go ahead.
QString closedDayRefusal(const QJsonObject &module, const QJsonObject &record, int id);
QString closedDayDeleteRefusal(const QJsonObject &module, int id);
