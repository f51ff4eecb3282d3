/*
 * Moves a member's stored balance for top-ups, deductions and manual adjustments. Each public
 * operation checks its input and then calls moveBalance, which updates the balance and writes the
 * ledger row, any cash-flow line, bonus, points and the log entry in one transaction. Deduction
 * and adjustment open a transaction of their own before reading the balance, because their checks
 * depend on it, and commit it after moveBalance succeeds. The sign of the amount gives the
 * direction, while an empty cash-flow item means no cash-flow line.
 */
#include "engine/bill/memberbalance.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/points.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kFailed = QStringLiteral("保存失败");

// The part of a customer row the checks need; when `found` is false the other fields are only
// defaults.
struct MemberRow
{
    bool found = false;
    QString status;
    double balance = 0;
};

// An amount of 0 means no bonus; `rule` is the rule's name, kept for the remark of the bonus row.
struct Bonus
{
    double amount = 0;
    QString rule;
};

// The enabled 充值赠送 rule with the highest threshold (门槛金额 above 0) the top-up reaches; its bonus is the first
// number of its 奖励内容 ("赠送储值200元").
Bonus topUpBonus(double amount)
{
    Bonus b;
    // Highest threshold first, the newest rule among equals: with rules at 500 and 1000, a top-up
    // of 800 gets the one at 500.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_name, f_reward FROM m_recharge_rule WHERE f_rtype='充值赠送' AND f_status='启用' AND "
                       "COALESCE(f_amount,0)>0 AND f_amount<=? ORDER BY f_amount DESC, id DESC"),
        {toCents(amount)});
    static const QRegularExpression figure(QStringLiteral("\\d+(\\.\\d+)?"));
    for (const QVariantList &row : rows) {
        const QRegularExpressionMatch m = figure.match(row.value(1).toString());
        // A reward without a figure gives no amount, so the next lower threshold gets its turn.
        if (!m.hasMatch())
            continue;
        b.amount = toCents(m.captured(0).toDouble());
        b.rule = row.value(0).toString();
        break;
    }
    return b;
}

MemberRow memberRow(int memberId)
{
    MemberRow m;
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_status, ROUND(COALESCE(f_balance,0),2) FROM m_customers WHERE id=?"), {memberId});
    if (rows.isEmpty())
        return m;
    m.found = true;
    m.status = rows.first().value(0).toString();
    m.balance = rows.first().value(1).toDouble();
    return m;
}

// The balance moved by `delta`, its ledger row of `kind`, and, when money came in or the balance paid, the
// cash-flow line of `item` naming the ledger row's number; with the log entry, in one transaction.
BillOutcome moveBalance(int memberId, double delta, const QString &kind, const QString &payType, const QString &item,
                        const QString &remark, const QString &action, bool points, const Bonus &bonus = Bonus())
{
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    // `delta` keeps its sign for the balance and the ledger, `amt` is the size for the cash-flow
    // line: a deduction of 50 has delta -50 and amt 50. log_no is fixed here once because the
    // ledger row, the cash-flow line, the bonus row and the points all refer to it.
    const QJsonObject v{{QStringLiteral("member"), memberId},
                        {QStringLiteral("delta"), toCents(delta)},
                        {QStringLiteral("amt"), toCents(std::fabs(delta))},
                        {QStringLiteral("kind"), kind},
                        {QStringLiteral("pay"), payType},
                        {QStringLiteral("item"), item},
                        {QStringLiteral("remark"), remark},
                        {QStringLiteral("log_no"), ledgerNumber()},
                        {QStringLiteral("bonus"), bonus.amount},
                        {QStringLiteral("bonus_note"), QStringLiteral("充值赠送 ") + bonus.rule}};
    // Numbered once the top-up's own row is in, so the two rows' numbers differ.
    const auto bonusRow = [&v] {
        QJsonObject w = v;
        w.insert(QStringLiteral("bonus_no"), ledgerNumber());
        return w;
    };
    // The order matters: each ledger row copies f_balance from the customer after its own update.
    // A balance of 100 with a top-up of 500 and a bonus of 50 leaves rows showing 600 and 650. The
    // && chain stops at the first failing statement, and nothing is committed then.
    const bool written =
        execNamed(QStringLiteral(
                      "UPDATE m_customers SET f_balance=ROUND(f_balance+:delta,2), sys_utime=:now WHERE id=:member"),
                  v) &&
        execNamed(
            QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_pay_type,"
                           "f_operator,f_remark,f_member_id,sys_ctime,sys_utime,sys_operator) SELECT :log_no,:today,"
                           "f_name||' / '||f_card_no,:kind,:delta,f_balance,:pay,:user,:remark,id,:now,:now,:user "
                           "FROM m_customers WHERE id=:member"),
            v) &&
        (item.isEmpty() ||
         execNamed(
             QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator,"
                            "f_member_id,sys_ctime,sys_utime,sys_operator) VALUES(:today,'收入',:item,:amt,:pay,"
                            ":log_no,:user,:member,:now,:now,:user)"),
             v)) &&
        // The bonus is stored value no one paid for: its own ledger row, no cash-flow line, naming the top-up's row.
        (bonus.amount <= 0 ||
         (execNamed(QStringLiteral("UPDATE m_customers SET f_balance=ROUND(f_balance+:bonus,2), sys_utime=:now WHERE "
                                   "id=:member"),
                    v) &&
          execNamed(
              QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,"
                             "f_operator,f_remark,f_member_id,f_top_up_id,sys_ctime,sys_utime,sys_operator) SELECT "
                             ":bonus_no,:today,f_name||' / '||f_card_no,'充值赠送',:bonus,f_balance,:user,:bonus_note,"
                             "id,(SELECT t.id FROM m_fx_balance_log t WHERE t.f_no=:log_no),:now,:now,:user FROM "
                             "m_customers WHERE id=:member"),
              bonusRow()))) &&
        // Money put on the card is not yet spent: it earns points only when the shop says so.
        (!points || cfg(QStringLiteral("points_on_top_up")) != QStringLiteral("1") ||
         movePoints(memberId, pointsFor(memberId, std::fabs(delta)), QStringLiteral("获得"),
                    S(v.value(QStringLiteral("log_no"))), 0, 0, QStringLiteral("充值积分")));
    const QString detail = QStringLiteral("%1 %2 ¥%3 %4")
                               .arg(logHead(QStringLiteral("customers"), memberId), kind, numText(delta), remark);
    // The log entry is written before the commit, so a movement whose log fails is not kept
    // either.
    if (!written || !logAct(action, detail.trimmed()) || !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    // The id handed back is the member's, not that of a ledger row.
    return BillOutcome::done(memberId);
}

} // namespace

BillOutcome topUpBalance(int memberId, double amount, const QString &payType, const QString &remark)
{
    // The ways money can come in; 会员卡余额 is not among them, so a top-up cannot be paid from stored
    // value.
    static const QStringList money = {QStringLiteral("现金"),   QStringLiteral("微信"),    QStringLiteral("支付宝"),
                                      QStringLiteral("银行卡"), QStringLiteral("POS刷卡"), QStringLiteral("转账"),
                                      QStringLiteral("其他")};
    if (!memberRow(memberId).found)
        return BillOutcome::refused(QStringLiteral("找不到该会员"));
    // Written as a negation so that NaN, which compares false with everything, is refused as well.
    if (!(amount > 0) || amount > 1e9)
        return BillOutcome::refused(QStringLiteral("充值金额必须大于0"));
    if (!money.contains(payType))
        return BillOutcome::refused(QStringLiteral("请选择支付方式"));
    const QString note = remark.trimmed().isEmpty() ? QStringLiteral("会员充值") : remark.trimmed();
    // The flag only lets the top-up earn points; the setting points_on_top_up still decides in
    // moveBalance. The bonus is worked out from the amount paid, so it earns no points itself.
    BillOutcome o = moveBalance(memberId, amount, QStringLiteral("充值"), payType, QStringLiteral("会员充值"), note,
                                QStringLiteral("会员充值"), true, topUpBonus(amount));
    if (o.ok())
        o.text = QStringLiteral("充值成功，余额与积分已同步更新");
    return o;
}

BillOutcome deductBalance(int memberId, double amount, const QString &remark)
{
    // The balance is read under the write lock: another terminal's deduction lands before it or after this one.
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const MemberRow m = memberRow(memberId);
    if (!m.found)
        return BillOutcome::refused(QStringLiteral("找不到该会员"));
    if (!(amount > 0) || amount > 1e9)
        return BillOutcome::refused(QStringLiteral("扣款金额必须大于0"));
    if (m.status != QStringLiteral("正常"))
        return BillOutcome::refused(QStringLiteral("该会员卡不是正常状态，不能扣款"));
    // Half a cent of tolerance keeps a full spend from failing on floating-point error: with 50.00
    // on the card, 50.00 passes and 50.01 is refused.
    if (m.balance + 0.005 < toCents(amount))
        return BillOutcome::refused(QStringLiteral("余额不足，不能扣款"));
    const QString note = remark.trimmed().isEmpty() ? QStringLiteral("余额扣款") : remark.trimmed();
    // The amount goes in negative, and the named item adds a cash-flow line paid by 会员卡余额.
    BillOutcome o = moveBalance(memberId, -amount, QStringLiteral("消费"), QStringLiteral("会员卡余额"),
                                QStringLiteral("余额扣款"), note, QStringLiteral("余额扣款"), false);
    // moveBalance has committed only its own inner transaction; success counts once this outer one
    // is committed too.
    if (o.ok() && !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    if (o.ok())
        o.text = QStringLiteral("扣款成功");
    return o;
}

BillOutcome adjustBalance(int memberId, double signedAmount, const QString &reason)
{
    // Checked before anything is read, so a user without the right does not learn whether the
    // member exists.
    if (!isEnabledAdminNow())
        return BillOutcome::refused(QStringLiteral("仅管理员可执行【余额调整】"));
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const MemberRow m = memberRow(memberId);
    if (!m.found)
        return BillOutcome::refused(QStringLiteral("找不到该会员"));
    // Either sign is allowed, but an amount within half a cent of zero would move nothing; the
    // negated test also refuses NaN.
    if (!(std::fabs(signedAmount) > 0.005) || std::fabs(signedAmount) > 1e9)
        return BillOutcome::refused(QStringLiteral("调整金额必须大于0"));
    if (reason.trimmed().isEmpty())
        return BillOutcome::refused(QStringLiteral("请填写调整原因"));
    // Emptying the card is allowed: with 30 on it, -30 leaves 0 and passes, while -30.01 is
    // refused.
    if (toCents(m.balance + signedAmount) < 0)
        return BillOutcome::refused(QStringLiteral("调整后余额不能为负数"));
    // The empty item leaves out the cash-flow line, since no money changes hands in an adjustment;
    // no points are earned.
    BillOutcome o = moveBalance(memberId, signedAmount, QStringLiteral("调整"), QString(), QString(), reason.trimmed(),
                                QStringLiteral("余额调整"), false);
    if (o.ok() && !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    if (o.ok())
        o.text = QStringLiteral("余额已调整，已记入储值余额变动流水");
    return o;
}

// An early answer about the card's status, read without a transaction, so deductBalance tests the
// status again when it runs. An unknown member gives an empty text here and is refused there.
QString deductionPrecheck(int memberId)
{
    const MemberRow m = memberRow(memberId);
    if (m.found && m.status != QStringLiteral("正常"))
        return QStringLiteral("该会员卡不是正常状态，不能扣款");
    return QString();
}
