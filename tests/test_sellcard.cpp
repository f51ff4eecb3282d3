// 售卡 from the member: the money with its cash line, the card's service, count and validity, in one run with its log;
// bad input is refused with nothing stored.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/sellcard.h"

using namespace billtest;

// Sells a times card through sellTimesCard and looks at what reached the database. The clock is
// pinned before each test, since both the start date of a card and the check of its validity
// depend on today. Each test opens its own Shop and fills a CardSale. The good sale is then
// checked in the card, cash and log records, while a refused one is checked by comparing snapshots
// of the data.
class TestSellCard : public QObject
{
    Q_OBJECT
private slots:
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    void sellsACard()
    {
        Shop shop;
        // The values are, in order: member, card name, service, number of uses, price, pay type
        // and last valid day.
        CardSale sale{memberId(),
                      QStringLiteral("足疗十次卡"),
                      serviceId(QStringLiteral("足疗")),
                      10,
                      1000,
                      QStringLiteral("微信"),
                      QDate(2026, 9, 9)};
        const BillOutcome o = sellTimesCard(sale);
        QVERIFY2(o.ok(), qPrintable(o.text));
        // The short aliases are the keys of the returned JSON rows. The card is looked up by o.id,
        // which holds the id of the new card after a successful sale.
        const QList<QJsonObject> cards =
            queryRows(QStringLiteral("SELECT f_card_name AS a, f_total AS b, f_used AS c, f_end_date AS d, f_service "
                                     "AS e, f_member_id AS g, "
                                     "f_status AS h, f_start_date AS i FROM m_fx_times_card WHERE id=%1")
                          .arg(o.id));
        QCOMPARE(cards.size(), 1);
        const QJsonObject c = cards.first();
        QCOMPARE(S(c.value(QStringLiteral("a"))), QStringLiteral("足疗十次卡"));
        QCOMPARE(c.value(QStringLiteral("b")).toDouble(), 10.0);
        QCOMPARE(c.value(QStringLiteral("c")).toDouble(), 0.0);
        QCOMPARE(S(c.value(QStringLiteral("d"))), QStringLiteral("2026-09-09"));
        // The card stores the name of the service, although the sale was given its id.
        QCOMPARE(S(c.value(QStringLiteral("e"))), QStringLiteral("足疗"));
        QCOMPARE(int(c.value(QStringLiteral("g")).toDouble()), memberId());
        QCOMPARE(S(c.value(QStringLiteral("h"))), QStringLiteral("有效"));
        // The sale carries no start date; this is the day the clock was pinned to.
        QCOMPARE(S(c.value(QStringLiteral("i"))), QStringLiteral("2026-03-09"));
        // The cash line must carry both the id of the card and that of the member, so the money
        // can be traced to either. A count of 1 also rules out a second line for the same sale.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_type='收入' AND f_item='售卡' AND "
                                         "f_amount=1000 AND f_pay_type='微信' AND f_card_id=%1 AND f_member_id=%2")
                              .arg(o.id)
                              .arg(memberId())),
                 1);
        QCOMPARE(testutil::logCount(QStringLiteral("售卡")), 1);
    }

    void refusesBadInput_data()
    {
        // Names the one part of the sale that the test spoils; it must match one of the strings
        // compared there.
        QTest::addColumn<QString>("what");
        QTest::newRow("no member") << "member";
        QTest::newRow("no name") << "name";
        QTest::newRow("zero count") << "count";
        QTest::newRow("negative price") << "price";
        QTest::newRow("no money pay type") << "pay";
        QTest::newRow("validity in the past") << "until";
        QTest::newRow("unknown service") << "service";
    }
    void refusesBadInput()
    {
        QFETCH(QString, what);
        Shop shop;
        // Starts as a sale with nothing wrong in it, so the refusal can only come from the single
        // value changed below.
        CardSale sale{memberId(),
                      QStringLiteral("足疗十次卡"),
                      serviceId(QStringLiteral("足疗")),
                      10,
                      1000,
                      QStringLiteral("现金"),
                      QDate(2026, 9, 9)};
        if (what == QStringLiteral("member"))
            sale.memberId = 999;
        // A name of blanks only counts as no name.
        if (what == QStringLiteral("name"))
            sale.name = QStringLiteral("  ");
        if (what == QStringLiteral("count"))
            sale.count = 0;
        if (what == QStringLiteral("price"))
            sale.price = -1;
        // 挂账 puts the amount on account, so no money comes in, and a card cannot be sold that way.
        if (what == QStringLiteral("pay"))
            sale.payType = QStringLiteral("挂账");
        // One day before the pinned date of 9 March 2026, the nearest day that is already past.
        if (what == QStringLiteral("until"))
            sale.validUntil = QDate(2026, 3, 8);
        if (what == QStringLiteral("service"))
            sale.serviceId = 9999;
        // Taken after the shop is set up and before the sale, so any difference later comes from
        // sellTimesCard.
        const QString before = snapshot();
        const BillOutcome o = sellTimesCard(sale);
        // Bad input must be reported as Refused in particular, with a text to show, and not just
        // as any outcome that is not ok.
        QCOMPARE(o.kind, BillOutcome::Refused);
        QVERIFY(!o.text.isEmpty());
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(TestSellCard)
#include "test_sellcard.moc"
