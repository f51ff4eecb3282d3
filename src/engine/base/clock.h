#pragma once
// The one source of the current time. Tests fix it; everything that stamps or counts time reads it here.

#include <QDate>
#include <QDateTime>
#include <QString>

QDateTime nowTime();
QDate todayDate();
// Fixes the time returned by nowTime() (seconds precision); an invalid value returns to the real clock.
void setNowForTests(const QDateTime &fixed);

// The newest time stamped on a stored money row: the newest rows written of the cash-flow lines, the
// stored-value ledger and the service clocks (when each was written), and the end of the last handover.
// Invalid when there is none.
QDateTime newestMoneyStamp();
// When the computer's clock is more than a minute earlier than newestMoneyStamp(): the one warning the
// login and the money dialogs show; empty otherwise.
QString clockBehindWarning();
