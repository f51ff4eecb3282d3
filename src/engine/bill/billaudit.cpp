/*
 * Looks for bills, member balances and times cards whose stored figures disagree, by running one
 * SQL query per rule and turning each row it returns into a line of text. billFaults runs the
 * queries in a fixed order and collect appends their rows to one shared list, so a single wrong
 * payment can show up under several headings. The queries only select and nothing is repaired. The
 * list stays empty when bills are not enabled.
 */
#include "engine/bill/billaudit.h"

#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/schema/schemareader.h"

namespace {

// Each row of the statement as "first column: the rest".
void collect(QStringList *faults, const QString &what, const QString &sql)
{
    // A row gives the rule's name, then all its columns in select order: B7, 12 and 90 become
    // "name：B7 / 12 / 90". The select list of each query is therefore the text of its fault.
    for (const QVariantList &row : boundRows(sql, {})) {
        QStringList parts;
        for (const QVariant &v : row)
            parts << v.toString();
        *faults << what + QStringLiteral("：") + parts.join(QStringLiteral(" / "));
    }
}

// Net money taken by one bill: 300 of 收入 and 100 of 支出 give 200, and other types count 0. SUM over
// no rows is NULL, hence the outer COALESCE. The text refers to o.id, so it works only inside a
// query that names m_orders as o.
const QString kPaid = QStringLiteral("COALESCE((SELECT SUM(CASE c.f_type WHEN '收入' THEN c.f_amount WHEN '支出' THEN "
                                     "-c.f_amount ELSE 0 END) FROM m_cashflow c WHERE c.f_order_id=o.id),0)");

} // namespace

QStringList billFaults()
{
    QStringList faults;
    if (!billsEnabled())
        return faults;
    // 2 × 99 − 10 must be stored as 188. Both sides are rounded to cents so that binary fractions
    // do not count as a difference. The IS NULL tests are needed because a comparison with NULL is
    // not true in SQL and would let the line pass.
    collect(&faults, QStringLiteral("明细金额不等于数量×单价−优惠"),
            QStringLiteral("SELECT f_order_no, id, f_amount FROM m_order_lines WHERE ROUND(f_qty*f_price-f_discount,2)"
                           "<>ROUND(f_amount,2) OR f_discount<0 OR f_amount<0 OR f_qty IS NULL OR f_price IS NULL OR "
                           "f_discount IS NULL OR f_amount IS NULL"));
    // Lines of 606 less a discount of 10 must give 596; lines of 50 with a discount of 80 give 0,
    // not −30. A line without a state counts as in force. Voided and refunded bills are left out
    // because they keep their last amount.
    collect(
        &faults, QStringLiteral("单据金额不等于明细合计−整单优惠"),
        QStringLiteral("SELECT o.f_no, o.f_amount, x.s FROM m_orders o JOIN (SELECT f_order_id, SUM(CASE WHEN "
                       "COALESCE(f_state,'有效')='有效' THEN f_amount ELSE 0 END) AS s FROM m_order_lines GROUP BY "
                       "f_order_id) x ON x.f_order_id=o.id WHERE COALESCE(o.f_status,'') NOT IN ('已作废','已退款') "
                       "AND ROUND(o.f_amount,2)<>ROUND(CASE WHEN x.s-COALESCE(o.f_discount,0)>0 THEN "
                       "x.s-COALESCE(o.f_discount,0) ELSE 0 END,2)"));
    // arg puts the kPaid subquery in place of each %1. 部分付款 needs a sum strictly between 0 and the
    // amount, so 300 taken on a bill of 300 is a fault in that state. The last condition holds for
    // bills in whatever state, 挂账 included.
    collect(&faults, QStringLiteral("已收金额与单据状态不符"),
            QStringLiteral("SELECT o.f_no, o.f_status, o.f_amount, ROUND(%1,2) FROM m_orders o WHERE "
                           "(o.f_status='已结账' AND ROUND(%1,2)<>ROUND(o.f_amount,2)) OR (o.f_status='待付款' AND "
                           "ROUND(%1,2)<>0) OR (o.f_status='部分付款' AND NOT (ROUND(%1,2)>0 AND ROUND(%1,2)<"
                           "ROUND(o.f_amount,2))) OR (o.f_status IN ('已作废','已退款') AND ROUND(%1,2)<>0) OR "
                           "ROUND(%1,2)>ROUND(o.f_amount,2)")
                .arg(kPaid));
    // Spending lowers the balance, so its ledger rows are negative and their sum is negated: 200
    // in the cash flow matches −200 in the ledger. The totals are compared per bill, and the LEFT
    // JOIN makes missing ledger rows count as 0.
    collect(
        &faults, QStringLiteral("会员卡余额收款与储值流水不符"),
        QStringLiteral("SELECT o.f_no, b.cash, COALESCE(l.led,0) FROM m_orders o JOIN (SELECT f_order_id, "
                       "ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),2) AS cash FROM m_cashflow "
                       "WHERE f_pay_type='会员卡余额' AND f_order_id>0 GROUP BY f_order_id) b ON b.f_order_id=o.id "
                       "LEFT JOIN (SELECT f_order_id, ROUND(-SUM(f_amount),2) AS led FROM m_fx_balance_log WHERE "
                       "f_order_id>0 GROUP BY f_order_id) l ON l.f_order_id=o.id WHERE b.cash<>COALESCE(l.led,0)"));
    collect(&faults, QStringLiteral("作废或退款单据仍有有效明细"),
            QStringLiteral("SELECT o.f_no, l.id, l.f_state FROM m_orders o JOIN m_order_lines l ON l.f_order_id=o.id "
                           "WHERE o.f_status IN ('已作废','已退款') AND COALESCE(l.f_state,'有效')='有效'"));
    // A member without ledger rows must have a balance of 0.
    collect(&faults, QStringLiteral("会员余额不等于储值流水合计"),
            QStringLiteral(
                "SELECT c.f_card_no, c.f_balance, COALESCE((SELECT ROUND(SUM(l.f_amount),2) FROM "
                "m_fx_balance_log l WHERE l.f_member_id=c.id),0) FROM m_customers c WHERE ROUND(c.f_balance,2)"
                "<>COALESCE((SELECT ROUND(SUM(l.f_amount),2) FROM m_fx_balance_log l WHERE l.f_member_id=c.id),0)"));
    // A 收入 line counts as one use and a line of another type takes one back: three uses and one
    // reversal leave 2. Of a card of 10 uses, f_left must then be 8.
    collect(
        &faults, QStringLiteral("次卡已用次数与核销流水不符"),
        QStringLiteral("SELECT t.f_no, t.f_used, COALESCE((SELECT SUM(CASE c.f_type WHEN '收入' THEN 1 ELSE -1 END) "
                       "FROM m_cashflow c WHERE c.f_card_id=t.id AND c.f_pay_type='次卡'),0) FROM m_fx_times_card t "
                       "WHERE COALESCE(t.f_used,0)<>COALESCE((SELECT SUM(CASE c.f_type WHEN '收入' THEN 1 ELSE -1 "
                       "END) FROM m_cashflow c WHERE c.f_card_id=t.id AND c.f_pay_type='次卡'),0) OR "
                       "COALESCE(t.f_left,0)<>COALESCE(t.f_total,0)-COALESCE(t.f_used,0)"));
    // The service column is optional in the schema, and the query would fail without it, so the
    // schema is asked first. Ids of 0 or NULL on either side are skipped, as there is nothing to
    // compare.
    const ModuleDef *cards = schemaDef().module(QStringLiteral("fx_times_card"));
    if (cards && cards->hasField(QStringLiteral("service_id")))
        collect(&faults, QStringLiteral("次卡核销了其他项目"),
                QStringLiteral("SELECT t.f_no, l.f_item FROM m_cashflow c JOIN m_fx_times_card t ON t.id=c.f_card_id "
                               "JOIN m_order_lines l ON l.id=c.f_line_id WHERE c.f_pay_type='次卡' AND "
                               "c.f_type='收入' AND COALESCE(t.f_service_id,0)>0 AND COALESCE(l.f_service_id,0)>0 AND "
                               "t.f_service_id<>l.f_service_id"));
    return faults;
}
