/*
 * Sells a card good for a number of uses and books how it was paid. sellTypedCard turns the typed
 * texts into a CardSale and its payment parts and hands them to sellTimesCard, which checks the
 * sale, opens the transaction and checks the member again. It then writes the card, the
 * stored-value deduction if there is one, an income line for each part and the log entry, and
 * commits. The card comes first because the deduction and the income lines take its number from
 * its row.
 */
#include "engine/bill/sellcard.h"

#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/schema/autocode.h"
#include "engine/schema/schemareader.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kFailed = QStringLiteral("售卡未能保存");
const QString kBalance = QStringLiteral("会员卡余额");

// The parts the card is paid by: the split payment, else the whole price by one pay type; none for a gift.
CardSaleParts partsOf(const CardSale &s, const CardSaleParts &parts)
{
    // Both the checks and the booking go through this function, so what was checked is what gets
    // booked.
    if (!parts.isEmpty())
        return parts;
    if (toCents(s.price) <= 0)
        return {};
    return {{s.payType, s.price}};
}

QString partsRefusal(const CardSale &s, const CardSaleParts &parts)
{
    QStringList seen;
    double sum = 0;
    // A gift without parts skips the loop, and its sum of 0 agrees with its price of 0; a gift
    // with a part filled in fails the comparison of the sums.
    for (const auto &part : partsOf(s, parts)) {
        if (!cardSalePayTypes().contains(part.first))
            return QStringLiteral("请选择支付方式");
        // balancePart stops at the first stored-value part, so a second one would be booked as
        // income but not taken from the balance. This rule prevents that.
        if (seen.contains(part.first))
            return QStringLiteral("每种支付方式只能填写一次");
        // Written as a negation so that a value that is not a number is refused too.
        if (!(part.second > 0) || part.second > 1e9)
            return QStringLiteral("%1的金额必须大于0").arg(part.first);
        seen << part.first;
        sum += toCents(part.second);
    }
    // Compared in cents with half a cent of tolerance, because sums of doubles are rarely exact.
    // 300 and 200 settle a price of 500; 300 and 199.99 do not.
    if (std::fabs(toCents(sum) - toCents(s.price)) > 0.005)
        return QStringLiteral("各支付方式合计 %1，与售价 %2 不符").arg(yuanText(sum), yuanText(s.price));
    return QString();
}

// The part the member's stored value pays, 0 for none.
double balancePart(const CardSaleParts &parts)
{
    for (const auto &part : parts) {
        if (part.first == kBalance)
            return toCents(part.second);
    }
    return 0;
}

QString balanceRefusal(int memberId, const CardSaleParts &parts)
{
    const double part = balancePart(parts);
    // No stored value is used, so the balance does not matter.
    if (part <= 0)
        return QString();
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT ROUND(COALESCE(f_balance,0),2) FROM m_customers WHERE id=?"), {memberId});
    // The half cent absorbs floating-point error without lending a cent: a balance of 199.99 does
    // not cover a part of 200. A member who cannot be found is refused here as well.
    if (rows.isEmpty() || rows.first().value(0).toDouble() + 0.005 < part)
        return QStringLiteral("会员卡余额不足，不能使用会员卡余额支付");
    return QString();
}

// The stored value's part: the balance lowered with its 消费 row naming the card, in the sale's transaction.
bool takeFromBalance(int memberId, int card, double amount)
{
    const QJsonObject v{{QStringLiteral("member"), memberId},
                        {QStringLiteral("card"), card},
                        {QStringLiteral("amt"), toCents(amount)},
                        {QStringLiteral("neg"), -toCents(amount)},
                        {QStringLiteral("log_no"), ledgerNumber()}};
    // The balance is lowered first because the ledger row copies f_balance as the amount left.
    // That row is selected from the member and the card together, so the card must already exist,
    // or no row would be written. The ledger amount is negative, the same sum that leaves the
    // balance.
    return execNamed(QStringLiteral("UPDATE m_customers SET f_balance=ROUND(f_balance-:amt,2), sys_utime=:now WHERE "
                                    "id=:member"),
                     v) &&
           execNamed(
               QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,"
                              "f_pay_type,f_operator,f_remark,f_member_id,sys_ctime,sys_utime,sys_operator) SELECT "
                              ":log_no,:today,c.f_name||' / '||c.f_card_no,'消费',:neg,c.f_balance,'会员卡余额',"
                              ":user,'售卡 '||t.f_no,c.id,:now,:now,:user FROM m_customers c, m_fx_times_card t "
                              "WHERE c.id=:member AND t.id=:card"),
               v);
}

// Returns the first reason against the sale, or an empty text. serviceName is filled in only when
// a service was chosen and found; otherwise the caller's text stays as it was.
QString saleRefusal(const CardSale &s, const CardSaleParts &parts, QString *serviceName)
{
    const QString member = cardSalePrecheck(s.memberId);
    if (!member.isEmpty())
        return member;
    if (s.name.trimmed().isEmpty())
        return QStringLiteral("请填写卡项名称");
    if (s.count < 1)
        return QStringLiteral("次数必须大于0");
    if (s.count > 10000)
        return QStringLiteral("次数不能超过10000");
    if (!(s.price >= 0) || s.price > 1e9)
        return QStringLiteral("售价不能为负数");
    // A card for nothing is value given away: the shop's decision, not the desk's.
    if (toCents(s.price) <= 0 && !isEnabledAdminNow())
        return QStringLiteral("售价为0的赠送次卡需由管理员办理");
    const QString paid = partsRefusal(s, parts);
    if (!paid.isEmpty())
        return paid;
    // Goes through partsOf because a sale paid wholly from stored value may come without a split,
    // and the raw list would then show no balance part to check.
    const QString balance = balanceRefusal(s.memberId, partsOf(s, parts));
    if (!balance.isEmpty())
        return balance;
    // A card may end today. One without a valid date passes and is stored with no end date.
    if (s.validUntil.isValid() && s.validUntil < todayDate())
        return QStringLiteral("有效期不能早于今天");
    // A service id of 0 means that no particular service is named. Otherwise the service's present
    // name is fetched, to be stored on the card beside the id.
    if (s.serviceId != 0) {
        const QList<QVariantList> rows =
            boundRows(QStringLiteral("SELECT f_service FROM m_services WHERE id=?"), {s.serviceId});
        if (rows.isEmpty())
            return QStringLiteral("找不到适用项目");
        *serviceName = rows.first().value(0).toString();
    }
    return QString();
}

// The card's row, numbered by its module's pattern; its id, 0 when it was not written.
int insertCard(const CardSale &sale, const QString &service)
{
    const ModuleDef *cards = schemaDef().module(QStringLiteral("fx_times_card"));
    const FieldDef *no = cards ? cards->field(QStringLiteral("no")) : nullptr;
    // The name is trimmed and an absent date or service goes in as empty text, which the
    // statement's NULLIF turns into null.
    const QJsonObject v{{QStringLiteral("member"), sale.memberId},
                        {QStringLiteral("no"), no ? autoCode(cards->json, no->json) : QString()},
                        {QStringLiteral("name"), sale.name.trimmed()},
                        {QStringLiteral("total"), sale.count},
                        {QStringLiteral("until"), sale.validUntil.isValid()
                                                      ? sale.validUntil.toString(QStringLiteral("yyyy-MM-dd"))
                                                      : QString()},
                        {QStringLiteral("service"), service},
                        {QStringLiteral("service_id"), sale.serviceId}};
    // The card pays its service by id, whatever the service is called later.
    const bool link = cards && cards->hasField(QStringLiteral("service_id"));
    // The service_id column and its value are put in together or not at all, so the statement also
    // suits a schema without that field. The row is selected from the member, so an unknown member
    // would insert nothing without an error; the caller has to make sure the member exists
    // beforehand.
    if (!execNamed(
            QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_start_date,"
                           "f_end_date,f_status,f_service,f_member_id,%1sys_ctime,sys_utime,sys_operator) SELECT :no,"
                           "f_name,:name,:total,0,:total,:today,NULLIF(:until,''),'有效',NULLIF(:service,''),id,%2:now,"
                           ":now,:user FROM m_customers WHERE id=:member")
                .arg(link ? QStringLiteral("f_service_id,") : QString(),
                     link ? QStringLiteral("NULLIF(:service_id,0),") : QString()),
            v))
        return 0;
    // The highest id is this card's only because the insert ran just before under the sale's write
    // lock. Outside a transaction another desk's card could be picked up.
    return countSql(QStringLiteral("SELECT MAX(id) FROM m_fx_times_card"));
}

// One income line per part, the stored-value part included, so the lines of a card add up to its
// price. The card's number and id are read from its row, which ties the money to the card.
bool insertIncome(const CardSale &sale, int card, const QPair<QString, double> &part)
{
    const QJsonObject v{{QStringLiteral("member"), sale.memberId},
                        {QStringLiteral("card"), card},
                        {QStringLiteral("amt"), toCents(part.second)},
                        {QStringLiteral("pay"), part.first}};
    return execNamed(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                    "f_operator,f_member_id,f_card_id,sys_ctime,sys_utime,sys_operator) SELECT :today,"
                                    "'收入','售卡',:amt,:pay,f_no,:user,:member,id,:now,:now,:user FROM "
                                    "m_fx_times_card WHERE id=:card"),
                     v);
}

QString partsText(const CardSaleParts &parts)
{
    QStringList texts;
    for (const auto &part : parts)
        texts << QStringLiteral("%1 ¥%2").arg(part.first, numText(part.second));
    return texts.join(QStringLiteral("，"));
}

QString countRefusal(const QString &text, int *count)
{
    // At most five digits keeps toInt from overflowing; signs, decimals and spaces inside are
    // refused. 99999 still passes here and meets the limit of 10000 in saleRefusal.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,5}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch() || t.toInt() < 1)
        return QStringLiteral("次数必须是大于0的整数");
    *count = t.toInt();
    return QString();
}

} // namespace

// The list is also the check: partsRefusal accepts a pay type only if its text is found here
// exactly. kBalance is used rather than a fresh literal because balancePart compares with the same
// constant.
QStringList cardSalePayTypes()
{
    return {QStringLiteral("现金"),    QStringLiteral("微信"), QStringLiteral("支付宝"), QStringLiteral("银行卡"),
            QStringLiteral("POS刷卡"), QStringLiteral("转账"), QStringLiteral("其他"),   kBalance};
}

// Answers with an empty text when the member may buy. It is asked before the details are read, and
// again inside the sale's transaction. A missing status counts as not 正常.
QString cardSalePrecheck(int memberId)
{
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT COALESCE(f_status,'') FROM m_customers WHERE id=?"), {memberId});
    if (rows.isEmpty())
        return QStringLiteral("找不到该会员");
    // A card frozen, reported lost or given back buys nothing until the desk restores it.
    if (rows.first().value(0).toString() != QStringLiteral("正常"))
        return QStringLiteral("该会员卡不是正常状态，不能售卡");
    return QString();
}

BillOutcome sellTimesCard(const CardSale &sale, const CardSaleParts &split)
{
    QString service;
    // The full check runs before the transaction, so an ordinary refusal does not hold up other
    // desks.
    const QString refusal = saleRefusal(sale, split, &service);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const CardSaleParts parts = partsOf(sale, split);
    // The member's status and balance are read again under the write lock: another desk may have frozen the card
    // or spent the balance meanwhile.
    const QString meanwhile = cardSalePrecheck(sale.memberId) + balanceRefusal(sale.memberId, parts);
    // At most one of the two texts is normally filled, and either one stops the sale before
    // anything is written.
    if (!meanwhile.isEmpty())
        return BillOutcome::refused(meanwhile);
    const int card = insertCard(sale, service);
    // The chain stops at the first failure and the remaining statements are skipped. For a gift
    // there are no parts, so neither the balance nor the cash flow is touched.
    bool ok = card > 0 && (balancePart(parts) <= 0 || takeFromBalance(sale.memberId, card, balancePart(parts)));
    for (const auto &part : parts)
        ok = ok && insertIncome(sale, card, part);
    // A gift has no parts text and leaves a space at the end, which is trimmed when the entry is
    // logged.
    const QString detail = QStringLiteral("%1 %2 %3 次 ¥%4 %5")
                               .arg(logHead(QStringLiteral("customers"), sale.memberId), sale.name.trimmed())
                               .arg(sale.count)
                               .arg(numText(sale.price), partsText(parts));
    // The log entry comes before the commit, so a sale is not kept without its entry.
    if (!ok || !logAct(QStringLiteral("售卡"), detail.trimmed()) || !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(
        card,
        QStringLiteral("售卡成功：%1，%2 %3 次")
            .arg(scalar(QStringLiteral("SELECT f_no FROM m_fx_times_card WHERE id=%1").arg(card)), sale.name.trimmed())
            .arg(sale.count));
}

BillOutcome sellTypedCard(const CardSaleText &typed)
{
    // Asked first, so that a member who cannot buy is told so before the typed figures are judged.
    const QString member = cardSalePrecheck(typed.memberId);
    if (!member.isEmpty())
        return BillOutcome::refused(member);
    CardSale sale;
    CardSaleParts parts;
    sale.memberId = typed.memberId;
    sale.name = typed.name;
    sale.serviceId = typed.serviceId;
    sale.validUntil = typed.validUntil;
    const QString count = countRefusal(typed.count, &sale.count);
    if (!count.isEmpty())
        return BillOutcome::refused(count);
    // An empty price is not taken as 0: a gift has to be typed as such, and saleRefusal then asks
    // for an administrator.
    if (typed.price.trimmed().isEmpty())
        return BillOutcome::refused(QStringLiteral("请填写售价"));
    QString amount = typedAmountRefusal(typed.price);
    if (!amount.isEmpty())
        return BillOutcome::refused(amount);
    if (!parseAmountText(typed.price, &sale.price))
        return BillOutcome::refused(QStringLiteral("请填写售价"));
    // Pay types left blank are skipped, so a form can offer its whole list and have only some of
    // it filled in. A part typed as 0 is not blank and is refused later by partsRefusal.
    for (const auto &part : typed.parts) {
        if (part.second.trimmed().isEmpty())
            continue;
        amount = typedAmountRefusal(part.second);
        double value = 0;
        if (!amount.isEmpty())
            return BillOutcome::refused(amount);
        if (!parseAmountText(part.second, &value))
            return BillOutcome::refused(QStringLiteral("%1的金额必须大于0").arg(part.first));
        parts << qMakePair(part.first, value);
    }
    // A card with a price paid by no part is refused by the sum, never booked as money nobody took.
    if (parts.isEmpty() && toCents(sale.price) > 0)
        return BillOutcome::refused(
            QStringLiteral("各支付方式合计 %1，与售价 %2 不符").arg(yuanText(0), yuanText(sale.price)));
    // Only the texts have been judged so far; the limits on count, price and parts, the balance
    // and the service are checked in sellTimesCard.
    return sellTimesCard(sale, parts);
}

QList<CardService> cardSaleServices()
{
    QList<CardService> services;
    // Services without a name are left out, since the card stores the name along with the id; a
    // missing price is shown as 0.
    for (const QVariantList &r : boundRows(QStringLiteral("SELECT id, f_service, COALESCE(f_ctype,''), "
                                                          "COALESCE(f_price,0) FROM m_services WHERE "
                                                          "COALESCE(f_service,'')<>'' ORDER BY id"),
                                           {}))
        services << CardService{r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(),
                                r.value(3).toDouble()};
    return services;
}
