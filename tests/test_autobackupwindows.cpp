// Automatic backups as the windows meet them: the data tab lists them and restores the chosen one after a
// question, a second folder is chosen there, a day close writes one, the start-up reminds of an old backup and
// closing the program leaves a new one.
#include "engine/base/clock.h"
#include "engine/datafile/autobackup.h"
#include "engine/datafile/maintenance.h"
#include "tests/testutil.h"
#include "ui/modules/settledialogs.h"
#include "ui/settings/datatab.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using testutil::buttonWithText;

// Plays the user's side of automatic backups with the shipped schema: the data tab, the day close
// dialog and a whole run of the program. Modal dialogs would block a test, so the answers are
// queued in a ModalAnswerer before the click that opens them, and what it has seen is checked
// afterwards. The clock stands at 2 May 2024, 22:00, which fixes the backup names; only the
// start-up test goes back to real time.
class TestAutoBackupWindows : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Counts in the open database; countIn() asks the same of a backup file without touching this
    // connection.
    static int orders() { return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")); }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setNowForTests(QDateTime(QDate(2024, 5, 2), QTime(22, 0)));
    }

    void cleanup()
    {
        // The hook may hold references to locals of the finished test, so it is taken away before
        // anything else can call it.
        setFileDialogHook({});
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    void dataTabListsAndRestoresTheChosenOne()
    {
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('A1')")));
        // The three orders mark three states: this older backup knows A1, the next one A1 and A2,
        // and A3 exists in the live database only.
        QVERIFY(backupDatabase(backupFilePath(nowTime().addDays(-2))));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('A2')")));
        QVERIFY(autoBackup(QStringLiteral("日结")).kind == AutoBackupOutcome::Written);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('A3')")));
        // Taken from the file instead of assumed to be 1, so orders already in a new database do
        // not upset the sums below.
        const int withOne = countIn(backupFilePath(nowTime().addDays(-2)));

        DataTab tab;
        auto *list = tab.findChild<QTableWidget *>(QStringLiteral("backupList"));
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 2);
        // Row 0 is the newest, so the backup of two days ago is row 1, the one chosen further
        // down.
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("2024-05-02 22:00:00"));
        QCOMPARE(list->item(1, 0)->text(), QStringLiteral("2024-04-30 22:00:00"));
        QVERIFY(list->item(1, 1)->text().endsWith(QStringLiteral(" KB")));

        testutil::ModalAnswerer answerer;
        answerer.accept();
        buttonWithText(&tab, QStringLiteral("恢复所选备份"))->click();
        QCOMPARE(answerer.seen.last().text, QStringLiteral("请先在列表中选择一个备份"));

        list->setCurrentCell(1, 0);
        // Refusing the question must change nothing: A2 and A3 are still there, two more than in
        // the old backup.
        answerer.reject();
        buttonWithText(&tab, QStringLiteral("恢复所选备份"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("危险操作确认"));
        QCOMPARE(orders(), withOne + 2);

        // Two answers are queued, one for the question and one for the message that the restore is
        // done.
        answerer.accept();
        answerer.accept();
        buttonWithText(&tab, QStringLiteral("恢复所选备份"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("恢复完成"));
        QCOMPARE(orders(), withOne);
        // A1 present and A2 gone show that the chosen row was restored and not simply the newest
        // backup.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no='A1'")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no='A2'")), 0);
    }

    void secondFolderIsChosenInTheTab()
    {
        const QString stick = dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        setFileDialogHook([&](FileDialogKind kind, const QString &, const QString &, const QString &) {
            // Answers only the question for a folder; another kind of file dialog gets an empty
            // path.
            return kind == FileDialogKind::Directory ? stick : QString();
        });
        DataTab tab;
        buttonWithText(&tab, QStringLiteral("选择目录"))->click();
        // The path is kept in the platform's own notation, so the expected value is converted
        // before comparing.
        QCOMPARE(backupCopyFolder(), QDir::toNativeSeparators(stick));
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("backup_copy_dir"))->text(), QDir::toNativeSeparators(stick));
        QCOMPARE(testutil::logCount(QStringLiteral("修改备份设置")), 1);
        QVERIFY(autoBackup(QStringLiteral("日结")).copyProblem.isEmpty());
        QCOMPARE(QDir(stick).entryList(QDir::Files), QStringList{QStringLiteral("velmar_20240502_220000.db")});
        buttonWithText(&tab, QStringLiteral("不复制"))->click();
        // The button empties the setting, and with it the second copy is switched off.
        QVERIFY(backupCopyFolder().isEmpty());
    }

    void dayCloseWritesABackup()
    {
        DayCloseDialog dialog(false);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        buttonWithText(&dialog, QStringLiteral("确认日结"))->click();
        // Exactly one message: the backup after the day close is written without a dialog of its
        // own.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().text, QStringLiteral("日结完成，该日已锁定。"));
        QCOMPARE(listBackups().size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='自动备份'")),
                 QStringLiteral("日结：velmar_20240502_220000.db"));
        QVERIFY(isUsableDatabase(listBackups().first().path));
    }

    void startUpRemindsAndClosingBacksUp()
    {
        // The program is about to run as a whole on its own folder, so the fixed clock is dropped
        // and the database from init() is closed first.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        QTemporaryDir folder;
        {
            testutil::ModalAnswerer answerer;
            answerer.reject();
            // The first run only creates the shop's database. The login is refused and the program
            // ends with 0.
            QCOMPARE(runApplication(*qApp, schemaText(), folder.path()), 0);
        }
        const QString old =
            QStringLiteral("%1/data/backup/velmar_%2.db")
                .arg(folder.path(),
                     QDateTime::currentDateTime().addDays(-10).toString(QStringLiteral("yyyyMMdd_HHmmss")));
        QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
        // A real copy of the new database under a name ten days old. With it the second run finds
        // a backup, but one beyond the three days.
        QVERIFY(QFile::copy(databasePath(), old));
        testutil::closeDatabase();

        testutil::ModalAnswerer answerer;
        // Fills in the login dialog, the first to appear; the answer queued after it is for the
        // reminder.
        answerer.push([](QDialog *login) {
            login->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
            login->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(initialAdminPassword());
            buttonWithText(login, QStringLiteral("登  录"))->click();
        });
        answerer.accept();
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&poll] {
            const auto tops = QApplication::topLevelWidgets();
            for (QWidget *w : tops) {
                // Waits until the main window is visible and no dialog is in front, so the program
                // is not ended before the reminder has been answered.
                if (qobject_cast<MainWindow *>(w) && w->isVisible() && !QApplication::activeModalWidget()) {
                    // Stopped first, so that a later tick does not ask for the exit a second time.
                    poll.stop();
                    qApp->exit(0);
                }
            }
        });
        poll.start();
        QCOMPARE(runApplication(*qApp, schemaText(), folder.path()), 0);
        // The login and the reminder, nothing else: the backup at closing does not speak up.
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("备份提醒"));
        QVERIFY2(answerer.seen.at(1).text.contains(QStringLiteral("已超过 3 天")),
                 qPrintable(answerer.seen.at(1).text));
        const QList<BackupFile> backups = listBackups();
        QCOMPARE(backups.size(), 2);
        // The newest must come from this run. Had closing written none, the old file would be
        // first, about 864000 seconds away.
        QVERIFY(backups.first().when.secsTo(QDateTime::currentDateTime()) < 600);
        QVERIFY(isUsableDatabase(backups.first().path));
        QCOMPARE(testutil::logCount(QStringLiteral("自动备份")), 1);
    }

private:
    static int countIn(const QString &file)
    {
        const QString name = QStringLiteral("count_in");
        // Stays -1 when the file cannot be opened or read, which differs from a backup without
        // orders.
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM m_orders")) && query.next())
                    n = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }
};

// The windows need a full QApplication, and runApplication() is handed the same one.
QTEST_MAIN(TestAutoBackupWindows)
#include "test_autobackupwindows.moc"
