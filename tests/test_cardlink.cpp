// A times card pays the lines of the service it was sold for, by the service's id: a renamed service is still its
// own, a second service of the same name is not. Old cards without the link are linked once at start-up where their
// name names one service; the rest pay nothing by themselves and are told in the log.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/sellcard.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/memberstanding.h"

using namespace billtest;

namespace {

int lastServiceId()
{
    return idOf(QStringLiteral("SELECT MAX(id) FROM m_services"));
}

// A second 足疗 (another shop room's, 88) beside the first.
int addNamesake()
{
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration,f_ctype) VALUES('足疗',88,45,'推拿')"));
    return lastServiceId();
}

int sellCard(int service)
{
    const BillOutcome o = sellTimesCard(
        CardSale{memberId(), QStringLiteral("十次卡"), service, 10, 1000, QStringLiteral("现金"), QDate(2026, 9, 9)});
    return o.ok() ? o.id : 0;
}

// A card as older data holds it: its service by name only.
int addOldCard(const QString &no, const QString &service)
{
    execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                             "f_service,f_member_id) VALUES(?,'张美玲','10次卡',10,0,10,'有效',?,?)"),
              {no, service, memberId()});
    return idOf(QStringLiteral("SELECT MAX(id) FROM m_fx_times_card"));
}

LineInput serviceById(int id)
{
    LineInput l;
    l.kind = LineKind::Service;
    l.serviceId = id;
    l.tech = QStringLiteral("王芳");
    return l;
}

PayResult payByCard(int bill, double rest)
{
    PayInput in;
    in.billId = bill;
    in.payments = {Payment{QStringLiteral("次卡"), 0, 0}};
    if (rest > 0)
        in.payments << Payment{QStringLiteral("微信"), rest, 0};
    return payBill(in);
}

// "service id:amount" of each line a 次卡 cash line pays.
QString cardPaidLines(int bill)
{
    return scalar(
        QStringLiteral(
            "SELECT group_concat(CAST(l.f_service_id AS INTEGER) || ':' || CAST(c.f_amount AS INTEGER), ',') FROM "
            "m_cashflow c JOIN m_order_lines l ON l.id=c.f_line_id WHERE c.f_order_id=%1 AND "
            "c.f_pay_type='次卡' AND c.f_type='收入'")
            .arg(bill));
}

int cardLeft(int card)
{
    return countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card WHERE id=%1").arg(card));
}

} // namespace

class TestCardLink : public QObject
{
    Q_OBJECT
private slots:
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    // setup: "renamed" the card's service is renamed after the sale; "namesake" a second service bears its name and
    // the card is the second's; "namesake first" the same, the card the first's.
    void soldCardPaysItsOwnService_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("service renamed after the sale") << "renamed";
        QTest::newRow("card of the second of two 足疗") << "namesake";
        QTest::newRow("card of the first of two 足疗") << "namesake first";
    }
    void soldCardPaysItsOwnService()
    {
        QFETCH(QString, setup);
        Shop shop;
        const int foot = serviceId(QStringLiteral("足疗"));
        const int other = setup.startsWith(QStringLiteral("namesake")) ? addNamesake() : 0;
        const int own = setup == QStringLiteral("namesake") ? other : foot;
        const int card = sellCard(own);
        QVERIFY(card > 0);
        QCOMPARE(countSql(QStringLiteral("SELECT f_service_id FROM m_fx_times_card WHERE id=%1").arg(card)), own);
        if (setup == QStringLiteral("renamed"))
            QVERIFY(execSql(QStringLiteral("UPDATE m_services SET f_service='足疗（60分钟）' WHERE id=%1").arg(foot)));
        QList<LineInput> lines = {serviceById(foot)};
        if (other > 0)
            lines << serviceById(other);
        const BillOutcome opened = openBill(visit(lines));
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        const double price = own == foot ? 128 : 88;
        const PayResult paid = payByCard(opened.id, other > 0 ? 216 - price : 0);
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(cardPaidLines(opened.id), QStringLiteral("%1:%2").arg(own).arg(price));
        QCOMPARE(cardLeft(card), 9);
        QCOMPARE(memberStanding(memberId()).cards.first().service,
                 scalar(QStringLiteral("SELECT f_service FROM m_services "
                                       "WHERE id=%1")
                            .arg(own)));
        QCOMPARE(billFaults(), QStringList());
        if (other == 0)
            return;
        // The audit tells a use moved onto the other 足疗's line.
        QVERIFY(execSql(QStringLiteral("UPDATE m_cashflow SET f_line_id=(SELECT id FROM m_order_lines WHERE "
                                       "f_order_id=%1 AND f_service_id<>%2) WHERE f_order_id=%1 AND f_pay_type='次卡'")
                            .arg(opened.id)
                            .arg(own)));
        QVERIFY2(billFaults().join(QLatin1Char('\n')).contains(QStringLiteral("次卡核销了其他项目")),
                 qPrintable(billFaults().join(QLatin1Char('\n'))));
    }

    // An old card names its service by text. One service of that name: it pays as it always did. Two: which one
    // it was sold for is unknown, so it pays neither by itself (nothing stored); a third, linked later, pays.
    void oldCardPaysByNameOnlyWhenOneServiceBearsIt()
    {
        Shop shop;
        const int card = addOldCard(QStringLiteral("CK-OLD1"), QStringLiteral("推拿"));
        BillOutcome opened = openBill(visit({serviceById(serviceId(QStringLiteral("推拿")))}));
        QVERIFY(opened.ok());
        QVERIFY2(payByCard(opened.id, 0).outcome.ok(), qPrintable(opened.text));
        QCOMPARE(cardLeft(card), 9);

        const int foot = serviceId(QStringLiteral("足疗"));
        addNamesake();
        const int shared = addOldCard(QStringLiteral("CK-OLD2"), QStringLiteral("足疗"));
        opened = openBill(visit({serviceById(foot)}));
        QVERIFY(opened.ok());
        const QString before = snapshot();
        const PayResult refused = payByCard(opened.id, 0);
        QCOMPARE(refused.outcome.kind, BillOutcome::Refused);
        QCOMPARE(refused.outcome.text, QStringLiteral("该会员的次卡不适用于本单的项目/服务，不能使用次卡支付"));
        QCOMPARE(snapshot(), before);

        // The desk picks its service on the card form: the link, and the card pays.
        QVERIFY(
            execSql(QStringLiteral("UPDATE m_fx_times_card SET f_service_id=%1 WHERE id=%2").arg(foot).arg(shared)));
        QVERIFY(payByCard(opened.id, 0).outcome.ok());
        QCOMPARE(cardLeft(shared), 9);
    }

    // The start links old cards once: a name one service bears gets its id; a name two bear, or none, stays
    // unlinked and is named in the log; a card already linked keeps its link; a later start does nothing.
    void startLinksOldCardsOnce()
    {
        testutil::useShippedSchema();
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
        seedShop();
        const int foot = serviceId(QStringLiteral("足疗"));
        const int rub = serviceId(QStringLiteral("推拿"));
        addNamesake();
        const int unique = addOldCard(QStringLiteral("CK-A"), QStringLiteral("推拿"));
        const int shared = addOldCard(QStringLiteral("CK-B"), QStringLiteral("足疗"));
        const int gone = addOldCard(QStringLiteral("CK-C"), QStringLiteral("采耳"));
        const int linked = addOldCard(QStringLiteral("CK-D"), QStringLiteral("推拿"));
        QVERIFY(
            execSql(QStringLiteral("UPDATE m_fx_times_card SET f_service_id=%1 WHERE id=%2").arg(foot).arg(linked)));
        QVERIFY(cfg(QStringLiteral("times_card_services_v1"), QString()).isEmpty());
        testutil::closeDatabase();
        testutil::openDatabase(dir);

        const auto link = [](int card) {
            return countSql(
                QStringLiteral("SELECT COALESCE(f_service_id,0) FROM m_fx_times_card WHERE id=%1").arg(card));
        };
        QCOMPARE(link(unique), rub);
        QCOMPARE(link(shared), 0);
        QCOMPARE(link(gone), 0);
        QCOMPARE(link(linked), foot);
        QCOMPARE(testutil::logCount(QStringLiteral("次卡关联项目")), 1);
        const QString told = scalar(
            QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='次卡关联项目' ORDER BY id DESC LIMIT 1"));
        QVERIFY2(told.contains(QStringLiteral("CK-B（足疗，2 个同名项目）")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("CK-C（采耳，价目表中没有该项目）")), qPrintable(told));
        QVERIFY(!told.contains(QStringLiteral("CK-A")));

        testutil::closeDatabase();
        testutil::openDatabase(dir);
        QCOMPARE(testutil::logCount(QStringLiteral("次卡关联项目")), 1);
        testutil::closeDatabase();
    }
};

QTEST_GUILESS_MAIN(TestCardLink)
#include "test_cardlink.moc"
