/*
 * Moves a booking's deposit through the cashflow table and, for card balance, through the
 * customer's balance and its ledger. What is held is summed from the cashflow lines that have no
 * order id, not read from the booking's f_deposit. takeDeposit adds such a line, returnDeposit
 * adds opposite ones until the sum is zero, and depositToOrder stamps an order id so that the
 * lines drop out of the sum. Results are texts, empty for success. The functions undo nothing
 * themselves, so after a non-empty text the caller has to drop its transaction.
 */
#include "engine/bookings/bookingmoney.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/bookings/bookingrows.h"
#include "engine/schema/modules.h"

using namespace bookingrows;

namespace {

// The promise that nothing was changed holds through the caller's rollback; a write that succeeded
// before the failing one is still pending when this is returned.
const QString kWriteFailed = QStringLiteral("数据库写入失败，未做任何修改");
const QString kItem = QStringLiteral("预约定金");

QString cashflowTable()
{
    return tableName(findModule(QStringLiteral("cashflow")));
}

QString ledgerTable()
{
    return tableName(findModule(QStringLiteral("fx_balance_log")));
}

QString customersTable()
{
    return tableName(findModule(QStringLiteral("customers")));
}

QString bookingNo(int party)
{
    return scalar(QStringLiteral("SELECT f_no FROM %1 WHERE id=%2").arg(bookingsTable()).arg(party));
}

// A booking without a member reads as 0, so callers test for a positive id before using it.
int bookingMember(int party)
{
    return countSql(
        QStringLiteral("SELECT COALESCE(f_member_id,0) FROM %1 WHERE id=%2").arg(bookingsTable()).arg(party));
}

// Moves the member's balance by `delta` with its ledger row; false when a write failed.
bool moveBalance(int memberId, double delta, const QString &kind, const QString &remark, int party)
{
    // The sum is made in SQL on the stored balance, with NULL taken as 0, and ROUND stops
    // fractions from piling up: 100.10 moved by -30.05 is stored as 70.05.
    if (!execBound(QStringLiteral("UPDATE %1 SET f_balance=ROUND(COALESCE(f_balance,0)+?,2), sys_utime=? WHERE id=?")
                       .arg(customersTable()),
                   {toCents(delta), nowStr(), memberId}))
        return false;
    // Read after the update because the ledger row records the balance that results from the move.
    // An UPDATE that matches no row is not an error, so the empty list here is what reveals an
    // unknown member.
    const QList<QJsonObject> member = queryRows(
        QStringLiteral("SELECT f_name, f_card_no, f_balance FROM %1 WHERE id=%2").arg(customersTable()).arg(memberId));
    if (member.isEmpty())
        return false;
    const QJsonObject &m = member.first();
    return insertRow(findModule(QStringLiteral("fx_balance_log")),
                     {{QStringLiteral("no"), nextCode(QStringLiteral("fx_balance_log"), QStringLiteral("no"))},
                      {QStringLiteral("date"), dayStr()},
                      {QStringLiteral("member"), S(m.value(QStringLiteral("f_name"))) + QStringLiteral(" / ") +
                                                     S(m.value(QStringLiteral("f_card_no")))},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("amount"), toCents(delta)},
                      {QStringLiteral("balance"), toCents(numberValue(m.value(QStringLiteral("f_balance"))))},
                      {QStringLiteral("pay_type"), kCard},
                      {QStringLiteral("operator"), currentUserName()},
                      {QStringLiteral("remark"), remark},
                      {QStringLiteral("member_id"), memberId},
                      {QStringLiteral("booking_id"), party}}) > 0;
}

// The amount is passed as a positive number in both directions; `type` gives the direction, and
// the sums below subtract whatever is not 收入.
bool cashLine(int party, const QString &type, const QString &item, double amount, const QString &payType,
              const QString &remark)
{
    const int member = bookingMember(party);
    // No order id is written, which leaves the line counted as held. The member is stored as NULL
    // rather than 0 when the booking has none.
    return insertRow(findModule(QStringLiteral("cashflow")),
                     {{QStringLiteral("date"), dayStr()},
                      {QStringLiteral("type"), type},
                      {QStringLiteral("item"), item},
                      {QStringLiteral("amount"), toCents(amount)},
                      {QStringLiteral("pay_type"), payType},
                      {QStringLiteral("related"), bookingNo(party)},
                      {QStringLiteral("operator"), currentUserName()},
                      {QStringLiteral("member_id"), member > 0 ? QVariant(member) : QVariant()},
                      {QStringLiteral("booking_id"), party},
                      {QStringLiteral("remark"), remark}}) > 0;
}

} // namespace

// Reads but writes nothing, so it can run before a transaction and again inside one. createBooking
// does both: first with the member of the request, then through takeDeposit with the member stored
// on the booking.
QString depositRequestRefusal(double amount, const QString &payType, int memberId)
{
    if (amount < 0)
        return QStringLiteral("定金不能为负数");
    // Zero means no deposit was asked for, so the pay type does not matter. takeDeposit does not
    // stop at zero by itself; createBooking calls it for amounts above zero.
    if (amount == 0)
        return QString();
    if (amount > 1e7)
        return QStringLiteral("定金金额不正确");
    const QStringList cash = {
        QStringLiteral("现金"),    QStringLiteral("微信"), QStringLiteral("支付宝"), QStringLiteral("银行卡"),
        QStringLiteral("POS刷卡"), QStringLiteral("转账"), QStringLiteral("其他"),   kCard};
    if (!cash.contains(payType))
        return QStringLiteral("请选择定金的支付方式");
    // The other ways of paying need no member, so the checks from here on concern the card
    // balance.
    if (payType != kCard)
        return QString();
    if (memberId <= 0)
        return QStringLiteral("用会员卡余额付定金，请先选择会员");
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT f_status, f_balance FROM %1 WHERE id=%2").arg(customersTable()).arg(memberId));
    if (rows.isEmpty())
        return QStringLiteral("找不到该会员");
    if (S(rows.first().value(QStringLiteral("f_status"))) != QStringLiteral("正常"))
        return QStringLiteral("该会员卡不是正常状态，不能用余额付定金");
    // Both sides are rounded alike before comparing, and an equal balance is enough: 200 on the
    // card pays a deposit of 200.
    if (toCents(numberValue(rows.first().value(QStringLiteral("f_balance")))) < toCents(amount))
        return QStringLiteral("会员卡余额不足，不能付定金");
    return QString();
}

// `party` has to be the visit's head row, already stored: its member and number are read from
// there, and the deposit columns are set on that row alone.
QString takeDeposit(int party, double amount, const QString &payType)
{
    const int member = bookingMember(party);
    const QString refusal = depositRequestRefusal(amount, payType, member);
    if (!refusal.isEmpty())
        return refusal;
    const QString no = bookingNo(party);
    bool written = true;
    if (payType == kCard)
        written = moveBalance(member, -amount, QStringLiteral("消费"), kItem + QLatin1Char(' ') + no, party);
    // The chain stops at the first failed write. A card payment gets this cashflow line as well as
    // its ledger row, and the state 已收 set last is the one returnDeposit and depositToOrder look
    // for.
    written = written &&
              cashLine(party, QStringLiteral("收入"), kItem, amount, payType, kItem + QLatin1Char(' ') + no) &&
              execBound(QStringLiteral("UPDATE %1 SET f_deposit=?, f_deposit_pay=?, f_deposit_state='已收' WHERE id=?")
                            .arg(bookingsTable()),
                        {toCents(amount), payType, party});
    return written ? QString() : failureMessage(kWriteFailed);
}

// 200 taken and 50 given back leaves 150; a booking without lines gives 0.
double depositHeld(int party)
{
    return toNum(scalar(QStringLiteral("SELECT ROUND(COALESCE(SUM(CASE WHEN f_type='收入' THEN f_amount ELSE "
                                       "-f_amount END),0),2) FROM %1 WHERE f_booking_id=%2 AND "
                                       "COALESCE(f_order_id,0)=0")
                            .arg(cashflowTable())
                            .arg(party),
                        QStringLiteral("0")));
}

QString returnDeposit(int party, const QString &why)
{
    // Grouped by pay type so that each part goes back the way it came: 100 in cash and 200 from
    // the card become two 支出 lines, and the balance rises by 200.
    const QList<QJsonObject> held = queryRows(
        QStringLiteral("SELECT f_pay_type AS p, ROUND(SUM(CASE WHEN f_type='收入' THEN f_amount ELSE -f_amount END),2) "
                       "AS a FROM %1 WHERE f_booking_id=%2 AND COALESCE(f_order_id,0)=0 GROUP BY f_pay_type")
            .arg(cashflowTable())
            .arg(party));
    const QString remark = QStringLiteral("退还定金 %1：%2").arg(bookingNo(party), why);
    bool written = true;
    for (const QJsonObject &row : held) {
        const double amount = toCents(numberValue(row.value(QStringLiteral("a"))));
        const QString pay = S(row.value(QStringLiteral("p")));
        // A part already given back nets to zero and is skipped, so a second call writes no
        // further money rows.
        if (amount <= 0)
            continue;
        if (pay == kCard) {
            const int member = bookingMember(party);
            // Checked before moveBalance to name the reason instead of reporting a failed write.
            // Rows of an earlier pay type may already be written at this point, so this text too
            // calls for a rollback.
            if (member <= 0 ||
                countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id=%2").arg(customersTable()).arg(member)) == 0)
                return QStringLiteral("找不到付定金的会员，不能退还定金");
            written = written && moveBalance(member, amount, QStringLiteral("退款"), remark, party);
        }
        written = written && cashLine(party, QStringLiteral("支出"), QStringLiteral("退还定金"), amount, pay, remark);
    }
    // The state moves only from 已收; a booking without a deposit, or one whose deposit went to an
    // order, keeps its state and the call still succeeds.
    written = written && execBound(QStringLiteral("UPDATE %1 SET f_deposit_state='已退还' WHERE id=? AND "
                                                  "f_deposit_state='已收'")
                                       .arg(bookingsTable()),
                                   {party});
    return written ? QString() : failureMessage(kWriteFailed);
}

// `orderId` has to be above 0, since a line with order id 0 still counts as held. Lines that
// already belong to an order are left there, so a later order cannot take them over.
QString depositToOrder(int party, int orderId)
{
    const bool written =
        execBound(QStringLiteral("UPDATE %1 SET f_order_id=? WHERE f_booking_id=? AND COALESCE(f_order_id,0)=0")
                      .arg(cashflowTable()),
                  {orderId, party}) &&
        execBound(QStringLiteral("UPDATE %1 SET f_order_id=? WHERE f_booking_id=? AND COALESCE(f_order_id,0)=0")
                      .arg(ledgerTable()),
                  {orderId, party}) &&
        execBound(QStringLiteral("UPDATE %1 SET f_deposit_state='已抵扣' WHERE id=? AND f_deposit_state='已收'")
                      .arg(bookingsTable()),
                  {party});
    return written ? QString() : failureMessage(kWriteFailed);
}
