// What the engine's operations return, with no window to tell: each administrator-only one refuses anyone else
// with its reason and changes nothing, and each says done or failed, with its words, by itself.
#include "engine/lists/reporttable.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/enginetestutil.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace {

// The smallest schema the tests need: the module "items" becomes the table m_items, its field
// "name" the column f_name, and the app id "oc" the database file oc.db.
const char *fixture = R"({
  "app": {"id": "oc", "name": "结果测试"},
  "modules": [{"id": "items", "name": "商品", "fields": [{"k": "name"}]}]
})";

// Tests compare this count before and after an operation, so entries that are already there do not
// matter.
int logs()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));
}

// Puts all accounts into one string, so that a single comparison shows an added, deleted or
// changed one. A cashier "u2" with an empty password reads "u2收银员启用", and "|" separates the
// accounts. The inner ORDER BY keeps the order steady between two calls. The display name is not
// part of it.
QString accounts()
{
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT group_concat(f_user||f_role||f_status||f_pwd,'|') AS s FROM (SELECT * FROM sys_users "
                       "ORDER BY id)"));
    return rows.isEmpty() ? QString() : S(rows.first().value(QStringLiteral("s")));
}

// A second account with `role` and `status`; its id.
int addUser(const QString &login, const QString &role, const QString &status)
{
    // The login doubles as the display name, and the password stays empty because the tests log in
    // through loginAs(). A failed insert gives 0, which init() tells apart from a real id by
    // requiring more than 0.
    QSqlQuery query(DB());
    query.prepare(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES(?,?,'',?,?)"));
    query.addBindValue(login);
    query.addBindValue(login);
    query.addBindValue(role);
    query.addBindValue(status);
    return query.exec() ? query.lastInsertId().toInt() : 0;
}

// Looks the id up instead of assuming 1. countSql() serves here to read a single number, not to
// count.
int firstItem()
{
    return countSql(QStringLiteral("SELECT MIN(id) FROM m_items"));
}

// Runs the named operation as the logged-in account; `other` is the id of an account to work on.
Outcome runOperation(const QString &operation, int other)
{
    // Names are matched one by one, and a name that matches none falls through to the logged
    // deletion at the end. A misspelt name therefore runs that operation instead of failing.
    if (operation == QStringLiteral("add account"))
        return addAccount({QStringLiteral("u9"), QStringLiteral("新人"), QStringLiteral("pw583921"),
                           QStringLiteral("收银员"), QString()});
    if (operation == QStringLiteral("reset password"))
        return resetAccountPassword(other, QStringLiteral("n3w-secret"));
    if (operation == QStringLiteral("toggle account"))
        return toggleAccountStatus(other);
    // The new role has to differ from the "收银员" that init() gives the account, or a successful
    // change would not show in accounts().
    if (operation == QStringLiteral("change role"))
        return setAccountRole(other, QStringLiteral("店长"));
    if (operation == QStringLiteral("delete account"))
        return deleteAccount(other);
    // Both deletions work on the first item and ignore `other`. They differ in the log: this one
    // writes no entry of its own, the last one does.
    if (operation == QStringLiteral("delete record"))
        return deleteRecord(findModule(QStringLiteral("items")), firstItem());
    return deleteRecordLogged(findModule(QStringLiteral("items")), firstItem(), QStringLiteral("商品 #1"));
}

// These strings must match the names in runOperation(). The data tables also rely on the prefix
// "delete record" to pick the wording expected for records rather than accounts.
const QStringList allOperations{QStringLiteral("add account"),         QStringLiteral("reset password"),
                                QStringLiteral("toggle account"),      QStringLiteral("change role"),
                                QStringLiteral("delete account"),      QStringLiteral("delete record"),
                                QStringLiteral("delete record logged")};

} // namespace

// init() and cleanup() run around every data row, not just every test, so each row gets a new
// folder, a new database and the same starting accounts and items. No row sees what another one
// changed.
class TestOutcomes : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;
    // Id of the cashier "u2" that init() adds, the account the operations work on.
    int other = 0;

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        // The schema has to be in place before the database is opened: m_items is built from it,
        // and the insert below needs that table.
        testutil::useSchema(fixture);
        QVERIFY(testutil::openDatabase(*dir).outcome.ok());
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // Two items, so that a deletion leaves 1 and a refused or failed one leaves 2.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_items(f_name) VALUES('甲'),('乙')")));
        other = addUser(QStringLiteral("u2"), QStringLiteral("收银员"), QStringLiteral("启用"));
        QVERIFY(other > 0);
    }

    void cleanup()
    {
        // Cleared first: the hook set by the refusal test holds a reference to a local counter
        // that is gone once that test returns.
        setSessionEndedHook({});
        // The connection is closed before the folder is removed, since the database file lies in
        // it and some platforms do not delete open files.
        testutil::closeDatabase();
        dir.reset();
    }

    // The login's copy says administrator: only sys_users counts, at the moment of the call.
    void othersAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sessionGone");
        const QString users = QStringLiteral("仅管理员可管理用户");
        const QString records = QStringLiteral("仅管理员可执行删除操作");
        const QString gone = QStringLiteral("当前账号已被停用或删除，请重新登录。");
        // Each operation gets two rows. An enabled cashier lacks the right but stays logged in; a
        // disabled administrator has the right role but no valid session any more, so the reason
        // is the same whatever the operation.
        for (const QString &operation : allOperations) {
            const QString why = operation.startsWith(QStringLiteral("delete record")) ? records : users;
            QTest::newRow(qPrintable(QStringLiteral("cashier: ") + operation))
                << operation << QStringLiteral("收银员") << QStringLiteral("启用") << QStringLiteral("权限不足") << why
                << false;
            QTest::newRow(qPrintable(QStringLiteral("disabled administrator: ") + operation))
                << operation << QStringLiteral("管理员") << QStringLiteral("停用") << QStringLiteral("登录已失效")
                << gone << true;
        }
    }
    void othersAreRefusedWithTheirReason()
    {
        QFETCH(QString, operation);
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, sessionGone);
        // The account is added before the snapshots below, so they already contain it and any
        // later difference comes from the operation itself.
        const int me = addUser(QStringLiteral("me"), role, status);
        testutil::loginAs(me, QStringLiteral("me"), QStringLiteral("me"), QStringLiteral("管理员"));
        int ended = 0;
        setSessionEndedHook([&ended] { ++ended; });
        const QString before = accounts();
        const int logsBefore = logs();

        // `other` is a different account from the caller, so the refusal cannot be put down to
        // someone working on their own account.
        const Outcome outcome = runOperation(operation, other);
        QCOMPARE(int(outcome.kind), int(Outcome::Refused));
        QCOMPARE(outcome.title, title);
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.sessionGone, sessionGone);
        // Ending the session is the window's, once it has told the user.
        QCOMPARE(ended, 0);
        QCOMPARE(accounts(), before);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_items")), 2);
        QCOMPARE(logs(), logsBefore);
    }

    // Done: the change and its one log entry; failed: a log entry that cannot be written takes the change back,
    // and the outcome says so in the failure's own words.
    void doneOrFailedWithTheLogEntry_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("logRefused");
        QTest::addColumn<QString>("failureTitle");
        for (const QString &operation : allOperations) {
            // The plain deletion writes no log entry of its own.
            if (operation == QStringLiteral("delete record"))
                continue;
            const QString title = operation.startsWith(QStringLiteral("delete record")) ? QStringLiteral("删除失败")
                                                                                        : QStringLiteral("操作失败");
            QTest::newRow(qPrintable(QStringLiteral("done: ") + operation)) << operation << false << QString();
            QTest::newRow(qPrintable(QStringLiteral("failed: ") + operation)) << operation << true << title;
        }
    }
    void doneOrFailedWithTheLogEntry()
    {
        QFETCH(QString, operation);
        QFETCH(bool, logRefused);
        QFETCH(QString, failureTitle);
        // The trigger makes every insert into sys_logs fail while the tables of accounts and items
        // still accept changes. The operation thus gets through its own change and fails at the
        // log entry, which shows whether both are undone together.
        if (logRefused)
            QVERIFY(execSql(QStringLiteral(
                "CREATE TRIGGER lost BEFORE INSERT ON sys_logs BEGIN SELECT RAISE(ABORT, 'log lost'); END")));
        // Taken after the trigger is in place and right before the operation, so both branches
        // below compare against the same state.
        const QString before = accounts();
        const int logsBefore = logs();
        testutil::WarningCatcher quiet;

        const Outcome outcome = runOperation(operation, other);
        if (logRefused) {
            QCOMPARE(int(outcome.kind), int(Outcome::Failed));
            QCOMPARE(outcome.title, failureTitle);
            QVERIFY(!outcome.text.isEmpty());
            // All three must be as before: a change that stayed without its log entry would show
            // in the accounts or in the item count.
            QCOMPARE(accounts(), before);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_items")), 2);
            QCOMPARE(logs(), logsBefore);
        } else {
            QVERIFY2(outcome.ok(), qPrintable(outcome.title + outcome.text));
            // One condition for both groups: account operations alter the string from accounts(),
            // while the logged deletion leaves it alone and takes the items from 2 to 1.
            QVERIFY(accounts() != before || countSql(QStringLiteral("SELECT COUNT(*) FROM m_items")) == 1);
            QCOMPARE(logs(), logsBefore + 1);
        }
    }

    // Disabling one's own account is done, and the outcome says the session is over.
    void disablingOneselfEndsTheSession()
    {
        // Adds another enabled administrator first, so that one remains after account 1, the one
        // logged in by init(), disables itself.
        addUser(QStringLiteral("boss"), QStringLiteral("管理员"), QStringLiteral("启用"));
        const Outcome outcome = toggleAccountStatus(1);
        // Here sessionGone comes with a done outcome, not a refused one. A caller has to look at
        // the flag even after success.
        QVERIFY(outcome.ok());
        QVERIFY(outcome.sessionGone);
        QCOMPARE(outcome.title, QStringLiteral("登录已失效"));
        // Asked again after the change, the session check refuses as well: the account's status
        // now stands at disabled in sys_users.
        QCOMPARE(int(sessionCheck().kind), int(Outcome::Refused));
        QVERIFY(sessionCheck().sessionGone);
    }

    void exportsSayWhatHappened_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("csv written") << "csv"
                                     << "out.csv" << false << int(Outcome::Done) << QStringLiteral("导出成功");
        // The folder "no/such" does not exist, so the file cannot be created and the export has to
        // report failure.
        QTest::newRow("csv nowhere") << "csv"
                                     << "no/such/out.csv" << false << int(Outcome::Failed)
                                     << QStringLiteral("导出失败");
        // A stopped export counts as refused, not failed, and has an empty title because there is
        // nothing to show.
        QTest::newRow("csv stopped") << "csv"
                                     << "out.csv" << true << int(Outcome::Refused) << QString();
        QTest::newRow("pdf written") << "pdf"
                                     << "out.pdf" << false << int(Outcome::Done) << QStringLiteral("导出成功");
        QTest::newRow("pdf nowhere") << "pdf"
                                     << "no/such/out.pdf" << false << int(Outcome::Failed)
                                     << QStringLiteral("导出失败");
        QTest::newRow("pdf stopped") << "pdf"
                                     << "out.pdf" << true << int(Outcome::Refused) << QString();
    }
    void exportsSayWhatHappened()
    {
        QFETCH(QString, format);
        QFETCH(QString, where);
        QFETCH(bool, stop);
        QFETCH(int, kind);
        QFETCH(QString, title);
        const QString path = dir->filePath(where);
        const TableSource rows = tableSource({{QStringLiteral("甲")}, {QStringLiteral("乙")}});
        // The return value answers whether to go on, so `stop` is negated: in the "stopped" rows
        // the first call already returns false.
        const WorkProgress progress = [stop](qint64, qint64) { return !stop; };
        // The two calls take their last arguments in a different order: the CSV export gets the
        // name for the log after the progress, the PDF export gets its title before it.
        const Outcome outcome =
            format == QStringLiteral("csv")
                ? exportCsvTo(path, {QStringLiteral("名称")}, rows, progress, QStringLiteral("商品"))
                : exportPdfTo(path, {QStringLiteral("名称")}, rows, QStringLiteral("商品"), progress);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.title, title);
        // Holds in both directions: a finished export leaves a file, and a stopped or failed one
        // leaves nothing behind at the path.
        QCOMPARE(QFileInfo::exists(path), kind == int(Outcome::Done));
        // A stop is the user's own: nothing to tell.
        QCOMPARE(outcome.text.isEmpty(), stop);
        if (kind == int(Outcome::Done))
            QVERIFY2(outcome.text.endsWith(QFileInfo(path).absoluteFilePath()), qPrintable(outcome.text));
        // Only a file written is logged as exported, and only when the caller names it.
        QCOMPARE(testutil::logCount(QStringLiteral("导出数据")),
                 format == QStringLiteral("csv") && kind == int(Outcome::Done) ? 1 : 0);
    }

    // What windows used to log themselves is written by the engine's own operations.
    void sessionAndOutputEntries_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("detail");
        // Leaving a session has no detail, so the entry must hold an empty one; the other two
        // record what was printed or shown.
        QTest::newRow("switch user") << "switch" << QStringLiteral("切换用户") << QString();
        QTest::newRow("exit") << "exit" << QStringLiteral("退出系统") << QString();
        QTest::newRow("printed") << "print" << QStringLiteral("打印数据") << QStringLiteral("商品");
        QTest::newRow("report shown") << "report" << QStringLiteral("生成报表") << QStringLiteral("营业日报");
    }
    void sessionAndOutputEntries()
    {
        QFETCH(QString, operation);
        QFETCH(QString, action);
        QFETCH(QString, detail);
        bool written = false;
        // An operation that matches none of the names ends in the last branch, the report.
        if (operation == QStringLiteral("switch"))
            written = leaveSession(SessionEnd::SwitchUser);
        else if (operation == QStringLiteral("exit"))
            written = leaveSession(SessionEnd::Exit);
        else if (operation == QStringLiteral("print"))
            written = notePrinted(detail);
        else
            written = noteReportShown(detail);
        QVERIFY(written);
        // The database is new for each row, so exactly one entry with this action can come only
        // from the call above.
        QCOMPARE(testutil::logCount(action), 1);
        const QList<QJsonObject> rows =
            queryRows(QStringLiteral("SELECT f_user,f_detail FROM sys_logs WHERE f_action=%1").arg(q(action)));
        // The log keeps the display name given to loginAs() in init(), not the login "admin".
        QCOMPARE(S(rows.first().value(QStringLiteral("f_user"))), QStringLiteral("系统管理员"));
        QCOMPARE(S(rows.first().value(QStringLiteral("f_detail"))), detail);
    }

    // An empty database file is not taken without the user's word: the start refuses with the question, leaves
    // the file as it is, and takes it as a new shop once agreed.
    void emptyFileWaitsForTheUsersWord()
    {
        // DB() is one shared connection, so the database opened by init() has to be closed before
        // another folder is used.
        testutil::closeDatabase();
        QTemporaryDir shop;
        QVERIFY(QDir().mkpath(shop.filePath(QStringLiteral("data"))));
        const QString file = shop.filePath(QStringLiteral("data/oc.db"));
        QFile empty(file);
        // Opening for writing and closing at once creates a file of 0 bytes. SQLite would accept
        // such a file as a new, empty database, so the start has to notice it before using it.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        const DatabaseStart asked = initDatabase(shop.filePath(QStringLiteral("data")));
        QVERIFY(asked.emptyFile);
        QCOMPARE(int(asked.outcome.kind), int(Outcome::Refused));
        QCOMPARE(asked.outcome.title, QStringLiteral("数据库文件为空"));
        QVERIFY(asked.outcome.text.contains(QDir::toNativeSeparators(file)));
        // A refusal must leave no open connection and not a single byte written, or the next start
        // would no longer find the file empty and would not ask.
        QVERIFY(!DB().isOpen());
        QCOMPARE(QFileInfo(file).size(), 0);

        // The same folder and the same file again; only the user's agreement differs.
        DatabaseStartOptions agreed;
        agreed.takeEmptyFile = true;
        const DatabaseStart taken = initDatabase(shop.filePath(QStringLiteral("data")), agreed);
        QVERIFY2(taken.outcome.ok(), qPrintable(taken.outcome.text));
        QVERIFY(!taken.emptyFile);
        QVERIFY(DB().isOpen());
        // The taken file is set up as a full new database, including the two accounts it starts
        // with.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);
        // Closed here and not left to cleanup(), because `shop` removes its folder as soon as this
        // function returns, before cleanup() runs.
        testutil::closeDatabase();
    }
};

QTEST_MAIN(TestOutcomes)
#include "test_outcomes.moc"
