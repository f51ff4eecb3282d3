/*
 * Keeps the technician rotation as a log of events and rebuilds the queue from it. Start-up
 * installs the table and the triggers that guard it, after which events arrive both from
 * recordQueueEvent and from the schedule table's leave triggers. replayQueue starts from the day's
 * schedule, applies the events in id order and takes the queue order after each one. Separately,
 * bookingHoldExpression builds the SQL that tells whether a booking keeps a technician out of
 * turn.
 */
#include "engine/desk/queueledger.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"

#include <QSet>
#include <algorithm>

namespace {

const QString kFree = QStringLiteral("空闲");
const QString kOnClock = QStringLiteral("上钟");
const QString kResting = QStringLiteral("休息");

// An invalid time becomes empty text, which the replay reads as "keeps their place".
QString stampText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Accepts stamps with or without seconds; any other text, empty included, gives an invalid time.
QDateTime fromStamp(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return time;
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// A technician's running state during a replay. Leave is kept apart from state and since, so
// someone back from leave returns with both as they were.
struct Member
{
    QString name, start;
    int place = 0;
    QString state = kFree;
    QString since;     // the stamp they queue from; empty before their first move
    bool away = false; // on leave
};

// The board's own order: free ones by the time they queue from, then busy, then resting, each else by roster.
QStringList orderOf(const QList<Member> &roster, const QString &day)
{
    QList<const Member *> present;
    for (const Member &m : roster) {
        if (!m.away)
            present.append(&m);
    }
    const auto rank = [](const Member *m) { return m->state == kFree ? 0 : m->state == kOnClock ? 1 : 2; };
    // Keys compare as text, so start times need the zero-padded HH:mm form. Someone with no stamp
    // yet and a 10:00 start queues behind one whose stamp says 09:45:00 that day.
    const auto key = [&day](const Member *m) {
        return m->since.isEmpty() ? day + QLatin1Char(' ') + (m->start.isEmpty() ? QStringLiteral("00:00") : m->start)
                                  : m->since;
    };
    std::stable_sort(present.begin(), present.end(), [&](const Member *a, const Member *b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // Stamps count among free technicians only; equal stamps, and the busy and resting groups,
        // fall back to roster place.
        if (rank(a) == 0 && key(a) != key(b))
            return key(a) < key(b);
        return a->place < b->place;
    });
    QStringList order;
    for (const Member *m : std::as_const(present))
        order << m->name + (m->state == kOnClock   ? QStringLiteral("*")
                            : m->state == kResting ? QStringLiteral("-")
                                                   : QString());
    return order;
}

} // namespace

// Can run at every start: the table and index are kept if present, while the triggers are rebuilt.
void installQueueLedger()
{
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_queue_event(id INTEGER PRIMARY KEY AUTOINCREMENT, f_day "
                           "TEXT, f_time TEXT, f_tech TEXT, f_kind TEXT, f_reason TEXT, f_user TEXT, f_state TEXT, "
                           "f_since TEXT, f_ref TEXT)"));
    execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sys_queue_event_day ON sys_queue_event(f_day, f_tech)"));
    const QString closed = QStringLiteral("EXISTS(SELECT 1 FROM sys_dayclose WHERE f_closed=1 AND f_day=%1.f_day)");
    // The day close's own words, so a flow refused by the seal tells it as the day's lock does.
    const QString sealed = q(dayClosedMessage());
    // The triggers hold the message texts and the schedule's table name as literals, so they are
    // dropped and created anew to pick up the current ones. Without the drop, CREATE TRIGGER would
    // fail on the second start.
    for (const char *name : {"ql_update", "ql_delete", "ql_insert", "ql_leave", "ql_leave_end"})
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name)));
    // What happened stays as it happened: events are never changed, and a closed day's are sealed.
    execSql(QStringLiteral("CREATE TRIGGER ql_update BEFORE UPDATE ON sys_queue_event BEGIN SELECT RAISE(ABORT, %1); "
                           "END")
                .arg(q(QStringLiteral("轮牌记录不能修改"))));
    // Unlike updates, deletes are refused only when the event's day is closed.
    execSql(
        QStringLiteral("CREATE TRIGGER ql_delete BEFORE DELETE ON sys_queue_event WHEN %1 BEGIN SELECT RAISE(ABORT, "
                       "%2); END")
            .arg(closed.arg(QStringLiteral("OLD")), sealed));
    // This also fires for rows the leave triggers write, so changing leave on a closed day's
    // schedule aborts the schedule update itself.
    execSql(
        QStringLiteral("CREATE TRIGGER ql_insert BEFORE INSERT ON sys_queue_event WHEN %1 BEGIN SELECT RAISE(ABORT, "
                       "%2); END")
            .arg(closed.arg(QStringLiteral("NEW")), sealed));
    const QJsonObject sched = findModule(QStringLiteral("tech_sched"));
    if (sched.isEmpty())
        return;
    // Leave is set on the schedule's form: the schedule row's own stamp gives the time and the operator.
    const QString insert =
        QStringLiteral("INSERT INTO sys_queue_event(f_day,f_time,f_tech,f_kind,f_reason,f_user,f_state,f_since,f_ref) "
                       "VALUES(NEW.f_date, COALESCE(NEW.sys_utime,''), NEW.f_name, '%1', COALESCE(NEW.f_remark,''), "
                       "COALESCE(NEW.sys_operator,''), '%2', '', '')");
    const QString table = tableName(sched);
    // UPDATE OF fires whenever the column is assigned, even with the same value; the OLD test
    // keeps a repeated save from logging a second leave. COALESCE is needed because a comparison
    // with NULL would not fire. A row inserted already on leave logs nothing, which replayQueue
    // allows for.
    execSql(QStringLiteral("CREATE TRIGGER ql_leave AFTER UPDATE OF f_status ON %1 WHEN NEW.f_status='请假' AND "
                           "COALESCE(OLD.f_status,'')<>'请假' BEGIN %2; END")
                .arg(table, insert.arg(queuekind::Leave, queuekind::Leave)));
    execSql(QStringLiteral("CREATE TRIGGER ql_leave_end AFTER UPDATE OF f_status ON %1 WHEN OLD.f_status='请假' AND "
                           "COALESCE(NEW.f_status,'')<>'请假' BEGIN %2; END")
                .arg(table, insert.arg(queuekind::LeaveEnd, kFree)));
}

// Day and time come from one reading of the clock, so an event at midnight cannot carry the day of
// one side and the time of the other. On a closed day ql_insert makes the insert fail.
bool recordQueueEvent(const QString &tech, const QString &kind, const QString &reason, const QString &state,
                      const QDateTime &since, const QString &ref)
{
    const QDateTime now = nowTime();
    return execBound(
        QStringLiteral("INSERT INTO sys_queue_event(f_day,f_time,f_tech,f_kind,f_reason,f_user,f_state,"
                       "f_since,f_ref) VALUES(?,?,?,?,?,?,?,?,?)"),
        {dayText(now.date()), stampText(now), tech, kind, reason, currentUserName(), state, stampText(since), ref});
}

// Ordered by id, the order of writing, because a leave event takes its time from the schedule row
// and may have none.
QList<QueueEvent> queueEvents(const QDate &day)
{
    QList<QueueEvent> events;
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT * FROM sys_queue_event WHERE f_day=%1 ORDER BY id").arg(q(dayText(day))))) {
        QueueEvent e;
        e.id = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
        e.time = fromStamp(S(row.value(QStringLiteral("f_time"))));
        e.tech = S(row.value(QStringLiteral("f_tech")));
        e.kind = S(row.value(QStringLiteral("f_kind")));
        e.reason = S(row.value(QStringLiteral("f_reason")));
        e.user = S(row.value(QStringLiteral("f_user")));
        e.state = S(row.value(QStringLiteral("f_state")));
        e.ref = S(row.value(QStringLiteral("f_ref")));
        e.since = fromStamp(S(row.value(QStringLiteral("f_since"))));
        events.append(e);
    }
    return events;
}

// Works in two passes: the schedule gives the roster and who began the day on leave, then each
// event updates one member and the whole order is computed again.
QList<QueueStep> replayQueue(const QDate &day)
{
    QList<QueueStep> steps;
    const QJsonObject sched = findModule(QStringLiteral("tech_sched"));
    if (sched.isEmpty())
        return steps;
    const QList<QueueEvent> events = queueEvents(day);
    QList<Member> roster;
    QHash<QString, int> at;
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT f_name, f_start_time, f_status FROM %1 WHERE f_date=%2 AND "
                                  "COALESCE(f_shift,'')<>'休息' AND COALESCE(f_name,'')<>'' ORDER BY id")
                       .arg(tableName(sched), q(dayText(day))))) {
        const QString name = S(row.value(QStringLiteral("f_name")));
        // A name scheduled twice keeps its first row, so its place and start time come from the
        // lowest id.
        if (at.contains(name))
            continue;
        Member m;
        m.name = name;
        m.start = S(row.value(QStringLiteral("f_start_time")));
        m.place = static_cast<int>(roster.size());
        // On leave from the start: its first leave event ends a leave, or it has none and is on leave now.
        const auto first = std::find_if(events.begin(), events.end(), [&name](const QueueEvent &e) {
            return e.tech == name && (e.kind == queuekind::Leave || e.kind == queuekind::LeaveEnd);
        });
        // The schedule row holds just the latest status, so it decides only without leave events.
        // A first 请假 means they began the day present, a first 销假 that they began it away.
        m.away = first == events.end() ? S(row.value(QStringLiteral("f_status"))) == queuekind::Leave
                                       : first->kind == queuekind::LeaveEnd;
        at.insert(name, static_cast<int>(roster.size()));
        roster.append(m);
    }
    const QString today = dayText(day);
    for (const QueueEvent &e : events) {
        // An event for someone not on the roster moves nobody but still yields a step, so steps
        // match events one to one.
        if (at.contains(e.tech)) {
            Member &m = roster[at.value(e.tech)];
            if (e.kind == queuekind::Leave || e.kind == queuekind::LeaveEnd) {
                m.away = e.kind == queuekind::Leave;
            } else if (e.kind != queuekind::Passed) {
                // A 跳过 event does not get here: being passed over changes neither state nor place.
                m.state = e.state;
                if (e.since.isValid())
                    m.since = stampText(e.since);
            }
        }
        // The order is taken after the event is applied.
        steps.append({e, orderOf(roster, today)});
    }
    return steps;
}

// The result is a correlated subquery: techColumn goes in as raw SQL and must name a column of the
// enclosing query. With a 30 minute hold at 14:05, a booking from 14:30 holds the technician
// (14:30 is within 14:35) and one from 14:40 does not; one ending at 14:05 no longer does. The
// earliest match supplies the text.
QString bookingHoldExpression(const QString &techColumn, const QDateTime &now)
{
    const QJsonObject bookings = findModule(QStringLiteral("bookings"));
    if (!hasField(bookings, QStringLiteral("start_at")) || !hasField(bookings, QStringLiteral("end_at")))
        return QStringLiteral("NULL");
    return QStringLiteral("(SELECT substr(b.f_start_at,12,5)||' 预约 '||COALESCE(b.f_customer,'') FROM %1 b WHERE "
                          "b.f_tech=%2 AND b.f_status='预约' AND b.f_start_at<=%3 AND b.f_end_at>%4 ORDER BY "
                          "b.f_start_at LIMIT 1)")
        .arg(tableName(bookings), techColumn, q(stampText(now.addSecs(60LL * bookingHoldMinutes()))),
             q(stampText(now)));
}

// Text that is no number, or a value outside 0 to 600, gives 30. A setting of 0 is valid and
// leaves only bookings already begun to hold a technician.
int bookingHoldMinutes()
{
    bool ok = false;
    const int minutes = cfg(QStringLiteral("booking_hold_minutes")).toInt(&ok);
    return ok && minutes >= 0 && minutes <= 600 ? minutes : 30;
}
