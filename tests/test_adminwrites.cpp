// Maintenance in the engine itself: a cashier calling an administrator-only operation is refused and nothing
// changes, each clearing lands together with its log entry or not at all, and every operation writes its
// own entry whoever calls it.
#include "engine/datafile/maintenance.h"
#include "tests/enginetestutil.h"

#include <QDir>
#include <QSqlQuery>

namespace {

// The smallest schema the tests need: two modules with one text field each. Fields appear in the
// tables with the prefix "f_" and modules with "m_", so "items" with "name" is m_items.f_name.
const char *fixture = R"({
  "app": {"id": "aw", "name": "权限测试"},
  "modules": [{"id": "items", "name": "商品", "fields": [{"k": "name"}]},
              {"id": "notes", "name": "备注", "fields": [{"k": "text"}]}]
})";

int items()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_items"));
}

// Joins the details of all entries with this action by '|', so one comparison covers both their
// number and their text. With no entry the result is NULL, which the export test expects to read
// as an empty string.
QString detailOf(const QString &action)
{
    // Through the SQL layer, which gives the server the statement as it runs it.
    return scalar(QStringLiteral("SELECT GROUP_CONCAT(f_detail,'|') FROM sys_logs WHERE f_action=%1").arg(q(action)));
}

int logs()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));
}

// A second account with `role` and `status`; its id.
int addAccount(const QString &role, const QString &status)
{
    // The password stays empty because the test switches to this account through loginAs(). A
    // failed insert returns 0, which the caller checks for, since a real id is greater than 0.
    QSqlQuery query(DB());
    query.prepare(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES(?,?,'',?,?)"));
    query.addBindValue(QStringLiteral("u2"));
    query.addBindValue(QStringLiteral("小王"));
    query.addBindValue(role);
    query.addBindValue(status);
    return query.exec() ? query.lastInsertId().toInt() : 0;
}

} // namespace

class TestAdminWrites : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    // The schema has to be in place before the database is opened. The tests count on the state
    // left here: two items, one login entry in the log and an administrator logged in.
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_items(f_name) VALUES('甲'),('乙')")));
        QVERIFY(logAct(QStringLiteral("登录系统"), QStringLiteral("admin")));
    }

    void cleanup()
    {
        // QTemporaryDir deletes its folder when it is released, so the database must be closed
        // before that.
        testutil::closeDatabase();
        dir.reset();
    }

    // The login's copy of the role says administrator in the last two rows: only sys_users counts.
    void othersAreRefusedAndNothingChanges_data()
    {
        // "role" and "status" go into the stored account, "loginRole" into the session, so a row
        // can make the two disagree.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("loginRole");
        QTest::newRow("cashier") << QStringLiteral("收银员") << QStringLiteral("启用") << QStringLiteral("收银员");
        QTest::newRow("demoted since login")
            << QStringLiteral("收银员") << QStringLiteral("启用") << QStringLiteral("管理员");
        QTest::newRow("disabled administrator")
            << QStringLiteral("管理员") << QStringLiteral("停用") << QStringLiteral("管理员");
    }

    void othersAreRefusedAndNothingChanges()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("backs up and restores the database file: a server shop has none");
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, loginRole);
        const QString backup = dir->path() + QStringLiteral("/before.db");
        // Taken while the administrator from init() is still logged in, and before the third item
        // is added, so the backup differs from the live data.
        QVERIFY(backupDatabase(backup));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_items(f_name) VALUES('丙')")));
        const int id = addAccount(role, status);
        QVERIFY(id > 0);
        testutil::loginAs(id, QStringLiteral("u2"), QStringLiteral("小王"), loginRole);
        // Counted after the backup has written its own entry and after the account switch, so what
        // is compared later is just the effect of the three refused calls.
        const int logsBefore = logs();

        QCOMPARE(int(clearDemoData().kind), int(Outcome::Refused));
        QCOMPARE(int(clearOperationLog().kind), int(Outcome::Refused));
        QCOMPARE(int(restoreDatabaseFrom(backup)), int(RestoreResult::NotAllowed));

        // The number tells the outcomes apart: 3 means nothing ran, 0 would mean the clearing went
        // through, and 2 would mean the backup was restored.
        QCOMPARE(items(), 3);
        QCOMPARE(logs(), logsBefore);
        QVERIFY(cfg(QStringLiteral("seed_v1")) != QStringLiteral("cleared"));
    }

    void anAdministratorClearsWithTheEntry()
    {
        QCOMPARE(int(clearDemoData().kind), int(Outcome::Done));
        QCOMPARE(items(), 0);
        QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("cleared"));
        QCOMPARE(testutil::logCount(QStringLiteral("清空演示数据")), 1);

        QCOMPARE(int(clearOperationLog().kind), int(Outcome::Done));
        // The one row left is the entry about the clearing itself, so it has to survive the
        // deletion it reports.
        QCOMPARE(logs(), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("清空日志")), 1);
    }

    // A log entry that cannot be written takes the clearing back with it.
    void aFailedEntryUndoesTheClearing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("demo data") << QStringLiteral("清空演示数据");
        QTest::newRow("operation log") << QStringLiteral("清空日志");
    }

    void aFailedEntryUndoesTheClearing()
    {
        QFETCH(QString, action);
        // The trigger blocks a log insert with this one action name and lets other entries pass,
        // so the failure hits exactly the entry that belongs to the clearing.
        QVERIFY(execSql(QStringLiteral("CREATE TRIGGER no_entry BEFORE INSERT ON sys_logs WHEN NEW.f_action=%1 "
                                       "BEGIN SELECT RAISE(ABORT,'no entry'); END")
                            .arg(q(action))));
        const int logsBefore = logs();
        const QString seedBefore = cfg(QStringLiteral("seed_v1"));
        testutil::WarningCatcher warnings;
        const Outcome result = action == QStringLiteral("清空日志") ? clearOperationLog() : clearDemoData();
        QCOMPARE(int(result.kind), int(Outcome::Failed));
        // The two items from init() are still there. In the demo data case this is the rollback at
        // work; in the log case the unchanged log count below is what shows it.
        QCOMPARE(items(), 2);
        QCOMPARE(logs(), logsBefore);
        QCOMPARE(cfg(QStringLiteral("seed_v1")), seedBefore);
    }

    void aLoginWritesItsEntry()
    {
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("wrong")).outcome, LoginResult::WrongPassword);
        // Still the single entry written by init(): a wrong password adds none.
        QCOMPARE(testutil::logCount(QStringLiteral("登录系统")), 1);
        // Stores the hash of a known password, so that the next attempt can succeed.
        QVERIFY(
            execBound(QStringLiteral("UPDATE sys_users SET f_pwd=? WHERE id=1"), {hashPassword(QStringLiteral("pw"))}));
        QCOMPARE(attemptLogin(QStringLiteral("admin"), QStringLiteral("pw")).outcome, LoginResult::Success);
        // The first "admin" is the entry from init(), the second comes from the successful login.
        QCOMPARE(detailOf(QStringLiteral("登录系统")), QStringLiteral("admin|admin"));
    }

    void backupAndOptimizeWriteTheirEntries()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("backs up and compacts the database file: a server shop has none");
        const QString target = dir->path() + QStringLiteral("/copy.db");
        QVERIFY(backupDatabase(target));
        QCOMPARE(detailOf(QStringLiteral("数据备份")), target);
        // A target that exists already is no backup and no entry.
        QVERIFY(!backupDatabase(target));
        // Still 1, so the refused second call left the log as it was.
        QCOMPARE(testutil::logCount(QStringLiteral("数据备份")), 1);

        QVERIFY(optimizeDatabase());
        QCOMPARE(testutil::logCount(QStringLiteral("优化数据库")), 1);
    }

    // Only tables that reached a file count; a stop before the first leaves no entry.
    void theExportSaysHowFarItGot_data()
    {
        // "tablesAllowed" is the progress value at which the callback says stop; "detail" is the
        // expected log text with %1 for the folder, and an empty one stands for no entry.
        QTest::addColumn<int>("tablesAllowed");
        QTest::addColumn<QString>("detail");
        // The fixture has two modules but the full run reports one table: rows are inserted into
        // m_items alone, and m_notes stays empty.
        QTest::newRow("whole") << 2 << QStringLiteral("已导出 1 个数据表到：%1");
        QTest::newRow("stopped after the first") << 1 << QStringLiteral("中途停止，已完整导出 1 个数据表到：%1");
        QTest::newRow("stopped at once") << 0 << QString();
    }

    void theExportSaysHowFarItGot()
    {
        QFETCH(int, tablesAllowed);
        QFETCH(QString, detail);
        const QString out = dir->path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        // The callback returns true to go on. With 1 allowed, done = 0 continues and done = 1
        // stops, which leaves one table written; with 0 allowed, the first call already stops.
        const int written = exportAllTables(out, [tablesAllowed](qint64 done, qint64) { return done < tablesAllowed; });
        QCOMPARE(written, detail.isEmpty() ? 0 : 1);
        QCOMPARE(detailOf(QStringLiteral("导出全部数据")), detail.isEmpty() ? QString() : detail.arg(out));
    }
};

QTEST_MAIN(TestAdminWrites)
#include "test_adminwrites.moc"
