// The print preview of a long list: pages read and painted as they come into view, printed and written to
// PDF from there as the old path prints them; a workbook export stopped half way or finished.
#include "tests/modulefixture.h"
#include "tests/xlsxread.h"

#include "engine/base/clock.h"
#include "engine/base/fonts.h"
#include "engine/output/tablepages.h"
#include "ui/widgets/tablepreview.h"
#include "ui/widgets/tableprint.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>

using namespace fixture;

namespace {

// Runs pdftotext with "-" as the target, so the text comes back on standard output, and -layout
// keeps the columns side by side as on the page. The exit code isn't looked at: a failed start or
// a run past 60 seconds gives empty or partial text, which is why callers also assert on words
// they know must be there.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Looks for the tool on the search path. Tests that read PDFs back skip when this is false, as an
// empty pdfText would otherwise look like a bad print.
bool havePdfText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Pads to six digits, so 1 gives DJ000001 and 12000 gives DJ012000. With the fixed width no order
// number is the start of another, which the text searches below depend on.
QString orderNo(qint64 n)
{
    return QStringLiteral("DJ%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Prints from Qt's own preview (the path of a short list) into `pdf`.
void printThroughQtPreview(const QStringList &headers, const TableSource &source, const QString &pdf)
{
    testutil::ModalAnswerer answers;
    // Queued before printTableFrom is called, so the answer is ready when the preview comes up.
    answers.push([pdf](QDialog *d) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(d);
        QVERIFY(preview);
        // A file name ending in .pdf switches QPrinter to PDF output, so the print command writes
        // this file and reaches no real printer.
        preview->printer()->setOutputFileName(pdf);
        for (QAction *a : preview->findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("Print")) {
                // Triggered from the event loop, not here: the command opens a further dialog, and
                // this handler has to return before the next queued answer can serve it.
                QTimer::singleShot(0, a, &QAction::trigger);
                return;
            }
        }
        QFAIL("the preview has no print command");
    });
    // The second answer, for the print dialog that the triggered command opens.
    answers.accept();
    QVERIFY(printTableFrom(headers, source, QStringLiteral("服务收银单数据报表"), nullptr));
    QTRY_VERIFY(answers.idle());
}

// Presses cancel on the work progress dialog once its bar has passed half way.
class HalfWayStopper : public QObject
{
public:
    // The zero interval makes the timer fire on every pass of the event loop, so the work being
    // watched must process events while it runs. The timer is a member, so the watching ends with
    // the object's scope.
    HalfWayStopper()
    {
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::allWidgets()) {
                auto *d = qobject_cast<QProgressDialog *>(w);
                // A maximum of 0 is Qt's busy bar, where 0 >= 0 / 2 would count as half way at
                // once. With a maximum of 1000 the first value of 500 or more triggers the click.
                if (d && d->isVisible() && d->maximum() > 0 && d->value() >= d->maximum() / 2) {
                    stoppedAt = d->value();
                    // The dialog's push button is its cancel button. The pointer is used
                    // unchecked, so this class suits only work that can be cancelled.
                    d->findChild<QPushButton *>()->click();
                }
            }
        });
        timer.start();
    }
    // Stays -1 until a click is made, so a check for 500 or more proves both that cancel was
    // pressed and that the work was well under way.
    int stoppedAt = -1;

private:
    QTimer timer;
};

} // namespace

// Each test gets its own directory and database from init. The tests press real buttons; dialogs
// are answered by ModalAnswerer, file dialogs by the hook returning chosenPath, and results are
// read from the widgets, the log table and the files written.
class TestPrintPreview : public QObject
{
    Q_OBJECT

private:
    // Made in init and deleted in cleanup, so no file of one test is seen by the next.
    QTemporaryDir *dir = nullptr;
    // What the hook answers to every file dialog. The hook reads it when it is called, so a test
    // may set it any time before it starts the export.
    QString chosenPath;

private slots:
    void initTestCase()
    {
        setupFonts();
        QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
    }
    void init()
    {
        dir = new QTemporaryDir();
        setUp(*dir);
        // Pins the application's clock, so nothing dated by it differs from run to run.
        setNowForTests(QDateTime(QDate(2026, 3, 6), QTime(14, 0)));
        // Without a delay the progress dialog is visible from the start. HalfWayStopper ignores
        // hidden dialogs, so quick work would otherwise finish unstopped.
        setProgressDelay(0);
        setFileDialogHook(
            [this](FileDialogKind, const QString &, const QString &, const QString &) { return chosenPath; });
    }
    void cleanup()
    {
        // The hook, the delay and the clock outlive a test, and the hook captures this object, so
        // they are put back first. The database is closed before its directory is deleted, since
        // an open file can't be removed on every platform.
        setFileDialogHook(nullptr);
        setProgressDelay(500);
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        delete dir;
    }

    // The first page shows at once, a late one when asked for, and only the pages looked at are painted.
    void longListShowsPagesAsScrolled()
    {
        insertOrders(12000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answers;
        answers.push([](QDialog *d) {
            auto *dialog = qobject_cast<TablePreviewDialog *>(d);
            QVERIFY(dialog);
            TablePreview *view = dialog->preview();
            const TablePages &pages = dialog->tablePages();
            // Painting happens in later passes of the event loop, so it is waited for and not read
            // straight away.
            QTRY_VERIFY(!view->paintedPages().isEmpty());
            QCOMPARE(view->paintedPages().first(), 0);
            const int count = view->pageCount();
            // More than 200 pages for 12000 rows means fewer than 60 rows a page on average,
            // enough pages to tell painting on demand from painting them all.
            QVERIFY(count > 200);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pageCount"))->text(),
                     QStringLiteral("/ %1 页").arg(count));
            // Newest first: page 1 starts with the last order, the last page ends with the first.
            QCOMPARE(pages.pageRows(0).first().first(), orderNo(12000));
            // The box counts pages from 1, the view from 0: entering 250 shows page index 249.
            dialog->findChild<QSpinBox *>(QStringLiteral("pageBox"))->setValue(count);
            QTRY_VERIFY(view->paintedPages().contains(count - 1));
            QCOMPARE(view->currentPage(), count - 1);
            const TableRows last = pages.pageRows(count - 1);
            QCOMPARE(last.last().first(), orderNo(1));
            // Rows count from 0 with the newest first, so row r holds order 12000 - r. If the last
            // page began at row 11970, its first order would be 30.
            QCOMPARE(last.first().first(), orderNo(12000 - pages.firstRow(count - 1)));
            // Scrolling up a page paints the page before, with the rows before.
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - view->viewport()->height());
            QTRY_VERIFY(view->paintedPages().contains(count - 2));
            // The row just before the last page: with that page beginning at row 11970, this is
            // row 11969, order 31. A gap or a repeated row between the two pages would fail here.
            QCOMPARE(pages.pageRows(count - 2).last().first(), orderNo(12000 - pages.firstRow(count - 1) + 1));
            // Nothing between was read or painted.
            for (const int painted : view->paintedPages())
                QVERIFY2(painted < 3 || painted >= count - 3, qPrintable(QString::number(painted)));
            // Closes the preview without printing, which lets the click below return and leaves
            // the log without a print entry.
            d->reject();
        });
        button(&page, QStringLiteral("打印"))->click();
        QTRY_VERIFY(answers.idle());
        QCOMPARE(answers.seen.value(0).title, QStringLiteral("打印预览 - 服务收银单"));
        QCOMPARE(testutil::logCount(QStringLiteral("打印数据")), 0);
    }

    // What is typed in the zoom box: a percentage with or without its sign, anything else leaves the zoom.
    void typedZoom_data()
    {
        QTest::addColumn<QString>("typed");
        // -1 stands for input that must leave the zoom as it was.
        QTest::addColumn<int>("percent");
        QTest::newRow("with sign") << QStringLiteral("150%") << 150;
        QTest::newRow("without") << QStringLiteral(" 75 ") << 75;
        QTest::newRow("letters") << QStringLiteral("abc") << -1;
        QTest::newRow("zero") << QStringLiteral("0") << -1;
        QTest::newRow("negative") << QStringLiteral("-50%") << -1;
        QTest::newRow("huge, held to 500%") << QStringLiteral("100000") << 500;
    }
    void typedZoom()
    {
        QFETCH(QString, typed);
        QFETCH(int, percent);
        TableRows rows;
        for (int n = 0; n < 6000; ++n)
            rows.append({orderNo(n)});
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        TablePreviewDialog dialog(&printer, {QStringLiteral("单号")}, tableSource(rows), QStringLiteral("表"), nullptr);
        dialog.show();
        // The fitting zooms depend on the size the window really gets, so nothing is measured
        // before it is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const qreal before = dialog.preview()->zoom();
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("zoomBox"));
        box->setEditText(typed);
        // setEditText doesn't raise editingFinished, which Qt sends on Return or loss of focus, so
        // the test sends it by hand.
        emit box->lineEdit()->editingFinished();
        const qreal expected = percent < 0 ? before : percent / 100.0;
        // Compared as whole percentages, because the starting zoom may be any fraction: 0.634
        // counts as 63.
        QCOMPARE(qRound(dialog.preview()->zoom() * 100), qRound(expected * 100));
        // Holds for refused input too: after "abc" the box must show the zoom in force, not the
        // letters.
        QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(qRound(expected * 100)));
        // A landscape sheet in this window: the whole page is held by its height, narrower than its width.
        button(&dialog, QStringLiteral("适合宽度"))->click();
        const qreal width = dialog.preview()->zoom();
        button(&dialog, QStringLiteral("适合页面"))->click();
        QVERIFY(dialog.preview()->zoom() < width);
        QCOMPARE(box->currentText(), QStringLiteral("%1%").arg(qRound(dialog.preview()->zoom() * 100)));
    }

    // 打印 in the preview prints what Qt's preview printed for the same rows, page for page.
    void printMatchesTheOldPath()
    {
        if (!havePdfText())
            QSKIP("needs pdftotext");
        insertOrders(900);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const QStringList headers{QStringLiteral("单号"), QStringLiteral("单据日期"), QStringLiteral("客户/会员"),
                                  QStringLiteral("金额")};
        // Both paths are given these same rows, headers and title, so a difference in the text can
        // come only from the printing.
        TableRows rows;
        for (int n = 900; n >= 1; --n)
            rows.append(
                {orderNo(n), QStringLiteral("2024-05-17"), QStringLiteral("客户%1").arg(n), QString::number(n)});
        const QString old = dir->filePath(QStringLiteral("old.pdf"));
        printThroughQtPreview(headers, tableSource(rows), old);
        const QString ours = dir->filePath(QStringLiteral("ours.pdf"));
        {
            // The inner scope destroys the dialog and the printer before the file is read, so
            // nothing still holds the PDF open.
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setOutputFileName(ours);
            TablePreviewDialog dialog(&printer, headers, tableSource(rows), QStringLiteral("服务收银单数据报表"),
                                      nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            testutil::ModalAnswerer answers;
            answers.accept(); // the print dialog, its printer already writing to the file
            button(&dialog, QStringLiteral("打印"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        const QString expected = pdfText(old);
        // Two failed readings would both be empty and compare equal. This and the page 2 check
        // make sure there is real text, running over more than one page.
        QVERIFY(expected.contains(QStringLiteral("共 900 条记录")));
        QVERIFY(expected.contains(QStringLiteral("第 2 / ")));
        QCOMPARE(pdfText(ours), expected);
    }

    // A long list printed and written to PDF from the preview: every page the preview counts, every row.
    void longListPrintsAndExportsFromThePreview()
    {
        if (!havePdfText())
            QSKIP("needs pdftotext");
        insertOrders(6000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const TableSource source = page.outputSource();
        const QString printed = dir->filePath(QStringLiteral("printed.pdf"));
        chosenPath = dir->filePath(QStringLiteral("exported.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFileName(printed);
        TablePreviewDialog dialog(&printer, page.headers(), source, QStringLiteral("服务收银单"), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Taken before any output; the page numbers in the printed file are held against it.
        const int pages = dialog.preview()->pageCount();
        testutil::ModalAnswerer answers;
        answers.accept(); // 导出成功
        // The export has to leave the preview open and usable, as the same dialog prints next.
        button(&dialog, QStringLiteral("导出PDF"))->click();
        QCOMPARE(answers.seen.value(0).title, QStringLiteral("导出成功"));
        answers.accept(); // the print dialog
        button(&dialog, QStringLiteral("打印"))->click();
        QVERIFY(answers.idle());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString text = pdfText(printed);
        // arg fills both places marked %1, so 150 pages looks for 第 150 / 150 页. The next check
        // makes sure that no page 151 follows.
        QVERIFY(text.contains(QStringLiteral("第 %1 / %1 页").arg(pages)));
        QVERIFY(!text.contains(QStringLiteral("第 %1 / ").arg(pages + 1)));
        QVERIFY(text.contains(QStringLiteral("共 6000 条记录")));
        qsizetype at = 0;
        // Tries every seventh order, from 6000 down to exactly 1 (6000 - 857 * 7). Each search
        // begins at the previous hit, so the orders must also come in descending sequence.
        for (int n = 6000; n >= 1; n -= 7) {
            at = text.indexOf(orderNo(n), at);
            QVERIFY2(at >= 0, qPrintable(orderNo(n)));
        }
        const QString exported = pdfText(chosenPath);
        QVERIFY(exported.contains(orderNo(1)) && exported.contains(orderNo(6000)));
        QVERIFY(exported.contains(QStringLiteral("共 6000 条记录")));
    }

    // Printing stopped half way from its progress dialog: no half document, the preview still open and not
    // closed as printed (which is what the print is logged by).
    void printStoppedHalfWay()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' print dialog takes native printers only, and this one writes a PDF");
#endif
        TableRows rows;
        for (int n = 6000; n >= 1; --n)
            rows.append({orderNo(n), QStringLiteral("客户%1").arg(n)});
        const QString printed = dir->filePath(QStringLiteral("printed.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFileName(printed);
        TablePreviewDialog dialog(&printer, {QStringLiteral("单号"), QStringLiteral("客户")}, tableSource(rows),
                                  QStringLiteral("表"), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        testutil::ModalAnswerer answers;
        answers.accept(); // the print dialog
        HalfWayStopper stopper;
        button(&dialog, QStringLiteral("打印"))->click();
        // Shows that the print dialog did come up and was accepted, so it was the progress dialog
        // that stopped the printing.
        QVERIFY(answers.idle());
        QVERIFY(stopper.stoppedAt >= 500);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(!QFileInfo::exists(printed));
    }

    // Cancelled half way, a workbook export leaves no file behind; a finished one reads back whole.
    void workbookStoppedOrFinished()
    {
        insertOrders(30000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        chosenPath = dir->filePath(QStringLiteral("orders.xlsx"));
        {
            // The inner scope ends the stopper before the second export, which it would cancel as
            // well.
            HalfWayStopper stopper;
            testutil::ModalAnswerer answers;
            page.exportData();
            QVERIFY(stopper.stoppedAt >= 500);
            // No answer was queued and no dialog was seen: a cancelled export ends without a
            // message.
            QCOMPARE(answers.seen.size(), 0);
        }
        // The pattern takes in longer names that begin with orders, so a leftover working file
        // would show up as well as the workbook itself.
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("orders*")}, QDir::Files), QStringList());
        QCOMPARE(testutil::logCount(QStringLiteral("导出数据")), 0);

        testutil::ModalAnswerer answers;
        answers.accept();
        page.exportData();
        QCOMPARE(answers.seen.value(0).title, QStringLiteral("导出成功"));
        const xlsxread::Sheet sheet = xlsxread::readSheet(chosenPath);
        // Skips only when unzip is the thing lacking. If it is there and the sheet still can't be
        // read, the check below fails the test.
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip");
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, orderNo(30000));
        // The data begins in row 3, so 30000 orders end in row 30000 + 2 = 30002, and row 30003
        // has to be empty.
        QCOMPARE(sheet.cells.value(QStringLiteral("A30002")).text, orderNo(1));
        // Read as a number: the amount must be stored as a numeric cell, not as text.
        QCOMPARE(sheet.cells.value(QStringLiteral("D30002")).number, 1.0);
        QVERIFY(!sheet.cells.contains(QStringLiteral("A30003")));
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.partial")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestPrintPreview)
#include "test_printpreview.moc"
