// The "bookings" kind of the crash campaign: bookings with deposits (cash and the member's balance), arrivals
// that open an order and start its clock, no-shows and cancels, round after round until killed. The check: no
// order opened without its arrived booking (nor an arrived booking without its order and clock), no deposit
// line without its booking, each deposit given back, kept or paid in once, the member's balance its ledger and
// their no-show count their no-shows.
#include "killtest/killbookings.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/bookings/arrival.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/serviceclock.h"

#include <QRandomGenerator>

namespace {

const QString kCustomer = QStringLiteral("杀测预约");
const QString kRoom = QStringLiteral("杀测包间");
const QString kTech = QStringLiteral("杀测技师");

int memberId()
{
    return countSql(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='KB001'"));
}

// The member, a room and a technician on today's schedule of their own, once.
bool setUpBookings()
{
    if (memberId() == 0 &&
        !(execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES('KB001',"
                                 "'杀测预约','13700000000',100000,'正常')")) &&
          execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_member,f_kind,f_amount,f_balance,f_member_id) "
                                 "SELECT 'KBQC','杀测预约 / KB001','期初',100000,100000,id FROM m_customers WHERE "
                                 "f_card_no='KB001'"))))
        return false;
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_rooms WHERE f_room=%1").arg(q(kRoom))) == 0)
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES(%1,'空闲')").arg(q(kRoom)));
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_sched WHERE f_name=%1 AND f_date=%2")
                     .arg(q(kTech), q(dayStr()))) == 0)
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES(%1,%2,'全天','00:00','正常','KBYG')")
                    .arg(q(dayStr()), q(kTech)));
    return true;
}

// What a kill may have left in the room: a running clock ended, the room cleaned.
void freeTheRoom()
{
    if (scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room=%1").arg(q(kRoom))) ==
        QStringLiteral("使用中"))
        endClocks(kRoom);
    if (scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room=%1").arg(q(kRoom))) ==
        QStringLiteral("清洁中"))
        finishCleaning(kRoom);
}

} // namespace

int runBookings(const std::function<bool()> &startUp, const std::function<void(const QString &)> &say)
{
    if (!startUp() || !setUpBookings())
        return 1;
    QRandomGenerator random(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    for (int round = 0;; ++round) {
        freeTheRoom();
        const QDateTime now = nowTime();
        BookingRequest r;
        r.customer = kCustomer;
        r.phone = QStringLiteral("13700000000");
        r.memberId = memberId();
        BookingItem item;
        item.service = QStringLiteral("全身推拿");
        item.price = 128;
        item.tech = kTech;
        item.room = kRoom;
        // Now for an arrival or a no-show, or later today; each a slot of its own so they never clash.
        item.start = random.bounded(2) ? now.addSecs(-60) : now.addSecs(3600LL * (1 + random.bounded(6)));
        item.end = item.start.addSecs(1800);
        r.items << item;
        const int pay = random.bounded(3);
        r.deposit = pay == 0 ? 0 : 20 + random.bounded(80);
        r.depositPay = pay == 1 ? QStringLiteral("现金") : QStringLiteral("会员卡余额");
        r.agreed = true;
        const BookingOutcome made = createBooking(r);
        say(QStringLiteral("book %1 %2").arg(made.id).arg(made.text));
        if (!made.ok())
            continue;
        const bool begun = item.start <= now;
        const int end = random.bounded(3);
        if (begun && end == 0)
            say(QStringLiteral("arrive ") + arriveBooking(made.id).text);
        else if (begun && end == 1)
            say(QStringLiteral("noshow ") + markNoShow(made.id, QStringLiteral("杀测")).text);
        else
            say(QStringLiteral("cancel ") + cancelBooking(made.id, QStringLiteral("杀测取消")).text);
    }
}

QStringList checkBookings(QString *detail)
{
    QStringList faults;
    const QString mine = QStringLiteral("b.f_customer=%1").arg(q(kCustomer));
    const auto n = [](const QString &sql) { return countSql(sql); };
    const int arrived = n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND f_status='已到店'").arg(mine));
    // An arrival is whole: its order and the order's clock, and no order of the customer without its booking.
    const int halfArrived = n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND f_status='已到店' AND "
                                             "(NOT EXISTS(SELECT 1 FROM m_orders o WHERE o.id=b.f_order_id) OR NOT "
                                             "EXISTS(SELECT 1 FROM m_clock_log c WHERE c.f_order_id=b.f_order_id))")
                                  .arg(mine));
    const int strayOrders = n(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_member=%1 AND NOT EXISTS("
                                             "SELECT 1 FROM m_bookings b WHERE b.f_order_id=o.id)")
                                  .arg(q(kCustomer)));
    // Every deposit line has its booking, and every booking with a deposit its one income line.
    const int orphanLines =
        n(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c WHERE c.f_item IN ('预约定金','退还定金') "
                         "AND NOT EXISTS(SELECT 1 FROM m_bookings b WHERE b.id=c.f_booking_id AND "
                         "b.f_deposit>0)"));
    const int depositsWithoutLine =
        n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND b.f_deposit>0 AND (SELECT COUNT(*) FROM "
                         "m_cashflow c WHERE c.f_booking_id=b.id AND c.f_type='收入' AND ROUND(c.f_amount,2)="
                         "ROUND(b.f_deposit,2))<>1")
              .arg(mine));
    // Given back once when 已退还, never when kept or paid in; paid in lines carry the order.
    const int wrongReturns =
        n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND b.f_deposit>0 AND (SELECT COUNT(*) FROM "
                         "m_cashflow c WHERE c.f_booking_id=b.id AND c.f_type='支出')<>(CASE WHEN "
                         "b.f_deposit_state='已退还' THEN 1 ELSE 0 END)")
              .arg(mine));
    const int unpaidIn =
        n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND b.f_deposit_state='已抵扣' AND "
                         "EXISTS(SELECT 1 FROM m_cashflow c WHERE c.f_booking_id=b.id AND "
                         "COALESCE(c.f_order_id,0)<>b.f_order_id)")
              .arg(mine));
    const int held = n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND b.f_deposit_state='已收' AND "
                                      "b.f_status<>'预约'")
                           .arg(mine));
    const double balance = toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='KB001'")));
    const double ledger = toNum(scalar(QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_fx_balance_log l "
                                                      "JOIN m_customers c ON c.id=l.f_member_id WHERE "
                                                      "c.f_card_no='KB001'")));
    const int noShows = n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1 AND f_status='爽约'").arg(mine));
    const int counted = n(QStringLiteral("SELECT COALESCE(f_no_show,0) FROM m_customers WHERE f_card_no='KB001'"));
    *detail = QStringLiteral("bookings=%1 arrived=%2 noshows=%3 balance=%4")
                  .arg(n(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE %1").arg(mine)))
                  .arg(arrived)
                  .arg(noShows)
                  .arg(balance);
    if (halfArrived || strayOrders)
        faults << QStringLiteral("half-opened arrivals %1, orders without their booking %2")
                      .arg(halfArrived)
                      .arg(strayOrders);
    if (orphanLines || depositsWithoutLine || wrongReturns || unpaidIn || held)
        faults << QStringLiteral("deposits out of step: orphan lines %1, without line %2, returns %3, paid in %4, "
                                 "held after the end %5")
                      .arg(orphanLines)
                      .arg(depositsWithoutLine)
                      .arg(wrongReturns)
                      .arg(unpaidIn)
                      .arg(held);
    if (memberId() > 0 && (qAbs(balance - ledger) > 0.001 || noShows != counted))
        faults << QStringLiteral("member figures: balance %1 ledger %2 no-shows %3 counted %4")
                      .arg(balance)
                      .arg(ledger)
                      .arg(noShows)
                      .arg(counted);
    return faults;
}
