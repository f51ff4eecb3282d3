// 售卡 as the desk types it: a member whose card is not 正常 is sold nothing, the count and the amounts are read
// as typed digits, a split payment books one income line per pay type; the named command does the same.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billcommands.h"
#include "engine/bill/sellcard.h"

using namespace billtest;

namespace {

// Sells times cards in three ways: sellTimesCard() with ready values, sellTypedCard() with the
// text of the form, and runBillOperation() by name with JSON parameters. The typed tests start
// from typedSale() and change only what they are about, so a refusal can be put down to that
// change. The refused direct and typed sales compare a snapshot() from before with one from after,
// while the accepted ones read the card, its income lines, the balance ledger and the log. A Shop
// has to be made first in each test, before member or service ids are asked for.
CardSaleText typedSale()
{
    CardSaleText t;
    t.memberId = memberId();
    t.name = QStringLiteral("足疗十次卡");
    t.serviceId = serviceId(QStringLiteral("足疗"));
    t.count = QStringLiteral("10");
    t.price = QStringLiteral("1000");
    t.validUntil = QDate(2026, 9, 9);
    // The single part equals the price. A test that sets another price has to set matching parts
    // too, or the sale is refused for the difference.
    t.parts = {{QStringLiteral("微信"), QStringLiteral("1000")}};
    return t;
}

// Reads one amount as a double. QCOMPARE compares doubles with a small relative tolerance, so
// 380.5 need not come back bit for bit.
double number(const QString &sql)
{
    return toNum(scalar(sql));
}

} // namespace

// A slot ending in _data feeds its rows to the slot of the same name without the ending; init()
// and cleanup() run around each row, not just around each test.
class TestCardSale : public QObject
{
    Q_OBJECT
private slots:
    // A fixed day in March keeps the validity dates used below, in September and December 2026, in
    // the future whenever the tests are run.
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    // The literals become QStrings by way of UTF-8, so this source has to stay in that encoding
    // for the statuses to match.
    void cardNotInUseIsSoldNothing_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("frozen") << "冻结";
        QTest::newRow("lost") << "挂失";
        QTest::newRow("returned") << "已退卡";
    }
    // Sets the status straight in the table and then offers a sale that is complete in its other
    // values, which leaves the status as the reason for the refusal.
    void cardNotInUseIsSoldNothing()
    {
        QFETCH(QString, status);
        Shop shop;
        execBound(QStringLiteral("UPDATE m_customers SET f_status=? WHERE id=?"), {status, memberId()});
        const QString before = snapshot();
        CardSale sale{memberId(),
                      QStringLiteral("足疗十次卡"),
                      serviceId(QStringLiteral("足疗")),
                      10,
                      1000,
                      QStringLiteral("微信"),
                      QDate(2026, 9, 9)};
        const BillOutcome o = sellTimesCard(sale);
        QCOMPARE(o.kind, BillOutcome::Refused);
        QCOMPARE(o.text, QStringLiteral("该会员卡不是正常状态，不能售卡"));
        // The check made before the form is filled gives the same words as the sale itself, so the
        // two cannot drift apart unnoticed.
        QCOMPARE(cardSalePrecheck(memberId()), o.text);
        QCOMPARE(snapshot(), before);
    }

    // Each row names the field to replace, the text to put there and the exact refusal expected,
    // so a change in wording has to be made here as well.
    void typedTextIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("price with a comma") << "price"
                                            << "1,000"
                                            << "金额「1,000」不是有效的数字（不能带千位分隔符，最多两位小数）";
        QTest::newRow("price with three decimals") << "price"
                                                   << "12.345"
                                                   << "金额「12.345」不是有效的数字（不能带千位分隔符，最多两位小数）";
        // A lone space counts as nothing typed: it gets the request for a price, not the complaint
        // about an invalid number.
        QTest::newRow("no price") << "price"
                                  << " "
                                  << "请填写售价";
        // Reads as a number, so it passes the format check and is refused for its sign, with a
        // message of its own.
        QTest::newRow("negative price") << "price"
                                        << "-5"
                                        << "售价不能为负数";
        QTest::newRow("zero count") << "count"
                                    << "0"
                                    << "次数必须是大于0的整数";
        QTest::newRow("negative count") << "count"
                                        << "-3"
                                        << "次数必须是大于0的整数";
        // A fraction is refused outright and not cut down to 2.
        QTest::newRow("count with a fraction") << "count"
                                               << "2.5"
                                               << "次数必须是大于0的整数";
        QTest::newRow("count in words") << "count"
                                        << "十"
                                        << "次数必须是大于0的整数";
        // A whole number above zero, but over the limit of 10000 uses, so the message differs from
        // that of the rows above.
        QTest::newRow("count past any card") << "count"
                                             << "20000"
                                             << "次数不能超过10000";
        QTest::newRow("part with a comma") << "part"
                                           << "1,000"
                                           << "金额「1,000」不是有效的数字（不能带千位分隔符，最多两位小数）";
        QTest::newRow("parts short of the price") << "part"
                                                  << "900"
                                                  << "各支付方式合计 ¥900.00，与售价 ¥1000.00 不符";
        // One cent too much is enough: the parts have to meet the price to the cent, from above as
        // from below.
        QTest::newRow("parts above the price") << "part"
                                               << "1000.01"
                                               << "各支付方式合计 ¥1000.01，与售价 ¥1000.00 不符";
        // The part still covers the full 1000, so the sums agree and only the pay type can be
        // refused.
        QTest::newRow("on account is no payment") << "paytype"
                                                  << "挂账"
                                                  << "请选择支付方式";
        // Two parts of 500 add up to the price of 1000, which leaves the repeated pay type as the
        // only thing wrong.
        QTest::newRow("one pay type twice") << "twice"
                                            << "500"
                                            << "每种支付方式只能填写一次";
    }
    // Exactly one of the conditions below fits each row. A row with a field name not listed here
    // would send the sale unchanged, so a new kind of row needs its own condition.
    void typedTextIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        Shop shop;
        CardSaleText t = typedSale();
        if (field == QStringLiteral("price"))
            t.price = text;
        if (field == QStringLiteral("count"))
            t.count = text;
        if (field == QStringLiteral("part"))
            t.parts = {{QStringLiteral("微信"), text}};
        if (field == QStringLiteral("paytype"))
            t.parts = {{text, QStringLiteral("1000")}};
        if (field == QStringLiteral("twice"))
            t.parts = {{QStringLiteral("微信"), text}, {QStringLiteral("微信"), text}};
        const QString before = snapshot();
        const BillOutcome o = sellTypedCard(t);
        QCOMPARE(o.kind, BillOutcome::Refused);
        QCOMPARE(o.text, refusal);
        QCOMPARE(snapshot(), before);
    }

    // The parts are 500 + 380.5 = 880.50; one or two decimals are both accepted and are added as
    // amounts, not compared as text.
    void splitPaymentBooksEachPart()
    {
        Shop shop;
        CardSaleText t = typedSale();
        t.price = QStringLiteral("880.50");
        t.parts = {{QStringLiteral("微信"), QStringLiteral("500")},
                   {QStringLiteral("现金"), QStringLiteral("380.5")},
                   {QStringLiteral("支付宝"), QString()}};
        const BillOutcome o = sellTypedCard(t);
        QVERIFY2(o.ok(), qPrintable(o.text));
        // Three parts were given but two lines are booked: the 支付宝 part has no amount and is
        // passed over, neither refused nor booked as zero.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_card_id=%1").arg(o.id)), 2);
        // The item and the member are part of the condition, so a line booked without them would
        // not be found and the amount would not match.
        QCOMPARE(number(QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_card_id=%1 AND f_pay_type='微信' AND "
                                       "f_item='售卡' AND f_member_id=%2")
                            .arg(o.id)
                            .arg(memberId())),
                 500.0);
        QCOMPARE(
            number(
                QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_card_id=%1 AND f_pay_type='现金'").arg(o.id)),
            380.5);
        QCOMPARE(countSql(QStringLiteral("SELECT f_total FROM m_fx_times_card WHERE id=%1").arg(o.id)), 10);
        // One sale leaves one log entry, however many parts paid for it.
        QCOMPARE(testutil::logCount(QStringLiteral("售卡")), 1);
    }

    // The member's stored value pays a card, in part or whole: the balance goes down with its ledger row, and the
    // part is its own income line; more than the balance is refused.
    void balancePaysACard_data()
    {
        // An empty refusal marks a row whose sale has to go through. The member starts with 500,
        // so the rows take part of it, exactly all of it, and one cent more.
        QTest::addColumn<QString>("fromBalance");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("part of the balance") << "200"
                                             << "";
        QTest::newRow("the whole balance") << "500"
                                           << "";
        QTest::newRow("above the balance") << "500.01"
                                           << "会员卡余额不足，不能使用会员卡余额支付";
    }
    void balancePaysACard()
    {
        QFETCH(QString, fromBalance);
        QFETCH(QString, refusal);
        Shop shop;
        CardSaleText t = typedSale();
        // The rest goes to 微信 so that the parts still make 1000: 200 leaves 800.00, and 500.01
        // leaves 499.99. Formatting to two decimals keeps the remainder of the subtraction from
        // failing the number check.
        t.parts = {{QStringLiteral("会员卡余额"), fromBalance},
                   {QStringLiteral("微信"), QString::number(1000 - toNum(fromBalance), 'f', 2)}};
        const QString before = snapshot();
        const BillOutcome o = sellTypedCard(t);
        if (!refusal.isEmpty()) {
            QCOMPARE(o.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(o.ok(), qPrintable(o.text));
        // For the row of 500 this is 0, where the relative tolerance of QCOMPARE allows nothing,
        // so the stored balance has to be exactly zero.
        const double left = 500 - toNum(fromBalance);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(memberId()))), left);
        // The highest id is the newest ledger row, the one this sale wrote.
        const QJsonObject row =
            queryRows(QStringLiteral("SELECT f_kind, f_amount, f_balance, f_remark, f_pay_type FROM "
                                     "m_fx_balance_log WHERE f_member_id=%1 ORDER BY id DESC LIMIT 1")
                          .arg(memberId()))
                .value(0);
        QCOMPARE(S(row.value(QStringLiteral("f_kind"))), QStringLiteral("消费"));
        // The ledger holds spending as a negative amount beside the balance after it: paying 200
        // gives -200 and 300.
        QCOMPARE(row.value(QStringLiteral("f_amount")).toDouble(), -toNum(fromBalance));
        QCOMPARE(row.value(QStringLiteral("f_balance")).toDouble(), left);
        QCOMPARE(S(row.value(QStringLiteral("f_pay_type"))), QStringLiteral("会员卡余额"));
        // The remark carries the card's own number, which ties the ledger row to the card that was
        // bought.
        QCOMPARE(S(row.value(QStringLiteral("f_remark"))),
                 QStringLiteral("售卡 ") +
                     scalar(QStringLiteral("SELECT f_no FROM m_fx_times_card WHERE id=%1").arg(o.id)));
        // The ledger has to add up to the balance, so the opening 500 must be in it as well: 500 -
        // 200 = 300.
        QCOMPARE(
            toNum(scalar(
                QStringLiteral("SELECT SUM(f_amount) FROM m_fx_balance_log WHERE f_member_id=%1").arg(memberId()))),
            left);
        // The income line holds the same amount with a positive sign, unlike the ledger row.
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_card_id=%1 AND "
                                             "f_pay_type='会员卡余额'")
                                  .arg(o.id))),
                 toNum(fromBalance));
    }

    // A card for nothing is the shop's gift: an administrator gives it, a cashier cannot.
    void giftCardIsTheAdministratorsToGive()
    {
        Shop shop;
        CardSaleText t = typedSale();
        t.price = QStringLiteral("0");
        // With a price of 0 there is nothing to pay, so the parts are cleared; the 1000 from
        // typedSale() would not match.
        t.parts.clear();
        const QString before = snapshot();
        const BillOutcome refused = sellTypedCard(t);
        QCOMPARE(refused.kind, BillOutcome::Refused);
        QCOMPARE(refused.text, QStringLiteral("售价为0的赠送次卡需由管理员办理"));
        QCOMPARE(snapshot(), before);
        // Changes the user in mid-test and sends the same sale again, so the role is the only
        // difference between the refusal and the success.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        const BillOutcome o = sellTypedCard(t);
        QVERIFY2(o.ok(), qPrintable(o.text));
        // Counts the whole table and not just this card's lines; this works because the sale is
        // the only thing here that could have booked money.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("售卡")), 1);
    }

    // Sells a card by the command's name, then breaks one condition at a time to see the refusals
    // come through the same way.
    void namedCommandSellsFromTheMember()
    {
        Shop shop;
        // Every value is text, the service id and the count included, so the command has to read
        // them as the typed sale does.
        const QJsonObject params{{QStringLiteral("p_name"), QStringLiteral("推拿五次卡")},
                                 {QStringLiteral("p_service_id"), QString::number(serviceId(QStringLiteral("推拿")))},
                                 {QStringLiteral("p_count"), QStringLiteral("5")},
                                 {QStringLiteral("p_until"), QStringLiteral("2026-12-31")},
                                 {QStringLiteral("p_amt"), QStringLiteral("900")},
                                 {QStringLiteral("p_pay_type"), QStringLiteral("现金")}};
        QVERIFY(billOperationNames().contains(QStringLiteral("member_sell_card")));
        const BillOutcome o = runBillOperation(QStringLiteral("member_sell_card"), memberId(), params);
        QVERIFY2(o.ok(), qPrintable(o.text));
        // Service, count and end date are joined into one text to be checked together; the cast
        // makes the count read 5 whether it is stored as a whole or a decimal number.
        QCOMPARE(
            scalar(QStringLiteral(
                       "SELECT f_service||'/'||CAST(f_total AS INTEGER)||'/'||f_end_date FROM m_fx_times_card WHERE "
                       "id=%1")
                       .arg(o.id)),
            QStringLiteral("推拿/5/2026-12-31"));
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_card_id=%1 AND f_pay_type='现金'")
                            .arg(o.id)),
                 900.0);
        // The same command refuses as the typed sale does, before anything is asked too.
        execBound(QStringLiteral("UPDATE m_customers SET f_status='冻结' WHERE id=?"), {memberId()});
        QCOMPARE(billOperationPrecheck(QStringLiteral("member_sell_card"), memberId()),
                 QStringLiteral("该会员卡不是正常状态，不能售卡"));
        // A copy of the parameters that worked, with one day that does not exist, so only the date
        // can be at fault.
        QJsonObject bad = params;
        bad.insert(QStringLiteral("p_until"), QStringLiteral("2026-02-30"));
        // The card has to be 正常 again first; left frozen, it could be refused for its status and
        // the date would go unchecked.
        execBound(QStringLiteral("UPDATE m_customers SET f_status='正常' WHERE id=?"), {memberId()});
        QCOMPARE(runBillOperation(QStringLiteral("member_sell_card"), memberId(), bad).text,
                 QStringLiteral("有效期「2026-02-30」不是有效的日期"));
    }
};

// No widgets are used, so this macro starts a QCoreApplication and the tests need no display.
QTEST_GUILESS_MAIN(TestCardSale)
#include "test_cardsale.moc"
