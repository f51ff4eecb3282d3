// The start-up sequence and its exit codes.
#include "engine/schema/appinfo.h"
#include "tests/testutil.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>

// All but the last test call runApplication in the test's own QApplication, on a temporary folder,
// and check what it returns: 1 for an unreadable schema, 2 for a database that cannot open, 0 for
// a cancelled login, otherwise the event loop's code. Answers to dialogs must be queued before the
// call, because it does not return while a dialog or the loop is running. The schema, the database
// and the current user can still be read afterwards, and the tests rely on that.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // The database is closed before each test and not after it, so one left open by runApplication
    // does not carry over to the next folder.
    void init() { testutil::closeDatabase(); }

    void badSchema_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::newRow("syntax error") << QByteArray("{\"app\": {");
        // This is valid JSON, but the top must be an object, so it ends like a syntax error.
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
        // The schema is judged before anything is created on disk.
        QVERIFY(!QDir(dir.path() + QStringLiteral("/data")).exists());
    }

    void databaseCannotOpen()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        // The database file is named after the app id in the schema, so this path must match the
        // id passed below.
        QFile garbage(dir.path() + QStringLiteral("/data/velmar.db"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // The content must not be empty: SQLite takes an empty file for a new database, while
        // these bytes lack its header.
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
        // The toolkit's own buttons speak Chinese once its translation is installed.
        if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        // The demo data was loaded before the login.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 20);
        // From the start, single-line inputs drop control characters.
        QLineEdit probe;
        // The probe is made by the test and not by the program, so the dropping of control
        // characters must work for the whole application. Both the NUL and the line break vanish,
        // leaving "ab".
        probe.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b\n"));
        probe.paste();
        QCOMPARE(probe.text(), QStringLiteral("ab"));
    }

    // Logging in opens the main window and runs the event loop; quitting after pages with popups were
    // opened ends cleanly with the loop's code.
    void loginThenQuit()
    {
        QTemporaryDir dir;
        testutil::ModalAnswerer answerer;
        answerer.push([](QDialog *login) {
            login->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
            login->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(initialAdminPassword());
            testutil::buttonWithText(login, QStringLiteral("登  录"))->click();
        });
        // The main window lives only while runApplication runs, so the test has to act from inside
        // the event loop, through a timer started before the call.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&poll] {
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget *w : tops) {
                auto *window = qobject_cast<MainWindow *>(w);
                // A dialog still open, such as the login, puts the work off to the next tick.
                if (!window || !window->isVisible() || QApplication::activeModalWidget())
                    continue;
                // The timer is stopped first, so that events handled while pages and popups open
                // cannot start this work a second time.
                poll.stop();
                for (int page = 1; page <= 3; ++page)
                    window->switchPage(page);
                const auto combos = window->findChildren<QComboBox *>();
                for (QComboBox *combo : combos) {
                    combo->showPopup();
                    combo->hidePopup();
                }
                // 7 is none of the start-up codes 0, 1 and 2, so getting it back shows that the
                // loop's own code is passed on.
                qApp->exit(7);
                return;
            }
        });
        poll.start();
        QCOMPARE(runApplication(*qApp, schemaText(), dir.path()), 7);
        QCOMPARE(CUR_USER().value(QStringLiteral("user")).toString(), QStringLiteral("admin"));
        int windows = 0;
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *w : tops)
            windows += qobject_cast<MainWindow *>(w) ? 1 : 0;
        // The main window must be gone once runApplication returns, not merely hidden, since
        // hidden ones are counted too.
        QCOMPARE(windows, 0);
    }

    void defaultsWithoutAppMembers()
    {
        QTemporaryDir dir;
        testutil::ModalAnswerer answerer;
        answerer.reject();
        // The name is a number, not text, so it is treated as missing just like the absent id and
        // theme.
        QCOMPARE(runApplication(*qApp, R"({"app":{"name":5}})", dir.path()), 0);
        QCOMPARE(APP_ID(), QStringLiteral("app"));
        QCOMPARE(APP_NAME(), QStringLiteral("门店管理系统"));
        QCOMPARE(THEME(), QStringLiteral("#1E6F5C"));
        QCOMPARE(EXE_DIR(), dir.path());
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/app.db")));
        QCOMPARE(softwareTitle(), QStringLiteral("门店管理系统"));
        // A title of blanks counts as not set. The one below loses only the blanks around it.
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
        // The schema is swapped while the same database stays open, so the title must be worked
        // out at each call and not remembered.
        testutil::useSchema(R"({"app":{"name":"Morvanta"}})");
        QCOMPARE(softwareTitle(), QStringLiteral("Morvanta"));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
