#pragma once
// The fair-turn ledger: every queue event of the technician rotation, with its time, reason and operator, in
// sys_queue_event (append-only; a closed day's events are sealed: the day close's lock refuses new ones). Read
// back it reproduces the day's queue order step by step. Also what holds a technician out of the rotation: a
// booking starting soon.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Event kinds (f_kind) and reasons (f_reason).
namespace queuekind {
inline const QString Taken = QStringLiteral("接钟");  // reason 轮钟 (its turn), 点钟 (named), 预约 (booked)
inline const QString Passed = QStringLiteral("跳过"); // reason 点钟 or 预约: its turn went to another
inline const QString Back = QStringLiteral("下钟");   // back in the queue
inline const QString Tail = QStringLiteral("置尾");
inline const QString Pause = QStringLiteral("停牌");
inline const QString Resume = QStringLiteral("复牌");
inline const QString Leave = QStringLiteral("请假"); // written by the schedule's trigger
inline const QString LeaveEnd = QStringLiteral("销假");
} // namespace queuekind

// The table, its guards and the schedule's leave trigger; start-up.
void installQueueLedger();

// Appends one event inside the caller's transaction: the technician's state after it (空闲 / 上钟 / 休息) and,
// when it moved them in the queue, the time they queue from (`since`; invalid keeps their place).
bool recordQueueEvent(const QString &tech, const QString &kind, const QString &reason, const QString &state,
                      const QDateTime &since, const QString &ref = QString());

struct QueueEvent
{
    int id = 0;
    QDateTime time;
    QString tech, kind, reason, user, state, ref;
    QDateTime since;
};
QList<QueueEvent> queueEvents(const QDate &day);

// One step of the replay: the event and the queue after it ("T2 T3 T1* T4-", as the board orders it).
struct QueueStep
{
    QueueEvent event;
    QStringList order;
};
// The day's queue rebuilt from its schedule and its events alone.
QList<QueueStep> replayQueue(const QDate &day);

// An SQL expression for why a live booking holds the technician named by `techColumn` out of the rotation at
// `now`: one starting within the hold minutes, or begun and not ended ("14:30 预约 张女士"); NULL when none. A
// schema whose bookings have no times gives "NULL".
QString bookingHoldExpression(const QString &techColumn, const QDateTime &now);
// The shop's hold before a booking (sys_config booking_hold_minutes, default 30).
int bookingHoldMinutes();
