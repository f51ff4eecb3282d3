/*
 * Turns an operation name, a record id and text parameters into one call on the bill, member,
 * card, points, stock or payroll functions. runBillOperation converts the texts and hands over to
 * the function that does the work, whose outcome it returns. billOperationPrecheck and
 * billOperationTakes only ask for refusals, so they can be called before the parameters are
 * entered. Checkout goes through restOfBill in all three, so the amount asked about is worked out
 * the same way as the amount paid. No state is kept between calls; the bill is loaded anew each
 * time.
 */
#include "engine/bill/billcommands.h"

#include "engine/base/sql.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/billstore.h"
#include "engine/bill/leveldiscount.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/monthpay.h"
#include "engine/bill/points.h"
#include "engine/bill/sellcard.h"
#include "engine/bill/stock.h"

#include <algorithm>
#include <cmath>

namespace {

QString param(const QJsonObject &params, const char *key)
{
    return S(params.value(QStringLiteral("p_") + QLatin1String(key)));
}

// A typed amount, 0 when it is no amount (then refused as not above 0).
double amountParam(const QJsonObject &params)
{
    double value = 0;
    return parseAmountText(param(params, "amt"), &value) ? value : 0;
}

// The whole rest of the bill by one pay type, as the orders' 收款结账 takes it.
PayInput restOfBill(int billId, const QString &payType)
{
    const BillHeader h = loadBill(billId).header;
    PayInput in;
    in.billId = billId;
    // A total of 300 with 120 paid leaves one payment of 180. A bill that has taken more than its
    // total gives 0, not a negative payment.
    in.payments = {Payment{payType, std::max(0.0, toCents(h.total - h.paid)), 0}};
    return in;
}

// Keeps only the outcome of a payment, the one result type that all the named operations share.
BillOutcome paid(const PayResult &result)
{
    return result.outcome;
}

// Empty in the three states that still take money. billOperationPrecheck compares this text with
// the one from payRefusal, so the wording of the two has to stay the same.
QString openStatusRefusal(int billId)
{
    const QString status = loadBill(billId).header.status;
    if (status != QStringLiteral("待付款") && status != QStringLiteral("部分付款") && status != QStringLiteral("挂账"))
        return QStringLiteral("该单据已结账或已作废，不能重复收款");
    return QString();
}

// 售卡 from the action's parameters: name, service_id, count, until ("yyyy-MM-dd" or empty), amt, pay_type.
BillOutcome sellCardFromParams(int memberId, const QJsonObject &params)
{
    CardSaleText t;
    t.memberId = memberId;
    t.name = param(params, "name");
    // An empty or non-numeric text becomes 0 here.
    t.serviceId = param(params, "service_id").toInt();
    // Count and price go on as the typed text, since sellTypedCard takes them in that form.
    t.count = param(params, "count");
    t.price = param(params, "amt");
    const QString until = param(params, "until").trimmed();
    t.validUntil = QDate::fromString(until, QStringLiteral("yyyy-MM-dd"));
    // An empty text also gives an invalid date, but it means that no expiry was entered and
    // passes. Only a text that is there and is no calendar date, such as February 30, is refused.
    if (!until.isEmpty() && !t.validUntil.isValid())
        return BillOutcome::refused(QStringLiteral("有效期「%1」不是有效的日期").arg(until));
    // The card is paid in one part: the whole price by the one pay type chosen.
    t.parts = {{param(params, "pay_type"), t.price}};
    return sellTypedCard(t);
}

} // namespace

QStringList billOperationNames()
{
    return {QStringLiteral("bill_checkout"),     QStringLiteral("bill_part_payment"),
            QStringLiteral("bill_void"),         QStringLiteral("bill_refund"),
            QStringLiteral("member_top_up"),     QStringLiteral("member_deduction"),
            QStringLiteral("member_adjustment"), QStringLiteral("payroll_prepare"),
            QStringLiteral("month_confirm"),     QStringLiteral("member_sell_card")};
}

// The meaning of id depends on the operation: a bill for the bill_ ones, a member for the member_
// ones. payroll_prepare and month_confirm ignore it and go by the month parameter.
BillOutcome runBillOperation(const QString &op, int id, const QJsonObject &params)
{
    // Comes before the dispatch, so a refused amount text reaches none of the operations and its
    // own message is shown.
    const QString typed = typedAmountRefusal(param(params, "amt"));
    if (!typed.isEmpty())
        return BillOutcome::refused(typed);
    if (op == QStringLiteral("bill_checkout"))
        return paid(payBill(restOfBill(id, param(params, "pay_type"))));
    if (op == QStringLiteral("bill_part_payment")) {
        PayInput in;
        in.billId = id;
        in.partial = true;
        in.payments = {Payment{param(params, "pay_type"), amountParam(params), 0}};
        return paid(payBill(in));
    }
    if (op == QStringLiteral("bill_void"))
        return voidBill(id, param(params, "reason"));
    if (op == QStringLiteral("bill_refund"))
        return refundBill(id, param(params, "reason"));
    if (op == QStringLiteral("member_top_up"))
        return topUpBalance(id, amountParam(params), param(params, "pay_type"));
    if (op == QStringLiteral("member_sell_card"))
        return sellCardFromParams(id, params);
    if (op == QStringLiteral("member_deduction"))
        return deductBalance(id, amountParam(params), param(params, "note"));
    if (op == QStringLiteral("member_adjustment")) {
        const double amount = amountParam(params);
        // Tested before the sign is applied: a typed −50 with 减少 would otherwise turn into +50.
        // Written as a negated comparison, it refuses NaN too.
        if (!(amount > 0))
            return BillOutcome::refused(QStringLiteral("调整金额必须大于0"));
        return adjustBalance(id, param(params, "dir") == QStringLiteral("减少") ? -amount : amount,
                             param(params, "reason"));
    }
    if (op == QStringLiteral("points_adjust")) {
        double points = 0;
        // The amount parser accepts fractions, so whole points are checked separately: 12.5
        // differs from its floor of 12 and is refused, while 30 with 减少 is passed on as −30.
        if (!parseAmountText(param(params, "pts"), &points) || !(points > 0) || points != std::floor(points))
            return BillOutcome::refused(QStringLiteral("调整积分必须是大于0的整数"));
        return adjustPoints(id, param(params, "dir") == QStringLiteral("减少") ? -int(points) : int(points),
                            param(params, "reason"));
    }
    if (op == QStringLiteral("line_level_discount_off"))
        return removeLevelDiscount(id);
    if (op == QStringLiteral("points_redeem"))
        return redeemPoints(id);
    if (op == QStringLiteral("stock_receive"))
        return receiveStock(id);
    if (op == QStringLiteral("stock_loss_confirm"))
        return confirmStockLoss(id);
    if (op == QStringLiteral("stock_check_apply"))
        return applyStockCount(id);
    if (op == QStringLiteral("payroll_prepare"))
        return preparePayroll(param(params, "month"));
    if (op == QStringLiteral("month_confirm"))
        return confirmMonth(param(params, "month"));
    return BillOutcome::refused(QStringLiteral("未知的操作：") + op);
}

QString billOperationPrecheck(const QString &op, int id)
{
    if (op == QStringLiteral("bill_checkout")) {
        // No pay type has been chosen yet, so 现金 is used for the question, and a refusal that may
        // be due to it must not block the action. The refusal is passed on only when it equals one
        // of the three texts below, letter for letter; if payRefusal words one of them
        // differently, this check lets the action through to its form.
        const QString refusal = payRefusal(restOfBill(id, QStringLiteral("现金")));
        // Only what no pay type changes: the bill's state, money taken over it, a clock still running.
        return refusal == openStatusRefusal(id) ||
                       refusal == QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款") ||
                       refusal == QStringLiteral("该单据还有进行中的钟，请先在房态看板为其下钟")
                   ? refusal
                   : QString();
    }
    if (op == QStringLiteral("bill_part_payment"))
        return openStatusRefusal(id);
    // The reason has not been entered yet; "-" fills its place so that an empty reason is not what
    // gets refused.
    if (op == QStringLiteral("bill_void"))
        return voidRefusal(id, QStringLiteral("-"));
    if (op == QStringLiteral("bill_refund"))
        return refundRefusal(id, QStringLiteral("-"));
    if (op == QStringLiteral("member_deduction"))
        return deductionPrecheck(id);
    if (op == QStringLiteral("member_sell_card"))
        return cardSalePrecheck(id);
    return QString();
}

bool billOperationTakes(const QString &op, int id, const QString &payType)
{
    // Asks with the full rest of the bill, so a pay type that could cover only a part of it is
    // judged on the whole amount. Other operations get false.
    return op == QStringLiteral("bill_checkout") && payRefusal(restOfBill(id, payType)).isEmpty();
}
