/*
 * Gives the current time, or a fixed one while setNowForTests() has a valid value in place;
 * todayDate() goes through nowTime(), so it follows too.
 */
#include "engine/base/clock.h"

static QDateTime &fixedNow()
{
    static QDateTime value;
    return value;
}

QDateTime nowTime()
{
    const QDateTime &fixed = fixedNow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

QDate todayDate()
{
    return nowTime().date();
}

void setNowForTests(const QDateTime &fixed)
{
    QDateTime value = fixed;
    // Milliseconds are cut off: 10:20:30.500 becomes 10:20:30.
    if (value.isValid())
        value.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    fixedNow() = value;
}
