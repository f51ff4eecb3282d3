// The start-up sequence and its exit codes.
#include "startup.h"
#include "testutil.h"

#include <QDir>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init() { testutil::closeDatabase(); }

    void badSchema_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::newRow("syntax error") << QByteArray("{\"app\": {");
        QTest::newRow("array at top") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray();
    }
    void badSchema()
    {
        QFETCH(QByteArray, schema);
        QTemporaryDir dir;
        testutil::ModalAnswerer answerer;
        answerer.accept();
        QCOMPARE(runApplication(*qApp, schema, dir.path()), 1);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("配置错误"));
        QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("软件配置解析失败：\n")));
        QVERIFY(answerer.seen[0].text.size() > 9);
        QVERIFY(!QDir(dir.path() + QStringLiteral("/data")).exists());
    }

    void databaseCannotOpen()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        QFile garbage(dir.path() + QStringLiteral("/data/velmar.db"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'z'));
        garbage.close();
        testutil::ModalAnswerer answerer;
        answerer.accept();
        QCOMPARE(runApplication(*qApp, R"({"app":{"id":"velmar"}})", dir.path()), 2);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("数据库错误"));
        // The file is left as it was.
        QCOMPARE(QFileInfo(garbage.fileName()).size(), 8192);
    }

    void loginCancelled()
    {
        QTemporaryDir dir;
        testutil::ModalAnswerer answerer;
        answerer.reject();
        QCOMPARE(runApplication(*qApp, schemaText(), dir.path()), 0);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("用户登录 - Morvanta"));
        // The database was created and initialised before the login dialog opened.
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/velmar.db")));
        QCOMPARE(APP_ID(), QStringLiteral("velmar"));
        QCOMPARE(THEME(), QStringLiteral("#7C3AED"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#7C3AED")));
        // The demo data was loaded before the login.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 20);
    }

    void defaultsWithoutAppMembers()
    {
        QTemporaryDir dir;
        testutil::ModalAnswerer answerer;
        answerer.reject();
        QCOMPARE(runApplication(*qApp, R"({"app":{"name":5}})", dir.path()), 0);
        QCOMPARE(APP_ID(), QStringLiteral("app"));
        QCOMPARE(APP_NAME(), QStringLiteral("门店管理系统"));
        QCOMPARE(THEME(), QStringLiteral("#1E6F5C"));
        QCOMPARE(EXE_DIR(), dir.path());
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/app.db")));
        QCOMPARE(softwareTitle(), QStringLiteral("门店管理系统"));
        setCfg(QStringLiteral("software_title"), QStringLiteral("   "));
        QCOMPARE(softwareTitle(), QStringLiteral("门店管理系统"));
        setCfg(QStringLiteral("software_title"), QStringLiteral("  我的会所 "));
        QCOMPARE(softwareTitle(), QStringLiteral("我的会所"));
    }

    void titleFromSchemaName()
    {
        testutil::useSchema(R"({"app":{"name":""}})");
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        // An empty textual name counts: it is not replaced by APP_NAME().
        QCOMPARE(softwareTitle(), QString());
        testutil::useSchema(R"({"app":{"name":"Morvanta"}})");
        QCOMPARE(softwareTitle(), QStringLiteral("Morvanta"));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
