/*
 * Turns a booked visit into running services. arriveBooking reads the visit inside one
 * transaction, keeps its live rows and passes those of the first start time to startService, which
 * starts the clock and hands back the order id. That id is written to the booking row, and the
 * first one then receives the deposit through depositToOrder. The commit comes last, so an early
 * return on a refusal or failure leaves the whole arrival uncommitted, including services started
 * earlier in the loop.
 */
#include "engine/bookings/arrival.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bookings/bookingmoney.h"
#include "engine/bookings/bookingrows.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"

using namespace bookingrows;

namespace {

const QString kWriteFailed = QStringLiteral("数据库写入失败，未做任何修改");

// Starts one booked service on the board; the order's id, 0 with *refusal set.
int startService(const BookingView &row, QString *refusal)
{
    if (row.room.isEmpty()) {
        *refusal = QStringLiteral("%1 没有预约包间，请在房态看板上起钟").arg(row.service);
        return 0;
    }
    StartRequest start;
    start.room = row.room;
    start.member = row.customer;
    start.phone = row.phone;
    start.service = row.service;
    // A named technician makes the start both pointed and booked; one taken from the queue leaves
    // both flags false.
    start.tech = row.tech.isEmpty() ? queueHead() : row.tech;
    start.pointed = !row.tech.isEmpty();
    start.booked = !row.tech.isEmpty();
    start.price = row.price;
    // Booked length in whole minutes, at least 1: 13:00 to 14:30 gives 90.
    start.minutes = std::max(1, static_cast<int>(row.start.secsTo(row.end) / 60));
    if (start.tech.isEmpty()) {
        *refusal = QStringLiteral("%1 没有预约技师，轮牌上也没有空闲的技师").arg(row.service);
        return 0;
    }
    QString no;
    *refusal = startClock(start, &no);
    if (!refusal->isEmpty())
        return 0;
    // startClock hands back the order's number, while the booking row and the deposit need its id.
    // If no order is found, this yields 0 with an empty refusal, which arriveBooking reports as a
    // failed write.
    return countSql(
        QStringLiteral("SELECT id FROM %1 WHERE f_no=%2").arg(tableName(findModule(QStringLiteral("orders"))), q(no)));
}

} // namespace

BookingOutcome arriveBooking(int id)
{
    if (!bookingsLive())
        return BookingOutcome::refused(QStringLiteral("预约表没有开始和结束时间"));
    SqlTransaction txn;
    if (!txn.isActive())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    QList<BookingView> live;
    const QList<BookingView> visit = visitOf(id);
    for (const BookingView &row : visit) {
        if (row.status == kLive)
            live.append(row);
    }
    if (visit.isEmpty())
        return BookingOutcome::refused(QStringLiteral("找不到该预约"));
    if (live.isEmpty())
        return BookingOutcome::refused(QStringLiteral("该预约为「%1」，不能到店").arg(visit.first().status));
    const BookingView &head = visit.first();
    // The date is taken from the first live row, not from the head of the visit, which may have
    // arrived already.
    if (live.first().start.date() != todayDate())
        return BookingOutcome::refused(
            QStringLiteral("该预约在 %1，不是今天").arg(live.first().start.toString(QStringLiteral("yyyy-MM-dd"))));
    // The services booked for the visit's first time start now (one technician or several side by side); those
    // booked after them stay booked, to arrive when their time comes.
    int firstOrder = 0;
    QStringList orders;
    for (const BookingView &row : std::as_const(live)) {
        // Relies on the first live row having the earliest start. With services at 14:00, 14:00
        // and 15:00, the first two start and the third is skipped.
        if (row.start > live.first().start)
            continue;
        QString refusal;
        const int order = startService(row, &refusal);
        if (order <= 0)
            return BookingOutcome::refused(refusal.isEmpty() ? kWriteFailed : refusal);
        if (firstOrder == 0)
            firstOrder = order;
        orders << QString::number(order);
        if (!execBound(QStringLiteral("UPDATE %1 SET f_status=?, f_order_id=?, sys_utime=?, sys_operator=? WHERE id=?")
                           .arg(bookingsTable()),
                       {kArrived, order, nowStr(), currentUserName(), row.id}))
            return BookingOutcome::failed(failureMessage(kWriteFailed));
    }
    bool written = true;
    // An empty text means the deposit was moved; otherwise the text is the reason and is shown to
    // the user in place of the general failure message.
    const QString moved = written ? depositToOrder(head.partyId, firstOrder) : QString();
    written = written && moved.isEmpty();
    if (!written || !logAct(QStringLiteral("预约到店"),
                            QStringLiteral("%1 · %2 · %3").arg(head.no, head.customer, orders.join(QLatin1Char(',')))))
        return BookingOutcome::failed(moved.isEmpty() ? failureMessage(kWriteFailed) : moved);
    if (!txn.commit())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    return BookingOutcome::done(firstOrder, QStringLiteral("已到店，已开单起钟"));
}
