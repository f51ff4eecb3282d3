/*
 * Creates and moves bookings and keeps technicians and rooms from being booked twice. A request
 * first passes the checks of its own values and the question about opening hours, with no
 * transaction open. Then a transaction starts, stored bookings and running clocks are searched for
 * overlaps, and the rows, any deposit and the log entry are written before one commit. Each return
 * ahead of that commit leaves the work uncommitted. A question is answered by calling again with
 * `agreed` set. The triggers set up at the end enforce the overlap of stored bookings in the
 * database as well.
 */
#include "engine/bookings/bookings.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bookings/bookingmoney.h"
#include "engine/bookings/bookingrows.h"
#include "engine/schema/modules.h"

#include <QSet>
#include <algorithm>

using namespace bookingrows;

namespace {

const QString kWriteFailed = QStringLiteral("数据库写入失败，未做任何修改");
const QString kNotLive = QStringLiteral("预约表没有开始和结束时间，无法排期");

QString hhmm(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

// The end shows its day only when it differs from the start's: 14:00 to 15:30 ends in "15:30",
// while 22:00 to 01:00 ends in month, day and time.
QString span(const QDateTime &start, const QDateTime &end)
{
    const QString to = start.date() == end.date() ? hhmm(end) : end.toString(QStringLiteral("MM-dd HH:mm"));
    return start.toString(QStringLiteral("MM-dd ")) + hhmm(start) + QStringLiteral("–") + to;
}

// The leading 0 keeps the SQL list from being empty, and it matches no booking because stored ids
// are above 0: no ids give "0", id 7 gives "0,7".
QString ignoreList(const QList<int> &ignore)
{
    QStringList ids{QStringLiteral("0")};
    for (int id : ignore)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

// The first live booking of `column` = value overlapping the span, named; empty when none.
QString bookingOverlap(const QString &column, const QString &value, const QString &what, const QString &from,
                       const QString &to, const QList<int> &ignore)
{
    // Both comparisons are strict, so 14:00–15:00 and 15:00–16:00 do not clash while 14:00–15:00
    // and 14:59–16:00 do. `column` goes in unquoted and has to be a fixed column name; the value
    // is quoted.
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT f_no, f_customer, f_service, f_start_at, f_end_at FROM %1 WHERE %2=%3 AND f_status=%4 "
                       "AND f_start_at<%5 AND f_end_at>%6 AND id NOT IN (%7) ORDER BY f_start_at LIMIT 1")
            .arg(bookingsTable(), column, q(value), q(kLive), q(to), q(from), ignoreList(ignore)));
    if (rows.isEmpty())
        return QString();
    const QJsonObject &r = rows.first();
    return QStringLiteral("%1 %2 在 %3 已有预约 %4（%5 · %6）")
        .arg(what, value,
             span(parseStamp(S(r.value(QStringLiteral("f_start_at")))),
                  parseStamp(S(r.value(QStringLiteral("f_end_at"))))),
             S(r.value(QStringLiteral("f_no"))), S(r.value(QStringLiteral("f_customer"))),
             S(r.value(QStringLiteral("f_service"))));
}

// A running clock of the technician or in the room overlapping the span; empty when none.
QString clockOverlap(const QString &column, const QString &value, const QString &what, const QString &from,
                     const QString &to)
{
    const QJsonObject clocks = findModule(QStringLiteral("clock_log"));
    if (clocks.isEmpty())
        return QString();
    // A running clock is measured by its planned end, since it has no actual one yet. There is no
    // ignore list here because the ids in that list are those of booking rows.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT f_order_no, f_room, f_tech, f_start_at, f_plan_end FROM %1 WHERE %2=%3 AND "
                                 "f_state='进行中' AND f_start_at<%4 AND f_plan_end>%5 ORDER BY f_start_at LIMIT 1")
                      .arg(tableName(clocks), column, q(value), q(to), q(from)));
    if (rows.isEmpty())
        return QString();
    const QJsonObject &r = rows.first();
    return QStringLiteral("%1 %2 正在上钟（%3 · %4 · 单号 %5），预计 %6 下钟")
        .arg(what, value, S(r.value(QStringLiteral("f_room"))), S(r.value(QStringLiteral("f_tech"))),
             S(r.value(QStringLiteral("f_order_no"))), hhmm(parseStamp(S(r.value(QStringLiteral("f_plan_end"))))));
}

// What keeps the technician or the room from being booked at all on that day, empty when nothing.
QString availabilityRefusal(const BookingItem &item)
{
    if (!item.tech.isEmpty()) {
        const QJsonObject staff = findModule(QStringLiteral("staff"));
        if (!staff.isEmpty()) {
            // Just two states refuse. A technician whose name is not in the staff table passes
            // this check, unlike an unknown room, which is refused further down.
            const QString status = scalar(QStringLiteral("SELECT f_status FROM %1 WHERE f_name=%2 ORDER BY id LIMIT 1")
                                              .arg(tableName(staff), q(item.tech)));
            if (status == QStringLiteral("已离职") || status == QStringLiteral("休假"))
                return QStringLiteral("技师 %1 %2，不能预约").arg(item.tech, status);
        }
        // Looks at the day the service starts on; for one that runs past midnight the next day's
        // schedule is not consulted.
        const QJsonObject sched = findModule(QStringLiteral("tech_sched"));
        if (!sched.isEmpty() &&
            countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f_date=%2 AND f_name=%3 AND (f_status='请假' OR "
                                    "f_shift='休息')")
                         .arg(tableName(sched), q(item.start.date().toString(QStringLiteral("yyyy-MM-dd"))),
                              q(item.tech))) > 0)
            return QStringLiteral("技师 %1 在 %2 请假或休息，不能预约")
                .arg(item.tech, item.start.date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (!item.room.isEmpty()) {
        const QJsonObject rooms = findModule(QStringLiteral("rooms"));
        if (!rooms.isEmpty()) {
            const QList<QJsonObject> rows =
                queryRows(QStringLiteral("SELECT COALESCE(f_room_status,'') AS s FROM %1 WHERE f_room=%2 LIMIT 1")
                              .arg(tableName(rooms), q(item.room)));
            // An empty status is read as '' by the query, so no row at all can only mean that the
            // room does not exist.
            if (rows.isEmpty())
                return QStringLiteral("找不到包间：") + item.room;
            if (S(rows.first().value(QStringLiteral("s"))) == QStringLiteral("维修"))
                return QStringLiteral("包间 %1 正在维修，不能预约").arg(item.room);
        }
    }
    return QString();
}

// The refusal of a service's own values, empty when they hold.
QString itemRefusal(const BookingItem &item)
{
    // Needs no database, which is why createBooking can run it over the items before opening its
    // transaction. itemsRefusal runs it again ahead of the costlier checks.
    if (item.service.trimmed().isEmpty())
        return QStringLiteral("请选择项目/服务");
    // One of the two is enough: a service may be booked with a technician and no room, or the
    // other way round.
    if (item.tech.trimmed().isEmpty() && item.room.trimmed().isEmpty())
        return QStringLiteral("请选择技师或包间");
    if (!item.start.isValid() || !item.end.isValid())
        return QStringLiteral("请填写开始和结束时间");
    if (item.end <= item.start)
        return QStringLiteral("结束时间（%1）必须晚于开始时间（%2）").arg(hhmm(item.end), hhmm(item.start));
    // A span of exactly 12 hours is accepted.
    if (item.start.secsTo(item.end) > 12 * 3600)
        return QStringLiteral("一项服务的预约不能超过 12 小时");
    if (item.price < 0 || item.price > 1e9)
        return QStringLiteral("单价不正确");
    return QString();
}

// Gives the question for the first service outside the hours; agreeing covers the whole request,
// because `agreed` skips this check altogether.
QString outsideHoursQuestion(const QList<BookingItem> &items)
{
    const BookingRules rules = bookingRules();
    for (const BookingItem &item : items) {
        const QDateTime open(item.start.date(), rules.openFrom);
        QDateTime close(item.start.date(), rules.openTo);
        // A closing time not after the opening time means the next day: with 10:00 to 02:00, a
        // service from 23:00 to 01:00 lies inside. Equal times stand for 24 hours from opening.
        if (rules.openTo <= rules.openFrom)
            close = close.addDays(1);
        if (item.start < open || item.end > close)
            return QStringLiteral("%1 的预约（%2）不在营业时间 %3–%4 内，仍要预约吗？")
                .arg(item.service, span(item.start, item.end), rules.openFrom.toString(QStringLiteral("HH:mm")),
                     rules.openTo.toString(QStringLiteral("HH:mm")));
    }
    return QString();
}

// Every check of a set of services to be stored: their values, the day's availability, each other and the stored
// bookings and running clocks. `ignore` are the rows being replaced.
QString itemsRefusal(const QList<BookingItem> &items, const QList<int> &ignore)
{
    // Each check runs only while the ones before it found nothing, so the user sees the first
    // reason for the first service that fails.
    for (int i = 0; i < items.size(); ++i) {
        const BookingItem &a = items.at(i);
        QString refusal = itemRefusal(a);
        if (refusal.isEmpty())
            refusal = availabilityRefusal(a);
        if (refusal.isEmpty())
            refusal = bookingClash(a.tech, a.room, a.start, a.end, ignore);
        // Compares a service with those before it, which covers each pair once. These rows are not
        // stored yet, so bookingClash cannot see them.
        for (int j = 0; refusal.isEmpty() && j < i; ++j) {
            const BookingItem &b = items.at(j);
            // The same strict test as in the SQL: services that merely touch, one ending as the
            // other starts, do not overlap. A shared room is refused when the later service names
            // no technician, so two technicians may work side by side in one room during a visit.
            const bool overlap = a.start < b.end && b.start < a.end;
            if (overlap && !a.tech.isEmpty() && a.tech == b.tech)
                refusal = QStringLiteral("技师 %1 在本次预约的两项服务中时间重叠").arg(a.tech);
            else if (overlap && !a.room.isEmpty() && a.room == b.room && a.tech.isEmpty())
                refusal = QStringLiteral("包间 %1 在本次预约的两项服务中时间重叠").arg(a.room);
        }
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

// `party` is 0 for the first service and the head's id for the others. Later rows need it in the
// insert itself: the insert trigger lets services of one visit share a room by comparing visit
// ids, and it runs before the row is stored. The rows of a request share the number `no`.
bool writeItem(const BookingRequest &request, const BookingItem &item, const QString &no, int party, int *id)
{
    // 14:00 to 15:30 is stored as 90. The deposit fields start out as 0 and 无; takeDeposit fills
    // them on the head row afterwards.
    const int minutes = static_cast<int>(item.start.secsTo(item.end) / 60);
    *id = insertRow(bookingsModule(),
                    {{QStringLiteral("no"), no},
                     {QStringLiteral("appoint_date"), item.start.date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("slot"), hhmm(item.start) + QStringLiteral("-") + hhmm(item.end)},
                     {QStringLiteral("start_at"), stamp(item.start)},
                     {QStringLiteral("end_at"), stamp(item.end)},
                     {QStringLiteral("customer"), request.customer.trimmed()},
                     {QStringLiteral("phone"), request.phone.trimmed()},
                     {QStringLiteral("status"), kLive},
                     {QStringLiteral("service"), item.service.trimmed()},
                     {QStringLiteral("price"), toCents(item.price)},
                     {QStringLiteral("qty"), 1},
                     {QStringLiteral("amount"), toCents(item.price)},
                     {QStringLiteral("duration"), minutes},
                     {QStringLiteral("tech"), item.tech.trimmed()},
                     {QStringLiteral("room"), item.room.trimmed()},
                     {QStringLiteral("deposit"), 0},
                     {QStringLiteral("deposit_state"), QStringLiteral("无")},
                     {QStringLiteral("reminded"), QStringLiteral("未提醒")},
                     {QStringLiteral("member_id"), request.memberId > 0 ? QVariant(request.memberId) : QVariant()},
                     {QStringLiteral("party_id"), party > 0 ? QVariant(party) : QVariant()},
                     {QStringLiteral("remark"), request.remark}});
    // insertRow returns 0 on failure, which includes an insert stopped by the overlap trigger.
    if (*id <= 0)
        return false;
    // The visit's first row heads it.
    return party > 0 || execBound(QStringLiteral("UPDATE %1 SET f_party_id=id WHERE id=?").arg(bookingsTable()), {*id});
}

} // namespace

// Read from the configuration on each call, so a changed setting applies to the next booking
// without a restart.
BookingRules bookingRules()
{
    BookingRules rules;
    // A value that is not a number or lies outside its range gives way to the default and is not
    // clamped: 700 late minutes becomes 15, not 600.
    const auto number = [](const char *key, int def, int low, int high) {
        bool ok = false;
        const int value = cfg(QLatin1String(key)).toInt(&ok);
        return ok && value >= low && value <= high ? value : def;
    };
    rules.lateMinutes = number("booking_late_minutes", 15, 1, 600);
    rules.holdMinutes = number("booking_hold_minutes", 30, 0, 600);
    rules.cancelHours = number("booking_cancel_hours", 2, 0, 240);
    // Only the exact word 退还 turns this off; any other text, like a missing setting, keeps the
    // deposit.
    rules.keepDeposit = cfg(QStringLiteral("booking_deposit_rule"), QStringLiteral("没收")) != QStringLiteral("退还");
    const QTime from = QTime::fromString(cfg(QStringLiteral("booking_open_from")), QStringLiteral("HH:mm"));
    const QTime to = QTime::fromString(cfg(QStringLiteral("booking_open_to")), QStringLiteral("HH:mm"));
    // A missing or unreadable time leaves the value BookingRules starts with.
    if (from.isValid())
        rules.openFrom = from;
    if (to.isValid())
        rules.openTo = to;
    return rules;
}

// Reading, booking and the triggers all depend on these nine fields, so the functions built on
// them ask here first and stand back when one is absent. Fields such as price or deposit are not
// part of the test.
bool bookingsLive()
{
    const QJsonObject module = bookingsModule();
    for (const char *k : {"no", "start_at", "end_at", "tech", "room", "status", "party_id", "customer", "service"}) {
        if (!hasField(module, QLatin1String(k)))
            return false;
    }
    return true;
}

// The technician is looked at before the room, and stored bookings before running clocks; the
// first clash found is the one reported. A blank name skips its half. The answer lasts only as
// long as nobody else can write, which is why itemsRefusal calls it inside the transaction.
QString bookingClash(const QString &tech, const QString &room, const QDateTime &start, const QDateTime &end,
                     const QList<int> &ignore)
{
    const QString from = stamp(start), to = stamp(end);
    QString clash;
    if (!tech.trimmed().isEmpty()) {
        clash = bookingOverlap(QStringLiteral("f_tech"), tech.trimmed(), QStringLiteral("技师"), from, to, ignore);
        if (clash.isEmpty())
            clash = clockOverlap(QStringLiteral("f_tech"), tech.trimmed(), QStringLiteral("技师"), from, to);
    }
    if (clash.isEmpty() && !room.trimmed().isEmpty()) {
        clash = bookingOverlap(QStringLiteral("f_room"), room.trimmed(), QStringLiteral("包间"), from, to, ignore);
        if (clash.isEmpty())
            clash = clockOverlap(QStringLiteral("f_room"), room.trimmed(), QStringLiteral("包间"), from, to);
    }
    return clash;
}

// The outcome carries the id of the visit's head row. The order matters: nothing is written until
// every check has passed, and the deposit and log entry share the commit with the rows.
BookingOutcome createBooking(const BookingRequest &request)
{
    if (!bookingsLive())
        return BookingOutcome::refused(kNotLive);
    if (request.customer.trimmed().isEmpty())
        return BookingOutcome::refused(QStringLiteral("请填写客户姓名"));
    if (request.items.isEmpty())
        return BookingOutcome::refused(QStringLiteral("请至少选择一项服务"));
    // Asked early so that a bad deposit is refused before the write lock is taken; takeDeposit
    // asks again under the lock, when the balance can no longer shift.
    const QString depositRefusal = depositRequestRefusal(request.deposit, request.depositPay, request.memberId);
    if (!depositRefusal.isEmpty())
        return BookingOutcome::refused(depositRefusal);
    for (const BookingItem &item : request.items) {
        const QString refusal = itemRefusal(item);
        if (!refusal.isEmpty())
            return BookingOutcome::refused(refusal);
    }
    // Comes before the transaction, so no lock is held while the user thinks about the answer.
    if (!request.agreed) {
        const QString question = outsideHoursQuestion(request.items);
        if (!question.isEmpty())
            return BookingOutcome::ask(question);
    }
    // BEGIN IMMEDIATE: the write lock is held before the overlap is looked for, so no other desk can book the
    // same slot between the check and the insert.
    SqlTransaction txn;
    if (!txn.isActive())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    // Nothing is being replaced, so no stored row is ignored.
    const QString refusal = itemsRefusal(request.items, {});
    if (!refusal.isEmpty())
        return BookingOutcome::refused(refusal);
    QString no = nextCode(QStringLiteral("bookings"), QStringLiteral("no"));
    // When the number field supplies no automatic code, the current time down to the second stands
    // in for it.
    if (no.isEmpty())
        no = QStringLiteral("YY") + nowTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // The first row written becomes the head: its id is kept here and passed on to the services
    // that follow.
    int party = 0;
    QStringList parts;
    for (const BookingItem &item : request.items) {
        int id = 0;
        if (!writeItem(request, item, no, party, &id))
            return BookingOutcome::failed(failureMessage(kWriteFailed));
        if (party == 0)
            party = id;
        parts << QStringLiteral("%1 %2 %3 %4").arg(span(item.start, item.end), item.service, item.tech, item.room);
    }
    if (request.deposit > 0) {
        // Only now, because takeDeposit reads the member and the booking number from the stored
        // head row. Its refusal comes back after rows were inserted, and they vanish with the
        // uncommitted transaction.
        const QString taken = takeDeposit(party, request.deposit, request.depositPay);
        if (!taken.isEmpty())
            return BookingOutcome::refused(taken);
    }
    // Part of the transaction on purpose: when the log entry cannot be written, the booking is not
    // kept either.
    if (!logAct(QStringLiteral("新增预约"),
                QStringLiteral("%1 · %2 · %3%4")
                    .arg(no, request.customer.trimmed(), parts.join(QStringLiteral("；")),
                         request.deposit > 0
                             ? QStringLiteral(" · 定金 %1 %2").arg(yuanText(request.deposit), request.depositPay)
                             : QString())))
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    if (!txn.commit())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    return BookingOutcome::done(party, QStringLiteral("已预约 %1").arg(no));
}

// Moves one service, not the whole visit. A null `tech` or `room` keeps the stored one, while an
// empty string clears it; clearing both is refused by itemRefusal.
BookingOutcome rescheduleBooking(int id, const QDateTime &start, const QDateTime &end, const QString &tech,
                                 const QString &room, bool agreed)
{
    if (!bookingsLive())
        return BookingOutcome::refused(kNotLive);
    const BookingView stored = loadBooking(id);
    if (stored.id == 0)
        return BookingOutcome::refused(QStringLiteral("找不到该预约"));
    // A booking that has been 已到店, 已取消 or 爽约 keeps its times.
    if (stored.status != kLive)
        return BookingOutcome::refused(QStringLiteral("该预约为「%1」，不能改期").arg(stored.status));
    BookingItem item;
    item.id = id;
    item.service = stored.service;
    item.tech = tech.isNull() ? stored.tech : tech.trimmed();
    item.room = room.isNull() ? stored.room : room.trimmed();
    item.start = start;
    item.end = end;
    item.price = stored.price;
    const QString own = itemRefusal(item);
    if (!own.isEmpty())
        return BookingOutcome::refused(own);
    if (!agreed) {
        const QString question = outsideHoursQuestion({item});
        if (!question.isEmpty())
            return BookingOutcome::ask(question);
    }
    SqlTransaction txn;
    if (!txn.isActive())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    // The row's own old times must not count against it, or moving 14:00–15:00 to 14:30–15:30
    // would clash with itself.
    const QString refusal = itemsRefusal({item}, {id});
    if (!refusal.isEmpty())
        return BookingOutcome::refused(refusal);
    // The date, slot text and duration repeat what the start and end say, so they are rewritten
    // together. Price, deposit and visit id stay as they were.
    const bool written = execBound(
        QStringLiteral("UPDATE %1 SET f_start_at=?, f_end_at=?, f_appoint_date=?, f_slot=?, f_duration=?, f_tech=?, "
                       "f_room=?, sys_utime=?, sys_operator=? WHERE id=?")
            .arg(bookingsTable()),
        {stamp(start), stamp(end), start.date().toString(QStringLiteral("yyyy-MM-dd")),
         hhmm(start) + QStringLiteral("-") + hhmm(end), static_cast<int>(start.secsTo(end) / 60), item.tech, item.room,
         nowStr(), currentUserName(), id});
    if (!written ||
        !logAct(QStringLiteral("预约改期"), QStringLiteral("%1 · %2 · %3 → %4 · %5 %6")
                                                .arg(stored.no, stored.customer, span(stored.start, stored.end),
                                                     span(start, end), item.tech, item.room)))
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    if (!txn.commit())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    return BookingOutcome::done(id, QStringLiteral("已改到 ") + span(start, end));
}

// Can be run repeatedly: the indexes are created if absent and the triggers are replaced.
void installBookingGuards()
{
    if (!bookingsLive())
        return;
    const QString table = bookingsTable();
    // The overlap check reads a technician's or a room's live bookings that end after the start: few, whatever
    // the history.
    execSql(QStringLiteral("DROP INDEX IF EXISTS bk_%1_tech").arg(table));
    // This name and the one before it give way to the _live indexes created next.
    execSql(QStringLiteral("DROP INDEX IF EXISTS bk_%1_room").arg(table));
    // The columns compared for equality come first and the range on the end last, so the search
    // goes straight to the bookings still ending after the start asked for.
    execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS bk_%1_tech_live ON %1(f_tech, f_status, f_end_at)").arg(table));
    execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS bk_%1_room_live ON %1(f_room, f_status, f_end_at)").arg(table));
    // Whatever writes the table (a form, an import, another program), no technician or room is booked twice;
    // the services of one visit may share their room.
    const QString clash = QStringLiteral(
        "SELECT 1 FROM %1 b WHERE b.id<>NEW.id AND b.f_status='预约' AND b.f_start_at<NEW.f_end_at AND "
        "b.f_end_at>NEW.f_start_at AND ((COALESCE(NEW.f_tech,'')<>'' AND b.f_tech=NEW.f_tech) OR "
        "(COALESCE(NEW.f_room,'')<>'' AND b.f_room=NEW.f_room AND "
        "CASE WHEN COALESCE(b.f_party_id,0)>0 THEN b.f_party_id ELSE b.id END<>COALESCE(NEW.f_party_id,0)))");
    // A row that is not 预约, or has no start, passes freely, so a cancelled booking does not block
    // its slot. ABORT undoes the statement that fired the trigger, and its text becomes the
    // database error.
    const QString when = QStringLiteral(" WHEN NEW.f_status='预约' AND COALESCE(NEW.f_start_at,'')<>'' AND EXISTS(%1) "
                                        "BEGIN SELECT RAISE(ABORT, '该技师或包间在这段时间已有预约'); END")
                             .arg(clash.arg(table));
    // Dropped first because an existing trigger keeps its old body; creating it anew brings the
    // current rule into databases that already have one.
    execSql(QStringLiteral("DROP TRIGGER IF EXISTS bk_%1_insert").arg(table));
    execSql(QStringLiteral("DROP TRIGGER IF EXISTS bk_%1_update").arg(table));
    execSql(QStringLiteral("CREATE TRIGGER bk_%1_insert BEFORE INSERT ON %1%2").arg(table, when));
    // Lists the columns that can bring about a clash, including the status, since setting a
    // cancelled booking back to 预约 claims its time again. Updates of other columns, such as the
    // deposit or the visit id, do not run the check.
    execSql(QStringLiteral("CREATE TRIGGER bk_%1_update BEFORE UPDATE OF f_status, f_start_at, f_end_at, f_tech, "
                           "f_room ON %1%2")
                .arg(table, when));
}
