#pragma once
// Day close: once an administrator closes a day, the records of that day in the day-locked modules (a
// module's "day_lock" member names its date field) cannot be added, changed or deleted, by any path,
// until an administrator reopens the day with a reason. Database triggers hold the rule; the checks
// below let each path refuse first with the same words.

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Creates the tables of closed days and handovers and the triggers of every day-locked module; run at
// start-up.
void installSettleTables();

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

// Closes a day: refused for anyone but an enabled administrator, for a day after today and for a day
// already closed. Writes the day's 日结 row of the settle module, the closed day and the log entry in one
// transaction. On refusal, *error says why.
bool closeDay(const QDate &day, QString *error);
// Reopens a closed day with a reason (required); logged with the reason.
bool reopenDay(const QDate &day, const QString &reason, QString *error);
