#pragma once
// The one source of the current time. Tests fix it; everything that stamps or counts time reads it here.

#include <QDate>
#include <QDateTime>
#include <QString>

QDateTime nowTime();
QDate todayDate();
// Fixes the time returned by nowTime() (seconds precision); an invalid value returns to the real clock.
void setNowForTests(const QDateTime &fixed);
