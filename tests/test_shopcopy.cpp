// Moving the demo shop from its file to an empty server database and back into a file: both sides' row counts and
// money sums equal each way, a target that is not empty refused with nothing written, and the file written from
// the server opens as a local shop whose every bill is whole. Needs a test server.
#include "tests/enginetestutil.h"

#include "engine/base/dialect.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/ledgercheck.h"
#include "engine/datafile/demodata.h"
#include "engine/datafile/maintenance.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/startup/shopcopy.h"

#include <QSqlQuery>

class TestShopCopy : public QObject
{
    Q_OBJECT

    // The demo shop in a file of its own folder; its figures.
    QList<TableFigures> demoFile(const QTemporaryDir &dir)
    {
        testutil::closeDatabase();
        EXE_DIR() = dir.path();
        CONFIG_FILE().clear();
        if (!initDatabase().outcome.ok())
            return {};
        seedDemoData();
        return shopFigures(DB());
    }

    static QList<TableFigures> withoutSettings(QList<TableFigures> figures)
    {
        figures.erase(std::remove_if(figures.begin(), figures.end(),
                                     [](const TableFigures &f) { return f.table == QStringLiteral("sys_config"); }),
                      figures.end());
        return figures;
    }

    static QList<TableFigures> withoutLog(QList<TableFigures> figures)
    {
        figures.erase(std::remove_if(figures.begin(), figures.end(),
                                     [](const TableFigures &f) { return f.table == QStringLiteral("sys_logs"); }),
                      figures.end());
        return figures;
    }

    static qint64 rowsOf(const QList<TableFigures> &figures, const QString &table)
    {
        for (const TableFigures &f : figures)
            if (f.table == table)
                return f.rows;
        return -1;
    }

private slots:
    void init()
    {
        if (testutil::testServer().isEmpty())
            QSKIP("needs a test server (VELMAR_TEST_SERVER)");
        testutil::useShippedSchema();
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup() { testutil::closeDatabase(); }

    void theDemoShopMovesToTheServerAndBack()
    {
        QTemporaryDir local;
        const QList<TableFigures> file = demoFile(local);
        QVERIFY(rowsOf(file, QStringLiteral("m_orders")) > 0);
        const QString path = DB().databaseName();
        ServerAddress server;
        QVERIFY(testutil::makeServerDatabase(&server));
        const ShopCopy there = copyShopToServer(path, server);
        QVERIFY2(there.outcome.ok(), qPrintable(there.outcome.text + QLatin1Char('\n') + there.reportText()));
        QCOMPARE(there.from, file);
        QCOMPARE(there.to, file);
        QVERIFY(there.reportText().contains(QStringLiteral("表 m_orders：")));
        // The file is still this terminal's shop, untouched.
        QCOMPARE(shopFigures(DB()), file);

        // A second copy into the same database is refused and changes nothing there.
        const ShopCopy again = copyShopToServer(path, server);
        QCOMPARE(again.outcome.kind, Outcome::Refused);
        QVERIFY(again.outcome.text.contains(QStringLiteral("不是空的")));

        // The shop opens on the server as the copy left it, takes new bills numbered after the copied ones, and
        // goes back into a file.
        DB().close();
        QVERIFY(initServerDatabase(server).outcome.ok());
        // A start writes its own settings; every other table is as copied.
        QCOMPARE(withoutSettings(shopFigures(DB())), withoutSettings(file));
        QCOMPARE(billFaults(), QStringList());
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount) VALUES('DJX','某',1)")));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no='DJX' AND id > (SELECT MAX(id) "
                                         "FROM m_orders WHERE f_no<>'DJX')")),
                 1);
        QVERIFY(execSql(QStringLiteral("DELETE FROM m_orders WHERE f_no='DJX'")));
        QTemporaryDir back;
        QVERIFY(QDir().mkpath(back.path() + QStringLiteral("/data")));
        const QString backPath = back.path() + QStringLiteral("/data/") + APP_ID() + QStringLiteral(".db");
        const ShopCopy home = copyServerToFile(backPath);
        QVERIFY2(home.outcome.ok(), qPrintable(home.outcome.text + QLatin1Char('\n') + home.reportText()));
        QCOMPARE(withoutSettings(home.to), withoutSettings(file));
        QCOMPARE(home.to, home.from);
        QVERIFY(!QFile::exists(backPath + QStringLiteral(".new")));

        // The file is a local shop again: it opens, its bills and ledgers are whole, its lists count and find.
        testutil::closeDatabase();
        EXE_DIR() = back.path();
        CONFIG_FILE().clear();
        QVERIFY(initDatabase().outcome.ok());
        QVERIFY(!onServer());
        QCOMPARE(withoutSettings(shopFigures(DB())), withoutSettings(file));
        QCOMPARE(billFaults() + ledgerProblems(), QStringList());
        ModuleQuery customers(findModule(QStringLiteral("customers")));
        QCOMPARE(customers.figures().count, int(rowsOf(file, QStringLiteral("m_customers"))));
        const QString name = scalar(QStringLiteral("SELECT f_name FROM m_customers ORDER BY id LIMIT 1"));
        customers.setKeyword(name);
        QVERIFY(customers.figures().count >= 1);
        testutil::closeDatabase();
    }

    void aTargetThatIsNotEmptyIsRefused()
    {
        QTemporaryDir local;
        demoFile(local);
        ServerAddress server;
        QVERIFY(testutil::makeServerDatabase(&server));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other"));
            QString problem;
            QVERIFY(openServerConnection(other, server, &problem));
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("CREATE TABLE notes(t text)")));
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO notes VALUES('keep me')")));
            const ShopCopy copy = copyShopToServer(DB().databaseName(), server);
            QCOMPARE(copy.outcome.kind, Outcome::Refused);
            QSqlQuery left(other);
            QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()")));
            QVERIFY(left.next());
            QCOMPARE(left.value(0).toInt(), 1);
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        testutil::closeDatabase();
    }

    // The data tab's tools on a server shop: a backup is a database file the program restores, a restore from a
    // file is refused with nothing changed, and optimising runs the server's own.
    void backupRestoreAndOptimiseOnTheServer()
    {
        QTemporaryDir dir;
        QVERIFY(testutil::openDatabase(dir).outcome.ok());
        QVERIFY(onServer());
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        seedDemoData();
        const QList<TableFigures> before = shopFigures(DB());
        setServerBackup([](const QString &target) { return copyServerToFile(target).outcome.ok(); });
        const QString path = dir.path() + QStringLiteral("/backup.db");
        QVERIFY(backupDatabase(path));
        QVERIFY(isUsableDatabase(path));
        QCOMPARE(restoreDatabaseFrom(path), RestoreResult::OnServer);
        QCOMPARE(optimizeDatabase(), true);
        // The backup wrote its log entry on the server; nothing else changed.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='数据备份'")), 1);
        QCOMPARE(withoutLog(shopFigures(DB())), withoutLog(before));
        setServerBackup({});
        testutil::closeDatabase();
    }
};

QTEST_GUILESS_MAIN(TestShopCopy)
#include "test_shopcopy.moc"
