// The ends of a booking other than arrival: cancelled with a reason, a no-show, and the reminder mark.
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bookings/bookingmoney.h"
#include "engine/bookings/bookingrows.h"
#include "engine/bookings/bookings.h"
#include "engine/schema/modules.h"

using namespace bookingrows;

namespace {

const QString kWriteFailed = QStringLiteral("数据库写入失败，未做任何修改");

// The deposit at the end of a visit that did not come: kept or given back by the rule; the words for the log.
QString settleDeposit(int party, bool late, const QString &why, QString *said)
{
    // With no deposit held, the empty result means success and `said` stays untouched, so neither
    // the log nor the message mentions money.
    if (depositHeld(party) <= 0)
        return QString();
    // `late` alone does not forfeit the deposit; the shop's rule must also keep it, otherwise even
    // a no-show gets it back.
    if (late && bookingRules().keepDeposit) {
        *said = QStringLiteral(" · 定金没收 ") + yuanText(depositHeld(party));
        // Keeping the deposit only changes the state on the visit's first row. An empty string
        // reports success, and any text is the refusal endVisit passes on.
        return execBound(QStringLiteral("UPDATE %1 SET f_deposit_state='已没收' WHERE id=?").arg(bookingsTable()),
                         {party})
                   ? QString()
                   : failureMessage(kWriteFailed);
    }
    *said = QStringLiteral(" · 定金退还 ") + yuanText(depositHeld(party));
    return returnDeposit(party, why);
}

// The visit's live rows end in `status` with the reason; refused unless the visit is still booked.
BookingOutcome endVisit(int id, const QString &status, const QString &reason, bool late, const QString &action)
{
    if (!bookingsLive())
        return BookingOutcome::refused(QStringLiteral("预约表没有开始和结束时间"));
    // Opened before the rows are read, so the status checks and the writes that rely on them
    // belong to one transaction. The early returns below leave without committing.
    SqlTransaction txn;
    if (!txn.isActive())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    // `id` may be any service row of the visit; the deposit and the updates work from its party.
    const int party = partyOf(id);
    QList<BookingView> visit;
    const QList<BookingView> rows = visitOf(party);
    for (const BookingView &row : rows) {
        if (row.status == kLive)
            visit.append(row);
    }
    // An unknown id is told apart from a visit with no live row left, whose message needs
    // rows.first().
    if (rows.isEmpty())
        return BookingOutcome::refused(QStringLiteral("找不到该预约"));
    // What is still booked of the visit ends; a part that arrived stays as it is.
    if (visit.isEmpty())
        return BookingOutcome::refused(QStringLiteral("该预约为「%1」，不能%2").arg(rows.first().status, action));
    // The first row still booked decides, not the visit's first row: if the 14:00 service arrived
    // and the 15:00 one did not, a no-show is refused until 15:00. At 15:00 exactly it is
    // accepted.
    if (status == kNoShow && nowTime() < visit.first().start)
        return BookingOutcome::refused(QStringLiteral("预约时间（%1）还没到，不能标记爽约")
                                           .arg(visit.first().start.toString(QStringLiteral("MM-dd HH:mm"))));
    QString said;
    const QString refusal = settleDeposit(party, late, action + QStringLiteral("：") + reason, &said);
    if (!refusal.isEmpty())
        return BookingOutcome::refused(refusal);
    // The party id is bound twice to reach the first row and the rows that point to it. The status
    // condition keeps arrived services out of the change.
    bool written = execBound(QStringLiteral("UPDATE %1 SET f_status=?, f_reason=?, sys_utime=?, sys_operator=? WHERE "
                                            "(id=? OR f_party_id=?) AND f_status=?")
                                 .arg(bookingsTable()),
                             {status, reason, nowStr(), currentUserName(), party, party, kLive});
    const int member = visit.first().memberId;
    // Runs after the status update so the count includes this visit. It is recounted rather than
    // incremented, and only first rows (id=f_party_id) count, so three missed services add one.
    // Member id 0 means no member is attached.
    if (status == kNoShow && member > 0) {
        // The member's count is their visits that ended as no-shows.
        written = written &&
                  execBound(QStringLiteral("UPDATE %1 SET f_no_show=(SELECT COUNT(*) FROM %2 WHERE f_member_id=? AND "
                                           "f_status=? AND id=f_party_id) WHERE id=?")
                                .arg(tableName(findModule(QStringLiteral("customers"))), bookingsTable()),
                            {member, kNoShow, member});
    }
    // The log entry is written before the commit, so a failed entry also stops the status and
    // deposit changes from being committed.
    if (!written || !logAct(action, QStringLiteral("%1 · %2 · %3%4%5")
                                        .arg(visit.first().no, visit.first().customer,
                                             visit.first().start.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                             reason.isEmpty() ? QString() : QStringLiteral(" · ") + reason, said)))
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    if (!txn.commit())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    return BookingOutcome::done(party, action + QStringLiteral("完成") + said);
}

} // namespace

BookingOutcome cancelBooking(int id, const QString &reason)
{
    if (reason.trimmed().isEmpty())
        return BookingOutcome::refused(QStringLiteral("请填写取消原因"));
    const BookingView head = loadBooking(partyOf(id));
    // With cancelHours 2 and a 15:00 start, the limit is 13:00: a cancel at 13:00 exactly is in
    // time, one second later is late. An unknown booking stays not late and is refused in
    // endVisit.
    const bool late = head.id > 0 && nowTime() > head.start.addSecs(-3600LL * bookingRules().cancelHours);
    return endVisit(id, kCancelled, reason.trimmed(), late, QStringLiteral("取消预约"));
}

BookingOutcome markNoShow(int id, const QString &reason)
{
    // Passing late as true leaves the deposit to the keepDeposit rule alone. The reason may be
    // empty here, unlike for a cancellation.
    return endVisit(id, kNoShow, reason.trimmed(), true, QStringLiteral("标记爽约"));
}

BookingOutcome markReminded(int id)
{
    SqlTransaction txn;
    if (!txn.isActive())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    const int party = partyOf(id);
    const BookingView head = loadBooking(party);
    if (head.id == 0)
        return BookingOutcome::refused(QStringLiteral("找不到该预约"));
    // The first row's status speaks for the whole visit.
    if (head.status != kLive)
        return BookingOutcome::refused(QStringLiteral("该预约为「%1」，不需要提醒").arg(head.status));
    // The mark goes on each row of the visit, and the log entry is attempted only once that update
    // has succeeded.
    if (!execBound(QStringLiteral("UPDATE %1 SET f_reminded='已提醒', sys_utime=? WHERE id=? OR f_party_id=?")
                       .arg(bookingsTable()),
                   {nowStr(), party, party}) ||
        !logAct(QStringLiteral("预约提醒"),
                head.no + QStringLiteral(" · ") + head.customer + QStringLiteral(" · ") + head.phone))
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    if (!txn.commit())
        return BookingOutcome::failed(failureMessage(kWriteFailed));
    return BookingOutcome::done(party, QStringLiteral("已标记为已提醒"));
}
