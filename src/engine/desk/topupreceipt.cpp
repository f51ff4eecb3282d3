/*
 * Builds the top-up receipt from ledger rows and answers two questions about top-ups. The receipt
 * and the cash test both read their row through loadTopUp, which accepts a 充值 row only, so another
 * kind of row gives a receipt without bizNo, or false. Bonus rows are read separately and added to
 * the totals.
 */
#include "engine/desk/topupreceipt.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/bill/billstore.h"

#include <QVariant>

namespace {

struct TopUp
{
    QString no, time, operatorName, payType, name, cardNo;
    double amount = 0, balance = 0;
    int memberId = 0;
};

bool loadTopUp(int rowId, TopUp *t)
{
    // The LEFT JOIN keeps a top-up whose customer row is gone; name and card number are then
    // empty.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral(
                      "SELECT l.f_no, l.sys_ctime, l.f_operator, l.f_pay_type, l.f_amount, l.f_balance, l.f_member_id, "
                      "c.f_name, c.f_card_no FROM m_fx_balance_log l LEFT JOIN m_customers c ON c.id=l.f_member_id "
                      "WHERE l.id=? AND l.f_kind='充值'"),
                  {rowId});
    if (rows.isEmpty())
        return false;
    const QVariantList &r = rows.first();
    t->no = r.value(0).toString();
    t->time = r.value(1).toString();
    t->operatorName = r.value(2).toString();
    t->payType = r.value(3).toString();
    t->amount = r.value(4).toDouble();
    t->balance = r.value(5).toDouble();
    t->memberId = r.value(6).toInt();
    t->name = r.value(7).toString();
    t->cardNo = r.value(8).toString();
    return true;
}

} // namespace

Receipt topUpReceipt(int ledgerRowId, bool reprint)
{
    Receipt r;
    r.docType = QStringLiteral("充值小票");
    TopUp t;
    if (!loadTopUp(ledgerRowId, &t))
        return r;
    setShopHeading(r, r.docType, reprint);
    r.bizNo = t.no;
    r.info.append({QStringLiteral("流水号"), t.no});
    r.info.append({QStringLiteral("时间"), t.time});
    r.info.append({QStringLiteral("收银员"), t.operatorName});
    r.info.append({QStringLiteral("会员"), t.name});
    r.info.append({QStringLiteral("卡号"), t.cardNo});
    r.totals.append({QStringLiteral("充值金额"), yuanText(t.amount)});
    r.totals.append({QStringLiteral("支付方式"), t.payType});
    // The bonus row names its top-up by id; its remark names the rule for people.
    const QList<QVariantList> bonus =
        boundRows(QStringLiteral("SELECT f_amount, f_balance, COALESCE(f_remark,'') FROM m_fx_balance_log WHERE "
                                 "f_member_id=? AND f_top_up_id=? AND f_kind='充值赠送' ORDER BY id"),
                  {t.memberId, ledgerRowId});
    double given = 0;
    // Rows come in id order and each replaces this balance, so the last bonus decides what is
    // printed; without one the top-up's own balance stands.
    double after = t.balance;
    for (const QVariantList &b : bonus) {
        given += b.value(0).toDouble();
        after = b.value(1).toDouble();
        QString rule = b.value(2).toString().trimmed();
        // A remark "充值赠送 A" becomes "A": the four characters dropped are already the label of the
        // amount row.
        if (rule.startsWith(QStringLiteral("充值赠送")))
            rule = rule.mid(4).trimmed();
        r.totals.append({QStringLiteral("充值赠送"), yuanText(b.value(0).toDouble())});
        r.totals.append({QStringLiteral("赠送规则"), rule});
    }
    // 500 paid with bonuses of 30 and 20 shows 550 here; without a bonus the row is left out.
    if (given > 0)
        r.totals.append({QStringLiteral("本次到账"), yuanText(t.amount + given)});
    r.totals.append({QStringLiteral("充值后余额"), yuanText(after)});
    setReceiptFooter(r);
    return r;
}

int newestTopUpRow(int memberId)
{
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT MAX(id) FROM m_fx_balance_log WHERE f_member_id=? AND f_kind='充值' AND sys_operator=?"),
        {memberId, currentUserName()});
    // MAX over no matching rows still yields one row holding NULL, which toInt() turns into 0.
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

bool topUpPaidInCash(int ledgerRowId)
{
    TopUp t;
    return loadTopUp(ledgerRowId, &t) && t.payType == QStringLiteral("现金");
}
