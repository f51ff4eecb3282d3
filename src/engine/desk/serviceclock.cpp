/*
 * Runs the service clocks of the rooms: it builds the board of rooms with their orders and running
 * clocks, and carries out the desk's actions on clocks, room states and the technicians' queue.
 * Actions answer with an empty string on success and with text for the desk on refusal, so callers
 * test for emptiness. They check first, then write clock, order, queue, room status and log inside
 * one SqlTransaction, and a failed step returns before the commit. With billsEnabled(), starting,
 * extending and changing technician go to the bill functions instead. Clocks whose order is
 * voided, refunded or gone are ended by releaseVoidedClocks, which the board and several actions
 * call before they rely on running clocks.
 */
#include "engine/desk/serviceclock.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/desk/actions.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/queueledger.h"
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

using namespace clockrows;

// An order counts as unpaid only while it waits for payment or is partly paid. A room without an
// order keeps no positive orderId and so is never unpaid.
bool RoomView::unpaid() const
{
    return orderId > 0 && (orderStatus == QStringLiteral("待付款") || orderStatus == QStringLiteral("部分付款"));
}

// The latest planned end over the open clocks, that is, when the whole room is done. It is an
// invalid QDateTime when nothing is open, so callers must check isValid().
QDateTime RoomView::planEnd() const
{
    QDateTime last;
    for (const ServiceClock &c : open) {
        if (!last.isValid() || c.planEnd > last)
            last = c.planEnd;
    }
    return last;
}

// The soonest moment a technician is through with all their clocks here. Each technician's latest
// end is found first, then the earliest of those. With A planned to 11:00 and again to 11:30, and
// B to 11:15, the result is 11:15: A's 11:00 does not count because A carries on. Invalid without
// open clocks.
QDateTime RoomView::nextEnd() const
{
    QHash<QString, QDateTime> lastOfTech;
    for (const ServiceClock &c : open) {
        if (!lastOfTech.contains(c.tech) || c.planEnd > lastOfTech.value(c.tech))
            lastOfTech.insert(c.tech, c.planEnd);
    }
    QDateTime soonest;
    for (const QDateTime &end : std::as_const(lastOfTech)) {
        if (!soonest.isValid() || end < soonest)
            soonest = end;
    }
    return soonest;
}

// Names come without duplicates, in the order in which their first open clock appears.
QStringList RoomView::techs() const
{
    QStringList names;
    for (const ServiceClock &c : open) {
        if (!names.contains(c.tech))
            names.append(c.tech);
    }
    return names;
}

// What the order would cost if the room's clocks stopped at `at`. A clock that raised the order's
// amount but would have served no minutes by then is taken off in full; one that has begun to
// count stays at its full amount. With an order of 300 including such an unserved clock of 100,
// the result is 200.
double RoomView::amountIfEndedAt(const QDateTime &at) const
{
    double due = amount;
    for (int i = 0; i < open.size(); ++i) {
        if (raisedTheOrder(open.at(i)) && servedUntil(open.at(i), endOf(open, i, at)).minutes <= 0)
            due -= open.at(i).amount;
    }
    return toCents(due);
}

// Reads the board in three queries (rooms, each room's latest order, all running clocks) and joins
// them in memory, rather than querying per room. Rooms come in id order, cut at limit; the list is
// empty when the setup is not live.
QList<RoomView> loadBoard(int limit)
{
    const ClockSetup setup = clockSetup();
    QList<RoomView> views;
    if (!setup.live)
        return views;
    const QString clocks = clocksTable(setup);
    const QList<QJsonObject> rooms =
        queryRows(QStringLiteral("SELECT r.*, (SELECT MAX(c.id) FROM %1 c WHERE c.f_room=r.%2) AS sys_last_clock "
                                 "FROM %3 r ORDER BY r.id LIMIT %4")
                      .arg(clocks, setup.nameColumn, tableName(setup.rooms), QString::number(limit)));
    QStringList lastIds;
    for (const QJsonObject &row : rooms) {
        // A room that never had a clock gets NULL from MAX(c.id), which is not a number, and is
        // left out here. If no room has one, the queries below are skipped, since the IN list
        // would be empty.
        if (row.value(QStringLiteral("sys_last_clock")).isDouble())
            lastIds << QString::number(static_cast<qint64>(row.value(QStringLiteral("sys_last_clock")).toDouble()));
    }
    // A clock's order: by its id, by its number only for a clock without one.
    const QString joinOrder = QStringLiteral("LEFT JOIN %1 o ON (o.id=c.f_order_id OR (IFNULL(c.f_order_id,0)=0 AND "
                                             "o.f_no=c.f_order_no))")
                                  .arg(tableName(setup.orders));
    // Both the order rows and the clock rows go through this key, so they meet in openOfOrder. It
    // is empty when the LEFT JOIN found no order.
    const auto orderKey = [](const QJsonObject &row) {
        return row.value(QStringLiteral("o_id")).isDouble()
                   ? QString::number(static_cast<qint64>(row.value(QStringLiteral("o_id")).toDouble()))
                   : QString();
    };
    QHash<QString, QJsonObject> orderOfRoom;
    QHash<QString, QList<ServiceClock>> openOfOrder;
    bool voided = false;
    if (!lastIds.isEmpty()) {
        // The room's latest clock names the room's order.
        const QList<QJsonObject> last = queryRows(
            QStringLiteral("SELECT c.f_room, o.id AS o_id, o.f_no AS o_no, o.f_member AS o_member, o.f_service AS "
                           "o_service, o.f_status AS o_status, o.f_amount AS o_amount FROM %1 c %2 WHERE c.id IN (%3)")
                .arg(clocks, joinOrder, lastIds.join(QLatin1Char(','))));
        for (const QJsonObject &row : last)
            orderOfRoom.insert(S(row.value(QStringLiteral("f_room"))), row);
        const QList<QJsonObject> running =
            queryRows(QStringLiteral("SELECT c.*, o.id AS o_id, o.f_status AS o_status FROM %1 c %2 WHERE c.f_state=%3 "
                                     "ORDER BY c.id")
                          .arg(clocks, joinOrder, q(kRunning)));
        // Clocks are gathered by order, not by room: a room then shows the running clocks of the
        // order that its latest clock names.
        for (const QJsonObject &row : running) {
            const QString status = S(row.value(QStringLiteral("o_status")));
            // A running clock with no order, or with a voided or refunded one, should not be on
            // the board; it is only noted here and dealt with once the loop is done.
            if (!row.value(QStringLiteral("o_id")).isDouble() || status == kVoided ||
                status == QStringLiteral("已退款"))
                voided = true;
            openOfOrder[orderKey(row)].append(clockFrom(row));
        }
    }
    // The rows already read are stale once clocks have been released, so the board is read again.
    // The recursion ends because released clocks no longer match kRunning, and because a failed
    // release returns 0, in which case the board is built from the rows at hand.
    if (voided && releaseVoidedClocks() > 0)
        return loadBoard(limit);

    const QString label = schemaDef().roomBoard.label;
    for (int i = 0; i < rooms.size(); ++i) {
        const QJsonObject &row = rooms.at(i);
        RoomView view;
        view.id = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
        // The fallback name uses the room's position in the list, not its id: the third row
        // becomes the label followed by "-3".
        view.name = S(row.value(setup.nameColumn), label + QStringLiteral("-") + QString::number(i + 1));
        view.status = S(row.value(setup.statusColumn), kFree);
        view.roomType = S(row.value(QStringLiteral("f_room_type")));
        const QJsonObject order = orderOfRoom.value(view.name);
        // The latest clock may have a row here without an order, as the join keeps it with a NULL
        // o_id. Such a room is shown with its status only, without order or clocks.
        if (!order.isEmpty() && order.value(QStringLiteral("o_id")).isDouble()) {
            view.orderId = static_cast<int>(order.value(QStringLiteral("o_id")).toDouble());
            view.orderNo = S(order.value(QStringLiteral("o_no")));
            view.member = S(order.value(QStringLiteral("o_member")));
            view.service = S(order.value(QStringLiteral("o_service")));
            view.orderStatus = S(order.value(QStringLiteral("o_status")));
            view.amount = numberValue(order.value(QStringLiteral("o_amount")));
            view.open = openOfOrder.value(orderKey(order));
        }
        views.append(view);
    }
    return views;
}

// This and the next two functions are for callers that hold no ClockSetup. Code in this file that
// already has one passes it to the overload instead, so that one operation works with one setup.
QList<QueueEntry> techQueue()
{
    return techQueue(clockSetup());
}

QString queueHead()
{
    return queueHead(clockSetup());
}

CommissionRate commissionRate(const QString &clockType)
{
    return commissionRate(clockSetup(), clockType);
}

namespace {

// Turns a single-clock request into a bill with one line. The outcome's text has two meanings: the
// refusal when it failed, the order number when it succeeded. Hence it must not be returned on
// success, where callers expect an empty string.
QString startAsBill(const StartRequest &request, QString *orderNo)
{
    StartBill bill;
    bill.room = request.room;
    bill.member = request.member.trimmed();
    bill.memberId = request.memberId;
    bill.phone = request.phone;
    StartLine line;
    line.serviceId = request.serviceId;
    line.service = request.service;
    line.tech = request.tech;
    line.pointed = request.pointed;
    line.booked = request.booked;
    line.minutes = request.minutes;
    line.price = request.price;
    bill.lines << line;
    const BillOutcome started = startLines(bill);
    if (!started.ok())
        return started.text;
    if (orderNo)
        *orderNo = started.text;
    return QString();
}

// The line of the room's clock being served now (the latest begun), 0 without lines.
int currentLine(const QString &room)
{
    int current = 0;
    for (const BillLine &line : runningLinesOfRoom(room)) {
        if (current == 0 || !isUnservedExtra(line))
            current = line.id;
    }
    return current;
}

// Drops the text of a successful outcome, because the callers here would take any non-empty string
// for a refusal.
QString textOf(const BillOutcome &outcome)
{
    return outcome.ok() ? QString() : outcome.text;
}

} // namespace

// Opens an order and its first clock for a room. The field checks up to the price hold for both
// ways of working; the room, technician and queue checks after them belong to the path without
// bills. orderNo may be null and is filled only on success.
QString startClock(const StartRequest &request, QString *orderNo)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return kNotLive;
    const QString member = request.member.trimmed();
    const QString service = request.service.trimmed();
    const QString tech = request.tech.trimmed();
    if (member.isEmpty())
        return QStringLiteral("请填写客户/会员");
    if (service.isEmpty())
        return QStringLiteral("请选择项目/服务");
    if (tech.isEmpty())
        return QStringLiteral("请选择技师");
    if (request.minutes <= 0 || request.minutes > 600)
        return QStringLiteral("时长应在 1 到 600 分钟之间");
    if (request.price < 0 || request.price > 1e9)
        return QStringLiteral("单价不正确");
    if (billsEnabled())
        return startAsBill(request, orderNo);

    // BEGIN IMMEDIATE takes the write lock first, so two desks cannot both find the same room free.
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QString status = roomStatus(setup, request.room);
    if (status.isNull())
        return QStringLiteral("找不到包间：") + request.room;
    // A booked room may be started as well as a free one; cleaning, repair and in use are refused.
    if (status != kFree && status != QStringLiteral("预订"))
        return QStringLiteral("该包间当前为「%1」，不能起钟").arg(status);
    // The status is stored apart from the clocks and can be set by hand, so a free status alone
    // does not prove that no clock is running.
    if (!openClocksOfRoom(setup, request.room).isEmpty())
        return QStringLiteral("该包间还有进行中的钟");
    if (openClockCount(setup, tech) > 0)
        return QStringLiteral("技师 %1 正在上钟").arg(tech);
    if (isResting(setup, tech))
        return QStringLiteral("技师 %1 已停牌，请先复牌").arg(tech);

    // Only the technician at the head of the queue can be taken in turn. If A is the head,
    // choosing B counts as pointed even when the request does not say so. The head must be read
    // before recordTurn and setQueue change the queue.
    const bool pointed = request.pointed || tech != queueHead(setup);
    const QString type = pointed ? kPoint : kRound;
    QString no = autoCode(setup.orders, fieldObject(setup.orders, QStringLiteral("no")));
    // Without a number from autoCode the order still needs one, as the clock and the log carry it;
    // the time to the second serves instead.
    if (no.isEmpty())
        no = QStringLiteral("DJ") + nowTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QDateTime now = nowTime();
    // Each step runs only if the one before it succeeded, so `written` ends up false at the first
    // failure and nothing is committed. One clock is sold here, so the amount equals the price and
    // qty and hours are 1.
    bool written = recordTurn(setup, tech, type, request.booked, no) &&
                   insertInto(setup.orders, {{QStringLiteral("no"), no},
                                             {QStringLiteral("date"), dayStr()},
                                             {QStringLiteral("member"), member},
                                             {QStringLiteral("phone"), request.phone.trimmed()},
                                             {QStringLiteral("amount"), toCents(request.price)},
                                             {QStringLiteral("status"), QStringLiteral("待付款")},
                                             {QStringLiteral("operator"), currentUserName()},
                                             {QStringLiteral("service"), service},
                                             {QStringLiteral("price"), toCents(request.price)},
                                             {QStringLiteral("qty"), 1},
                                             {QStringLiteral("duration"), request.minutes},
                                             {QStringLiteral("tech"), tech},
                                             {QStringLiteral("room"), request.room},
                                             {QStringLiteral("hours"), 1}});
    // The clock holds the new order's id, the link its commission and the order's void follow.
    const int orderId = written ? countSql(QStringLiteral("SELECT last_insert_rowid()")) : 0;
    // The order's id had to be read before this point, since insertClock adds a row and
    // last_insert_rowid() would then name the clock. The planned end is the start plus the
    // minutes: 60 minutes from 14:00 gives 15:00.
    written = written &&
              insertClock(setup, orderId, no, request.room, tech, type, now, now.addSecs(request.minutes * 60LL),
                          request.minutes, toCents(request.price), 1, request.price) &&
              setRoomStatus(setup, request.room, kInUse) && setQueue(setup, tech, kOnClock, QDateTime(), true);
    if (!written)
        return failureMessage(kWriteFailed);
    // The log is written before the commit, so an action and its entry are stored together or not
    // at all.
    if (!logAct(QStringLiteral("起钟"), QStringLiteral("%1 · %2 · %3 · %4%5 · %6 分钟 · %7")
                                            .arg(request.room, member, service, tech,
                                                 pointed ? QStringLiteral("（点钟）") : QStringLiteral("（轮钟）"),
                                                 QString::number(request.minutes), no)))
        return failureMessage(kWriteFailed);
    if (!txn.commit())
        return failureMessage(kWriteFailed);
    if (orderNo)
        *orderNo = no;
    return QString();
}

// Adds a further clock behind those running in the room, for the technician of the last one, and
// raises the order by its price. Zero or negative minutes ask for the default length, which is why
// only the upper limit is refused.
QString addClock(const QString &room, int minutes)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return kNotLive;
    if (minutes > 600)
        return QStringLiteral("加钟时长应在 1 到 600 分钟之间");
    // Done first so that time is not added to a clock whose order has been voided meanwhile.
    releaseVoidedClocks();
    if (billsEnabled()) {
        const QList<BillLine> running = runningLinesOfRoom(room);
        if (running.isEmpty())
            return QStringLiteral("该包间没有进行中的钟");
        return textOf(addExtraClock(running.last().id, minutes));
    }
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QList<ServiceClock> open = openClocksOfRoom(setup, room);
    if (open.isEmpty())
        return QStringLiteral("该包间没有进行中的钟");
    const ServiceClock &last = open.last();
    const QJsonObject order = orderOf(setup, last);
    // The price and the totals to raise live in the order, so an added clock cannot be written
    // without it.
    if (order.isEmpty())
        return QStringLiteral("找不到该钟的单据");
    const int orderId = idOf(order);
    const QString orderNo = S(order.value(QStringLiteral("f_no")), last.orderNo);
    // The first clock of the order gives the length of one clock of the service.
    const int base = static_cast<int>(std::lround(
        numberValue(scalar(QStringLiteral("SELECT f_minutes FROM %1 WHERE %2 AND f_clock_type<>%3 ORDER BY id LIMIT 1")
                               .arg(clocksTable(setup), sameOrder(last), q(kExtra)),
                           QStringLiteral("0")))));
    // The default is one clock of the service, or 60 minutes when the order gives no usable
    // length.
    if (minutes <= 0)
        minutes = base > 0 ? base : 60;
    // The price follows the length: with a base of 60 and a price of 200, 30 minutes are a share
    // of 0.5 and cost 100. Without a base there is nothing to divide by, and the full price is
    // charged whatever the minutes.
    const double share = base > 0 ? static_cast<double>(minutes) / base : 1.0;
    const double price = numberValue(order.value(QStringLiteral("f_price")));
    const double amount = toCents(price * share);
    // An added clock begins when the latest open one is planned to end. If that is 15:00 and it is
    // 14:40, it starts at 15:00; if all planned ends have passed, it starts now.
    QDateTime start = nowTime();
    for (const ServiceClock &c : open) {
        if (c.planEnd > start)
            start = c.planEnd;
    }
    // The order's totals grow by exactly what the new clock holds, in the same transaction, so
    // order and clocks keep agreeing. IFNULL lets an empty column count as zero; otherwise NULL
    // plus a number would stay NULL.
    const bool written =
        insertClock(setup, orderId, orderNo, room, last.tech, kExtra, start, start.addSecs(minutes * 60LL), minutes,
                    price, toCents(share), amount) &&
        execBound(QStringLiteral("UPDATE %1 SET f_hours=IFNULL(f_hours,0)+?, f_qty=IFNULL(f_qty,0)+?, "
                                 "f_duration=IFNULL(f_duration,0)+?, f_amount=ROUND(IFNULL(f_amount,0)+?,2), "
                                 "sys_utime=?, sys_operator=? WHERE id=?")
                      .arg(tableName(setup.orders)),
                  {toCents(share), toCents(share), minutes, amount, nowStr(), currentUserName(), orderId});
    if (!written)
        return failureMessage(kWriteFailed);
    if (!logAct(QStringLiteral("加钟"), QStringLiteral("%1 · %2 · %3 分钟 · ¥%4 · %5")
                                            .arg(room, last.tech, QString::number(minutes), numText(amount), orderNo)))
        return failureMessage(kWriteFailed);
    return txn.commit() ? QString() : failureMessage(kWriteFailed);
}

// Splits the clock being served in two: the old technician keeps the minutes and money served so
// far, the new one gets the rest in a new clock. The order's amount is not touched.
QString changeTech(const QString &room, const QString &newTech, bool pointed)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return kNotLive;
    const QString tech = newTech.trimmed();
    if (tech.isEmpty())
        return QStringLiteral("请选择新技师");
    releaseVoidedClocks();
    if (billsEnabled()) {
        const int line = currentLine(room);
        if (line <= 0)
            return QStringLiteral("该包间没有进行中的钟");
        return textOf(changeLineTech(line, tech, pointed));
    }
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QList<ServiceClock> open = openClocksOfRoom(setup, room);
    if (open.isEmpty())
        return QStringLiteral("该包间没有进行中的钟");
    const QDateTime now = nowTime();
    // The clock being served now; later added clocks move to the new technician whole.
    int current = 0;
    // Picks the last clock that has begun, or the first if none has. This needs the open clocks in
    // order of their start.
    for (int i = 0; i < open.size(); ++i) {
        if (open.at(i).start <= now)
            current = i;
    }
    const ServiceClock running = open.at(current);
    // Must come before the busy check: the current technician has an open clock and would
    // otherwise be refused as busy, with a misleading reason.
    if (running.tech == tech)
        return QStringLiteral("新技师与当前技师相同");
    if (openClockCount(setup, tech) > 0)
        return QStringLiteral("技师 %1 正在上钟").arg(tech);
    if (isResting(setup, tech))
        return QStringLiteral("技师 %1 已停牌，请先复牌").arg(tech);

    const QJsonObject order = orderOf(setup, running);
    const int orderId = running.orderId > 0 ? running.orderId : idOf(order);
    // The change happens now, or, with the clock set back before the running clock began, at its start.
    const QDateTime at = std::max(now, running.start);
    // If a 60-minute clock of 300 has served 20 minutes with a share of one third, `kept` is 100
    // and `rest` 40, and the new clock gets the remaining 200. As it is given running.amount -
    // kept, the two parts add up to the old amount without a rounding gap. An overrun clock leaves
    // a rest of 0, not a negative one.
    const Served served = servedUntil(running, at);
    const double kept = toCents(running.amount * served.share);
    const int servedMinutes = served.minutes;
    const int rest = std::max(0, running.minutes - servedMinutes);
    // An added clock stays an added clock unless the new technician was pointed. Any other becomes
    // a turn clock, even if the old technician had been pointed.
    const QString type = pointed ? kPoint : (running.type == kExtra ? kExtra : kRound);
    const QString oldTech = running.tech;
    // The order lists everyone who served it, so the new name is appended and the old ones stay.
    // Skipping empty parts keeps an empty column from producing a blank first name.
    QStringList techs = S(order.value(QStringLiteral("f_tech"))).split(QStringLiteral("、"), Qt::SkipEmptyParts);
    if (!techs.contains(tech))
        techs.append(tech);

    // Clocks before the running one are over: they end when their successor began, with their commission.
    bool written = true;
    for (int i = 0; i < current; ++i)
        written = written && endServedClock(setup, open.at(i), endOf(open, i, now), order);
    // The new clock keeps the old planned end, so the customer's time does not change.
    written =
        written &&
        execBound(QStringLiteral("UPDATE %1 SET f_state=?, f_end_at=?, f_end_time=?, f_minutes=?, f_amount=?, "
                                 "sys_utime=?, sys_operator=? WHERE id=?")
                      .arg(clocksTable(setup)),
                  {kEnded, stamp(at), at.toString(QStringLiteral("HH:mm")), servedMinutes, kept, nowStr(),
                   currentUserName(), running.id}) &&
        (servedMinutes <= 0 || writeCommission(setup, running, kept, S(order.value(QStringLiteral("f_service"))),
                                               numberValue(order.value(QStringLiteral("f_price"))))) &&
        insertClock(setup, orderId, running.orderNo, room, tech, type, at, std::max(running.planEnd, at), rest,
                    numberValue(order.value(QStringLiteral("f_price"))), 0, running.amount - kept) &&
        execBound(QStringLiteral("UPDATE %1 SET f_tech=?, sys_utime=? WHERE f_room=? AND f_state=? AND f_start_at>?")
                      .arg(clocksTable(setup)),
                  {tech, nowStr(), room, kRunning, stamp(at)}) &&
        execBound(QStringLiteral("UPDATE %1 SET f_tech=?, sys_utime=?, sys_operator=? WHERE id=?")
                      .arg(tableName(setup.orders)),
                  {techs.join(QStringLiteral("、")), nowStr(), currentUserName(), orderId});
    written =
        written && freeTech(setup, running, false) && setQueue(setup, tech, kOnClock, QDateTime(), true) &&
        recordQueueEvent(tech, queuekind::Taken, QStringLiteral("换技师"), kOnClock, QDateTime(), running.orderNo);
    if (!written)
        return failureMessage(kWriteFailed);
    if (!logAct(QStringLiteral("换技师"),
                QStringLiteral("%1 · %2 → %3 · 已服务 %4 分钟 · %5")
                    .arg(room, oldTech, tech, QString::number(servedMinutes), running.orderNo)))
        return failureMessage(kWriteFailed);
    return txn.commit() ? QString() : failureMessage(kWriteFailed);
}

// One board operation in one transaction with its log entry: committed when `work` refuses nothing.
template <typename Work> QString inClockRun(Work work)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return kNotLive;
    // A clock of an order voided since the board last looked is over, and earns nothing, before any work on it.
    releaseVoidedClocks();
    // Opened only after the release above, so a refusal by `work` does not in itself undo the
    // ending of voided clocks. Whatever `work` wrote before refusing is left uncommitted.
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QString refusal = work(setup);
    if (!refusal.isEmpty())
        return refusal;
    return txn.commit() ? QString() : failureMessage(kWriteFailed);
}

// Ends every open clock of the room, frees its technicians and sends the room to cleaning. It
// takes no payment; checkoutRoom calls it before paying.
QString endClocks(const QString &room)
{
    return inClockRun([&room](const ClockSetup &setup) -> QString {
        const QString status = roomStatus(setup, room);
        if (status.isNull())
            return QStringLiteral("找不到包间：") + room;
        const QList<ServiceClock> open = openClocksOfRoom(setup, room);
        if (open.isEmpty()) {
            // A room marked in use by hand, without clocks, is simply released.
            if (status != kInUse)
                return QStringLiteral("该包间没有进行中的钟");
            if (!setRoomStatus(setup, room, kCleaning))
                return failureMessage(kWriteFailed);
            if (!logAct(QStringLiteral("下钟"), room))
                return failureMessage(kWriteFailed);
            return QString();
        }
        const QDateTime now = nowTime();
        QHash<QString, QJsonObject> orderOfClock;
        bool written = true;
        QStringList orders;
        for (int i = 0; i < open.size(); ++i) {
            const ServiceClock &clock = open.at(i);
            // The condition that finds a clock's order doubles as its key, so clocks sharing an
            // order read it once and its number appears once in the log.
            const QString key = sameOrder(clock);
            if (!orderOfClock.contains(key)) {
                const QJsonObject order = orderOf(setup, clock);
                orderOfClock.insert(key, order);
                orders.append(S(order.value(QStringLiteral("f_no")), clock.orderNo));
            }
            // Each clock gets its own end from endOf, because clocks that follow one another in
            // the room must not all be counted as served until now.
            written = written && endServedClock(setup, clock, endOf(open, i, now), orderOfClock.value(key));
        }
        // Freeing waits until all clocks of the room are closed, and happens once per technician:
        // someone with a main and an added clock here must not be freed twice.
        QSet<QString> freed;
        for (const ServiceClock &clock : open) {
            if (freed.contains(clock.tech))
                continue;
            freed.insert(clock.tech);
            written = written && freeTech(setup, clock, false);
        }
        written = written && setRoomStatus(setup, room, kCleaning);
        if (!written)
            return failureMessage(kWriteFailed);
        if (!logAct(QStringLiteral("下钟"),
                    QStringLiteral("%1 · %2 · %3 个钟 · %4")
                        .arg(room, techList(open), QString::number(open.size()), orders.join(QStringLiteral("、")))))
            return failureMessage(kWriteFailed);
        return QString();
    });
}

// Ends the clocks and takes the payment as one operation: if the payment is refused, the outer
// transaction is not committed, so the clocks are not left ended without it. endClocks opens its
// own SqlTransaction within this one, so the class has to support nesting.
QString checkoutRoom(const QString &room, int orderId, const QString &payType)
{
    return inClockRun([&](const ClockSetup &setup) -> QString {
        // endClocks refuses a room in which nothing runs, so it is skipped there; an order whose
        // clocks have already ended can still be paid.
        if (!openClocksOfRoom(setup, room).isEmpty()) {
            const QString refused = endClocks(room);
            if (!refused.isEmpty())
                return refused;
        }
        const ActionOutcome paid = checkoutOrder(orderId, payType);
        // An empty text must not be passed on, as inClockRun would take it for success and commit.
        if (!paid.ok())
            return paid.text.isEmpty() ? kWriteFailed : paid.text;
        return QString();
    });
}

// Leads only from cleaning to free. An unknown room has no status and so gets the same refusal.
QString finishCleaning(const QString &room)
{
    return inClockRun([&room](const ClockSetup &setup) -> QString {
        if (roomStatus(setup, room) != kCleaning)
            return QStringLiteral("该包间不在清洁中");
        if (!setRoomStatus(setup, room, kFree))
            return failureMessage(kWriteFailed);
        if (!logAct(QStringLiteral("清洁完成"), room))
            return failureMessage(kWriteFailed);
        return QString();
    });
}

// Sets or lifts a repair or booking; passing kFree lifts whichever of the two is in place. Only
// the room's status changes here, never a clock.
QString setRoomHold(const QString &room, const QString &hold)
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return kNotLive;
    const QString repair = QStringLiteral("维修");
    const QString booked = QStringLiteral("预订");
    if (hold != repair && hold != booked && hold != kFree)
        return QStringLiteral("不支持的房态：") + hold;
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QString status = roomStatus(setup, room);
    if (status.isNull())
        return QStringLiteral("找不到包间：") + room;
    QString action;
    if (hold == kFree) {
        // Freeing is limited to these two states, so a room in use or being cleaned cannot skip
        // endClocks or finishCleaning this way.
        if (status != repair && status != booked)
            return QStringLiteral("该包间没有维修或预订");
        action = status == repair ? QStringLiteral("取消维修") : QStringLiteral("取消预订");
    } else {
        // A booking needs a free room, while a repair may also replace cleaning or a booking. A
        // room being cleaned can thus go to repair but not be booked, and one in use can take
        // neither.
        const bool allowed = status == kFree || (hold == repair && (status == kCleaning || status == booked));
        if (!allowed)
            return QStringLiteral("该包间当前为「%1」，不能设为%2").arg(status, hold);
        action = QStringLiteral("设置") + hold;
    }
    if (!setRoomStatus(setup, room, hold))
        return failureMessage(kWriteFailed);
    if (!logAct(action, room))
        return failureMessage(kWriteFailed);
    return txn.commit() ? QString() : failureMessage(kWriteFailed);
}

namespace {

// Shared body of the three queue actions. `action` both selects the branch and goes into the log
// as it stands. It needs a configured queue and the technician in the schedule rows, but not a
// live clock setup.
QString queueChange(const QString &tech, const QString &action)
{
    const ClockSetup setup = clockSetup();
    if (!setup.queue)
        return QStringLiteral("技师排班未配置轮牌");
    SqlTransaction txn;
    if (!txn.isActive())
        return failureMessage(kWriteFailed);
    const QList<QJsonObject> rows = scheduleRows(setup, tech);
    if (rows.isEmpty())
        return QStringLiteral("技师 %1 今日不在排班中").arg(tech);
    const bool busy = openClockCount(setup, tech) > 0;
    const bool resting = S(rows.first().value(QStringLiteral("qs"))) == kResting;
    bool written = false;
    if (action == QStringLiteral("置尾")) {
        if (busy || resting)
            return QStringLiteral("只有空闲的技师可以置尾");
        written = setQueue(setup, tech, kFree, nowTime(), false) &&
                  recordQueueEvent(tech, queuekind::Tail, QString(), kFree, nowTime());
    } else if (action == QStringLiteral("停牌")) {
        // A pause overwrites the queue state, so it would wipe out the on-clock state of someone
        // still serving.
        if (busy)
            return QStringLiteral("技师 %1 正在上钟，下钟后再停牌").arg(tech);
        if (resting)
            return QStringLiteral("技师 %1 已停牌").arg(tech);
        written = setQueue(setup, tech, kResting, QDateTime(), true) &&
                  recordQueueEvent(tech, queuekind::Pause, QString(), kResting, QDateTime());
    } else {
        // Any action other than the two above lands here as a resume. It writes the same state and
        // time as a move to the end, so a technician back from a pause does not regain the former
        // place.
        if (!resting)
            return QStringLiteral("技师 %1 没有停牌").arg(tech);
        written = setQueue(setup, tech, kFree, nowTime(), false) &&
                  recordQueueEvent(tech, queuekind::Resume, QString(), kFree, nowTime());
    }
    if (!written)
        return failureMessage(kWriteFailed);
    if (!logAct(action, tech))
        return failureMessage(kWriteFailed);
    return txn.commit() ? QString() : failureMessage(kWriteFailed);
}

} // namespace

QString moveToQueueEnd(const QString &tech)
{
    // The text must match the literal compared in queueChange exactly, or the call would be
    // handled as a resume.
    return queueChange(tech, QStringLiteral("置尾"));
}

QString pauseTech(const QString &tech)
{
    return queueChange(tech, QStringLiteral("停牌"));
}

QString resumeTech(const QString &tech)
{
    return queueChange(tech, QStringLiteral("复牌"));
}

// Ends running clocks whose order was voided, refunded or cannot be found, and returns how many. 0
// means nothing to do as well as a failed write; callers carry on in both cases, and the clocks
// are found again at the next call.
int releaseVoidedClocks()
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return 0;
    SqlTransaction txn;
    if (!txn.isActive())
        return 0;
    // Read inside the transaction, so the clocks chosen are still running when they are closed.
    // The LEFT JOIN is what makes clocks without an order visible, as rows with a NULL o.id.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT c.* FROM %1 c LEFT JOIN %2 o ON (o.id=c.f_order_id OR "
                                 "(IFNULL(c.f_order_id,0)=0 AND o.f_no=c.f_order_no)) WHERE c.f_state=%3 AND (o.id IS "
                                 "NULL OR o.f_status IN ('已作废','已退款')) ORDER BY c.id")
                      .arg(clocksTable(setup), tableName(setup.orders), q(kRunning)));
    if (rows.isEmpty())
        return 0;
    const QDateTime now = nowTime();
    QList<ServiceClock> clocks;
    bool written = true;
    for (const QJsonObject &row : rows) {
        const ServiceClock clock = clockFrom(row);
        clocks.append(clock);
        // Ended now, it shows the minutes it served.
        const QDateTime end = std::max(now, clock.start);
        written = written && closeClock(setup, clock, kVoided, end) &&
                  execBound(QStringLiteral("UPDATE %1 SET f_minutes=? WHERE id=?").arg(clocksTable(setup)),
                            {servedUntil(clock, end).minutes, clock.id});
    }
    // Runs after all the clocks are closed, so the counts below see only those that go on. The
    // sets make sure that a technician, room or order shared by several clocks is handled and
    // logged once.
    QSet<QString> rooms, techs, orders;
    for (const ServiceClock &clock : std::as_const(clocks)) {
        // A technician who still has a running clock on another order stays on the clock.
        if (!techs.contains(clock.tech) && openClockCount(setup, clock.tech) == 0)
            written = written && setQueue(setup, clock.tech, kFree, QDateTime(), true) &&
                      recordQueueEvent(clock.tech, queuekind::Back, kVoided, kFree, QDateTime(), clock.orderNo);
        techs.insert(clock.tech);
        // The room goes to cleaning only if nothing else runs in it and it is still marked in use;
        // a status set otherwise in the meantime is kept.
        if (!rooms.contains(clock.room) && openClocksOfRoom(setup, clock.room).isEmpty() &&
            roomStatus(setup, clock.room) == kInUse)
            written = written && setRoomStatus(setup, clock.room, kCleaning);
        rooms.insert(clock.room);
        if (!orders.contains(clock.orderNo))
            written =
                written && logAct(QStringLiteral("作废单据下钟"), clock.room + QStringLiteral(" · ") + clock.orderNo);
        orders.insert(clock.orderNo);
    }
    // A failure must report 0 even though clocks were found, or loadBoard would read the board
    // again and again.
    if (!written || !txn.commit())
        return 0;
    return static_cast<int>(clocks.size());
}
