// The member's page as the engine reads it: the header, and each tab newest first a page at a time, the member's
// own rows only (a namesake's never), a bill with its lines; the top-up receipt names the money, the bonus and its
// rule, the balance after both.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/points.h"
#include "engine/bill/sellcard.h"
#include "engine/desk/topupreceipt.h"
#include "engine/members/memberview.h"

using namespace billtest;

namespace {

// "a|b|c" as a list.
QStringList texts(const char *joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char('|'));
}

// A second member who bears the first one's name, with rows of their own.
int namesake()
{
    // Only the name is shared; card number and phone differ. A query that matched members by name
    // would bring these rows into the first member's tabs.
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) "
                           "VALUES('HY002','张美玲','13900000002',0,0,'正常')"));
    const int other = idOf(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='HY002'"));
    // The three calls leave a row in the ledger, the cards and the points, so each of those tabs
    // has something foreign to keep out.
    topUpBalance(other, 77, QStringLiteral("现金"));
    // In order: member, card name, service, number of uses, price, payment method and last valid
    // day. Service and price are 0 here and the date is null.
    CardSale sale{other, QStringLiteral("别人的卡"), 0, 3, 0, QStringLiteral("现金"), QDate()};
    sellTimesCard(sale);
    adjustPoints(other, 5, QStringLiteral("别人的积分"));
    return other;
}

// Opens and settles a bill of one service at 128 and two products for 136. The payment of 264
// covers it exactly and goes through 微信, so the member's balance stays as it was.
int paidBill()
{
    const BillOutcome opened =
        openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"), 2)}));
    PayInput in;
    in.billId = opened.id;
    in.payments = {Payment{QStringLiteral("微信"), 264, 0}};
    payBill(in);
    return opened.id;
}

// Finds the cell by its caption, so a test does not depend on the column order. An unknown caption
// gives index -1, and value() answers that or a missing row with an empty string instead of
// failing.
QString column(const MemberRows &rows, int row, const QString &caption)
{
    return rows.rows.value(row).value(int(rows.columns.indexOf(caption)));
}

} // namespace

// Each test builds its own Shop, whose member starts with a balance of 500; the sums expected
// below rest on that figure.
class TestMemberView : public QObject
{
    Q_OBJECT
private slots:
    // The time is fixed because the receipt prints it to the second and a card's state depends on
    // the current day.
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    void headerShowsTheMember()
    {
        Shop shop;
        // Level and status are written straight to the table, as this test is about reading them
        // and not about how they come to change.
        execBound(QStringLiteral("UPDATE m_customers SET f_level='金卡会员', f_status='冻结' WHERE id=?"),
                  {memberId()});
        const MemberSummary m = memberSummary(memberId());
        QVERIFY(m.found());
        QCOMPARE(m.name, QStringLiteral("张美玲"));
        QCOMPARE(m.phone, QStringLiteral("13800000001"));
        QCOMPARE(m.level, QStringLiteral("金卡会员"));
        QCOMPARE(m.status, QStringLiteral("冻结"));
        QCOMPARE(m.balance, 500.0);
        // An id without a member gives a summary that says so through found().
        QVERIFY(!memberSummary(9999).found());
    }

    void tabsHoldTheMembersOwnRowsNewestFirst()
    {
        Shop shop;
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
        // The other member's rows go in first, so a tab that let them through would miss the
        // totals checked below.
        namesake();
        QVERIFY(topUpBalance(memberId(), 300, QStringLiteral("微信")).ok());
        const int bill = paidBill();
        CardSale sale{memberId(),
                      QStringLiteral("足疗十次卡"),
                      serviceId(QStringLiteral("足疗")),
                      10,
                      1000,
                      QStringLiteral("微信"),
                      QDate(2026, 9, 9)};
        QVERIFY(sellTimesCard(sale).ok());
        QVERIFY(adjustPoints(memberId(), 20, QStringLiteral("生日礼")).ok());
        QVERIFY(deductBalance(memberId(), 50.5, QStringLiteral("扣款")).ok());

        const MemberRows ledger = memberRows(memberId(), MemberTab::Ledger, 0, 50);
        // Opening 500, plus 300 makes 800, less 50.50 makes 749.50: three rows, shown from the
        // last to the first. The bill and the card were paid through 微信 and therefore add nothing
        // here.
        QCOMPARE(ledger.total, 3);
        QCOMPARE(column(ledger, 0, QStringLiteral("变动类型")), QStringLiteral("消费"));
        QCOMPARE(column(ledger, 0, QStringLiteral("变动金额")), QStringLiteral("-¥50.50"));
        QCOMPARE(column(ledger, 0, QStringLiteral("变动后余额")), QStringLiteral("¥749.50"));
        QCOMPARE(column(ledger, 1, QStringLiteral("变动类型")), QStringLiteral("充值"));
        QCOMPARE(column(ledger, 1, QStringLiteral("变动金额")), QStringLiteral("¥300.00"));
        QCOMPARE(column(ledger, 1, QStringLiteral("变动后余额")), QStringLiteral("¥800.00"));
        QCOMPARE(column(ledger, 2, QStringLiteral("变动类型")), QStringLiteral("期初"));

        const MemberRows bills = memberRows(memberId(), MemberTab::Bills, 0, 50);
        QCOMPARE(bills.total, 1);
        QCOMPARE(column(bills, 0, QStringLiteral("单号")),
                 scalar(QStringLiteral("SELECT f_no FROM m_orders WHERE id=%1").arg(bill)));
        // A service line shows the technician and the number of 钟, a product line its quantity,
        // and the amounts 128 and 136 add up to the bill's 264.
        QCOMPARE(column(bills, 0, QStringLiteral("消费明细")),
                 QStringLiteral("足疗（王芳） 1钟 ¥128.00；精油 ×2 ¥136.00"));
        QCOMPARE(column(bills, 0, QStringLiteral("金额")), QStringLiteral("¥264.00"));
        QCOMPARE(column(bills, 0, QStringLiteral("状态")), QStringLiteral("已结账"));

        const MemberRows cards = memberRows(memberId(), MemberTab::Cards, 0, 50);
        QCOMPARE(cards.total, 1);
        QCOMPARE(column(cards, 0, QStringLiteral("卡项名称")), QStringLiteral("足疗十次卡"));
        QCOMPARE(column(cards, 0, QStringLiteral("适用项目")), QStringLiteral("足疗"));
        QCOMPARE(column(cards, 0, QStringLiteral("剩余次数")), QStringLiteral("10"));
        QCOMPARE(column(cards, 0, QStringLiteral("有效期至")), QStringLiteral("2026-09-09"));
        QCOMPARE(column(cards, 0, QStringLiteral("状态")), QStringLiteral("有效"));

        const MemberRows points = memberRows(memberId(), MemberTab::Points, 0, 50);
        // The adjustment of 20 was made last and so comes first, above one earned row. The
        // namesake's 5 points would have made it three.
        QCOMPARE(points.total, 2);
        QCOMPARE(column(points, 0, QStringLiteral("变动类型")), QStringLiteral("调整"));
        QCOMPARE(column(points, 0, QStringLiteral("变动积分")), QStringLiteral("20"));
        QCOMPARE(column(points, 1, QStringLiteral("变动类型")), QStringLiteral("获得"));
        // Compared with the member's stored points and not with a fixed number, so the test does
        // not depend on how many points a payment earns.
        QCOMPARE(
            column(points, 0, QStringLiteral("变动后积分")),
            numText(toNum(scalar(QStringLiteral("SELECT f_points FROM m_customers WHERE id=%1").arg(memberId())))));
    }

    void pagesSplitTheRows_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("amounts");
        // Seven top-ups of 101 to 107 follow the opening 500, so the eight rows read 107 down to
        // 101 and then 500. Offset 0 gives the first two, offset 6 the last two.
        QTest::newRow("first page") << 0 << 2 << texts("¥107.00|¥106.00");
        QTest::newRow("middle page") << 2 << 2 << texts("¥105.00|¥104.00");
        QTest::newRow("last page, short") << 6 << 2 << texts("¥101.00|¥500.00");
        QTest::newRow("past the end") << 10 << 2 << QStringList{};
    }
    void pagesSplitTheRows()
    {
        QFETCH(int, offset);
        QFETCH(int, limit);
        QFETCH(QStringList, amounts);
        Shop shop;
        // Different amounts make each row recognisable. The fixed clock gives all the top-ups the
        // same time, so their order cannot come from the time alone.
        for (int i = 1; i <= 7; ++i)
            QVERIFY(topUpBalance(memberId(), 100 + i, QStringLiteral("现金")).ok());
        const MemberRows page = memberRows(memberId(), MemberTab::Ledger, offset, limit);
        // The total counts all the member's rows, 7 + 1 for the opening one, whatever the page
        // holds; it stays 8 even past the end.
        QCOMPARE(page.total, 8);
        QStringList shown;
        for (int r = 0; r < page.rows.size(); ++r)
            shown << column(page, r, QStringLiteral("变动金额"));
        QCOMPARE(shown, amounts);
    }

    void cardPastItsDateIsShownSo()
    {
        Shop shop;
        CardSale sale{memberId(),
                      QStringLiteral("推拿五次卡"),
                      serviceId(QStringLiteral("推拿")),
                      5,
                      500,
                      QStringLiteral("现金"),
                      QDate(2026, 3, 20)};
        QVERIFY(sellTimesCard(sale).ok());
        // The card was sold on 9 March and is valid until the 20th. Only the clock moves to 1
        // April and nothing writes to the card, so the remark about the date must be worked out on
        // reading.
        setNowForTests(QDateTime(QDate(2026, 4, 1), QTime(10, 0)));
        QCOMPARE(column(memberRows(memberId(), MemberTab::Cards, 0, 10), 0, QStringLiteral("状态")),
                 QStringLiteral("有效（已到期）"));
    }

    void topUpReceiptNamesBonusAndBalance_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QStringList>("expected"); // label=value pairs of the totals
        // 300 stays below the rule's 1000, so the bonus lines are absent and the balance is 500 +
        // 300 = 800.
        QTest::newRow("below every rule") << 300.0 << texts("充值金额=¥300.00|支付方式=微信|充值后余额=¥800.00");
        // 1000 meets the rule exactly, which shows that the threshold itself counts. The bonus of
        // 200 makes 1200 credited, and 500 + 1200 = 1700 after both.
        QTest::newRow("reaches a rule") << 1000.0
                                        << texts("充值金额=¥1000.00|支付方式=微信|充值赠送=¥200.00|赠送规则="
                                                 "充1000送200|本次到账=¥1200.00|充值后余额=¥1700.00");
    }
    void topUpReceiptNamesBonusAndBalance()
    {
        QFETCH(double, amount);
        QFETCH(QStringList, expected);
        Shop shop;
        // The number column holds the threshold of 1000; the bonus of 200 stands only in the texts
        // of the name and the reward.
        execSql(QStringLiteral("INSERT INTO m_recharge_rule(f_name,f_rtype,f_reward,f_amount,f_status) VALUES"
                               "('充1000送200','充值赠送','赠送储值200元',1000,'启用')"));
        setCfg(QStringLiteral("shop_name"), QStringLiteral("悦享养生馆"));
        QVERIFY(topUpBalance(memberId(), amount, QStringLiteral("微信")).ok());
        // A later top-up of the same member does not change this one's receipt.
        const int row = newestTopUpRow(memberId());
        // This raises the member's balance by another 50, yet the receipt must still show 800 or
        // 1700. A receipt that read the current balance would fail.
        QVERIFY(topUpBalance(memberId(), 50, QStringLiteral("现金")).ok());
        QVERIFY(newestTopUpRow(memberId()) > row);
        const Receipt r = topUpReceipt(row);
        QCOMPARE(r.docType, QStringLiteral("充值小票"));
        QCOMPARE(r.bizNo, scalar(QStringLiteral("SELECT f_no FROM m_fx_balance_log WHERE id=%1").arg(row)));
        QCOMPARE(r.title, QStringLiteral("悦享养生馆"));
        QVERIFY(r.heading.contains(QStringLiteral("充值小票")));
        // Joining label and value lets one comparison check the texts, the amounts and the order
        // of the lines.
        QStringList totals;
        for (const auto &pair : r.totals)
            totals << pair.first + QLatin1Char('=') + pair.second;
        QCOMPARE(totals, expected);
        QStringList info;
        for (const auto &pair : r.info)
            info << pair.first + QLatin1Char('=') + pair.second;
        QVERIFY(info.contains(QStringLiteral("会员=张美玲")));
        QVERIFY(info.contains(QStringLiteral("卡号=HY001")));
        QVERIFY(info.contains(QStringLiteral("收银员=许梦瑶")));
        QVERIFY(info.contains(QStringLiteral("时间=2026-03-09 15:00:00")));
        // The second argument marks a reprint, and the heading then says so.
        QVERIFY(topUpReceipt(row, true).heading.contains(QStringLiteral("充值小票（补打）")));
        // Any other ledger row (the opening one, a bonus) is no top-up.
        QVERIFY(topUpReceipt(idOf(QStringLiteral("SELECT MIN(id) FROM m_fx_balance_log"))).bizNo.isEmpty());
    }
};

// The code under test reads and writes data without any widgets, so a plain QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestMemberView)
#include "test_memberview.moc"
