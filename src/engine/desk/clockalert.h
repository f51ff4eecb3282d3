#pragma once
// When a running clock needs the desk: 到钟 in its last five minutes, 超时 once past its planned end. The board's
// tiles and the alert shown on every page read the same rule.

#include <QDateTime>
#include <QList>
#include <QString>

enum class ClockPhase
{
    Running,
    Due,
    Over
};
ClockPhase clockPhaseAt(const QDateTime &planEnd, const QDateTime &now);

// Where a technician's running clocks in a room end: the last planned end of them (an added clock carries the
// service on, so the clock before it asks for nothing).
struct ClockEnd
{
    int clockId = 0; // the clock that ends last
    QString room, tech;
    QDateTime planEnd;
};
// Every technician's running clocks by room, soonest end first (one indexed statement).
QList<ClockEnd> runningClockEnds();

// The ends of `ends` that are 到钟 or 超时 at `now`, in their order.
QList<ClockEnd> endsNeedingTheDesk(const QList<ClockEnd> &ends, const QDateTime &now);
// "101 · 王芳 剩 12:00", "101 · 王芳 到钟 04:12" or "101 · 王芳 超时 3 分钟".
QString clockEndText(const ClockEnd &end, const QDateTime &now);

// Whether the alert also sounds (sys_config "clock_alert_sound" "1"; off unless set).
bool clockAlertSounds();
