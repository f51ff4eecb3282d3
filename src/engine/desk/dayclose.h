#pragma once
// Day close: an administrator closes a day (its 日结 row) or reopens it with a reason; the lock that then
// holds the day's records is engine/schema/daylock.h.

#include "engine/desk/receipt.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Creates the tables of closed days and handovers and the triggers of every day-locked module; run at
// start-up.
void installSettleTables();

// Closes a day: refused for anyone but an enabled administrator, for a day after today and for a day
// already closed. Writes the day's 日结 row of the settle module, the closed day and the log entry in one
// transaction. On refusal, *error says why.
bool closeDay(const QDate &day, QString *error);
// Reopens a closed day with a reason (required); logged with the reason.
bool reopenDay(const QDate &day, const QString &reason, QString *error);
// The day-end sheet (日结单) of a day: its orders and money per pay type, the totals and who printed it.
Receipt dayEndSheet(const QDate &day, bool reprint = false);
