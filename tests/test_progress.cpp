// Long maintenance work and long output show a progress dialog; where stopping leaves nothing half-done
// it has a cancel button, and cancelling changes nothing.
#include "tests/modulefixture.h"

#include "engine/datafile/maintenance.h"
#include "engine/output/tableoutput.h"
#include "ui/settings/datatab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tableexport.h"

#include <QDir>
#include <QProgressDialog>

using namespace fixture;

namespace {

// Watches for the progress dialog; optionally presses its cancel button the first time it shows.
class ProgressWatcher : public QObject
{
public:
    // With cancel set, the button of each newly seen dialog is pressed; otherwise the dialogs are
    // only recorded.
    explicit ProgressWatcher(bool cancel) : cancel(cancel)
    {
        // Every pass of the event loop, so the shortest display is seen.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [this] { look(); });
        timer.start();
    }
    // One entry for each dialog in the order seen, with cancellable holding the matching answer at
    // the same index.
    QStringList titles;
    QList<bool> cancellable;

private:
    void look()
    {
        // The dialogs are collected before any is handled, because a click can end the work and
        // destroy widgets while the list of all widgets is still being walked.
        QList<QProgressDialog *> dialogs;
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible())
                dialogs.append(d);
        }
        for (QProgressDialog *d : std::as_const(dialogs)) {
            // The timer comes round many times while one dialog is up; this keeps it to one entry
            // and one click.
            if (seen.contains(d))
                continue;
            // Noted before the click, so that if the click leads back into look the dialog is
            // already known.
            seen.append(d);
            titles.append(d->windowTitle());
            QPushButton *button = d->findChild<QPushButton *>();
            // A button that exists but is hidden counts as not cancellable, as the user couldn't
            // press it.
            cancellable.append(button && button->isVisible());
            if (cancel && button)
                button->click();
        }
    }
    bool cancel;
    QTimer timer;
    // A QPointer turns null when its dialog is destroyed, so a later dialog that happens to get
    // the same address is still taken as new. The PDF test needs this to count two dialogs.
    QList<QPointer<QProgressDialog>> seen;
};

QStringList backupFiles()
{
    return QDir(backupFolder()).entryList(QDir::Files);
}

} // namespace

// Each test begins with a new database of 50 orders, queues its answers and a watcher, then
// presses a button. The click returns when the work is over, so the results are checked directly
// after it.
class TestProgress : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FixtureDatabase> database;

private slots:
    // Shows the dialog at once; with only 50 orders the work could be over before a delayed one
    // appeared.
    void initTestCase() { setProgressDelay(0); }
    void init()
    {
        database = std::make_unique<FixtureDatabase>();
        insertOrders(50);
        // Clears the hook of the test before, whose lambda refers to local variables that no
        // longer exist.
        setFileDialogHook({});
    }
    void cleanup() { database.reset(); }

    void backupShowsProgress()
    {
        DataTab tab(nullptr);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ProgressWatcher watcher(false);
        testutil::buttonWithText(&tab, QStringLiteral("立即备份"))->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("立即备份")});
        // One dialog, and it offered a cancel button even though this watcher doesn't press it.
        QCOMPARE(watcher.cancellable, QList<bool>{true});
        QCOMPARE(answerer.seen.value(0).title, QStringLiteral("备份成功"));
        QCOMPARE(backupFiles().size(), 1);
    }

    void cancelledBackupLeavesNoFile()
    {
        DataTab tab(nullptr);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ProgressWatcher watcher(true);
        testutil::buttonWithText(&tab, QStringLiteral("立即备份"))->click();
        QCOMPARE(watcher.titles.size(), 1);
        QCOMPARE(answerer.seen.value(0).title, QStringLiteral("备份已取消"));
        // Neither a finished nor a partly written backup may stay in the folder, and the log must
        // not claim a backup either.
        QCOMPARE(backupFiles(), QStringList());
        QCOMPARE(testutil::logCount(QStringLiteral("数据备份")), 0);
        // The connection is back and usable.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('after')")));
    }

    void cancelledRestoreChangesNothing()
    {
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        // Added after the backup was made, so the two outcomes can be told apart: 55 orders if
        // nothing was restored, 50 if the backup came back.
        insertOrders(5, 900);
        DataTab tab(nullptr);
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) { return backup; });
        testutil::ModalAnswerer answerer;
        answerer.accept(); // the dangerous-operation question
        answerer.accept(); // the result
        ProgressWatcher watcher(true);
        testutil::buttonWithText(&tab, QStringLiteral("恢复备份"))->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("恢复备份")});
        // Index 1 is the result message; index 0 was the question asked before the restore began.
        QCOMPARE(answerer.seen.value(1).title, QStringLiteral("恢复已取消"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 55);
        // Any working file of the restore must be gone from the data directory after the cancel.
        QCOMPARE(QDir(DATA_DIR()).entryList({QStringLiteral("*.restore*")}, QDir::Files), QStringList());
    }

    void restoreShowsProgress()
    {
        const QString backup = backupFilePath(QDateTime::currentDateTime());
        QVERIFY(backupDatabase(backup));
        insertOrders(5, 900);
        DataTab tab(nullptr);
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) { return backup; });
        testutil::ModalAnswerer answerer;
        answerer.accept();
        answerer.accept();
        ProgressWatcher watcher(false);
        testutil::buttonWithText(&tab, QStringLiteral("恢复备份"))->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("恢复备份")});
        QCOMPARE(answerer.seen.value(1).title, QStringLiteral("恢复完成"));
        // The five orders added after the backup are gone: 55 went back to 50.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 50);
    }

    // VACUUM cannot stop part way, so its dialog has no cancel button; it runs off the window's thread.
    void optimiseShowsABusyDialog()
    {
        DataTab tab(nullptr);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        // Asks to cancel on purpose: with no button to press, the work must still run through to
        // its end.
        ProgressWatcher watcher(true);
        // In place before the click, so SQL errors reported while the work runs are counted.
        testutil::WarningCatcher warnings;
        testutil::buttonWithText(&tab, QStringLiteral("优化数据库"))->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("优化数据库")});
        QCOMPARE(watcher.cancellable, QList<bool>{false});
        QCOMPARE(answerer.seen.value(0).title, QStringLiteral("完成"));
        QCOMPARE(warnings.sqlErrors(), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("优化数据库")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 50);
    }

    void exportAllCanBeStopped()
    {
        // A second table with data beside the 50 orders, so there is something left to stop
        // before.
        insertRow(QStringLiteral("m_customers"), QStringLiteral("f_name"), QStringLiteral("'甲'"));
        QTemporaryDir out;
        DataTab tab(nullptr);
        setFileDialogHook(
            [&](FileDialogKind, const QString &, const QString &, const QString &) { return out.path(); });
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ProgressWatcher watcher(true);
        testutil::buttonWithText(&tab, QStringLiteral("导出全部数据"))->click();
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("导出全部数据")});
        QCOMPARE(answerer.seen.value(0).title, QStringLiteral("导出已取消"));
        // Stopped between tables: the files there are whole and the message counts them.
        const QStringList files = QDir(out.path()).entryList(QDir::Files);
        // With two filled tables, fewer than two files means that the cancel took effect before
        // the export was complete.
        QVERIFY(files.size() < 2);
        QVERIFY2(answerer.seen.value(0).text.startsWith(QStringLiteral("已完整导出 %1 个数据表").arg(files.size())),
                 qPrintable(answerer.seen.value(0).text));
        // A file cut off in the middle of a row would not end with a line break.
        for (const QString &file : files)
            QVERIFY(testutil::fileBytes(out.filePath(file)).endsWith('\n'));
    }

    void stoppedPdfExportLeavesNoFile()
    {
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("t.pdf"));
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        // Nothing is queued, as a stopped PDF export is expected to show no message; seen staying
        // empty proves it.
        testutil::ModalAnswerer answerer;
        ProgressWatcher watcher(true);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        exportTablePdf(page.headers(), tableSource(page.allRows()), QStringLiteral("服务收银单"), &page);
        QCOMPARE(watcher.titles, QStringList{QStringLiteral("导出PDF")});
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(!QFileInfo::exists(path));

        // Stopped while overwriting an older PDF, the older file stays as it was, as a stopped CSV leaves it.
        QFile older(path);
        // Puts known bytes at the target path, so any write to it by the stopped export would
        // show.
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("%PDF older");
        older.close();
        exportTablePdf(page.headers(), tableSource(page.allRows()), QStringLiteral("服务收银单"), &page);
        // The same watcher lives through both exports, so the second dialog adds a second title.
        QCOMPARE(watcher.titles, (QStringList{QStringLiteral("导出PDF"), QStringLiteral("导出PDF")}));
        QCOMPARE(testutil::fileBytes(path), QByteArray("%PDF older"));
    }
};

QTEST_MAIN(TestProgress)
#include "test_progress.moc"
