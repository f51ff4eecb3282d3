/*
 * Holds the database side of the room board's service clocks: opening and ending them, the
 * commission they earn, room status and the technicians' queue. clockSetup resolves the modules
 * once, and the functions in clockrows take that setup to find their tables and to see which parts
 * are in use. An ending clock passes through endServedClock, which works out the served share,
 * closes the row and then either writes commission or takes an unserved added clock off the order.
 * The queue is not stored as a list: techQueue derives it from today's schedule rows and the
 * running clocks at each call. Writes report success as a bool and are chained, so a failure stops
 * the later steps but does not undo the earlier ones; a caller that needs all or nothing must hold
 * the transaction.
 */
#include "engine/desk/clockrows.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/bill/commission.h"
#include "engine/bill/stock.h"
#include "engine/desk/queueledger.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

using namespace clockrows;

ClockSetup clockSetup()
{
    ClockSetup setup;
    const RoomBoardDef &board = schemaDef().roomBoard;
    setup.rooms = findModule(board.module);
    setup.clocks = findModule(board.clocks);
    setup.orders = findModule(board.orders);
    setup.techs = findModule(board.techs);
    setup.commission = findModule(board.commission);
    setup.rules = findModule(board.rules);
    const QString &nameKey = board.field;
    const QString &statusKey = board.status;
    setup.nameColumn = QStringLiteral("f_") + nameKey;
    setup.statusColumn = QStringLiteral("f_") + statusKey;
    // The board is live only when rooms, clocks and orders have all the fields listed here. Fields
    // used elsewhere but not listed, such as the clock's order_id, are not checked at this point.
    setup.live =
        hasFields(setup.rooms, {nameKey, statusKey}) &&
        hasFields(setup.clocks, {QStringLiteral("order_no"), QStringLiteral("room"), QStringLiteral("tech"),
                                 QStringLiteral("clock_type"), QStringLiteral("minutes"), QStringLiteral("start_at"),
                                 QStringLiteral("plan_end"), QStringLiteral("end_at"), QStringLiteral("state"),
                                 QStringLiteral("amount"), QStringLiteral("end_time")}) &&
        hasFields(setup.orders,
                  {QStringLiteral("no"), QStringLiteral("member"), QStringLiteral("service"), QStringLiteral("amount"),
                   QStringLiteral("status"), QStringLiteral("price"), QStringLiteral("room"), QStringLiteral("tech"),
                   QStringLiteral("hours"), QStringLiteral("qty"), QStringLiteral("duration")});
    // The queue is an extra on a live board: without these schedule fields clocks still run,
    // setQueue succeeds without writing and techQueue is empty.
    setup.queue = setup.live && hasFields(setup.techs, {QStringLiteral("date"), QStringLiteral("name"),
                                                        QStringLiteral("queue_state"), QStringLiteral("queue_time")});
    // An emptied module is the off switch the later functions test: writeCommission then succeeds
    // without writing anything.
    if (!hasFields(setup.commission, {QStringLiteral("name"), QStringLiteral("amount"), QStringLiteral("commission")}))
        setup.commission = QJsonObject();
    // Without usable rules commissionRate hands back a default CommissionRate instead of running a
    // query on missing columns.
    if (!hasFields(setup.rules, {QStringLiteral("ctype"), QStringLiteral("rate")}))
        setup.rules = QJsonObject();
    return setup;
}

bool pointClockMovesToEnd()
{
    return cfg(QStringLiteral("queue_point_to_end"), QStringLiteral("0")) == QStringLiteral("1");
}

namespace clockrows {

bool hasFields(const QJsonObject &module, const QStringList &keys)
{
    // Tested first, so a module the schema does not have fails here and its definition is never
    // looked up.
    if (module.isEmpty())
        return false;
    const ModuleDef &def = moduleDefOf(module);
    return std::all_of(keys.begin(), keys.end(), [&def](const QString &k) { return def.hasField(k); });
}

QString stamp(const QDateTime &time)
{
    // Year first and fixed width, so comparing two stamps as text gives their order in time; ORDER
    // BY f_start_at and the sort in techQueue rely on that.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseStamp(const QJsonValue &value)
{
    const QString text = S(value);
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Accepts stamps without seconds as well; text in neither form gives an invalid time, which
    // callers must test before using it as a moment.
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return time;
}

// Inserts the values whose keys are fields of the module, stamped like a saved record.
bool insertInto(const QJsonObject &module, const QVariantMap &values)
{
    const ModuleDef &def = moduleDefOf(module);
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Skipping unknown keys lets callers pass their full set of values to a module that lacks
        // some of the fields. The key is tested bare, and the column gets the "f_" prefix.
        if (!def.hasField(it.key()))
            continue;
        columns << QStringLiteral("f_") + it.key();
        marks << QStringLiteral("?");
        bound << it.value();
    }
    // Read once, so a new row's creation and update times are equal.
    const QString now = nowStr();
    columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    marks << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("?");
    bound << now << now << currentUserName();
    return execBound(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                         .arg(tableName(module), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                     bound);
}

ServiceClock clockFrom(const QJsonObject &row)
{
    ServiceClock c;
    c.id = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
    c.orderNo = S(row.value(QStringLiteral("f_order_no")));
    c.orderId = static_cast<int>(numberValue(row.value(QStringLiteral("f_order_id"))));
    c.room = S(row.value(QStringLiteral("f_room")));
    c.tech = S(row.value(QStringLiteral("f_tech")));
    c.type = S(row.value(QStringLiteral("f_clock_type")));
    c.state = S(row.value(QStringLiteral("f_state")));
    c.start = parseStamp(row.value(QStringLiteral("f_start_at")));
    c.planEnd = parseStamp(row.value(QStringLiteral("f_plan_end")));
    // Rounded rather than cut, so a stored 59.6 becomes 60 minutes.
    c.minutes = static_cast<int>(std::lround(numberValue(row.value(QStringLiteral("f_minutes")))));
    c.qty = numberValue(row.value(QStringLiteral("f_qty")));
    c.amount = numberValue(row.value(QStringLiteral("f_amount")));
    return c;
}

QString clocksTable(const ClockSetup &setup)
{
    return tableName(setup.clocks);
}

QList<ServiceClock> openClocksOfRoom(const ClockSetup &setup, const QString &room)
{
    QList<ServiceClock> list;
    // The order by start, then id, is what endOf needs: it looks for a clock's successor further
    // down this list.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE f_room=%2 AND f_state=%3 ORDER BY f_start_at, id")
                      .arg(clocksTable(setup), q(room), q(kRunning)));
    for (const QJsonObject &row : rows)
        list.append(clockFrom(row));
    return list;
}

// The clocks of the order a clock belongs to, as a condition on the clocks table: by the order's id, by its
// number only for a clock written before clocks carried the id.
QString sameOrder(const ServiceClock &clock)
{
    if (clock.orderId > 0)
        return QStringLiteral("f_order_id=%1").arg(clock.orderId);
    // The brackets keep both tests together when the text is joined to further conditions. The
    // test for a missing id keeps out clocks that carry the id of another order with the same
    // number.
    return QStringLiteral("(IFNULL(f_order_id,0)=0 AND f_order_no=%1)").arg(q(clock.orderNo));
}

QJsonObject orderOf(const ClockSetup &setup, const ServiceClock &clock)
{
    // Chooses by id or number just as sameOrder does, so a clock finds the same order from both
    // sides. An empty object means no order matched.
    const QString where = clock.orderId > 0 ? QStringLiteral("id=%1").arg(clock.orderId)
                                            : QStringLiteral("f_no=%1").arg(q(clock.orderNo));
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1").arg(tableName(setup.orders), where));
    return rows.isEmpty() ? QJsonObject() : rows.first();
}

int idOf(const QJsonObject &order)
{
    return static_cast<int>(numberValue(order.value(QStringLiteral("id"))));
}

// The room's status, or a null text when there is no such room.
QString roomStatus(const ClockSetup &setup, const QString &room)
{
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT %1 AS s FROM %2 WHERE %3=%4 LIMIT 1")
                      .arg(setup.statusColumn, tableName(setup.rooms), setup.nameColumn, q(room)));
    if (rows.isEmpty())
        return QString();
    // The kFree fallback keeps a room without a status apart from a missing room, which gave the
    // null text above.
    return S(rows.first().value(QStringLiteral("s")), kFree);
}

bool setRoomStatus(const ClockSetup &setup, const QString &room, const QString &status)
{
    // Table and column names cannot be bound as parameters, so they are put into the text while
    // the values are bound. The room is matched by name, so rows sharing a name change together.
    return execBound(QStringLiteral("UPDATE %1 SET %2=?, sys_utime=?, sys_operator=? WHERE %3=?")
                         .arg(tableName(setup.rooms), setup.statusColumn, setup.nameColumn),
                     {status, nowStr(), currentUserName(), room});
}

int openClockCount(const ClockSetup &setup, const QString &tech)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f_tech=%2 AND f_state=%3")
                        .arg(clocksTable(setup), q(tech), q(kRunning)));
}

// Today's schedule rows of a technician, with their queue state; empty when not on duty.
QList<QJsonObject> scheduleRows(const ClockSetup &setup, const QString &tech)
{
    if (!setup.queue)
        return {};
    // IFNULL matters here: in SQL a NULL shift compared with '休息' gives NULL, which would drop a
    // technician whose shift or status was never filled in.
    return queryRows(QStringLiteral("SELECT id, f_queue_state AS qs, f_queue_time AS qt FROM %1 WHERE f_date=%2 "
                                    "AND f_name=%3 AND IFNULL(f_shift,'')<>'休息' AND IFNULL(f_status,'')<>'请假' "
                                    "ORDER BY id")
                         .arg(tableName(setup.techs), q(dayStr()), q(tech)));
}

bool setQueue(const ClockSetup &setup, const QString &tech, const QString &state, const QDateTime &since,
              bool keepSince)
{
    // No queue counts as success, because callers chain this with other writes and a false would
    // stop them.
    if (!setup.queue)
        return true;
    const QString table = tableName(setup.techs);
    // Leaves f_queue_time alone, so the technician keeps the place that time gives among the free
    // ones.
    if (keepSince)
        return execBound(
            QStringLiteral("UPDATE %1 SET f_queue_state=?, sys_utime=? WHERE f_date=? AND f_name=?").arg(table),
            {state, nowStr(), dayStr(), tech});
    // An invalid `since` is stored as an empty text, which techQueue reads as waiting since the
    // start of the shift.
    return execBound(
        QStringLiteral("UPDATE %1 SET f_queue_state=?, f_queue_time=?, sys_utime=? WHERE f_date=? AND f_name=?")
            .arg(table),
        {state, since.isValid() ? stamp(since) : QString(QLatin1String("")), nowStr(), dayStr(), tech});
}

bool isResting(const ClockSetup &setup, const QString &tech)
{
    const QList<QJsonObject> rows = scheduleRows(setup, tech);
    // Looks at the first row by id, the same one techQueue keeps for a technician with several
    // rows today. Someone not on duty is not resting.
    return !rows.isEmpty() && S(rows.first().value(QStringLiteral("qs"))) == kResting;
}

// A technician coming off the clocks of one order: back to the queue, at its end unless every clock was a 点钟
// (or an added one) and the shop keeps such technicians in their place.
bool freeTech(const ClockSetup &setup, const ServiceClock &clock, bool keepPlace)
{
    const QString &tech = clock.tech;
    // A caller that has already decided to keep the place skips the count. Otherwise one clock of
    // another type on this order is enough to lose it: a 轮钟 followed by a 加钟 gives rounds = 1, and
    // the technician goes to the end.
    if (!keepPlace) {
        const int rounds = countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND f_tech=%3 AND "
                                                   "f_clock_type NOT IN (%4,%5)")
                                        .arg(clocksTable(setup), sameOrder(clock), q(tech), q(kPoint), q(kExtra)));
        keepPlace = rounds == 0 && !pointClockMovesToEnd();
    }
    // The queue row is written before the ledger event, and a failure there leaves the event out.
    // With the place kept, the event gets an invalid time, as no new waiting time begins.
    return setQueue(setup, tech, kFree, nowTime(), keepPlace) &&
           recordQueueEvent(tech, queuekind::Back, clock.type, kFree, keepPlace ? QDateTime() : nowTime(),
                            clock.orderNo);
}

// The fixed part of a rule is per whole clock: a clock that is a share of one (added minutes, the part served
// before a change of technician) earns that share of it.
bool writeCommission(const ClockSetup &setup, const ServiceClock &clock, double amount, const QString &service,
                     double price)
{
    // A shop without a commission module still has to be able to end clocks, so this is a success.
    if (setup.commission.isEmpty())
        return true;
    // Amount 100 at price 200 gives 0.5, and 300 at 200 is held at 1. Without a price there is
    // nothing to divide by, so an amount above zero counts as one whole clock.
    const double share = price > 0 ? std::clamp(amount / price, 0.0, 1.0) : (amount > 0 ? 1.0 : 0.0);
    // A clock of a bill line earns by the rule that fits its line.
    const int lineId = clock.id > 0 && billsEnabled() ? lineOfClock(clock.id) : 0;
    if (lineId > 0) {
        BillLine line = loadLine(lineId);
        // The commission goes to whoever served this clock, which may differ from the technician
        // stored on the line; only the loaded copy changes here.
        line.tech = clock.tech;
        const BillHeader header = loadBill(line.billId).header;
        return writeLineCommission(header, line, amount, share, clock.id) &&
               takeConsumables(header, line, share, clock.id);
    }
    // Rules are looked up by clock type plus "提成", for example "轮钟提成"; commissionRate expects that
    // ending.
    const CommissionRate rate = commissionRate(setup, clock.type + QStringLiteral("提成"));
    // With amount 100, rate 30, fixed part 10 and share 0.5 this is 30 + 5 = 35. The amount is
    // already the served part, so the share applies to the fixed part alone.
    const double commission = toCents(amount * rate.rate / 100.0 + rate.fixed * share);
    return insertInto(setup.commission,
                      {{QStringLiteral("date"), dayStr()},
                       {QStringLiteral("name"), clock.tech},
                       {QStringLiteral("item"), service + QStringLiteral(" · ") + clock.type},
                       {QStringLiteral("amount"), toCents(amount)},
                       {QStringLiteral("rate"), rate.rate},
                       {QStringLiteral("commission"), commission},
                       {QStringLiteral("settle"), QStringLiteral("未结算")},
                       {QStringLiteral("order_no"), clock.orderNo},
                       {QStringLiteral("clock_type"), clock.type},
                       {QStringLiteral("order_id"), clock.orderId > 0 ? QVariant(clock.orderId) : QVariant()},
                       {QStringLiteral("clock_id"), clock.id},
                       {QStringLiteral("line_id"),
                        billsEnabled() && lineOfClock(clock.id) > 0 ? QVariant(lineOfClock(clock.id)) : QVariant()}});
}

bool insertClock(const ClockSetup &setup, int orderId, const QString &orderNo, const QString &room, const QString &tech,
                 const QString &type, const QDateTime &start, const QDateTime &planEnd, int minutes, double price,
                 double qty, double amount)
{
    // The row starts out running, with its end still empty and end_time holding the planned end
    // until closeClock puts the real one there. The date is that of the start, so a clock running
    // past midnight stays on the day it began.
    return insertInto(setup.clocks, {{QStringLiteral("order_no"), orderNo},
                                     {QStringLiteral("order_id"), orderId > 0 ? QVariant(orderId) : QVariant()},
                                     {QStringLiteral("room"), room},
                                     {QStringLiteral("tech"), tech},
                                     {QStringLiteral("clock_type"), type},
                                     {QStringLiteral("minutes"), minutes},
                                     {QStringLiteral("start_at"), stamp(start)},
                                     {QStringLiteral("plan_end"), stamp(planEnd)},
                                     {QStringLiteral("end_at"), QString(QLatin1String(""))},
                                     {QStringLiteral("state"), kRunning},
                                     {QStringLiteral("qty"), qty},
                                     {QStringLiteral("unit"), QStringLiteral("钟")},
                                     {QStringLiteral("price"), price},
                                     {QStringLiteral("amount"), toCents(amount)},
                                     {QStringLiteral("date"), start.toString(QStringLiteral("yyyy-MM-dd"))},
                                     {QStringLiteral("start_time"), start.toString(QStringLiteral("HH:mm"))},
                                     {QStringLiteral("end_time"), planEnd.toString(QStringLiteral("HH:mm"))}});
}

bool closeClock(const ClockSetup &setup, const ServiceClock &clock, const QString &state, const QDateTime &at)
{
    // Sets only the state and the end; minutes, quantity and amount keep their values until
    // endServedClock adjusts them.
    return execBound(QStringLiteral("UPDATE %1 SET f_state=?, f_end_at=?, f_end_time=?, sys_utime=?, sys_operator=? "
                                    "WHERE id=?")
                         .arg(clocksTable(setup)),
                     {state, stamp(at), at.toString(QStringLiteral("HH:mm")), nowStr(), currentUserName(), clock.id});
}

// Clocks of a room run one after another: one that has a successor ended when the successor began (or ends
// now, if that is earlier); the last one ends now. None ends before it began.
QDateTime endOf(const QList<ServiceClock> &open, int i, const QDateTime &now)
{
    const QDateTime start = open.at(i).start;
    // Only a later clock of the same technician is a successor; colleagues working in the room at
    // the same time are passed over. Start 10:00 and successor 11:00 end at 11:00 when it is 11:30
    // now, but at 10:40 when it is 10:40.
    for (int next = i + 1; next < open.size(); ++next) {
        if (open.at(next).tech == open.at(i).tech)
            return std::max(start, std::min(now, open.at(next).start));
    }
    return std::max(now, start);
}

Served servedUntil(const ServiceClock &clock, const QDateTime &end)
{
    Served served;
    // Also guards the division below; the default Served is returned.
    if (clock.minutes <= 0)
        return served;
    const qint64 seconds = std::max<qint64>(0, clock.start.secsTo(end));
    // Rounds to the nearest minute and stops at the planned ones: 29 seconds count as 0, 30 as 1.
    // Of 60 planned minutes, 44:40 served makes (2680 + 30) / 60 = 45 and a share of 0.75.
    served.minutes = static_cast<int>(std::min<qint64>(clock.minutes, (seconds + 30) / 60));
    served.share = static_cast<double>(served.minutes) / clock.minutes;
    return served;
}

// An added clock's own row, the one the order was raised for (a change of technician continues it in a row of
// no clocks of its own, qty 0).
bool raisedTheOrder(const ServiceClock &clock)
{
    return clock.type == kExtra && clock.qty > 0;
}

// A clock over: it ends at `end` with the minutes it served and the commission on that share of its amount;
// one that served nothing (a 加钟 still waiting, or a clock set back) earns none. An added clock that served
// nothing is not charged: the order gives back what adding it put on.
bool endServedClock(const ClockSetup &setup, ServiceClock clock, const QDateTime &end, const QJsonObject &order)
{
    const Served served = servedUntil(clock, end);
    // A clock from before ids were carried takes the id of the order passed in. `clock` is a copy,
    // so the caller's clock is unchanged, but the update below stores the id in the row.
    if (clock.orderId <= 0)
        clock.orderId = idOf(order);
    // The row's f_minutes becomes the served minutes, while clock.minutes keeps the planned ones;
    // the order's duration is reduced by those further down.
    if (!closeClock(setup, clock, kEnded, end) ||
        !execBound(QStringLiteral("UPDATE %1 SET f_minutes=?, f_order_id=? WHERE id=?").arg(clocksTable(setup)),
                   {served.minutes, clock.orderId > 0 ? QVariant(clock.orderId) : QVariant(), clock.id}))
        return false;
    const BillLine line = billsEnabled() ? loadLine(lineOfClock(clock.id)) : BillLine();
    if (served.minutes <= 0) {
        // An ordinary clock that served nothing is just closed. Only an added clock with a
        // quantity of its own, on a known order, gives something back.
        if (!raisedTheOrder(clock) || clock.orderId <= 0)
            return true;
        // With a bill line the order's figures are not reduced by hand: dropLine voids the line
        // and has the bill recomputed. Doing both would risk taking the amount off twice.
        if (line.id > 0)
            return execBound(QStringLiteral("UPDATE %1 SET f_qty=0, f_amount=0 WHERE id=?").arg(clocksTable(setup)),
                             {clock.id}) &&
                   dropLine(line.id, line.billId, kVoided);
        // Without a line, the order loses exactly what the clock row carries: a clock of quantity
        // 1, 60 minutes and 100 turns an order of 3, 180 and 300 into 2, 120 and 200. The clock's
        // own f_qty of 0 makes raisedTheOrder false for the row from then on.
        return execBound(QStringLiteral("UPDATE %1 SET f_qty=0, f_amount=0 WHERE id=?").arg(clocksTable(setup)),
                         {clock.id}) &&
               execBound(
                   QStringLiteral("UPDATE %1 SET f_hours=ROUND(IFNULL(f_hours,0)-?,2), "
                                  "f_qty=ROUND(IFNULL(f_qty,0)-?,2), f_duration=IFNULL(f_duration,0)-?, "
                                  "f_amount=ROUND(IFNULL(f_amount,0)-?,2), sys_utime=?, sys_operator=? WHERE id=?")
                       .arg(tableName(setup.orders)),
                   {clock.qty, clock.qty, clock.minutes, clock.amount, nowStr(), currentUserName(), clock.orderId});
    }
    // The line's amount and price take precedence over the clock's. A line of 200 at price 200,
    // half served, passes 100 on, from which writeCommission finds the share 0.5 again.
    if (line.id > 0)
        return writeCommission(setup, clock, toCents(line.amount * served.share), line.item, line.price);
    return writeCommission(setup, clock, toCents(clock.amount * served.share),
                           S(order.value(QStringLiteral("f_service"))),
                           numberValue(order.value(QStringLiteral("f_price"))));
}

bool dropLine(int lineId, int billId, const QString &state)
{
    // The line stays in its table under the new state. The bill is recomputed second, so that it
    // reads the line as already changed.
    return execBound(QStringLiteral("UPDATE %1 SET f_state=?, sys_utime=?, sys_operator=? WHERE id=?")
                         .arg(tableName(findModule(QStringLiteral("order_lines")))),
                     {state, nowStr(), currentUserName(), lineId}) &&
           recomputeBill(billId);
}

QString techList(const QList<ServiceClock> &clocks)
{
    QStringList names;
    for (const ServiceClock &c : clocks) {
        // Names appear once, in the order of their first clock.
        if (!names.contains(c.tech))
            names.append(c.tech);
    }
    return names.join(QStringLiteral("、"));
}

CommissionRate commissionRate(const ClockSetup &setup, const QString &clockType)
{
    CommissionRate rate;
    if (setup.rules.isEmpty())
        return rate;
    // This table is read through commissionRule, which wants the bare clock type: chopping two
    // characters turns "轮钟提成" into "轮钟". The name passed in must therefore be at least two
    // characters long.
    if (tableName(setup.rules) == QStringLiteral("m_commission_rule")) {
        CommissionQuery query;
        query.clockType = clockType.chopped(2);
        const CommissionRule rule = commissionRule(query);
        rate.rate = rule.rate;
        rate.fixed = rule.fixed;
        return rate;
    }
    const bool hasFixed = hasField(setup.rules, QStringLiteral("fixed"));
    const bool hasStatus = hasField(setup.rules, QStringLiteral("status"));
    // The newest matching rule wins. A rules module without the fixed field yields 0 for it, and
    // one without a status field is not filtered by status; no match leaves the default rate.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT f_rate AS r, %1 AS f FROM %2 WHERE f_ctype=%3 %4 ORDER BY id DESC LIMIT 1")
                      .arg(hasFixed ? QStringLiteral("f_fixed") : QStringLiteral("0"), tableName(setup.rules),
                           q(clockType), hasStatus ? QStringLiteral("AND IFNULL(f_status,'')<>'停用'") : QString()));
    if (!rows.isEmpty()) {
        rate.rate = numberValue(rows.first().value(QStringLiteral("r")));
        rate.fixed = numberValue(rows.first().value(QStringLiteral("f")));
    }
    return rate;
}

QList<QueueEntry> techQueue(const ClockSetup &setup)
{
    QList<QueueEntry> entries;
    if (!setup.queue)
        return entries;
    const QString today = dayStr();
    // `busy` is counted from the running clocks, so the result does not depend on the queue state
    // stored in the schedule. One arg call fills all markers in a single pass, so a percent sign
    // inside a value is not taken for a marker.
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral(
            "SELECT s.f_name AS name, s.f_start_time AS st, s.f_queue_state AS qs, s.f_queue_time AS qt, "
            "(SELECT COUNT(*) FROM %1 c WHERE c.f_tech=s.f_name AND c.f_state=%2) AS busy, %5 AS hold FROM %3 s "
            "WHERE s.f_date=%4 AND IFNULL(s.f_shift,'')<>'休息' AND IFNULL(s.f_status,'')<>'请假' "
            "AND IFNULL(s.f_name,'')<>'' ORDER BY s.id")
            .arg(clocksTable(setup), q(kRunning), tableName(setup.techs), q(today),
                 bookingHoldExpression(QStringLiteral("s.f_name"), nowTime())));
    struct Keyed
    {
        QueueEntry entry;
        // Waiting since, as text; only free technicians are sorted by it.
        QString key;
        // Group and position in one number: the third technician read, if on a clock, gets 1 *
        // 100000 + 2 = 100002. Dividing by 100000 gives the group back as long as the list stays
        // below 100000 entries.
        int order;
    };
    QList<Keyed> keyed;
    QSet<QString> seen;
    for (const QJsonObject &row : rows) {
        const QString name = S(row.value(QStringLiteral("name")));
        // A technician with several schedule rows today appears once, with the row of lowest id.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        QueueEntry entry;
        entry.name = name;
        entry.since = parseStamp(row.value(QStringLiteral("qt")));
        // A running clock outranks a stored rest, so a technician marked resting while serving
        // shows as on the clock.
        if (numberValue(row.value(QStringLiteral("busy"))) > 0)
            entry.state = kOnClock;
        else if (S(row.value(QStringLiteral("qs"))) == kResting)
            entry.state = kResting;
        else
            entry.state = kFree;
        if (entry.state == kFree)
            entry.hold = S(row.value(QStringLiteral("hold")));
        // Who has not served yet waits since the start of the shift.
        const QString since = entry.since.isValid() ? stamp(entry.since)
                                                    : today + QLatin1Char(' ') +
                                                          S(row.value(QStringLiteral("st")), QStringLiteral("00:00"));
        const int rank = entry.state == kFree ? 0 : entry.state == kOnClock ? 1 : 2;
        keyed.append({entry, since, rank * 100000 + static_cast<int>(keyed.size())});
    }
    // Free technicians come first, longest waiting at the front, then those on a clock, then those
    // resting. The last two groups, and free ones with equal times, keep the schedule's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        const int ra = a.order / 100000, rb = b.order / 100000;
        if (ra != rb)
            return ra < rb;
        if (ra == 0 && a.key != b.key)
            return a.key < b.key;
        return a.order < b.order;
    });
    for (const Keyed &k : std::as_const(keyed))
        entries.append(k.entry);
    return entries;
}

QString queueHead(const ClockSetup &setup)
{
    const QList<QueueEntry> queue = techQueue(setup);
    for (const QueueEntry &entry : queue) {
        // Free technicians held by a booking are skipped but stay in the queue; a null text means
        // nobody can take the next turn.
        if (entry.state == kFree && entry.hold.isEmpty())
            return entry.name;
    }
    return QString();
}

// The turn in the fair-turn ledger: a 轮钟 is the head's turn, and a 点钟 of another takes it from the free
// technicians ahead (passed over for the named one, or held by a booking); a 点钟 of the head takes no turn.
bool recordTurn(const ClockSetup &setup, const QString &tech, const QString &type, bool booked, const QString &ref)
{
    // Must run before the new clock is inserted: once `tech` has a running clock it is no longer
    // free, so it could not be found as head and the loop would record all free technicians as
    // passed over.
    const QList<QueueEntry> queue = techQueue(setup);
    const bool headPointed = type == kPoint && queueHead(setup) == tech;
    bool written = true;
    for (const QueueEntry &entry : queue) {
        // Free technicians lead the list, so the first one not free ends the search. With A, B and
        // C free and C named, A and B are recorded as passed over and the loop stops at C.
        if (headPointed || entry.name == tech || entry.state != kFree)
            break;
        written =
            written && recordQueueEvent(entry.name, queuekind::Passed,
                                        entry.hold.isEmpty() ? kPoint : QStringLiteral("预约"), kFree, QDateTime(),
                                        entry.hold.isEmpty() ? ref + QStringLiteral(" → ") + tech : entry.hold);
    }
    // A 轮钟 keeps its own reason even when booked; 预约 is given only to a booked clock of another
    // type.
    const QString reason = type == kRound ? kRound : booked ? QStringLiteral("预约") : kPoint;
    return written && recordQueueEvent(tech, queuekind::Taken, reason, kOnClock, QDateTime(), ref);
}

} // namespace clockrows
