/*
 * Takes payment for one bill: in full, in part, or on account. payBill opens a transaction,
 * planPayment turns the input into a checked PayPlan, and writePayment books that plan: card uses,
 * then money parts, then the bill's header with commission, stock and points. payRefusal runs the
 * same planPayment and throws the plan away, so both give their refusals from one set of rules.
 * Amounts are rounded with toCents and compared with a margin of 0.005, half a cent, so that noise
 * in a double does not decide a case. memberPayTypes and timesCardCover reuse cardUses to show
 * beforehand what a card would pay.
 */
#include "engine/bill/billmoney.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/commission.h"
#include "engine/bill/points.h"
#include "engine/bill/stock.h"
#include "engine/datafile/billmigration.h"
#include "engine/schema/schemareader.h"

#include <QSet>

#include <cmath>

namespace {

// Stored values as well as labels: they go into f_pay_type, and SQL texts spell 会员卡余额 and 次卡 out
// as literals, also where a bill is reversed. A word changed only here would no longer match those
// rows.
const QString kBalance = QStringLiteral("会员卡余额");
const QString kTimes = QStringLiteral("次卡");
// Serves as a pay type and as a bill status: planPayment compares h.status with it, and
// writePayment stores it as the status.
const QString kOnAccount = QStringLiteral("挂账");
const QString kCash = QStringLiteral("现金");
const QString kPayFailed = QStringLiteral("收款失败");

// The pay types planPayment accepts; a word missing here is refused before anything is written.
// The list is static, so the returned reference stays valid between calls.
const QStringList &payTypes()
{
    static const QStringList types = {kCash,
                                      QStringLiteral("微信"),
                                      QStringLiteral("支付宝"),
                                      QStringLiteral("银行卡"),
                                      QStringLiteral("POS刷卡"),
                                      kBalance,
                                      kOnAccount,
                                      QStringLiteral("转账"),
                                      QStringLiteral("其他"),
                                      kTimes};
    return types;
}

// A service line a times card pays: one time of that card for the line's whole amount.
struct CardUse
{
    int lineId = 0;
    int cardId = 0;
    QString cardNo;
    // The line's full amount, before the bill's discount; writePayment may book less for it.
    double amount = 0;
};

// Filled by planPayment alone and only read after that, so what is written is what was checked.
struct PayPlan
{
    Bill bill;
    // Looked up only when a balance or times-card part needs it. It stays 0 for plain money; cash
    // lines then store NULL, and writePayment looks the member up itself for the points.
    int member = 0;
    double rest = 0;      // owed before the run
    // The 会员卡余额 part is included, so it also counts in result.taken and in the amount handed to
    // earnBillPoints.
    double money = 0;     // money parts (not 次卡, not 挂账)
    double onAccount = 0; // the 挂账 part
    double cash = 0;      // the 现金 part
    // Capped at `rest`, so it can be less than the sum of the amounts in `uses`.
    double covered = 0;   // what the card uses pay
    QList<CardUse> uses;
    QList<Payment> parts; // the money parts and 会员卡余额, in order
};

struct TimesCard
{
    int id = 0;
    QString no, service;
    // cardUses counts this down in its own copy of the list; the stored number changes in
    // useTimesCard.
    int left = 0;
    int serviceId = 0;       // the service it pays; 0: an old card not linked
    bool sharedName = false; // its service's name is held by two or more services
};

// Without this field usableCards selects a constant 0 as the service id, and cards are then
// matched by service name alone.
bool cardsLinkServices()
{
    const ModuleDef *cards = schemaDef().module(QStringLiteral("fx_times_card"));
    return cards && cards->hasField(QStringLiteral("service_id"));
}

// A linked card pays the lines of its service; a card not linked yet, a line of its service's name when no other
// service bears that name (which one it was sold for is then unknown: the card pays nothing by itself).
bool cardPays(const TimesCard &card, const BillLine &line)
{
    // When both sides have an id, the ids decide and the names are not looked at: a card of
    // service 3 does not pay a line of service 5, even if both services bear the same name.
    if (card.serviceId > 0 && line.serviceId > 0)
        return card.serviceId == line.serviceId;
    // Reached when the card or the line has no service id. A linked card may still match by name
    // here, while an unlinked one needs a name that no second service holds. An empty name matches
    // nothing.
    return !card.service.isEmpty() && card.service == line.item && (card.serviceId > 0 || !card.sharedName);
}

// The member's cards that can pay now, the one expiring first first (a card without an end last but one that is
// empty, as the shipped checkout orders them).
QList<TimesCard> usableCards(int member)
{
    QList<TimesCard> cards;
    const QString link = cardsLinkServices() ? QStringLiteral("COALESCE(t.f_service_id,0)") : QStringLiteral("0");
    // The end date is compared with >=, so a card still pays on its last day. The inner COUNT
    // tells how many services bear the card's service name; 2 or more makes that name ambiguous
    // for a card without a link.
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT t.id, t.f_no, COALESCE(t.f_service,''), t.f_left, %1, (SELECT COUNT(*) FROM "
                            "m_services s WHERE s.f_service=t.f_service) FROM m_fx_times_card t WHERE "
                            "t.f_member_id=? AND t.f_status='有效' AND t.f_left>0 AND (COALESCE(t.f_end_date,'')='' "
                            "OR t.f_end_date>=?) ORDER BY t.f_end_date, t.id")
                 .arg(link),
             {member, dayStr()})) {
        cards << TimesCard{r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(),
                           r.value(3).toInt(), r.value(4).toInt(),    r.value(5).toInt() > 1};
    }
    return cards;
}

// Why the member's times cards pay nothing of this bill, as the shipped checkout tells it; empty when they do.
QString timesCardRefusal(const PayPlan &plan)
{
    // A bill that already took money cannot use cards; the margin keeps a rounding remainder from
    // counting as money taken.
    if (plan.bill.header.paid > 0.005)
        return QStringLiteral("该单据已部分收款，不能再使用次卡支付");
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE id=%1 AND f_status='正常'").arg(plan.member)) ==
        0)
        return QStringLiteral("该会员卡不是正常状态，不能使用次卡支付");
    // Expired cards are counted too, so a member who has nothing but expired cards gets the
    // message about expiry below and not the one about no times left.
    if (countSql(
            QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE f_member_id=%1 AND f_left>0 AND f_status IN "
                           "('有效','已过期')")
                .arg(plan.member)) == 0)
        return QStringLiteral("该会员没有剩余次数的次卡，不能使用次卡支付");
    const QList<TimesCard> cards = usableCards(plan.member);
    if (cards.isEmpty())
        return QStringLiteral("该会员的次卡已过期，不能使用次卡支付");
    // Usable cards exist but cardUses matched none of them. A usable card without a service name
    // is reported first, since filling in that name may be the remedy.
    if (plan.uses.isEmpty()) {
        for (const TimesCard &c : cards) {
            if (c.service.isEmpty())
                return QStringLiteral("该会员的次卡未填写适用项目，请先在次卡/计次卡与核销中填写适用项目");
        }
        return QStringLiteral("该会员的次卡不适用于本单的项目/服务，不能使用次卡支付");
    }
    return QString();
}

// One time of a card for each service line a card covers (cardPays): the chosen card only, else the one
// expiring first that still has a time left.
QList<CardUse> cardUses(const Bill &bill, int member, int chosenCard)
{
    QList<CardUse> uses;
    // A local copy, so times used up by earlier lines are seen by later ones without touching the
    // database. With one time left and two fitting lines, the first line takes it and the second
    // goes to the next fitting card or stays uncovered.
    QList<TimesCard> cards = usableCards(member);
    for (const BillLine &line : bill.lines) {
        // Refunded or voided lines and lines that are not services take no time from a card.
        if (!line.inForce() || line.kind != LineKind::Service)
            continue;
        for (TimesCard &c : cards) {
            if ((chosenCard > 0 && c.id != chosenCard) || c.left <= 0 || !cardPays(c, line))
                continue;
            --c.left;
            uses << CardUse{line.id, c.id, c.no, line.amount};
            // Stops at the first fitting card, so a line costs one time of one card.
            break;
        }
    }
    return uses;
}

QString memberRefusal(const PayPlan &plan, double fromBalance)
{
    if (plan.member <= 0)
        return QStringLiteral("未找到该单据对应的会员档案（按客户姓名与联系电话），不能使用会员卡余额或次卡支付");
    // With no balance part the caller is here for times cards, whose own status check follows in
    // timesCardRefusal.
    if (fromBalance <= 0)
        return QString();
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_status, ROUND(COALESCE(f_balance,0),2) FROM m_customers WHERE id=?"), {plan.member});
    if (rows.isEmpty() || rows.first().value(0).toString() != QStringLiteral("正常"))
        return QStringLiteral("该会员卡不是正常状态，不能使用会员卡余额支付");
    // The margin lets a balance of 80.00 pay exactly 80.00 even when the double read back is a
    // hair lower; a shortfall of one cent is still refused.
    if (rows.first().value(1).toDouble() + 0.005 < fromBalance)
        return QStringLiteral("会员卡余额不足，不能使用会员卡余额支付");
    return QString();
}

// The parts read and checked; a refusal leaves `plan` half made.
QString planPayment(const PayInput &input, PayPlan *plan)
{
    if (!billsEnabled())
        return QStringLiteral("当前数据结构没有收银单明细");
    plan->bill = loadBill(input.billId);
    const BillHeader &h = plan->bill.header;
    if (plan->bill.isNull())
        return QStringLiteral("找不到该收银单");
    // The states that can still take money. 挂账 is among them because its debt is collected by a
    // later run of this same checkout.
    if (h.status != QStringLiteral("待付款") && h.status != QStringLiteral("部分付款") && h.status != kOnAccount)
        return QStringLiteral("该单据已结账或已作废，不能重复收款");
    if (input.payments.isEmpty())
        return QStringLiteral("请选择支付方式");
    plan->rest = toCents(h.total - h.paid);
    // A rest of exactly 0 goes on: a bill discounted to nothing can be closed with a part of
    // amount 0.
    if (plan->rest < 0)
        return QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款");
    QSet<QString> seen;
    int cardChoice = 0;
    bool timesCard = false;
    double fromBalance = 0;
    for (const Payment &p : input.payments) {
        if (!payTypes().contains(p.payType))
            return QStringLiteral("请选择支付方式");
        // cash, onAccount and fromBalance are assigned, not added up, so a second part of the same
        // type would overwrite the first while money counted both.
        if (seen.contains(p.payType))
            return QStringLiteral("支付方式「%1」只能出现一次").arg(p.payType);
        seen.insert(p.payType);
        if (p.payType == kTimes) {
            // Leaves before the amount is looked at: what a times card pays comes from the lines
            // it covers, not from p.amount.
            timesCard = true;
            cardChoice = p.cardId;
            continue;
        }
        // NaN compares false with everything, so `< 0` alone would let it through.
        if (p.amount < 0 || std::isnan(p.amount))
            return QStringLiteral("收款金额不能为负数");
        const double amount = toCents(p.amount);
        // Kept out of `parts` and `money`, because a debt is not income and gets no cash-flow
        // line.
        if (p.payType == kOnAccount) {
            plan->onAccount = amount;
            continue;
        }
        plan->money += amount;
        if (p.payType == kCash)
            plan->cash = amount;
        if (p.payType == kBalance)
            fromBalance = amount;
        plan->parts << Payment{p.payType, amount, 0};
    }
    plan->money = toCents(plan->money);
    // Part payments end here for cards and 挂账, which leaves money parts alone to be weighed
    // against the rest further down.
    if (input.partial && (timesCard || plan->onAccount > 0))
        return timesCard ? QStringLiteral("部分收款不能使用次卡支付") : QStringLiteral("部分收款不能使用挂账");
    if (plan->onAccount > 0 && h.status == kOnAccount)
        return QStringLiteral("该单据已挂账，收回欠款请选择实际的支付方式");
    if (fromBalance > 0 || timesCard) {
        plan->member = billMember(h);
        const QString refusal = memberRefusal(*plan, fromBalance);
        if (!refusal.isEmpty())
            return refusal;
    }
    if (timesCard) {
        // Must come before timesCardRefusal, which reads plan->uses to tell whether a card fits
        // the bill.
        plan->uses = cardUses(plan->bill, plan->member, cardChoice);
        const QString refusal = timesCardRefusal(*plan);
        if (!refusal.isEmpty())
            return refusal;
        double covered = 0;
        for (const CardUse &u : plan->uses)
            covered += u.amount;
        // Line amounts do not know the bill's discount. Covered lines of 100 and 80 on a bill with
        // 30 off add up to 180, but 150 is owed, so 150 counts.
        plan->covered = std::min(toCents(covered), plan->rest);
    }
    const double sum = toCents(plan->money + plan->onAccount + plan->covered);
    if (input.partial) {
        if (sum <= 0)
            return QStringLiteral("收款金额必须大于0");
        // A part payment must leave at least one cent. Of 100.00 owed, 99.99 passes and 100.00 is
        // sent to the full checkout.
        if (sum + 0.005 >= plan->rest)
            return QStringLiteral("收款金额须小于待收金额，付清请使用收款结账");
        return QString();
    }
    // Change is not made by a larger cash part. For a bill of 88 paid with a note of 100, the 现金
    // part is 88 and cashTendered is 100.
    if (sum > plan->rest + 0.005)
        return QStringLiteral("收款合计 ¥%1 超过待收金额 ¥%2").arg(numText(sum), numText(plan->rest));
    if (sum + 0.005 < plan->rest)
        return QStringLiteral("收款合计 ¥%1 少于待收金额 ¥%2，请补足；或使用部分收款、挂账")
            .arg(numText(sum), numText(plan->rest));
    // A cashTendered of 0 means none was given, and both cash checks are then skipped.
    if (input.cashTendered > 0 && input.cashTendered + 0.005 < plan->cash)
        return QStringLiteral("收到现金 ¥%1 少于现金部分 ¥%2").arg(numText(input.cashTendered), numText(plan->cash));
    if (input.cashTendered > 0 && plan->cash <= 0)
        return QStringLiteral("本次没有现金收款，不能找零");
    // Stock and running clocks matter only when the bill is closed; a part payment has already
    // returned above.
    const QString stock = checkoutStockRefusal(plan->bill);
    if (!stock.isEmpty())
        return stock;
    // A clock without a bill id is matched by the bill's number instead; an id of NULL or 0 both
    // count as none.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log k WHERE (k.f_order_id=%1 OR "
                                "(COALESCE(k.f_order_id,0)=0 AND k.f_order_no=%2)) AND k.f_state='进行中'")
                     .arg(h.id)
                     .arg(q(h.no))) > 0)
        return QStringLiteral("该单据还有进行中的钟，请先在房态看板为其下钟");
    return QString();
}

// The values shared by the named statements here. Callers add their own to the copy they get;
// :now, :today and :user occur in the SQL but are not set here.
QJsonObject billValues(const PayPlan &plan)
{
    return {{QStringLiteral("bill"), plan.bill.header.id},
            {QStringLiteral("bill_no"), plan.bill.header.no},
            {QStringLiteral("member"), plan.member}};
}

// `use` is null for money parts, and NULLIF then stores the card and line ids as NULL. For a card
// use both ids are kept, since a reversal finds the times to give back by them. The new id is read
// straight after the insert, because last_insert_rowid gives the latest insert of the connection.
bool bookIncome(const PayPlan &plan, const QString &payType, double amount, const CardUse *use, int *cashId)
{
    QJsonObject v = billValues(plan);
    v.insert(QStringLiteral("pay"), payType);
    v.insert(QStringLiteral("amt"), amount);
    v.insert(QStringLiteral("card"), use ? use->cardId : 0);
    v.insert(QStringLiteral("line"), use ? use->lineId : 0);
    v.insert(QStringLiteral("remark"), use ? QStringLiteral("次卡 ") + use->cardNo : QString());
    if (!execNamed(
            QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator,"
                           "f_remark,f_order_id,f_member_id,f_card_id,f_line_id,sys_ctime,sys_utime,sys_operator) "
                           "VALUES(:today,'收入','营业收款',:amt,:pay,:bill_no,:user,NULLIF(:remark,''),:bill,"
                           "NULLIF(:member,0),NULLIF(:card,0),NULLIF(:line,0),:now,:now,:user)"),
            v))
        return false;
    *cashId = countSql(QStringLiteral("SELECT last_insert_rowid()"));
    return true;
}

// The balance is lowered first, because the ledger row copies f_balance as the balance after the
// payment. Taking 80 from 300 leaves 220 and a 消费 row with amount -80 and balance 220.
bool takeFromBalance(const PayPlan &plan, double amount)
{
    QJsonObject v = billValues(plan);
    v.insert(QStringLiteral("amt"), amount);
    v.insert(QStringLiteral("log_no"), ledgerNumber());
    return execNamed(QStringLiteral(
                         "UPDATE m_customers SET f_balance=ROUND(f_balance-:amt,2), sys_utime=:now WHERE id=:member"),
                     v) &&
           execNamed(
               QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_pay_type,"
                              "f_operator,f_remark,f_member_id,f_order_id,sys_ctime,sys_utime,sys_operator) SELECT "
                              ":log_no,:today,c.f_name||' / '||c.f_card_no,'消费',-:amt,c.f_balance,'会员卡余额',:user,"
                              "'收银单 '||:bill_no,c.id,:bill,:now,:now,:user FROM m_customers c WHERE c.id=:member"),
               v);
}

// Expressions in SET see the row as it was, hence f_left-1 in the CASE: a card with 1 left ends at
// 0 and becomes 已用完.
bool useTimesCard(const PayPlan &plan, const CardUse &use, double amount, PayResult *result)
{
    int cashId = 0;
    if (!execBound(
            QStringLiteral("UPDATE m_fx_times_card SET f_used=COALESCE(f_used,0)+1, f_left=f_left-1, f_status=CASE "
                           "WHEN f_left-1<=0 THEN '已用完' ELSE f_status END, sys_utime=? WHERE id=?"),
            {nowStr(), use.cardId}) ||
        !bookIncome(plan, kTimes, amount, &use, &cashId))
        return false;
    result->cashIds << cashId;
    return true;
}

// The bill's new state, and its rooms to 清洁中 once nothing runs there any more.
bool settleHeader(const PayPlan &plan, const PayInput &input, const QString &status)
{
    QStringList types;
    if (!plan.uses.isEmpty())
        types << kTimes;
    // Parts of 0 count here too, though writePayment books no line for them, so a bill with
    // nothing owed still records the pay type chosen.
    for (const Payment &p : plan.parts)
        types << p.payType;
    if (plan.onAccount > 0)
        types << kOnAccount;
    QJsonObject v = billValues(plan);
    v.insert(QStringLiteral("status"), status);
    v.insert(QStringLiteral("pay"), types.size() == 1 ? types.first() : QStringLiteral("组合支付"));
    // The member is filled in only where the bill has none yet; one already stored is not
    // replaced.
    if (!execNamed(QStringLiteral("UPDATE m_orders SET f_status=:status, f_pay_type=:pay, f_member_id=CASE WHEN "
                                  "COALESCE(f_member_id,0)=0 AND :member>0 THEN :member ELSE f_member_id END, "
                                  "sys_utime=:now WHERE id=:bill"),
                   v))
        return false;
    // After a part payment the guests' rooms keep their state.
    if (input.partial)
        return true;
    // Takes the rooms of the header and of the lines, as one bill can span several. A room where
    // any clock still runs, of whatever bill, stays 使用中.
    return execNamed(
        QStringLiteral("UPDATE m_rooms SET f_room_status='清洁中', sys_utime=:now WHERE f_room_status='使用中' "
                       "AND f_room IN (SELECT f_room FROM m_orders WHERE id=:bill UNION SELECT f_room FROM "
                       "m_order_lines WHERE f_order_id=:bill) AND NOT EXISTS(SELECT 1 FROM m_clock_log k "
                       "WHERE k.f_room=m_rooms.f_room AND k.f_state='进行中')"),
        v);
}

QString partsText(const PayPlan &plan)
{
    QStringList parts;
    if (!plan.uses.isEmpty())
        parts << QStringLiteral("次卡 %1 次 ¥%2").arg(plan.uses.size()).arg(plan.covered, 0, 'f', 2);
    for (const Payment &p : plan.parts)
        parts << QStringLiteral("%1 ¥%2").arg(p.payType).arg(p.amount, 0, 'f', 2);
    if (plan.onAccount > 0)
        parts << QStringLiteral("挂账 ¥%1").arg(plan.onAccount, 0, 'f', 2);
    return parts.join(QStringLiteral(" + "));
}

bool writePayment(const PayPlan &plan, const PayInput &input, PayResult *result)
{
    // The card uses pay their lines' amounts, the last only what is left of the bill (its discount).
    double left = plan.covered;
    // With 150 covered and lines of 100 and 80, the first books 100 and the second the 50 left. A
    // further use would book 0 but still cost its card one time, and its line is what lets that
    // time be given back later.
    for (const CardUse &use : plan.uses) {
        const double amount = std::min(use.amount, left);
        left = toCents(left - amount);
        if (!useTimesCard(plan, use, amount, result))
            return false;
    }
    for (const Payment &p : plan.parts) {
        if (p.amount <= 0)
            continue;
        if (p.payType == kBalance && !takeFromBalance(plan, p.amount))
            return false;
        int cashId = 0;
        if (!bookIncome(plan, p.payType, p.amount, nullptr, &cashId))
            return false;
        result->cashIds << cashId;
    }
    const QString status = input.partial        ? QStringLiteral("部分付款")
                           : plan.onAccount > 0 ? kOnAccount
                                                : QStringLiteral("已结账");
    result->status = status;
    // The chain stops at the first failure, and payBill then returns without a commit. Commission
    // and stock wait for the full checkout. Points get only this run's money, so a debt counts
    // when it is collected. A 挂账 bill comes through here again at that time.
    return settleHeader(plan, input, status) &&
           (input.partial || (writeCheckoutCommission(plan.bill.header.id) && takeBillStock(plan.bill))) &&
           earnBillPoints(plan.bill.header, plan.member > 0 ? plan.member : billMember(plan.bill.header), plan.money);
}

} // namespace

// A checkout whose COMMIT got no answer, read again once the link is back: its cash lines are there, or (a
// payment without money in) the bill left the state it was paid in.
static bool paymentLanded(const PayPlan &plan, const PayResult &written)
{
    // One row is proof enough, since all rows of the run share one transaction. A part payment
    // always has such a row, which matters because its status may have been 部分付款 before as well.
    if (!written.cashIds.isEmpty())
        return countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE id=%1").arg(written.cashIds.first())) ==
               1;
    return loadBill(plan.bill.header.id).header.status != plan.bill.header.status;
}

PayResult payBill(const PayInput &input)
{
    PayResult result;
    SqlTransaction txn;
    // These two calls may adjust the bill's stored data, so they run inside the transaction and
    // before planPayment loads the bill.
    if (!txn.isActive() || !giveOrderItsLine(input.billId) || !followOrderFields(input.billId)) {
        result.outcome = BillOutcome::failed(failureMessage(kPayFailed));
        return result;
    }
    // Read inside the write lock: a second desk cannot take the same rest.
    PayPlan plan;
    const QString refusal = planPayment(input, &plan);
    if (!refusal.isEmpty()) {
        result.outcome = BillOutcome::refused(refusal);
        return result;
    }
    const QString name = input.partial ? QStringLiteral("部分收款") : QStringLiteral("收款结账");
    // The log entry comes before the commit, so payment and log are kept or lost together.
    if (!writePayment(plan, input, &result) ||
        !logAct(name,
                QStringLiteral("%1 收银单 %2 %3")
                    .arg(logHead(QStringLiteral("orders"), input.billId), plan.bill.header.no, partsText(plan))) ||
        !txn.commit()) {
        // Goes on to the success below only if the commit's outcome is unknown, the link is back
        // and the rows are found; the reconnect has to precede the query of paymentLanded.
        if (!commitOutcomeUnknown() || !reconnectServer() || !paymentLanded(plan, result)) {
            const QString why =
                commitOutcomeUnknown() && DB().isOpen() ? lostServerMessage() : failureMessage(kPayFailed);
            // writePayment has already put a status and cash ids into the result, which must not
            // reach the caller after a failure.
            result = PayResult();
            result.outcome = BillOutcome::failed(why);
            return result;
        }
    }
    result.taken = plan.money;
    // 100 handed over for a cash part of 88 gives 12; without a cash part there is no change.
    result.change = input.cashTendered > plan.cash && plan.cash > 0 ? toCents(input.cashTendered - plan.cash) : 0;
    // The 挂账 part is subtracted like money, so a bill put on account reports 0 here while the debt
    // stands as its status.
    result.due = toCents(plan.rest - plan.money - plan.covered - plan.onAccount);
    const QString done = plan.onAccount > 0 ? QStringLiteral("已挂账，未登记收入；收回欠款时再次收款结账")
                         : input.partial ? QStringLiteral("已收取部分款项，余款在收款结账时收取")
                                         : QStringLiteral("结账成功，已自动登记收入流水");
    result.outcome = BillOutcome::done(plan.bill.header.id, done);
    return result;
}

QString payRefusal(const PayInput &input)
{
    // No transaction is opened, so the answer holds for the data of this moment; payBill checks
    // again under its own.
    PayPlan plan;
    return planPayment(input, &plan);
}

QStringList memberPayTypes(int billId)
{
    QStringList types;
    const Bill bill = loadBill(billId);
    if (bill.isNull())
        return types;
    const int member = billMember(bill.header);
    if (member <= 0)
        return types;
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_status, ROUND(COALESCE(f_balance,0),2) FROM m_customers WHERE id=?"), {member});
    if (rows.isEmpty() || rows.first().value(0).toString() != QStringLiteral("正常"))
        return types;
    if (rows.first().value(1).toDouble() > 0)
        types << kBalance;
    // Card 0 lets any usable card match; the test is whether at least one line would be covered.
    if (!cardUses(bill, member, 0).isEmpty())
        types << kTimes;
    return types;
}

double timesCardCover(int billId, int cardId)
{
    const Bill bill = loadBill(billId);
    const int member = billMember(bill.header);
    if (bill.isNull() || member <= 0)
        return 0;
    double covered = 0;
    for (const CardUse &u : cardUses(bill, member, cardId))
        covered += u.amount;
    // Capped like plan->covered, and not below 0 when more was paid than the bill is worth. A
    // covered line of 120 with 100 still owed gives 100.
    return std::min(toCents(covered), std::max(0.0, toCents(bill.header.total - bill.header.paid)));
}
