// Backups by themselves: at most one an hour, the days kept with the newest always kept, the copy on a second
// folder, a missing stick or a full disk that only says so (once), the list and the start-up reminder.
#include "engine/base/clock.h"
#include "engine/datafile/autobackup.h"
#include "engine/datafile/maintenance.h"
#include "tests/enginetestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Runs automatic backups against a small throwaway shop and a clock that stands still until a test
// moves it. Earlier backups are faked by placeBackup() as files with a date in their name; then
// autoBackup() is called and its outcome, the folders and the log are compared. The texts for the
// user, from autoBackupNotice() and backupReminder(), are checked apart from the outcome. The app
// id "ab" in this schema is what the backup names start with.
const char *fixture = R"({"app": {"id": "ab", "name": "备份"}, "modules": [{"id": "a", "fields": [{"k": "x"}]}]})";
// The fixed present of these tests. A backup written now is therefore named ab_20260307_120000.db,
// and the expected names below are counted back from this moment.
const QDateTime noon(QDate(2026, 3, 7), QTime(12, 0));

// A backup file as an earlier run left it, dated by its name.
void placeBackup(const QString &folder, const QDateTime &when, const QByteArray &bytes = "x")
{
    // Opening a file for writing does not create its folder, and no backup may have made it yet.
    // QVERIFY leaves only this helper when it fails, so the calling test runs on, though it is
    // marked as failed.
    QDir().mkpath(folder);
    QFile f(QStringLiteral("%1/ab_%2.db").arg(folder, when.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList namesIn(const QString &folder)
{
    // Sorted by name, which for one prefix is also the order of time, since the dates are written
    // year first with leading zeros.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestAutoBackup : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("backups copy the database file; a server shop has none");
        // The clock is fixed before the database is opened, so the whole test runs at one known
        // time.
        setNowForTests(noon);
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    void cleanup()
    {
        // Closed before the next init() replaces the temporary folder, because an open database
        // file cannot be deleted on every platform.
        testutil::closeDatabase();
        setNowForTests(QDateTime());
    }

    void atMostOneAnHour_data()
    {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<int>("kind");
        // Here -1 stands for no earlier backup at all; other negative values are minutes ahead of
        // the clock.
        QTest::newRow("none yet") << -1 << int(AutoBackupOutcome::Written);
        QTest::newRow("just now") << 0 << int(AutoBackupOutcome::Recent);
        QTest::newRow("59 minutes") << 59 << int(AutoBackupOutcome::Recent);
        QTest::newRow("61 minutes") << 61 << int(AutoBackupOutcome::Written);
        // A backup from the future must not hold up new ones: with the clock at 12:00 and a file
        // dated 12:30, a new backup is still written.
        QTest::newRow("dated ahead: clock set back") << -30 << int(AutoBackupOutcome::Written);
    }

    void atMostOneAnHour()
    {
        QFETCH(int, minutesAgo);
        QFETCH(int, kind);
        // The double minus is intended: -30 gives noon plus 1800 seconds, a file dated 12:30,
        // while 59 gives 11:01.
        if (minutesAgo != -1)
            placeBackup(backupFolder(), noon.addSecs(-60 * minutesAgo));
        const int before = int(listBackups().size());
        const AutoBackupOutcome outcome = autoBackup(QStringLiteral("日结"));
        QCOMPARE(int(outcome.kind), kind);
        const bool written = kind == int(AutoBackupOutcome::Written);
        QCOMPARE(int(listBackups().size()), before + (written ? 1 : 0));
        // A run that finds a recent backup leaves no trace, neither a file nor a log entry.
        QCOMPARE(testutil::logCount(QStringLiteral("自动备份")), written ? 1 : 0);
        if (written) {
            // The clock has not moved, so the name can be foretold to the second. The log detail
            // joins the reason given to autoBackup() and the bare file name.
            QCOMPARE(outcome.file, backupFilePath(noon));
            QVERIFY(isUsableDatabase(outcome.file));
            QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='自动备份'")),
                     QStringLiteral("日结：ab_20260307_120000.db"));
        }
        QVERIFY(DB().isOpen());
    }

    void daysKeptAndTheNewestAlways_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("30 unless set") << QString()
                                       << QStringList{QStringLiteral("ab_20260206_130000.db"),
                                                      QStringLiteral("ab_20260305_120000.db"),
                                                      QStringLiteral("ab_20260307_120000.db")};
        QTest::newRow("a week") << QStringLiteral("7")
                                << QStringList{QStringLiteral("ab_20260305_120000.db"),
                                               QStringLiteral("ab_20260307_120000.db")};
        // A negative number of days is no usable setting and counts as 30, so the row expects the
        // same files as the one with nothing set.
        QTest::newRow("nonsense is 30") << QStringLiteral("-3")
                                        << QStringList{QStringLiteral("ab_20260206_130000.db"),
                                                       QStringLiteral("ab_20260305_120000.db"),
                                                       QStringLiteral("ab_20260307_120000.db")};
    }

    void daysKeptAndTheNewestAlways()
    {
        QFETCH(QString, keep);
        QFETCH(QStringList, left);
        setCfg(QStringLiteral("backup_keep_days"), keep);
        // These are dated 26 January and 4 February. Both lie beyond 30 days and go in each row,
        // the second by a single day.
        for (const int days : {40, 31})
            placeBackup(backupFolder(), noon.addDays(-days));
        // Dated 6 February 13:00, inside the 30 days that reach back to 5 February but outside a
        // week. This file tells the two settings apart.
        placeBackup(backupFolder(), noon.addDays(-29).addSecs(3600));
        placeBackup(backupFolder(), noon.addDays(-2));
        // Not ours: never touched.
        QFile notes(backupFolder() + QStringLiteral("/notes.db"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(autoBackup(QStringLiteral("关闭程序")).kind == AutoBackupOutcome::Written);
        // The notes file belongs in each expected list. Sorting again puts it where namesIn() has
        // it, behind the names with ab_.
        left.prepend(QStringLiteral("notes.db"));
        std::sort(left.begin(), left.end());
        QCOMPARE(namesIn(backupFolder()), left);

        // Whatever their age, the newest backup stays.
        setNowForTests(noon.addYears(2));
        // Two years on, each backup is older than one day. Two of the files left must survive, the
        // notes and the newest backup: with 30 days four files are there and two go, with a week
        // three are there and one goes.
        QCOMPARE(pruneBackups(backupFolder(), 1), int(left.size()) - 2);
        QCOMPARE(namesIn(backupFolder()),
                 (QStringList{QStringLiteral("ab_20260307_120000.db"), QStringLiteral("notes.db")}));
    }

    void secondFolderGetsTheSameFile()
    {
        const QString stick = dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        setCfg(QStringLiteral("backup_copy_dir"), stick);
        // At 45 days this is beyond the default 30. The backup folder itself is empty, so the
        // single removal counted below can only come from the second folder.
        placeBackup(stick, noon.addDays(-45));
        const AutoBackupOutcome outcome = autoBackup(QStringLiteral("日结"));
        QCOMPARE(int(outcome.kind), int(AutoBackupOutcome::Written));
        QVERIFY(outcome.copyProblem.isEmpty());
        QCOMPARE(outcome.removed, 1);
        QCOMPARE(namesIn(stick), QStringList{QStringLiteral("ab_20260307_120000.db")});
        QCOMPARE(testutil::fileBytes(stick + QStringLiteral("/ab_20260307_120000.db")),
                 testutil::fileBytes(outcome.file));
        QVERIFY(autoBackupNotice(outcome).isEmpty());
        QVERIFY(backupReminder().isEmpty());
    }

    // One run of the program: the missing stick is told at its first backup only, the backups go on.
    void missingStickAndFullDiskAreToldOnce()
    {
        // The folder is named in the settings but never created, as if the stick were not plugged
        // in.
        setCfg(QStringLiteral("backup_copy_dir"), dir->filePath(QStringLiteral("unplugged")));
        const AutoBackupOutcome first = autoBackup(QStringLiteral("日结"));
        // A failed copy does not spoil the backup: the outcome is still Written and the trouble is
        // told in copyProblem alone.
        QCOMPARE(int(first.kind), int(AutoBackupOutcome::Written));
        QVERIFY2(first.copyProblem.contains(QStringLiteral("不存在")), qPrintable(first.copyProblem));
        QVERIFY(autoBackupNotice(first).contains(QStringLiteral("备份已保存在本机")));
        // Two hours later, since within the hour autoBackup() would answer Recent and not try the
        // copy again.
        setNowForTests(noon.addSecs(7200));
        const AutoBackupOutcome second = autoBackup(QStringLiteral("关闭程序"));
        QCOMPARE(int(second.kind), int(AutoBackupOutcome::Written));
        // The outcome still carries the problem; it is the notice that keeps silent the second
        // time. The start-up reminder is not silenced by that and still names the folder.
        QVERIFY(!second.copyProblem.isEmpty());
        QVERIFY(autoBackupNotice(second).isEmpty());
        QVERIFY(backupReminder().contains(QStringLiteral("不存在")));

        // The backup folder cannot be written: no backup, the database as it was and still open.
        setNowForTests(noon.addSecs(4 * 3600));
        // Counts log rows, despite the name, to show that the failed attempt adds none.
        const int orders = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));
        for (const BackupFile &b : listBackups())
            QVERIFY(QFile::remove(b.path));
        QVERIFY(QDir(backupFolder()).removeRecursively());
        // A plain file now stands where the folder should be, so the folder cannot be created
        // again and nothing can be written below it, whatever rights the user has.
        QFile blocker(backupFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const AutoBackupOutcome failed = autoBackup(QStringLiteral("日结"));
        QCOMPARE(int(failed.kind), int(AutoBackupOutcome::Failed));
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), orders);
        // A failed backup is news of its own and is told although the missing stick was already
        // reported.
        QVERIFY(!autoBackupNotice(failed).isEmpty());
        setNowForTests(noon.addSecs(6 * 3600));
        // The same failure two hours later is not told again.
        QVERIFY(autoBackupNotice(autoBackup(QStringLiteral("日结"))).isEmpty());
    }

    void reminderAtStartUp_data()
    {
        QTest::addColumn<int>("backupDaysAgo");
        QTest::addColumn<int>("shopDaysOld");
        QTest::addColumn<QString>("says");
        QTest::newRow("new shop, no backup") << -1 << 0 << QString();
        // Without a backup the age of the shop decides: five days calls for a reminder, a shop
        // opened today does not.
        QTest::newRow("old shop, no backup") << -1 << 5 << QStringLiteral("还没有任何备份");
        QTest::newRow("backup of yesterday") << 1 << 40 << QString();
        QTest::newRow("three days exactly") << 3 << 40 << QString();
        QTest::newRow("four days") << 4 << 40 << QStringLiteral("已超过 3 天");
    }

    void reminderAtStartUp()
    {
        QFETCH(int, backupDaysAgo);
        QFETCH(int, shopDaysOld);
        QFETCH(QString, says);
        // The shop's age is set through the creation time of its users. With 5 days it becomes
        // 2026-03-02 12:00:00.
        QVERIFY(execBound(QStringLiteral("UPDATE sys_users SET f_ctime=?"),
                          {noon.addDays(-shopDaysOld).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
        if (backupDaysAgo >= 0)
            placeBackup(backupFolder(), noon.addDays(-backupDaysAgo));
        const QString reminder = backupReminder();
        // Needed beside the next check, because any text contains the empty string and an unwanted
        // reminder would pass there.
        QCOMPARE(reminder.isEmpty(), says.isEmpty());
        QVERIFY2(reminder.contains(says), qPrintable(reminder));
    }

    void listNewestFirstWithSizes()
    {
        placeBackup(backupFolder(), noon.addDays(-3), QByteArray(2048, 'a'));
        placeBackup(backupFolder(), noon.addDays(-1), QByteArray(10, 'b'));
        // Named like a backup but lying outside the backup folder, so the list must stay at two.
        placeBackup(dir->filePath(QStringLiteral("data")), noon);
        const QList<BackupFile> backups = listBackups();
        QCOMPARE(backups.size(), 2);
        // The time is read from the name: the file was created just now by the real clock, yet
        // counts as a day old.
        QCOMPARE(backups.at(0).when, noon.addDays(-1));
        QCOMPARE(backups.at(0).bytes, 10);
        QCOMPARE(backups.at(1).bytes, 2048);
        QCOMPARE(QFileInfo(backups.at(1).path).fileName(), QStringLiteral("ab_20260304_120000.db"));
    }
};

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAutoBackup)
#include "test_autobackup.moc"
