// On a shop server: a module list that is shown re-reads when another terminal writes its table, without F5, and
// the main window says in one banner while the link to the server is down.
#include "tests/modulefixture.h"

#include "engine/base/dialect.h"
#include "engine/datafile/database.h"
#include "ui/shell/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>

// Each test shows a real widget over the test server's database, changes that server from outside
// the widget, then polls until the widget catches up. The widget lives in an inner block, so it is
// destroyed before closeDatabase takes the database from under it. Without a test server both
// tests skip before opening anything.
class TestTerminalViews : public QObject
{
    Q_OBJECT

private slots:
    void listFollowsAnotherTerminal()
    {
        if (testutil::testServer().isEmpty())
            QSKIP("needs a test server (VELMAR_TEST_SERVER)");
        QTemporaryDir dir;
        testutil::useSchema(fixture::schemaJson());
        QVERIFY(testutil::openDatabase(dir).outcome.ok());
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount) VALUES('DJ1','甲',10)"));
        {
            ModulePage page(fixture::moduleById(QStringLiteral("orders")), nullptr);
            page.show();
            auto *grid = page.findChild<QTableView *>();
            QVERIFY(grid);
            // One row here proves the page has read before the second write, so a count of 2 can
            // only come from reading again.
            QCOMPARE(testutil::rowCount(grid), 1);
            QSqlDatabase other = addReaderDatabase(QStringLiteral("terminal2"), QString(), QString());
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount) "
                                                         "VALUES('DJ2','乙',20)")));
            // The macro keeps the event loop running while it polls, for up to 5 seconds; a
            // blocking wait would stop the page from refreshing.
            QTRY_COMPARE_WITH_TIMEOUT(testutil::rowCount(grid), 2, 5000);
            other.close();
        }
        // Qt wants no QSqlDatabase copy alive when a connection is removed, so this waits until
        // the block has ended `other`.
        QSqlDatabase::removeDatabase(QStringLiteral("terminal2"));
        testutil::closeDatabase();
    }

    // The server away: one banner says so above every page, no dialog; it goes once the link is back by itself.
    void bannerWhileTheServerIsAway()
    {
        if (testutil::testServer().isEmpty())
            QSKIP("needs a test server (VELMAR_TEST_SERVER)");
        QTemporaryDir dir;
        testutil::useSchema(fixture::schemaJson());
        QVERIFY(testutil::openDatabase(dir).outcome.ok());
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        {
            MainWindow w;
            w.show();
            auto *banner = w.findChild<QLabel *>(QStringLiteral("serverLinkBanner"));
            QVERIFY(banner);
            QVERIFY(!banner->isVisible());
            const QString name = testutil::serverDatabaseName();
            // New connections are barred before the running ones are ended; in the other order a
            // quick reconnect could succeed before the banner shows. Barring alone leaves open
            // sessions running.
            QVERIFY(testutil::onTestServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name)));
            QVERIFY(testutil::onTestServer(
                QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='%1'").arg(name)));
            QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 6000);
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(testutil::onTestServer(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name)));
            QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 6000);
            // A query that answers shows the link itself works again, not just that the label was
            // hidden.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_user='admin'")), 1);
        }
        testutil::closeDatabase();
    }
};

QTEST_MAIN(TestTerminalViews)
#include "test_terminalviews.moc"
