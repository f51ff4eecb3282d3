/*
 * Plays visits to a massage room against the database until killed, and afterwards counts the rows
 * that no longer agree with each other. A visit starts one or two lines in a free room, changes
 * them while their clocks run, may move to another room, ends the clocks and pays in even rounds.
 * Setup, visits and check are tied together by fixed names: the KD prefix of the rooms and the
 * member name 杀测散客 select the rows of this test. The round number decides the variant of each
 * visit, so no random source is needed.
 */
#include "deskkill.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billstore.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/serviceclock.h"

#include <cstdio>

namespace {

// The check finds these rooms with LIKE 'KD%', so a room added here needs the same prefix.
const QStringList kRooms = {QStringLiteral("KD1"), QStringLiteral("KD2"), QStringLiteral("KD3"), QStringLiteral("KD4")};
const QStringList kTechs = {QStringLiteral("KDT1"), QStringLiteral("KDT2"), QStringLiteral("KDT3"),
                            QStringLiteral("KDT4")};

void tell(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Each insert is guarded by NOT EXISTS, so a restart after a kill adds only what is absent. The
// schedule row is keyed by day as well, so a run started on another day adds new ones.
void setUpOnce()
{
    for (const QString &room : kRooms)
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) SELECT %1,'双人间','空闲' WHERE "
                               "NOT EXISTS (SELECT 1 FROM m_rooms WHERE f_room=%1)")
                    .arg(q(room)));
    for (const QString &tech : kTechs) {
        execSql(QStringLiteral("INSERT INTO m_staff(f_name,f_role,f_status) SELECT %1,'技师','在职' WHERE NOT EXISTS "
                               "(SELECT 1 FROM m_staff WHERE f_name=%1)")
                    .arg(q(tech)));
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) SELECT %1,%2,"
                               "'全天','00:00','正常' WHERE NOT EXISTS (SELECT 1 FROM m_tech_sched WHERE f_date=%1 AND "
                               "f_name=%2)")
                    .arg(q(dayStr()), q(tech)));
    }
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) SELECT '杀测足疗',128,60 WHERE NOT "
                           "EXISTS (SELECT 1 FROM m_services WHERE f_service='杀测足疗')"));
    execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_price,f_stock,f_status) SELECT 'KDP','杀测精油',68,"
                           "99999,'在售' WHERE NOT EXISTS (SELECT 1 FROM m_products WHERE f_code='KDP')"));
}

// Searches from a different room each round and wraps: round 5 tries KD2, KD3, KD4, then KD1. A
// room being cleaned is finished first and then counts as free. Returns an empty string when no
// room is available.
QString freeRoom(int round)
{
    for (int i = 0; i < kRooms.size(); ++i) {
        const QString room = kRooms.at((round + i) % kRooms.size());
        const QString status = scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room=%1").arg(q(room)));
        if (status == QStringLiteral("清洁中"))
            finishCleaning(room);
        if (status == QStringLiteral("空闲") || status == QStringLiteral("清洁中"))
            return room;
    }
    return QString();
}

// A technician is free when no clock of theirs is in the state 进行中. The answer is out of date as
// soon as lines start, so it is asked again later in the visit.
QStringList freeTechs()
{
    QStringList free;
    for (const QString &tech : kTechs) {
        if (countSql(
                QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_tech=%1 AND f_state='进行中'").arg(q(tech))) ==
            0)
            free << tech;
    }
    return free;
}

QString done(const BillOutcome &outcome)
{
    return outcome.ok() ? QStringLiteral("ok") : outcome.text;
}

// One visit: its lines started, worked and ended; every step one transaction of its own.
void oneVisit(int round)
{
    const QString room = freeRoom(round);
    const QStringList free = freeTechs();
    // Three technicians are needed: up to two for the lines and one more to change to. Otherwise
    // the round only ends the clocks in all four rooms, which clears those a killed run left
    // running, and the next round tries again.
    if (room.isEmpty() || free.size() < 3) {
        for (const QString &r : kRooms)
            endClocks(r);
        return;
    }
    StartBill bill;
    bill.room = room;
    // The round counter and the check select bills by this name, so it must stay the same in all
    // three places.
    bill.member = QStringLiteral("杀测散客");
    const int service =
        countSql(QStringLiteral("SELECT id FROM m_services WHERE f_service='杀测足疗' ORDER BY id LIMIT 1"));
    // Even rounds start one line and odd rounds two, each with a different technician.
    for (int i = 0; i < 1 + round % 2; ++i) {
        StartLine line;
        line.serviceId = service;
        line.tech = free.at(i);
        bill.lines << line;
    }
    tell(QStringLiteral("start %1 %2").arg(room, done(startLines(bill))));
    // Read back from the database, because the following steps need the ids of the stored lines.
    // An empty list means nothing was started, and the visit stops.
    const QList<BillLine> lines = runningLinesOfRoom(room);
    if (lines.isEmpty())
        return;
    const BillOutcome extra = addExtraClock(lines.first().id, 30);
    tell(QStringLiteral("add %1").arg(done(extra)));
    // Rounds 0, 3, 6 and so on take the extra clock back, but only if it was added, since
    // otherwise there is no id to cancel.
    if (round % 3 == 0 && extra.ok())
        tell(QStringLiteral("cancel %1").arg(done(cancelExtraClock(extra.id))));
    // The free technicians are queried anew because the first entries of the earlier list are now
    // working on these lines.
    tell(QStringLiteral("change %1").arg(done(changeLineTech(lines.last().id, freeTechs().value(0)))));
    tell(QStringLiteral("product %1")
             .arg(done(addProductToRoom(room, countSql(QStringLiteral("SELECT id FROM m_products WHERE f_code='KDP'")),
                                        1 + round % 2))));
    // Holds the room the bill is in from here on. It changes only when the move succeeds, so that
    // ending the clocks and paying address the right room.
    QString at = room;
    const QString other = freeRoom(round + 1);
    if (!other.isEmpty() && other != room && moveBillRoom(room, other).ok())
        at = other;
    tell(QStringLiteral("end %1 %2").arg(at, endClocks(at)));
    const int billId = openBillOfRoom(at);
    // Odd rounds leave the bill unpaid, so the check meets both paid and open bills.
    if (billId > 0 && round % 2 == 0)
        tell(QStringLiteral("pay %1").arg(checkoutRoom(at, billId, QStringLiteral("现金"))));
    // Both rooms are finished, as a move leaves one behind; without a move the two names are the
    // same.
    finishCleaning(at);
    finishCleaning(room);
}

} // namespace

int runDeskLines()
{
    setUpOnce();
    // Counting the bills already stored carries the pattern on across restarts instead of
    // repeating round 0. With 7 bills the next visit tries KD4 first, starts two lines, keeps the
    // extra clock and does not pay. The loop has no exit, so the function does not return.
    for (int round = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_member='杀测散客'"));; ++round)
        oneVisit(round);
}

QStringList deskLinesFaults(QString *detail)
{
    QStringList faults;
    const QString mine = QStringLiteral("o.f_member='杀测散客'");
    const int bills = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1").arg(mine));
    // A total must equal its valid lines less the bill's discount, and not fall below zero. Lines
    // of 128 and 68 without a discount need 196. A missing line state counts as 有效, and the 0.005
    // tolerates floating-point noise but not a whole cent.
    const int totals = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND ABS(COALESCE(o.f_amount,0) - MAX(0, ROUND((SELECT "
                       "COALESCE(SUM(l.f_amount),0) FROM m_order_lines l WHERE l.f_order_id=o.id AND "
                       "COALESCE(l.f_state,'有效')='有效') - COALESCE(o.f_discount,0),2)))>0.005")
            .arg(mine));
    const int amounts =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines l JOIN m_orders o ON o.id=l.f_order_id "
                                "WHERE %1 AND ABS(l.f_amount - ROUND(l.f_qty*l.f_price - "
                                "COALESCE(l.f_discount,0),2))>0.005")
                     .arg(mine));
    // The line must match the clock's id, order and technician together, so a change of technician
    // stored on only one side shows up here. Two matching lines are as wrong as none.
    const int strayClocks = countSql(QStringLiteral(
        "SELECT COUNT(*) FROM m_clock_log c WHERE c.f_room LIKE 'KD%' AND (SELECT COUNT(*) FROM "
        "m_order_lines l WHERE l.f_clock_id=c.id AND l.f_order_id=c.f_order_id AND l.f_tech=c.f_tech)<>1"));
    // Looks at the lines of all bills, not only this test's. A line without a clock id is
    // accepted, as products have no clock.
    const int strayLines =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines l WHERE l.f_order_id IS NULL OR "
                                "NOT EXISTS (SELECT 1 FROM m_orders o WHERE o.id=l.f_order_id) OR "
                                "(l.f_clock_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM m_clock_log "
                                "c WHERE c.id=l.f_clock_id))"));
    // Both sides are true or false, so <> catches a running clock in a room not marked 使用中 as well
    // as a marked room without a running clock.
    const int rooms = countSql(QStringLiteral(
        "SELECT COUNT(*) FROM m_rooms r WHERE r.f_room LIKE 'KD%' AND (EXISTS (SELECT 1 FROM m_clock_log "
        "c WHERE c.f_room=r.f_room AND c.f_state='进行中') <> (r.f_room_status='使用中'))"));
    const int commission =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm t WHERE COALESCE(t.f_line_id,0)>0 AND "
                                "NOT EXISTS (SELECT 1 FROM m_order_lines l WHERE l.id=t.f_line_id)"));
    *detail = QStringLiteral("bills=%1 lines=%2 totals-off=%3 amounts-off=%4 clocks-without-line=%5 stray-lines=%6 "
                             "rooms-off=%7 commission-off=%8")
                  .arg(bills)
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines l JOIN m_orders o ON "
                                               "o.id=l.f_order_id WHERE %1")
                                    .arg(mine)))
                  .arg(totals)
                  .arg(amounts)
                  .arg(strayClocks)
                  .arg(strayLines)
                  .arg(rooms)
                  .arg(commission);
    // One fault carries all the counts. It copies the detail text before the audit figure is
    // appended, and detail must point to a string because it is written on every call.
    if (totals + amounts + strayClocks + strayLines + rooms + commission > 0)
        faults << QStringLiteral("desk bills out of step: ") + *detail;
    // The bills' own audit: lines, payments, ledger rows and cash lines of every bill agree.
    const QStringList audit = billFaults();
    *detail += QStringLiteral(" audit=%1").arg(audit.size());
    // Only the first three audit faults are quoted to keep the message short; the full number is
    // in the detail text.
    if (!audit.isEmpty())
        faults << QStringLiteral("bill audit: ") + audit.mid(0, 3).join(QStringLiteral("; "));
    return faults;
}
