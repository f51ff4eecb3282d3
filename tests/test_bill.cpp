// A bill with lines through the engine alone: opening it, its totals, changing its lines, and the input it
// refuses without storing anything.
#include "tests/billfixture.h"

#include "engine/bill/bill.h"

#include <memory>

using namespace billtest;

// Drives the bill engine without a form: each test opens a bill through openBill, changes it, then
// reads it back with loadBill, loadLine or direct SQL on m_orders. init builds a new Shop for each
// test and cleanup drops it, so ids, prices and clocks never carry over. Refusals are checked in
// two halves: the outcome must be Refused, and snapshot() taken before and after must match, which
// shows nothing was stored. The clock tests insert m_clock_log rows by hand, because a
// technician's running clock decides which lines may be added.
class TestBill : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    static double amountOf(const QString &sql) { return toNum(scalar(sql, QStringLiteral("nan"))); }

private slots:
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void opensBillWithLinesAndTotals()
    {
        LineInput foot = service(QStringLiteral("足疗"), QStringLiteral("王芳"), 2);
        foot.discount = 16;
        foot.discountReason = QStringLiteral("老客优惠");
        LineInput back = service(QStringLiteral("推拿"), QStringLiteral("李静"));
        back.clockType = QStringLiteral("点钟");
        const BillOutcome opened =
            openBill(visit({foot, back, product(QStringLiteral("精油"), 2), fee(QStringLiteral("包间费"), 20)}));
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        const Bill bill = loadBill(opened.id);
        QCOMPARE(bill.header.status, QStringLiteral("待付款"));
        QCOMPARE(bill.header.no, opened.text);
        QCOMPARE(bill.lines.size(), 4);
        QCOMPARE(bill.lines.at(0).amount, 240.0); // 2 × 128 − 16
        // Two units of a 60-minute service; the quantity multiplies the time as well as the price.
        QCOMPARE(bill.lines.at(0).minutes, 120);
        QCOMPARE(bill.lines.at(0).room, QStringLiteral("A01"));
        QCOMPARE(bill.lines.at(1).clockType, QStringLiteral("点钟"));
        QCOMPARE(bill.lines.at(0).clockType, QStringLiteral("轮钟"));
        QVERIFY(bill.lines.at(1).techId > 0);
        QCOMPARE(bill.lines.at(2).amount, 136.0);
        // A product line has no technician, and the header's technician list further down gets no
        // blank entry from it.
        QCOMPARE(bill.lines.at(2).tech, QString());
        QCOMPARE(bill.lines.at(3).amount, 20.0);
        // 240 + 198 + 136 + 20, where 198 is the one 推拿 and 136 is two 精油 at 68.
        QCOMPARE(bill.header.linesTotal, 594.0);
        QCOMPARE(bill.header.total, 594.0);
        // Nothing has been paid yet, so the whole total is still due.
        QCOMPARE(bill.header.due(), 594.0);
        // The header reads as a summary for the lists and reports that know one service per order.
        QCOMPARE(scalar(QStringLiteral("SELECT f_service FROM m_orders WHERE id=%1").arg(opened.id)),
                 QStringLiteral("足疗、推拿、精油、包间费"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_tech FROM m_orders WHERE id=%1").arg(opened.id)),
                 QStringLiteral("王芳、李静"));
        // 120 minutes of 足疗 and 60 of 推拿 make 3 hours; the product and the fee add no time.
        QCOMPARE(amountOf(QStringLiteral("SELECT f_hours FROM m_orders WHERE id=%1").arg(opened.id)), 3.0);
        QCOMPARE(testutil::logCount(QStringLiteral("开单")), 1);

        // The bill discount comes off after the line discounts: 594 − 14 = 580. The stored
        // f_amount must follow, since lists and reports read that column.
        QVERIFY(setBillDiscount(opened.id, 14, QStringLiteral("整单抹零")).ok());
        QCOMPARE(loadBill(opened.id).header.total, 580.0);
        QCOMPARE(amountOf(QStringLiteral("SELECT f_amount FROM m_orders WHERE id=%1").arg(opened.id)), 580.0);
    }

    void changesLines()
    {
        const BillOutcome opened = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}));
        QVERIFY(opened.ok());
        const BillOutcome tea = addLine(opened.id, product(QStringLiteral("花茶")));
        QVERIFY2(tea.ok(), qPrintable(tea.text));
        // 128 for the service plus 30 for one 花茶.
        QCOMPARE(loadBill(opened.id).header.total, 158.0);
        QVERIFY(changeLineQty(tea.id, 3).ok());
        // 3 × 30 = 90, which takes the bill to 128 + 90 = 218 without a separate recalculation
        // call.
        QCOMPARE(loadLine(tea.id).amount, 90.0);
        QCOMPARE(loadBill(opened.id).header.total, 218.0);
        // One line reads as the one-service order it stands for.
        QVERIFY(removeLine(tea.id).ok());
        QCOMPARE(loadBill(opened.id).lines.size(), 1);
        QCOMPARE(amountOf(QStringLiteral("SELECT f_amount FROM m_orders WHERE id=%1").arg(opened.id)), 128.0);
        QCOMPARE(scalar(QStringLiteral("SELECT f_service FROM m_orders WHERE id=%1").arg(opened.id)),
                 QStringLiteral("足疗"));

        // Only the service line is left. A bill must keep at least one line, so removing it is
        // refused, and a bill discount of 200 is refused against a total of 128. One snapshot
        // covers both attempts.
        const int last = loadBill(opened.id).lines.first().id;
        const QString before = snapshot();
        QCOMPARE(removeLine(last).kind, BillOutcome::Refused);
        QVERIFY(setBillDiscount(opened.id, 200, QStringLiteral("送")).kind == BillOutcome::Refused);
        QCOMPARE(snapshot(), before);

        // The status is set by SQL, without any payment, so the stored status alone has to stop
        // the later edits. The snapshot comes after this update so that it isn't mistaken for a
        // change made by them.
        execSql(QStringLiteral("UPDATE m_orders SET f_status='已结账' WHERE id=%1").arg(opened.id));
        const QString paid = snapshot();
        QCOMPARE(addLine(opened.id, product(QStringLiteral("花茶"))).kind, BillOutcome::Refused);
        QCOMPARE(changeLineQty(last, 2).kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), paid);
    }

    void refusesBadLines_data()
    {
        // The number picks the case in refusesBadLines that spoils the line. Row 6 has no case
        // there: its fault is the technician chosen when the line is built.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zero quantity") << 0 << QStringLiteral("数量必须大于0");
        QTest::newRow("negative quantity") << 1 << QStringLiteral("数量必须大于0");
        QTest::newRow("discount above the line") << 2 << QStringLiteral("优惠（¥200）不能超过本行金额（¥128）");
        QTest::newRow("discount without reason") << 3 << QStringLiteral("请填写优惠原因");
        QTest::newRow("service not in the price list")
            << 4 << QStringLiteral("该项目不在项目与套餐价目中，请从价目表选择");
        QTest::newRow("product not in the catalogue")
            << 5 << QStringLiteral("该商品不在耗材与产品库存中，请从商品库选择");
        QTest::newRow("technician on a running clock") << 6 << QStringLiteral("技师 王芳 正在上钟，不能再开一行服务");
        QTest::newRow("technician not on the staff") << 7 << QStringLiteral("技师「赵六」不在员工档案中");
        QTest::newRow("negative price") << 8 << QStringLiteral("单价不能为负数");
        QTest::newRow("negative discount") << 9 << QStringLiteral("优惠不能为负数");
        QTest::newRow("fee without item") << 10 << QStringLiteral("请填写费用项目");
    }
    void refusesBadLines()
    {
        QFETCH(int, which);
        QFETCH(QString, refusal);
        // 王芳 is on a running clock in every row, so the other rows start from 李静. With 王芳 they
        // could be refused for her clock and never reach the rule they are meant to test.
        execSql(QStringLiteral("INSERT INTO m_clock_log(f_order_no,f_room,f_tech,f_clock_type,f_state) "
                               "VALUES('DJX','A02','王芳','轮钟','进行中')"));
        LineInput line = service(QStringLiteral("足疗"), which == 6 ? QStringLiteral("王芳") : QStringLiteral("李静"));
        switch (which) {
        case 0:
            line.qty = 0;
            break;
        case 1:
            line.qty = -1;
            break;
        case 2:
            line.discount = 200;
            // The reason is filled in so that only the amount, 200 against 128, can cause the
            // refusal.
            line.discountReason = QStringLiteral("送");
            break;
        case 3:
            line.discount = 8;
            break;
        case 4:
            line.serviceId = 9999;
            break;
        case 5:
            line = product(QStringLiteral("精油"));
            line.productId = 9999;
            break;
        case 7:
            line.tech = QStringLiteral("赵六");
            break;
        case 8:
            line.price = -5;
            break;
        case 9:
            line.discount = -5;
            break;
        case 10:
            // Two spaces stand in the item: a name of blanks counts as empty.
            line = fee(QStringLiteral("  "), 10);
            break;
        default:
            break;
        }
        const QString before = snapshot();
        // The good 花茶 line comes first, so an unchanged snapshot also proves that a valid line
        // isn't kept when a later one is refused.
        const BillOutcome opened = openBill(visit({product(QStringLiteral("花茶")), line}));
        QCOMPARE(opened.kind, BillOutcome::Refused);
        QCOMPARE(opened.text, refusal);
        QCOMPARE(snapshot(), before);
        // The same line on an open bill is refused the same way.
        const BillOutcome tea = openBill(visit({product(QStringLiteral("花茶"))}));
        QVERIFY(tea.ok());
        // Opening the tea bill changed the data, so the comparison needs a new starting point.
        const QString withBill = snapshot();
        const BillOutcome added = addLine(tea.id, line);
        QCOMPARE(added.kind, BillOutcome::Refused);
        QCOMPARE(added.text, refusal);
        QCOMPARE(snapshot(), withBill);
    }

    void refusesBillWithoutLines()
    {
        const QString before = snapshot();
        const BillOutcome opened = openBill(visit({}));
        QCOMPARE(opened.kind, BillOutcome::Refused);
        QCOMPARE(opened.text, QStringLiteral("收银单至少要有一行明细"));
        QCOMPARE(snapshot(), before);
    }

    void readsTypedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QStringLiteral("12") << true << 12.0;
        // Spaces around the number are accepted, unlike the commas below.
        QTest::newRow("cents") << QStringLiteral(" 12.50 ") << true << 12.5;
        QTest::newRow("negative") << QStringLiteral("-3") << true << -3.0;
        // A comma is refused outright; dropping it would turn 1,2 into 12, and reading it as a
        // decimal point would give 1.2.
        QTest::newRow("thousands comma") << QStringLiteral("1,2") << false << 0.0;
        QTest::newRow("grouped thousands") << QStringLiteral("1,200") << false << 0.0;
        // A third decimal is refused, not rounded to cents.
        QTest::newRow("three decimals") << QStringLiteral("1.005") << false << 0.0;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << false << 0.0;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
    }
    void readsTypedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double read = 0;
        QCOMPARE(parseAmountText(typed, &read), ok);
        // The value is compared only after a successful parse; the 0.0 in the refused rows says
        // nothing about what a failed one leaves behind.
        if (ok)
            QCOMPARE(read, value);
    }

    void technicianExtendsOwnRunningLine()
    {
        const BillOutcome opened = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}));
        QVERIFY(opened.ok());
        execBound(QStringLiteral("INSERT INTO m_clock_log(f_order_id,f_room,f_tech,f_clock_type,f_state) "
                                 "VALUES(?,'A01','王芳','轮钟','进行中')"),
                  {opened.id});
        LineInput more = service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        // 王芳 is already on the clock for this bill, so an ordinary line for her is refused; the
        // same line marked 加钟 is accepted.
        QCOMPARE(addLine(opened.id, more).kind, BillOutcome::Refused);
        more.clockType = QStringLiteral("加钟");
        QVERIFY(addLine(opened.id, more).ok());
        // Another bill cannot take her while her clock runs.
        QCOMPARE(openBill(visit({more})).kind, BillOutcome::Refused);
    }

    // A line whose clock runs can still be changed while its technician's 加钟 waits on the same bill.
    void runningLineChangesBesideItsWaitingExtension()
    {
        const BillOutcome opened = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}));
        QVERIFY(opened.ok());
        const int line = loadBill(opened.id).lines.first().id;
        execBound(QStringLiteral("INSERT INTO m_clock_log(f_order_id,f_room,f_tech,f_clock_type,f_state) "
                                 "VALUES(?,'A01','王芳','轮钟','进行中')"),
                  {opened.id});
        // MAX(id) finds the clock row inserted just above. It must be read before the second clock
        // row goes in, or both lines would be tied to the same clock.
        QVERIFY(setLineClock(line, countSql(QStringLiteral("SELECT MAX(id) FROM m_clock_log"))).ok());
        LineInput more = service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        more.clockType = QStringLiteral("加钟");
        const BillOutcome extra = addLine(opened.id, more);
        QVERIFY(extra.ok());
        execBound(QStringLiteral("INSERT INTO m_clock_log(f_order_id,f_room,f_tech,f_clock_type,f_state) "
                                 "VALUES(?,'A01','王芳','加钟','进行中')"),
                  {opened.id});
        QVERIFY(setLineClock(extra.id, countSql(QStringLiteral("SELECT MAX(id) FROM m_clock_log"))).ok());
        const BillOutcome changed = changeLineQty(line, 2);
        QVERIFY2(changed.ok(), qPrintable(changed.text));
        // The changed line is now 2 × 128 = 256 and the 加钟 line adds 128.
        QCOMPARE(loadBill(opened.id).header.total, 384.0);
    }
};

QTEST_GUILESS_MAIN(TestBill)
#include "test_bill.moc"
