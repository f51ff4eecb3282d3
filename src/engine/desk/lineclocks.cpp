/*
 * Runs the timed services of a room: starting them, adding time, changing technician or room, and
 * cancelling added time that has not begun. A service lives in two rows, a bill line and the clock
 * it points at, and each change here keeps both in step with the technician queue and the room
 * status. The operations that touch clocks open a transaction, check for refusals inside it, write
 * the bill side, then clocks, queue and room, add a log entry and commit last. A refusal or failed
 * write returns before that commit, so no return after the first write may skip it on success.
 */
#include "engine/desk/lineclocks.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/bill.h"
#include "engine/bill/billstore.h"
#include "engine/desk/queueledger.h"
#include "engine/schema/modules.h"

#include <QSet>
#include <algorithm>
#include <cmath>

using namespace clockrows;

namespace {

const QString kBooked = QStringLiteral("预订");

BillOutcome writeFailed()
{
    return BillOutcome::failed(failureMessage(kWriteFailed));
}

// A bill operation's outcome as the desk tells it: a failed statement in the desk's own words.
BillOutcome deskOutcome(const BillOutcome &outcome)
{
    return outcome.kind == BillOutcome::Failed ? writeFailed() : outcome;
}

QString linesTable()
{
    return tableName(findModule(QStringLiteral("order_lines")));
}

// A missing row gives a default ServiceClock, not an error. Callers therefore test the state or
// the planned end before they rely on the rest.
ServiceClock clockById(const ClockSetup &setup, int clockId)
{
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE id=%2").arg(clocksTable(setup)).arg(clockId));
    return rows.isEmpty() ? ServiceClock() : clockFrom(rows.first());
}

// SQLite keeps this value per connection and replaces it with each INSERT into a rowid table, so
// it must be read straight after the insert it belongs to.
int lastInsertId()
{
    return countSql(QStringLiteral("SELECT last_insert_rowid()"));
}

// The clock of a line just stored, from `start` for its minutes, and the line pointing at it.
bool startLineClock(const ClockSetup &setup, const BillLine &line, const QString &billNo, const QDateTime &start,
                    const QDateTime &planEnd)
{
    // The figures come from the stored line, so clock and line agree on minutes, price, quantity
    // and amount. The clock goes in first because the line can only point at an id that exists.
    if (!insertClock(setup, line.billId, billNo, line.room, line.tech, line.clockType, start, planEnd, line.minutes,
                     line.price, line.qty, line.amount))
        return false;
    return setLineClock(line.id, lastInsertId()).ok();
}

// The clock types of the lines in order: 轮钟 for the technician whose turn it is (the queue moving on as each
// takes a clock), 点钟 for anyone named or out of turn.
QStringList clockTypes(const ClockSetup &setup, const QList<StartLine> &lines)
{
    QStringList free;
    // A technician a booking holds out of turn is not in turn.
    for (const QueueEntry &e : techQueue(setup)) {
        if (e.state == kFree && e.hold.isEmpty())
            free << e.name;
    }
    QStringList types;
    for (const StartLine &l : lines) {
        const QString tech = l.tech.trimmed();
        // With A, B, C free in that order, lines for A then B are both 轮钟, since removing A puts B
        // in front. Lines for B then A give B 点钟, and A, still first, 轮钟. A pointed technician
        // also leaves the list, so the next in turn moves up.
        const bool inTurn = !l.pointed && !free.isEmpty() && free.first() == tech;
        types << (inTurn ? kRound : kPoint);
        free.removeAll(tech);
    }
    return types;
}

// The services row a line names: the one picked, else the only one of that name.
int serviceOf(const StartLine &line)
{
    if (line.serviceId > 0 || line.service.trimmed().isEmpty())
        return line.serviceId;
    // An aggregate query returns a row even when nothing matches, so the count decides, not the
    // empty check. With exactly one match MAX(id) is that service's id; a name shared by two
    // services is ambiguous and gives 0.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT MAX(id) AS id, COUNT(*) AS named FROM %1 WHERE f_service=%2")
                      .arg(tableName(findModule(QStringLiteral("services"))), q(line.service.trimmed())));
    if (rows.isEmpty() || numberValue(rows.first().value(QStringLiteral("named"))) != 1)
        return 0;
    return static_cast<int>(numberValue(rows.first().value(QStringLiteral("id"))));
}

// Returns a null string when the start may go ahead. A billId above 0 means the lines join the
// bill already running in the room, so the checks on room status, open clocks and customer apply
// only to a new bill.
QString startRefusal(const ClockSetup &setup, const StartBill &request, int billId)
{
    if (request.lines.isEmpty())
        return QStringLiteral("请至少选择一个项目");
    const QString status = roomStatus(setup, request.room);
    if (status.isNull())
        return QStringLiteral("找不到包间：") + request.room;
    if (billId <= 0 && status != kFree && status != kBooked)
        return QStringLiteral("该包间当前为「%1」，不能起钟").arg(status);
    // Reached when clocks run in the room but no open bill was found for them. Without this check
    // a second set of services would start beside them under a new bill.
    if (billId <= 0 && !openClocksOfRoom(setup, request.room).isEmpty())
        return QStringLiteral("该包间还有进行中的钟");
    if (billId <= 0 && request.member.trimmed().isEmpty())
        return QStringLiteral("请填写客户/会员");
    QSet<QString> named;
    for (const StartLine &l : request.lines) {
        const QString tech = l.tech.trimmed();
        if (tech.isEmpty())
            return QStringLiteral("请选择技师");
        // openClockCount sees only stored clocks, so two lines of the same request for one
        // technician would both pass it. Unique names also let startLines match the booked flag by
        // technician.
        if (named.contains(tech))
            return QStringLiteral("技师 %1 不能同时做两个项目").arg(tech);
        named.insert(tech);
        if (l.minutes < 0 || l.minutes > 600)
            return QStringLiteral("时长应在 1 到 600 分钟之间");
        if (openClockCount(setup, tech) > 0)
            return QStringLiteral("技师 %1 正在上钟").arg(tech);
        if (isResting(setup, tech))
            return QStringLiteral("技师 %1 已停牌，请先复牌").arg(tech);
    }
    return QString();
}

// The bill's lines without a clock yet that are services: the ones just added.
QList<BillLine> linesWithoutClock(int billId)
{
    QList<BillLine> lines;
    for (const BillLine &l : loadBill(billId).lines) {
        if (l.kind == LineKind::Service && l.clockId == 0 && l.inForce())
            lines << l;
    }
    return lines;
}

} // namespace

// Adds the services to the room's running bill or opens a new one, then starts a clock for each.
// The clocks are made from the lines as read back from the bill, not from the request, so they
// carry the minutes, price and amount that were stored.
BillOutcome startLines(const StartBill &request)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live || !billsEnabled())
        return BillOutcome::refused(kNotLive);
    // BEGIN IMMEDIATE first: two desks cannot both find the room or a technician free.
    SqlTransaction txn;
    if (!txn.isActive())
        return writeFailed();
    // The open bill is looked up only while the room has open clocks. In a room without any, an
    // older unpaid bill is not joined and the request gets a bill of its own.
    const int running = openClocksOfRoom(setup, request.room).isEmpty() ? 0 : openBillOfRoom(request.room);
    const QString refusal = startRefusal(setup, request, running);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    // Must be worked out before setQueue below marks the technicians as on a clock, because it
    // reads who is free. The result has one entry per request line, in the same order, and is read
    // by index.
    const QStringList types = clockTypes(setup, request.lines);
    QList<LineInput> inputs;
    for (int i = 0; i < request.lines.size(); ++i) {
        const StartLine &l = request.lines.at(i);
        LineInput in;
        in.kind = LineKind::Service;
        in.serviceId = serviceOf(l);
        in.tech = l.tech.trimmed();
        in.clockType = types.at(i);
        in.room = request.room;
        in.minutes = l.minutes;
        in.price = l.price;
        inputs << in;
    }
    int billId = running;
    if (billId > 0) {
        for (const LineInput &in : std::as_const(inputs)) {
            const BillOutcome added = addLine(billId, in);
            if (!added.ok())
                return deskOutcome(added);
        }
    } else {
        OpenBillInput open;
        open.member = request.member.trimmed();
        open.memberId = request.memberId;
        open.phone = request.phone.trimmed();
        open.room = request.room;
        open.lines = inputs;
        const BillOutcome opened = openBill(open);
        if (!opened.ok())
            return deskOutcome(opened);
        billId = opened.id;
    }
    const QString billNo = loadBill(billId).header.no;
    // One reading of the time serves all lines, so services started together share the same start.
    const QDateTime now = nowTime();
    QStringList started;
    // The stored bill line is not asked whether it came from a booking; the flag is carried over
    // by technician name, trimmed the same way as in the line input.
    QSet<QString> booked;
    for (const StartLine &l : request.lines) {
        if (l.booked)
            booked.insert(l.tech.trimmed());
    }
    // On a bill that was already running, the earlier services have their clocks and are passed
    // over, so only the new ones start here. Each planned end is the start plus the line's
    // minutes: 90 minutes is 5400 seconds.
    for (const BillLine &line : linesWithoutClock(billId)) {
        if (!recordTurn(setup, line.tech, line.clockType, booked.contains(line.tech), billNo) ||
            !startLineClock(setup, line, billNo, now, now.addSecs(line.minutes * 60LL)) ||
            !setQueue(setup, line.tech, kOnClock, QDateTime(), true))
            return writeFailed();
        started << QStringLiteral("%1 %2（%3）%4 分钟").arg(line.item, line.tech, line.clockType).arg(line.minutes);
    }
    if (!setRoomStatus(setup, request.room, kInUse) ||
        !logAct(QStringLiteral("起钟"),
                QStringLiteral("%1 · %2 · %3").arg(request.room, started.join(QStringLiteral("、")), billNo)) ||
        !txn.commit())
        return writeFailed();
    return BillOutcome::done(billId, billNo);
}

// Goes from the room's open clocks to their lines, so the order is that of the clocks and a clock
// without a line is left out. A 加钟 that is still waiting for its start is among them; use
// isUnservedExtra to tell it apart.
QList<BillLine> runningLinesOfRoom(const QString &room)
{
    const ClockSetup setup = clockSetup();
    QList<BillLine> lines;
    if (!setup.live || !billsEnabled())
        return lines;
    for (const ServiceClock &clock : openClocksOfRoom(setup, room)) {
        const int lineId = lineOfClock(clock.id);
        if (lineId > 0)
            lines << loadLine(lineId);
    }
    return lines;
}

bool isUnservedExtra(const BillLine &line)
{
    if (line.clockType != kExtra || line.clockId <= 0)
        return false;
    const ServiceClock clock = clockById(clockSetup(), line.clockId);
    // A waiting 加钟 already has a clock in the running state, so the state alone does not show
    // whether it has begun. At the exact start time it counts as begun and can no longer be
    // cancelled.
    return clock.state == kRunning && clock.start > nowTime();
}

int minutesLeft(const BillLine &line)
{
    const ServiceClock clock = clockById(clockSetup(), line.clockId);
    if (!clock.planEnd.isValid())
        return 0;
    // Rounds up to whole minutes: 61 seconds left gives (61 + 59) / 60 = 2, and 1 second gives 1.
    // Past the planned end the sum would go negative, so it stops at 0.
    return static_cast<int>(std::max<qint64>(0, (nowTime().secsTo(clock.planEnd) + 59) / 60));
}

// Works out length, price and times of a 加钟 without writing anything. A caller must look at the
// refusal first, as the other fields are not filled in when it is set. Zero or negative minutes
// ask for one full clock of the service.
ClockQuote quoteExtraClock(int lineId, int minutes)
{
    ClockQuote quote;
    const ClockSetup setup = clockSetup();
    const BillLine line = loadLine(lineId);
    const ServiceClock clock = clockById(setup, line.clockId);
    if (line.id == 0 || line.kind != LineKind::Service || clock.state != kRunning) {
        quote.refusal = QStringLiteral("该项目没有进行中的钟");
        return quote;
    }
    if (minutes > 600) {
        quote.refusal = QStringLiteral("加钟时长应在 1 到 600 分钟之间");
        return quote;
    }
    // One clock of the service is its catalogue duration, else what the first line of it planned per clock.
    int base = 0;
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_duration FROM %1 WHERE id=%2")
                                                  .arg(tableName(findModule(QStringLiteral("services"))))
                                                  .arg(line.serviceId));
    if (!rows.isEmpty())
        base = static_cast<int>(std::lround(numberValue(rows.first().value(QStringLiteral("f_duration")))));
    // A line of 120 minutes at quantity 2 gives 60 minutes per clock. If this yields nothing
    // either, the 60 below keeps the division for the quantity from having a zero divisor.
    if (base <= 0 && line.qty > 0)
        base = static_cast<int>(std::lround(line.minutes / line.qty));
    if (base <= 0)
        base = 60;
    quote.minutes = minutes > 0 ? minutes : base;
    // Quantity is counted in clocks of the service, to four decimals: 30 minutes on a base of 60
    // is 0.5, and 40 minutes is 0.6667. The price is that of the line being extended, and its
    // discount is not carried over.
    quote.qty = std::round(10000.0 * quote.minutes / base) / 10000.0;
    quote.amount = lineAmount(quote.qty, line.price, 0);
    quote.tech = line.tech;
    // After every clock of this technician in the room.
    quote.start = std::max(nowTime(), clock.planEnd);
    for (const ServiceClock &c : openClocksOfRoom(setup, line.room)) {
        if (c.tech == line.tech && c.planEnd > quote.start)
            quote.start = c.planEnd;
    }
    quote.end = quote.start.addSecs(quote.minutes * 60LL);
    return quote;
}

BillOutcome addExtraClock(int lineId, int minutes)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live || !billsEnabled())
        return BillOutcome::refused(kNotLive);
    SqlTransaction txn;
    if (!txn.isActive())
        return writeFailed();
    // Quoted again inside the transaction, so the times and amount stored follow the clocks as
    // they stand now and not as they stood when a quote was last shown.
    const ClockQuote quote = quoteExtraClock(lineId, minutes);
    if (!quote.refusal.isEmpty())
        return BillOutcome::refused(quote.refusal);
    const BillLine line = loadLine(lineId);
    LineInput in;
    in.kind = LineKind::Service;
    in.serviceId = line.serviceId;
    in.tech = line.tech;
    in.techId = line.techId;
    in.clockType = kExtra;
    in.room = line.room;
    in.minutes = quote.minutes;
    in.qty = quote.qty;
    in.price = line.price;
    const BillOutcome added = addLine(line.billId, in);
    if (!added.ok())
        return deskOutcome(added);
    // The id that addLine returns is the line's, while openBill returns the bill's. The line is
    // read back so that its clock takes the stored amount.
    const BillLine extra = loadLine(added.id);
    if (!startLineClock(setup, extra, loadBill(line.billId).header.no, quote.start, quote.end) ||
        !logAct(QStringLiteral("加钟"),
                QStringLiteral("%1 · %2 · %3 分钟 · ¥%4")
                    .arg(line.room, line.tech, QString::number(quote.minutes), numText(extra.amount))) ||
        !txn.commit())
        return writeFailed();
    return BillOutcome::done(extra.id);
}

namespace {

QString billPaidRefusal(int billId)
{
    const QString status = loadBill(billId).header.status;
    if (status != QStringLiteral("待付款") && status != QStringLiteral("部分付款"))
        return QStringLiteral("该单据已%1，不能再改动").arg(status.mid(status.size() > 2 ? 1 : 0));
    return QString();
}

} // namespace

BillOutcome cancelExtraClock(int lineId)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live || !billsEnabled())
        return BillOutcome::refused(kNotLive);
    SqlTransaction txn;
    if (!txn.isActive())
        return writeFailed();
    const BillLine line = loadLine(lineId);
    if (line.id == 0 || !isUnservedExtra(line))
        return BillOutcome::refused(QStringLiteral("只能取消尚未开始的加钟"));
    const QString refusal = billPaidRefusal(line.billId);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    // Closed at its own start, the clock spans no time, and its minutes are set to 0 to match. The
    // line then leaves the bill as voided.
    const ServiceClock clock = clockById(setup, line.clockId);
    if (!closeClock(setup, clock, kVoided, clock.start) ||
        !execBound(QStringLiteral("UPDATE %1 SET f_minutes=0 WHERE id=?").arg(clocksTable(setup)), {clock.id}) ||
        !dropLine(line.id, line.billId, kVoided))
        return writeFailed();
    // The new total is known only once the line is dropped, so this check follows the writes and
    // its refusal relies on them not being committed. The 0.005 absorbs rounding: with 200 paid, a
    // total of 199.999 passes and 199.99 is refused.
    const BillHeader h = loadBill(line.billId).header;
    if (h.total + 0.005 < h.paid)
        return BillOutcome::refused(
            QStringLiteral("该单据已收 ¥%1，取消后金额将低于已收金额，请先办理退款").arg(numText(h.paid)));
    if (!logAct(QStringLiteral("取消加钟"),
                QStringLiteral("%1 · %2 · %3 分钟 · ¥%4 · %5")
                    .arg(line.room, line.tech, QString::number(line.minutes), numText(line.amount), h.no)) ||
        !txn.commit())
        return writeFailed();
    return BillOutcome::done(line.id);
}

namespace {

// The line's clock has not begun (a 加钟 still waiting): line and clock go to the new technician whole.
BillOutcome reassignWaiting(const ClockSetup &setup, const BillLine &line, const QString &tech, const QString &type)
{
    // The old technician's id is cleared along with the name, or the line would name one person
    // and point at another. The clock keeps its planned times, and the outcome carries the same
    // line id, unlike splitAt, which returns a new one.
    LineInput moved = inputOf(line);
    moved.tech = tech;
    moved.techId = 0;
    moved.clockType = type;
    const BillOutcome changed = changeLine(line.id, moved);
    if (!changed.ok())
        return deskOutcome(changed);
    if (!execBound(
            QStringLiteral("UPDATE %1 SET f_tech=?, f_clock_type=?, sys_utime=? WHERE id=?").arg(clocksTable(setup)),
            {tech, type, nowStr(), line.clockId}))
        return writeFailed();
    return BillOutcome::done(line.id);
}

// The line ends at `at` with what it served (its clock and commission; a line that served nothing leaves the
// bill), and a line split from it takes the rest for the new technician, from `at` to the old planned end.
BillOutcome splitAt(const ClockSetup &setup, const BillLine &line, const ServiceClock &clock, const QString &tech,
                    const QString &type, const QDateTime &at)
{
    // With quantity 1 over 60 minutes and a third served, the old line keeps 0.3333 and 20
    // minutes, and the new one gets 0.6667 and 40 minutes. The second quantity is the difference
    // from the rounded first, so the two add up to the original.
    const Served served = servedUntil(clock, at);
    const double keptQty = std::round(10000.0 * line.qty * served.share) / 10000.0;
    LineInput rest = inputOf(line);
    rest.tech = tech;
    rest.techId = 0;
    rest.clockType = type;
    rest.clockId = 0;
    // The discount stays with the part already served. There the amount is held at 0 or more, in
    // case the discount exceeds what the shortened line is worth.
    rest.discount = 0;
    rest.discountReason.clear();
    rest.minutes = std::max(0, clock.minutes - served.minutes);
    // When the whole planned time has been served nothing would be left; the lower limit keeps the
    // new line's quantity above zero.
    rest.qty = std::max(0.0001, std::round(10000.0 * (line.qty - keptQty)) / 10000.0);
    rest.splitFrom = line.id;
    // Stored as it is: the technician's own waiting 加钟 must not refuse the part they served.
    LineInput kept = inputOf(line);
    kept.qty = keptQty;
    kept.minutes = served.minutes;
    const bool shortened =
        served.minutes > 0
            ? updateLine(line.id, {kept, std::max(0.0, lineAmount(keptQty, line.price, line.discount))}) &&
                  recomputeBill(line.billId)
            : dropLine(line.id, line.billId, kVoided);
    if (!shortened)
        return writeFailed();
    const BillOutcome split = addLine(line.billId, rest);
    if (!split.ok())
        return deskOutcome(split);
    const BillLine after = loadLine(line.id);
    // A copy carries the amount of the shortened line into the commission, so the old technician
    // is credited for the served part only. When no minutes were served, the commission is
    // skipped.
    ServiceClock ended = clock;
    ended.amount = served.minutes > 0 ? after.amount : 0;
    const bool written =
        closeClock(setup, clock, kEnded, at) &&
        execBound(QStringLiteral("UPDATE %1 SET f_minutes=?, f_qty=?, f_amount=? WHERE id=?").arg(clocksTable(setup)),
                  {served.minutes, keptQty, ended.amount, clock.id}) &&
        (served.minutes <= 0 || writeCommission(setup, ended, ended.amount, line.item, line.price)) &&
        startLineClock(setup, loadLine(split.id), loadBill(line.billId).header.no, at, std::max(clock.planEnd, at));
    return written ? BillOutcome::done(split.id) : writeFailed();
}

// Clocks of the technician in the room before this one are over: each ended when its successor began.
bool endEarlierClocks(const ClockSetup &setup, const ServiceClock &clock, const QDateTime &now)
{
    // The full list goes to endOf with an index, since a clock's end depends on the clocks after
    // it. For example, if the 加钟 from 15:00 is handed over at 15:20, the clock before it is still
    // open and has to be ended too.
    const QList<ServiceClock> open = openClocksOfRoom(setup, clock.room);
    bool written = true;
    for (int i = 0; i < open.size(); ++i) {
        if (open.at(i).tech == clock.tech && open.at(i).id != clock.id && open.at(i).start < clock.start)
            written = written && endServedClock(setup, open.at(i), endOf(open, i, now), orderOf(setup, open.at(i)));
    }
    return written;
}

// 加钟 lines of the old technician in the room not begun yet follow the customer's new technician.
bool moveWaitingExtras(const ClockSetup &setup, const BillLine &line, const QString &tech)
{
    // The line passed in must be the copy loaded before the change, because its technician is the
    // old one searched for here. Waiting lines of other technicians in the room are left alone.
    for (const BillLine &later : runningLinesOfRoom(line.room)) {
        if (later.tech != line.tech || later.id == line.id || !isUnservedExtra(later))
            continue;
        if (!reassignWaiting(setup, later, tech, kExtra).ok())
            return false;
    }
    return true;
}

QString changeRefusal(const ClockSetup &setup, const BillLine &line, const ServiceClock &clock, const QString &tech)
{
    if (line.id == 0 || clock.state != kRunning)
        return QStringLiteral("该项目没有进行中的钟");
    if (line.tech == tech)
        return QStringLiteral("新技师与当前技师相同");
    if (openClockCount(setup, tech) > 0)
        return QStringLiteral("技师 %1 正在上钟").arg(tech);
    if (isResting(setup, tech))
        return QStringLiteral("技师 %1 已停牌，请先复牌").arg(tech);
    return QString();
}

} // namespace

// Hands a running or waiting service to another technician. The outcome's id is the line the new
// technician now has: the same line if its clock had not begun, otherwise the one split from it.
BillOutcome changeLineTech(int lineId, const QString &newTech, bool pointed)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live || !billsEnabled())
        return BillOutcome::refused(kNotLive);
    const QString tech = newTech.trimmed();
    if (tech.isEmpty())
        return BillOutcome::refused(QStringLiteral("请选择新技师"));
    SqlTransaction txn;
    if (!txn.isActive())
        return writeFailed();
    const BillLine line = loadLine(lineId);
    const ServiceClock clock = clockById(setup, line.clockId);
    const QString refusal = changeRefusal(setup, line, clock, tech);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    const QDateTime now = nowTime();
    // The change happens now, or, with the clock set back before the line's clock began, at its start.
    const QDateTime at = std::max(now, clock.start);
    // A pointed change is 点钟; otherwise a 加钟 stays a 加钟 and any other line becomes 轮钟, without
    // asking the queue whose turn it is.
    const QString type = pointed ? kPoint : (line.clockType == kExtra ? kExtra : kRound);
    // Taken from the clock as loaded, before it is closed or shortened; it is used only for the
    // log entry.
    const int served = servedUntil(clock, at).minutes;
    if (!endEarlierClocks(setup, clock, now))
        return writeFailed();
    const BillOutcome changed =
        isUnservedExtra(line) ? reassignWaiting(setup, line, tech, type) : splitAt(setup, line, clock, tech, type, at);
    if (!changed.ok())
        return changed;
    // The waiting 加钟 move first, so the old technician is released only after those clocks have
    // passed to the new one. The new technician's entry is a queue event of its own, not a turn
    // recorded as in startLines.
    if (!moveWaitingExtras(setup, line, tech) || !freeTech(setup, clock, false) ||
        !setQueue(setup, tech, kOnClock, QDateTime(), true) ||
        !recordQueueEvent(tech, queuekind::Taken, QStringLiteral("换技师"), kOnClock, QDateTime(), clock.orderNo))
        return writeFailed();
    if (!logAct(QStringLiteral("换技师"),
                QStringLiteral("%1 · %2 → %3 · 已服务 %4 分钟 · %5")
                    .arg(line.room, line.tech, tech, QString::number(served), loadBill(line.billId).header.no)) ||
        !txn.commit())
        return writeFailed();
    return changed;
}

// Moves the services whose clocks are open to another room, with their bills. Lines without an
// open clock, such as products or finished services, keep the room they were booked in.
BillOutcome moveBillRoom(const QString &from, const QString &to)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live || !billsEnabled())
        return BillOutcome::refused(kNotLive);
    if (from == to)
        return BillOutcome::refused(QStringLiteral("请选择另一个包间"));
    SqlTransaction txn;
    if (!txn.isActive())
        return writeFailed();
    const QList<BillLine> lines = runningLinesOfRoom(from);
    if (lines.isEmpty())
        return BillOutcome::refused(QStringLiteral("该包间没有进行中的钟"));
    const QString status = roomStatus(setup, to);
    if (status.isNull())
        return BillOutcome::refused(QStringLiteral("找不到包间：") + to);
    if ((status != kFree && status != kBooked) || !openClocksOfRoom(setup, to).isEmpty())
        return BillOutcome::refused(QStringLiteral("包间 %1 当前为「%2」，不能换入").arg(to, status));
    // Several lines usually share a bill, and the set makes each bill be updated and recomputed
    // once.
    QSet<int> bills;
    bool written = true;
    // Line and clock each store the room, and the clocks of a room are found through their own
    // copy. Both must change together, or the service would appear in one room and be billed in
    // the other.
    for (const BillLine &line : lines) {
        bills.insert(line.billId);
        written = written &&
                  execBound(QStringLiteral("UPDATE %1 SET f_room=?, sys_utime=? WHERE id=?").arg(linesTable()),
                            {to, nowStr(), line.id}) &&
                  execBound(QStringLiteral("UPDATE %1 SET f_room=?, sys_utime=? WHERE id=?").arg(clocksTable(setup)),
                            {to, nowStr(), line.clockId});
    }
    QStringList numbers;
    for (const int billId : std::as_const(bills)) {
        // The old room in the condition means a bill whose header names a different room keeps it;
        // its total is recomputed either way.
        written = written &&
                  execBound(QStringLiteral("UPDATE %1 SET f_room=?, sys_utime=?, sys_operator=? WHERE id=? "
                                           "AND f_room=?")
                                .arg(tableName(setup.orders)),
                            {to, nowStr(), currentUserName(), billId, from}) &&
                  recomputeBill(billId);
        numbers << loadBill(billId).header.no;
    }
    written = written && setRoomStatus(setup, from, kCleaning) && setRoomStatus(setup, to, kInUse);
    if (!written)
        return writeFailed();
    if (!logAct(QStringLiteral("换房"),
                QStringLiteral("%1 → %2 · %3 行 · %4")
                    .arg(from, to, QString::number(lines.size()), numbers.join(QStringLiteral("、")))) ||
        !txn.commit())
        return writeFailed();
    // The set cannot be empty, as a room without running lines was refused above. If the lines
    // belong to several bills, the id is that of an arbitrary one.
    return BillOutcome::done(*bills.constBegin());
}

// Needs an open bill but no running clock, so products can still be added after the services have
// ended. It makes a single addLine call without a transaction here, and leaves the price unset in
// the input.
BillOutcome addProductToRoom(const QString &room, int productId, double qty)
{
    if (!billsEnabled())
        return BillOutcome::refused(kNotLive);
    const int billId = openBillOfRoom(room);
    if (billId <= 0)
        return BillOutcome::refused(QStringLiteral("该包间没有未结账的单据"));
    LineInput in;
    in.kind = LineKind::Product;
    in.productId = productId;
    in.qty = qty;
    return addLine(billId, in);
}
