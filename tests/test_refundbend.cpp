// A cashier bending the refund of chosen lines: what the dialog says goes back is what goes back, never more than
// was taken (random refunds over several seeds, a bill discount, a times card, on account); a line twice, another
// bill's line, an id that is no line, a blank reason, a paid bill's lines changed through the form's draft: refused
// with nothing written.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billdraft.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/ledgercheck.h"
#include "engine/schema/modules.h"

#include <QRandomGenerator>

#include <memory>

using namespace billtest;

namespace {

double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

// Money and times-card uses given back on the bill so far.
double givenBack(int bill)
{
    return number(
        QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_cashflow WHERE f_order_id=%1 AND f_type='支出'")
            .arg(bill));
}

double takenIn(int bill)
{
    return number(
        QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_cashflow WHERE f_order_id=%1 AND f_type='收入'")
            .arg(bill));
}

double balance()
{
    return number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'"));
}

double ledgerSum()
{
    return number(
        QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member_id=%1").arg(memberId()));
}

void addFootCard()
{
    execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                             "f_service,f_member_id) VALUES('CK1','张美玲','足疗10次',10,0,10,'有效','足疗',?)"),
              {memberId()});
}

// 足疗 128 + 推拿 198 + 精油 68 + 花茶 2 × 30, less `discount` off the bill; paid by `payments`.
int paidBill(const QList<Payment> &payments, double discount = 0)
{
    const int bill = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")),
                                     service(QStringLiteral("推拿"), QStringLiteral("李静")),
                                     product(QStringLiteral("精油")), product(QStringLiteral("花茶"), 2)}))
                         .id;
    if (discount > 0)
        setBillDiscount(bill, discount, QStringLiteral("熟客"));
    PayInput in;
    in.billId = bill;
    in.payments = payments;
    const PayResult paid = payBill(in);
    if (!paid.outcome.ok())
        qWarning("%s", qPrintable(paid.outcome.text));
    return bill;
}

QList<int> lineIds(int bill)
{
    QList<int> ids;
    for (const BillLine &l : loadBill(bill).lines)
        ids << l.id;
    return ids;
}

} // namespace

class TestRefundBend : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        // The shop's opening stock as its ledger's first rows.
        execSql(QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,f_product_id) "
                               "SELECT '2026-01-01',f_name,'期初',f_stock,f_stock,id FROM m_products"));
    }
    void cleanup() { shop.reset(); }

    // Random refunds of random lines: each gives back what its preview said, the bill never gives back more than it
    // took, and every figure stays equal to its ledger.
    void previewIsWhatGoesBack_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>(
            "payment"); // 0 card + WeChat + cash, 1 times card + WeChat, 2 bill discount, 3 on account
        for (quint32 seed : {7u, 23u, 91u})
            for (int payment = 0; payment < 4; ++payment)
                QTest::addRow("seed %u pay %d", seed, payment) << seed << payment;
    }
    void previewIsWhatGoesBack()
    {
        QFETCH(quint32, seed);
        QFETCH(int, payment);
        QRandomGenerator random(seed);
        if (payment == 1)
            addFootCard();
        QList<Payment> pays;
        switch (payment) {
        case 0:
            pays = {Payment{QStringLiteral("会员卡余额"), 200, 0}, Payment{QStringLiteral("微信"), 154, 0},
                    Payment{QStringLiteral("现金"), 100, 0}};
            break;
        case 1:
            pays = {Payment{QStringLiteral("次卡"), 0, 0}, Payment{QStringLiteral("微信"), 326, 0}};
            break;
        case 2:
            pays = {Payment{QStringLiteral("会员卡余额"), 300, 0}, Payment{QStringLiteral("现金"), 54, 0}};
            break;
        default:
            pays = {Payment{QStringLiteral("微信"), 200, 0}, Payment{QStringLiteral("挂账"), 254, 0}};
            break;
        }
        const int bill = paidBill(pays, payment == 2 ? 100 : 0);
        const double taken = takenIn(bill);
        QVERIFY(taken > 0);
        for (int step = 0; step < 6; ++step) {
            QList<int> chosen;
            for (const BillLine &l : loadBill(bill).lines) {
                if (random.bounded(2) == 0)
                    chosen << l.id;
            }
            const RefundPreview preview = previewRefund(bill, chosen);
            const double before = givenBack(bill);
            const BillOutcome done = refundBill(bill, QStringLiteral("退"), chosen);
            QCOMPARE(done.ok(), preview.refusal.isEmpty());
            if (!done.ok())
                QCOMPARE(done.text, preview.refusal);
            QCOMPARE(toCents(givenBack(bill) - before), done.ok() ? preview.amount : 0.0);
            QVERIFY2(givenBack(bill) <= taken + 0.005,
                     qPrintable(QStringLiteral("%1 back of %2").arg(givenBack(bill)).arg(taken)));
            QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
            QCOMPARE(ledgerSum(), balance());
        }
        QVERIFY(balance() <= 500.0 + 0.005);
        QVERIFY2(ledgerProblems().isEmpty(), qPrintable(ledgerProblems().join(QLatin1Char('\n'))));
    }

    // A bill discount stays with what is left: each line's give-back is what the total drops by, and all of them
    // together give back exactly what was taken.
    void billDiscountStaysWithTheRest()
    {
        const int bill = paidBill({Payment{QStringLiteral("微信"), 354, 0}}, 100);
        const QList<int> ids = lineIds(bill);
        QCOMPARE(previewRefund(bill, {ids.at(3)}).amount, 60.0);
        QVERIFY(refundBill(bill, QStringLiteral("退茶"), {ids.at(3)}).ok());
        // Without the massages the oil (¥68) is below the ¥100 discount: all that is left to take (¥294) goes back.
        QCOMPARE(previewRefund(bill, {ids.at(0), ids.at(1)}).amount, 294.0);
        QVERIFY(refundBill(bill, QStringLiteral("退服务"), {ids.at(0), ids.at(1)}).ok());
        QCOMPARE(loadBill(bill).header.total, 0.0);
        QCOMPARE(previewRefund(bill, {ids.at(2)}).amount, 0.0);
        QVERIFY(refundBill(bill, QStringLiteral("退油"), {ids.at(2)}).ok());
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已退款"));
        QCOMPARE(givenBack(bill), 354.0);
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
    }

    void bentRefundsRefused_data()
    {
        QTest::addColumn<QString>("bend");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("line twice in one go") << "twice" << QString();
        QTest::newRow("line again") << "again"
                                    << "明细「精油」已退款，不能重复退款";
        QTest::newRow("another bill's line") << "other"
                                             << "所选明细不属于本单";
        QTest::newRow("no such line") << "none"
                                      << "所选明细不属于本单";
        QTest::newRow("blank reason") << "blank"
                                      << "请填写退款原因";
        QTest::newRow("unpaid bill") << "unpaid"
                                     << "该单据尚未收款，不能退款；未收款的单据请使用单据作废";
    }
    void bentRefundsRefused()
    {
        QFETCH(QString, bend);
        QFETCH(QString, refusal);
        const int bill = paidBill({Payment{QStringLiteral("微信"), 454, 0}});
        const int oil = lineIds(bill).at(2);
        const int other = openBill(visit({product(QStringLiteral("花茶"))})).id;
        if (bend == QStringLiteral("twice")) {
            // Named twice, given back once.
            QVERIFY(refundBill(bill, QStringLiteral("过敏"), {oil, oil}).ok());
            QCOMPARE(givenBack(bill), 68.0);
            return;
        }
        if (bend == QStringLiteral("again"))
            QVERIFY(refundBill(bill, QStringLiteral("过敏"), {oil}).ok());
        const QString before = snapshot();
        QList<int> ids{oil};
        QString reason = QStringLiteral("退");
        int target = bill;
        if (bend == QStringLiteral("other"))
            ids = {lineIds(other).first()};
        if (bend == QStringLiteral("none"))
            ids = {-1};
        if (bend == QStringLiteral("blank"))
            reason = QStringLiteral("  ");
        if (bend == QStringLiteral("unpaid")) {
            target = other;
            ids = lineIds(other);
        }
        QCOMPARE(previewRefund(target, ids).refusal.isEmpty(), bend == QStringLiteral("blank"));
        QCOMPARE(refundBill(target, reason, ids).text, refusal);
        QCOMPARE(snapshot(), before);
    }

    // A paid bill's lines cannot be changed through the order form's draft: tried or saved, refused.
    void paidBillLinesStayThroughTheForm()
    {
        const int bill = paidBill({Payment{QStringLiteral("微信"), 454, 0}});
        const BillSeen seen = billSeen(bill);
        BillEdit cut;
        cut.kind = BillEdit::Quantity;
        cut.lineId = lineIds(bill).at(3);
        cut.value = 1;
        BillEdit off;
        off.kind = BillEdit::Discount;
        off.value = 300;
        off.reason = QStringLiteral("熟客");
        const QString before = snapshot();
        for (const BillEdit &e : {cut, off}) {
            QCOMPARE(tryBillEdits(bill, {e}).outcome.text, QStringLiteral("该单据已结账，不能再修改明细"));
            QCOMPARE(saveBillForm(bill, {e}, seen, findModule(QStringLiteral("orders")), QJsonObject(), QString()).text,
                     QStringLiteral("该单据已结账，不能再修改明细"));
        }
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(TestRefundBend)
#include "test_refundbend.moc"
