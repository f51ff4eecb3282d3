// The shop's database survives restores from odd files, a second program on the same folder, stray
// log files, crashes during the first start, failed log entries, read-only files and a held database.
#include "engine/datafile/demodata.h"
#include "engine/datafile/maintenance.h"
#include "tests/modulefixture.h"
#include "ui/modules/formdialog.h"
#include "ui/settings/datatab.h"
#include "ui/settings/logtab.h"
#include "ui/settings/shoptab.h"
#include "ui/shell/startup.h"
#include "ui/widgets/prompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace fixture;

namespace {

// The number expected in SQLite's application_id header field, by which a database file is told
// from one of another program.
const int programMark = 0x564C4D52;

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs statements on a connection of its own to `path`; the first value of the last statement, or "ERR".
QString onFile(const QString &path, const QStringList &statements, const QString &options = QString())
{
    // This value stays if the file cannot be opened. A last statement that yields no row gives an
    // empty string instead, so comparing with QString() proves that all the statements ran.
    QString result = QStringLiteral("ERR");
    {
        // The connection has its own name, so the program's own connection is not replaced. The
        // inner block ends the handle and the query before removeDatabase, which needs both to be
        // gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (db.open()) {
            QSqlQuery query(db);
            for (const QString &sql : statements) {
                if (!query.exec(sql)) {
                    result = QStringLiteral("ERR ") + query.lastError().text();
                    break;
                }
                // Overwritten on each round, so only the last statement counts: setting
                // application_id to 0 and then asking for it returns "0".
                result = query.next() ? query.value(0).toString() : QString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return result;
}

// A database whose newest rows are only in its own "-wal": the pair is copied while the writer still
// has the log open and has not folded it in.
void makeFileWithRowsInItsLog(const QString &base, const QString &target, const QStringList &writes)
{
    // Leaves the pair `target` and `target-wal`. The writes also end up in `base` itself, because
    // closing the writer folds the log into it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    db.setDatabaseName(base);
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        // Without this, SQLite could move the log into the main file by itself once it grows, and
        // the copy would no longer depend on its log.
        QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        for (const QString &sql : writes)
            QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    }
    // Proves that the log really holds something before a test builds on it.
    QVERIFY(QFileInfo(base + QStringLiteral("-wal")).size() > 0);
    // QFile::copy does not overwrite, so earlier files of these names have to go first.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-wal"));
    // Both copies are made before the close: the last connection to close normally folds the log
    // in and deletes it.
    QVERIFY(QFile::copy(base, target));
    QVERIFY(QFile::copy(base + QStringLiteral("-wal"), target + QStringLiteral("-wal")));
    db.close();
    // The handle must let go of the connection before the name can be removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

// Counts on the program's own connection, so after a restore it shows what the running program now
// sees.
int orders()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
}

// The child learns its folder and its mode through the environment, since its command line is read
// by the test framework. Without the folder variable, childUsesFolder skips itself.
const char *childDirVariable = "SAFEKEEPING_CHILD_DIR";
const char *childModeVariable = "SAFEKEEPING_CHILD_MODE";

} // namespace

// Each test starts with a fresh folder and an open database from init. Most then close it, prepare
// files under the data folder by hand through side connections, and start again with initDatabase,
// checking the outcome, the rows and the bytes on disk. Tests of the folder lock also run this
// same executable as a second process, which reports back on its standard output. Tests of the
// windows queue their dialog answers in advance, because a modal dialog would otherwise block the
// run.
class TestSafekeeping : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // A restart within the same process. initDatabase looks for the data folder under EXE_DIR, so
    // that is set first, and the old connection is closed before it.
    DatabaseStart reopen()
    {
        testutil::closeDatabase();
        EXE_DIR() = dir->path();
        return initDatabase();
    }

    // Starts this test program again as a second copy on `folder`, running childUsesFolder.
    void startChild(QProcess &child, const QString &folder, const QString &mode)
    {
        // The system environment is kept and only extended, so the child still finds its libraries
        // and display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childDirVariable), folder);
        env.insert(QString::fromLatin1(childModeVariable), mode);
        child.setProcessEnvironment(env);
        // The argument is a test function name, so the child runs that function alone, with init
        // and cleanup around it.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childUsesFolder")});
        QVERIFY(child.waitForStarted());
    }

    // The child's output also holds the test framework's own lines. The prefix is six characters
    // long, so "CHILD|refused|text" gives "refused|text"; without such a line the answer is empty.
    static QString childLine(const QByteArray &output)
    {
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("CHILD|"))
                return QString::fromUtf8(line.mid(6)).trimmed();
        }
        return QString();
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        setUp(*dir);
    }
    void cleanup()
    {
        // The database lies inside the folder, so it is closed before the folder is removed.
        testutil::closeDatabase();
        dir.reset();
    }

    // Not a test of its own: the second copy of the program that the folder tests start.
    void childUsesFolder()
    {
        const QString folder = qEnvironmentVariable(childDirVariable);
        if (folder.isEmpty())
            QSKIP("run by the folder tests as a second program");
        // The child's init has already opened a database in a temporary folder of its own. That
        // one is closed before the shared folder is tried.
        testutil::closeDatabase();
        EXE_DIR() = folder;
        const DatabaseStart start = initDatabase();
        const QString report = DB().isOpen() ? QStringLiteral("open") : QStringLiteral("refused|") + start.outcome.text;
        std::printf("CHILD|%s\n", report.toUtf8().constData());
        // Output to a pipe is buffered, and in hold mode this process never ends by itself, so
        // without the flush the parent would wait in vain for the line.
        std::fflush(stdout);
        // Keeps the database and its lock until the parent kills the process, so the close below
        // is never reached in this mode.
        if (qEnvironmentVariable(childModeVariable) == QStringLiteral("hold")) {
            for (;;)
                QTest::qWait(1000);
        }
        testutil::closeDatabase();
    }

    // The chosen file's newest rows are still in its own log: they come along, and the copy holds
    // exactly what SQLite reads from the pair.
    void restoreReadsTheSourceThroughSqlite()
    {
        // The backup has three orders and its log adds four, so a full restore gives 7. Reading
        // the main file alone would give 3.
        insertOrders(3);
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        const QString chosen = dir->filePath(QStringLiteral("chosen.db"));
        makeFileWithRowsInItsLog(backup, chosen,
                                 {QStringLiteral("INSERT INTO m_orders(f_no) VALUES('L1'),('L2'),('L3'),('L4')"),
                                  QStringLiteral("UPDATE m_orders SET f_member='改过' WHERE f_no='DJ000001'")});
        // Taken before the restore, to show that the restore only reads the log and does not fold
        // it in.
        const QByteArray walBefore = testutil::fileBytes(chosen + QStringLiteral("-wal"));
        // Makes the live database differ from the backup, so these orders must be gone after the
        // restore.
        insertOrders(5, 100);

        QVERIFY(restoreDatabase(chosen));
        QCOMPARE(orders(), 7);
        QCOMPARE(scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE f_no='DJ000001'")), QStringLiteral("改过"));
        QCOMPARE(scalar(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
        // The chosen file and its log are left as they were.
        QCOMPARE(testutil::fileBytes(chosen + QStringLiteral("-wal")), walBefore);
        // Opened read-only, so that the check does not write to the chosen pair. The log's bytes
        // were compared before this connection touches it.
        QCOMPARE(
            onFile(chosen, {QStringLiteral("SELECT COUNT(*) FROM m_orders")}, QStringLiteral("QSQLITE_OPEN_READONLY")),
            QStringLiteral("7"));
    }

    // The cases come closer to a real backup one by one: a foreign account table, the right table
    // names with too few columns, a real backup whose administrators are disabled, and a real
    // backup with a foreign mark.
    void restoreRefusesWhatIsNotOurBackup_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("another program's sys_users")
            << QStringList{QStringLiteral("CREATE TABLE sys_users(id INTEGER PRIMARY KEY, name TEXT, pass TEXT)"),
                           QStringLiteral("INSERT INTO sys_users(name,pass) VALUES('root','x')")};
        QTest::newRow("account table lacks our columns")
            << QStringList{QStringLiteral("CREATE TABLE sys_users(id INTEGER PRIMARY KEY, f_user TEXT, f_pwd TEXT)"),
                           QStringLiteral("CREATE TABLE sys_logs(id INTEGER PRIMARY KEY, f_action TEXT)"),
                           QStringLiteral("CREATE TABLE sys_config(f_key TEXT, f_val TEXT)"),
                           QStringLiteral("CREATE TABLE sys_dict(id INTEGER)"),
                           QStringLiteral("CREATE TABLE sys_notes(id INTEGER)"),
                           QStringLiteral("INSERT INTO sys_users(f_user,f_pwd) VALUES('admin','x')")};
        QTest::newRow("our backup without an enabled administrator")
            << QStringList{QStringLiteral("UPDATE sys_users SET f_status='停用' WHERE f_role='管理员'")};
        QTest::newRow("our tables but another program's mark")
            << QStringList{QStringLiteral("PRAGMA application_id=12345")};
    }
    // A refusal must leave the running program as it was: database open, four orders, one enabled
    // administrator, the candidate's bytes unchanged and no working copy in the data folder.
    void restoreRefusesWhatIsNotOurBackup()
    {
        QFETCH(QStringList, statements);
        insertOrders(4);
        const QString candidate = dir->filePath(QStringLiteral("candidate.db"));
        // Rows of the last two cases start from a real backup of this program.
        if (!statements.first().startsWith(QStringLiteral("CREATE")))
            QVERIFY(backupDatabase(candidate));
        // For the first two cases this creates the file from nothing; for the others it alters the
        // backup made above.
        onFile(candidate, statements);
        const QByteArray before = testutil::fileBytes(candidate);
        const QByteArray live = testutil::fileBytes(databasePath());

        QVERIFY(!restoreDatabase(candidate));
        QVERIFY(DB().isOpen());
        QCOMPARE(orders(), 4);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_role='管理员' AND f_status='启用'")),
                 1);
        QCOMPARE(testutil::fileBytes(candidate), before);
        // The pattern also catches companions of the working copy, such as a journal or a log
        // beside it.
        QVERIFY(QDir(DATA_DIR()).entryList({QStringLiteral("*.restore*")}, QDir::Files).isEmpty());
    }

    // The data tab tells a refused file from a failed write.
    void restoreMessagesOnTheDataTab_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("another program's database") << "foreign"
                                                    << "所选文件不是本系统的有效备份，当前数据未做任何改动";
        QTest::newRow("copy cannot be written") << "blocked"
                                                << "无法写入数据库文件";
        QTest::newRow("our backup") << "ours"
                                    << "数据已恢复，请重启软件以刷新所有页面。";
    }
    // Sets up the chosen file for the case, clicks the restore button and compares the last
    // message, the rows and the log.
    void restoreMessagesOnTheDataTab()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        insertOrders(3);
        const QString chosen = dir->filePath(QStringLiteral("chosen.db"));
        if (kind == QStringLiteral("foreign"))
            onFile(chosen, {QStringLiteral("CREATE TABLE sys_users(id INTEGER PRIMARY KEY, name TEXT)")});
        else
            QVERIFY(backupDatabase(chosen));
        // Something in the way of the copy's working name.
        if (kind == QStringLiteral("blocked"))
            QVERIFY(QDir().mkpath(databasePath() + QStringLiteral(".restore")));
        // The live database now has 3 + 2 = 5 orders while the backup has 3, which tells a restore
        // from a refusal below.
        insertOrders(2, 10);
        testutil::ModalAnswerer answerer;
        QString shown;
        DataTab tab(nullptr);
        // Stands in for the file dialog and hands back the chosen path. The hook is global and is
        // cleared after the click, so later tests do not inherit it.
        setFileDialogHook(
            [chosen](FileDialogKind, const QString &, const QString &, const QString &) { return chosen; });
        // Answers are used in order: this one agrees to the question, and the next one records the
        // text of the result before closing it.
        answerer.accept();
        answerer.push([&shown](QDialog *d) {
            shown = testutil::ModalAnswerer::dialogText(d);
            d->accept();
        });
        testutil::buttonWithText(&tab, QStringLiteral("恢复备份"))->click();
        setFileDialogHook({});
        QCOMPARE(shown, text);
        QCOMPARE(orders(), kind == QStringLiteral("ours") ? 3 : 5);
        // Only a restore that took place is logged, and the entry has to be in the restored
        // database, which is the one counted here.
        QCOMPARE(testutil::logCount(QStringLiteral("恢复备份")), kind == QStringLiteral("ours") ? 1 : 0);
    }

    // A backup from before the mark is recognised by the program's own tables.
    void restoreTakesAnUnmarkedBackupOfOurs()
    {
        insertOrders(2);
        const QString old = dir->filePath(QStringLiteral("old.db"));
        QVERIFY(backupDatabase(old));
        // Clears the mark and reads it back in one go, so the test really starts from an unmarked
        // file.
        QCOMPARE(onFile(old, {QStringLiteral("PRAGMA application_id=0"), QStringLiteral("PRAGMA application_id")}),
                 QStringLiteral("0"));
        insertOrders(3, 50);
        QVERIFY(restoreDatabase(old));
        QCOMPARE(orders(), 2);
        // The restored database is marked during the restore, not only at the next start.
        QCOMPARE(countSql(QStringLiteral("PRAGMA application_id")), programMark);
    }

    // Covers the three ways a database comes about: a first start, a later start on an unmarked
    // file, and a backup.
    void databasesCarryTheMark()
    {
        QCOMPARE(countSql(QStringLiteral("PRAGMA application_id")), programMark);
        // A database from before the mark gets it on its next start.
        QVERIFY(execSql(QStringLiteral("PRAGMA application_id=0")));
        reopen();
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("PRAGMA application_id")), programMark);
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        QCOMPARE(onFile(backup, {QStringLiteral("PRAGMA application_id")}), QString::number(programMark));
    }

    // This process holds the folder through the database opened in init, so the child must be
    // refused with the message for a folder in use.
    void secondProgramOnTheFolderIsTurnedAway()
    {
        QProcess child;
        startChild(child, dir->path(), QStringLiteral("report"));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(childLine(child.readAllStandardOutput()), QStringLiteral("refused|该数据目录已由另一个程序窗口使用"));
        // This copy goes on working on its database.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('still mine')")));
    }

    // Process numbers come back (Wine hands out the same small ones at once): a lock left by a copy that had
    // this process's number names no living copy, as this process holds no lock.
    void lockNamingThisProcessDoesNotBlock()
    {
        // Lets go of this process's own lock first, so that the file written below is the only
        // thing in the way.
        testutil::closeDatabase();
        const QString lockPath = dir->filePath(QStringLiteral("data/fx.lock"));
        QByteArray leftBehind;
        {
            // A real lock under another name supplies the content that QLockFile writes for this
            // process. It is read while the lock is held, because the file is removed when the
            // lock is released.
            QLockFile mine(dir->filePath(QStringLiteral("other.lock")));
            QVERIFY(mine.tryLock(0));
            leftBehind = testutil::fileBytes(dir->filePath(QStringLiteral("other.lock")));
        }
        QVERIFY(!leftBehind.isEmpty());
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Under the real lock name these bytes now claim that this very process, which is alive,
        // owns the folder.
        lock.write(leftBehind);
        lock.close();
        const DatabaseStart start = reopen();
        QVERIFY2(start.outcome.ok(), qPrintable(start.outcome.text));
        QVERIFY(DB().isOpen());
    }

    void lockOfACrashedCopyDoesNotBlock()
    {
        // The child can only open the folder once this copy has left it.
        testutil::closeDatabase();
        QProcess child;
        startChild(child, dir->path(), QStringLiteral("hold"));
        QByteArray output;
        // Each read empties the pipe, so the pieces are collected. The wait also ends when the
        // child dies early, which the next check then reports without using up the whole minute.
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += child.readAllStandardOutput()).contains("CHILD|") || child.state() != QProcess::Running, 60000);
        QCOMPARE(childLine(output), QStringLiteral("open"));
        // A kill gives the child no chance to tidy up. The check on the lock file below makes sure
        // that a stale lock is really there, as the test would prove nothing without it.
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(QFile::exists(dir->filePath(QStringLiteral("data/fx.lock"))));
        const DatabaseStart start = reopen();
        QVERIFY(DB().isOpen());
        QVERIFY(start.outcome.ok());
    }

    // A stale log of another database beside ours would replace our tables on opening.
    void strangeLogIsRefusedAndLeftAlone()
    {
        insertOrders(6);
        testutil::closeDatabase();
        const QString live = databasePath();
        // A clean close has folded in and removed our own log, so the name is free for the foreign
        // one; QFile::rename would not overwrite.
        QVERIFY(!QFile::exists(live + QStringLiteral("-wal")));
        const QString other = dir->filePath(QStringLiteral("other.db"));
        const QString otherCopy = dir->filePath(QStringLiteral("other-copy.db"));
        makeFileWithRowsInItsLog(
            other, otherCopy,
            {QStringLiteral("CREATE TABLE notes(x TEXT)"), QStringLiteral("INSERT INTO notes VALUES('别人的数据')")});
        // Only the foreign log is moved beside our database. Its own main file stays behind.
        QVERIFY(QFile::rename(otherCopy + QStringLiteral("-wal"), live + QStringLiteral("-wal")));
        // Both files are recorded just before the start, since the refusal has to come before
        // SQLite changes either of them.
        const QByteArray dbBytes = testutil::fileBytes(live);
        const QByteArray walBytes = testutil::fileBytes(live + QStringLiteral("-wal"));

        EXE_DIR() = dir->path();
        const DatabaseStart start = initDatabase();
        QVERIFY(!DB().isOpen());
        // The kinds are compared as integers, which the test framework can print when they differ.
        QCOMPARE(int(start.outcome.kind), int(Outcome::Failed));
        QCOMPARE(start.outcome.title, QStringLiteral("数据库错误"));
        QCOMPARE(testutil::fileBytes(live), dbBytes);
        QCOMPARE(testutil::fileBytes(live + QStringLiteral("-wal")), walBytes);
    }

    // The same refusal seen from the whole program: it shows one error dialog and ends with exit
    // code 2, before any other dialog appears.
    void strangeLogEndsStartUpWithCodeTwo()
    {
        testutil::closeDatabase();
        QTemporaryDir appDir;
        QVERIFY(QDir().mkpath(appDir.filePath(QStringLiteral("data"))));
        const QString live = appDir.filePath(QStringLiteral("data/velmar.db"));
        QCOMPARE(onFile(live, {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("CREATE TABLE t(x)"),
                               QStringLiteral("PRAGMA application_id=%1").arg(programMark)}),
                 QString());
        const QString other = appDir.filePath(QStringLiteral("o.db"));
        makeFileWithRowsInItsLog(other, appDir.filePath(QStringLiteral("o2.db")),
                                 {QStringLiteral("PRAGMA application_id=777"), QStringLiteral("CREATE TABLE z(y)")});
        QVERIFY(QFile::rename(appDir.filePath(QStringLiteral("o2.db-wal")), live + QStringLiteral("-wal")));
        const QByteArray walBytes = testutil::fileBytes(live + QStringLiteral("-wal"));
        testutil::ModalAnswerer answerer;
        // Queued beforehand, because the error dialog appears inside runApplication and would wait
        // there.
        answerer.accept();
        // The id in the configuration gives the database its file name, data/velmar.db, prepared
        // above.
        QCOMPARE(runApplication(*qApp, R"({"app":{"id":"velmar"}})", appDir.path()), 2);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("数据库错误"));
        QCOMPARE(testutil::fileBytes(live + QStringLiteral("-wal")), walBytes);
        testutil::closeDatabase();
    }

    // Our own log left by a crash is replayed as usual.
    void ownLogAfterACrashIsKept()
    {
        insertOrders(2);
        testutil::closeDatabase();
        const QString live = databasePath();
        const QString copy = dir->filePath(QStringLiteral("copy.db"));
        // The live database is used as the base, and the copy keeps the state of a crash: two
        // orders in the main file and the third only in the log.
        makeFileWithRowsInItsLog(live, copy, {QStringLiteral("INSERT INTO m_orders(f_no) VALUES('in log')")});
        // The live file has the third order folded in by now, so it is replaced by the copied
        // pair. A count of 3 can then only come from replaying the log.
        QVERIFY(QFile::remove(live));
        QVERIFY(QFile::rename(copy, live));
        QVERIFY(QFile::rename(copy + QStringLiteral("-wal"), live + QStringLiteral("-wal")));
        const DatabaseStart start = reopen();
        QVERIFY(DB().isOpen());
        QVERIFY(start.outcome.ok());
        QCOMPARE(orders(), 3);
    }

    // A crash between the two account inserts used to leave admin alone for good; a failing second insert
    // stands in for the crash.
    void initialAccountsComeTogether()
    {
        testutil::closeDatabase();
        QTemporaryDir fresh;
        QVERIFY(QDir().mkpath(fresh.filePath(QStringLiteral("data"))));
        const QString file = fresh.filePath(QStringLiteral("data/fx.db"));
        // A first start writes the mark before anything else; without it, the file would be another's.
        onFile(file,
               {QStringLiteral("PRAGMA application_id=%1").arg(programMark),
                QStringLiteral("CREATE TABLE sys_users(id INTEGER PRIMARY KEY AUTOINCREMENT, f_user TEXT UNIQUE, "
                               "f_name TEXT, f_pwd TEXT, f_role TEXT, f_phone TEXT, f_status TEXT DEFAULT '启用', "
                               "f_ctime TEXT)"),
                QStringLiteral("CREATE TRIGGER cut BEFORE INSERT ON sys_users WHEN NEW.f_user='user' "
                               "BEGIN SELECT RAISE(ABORT, 'cut off'); END")});
        EXE_DIR() = fresh.path();
        // The start must report the failure and not carry on with half of the accounts.
        QCOMPARE(int(initDatabase().outcome.kind), int(Outcome::Failed));
        testutil::closeDatabase();
        // With the obstacle gone, the next start must create both accounts, in the order admin,
        // then user.
        onFile(file, {QStringLiteral("DROP TRIGGER cut")});
        EXE_DIR() = fresh.path();
        initDatabase();
        QVERIFY(DB().isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_user) FROM (SELECT f_user FROM sys_users ORDER BY id)")),
                 QStringLiteral("admin,user"));
        // `fresh` is deleted at the end of this function, before cleanup runs, so the database
        // inside it is closed here.
        testutil::closeDatabase();
    }

    // With the log entry refused, the change it records must not land either.
    void changeAndLogEntryLandTogether_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("failureTitle");
        QTest::newRow("action") << "action" << QByteArray("操作失败");
        QTest::newRow("save") << "save" << QByteArray("保存失败");
        QTest::newRow("delete") << "delete" << QByteArray("删除失败");
        QTest::newRow("import") << "import" << QByteArray("导入失败");
    }
    // Runs one of four user operations while each insert into the log table fails, then checks
    // that the orders are unchanged and the user was told.
    void changeAndLogEntryLandTogether()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, failureTitle);
        insertOrders(3);
        const QString before =
            scalar(QStringLiteral("SELECT group_concat(f_no || f_status || f_member) FROM m_orders"));
        // The abort reaches the program as an ordinary SQL error on the log entry, after the
        // change itself may already have been made.
        QVERIFY(execSql(QStringLiteral("CREATE TRIGGER lost BEFORE INSERT ON sys_logs BEGIN SELECT RAISE(ABORT, "
                                       "'log lost'); END")));
        testutil::ModalAnswerer answerer;
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The action and the deletion work on the selected row; without a selection there would be
        // nothing to void or delete.
        testutil::setCurrentCell(grid(&page), 0, 0);
        if (operation == QStringLiteral("action")) {
            // Two answers, one for the question and one for the failure message. Saving and
            // importing ask no question here and need only one.
            answerer.accept();
            answerer.accept();
            button(&page, QStringLiteral("作废单据"))->click();
        } else if (operation == QStringLiteral("save")) {
            FormDialog form(moduleById(QStringLiteral("orders")), 0, nullptr);
            form.findChild<QLineEdit *>(QStringLiteral("edit_member"))->setText(QStringLiteral("新客户"));
            answerer.accept();
            button(&form, QStringLiteral("保  存"))->click();
        } else if (operation == QStringLiteral("delete")) {
            answerer.accept();
            answerer.accept();
            page.delRec();
        } else {
            const QString csv = dir->filePath(QStringLiteral("in.csv"));
            writeBytes(csv, "单号,客户/会员\nX1,甲\nX2,乙\n");
            // Returns the prepared file in place of a file dialog and is cleared after the import,
            // as the hook outlives the test.
            setFileDialogHook([csv](FileDialogKind, const QString &, const QString &, const QString &) { return csv; });
            answerer.accept();
            page.importCsv();
            setFileDialogHook({});
        }
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.last().title, QString::fromUtf8(failureTitle));
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_no || f_status || f_member) FROM m_orders")), before);
        QVERIFY(execSql(QStringLiteral("DROP TRIGGER lost")));
        // No transaction is left open.
        QVERIFY(DB().transaction());
        QVERIFY(DB().rollback());
    }

    // A database file that cannot be written would take no save and no log entry.
    void readOnlyDatabaseIsRefused()
    {
        testutil::closeDatabase();
        const QString live = databasePath();
        // The immutable flag binds even root, while permission bits do not. Setting it needs
        // rights and a file system that knows it, so a non-zero result falls back to the
        // permissions.
        const bool immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), live}) == 0;
        if (!immutable) {
            QFile::setPermissions(live, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            // Asked of the file itself: Windows' read-only flag binds no account that Wine runs as root.
            QFile probe(live);
            if (probe.open(QIODevice::ReadWrite))
                QSKIP("this account writes every file");
        }
        EXE_DIR() = dir->path();
        const DatabaseStart start = initDatabase();
        // Recorded first and checked last: a failing check leaves the function at once, and the
        // file would then stay locked against changes.
        const bool open = DB().isOpen();
        testutil::closeDatabase();
        // The flag goes before the permissions, because an immutable file accepts no change of
        // permissions and could not be deleted with its folder.
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), live});
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!open);
        QCOMPARE(int(start.outcome.kind), int(Outcome::Failed));
        QCOMPARE(start.outcome.title, QStringLiteral("数据库错误"));
    }

    // Another program holds the write lock: start-up and saves give up quickly with one clear message.
    void heldDatabaseAtStartUp()
    {
        testutil::closeDatabase();
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(databasePath());
        QVERIFY(other.open());
        QSqlQuery hold(other);
        // Takes the write lock at once; a plain BEGIN would wait for the first write. Other
        // connections can still read but cannot write.
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(hold.exec(QStringLiteral("INSERT INTO sys_notes(f_text) VALUES('held')")));

        QElapsedTimer clock;
        // Only initDatabase is timed, not the preparation of the second connection.
        clock.start();
        EXE_DIR() = dir->path();
        const DatabaseStart start = initDatabase();
        const qint64 took = clock.elapsed();
        const bool open = DB().isOpen();
        // The lock is released and the connection removed before any check, so that a failure
        // cannot leave the holder behind for later tests.
        hold.exec(QStringLiteral("ROLLBACK"));
        hold.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY(!open);
        QCOMPARE(int(start.outcome.kind), int(Outcome::Failed));
        QCOMPARE(start.outcome.text, QStringLiteral("数据库正被其他程序占用，请关闭后重试"));
        // A long wait for the lock would look like a frozen program, so the start must give up
        // within four seconds.
        QVERIFY2(took < 4000, qPrintable(QString::number(took)));
    }

    void heldDatabaseWhileWorking_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save") << "save";
        QTest::newRow("action") << "action";
        QTest::newRow("shop settings") << "shop";
        QTest::newRow("clear log") << "log";
        QTest::newRow("backup") << "backup";
    }
    // Tries one operation while a second connection holds the write lock. Whatever the operation,
    // the last dialog must carry the same message, and no data may change.
    void heldDatabaseWhileWorking()
    {
        QFETCH(QString, operation);
        insertOrders(2);
        // Gives the log an entry to lose, so that the check for a non-empty log means something
        // when clearing is tried.
        QVERIFY(logAct(QStringLiteral("登录系统"), QStringLiteral("admin")));
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        other.setDatabaseName(databasePath());
        QVERIFY(other.open());
        QSqlQuery hold(other);
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(hold.exec(QStringLiteral("INSERT INTO sys_notes(f_text) VALUES('held')")));

        testutil::ModalAnswerer answerer;
        QElapsedTimer clock;
        clock.start();
        if (operation == QStringLiteral("save")) {
            FormDialog form(moduleById(QStringLiteral("orders")), 0, nullptr);
            form.findChild<QLineEdit *>(QStringLiteral("edit_member"))->setText(QStringLiteral("新客户"));
            answerer.accept();
            button(&form, QStringLiteral("保  存"))->click();
        } else if (operation == QStringLiteral("action")) {
            ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
            testutil::setCurrentCell(grid(&page), 0, 0);
            // The first answer agrees to the question, the second closes the message about the
            // held database.
            answerer.accept();
            answerer.accept();
            button(&page, QStringLiteral("作废单据"))->click();
        } else if (operation == QStringLiteral("shop")) {
            ShopTab tab;
            // Every field gets the same text, so even a partly stored form would show in the shop
            // name checked below.
            for (QLineEdit *line : tab.findChildren<QLineEdit *>())
                line->setText(QStringLiteral("改了"));
            answerer.accept();
            button(&tab, QStringLiteral("保存设置"))->click();
        } else if (operation == QStringLiteral("backup")) {
            DataTab tab;
            answerer.accept();
            button(&tab, QStringLiteral("立即备份"))->click();
        } else {
            LogTab tab;
            // Clearing the log asks first, so it needs a second answer for the failure message.
            // The backup above needs only one.
            answerer.accept();
            answerer.accept();
            button(&tab, QStringLiteral("清空日志"))->click();
        }
        // Read before the holder is removed, so the time covers the operation and its dialogs
        // only.
        const qint64 took = clock.elapsed();
        hold.exec(QStringLiteral("ROLLBACK"));
        hold.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(answerer.seen.last().text, QStringLiteral("数据库正被其他程序占用，请关闭后重试"));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(orders(), 2);
        QVERIFY(cfg(QStringLiteral("shop_name")) != QStringLiteral("改了"));
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")) > 0);
        // Once the lock is gone, an ordinary write must work again: the failed operation left no
        // transaction of its own behind.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('free again')")));
    }

    // Half-written copies of an interrupted backup or restore go at the next start and the next backup;
    // files of other names stay.
    void leftoversOfOurOwnGo()
    {
        const QString backups = backupFolder();
        QVERIFY(QDir().mkpath(backups));
        // Names that count as our own: a timestamped backup with the partial suffix, its journal,
        // the working copy of a restore, and a report file carrying the number of another process.
        const QStringList ours = {backups + QStringLiteral("/fx_20240101_101010.db.partial"),
                                  backups + QStringLiteral("/fx_20240101_101010.db.partial-journal"),
                                  DATA_DIR() + QStringLiteral("/fx.db.restore"),
                                  DATA_DIR() + QStringLiteral("/fx.db.report-1-0a1b2c3d-aaaa-bbbb-cccc-0123456789ab")};
        // A report's rows of this very run stay.
        const QString mine = DATA_DIR() + QStringLiteral("/fx.db.report-%1-0a1b2c3d-aaaa-bbbb-cccc-0123456789ab")
                                              .arg(QCoreApplication::applicationPid());
        // Near misses that must stay: a finished backup, partial files whose names do not begin as
        // our backups do, and the working copy of another database.
        const QStringList others = {mine, backups + QStringLiteral("/fx_20240101_101010.db"),
                                    backups + QStringLiteral("/notes.db.partial"),
                                    backups + QStringLiteral("/zz_20240101_101010.db.partial"),
                                    DATA_DIR() + QStringLiteral("/other.db.restore")};
        for (const QString &path : ours + others)
            writeBytes(path, QByteArray(4096, 'p'));
        // The restart happens in the same process, so the process number in `mine` still matches.
        reopen();
        QVERIFY(DB().isOpen());
        for (const QString &path : ours)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        for (const QString &path : others)
            QVERIFY2(QFile::exists(path), qPrintable(path));

        // A leftover from a backup killed while this program runs goes with the next backup.
        writeBytes(ours.first(), QByteArray(4096, 'p'));
        // No restart this time: making a backup has to clear the old partial file by itself.
        QVERIFY(backupDatabase(backupFilePath(QDateTime::currentDateTime())));
        QVERIFY(!QFile::exists(ours.first()));
    }
};

// The tests open real widgets, so they need the full application object. The child process starts
// through this same entry point.
QTEST_MAIN(TestSafekeeping)
#include "test_safekeeping.moc"
