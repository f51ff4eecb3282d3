// Members' points and levels through the engine: paying earns points by the level's rate and rises the level by
// total spending, a void gives the points back, redemptions and adjustments are refused beyond the points held, a
// level's discount goes on the bill's lines; every change has its ledger row and the points equal their rows.
#include "tests/billfixture.h"

#include "engine/base/config.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/leveldiscount.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/points.h"
#include "engine/datafile/ledgeropening.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace billtest;

namespace {

// Reads the member's column directly, to be compared with what the engine reported or refused.
int points()
{
    return countSql(QStringLiteral("SELECT f_points FROM m_customers WHERE f_card_no='HY001'"));
}

QString level()
{
    return scalar(QStringLiteral("SELECT f_level FROM m_customers WHERE f_card_no='HY001'"));
}

// The engine lists members whose points differ from the sum of their rows, so an empty list is the
// good result. QCOMPARE leaves only this helper on failure, not the calling test.
void checkLedger()
{
    QCOMPARE(pointsMismatches(), QStringList());
}

// A negative amount means all that is due at the moment of the call, paid in full. Zero or more is
// a part payment of that sum: after 28 of a 128 bill, a call without an amount pays the remaining
// 100.
PayResult payBy(int bill, const QString &type, double amount = -1)
{
    PayInput in;
    in.billId = bill;
    in.payments = {Payment{type, amount < 0 ? loadBill(bill).header.due() : amount, 0}};
    in.partial = amount >= 0;
    return payBill(in);
}

// 银卡会员 from ¥300 spent: services 9折, products 9.5折, points ×2; 金卡会员 from ¥1,000.
void addLevels()
{
    // The disabled level has the lowest threshold and the best rates, so if its status were
    // ignored the first ¥198 bill would already grant it.
    execSql(
        QStringLiteral("INSERT INTO m_fx_vip_level(f_level,f_min_amount,f_service_rate,f_product_rate,f_points_rate,"
                       "f_status) VALUES('银卡会员',300,9,9.5,2,'启用'),('金卡会员',1000,8,9,3,'启用'),"
                       "('钻石会员',100,5,5,5,'停用')"));
}

// Adds a pending gift and returns its id, taken as the highest one because nothing else inserts in
// between. Unlinked, the row still carries the member's name but no id, so a redemption must not
// go by the name.
int redemption(int pts, bool linked = true)
{
    execBound(QStringLiteral("INSERT INTO m_points_mall(f_code,f_customer,f_member_id,f_gift,f_points,f_qty,f_status) "
                             "VALUES(?,'张美玲',?,'浴巾',?,1,'待领取')"),
              {QStringLiteral("LP%1").arg(pts), linked ? QVariant(memberId()) : QVariant(), pts});
    return countSql(QStringLiteral("SELECT MAX(id) FROM m_points_mall"));
}

// The shop starts with a user who is not an administrator, so a test can see an action refused
// first and then call this to have it allowed.
void loginAdmin()
{
    testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
}

} // namespace

// Drives bills, payments, reversals, redemptions and adjustments through the engine and reads the
// points of one member, HY001, from the database. Each test has a new shop in which that member
// starts at 0 points. After the changes checkLedger compares the points with their rows, so a
// figure that is right without its row still fails. The last test mixes the same calls at random.
class TestPoints : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // One foot bath costs 128 at full price. A bill that could not be opened gives 0, which the
    // random test looks at before paying.
    int footBath(bool member = true)
    {
        const BillOutcome o = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}, member));
        return o.ok() ? o.id : 0;
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        QVERIFY(openPointsLedger());
    }
    void cleanup() { shop.reset(); }

    void aTopUpEarnsNoPointsUnlessTheShopSaysSo()
    {
        QVERIFY(topUpBalance(memberId(), 200, QStringLiteral("微信")).ok());
        QCOMPARE(points(), 0);
        checkLedger();
        setCfg(QStringLiteral("points_on_top_up"), QStringLiteral("1"));
        QVERIFY(topUpBalance(memberId(), 200, QStringLiteral("微信")).ok());
        // Two top-ups of 200 give 200 points, not 400: the setting counts from the moment it is
        // switched on and does not reach back.
        QCOMPARE(points(), 200);
        checkLedger();
    }

    void payingEarnsAndAVoidGivesBack()
    {
        const int bill = footBath();
        QVERIFY(payBy(bill, QStringLiteral("现金"), 28).outcome.ok());
        QCOMPARE(points(), 28);
        // Paying the remaining 100 from the card balance earns just as cash does, 28 + 100 = 128.
        QVERIFY(payBy(bill, QStringLiteral("会员卡余额")).outcome.ok());
        QCOMPARE(points(), 128);
        checkLedger();
        // There is one row for each payment, not one for the bill, and the void has to take back
        // both.
        QCOMPARE(
            countSql(
                QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_order_id=%1 AND f_kind='获得'").arg(bill)),
            2);
        QVERIFY(voidBill(bill, QStringLiteral("误收")).ok());
        QCOMPARE(points(), 0);
        checkLedger();
        // A walk-in earns nobody points; 挂账 is no money paid.
        QVERIFY(payBy(footBath(false), QStringLiteral("现金")).outcome.ok());
        QVERIFY(payBy(footBath(), QStringLiteral("挂账")).outcome.ok());
        QCOMPARE(points(), 0);
        checkLedger();
    }

    void aRefundOfSomeLinesGivesBackTheirShare()
    {
        const BillOutcome o =
            openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"))}));
        QVERIFY(o.ok());
        QVERIFY(payBy(o.id, QStringLiteral("现金")).outcome.ok());
        // Foot bath 128 and oil 68 make 196. Refunding the oil takes back its 68 and leaves 128.
        QCOMPARE(points(), 196);
        // The oil was the second item of the visit, so its line is the last.
        const int oil = loadBill(o.id).lines.last().id;
        QVERIFY(refundBill(o.id, QStringLiteral("过敏"), {oil}).ok());
        QCOMPARE(points(), 128);
        checkLedger();
    }

    void levelsRateDiscountAndRise()
    {
        addLevels();
        // Spending reaches 银卡 at the second ¥198 bill; the disabled 钻石 level is never given.
        for (int i = 0; i < 2; ++i) {
            const BillOutcome o = openBill(visit({service(QStringLiteral("推拿"), QStringLiteral("李静"))}));
            QVERIFY(o.ok());
            QCOMPARE(loadBill(o.id).header.total, 198.0);
            QVERIFY(payBy(o.id, QStringLiteral("微信")).outcome.ok());
        }
        QCOMPARE(level(), QStringLiteral("银卡会员"));
        // The total stands at 198 after the first bill and at 396 after the second, past the
        // threshold of 300, so there is exactly one rise.
        QCOMPARE(testutil::logCount(QStringLiteral("会员升级")), 1);
        // The second bill still earned at the single rate, because the member only rose by paying
        // it: 396 points, not 594.
        QCOMPARE(points(), 396);
        // Now the level's discounts are the lines' own, with their reason, and its rate doubles the points.
        const BillOutcome o = openBill(
            visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"), 2)}));
        QVERIFY(o.ok());
        const Bill bill = loadBill(o.id);
        // 9折 means paying nine tenths, so 128 loses 12.8. The two oils cost 136 and lose 5
        // percent, 6.8.
        QCOMPARE(bill.lines.at(0).discount, 12.8);
        QCOMPARE(bill.lines.at(1).discount, 6.8);
        QCOMPARE(bill.lines.at(0).discountReason, QStringLiteral("会员折扣（银卡会员 9折）"));
        QCOMPARE(bill.header.total, 115.2 + 129.2);
        // Only an administrator takes the level's discount off a line again.
        const QString before = snapshot();
        // A cashier is refused, and the refusal must leave no trace in the data.
        QCOMPARE(removeLevelDiscount(bill.lines.at(1).id).kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), before);
        loginAdmin();
        QVERIFY(removeLevelDiscount(bill.lines.at(1).id).ok());
        // The oil line is back at 136 while the foot bath keeps its discount, 251.2 together. A
        // second removal finds no level discount left and is refused.
        QCOMPARE(loadBill(o.id).header.total, 115.2 + 136);
        QCOMPARE(removeLevelDiscount(bill.lines.at(1).id).kind, BillOutcome::Refused);
        QVERIFY(removeLevelDiscount(bill.lines.at(0).id).ok());
        // This further bill is opened but never paid, so it adds nothing to the points below.
        QVERIFY(openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))})).ok());
        QVERIFY(payBy(o.id, QStringLiteral("现金")).outcome.ok());
        // With both discounts removed the bill is 128 + 136 = 264. The doubled points rate stays,
        // so 528 points join the 396 and make 924.
        QCOMPARE(points(), 396 + 2 * 264);
        // The receipt says what the level took off and what the bill earned.
        const Bill level = loadBill(openBill(visit({service(QStringLiteral("推拿"), QStringLiteral("李静"))})).id);
        // The massage costs 198 less 19.80, which is 178.20. Doubled that is 356.4, earned as 356
        // whole points, and 924 + 356 gives the 1280 on the receipt.
        QVERIFY(payBy(level.header.id, QStringLiteral("现金")).outcome.ok());
        const QList<QPair<QString, QString>> said = memberReceiptPairs(level.header.id);
        QCOMPARE(said.value(0), qMakePair(QStringLiteral("会员折扣"), QStringLiteral("-¥19.80（银卡会员 9折）")));
        QCOMPARE(said.value(1), qMakePair(QStringLiteral("本单积分"), QStringLiteral("+356，累计 1280")));
        // A walk-in's lines stay at full price.
        QCOMPARE(loadBill(footBath(false)).header.total, 128.0);
        checkLedger();
    }

    void redemptionsAndAdjustments_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("after");
        // Each row starts from the 128 points of one paid foot bath. 129 is the smallest
        // redemption that must fail and -129 the smallest deduction that must fail.
        QTest::newRow("a redemption within the points") << "redeem" << 100 << false << true << 28;
        QTest::newRow("a redemption above the points") << "redeem" << 129 << false << false << 128;
        QTest::newRow("a redemption of no points") << "redeem" << 0 << false << false << 128;
        QTest::newRow("a redemption of nobody picked") << "unlinked" << 10 << false << false << 128;
        QTest::newRow("an administrator's addition") << "adjust" << 50 << true << true << 178;
        QTest::newRow("an administrator's deduction") << "adjust" << -28 << true << true << 100;
        QTest::newRow("below zero") << "adjust" << -129 << true << false << 128;
        QTest::newRow("a cashier's addition") << "adjust" << 50 << false << false << 128;
    }
    void redemptionsAndAdjustments()
    {
        QFETCH(QString, what);
        QFETCH(int, amount);
        QFETCH(bool, admin);
        QFETCH(bool, done);
        QFETCH(int, after);
        QVERIFY(payBy(footBath(), QStringLiteral("现金")).outcome.ok());
        QCOMPARE(points(), 128);
        // The login comes after the payment, so the points are earned under the same user in every
        // row.
        if (admin)
            loginAdmin();
        // The gift row is inserted before the snapshot, otherwise adding it would look like a
        // change made by the refused call. 0 marks the adjustment rows, which have no gift.
        const int redeem = what == QStringLiteral("adjust") ? 0 : redemption(amount, what == QStringLiteral("redeem"));
        // The amounts of the points rows are joined to the snapshot, so a row written by a refused
        // call shows up.
        const QString before = snapshot() + scalar(QStringLiteral("SELECT group_concat(f_points) FROM m_points_log"));
        const BillOutcome o = what == QStringLiteral("adjust")
                                  ? adjustPoints(memberId(), amount, QStringLiteral("活动补发"))
                                  : redeemPoints(redeem);
        QCOMPARE(o.ok(), done);
        QCOMPARE(points(), after);
        if (!done) {
            QVERIFY(!o.text.isEmpty());
            QCOMPARE(snapshot() + scalar(QStringLiteral("SELECT group_concat(f_points) FROM m_points_log")), before);
        }
        // A gift handed out once must not take the points a second time.
        if (done && redeem > 0)
            QCOMPARE(redeemPoints(redeem).kind, BillOutcome::Refused);
        checkLedger();
    }

    void pointsAreTheirLedgerAfterRandomWork()
    {
        addLevels();
        loginAdmin();
        // The fixed seed gives the same sequence of draws on each run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        QList<int> bills;
        for (int step = 0; step < 150; ++step) {
            // 0 and 1 sell, 2 voids, 3 refunds, 4 redeems and 5 adjusts. While there is no paid
            // bill, 2 and 3 fall through to an adjustment.
            const int pick = random.bounded(6);
            if (pick <= 1) {
                // Three visits in four are the member's, and one payment in three is only a part
                // of 20.
                const int bill = footBath(random.bounded(4) > 0);
                const bool part = random.bounded(3) == 0;
                if (bill > 0 && payBy(bill, QStringLiteral("现金"), part ? 20 : -1).outcome.ok())
                    bills << bill;
            } else if (pick == 2 && !bills.isEmpty()) {
                // A voided bill leaves the list, a refunded one stays, so a later step may try it
                // again. The results are ignored because a refusal is as welcome here as a
                // success; what counts is the ledger at the end.
                voidBill(bills.takeAt(random.bounded(bills.size())), QStringLiteral("随机作废"));
            } else if (pick == 3 && !bills.isEmpty()) {
                refundBill(bills.at(random.bounded(bills.size())), QStringLiteral("随机退款"));
            } else if (pick == 4) {
                redeemPoints(redemption(random.bounded(300)));
            } else {
                // Between -100 and 99, so a deduction can also ask for more than is there.
                adjustPoints(memberId(), random.bounded(200) - 100, QStringLiteral("随机调整"));
            }
        }
        // Makes sure the run changed points often enough; a run of mostly refusals would pass the
        // checks below without showing much.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log")) > 40);
        QVERIFY(points() >= 0);
        checkLedger();
    }
};

QTEST_GUILESS_MAIN(TestPoints)
#include "test_points.moc"
