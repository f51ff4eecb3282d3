// Data maintenance: backup, restore, export of every table, optimisation and clearing the demo data,
// through the engine and through the data tab.
#include "engine/datafile/demodata.h"
#include "engine/datafile/maintenance.h"
#include "tests/testutil.h"
#include "ui/settings/settingspage.h"
#include "ui/widgets/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>

using testutil::buttonWithText;
using testutil::fileBytes;

namespace {

// Module ids become tables such as m_items, and field keys become columns such as f_name. The
// slash in the first module's name is there for the export, which has to turn it into a legal file
// name. The module "empty" stays without rows except where a test needs bulk, so the export can be
// seen to skip it.
const char *fixture = R"({
  "app": {"id": "mt", "name": "维护测试"},
  "modules": [
    {"id": "items", "name": "商品/库存", "fields": [{"k": "name"}, {"k": "qty", "t": "num"}, {"k": "note"}]},
    {"id": "empty", "name": "空表", "fields": [{"k": "x"}]},
    {"id": "orders", "name": "订单", "fields": [{"k": "no"}]}
  ]
})";

// A failed QVERIFY leaves only this helper; the test is marked as failed, but its caller carries
// on. Existing content is truncated, so an empty array produces an empty file.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Counts rows of another database file on a connection of its own.
int countIn(const QString &path, const QString &sql)
{
    // Stays -1 when the file does not open, the statement fails or no row comes back, which keeps
    // a failure apart from a count of 0.
    int n = -1;
    {
        // The inner block destroys the query and the handle before removeDatabase() runs; Qt warns
        // about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                n = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return n;
}

int items()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_items"));
}

// Both %1 marks take the same number, so i = 2 gives the name 货品2 and the quantity 2. Numbering
// restarts at 0 on a further call, which repeats names but not ids.
void addItems(int n)
{
    for (int i = 0; i < n; ++i)
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_items(f_name,f_qty) VALUES('货品%1',%1)").arg(i)));
}

// Copies the dialog's text out before accepting it, for tests that need the full wording. The
// string is written when the dialog appears, so it must live until then.
testutil::ModalAnswerer::Action acceptAndRemember(QString *text)
{
    return [text](QDialog *d) {
        *text = testutil::ModalAnswerer::dialogText(d);
        d->accept();
    };
}

} // namespace

// Drives the maintenance functions mostly by clicking buttons of a real settings page. A click can
// block in modal dialogs, so a test queues its answers first, clicks, and then compares the
// dialogs seen with the state of the database, the log and the files. File and folder choosers are
// replaced by hooks. Tests share nothing but the fixture: init() gives each one a new folder, a
// new database and an administrator's session.
class TestMaintenance : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Hidden entries are listed as well, so a leftover with a hidden name also shows up in the
    // comparisons.
    QStringList backupFiles() const { return QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Restores the given file by way of the button. The hook hands over the path only if the
    // chooser is opened with the expected kind, caption, start folder and filter; otherwise it
    // returns an empty string, as if cancelled, and the caller's checks fail. The two queued
    // answers are for the confirmation and the outcome message.
    void restoreThroughTab(const QString &source, testutil::ModalAnswerer &answerer)
    {
        SettingsPage page(nullptr, nullptr);
        setFileDialogHook(
            [source](FileDialogKind kind, const QString &caption, const QString &start, const QString &filter) {
                return kind == FileDialogKind::Open && caption == QStringLiteral("选择备份文件") &&
                               start == backupFolder() && filter == QStringLiteral("数据库 (*.db)")
                           ? source
                           : QString();
            });
        answerer.accept();
        answerer.accept();
        buttonWithText(&page, QStringLiteral("恢复备份"))->click();
        setFileDialogHook({});
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        // Restoring and clearing are refused to other roles, so the administrator's role is the
        // normal starting point.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // A failed check returns from its test at once and can skip that test's own reset, so the
        // hooks are cleared here too.
        setFileDialogHook({});
        setShowFolderHook({});
    }
    void cleanup() { testutil::closeDatabase(); }

    void backupIsACompleteCheckedCopy()
    {
        addItems(30);
        testutil::ModalAnswerer answerer;
        QString text;
        answerer.push(acceptAndRemember(&text));
        SettingsPage page(nullptr, nullptr);
        buttonWithText(&page, QStringLiteral("立即备份"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("备份成功"));

        const QStringList files = backupFiles();
        QCOMPARE(files.size(), 1);
        // The name is the app id, then date and time to the second, for example
        // mt_20240501_100000.db.
        QVERIFY(QRegularExpression(QStringLiteral("^mt_\\d{8}_\\d{6}\\.db$")).match(files.first()).hasMatch());
        const QString backup = backupFolder() + QLatin1Char('/') + files.first();
        QCOMPARE(text, QStringLiteral("已备份到：\n") + backup);
        // The rows were in the write-ahead log; the copy holds them and equals the database file byte for byte.
        QCOMPARE(fileBytes(backup), fileBytes(databasePath()));
        // Opens the copy by itself, without the live database's log, so the 30 rows must be in the
        // copied file.
        QCOMPARE(countIn(backup, QStringLiteral("SELECT COUNT(*) FROM m_items")), 30);
        QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='数据备份'")), backup);
        // The connection must still accept writes after the backup.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('after')")));
        // The one entry is the backup's own, so the label was refreshed after the log was written.
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("databaseInfo"))
                    ->text()
                    .contains(QStringLiteral("操作日志：1 条")));
    }

    void secondBackupOfTheSameSecondFails()
    {
        addItems(3);
        // The path is fixed once, so both backups aim at the same name even if the clock moves on
        // between them.
        const QString target = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(target));
        const QByteArray first = fileBytes(target);
        addItems(3);
        // An existing target is refused rather than replaced; the bytes compared next are still
        // those of the copy with three rows.
        QVERIFY(!backupDatabase(target));
        QCOMPARE(fileBytes(target), first);
        QCOMPARE(backupFiles(), QStringList{QFileInfo(target).fileName()});
        QCOMPARE(items(), 6);

        // Through the tab: every name the click can take is already taken.
        const QDateTime now = QDateTime::currentDateTime();
        // The click builds its name from the clock at that moment. Taking the names for now and
        // the next three seconds leaves it none, even if building the page takes a while.
        for (int s = 0; s <= 3; ++s) {
            // The first backup may itself hold one of these names, and its bytes are compared
            // again at the end.
            if (!QFileInfo::exists(backupFilePath(now.addSecs(s))))
                writeBytes(backupFilePath(now.addSecs(s)), "earlier");
        }
        const QStringList before = backupFiles();
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        answerer.accept();
        buttonWithText(&page, QStringLiteral("立即备份"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("备份失败"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("请检查磁盘空间或关闭其他占用程序"));
        QCOMPARE(backupFiles(), before);
        QCOMPARE(fileBytes(target), first);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('still open')")));
    }

    void restoreBringsBackTheBackup()
    {
        addItems(5);
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        // The live data now differs from the backup in both directions: five items are gone and
        // one order is extra. A true restore has to bring back the first and drop the second.
        execSql(QStringLiteral("DELETE FROM m_items"));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('later')"));

        testutil::ModalAnswerer answerer;
        QString text;
        SettingsPage page(nullptr, nullptr);
        setFileDialogHook(
            [backup](FileDialogKind, const QString &, const QString &, const QString &) { return backup; });
        answerer.accept();
        answerer.push(acceptAndRemember(&text));
        buttonWithText(&page, QStringLiteral("恢复备份"))->click();
        setFileDialogHook({});
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("危险操作确认"));
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("恢复完成"));
        QCOMPARE(text, QStringLiteral("数据已恢复，请重启软件以刷新所有页面。"));

        // The restore swaps the file beneath the application, so the connection has to be open
        // again afterwards, writable and in the same journal mode.
        QVERIFY(DB().isOpen());
        QCOMPARE(items(), 5);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('new')")));
        QCOMPARE(scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        // The restored database tells who restored it and from which file.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action LIKE '%恢复%'")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='恢复备份'")),
                 QDir::toNativeSeparators(backup));
        // No working file of the restore may remain next to the database.
        QCOMPARE(QDir(DATA_DIR()).entryList({QStringLiteral("*.restore*")}, QDir::Files), QStringList());
        // The backup itself is untouched.
        QCOMPARE(countIn(backup, QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
    }

    void restoreRefusesWhatIsNotADatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("truncated database") << "truncated";
        QTest::newRow("damaged pages") << "damaged";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("database without accounts") << "foreign";
        QTest::newRow("missing file") << "missing";
    }
    // Offers the tab six kinds of unusable file and expects the same refusal for each, with the
    // live data, the connection and the candidate left as they were.
    void restoreRefusesWhatIsNotADatabase()
    {
        QFETCH(QString, kind);
        addItems(400);
        // Rows enough for many pages after the schema, so that a cut file still shows its tables.
        execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                               "INSERT INTO m_empty(f_x) SELECT printf('%0200d', i) FROM n"));
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        const QString candidate = dir->filePath(QStringLiteral("candidate.db"));
        // For "missing" no branch applies and no file is created. For "foreign", countIn() serves
        // just to run a statement: SQLite creates the absent file on opening, and the count of -1
        // is ignored.
        if (kind == QStringLiteral("text"))
            writeBytes(candidate, "这不是数据库\nSELECT 1;\n");
        else if (kind == QStringLiteral("truncated"))
            writeBytes(candidate, fileBytes(backup).left(fileBytes(backup).size() * 3 / 4));
        else if (kind == QStringLiteral("damaged")) {
            QByteArray bytes = fileBytes(backup);
            // Replaces 8192 bytes from the middle with as many others. Length and file header stay
            // right, so the damage shows only when the pages themselves are checked.
            bytes.replace(bytes.size() / 2, 8192, QByteArray(8192, '\x55'));
            writeBytes(candidate, bytes);
        } else if (kind == QStringLiteral("empty"))
            writeBytes(candidate, QByteArray());
        else if (kind == QStringLiteral("foreign"))
            countIn(candidate, QStringLiteral("CREATE TABLE other(x TEXT)"));
        const QByteArray candidateBytes = fileBytes(candidate);
        // Written after the backup was taken, so the count of 1 further down shows that the
        // refused restore kept the newest data too.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('only in the log')"));

        // Asks the check directly first; the tab must then come to the same verdict.
        QVERIFY(!isUsableDatabase(candidate));
        testutil::ModalAnswerer answerer;
        restoreThroughTab(candidate, answerer);
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("恢复失败"));
        // Refused for what the file is, not for a failed write.
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("所选文件不是本系统的有效备份，当前数据未做任何改动"));

        QVERIFY(DB().isOpen());
        QCOMPARE(items(), 400);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('usable')")));
        // Checking a candidate must not write to it, not even to one that is refused.
        QCOMPARE(fileBytes(candidate), candidateBytes);
        QCOMPARE(QDir(DATA_DIR()).entryList({QStringLiteral("*.restore*")}, QDir::Files), QStringList());
    }

    void restoreOfTheLiveFileLosesNothing()
    {
        addItems(10);
        // These rows exist only in the write-ahead log until the restore folds it in.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('a'),('b')"));
        testutil::ModalAnswerer answerer;
        // Source and target are the same file here. Were the target removed or emptied before the
        // source had been read, nothing would be left to restore.
        restoreThroughTab(databasePath(), answerer);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("恢复完成"));
        QCOMPARE(items(), 10);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 2);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('c')")));
        // SQLite answers with the single word "ok" when it finds no damage.
        QCOMPARE(scalar(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    }

    void restoreAndClearingAreForAdministrators()
    {
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        addItems(2);
        bool asked = false;
        // Notes that a chooser was opened at all. The role must be tested before that, so the flag
        // has to stay false.
        setFileDialogHook([&asked](FileDialogKind, const QString &, const QString &, const QString &) {
            asked = true;
            return QString();
        });
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        answerer.accept();
        buttonWithText(&page, QStringLiteral("恢复备份"))->click();
        answerer.accept();
        buttonWithText(&page, QStringLiteral("清空演示数据"))->click();
        setFileDialogHook({});
        QVERIFY(!asked);
        // One refusal per button and no confirmation: the user is turned away before being asked
        // anything.
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("权限不足"));
        QCOMPARE(answerer.seen.at(0).text, QStringLiteral("仅管理员可恢复数据"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("仅管理员可清空演示数据"));
        QCOMPARE(items(), 2);
    }

    void exportWritesEveryNonEmptyTable()
    {
        // A comma and a quote in the name force CSV quoting, and the NULL note shows how a missing
        // value is written.
        execSql(QStringLiteral("INSERT INTO m_items(id,f_name,f_qty,f_note) VALUES(7,'a,\"b',3,NULL)"));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,sys_ctime) VALUES('DJ1','2024-05-01 10:00:00')"));
        QTemporaryDir out;
        testutil::ModalAnswerer answerer;
        QString text;
        answerer.push(acceptAndRemember(&text));
        SettingsPage page(nullptr, nullptr);
        setFileDialogHook([&out](FileDialogKind kind, const QString &caption, const QString &start, const QString &) {
            return kind == FileDialogKind::Directory && caption == QStringLiteral("选择导出目录") && start == EXE_DIR()
                       ? out.path()
                       : QString();
        });
        buttonWithText(&page, QStringLiteral("导出全部数据"))->click();
        setFileDialogHook({});

        // Two of the three modules hold rows; the empty one is neither counted nor given a file.
        QCOMPARE(text, QStringLiteral("已导出 2 个数据表到：\n") + out.path());
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
        const QByteArray bom("\xEF\xBB\xBF");
        QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("items_商品_库存.csv"), QStringLiteral("orders_订单.csv")}));
        // Columns come in alphabetical order under an unquoted header. Values are all quoted with
        // inner quotes doubled, so a,"b becomes "a,""b"; the numbers 3 and 7 appear as 3.00 and
        // 7.00, and NULL as an empty pair of quotes.
        QCOMPARE(
            fileBytes(out.filePath(QStringLiteral("items_商品_库存.csv"))),
            testutil::textModeBytes(bom + QStringLiteral("f_name,f_note,f_qty,id,sys_ctime,sys_operator,sys_utime\n"
                                                         "\"a,\"\"b\",\"\",\"3.00\",\"7.00\",\"\",\"\",\"\"\n")
                                              .toUtf8()));
        QCOMPARE(fileBytes(out.filePath(QStringLiteral("orders_订单.csv"))),
                 testutil::textModeBytes(bom + QStringLiteral("f_no,id,sys_ctime,sys_operator,sys_utime\n"
                                                              "\"DJ1\",\"1.00\",\"2024-05-01 10:00:00\",\"\",\"\"\n")
                                                   .toUtf8()));
        // GROUP_CONCAT joins the details of all matching entries, so a second entry would fail
        // this comparison as well.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(f_detail) FROM sys_logs WHERE f_action='导出全部数据'")),
                 QStringLiteral("已导出 2 个数据表到：") + out.path());
    }

    void optimiseCompactsTheFile()
    {
        addItems(2000);
        // Deleting leaves free pages inside the file; it is VACUUM that gives the space back.
        execSql(QStringLiteral("DELETE FROM m_items"));
        // Moves the log into the main file, so that the size read next covers all 2000 inserts.
        execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const qint64 before = QFileInfo(databasePath()).size();
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        answerer.accept();
        buttonWithText(&page, QStringLiteral("优化数据库"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("完成"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("数据库已优化整理"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='优化数据库'")), 1);
        // In write-ahead mode the result of VACUUM goes to the log first; the main file shrinks
        // only at a checkpoint.
        execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(QFileInfo(databasePath()).size() < before);
    }

    void clearingTheDemoDataKeepsAccountsLogAndSettings()
    {
        addItems(4);
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('x'),('y')"));
        execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_role) VALUES('extra','店长')"));
        setCfg(QStringLiteral("shop_name"), QStringLiteral("我的小店"));
        setCfg(QStringLiteral("seed_v1"), QStringLiteral("6"));
        logAct(QStringLiteral("登录系统"), QStringLiteral("admin"));

        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        QPushButton *clear = buttonWithText(&page, QStringLiteral("清空演示数据"));
        // The first click is declined at the confirmation and must delete nothing. That dialog is
        // entry 0 of the list, so the accepted round is found at 1 and 2.
        answerer.reject();
        clear->click();
        QCOMPARE(items(), 4);
        answerer.accept();
        answerer.accept();
        clear->click();
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("危险操作确认"));
        QCOMPARE(answerer.seen.at(2).title, QStringLiteral("清空完成"));
        QCOMPARE(items(), 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
        // SQLite keeps the last AUTOINCREMENT id of a table here. If the rows stayed, the next
        // item would get id 5 instead of 1.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name LIKE 'm_%'")), 0);
        // The added account plus the two that a new database starts with.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 3);
        // The login entry written above, which survives, and the entry for the clearing itself.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT f_action FROM sys_logs ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("清空演示数据"));
        // This marker outlives the restart and keeps seedDemoData() from filling the tables again.
        QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("cleared"));

        // Restart: nothing is seeded again and every module numbers its records from 1.
        testutil::WarningCatcher warnings;
        testutil::openDatabase(*dir);
        seedDemoData();
        QCOMPARE(warnings.sqlErrors(), 0);
        QCOMPARE(items(), 0);
        QCOMPARE(cfg(QStringLiteral("shop_name")), QStringLiteral("我的小店"));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_items(f_name) VALUES('first')")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('first')")));
        QCOMPARE(countSql(QStringLiteral("SELECT MAX(id) FROM m_items")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT MAX(id) FROM m_orders")), 1);
    }

    void failuresChangeNothingAndWarn()
    {
        addItems(3);
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('x')"));
        setCfg(QStringLiteral("seed_v1"), QStringLiteral("6"));
        // The last module table refuses deletion: the tables emptied before it must come back.
        QVERIFY(execSql(QStringLiteral("CREATE TRIGGER keep_orders BEFORE DELETE ON m_orders "
                                       "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        testutil::ModalAnswerer answerer;
        testutil::WarningCatcher warnings;
        SettingsPage page(nullptr, nullptr);
        answerer.accept();
        answerer.accept();
        // The trigger aborts the deletion of orders, so the items deleted earlier must be rolled
        // back along with everything else. The marker stays at 6 and no log entry claims success.
        buttonWithText(&page, QStringLiteral("清空演示数据"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("清空失败"));
        QCOMPARE(items(), 3);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
        QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("6"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='清空演示数据'")), 0);

        // VACUUM cannot run inside an open transaction.
        QVERIFY(DB().transaction());
        answerer.accept();
        buttonWithText(&page, QStringLiteral("优化数据库"))->click();
        // Ends the transaction only after the click, since it is what makes the optimisation fail,
        // and before the log is queried.
        DB().rollback();
        QCOMPARE(answerer.seen.size(), 3);
        QCOMPARE(answerer.seen.at(2).title, QStringLiteral("优化失败"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='优化数据库'")), 0);
        // At least one warning from the refused deletion and one from the refused VACUUM.
        QVERIFY(warnings.sqlErrors() >= 2);
    }

    void informationAndDataFolder()
    {
        QStringList shown;
        // Records the folder instead of opening a file manager.
        setShowFolderHook([&shown](const QString &path) { shown.append(path); });
        logAct(QStringLiteral("登录系统"), QString());
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        buttonWithText(&page, QStringLiteral("打开数据目录"))->click();
        setShowFolderHook({});
        QCOMPARE(shown, QStringList{DATA_DIR()});
        QVERIFY(answerer.seen.isEmpty());
        // Pages still in the write-ahead log count: the size is what the file holds after a checkpoint.
        QVERIFY(QFileInfo(databasePath() + QStringLiteral("-wal")).size() > 0);
        // The text is taken before the checkpoint and compared with the size after it, so it
        // matches only if the page counted the logged pages in advance.
        const QString info = page.findChild<QLabel *>(QStringLiteral("databaseInfo"))->text();
        execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Kilobytes of 1024 bytes with one decimal: 86016 bytes are shown as 84.0.
        const QString size = QString::number(QFileInfo(databasePath()).size() / 1024.0, 'f', 1);
        QCOMPARE(info, QStringLiteral("正在使用：本机数据库文件\n数据库文件：%1\n文件大小：%2 KB    业务模块：3 个    "
                                      "操作日志：1 条\n备份目录：%3/backup\n"
                                      "数据目录：%3（便携方式：程序所在目录）")
                           .arg(DATA_DIR() + QStringLiteral("/mt.db"), size, DATA_DIR()));
    }

    void checkingACandidateLeavesNoConnection()
    {
        const QStringList before = QSqlDatabase::connectionNames();
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        QVERIFY(isUsableDatabase(backup));
        // An ordinary SQLite open creates a file that does not exist. The check must say no
        // without leaving an empty database behind, which the last line confirms.
        QVERIFY(!isUsableDatabase(dir->filePath(QStringLiteral("nothing.db"))));
        QCOMPARE(QSqlDatabase::connectionNames(), before);
        QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("nothing.db"))));
    }
};

QTEST_MAIN(TestMaintenance)
#include "test_maintenance.moc"
