/*
 * Opens, pays, refunds and edits bills in loops that run until a kill or a failed opening or save,
 * then searches the database for bills left in between. Both loops start from sixLines, and
 * formEdits relies on the order of its lines by position. Bills are tagged through their remark,
 * 退明细 or 表单, and lineKillFaults finds them by these tags, so a changed remark or edit has to be
 * changed in its queries too.
 */
#include "killtest/linekill.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/bill/bill.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billdraft.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QRandomGenerator>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // A kill discards what stdio still buffers, so each line is flushed at once and a reader of
    // the pipe sees the last finished step.
    std::fflush(stdout);
}

int member()
{
    return countSql(QStringLiteral("SELECT MIN(id) FROM m_customers WHERE f_status='正常'"));
}

// Returns the new bill's id, or 0 when openBill refuses, which both loops take as the end of the
// run. Services go in at 0 to 2 and products at 3 to 5; formEdits indexes up to 5, so both tables
// need at least three rows.
int sixLines(int memberId, const QString &remark)
{
    OpenBillInput in;
    in.member = scalar(QStringLiteral("SELECT f_name FROM m_customers WHERE id=%1").arg(memberId));
    in.memberId = memberId;
    in.remark = remark;
    for (const QVariantList &s : boundRows(QStringLiteral("SELECT id FROM m_services ORDER BY id LIMIT 3"), {})) {
        LineInput l;
        l.serviceId = s.value(0).toInt();
        in.lines << l;
    }
    for (const QVariantList &p : boundRows(QStringLiteral("SELECT id FROM m_products ORDER BY id LIMIT 3"), {})) {
        LineInput l;
        l.kind = LineKind::Product;
        l.productId = p.value(0).toInt();
        l.qty = 2;
        in.lines << l;
    }
    const BillOutcome o = openBill(in);
    return o.ok() ? o.id : 0;
}

// The form's header as its editors hold it: every stored field as text.
QJsonObject formRecord(int billId)
{
    QJsonObject record;
    const QJsonObject stored = loadRecord(findModule(QStringLiteral("orders")), billId);
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("f_")))
            record.insert(it.key().mid(2), it.value().toVariant().toString());
    }
    return record;
}

// Builds five edits that bring six lines to seven: two added, the sixth removed. The fifth gets
// quantity 3 in place of 2 and the bill a discount of 10; lineKillFaults looks for exactly that 7
// and 10.
QList<BillEdit> formEdits(const Bill &bill)
{
    BillEdit oil;
    oil.line.kind = LineKind::Product;
    oil.line.productId = bill.lines.at(3).productId;
    BillEdit fee;
    fee.line.kind = LineKind::Fee;
    fee.line.item = QStringLiteral("包间费");
    fee.line.price = 20;
    BillEdit remove;
    remove.kind = BillEdit::Remove;
    remove.lineId = bill.lines.at(5).id;
    BillEdit qty;
    qty.kind = BillEdit::Quantity;
    qty.lineId = bill.lines.at(4).id;
    qty.value = 3;
    BillEdit off;
    off.kind = BillEdit::Discount;
    off.value = 10;
    off.reason = QStringLiteral("熟客");
    return {oil, fee, remove, qty, off};
}

} // namespace

int runLineRefunds()
{
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const int payer = member();
    setCfg(QStringLiteral("stock_negative"), QStringLiteral("1"));
    for (int round = 0;; ++round) {
        // The balance pays a third of each bill, so 2000 lasts five rounds while bills average no
        // more than 1200 (5 x 400). Round 0 tops up too, ahead of the first payment.
        if (round % 5 == 0)
            topUpBalance(payer, 2000, QStringLiteral("微信"));
        const int bill = sixLines(payer, QStringLiteral("退明细"));
        if (bill == 0)
            return 1;
        const double due = loadBill(bill).header.due();
        // Cash takes what the two rounded shares leave, so the three add up to the due amount:
        // 100.00 splits into 33.33, 25.00 and 41.67.
        const double card = toCents(due / 3);
        const double wechat = toCents(due / 4);
        payBill(PayInput{bill,
                         {Payment{QStringLiteral("会员卡余额"), card, 0}, Payment{QStringLiteral("微信"), wechat, 0},
                          Payment{QStringLiteral("现金"), toCents(due - card - wechat), 0}},
                         0,
                         false});
        // The bound is drawn again at each test: pass 0 always runs, pass 1 runs half the time,
        // and pass 2 never does, as the bound is at most 2.
        for (int pass = 0; pass < 1 + int(random.bounded(2)); ++pass) {
            QList<int> chosen;
            // The bill is loaded afresh on each pass, so lines refunded by the first are not in
            // force for the second. One chance in three per line can also pick none, hence the
            // test for an empty list.
            for (const BillLine &l : loadBill(bill).lines) {
                if (l.inForce() && random.bounded(3) == 0)
                    chosen << l.id;
            }
            if (!chosen.isEmpty())
                refundBill(bill, QStringLiteral("退明细"), chosen);
        }
        say(QStringLiteral("refunded %1").arg(bill));
    }
}

int runFormSaves()
{
    const int payer = member();
    setCfg(QStringLiteral("stock_negative"), QStringLiteral("1"));
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    for (;;) {
        const int bill = sixLines(payer, QStringLiteral("表单"));
        if (bill == 0)
            return 1;
        const BillSeen seen = billSeen(bill);
        const QList<BillEdit> edits = formEdits(loadBill(bill));
        QJsonObject record = formRecord(bill);
        record.insert(QStringLiteral("remark"), QStringLiteral("表单已保存"));
        record.insert(QStringLiteral("amount"),
                      tryBillEdits(bill, edits).row.value(QStringLiteral("f_amount")).toVariant().toString());
        const BillOutcome saved = saveBillForm(bill, edits, seen, orders, record, QStringLiteral("表单保存"));
        if (!saved.ok()) {
            std::fprintf(stderr, "%s\n", saved.text.toUtf8().constData());
            return 1;
        }
        say(QStringLiteral("saved %1").arg(bill));
    }
}

QStringList lineKillFaults(bool formSaves, QString *detail)
{
    QStringList faults = billFaults();
    if (formSaves) {
        const int bills = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_remark LIKE '表单%'"));
        const int saved = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_remark='表单已保存'"));
        // A bill is whole in one of two states: untouched with remark 表单, no discount and 6 lines,
        // or saved with the new remark, discount 10 and 6 + 2 - 1 = 7 lines. One with the new
        // remark and discount but still 6 lines counts as half saved.
        const int half = countSql(QStringLiteral(
            "SELECT COUNT(*) FROM m_orders o WHERE o.f_remark LIKE '表单%' AND NOT ((o.f_remark='表单' AND "
            "COALESCE(o.f_discount,0)=0 AND (SELECT COUNT(*) FROM m_order_lines l WHERE l.f_order_id=o.id)=6) OR "
            "(o.f_remark='表单已保存' AND o.f_discount=10 AND (SELECT COUNT(*) FROM m_order_lines l WHERE "
            "l.f_order_id=o.id)=7))"));
        *detail = QStringLiteral("%1 bills, %2 saved, %3 half saved").arg(bills).arg(saved).arg(half);
        if (half > 0)
            faults << QStringLiteral("bills half saved: %1").arg(half);
        return faults;
    }
    const int refunded = countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_state='已退款'"));
    // A refunded line needs an outgoing cash row that names it; bills whose own status is refunded
    // are left out, so this covers partial refunds.
    const int withoutBack = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_order_lines l JOIN m_orders o ON o.id=l.f_order_id WHERE "
                       "l.f_state='已退款' AND o.f_status<>'已退款' AND NOT EXISTS(SELECT 1 FROM m_cashflow c WHERE "
                       "c.f_line_id=l.id AND c.f_type='支出')"));
    const int backInForce =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c JOIN m_order_lines l ON l.id=c.f_line_id WHERE "
                                "c.f_type='支出' AND COALESCE(l.f_state,'有效')='有效'"));
    // The log entry is matched by the bill's number inside its detail text, so a new wording of
    // that text must keep the number.
    const int unlogged = countSql(QStringLiteral(
        "SELECT COUNT(*) FROM m_orders o WHERE o.f_remark='退明细' AND EXISTS(SELECT 1 FROM m_order_lines l WHERE "
        "l.f_order_id=o.id AND "
        "l.f_state='已退款') AND NOT EXISTS(SELECT 1 FROM sys_logs g WHERE g.f_action='单据退款' AND "
        "g.f_detail LIKE '%' || o.f_no || '%')"));
    *detail = QStringLiteral("%1 lines given back").arg(refunded);
    if (withoutBack > 0)
        faults << QStringLiteral("lines refunded without a give-back: %1").arg(withoutBack);
    if (backInForce > 0)
        faults << QStringLiteral("give-backs of lines still in force: %1").arg(backInForce);
    if (unlogged > 0)
        faults << QStringLiteral("refunds without their log entry: %1").arg(unlogged);
    return faults;
}
