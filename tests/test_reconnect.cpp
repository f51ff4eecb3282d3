// A terminal whose link to the shop server broke (the server restarted, the network dropped): the operation under
// way is told as not saved and left out whole, the link comes back by itself, and a checkout whose COMMIT got no
// answer is read again, not repeated. Needs a test server; on the local file there is no link to lose.
#include "tests/billfixture.h"

#include "engine/base/changes.h"
#include "engine/base/dialect.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/datafile/serverlink.h"

#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

using namespace billtest;

namespace {

// Ends every connection of this test's database but the test server's own, as a server restart does.
void cutLinks()
{
    QVERIFY(testutil::onTestServer(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                  "datname = '%1'")
                                       .arg(testutil::serverDatabaseName())));
}

// Lets new connections into this test's database or keeps them out, as a server down for a while does.
bool allowConnections(bool allowed)
{
    return testutil::onTestServer(
        QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
            .arg(testutil::serverDatabaseName(), allowed ? QStringLiteral("true") : QStringLiteral("false")));
}

PayInput cash(int bill)
{
    return PayInput{bill, {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}}, 0, false};
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        if (testutil::testServer().isEmpty())
            QSKIP("needs a test server (VELMAR_TEST_SERVER)");
        shop = std::make_unique<Shop>();
    }
    void cleanup() { shop.reset(); }

    // The server is away (restarting, the network down): the checkout is told as not saved, the watch tells it
    // once and brings the link back by itself when the server answers again.
    void aBrokenLinkIsToldOnceAndComesBack()
    {
        const int bill = openBill(visit({product(QStringLiteral("精油"))}, false)).id;
        QVERIFY(bill > 0);
        const PayInput pay = cash(bill);
        ServerWatch watch;
        QSignalSpy lost(&watch, &ServerWatch::linkLost);
        QSignalSpy back(&watch, &ServerWatch::linkRestored);
        QVERIFY(allowConnections(false));
        cutLinks();
        const PayResult cut = payBill(pay);
        QCOMPARE(cut.outcome.kind, BillOutcome::Failed);
        QCOMPARE(cut.outcome.text, lostServerMessage());
        QCOMPARE(lost.count(), 1);
        // Every later failure while it is down adds nothing to the one notice.
        QVERIFY(!payBill(pay).outcome.ok());
        watch.check();
        QCOMPARE(lost.count(), 1);
        QCOMPARE(back.count(), 0);
        QVERIFY(watch.linkDown());
        QVERIFY(allowConnections(true));
        watch.check();
        QCOMPARE(back.count(), 1);
        QVERIFY(!watch.linkDown());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
        QVERIFY(payBill(pay).outcome.ok());
        // The changes of other terminals are told again after the link came back.
        QSignalSpy told(DataEvents::instance(), &DataEvents::serverTableChanged);
        QSqlDatabase other = addReaderDatabase(QStringLiteral("terminal2"), QString(), QString());
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("UPDATE m_products SET f_price=f_price WHERE id=1")));
        QTRY_VERIFY_WITH_TIMEOUT(told.contains(QVariantList{QStringLiteral("m_products")}), 5000);
        QCOMPARE(told.count(QVariantList{QStringLiteral("m_products")}), 1);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("terminal2"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 1);
        QCOMPARE(billFaults(), QStringList());
    }

    // A link that broke while the terminal stood idle, the server back already: the next write opens it again
    // and goes through, once.
    void anIdleTerminalWritesAfterTheServerCameBack()
    {
        const int bill = openBill(visit({product(QStringLiteral("精油"))}, false)).id;
        const PayInput pay = cash(bill);
        cutLinks();
        const PayResult paid = payBill(pay);
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 1);
        QCOMPARE(billFaults(), QStringList());
    }

    // Without a watch (a terminal working on its own): a link that could not be opened again while the server was
    // away is opened by the next write once the server is back.
    void theNextWriteOpensTheLinkAgain()
    {
        const int bill = openBill(visit({product(QStringLiteral("精油"))}, false)).id;
        const PayInput pay = cash(bill);
        QVERIFY(allowConnections(false));
        cutLinks();
        QCOMPARE(payBill(pay).outcome.text, lostServerMessage());
        QCOMPARE(payBill(pay).outcome.text, lostServerMessage());
        QVERIFY(allowConnections(true));
        const PayResult paid = payBill(pay);
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 1);
    }

    // The link breaks at the COMMIT of a checkout: the terminal reads the bill again once the server is back and
    // tells the truth, and a second checkout pays the bill once.
    void aCheckoutWhoseCommitWasCutIsReadAgain()
    {
        const int bill = openBill(visit({product(QStringLiteral("精油"))}, false)).id;
        // The first payment's commit ends the connection, as a server going down at that moment does.
        QVERIFY(execSql(QStringLiteral("CREATE SEQUENCE cut_once")));
        QVERIFY(execSql(QStringLiteral(
            "CREATE FUNCTION cut_at_commit() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN IF nextval('cut_once') = 1 "
            "THEN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; RETURN NULL; END $f$")));
        QVERIFY(execSql(QStringLiteral("CREATE CONSTRAINT TRIGGER cut_at_commit AFTER INSERT ON m_cashflow DEFERRABLE "
                                       "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cut_at_commit()")));
        const PayResult cut = payBill(cash(bill));
        QCOMPARE(cut.outcome.kind, BillOutcome::Failed);
        // Read again after the link came back: it was not saved, and the terminal says so for certain.
        QCOMPARE(cut.outcome.text, lostServerMessage());
        QVERIFY(DB().isOpen());
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("待付款"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
        QVERIFY(payBill(cash(bill)).outcome.ok());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 1);
        QCOMPARE(billFaults(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestReconnect)
#include "test_reconnect.moc"
