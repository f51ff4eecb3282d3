// The report centre: date range, statement variables, column order, result table and output guards, and the
// page laid out in the main window on a 1366 x 768 desk screen.
#include "engine/base/background.h"
#include "engine/base/clock.h"
#include "engine/base/fonts.h"
#include "tests/testutil.h"
#include "ui/reports/reportpage.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTableView>

using testutil::buttonWithText;
using testutil::logCount;

namespace {

// Drives the report page through its own list, date editors, buttons, keys and table, over a small
// schema of eleven reports. A new page starts its first report by itself, so the tests wait with
// settle() before they go on; runReport() then selects a row, clicks and waits again. Results are
// read from the page's accessors and the table's model. A hook stands in for file dialogs and
// ModalAnswerer answers message boxes, so no click waits for a person. main() sets up the screen
// before the application exists, because the layout test depends on its size.
const char *fixture = R"({
  "app": {"id": "rp", "name": "报表测试"},
  "modules": [{"id": "orders", "name": "订单", "fields": [{"k": "no"}, {"k": "date", "t": "date"}, {"k": "amount", "t": "money"}]}],
  "reports": [
    {"n": "区间", "sql": "SELECT :from AS zb, :to AS za, :today AS zc"},
    {"n": "经办人业绩排行", "sql": "SELECT '张三' AS 经办人, 3 AS 单据数, 12.5 AS 业绩金额", "note": "按金额"},
    {"n": "自定义列", "sql": "SELECT 1 AS b, 2 AS a", "cols": ["第一", "第二"]},
    {"n": "空", "sql": "SELECT * FROM m_orders WHERE 1=0"},
    {"n": "状态", "sql": "SELECT '已完成' AS s, '使用中' AS t, 7 AS n, NULL AS x"},
    {"n": "宽", "sql": "SELECT 1 AS a, 2 AS b, 3 AS c", "cols": ["甲乙", "一二三四五六七八九十", "尾"]},
    {"n": "店名", "sql": "SELECT :shop AS s, :to AS t"},
    {"sql": "SELECT nothing FROM nowhere"},
    {"n": "多行/合计", "sql": "SELECT * FROM (SELECT '甲' AS 经办人, 2 AS 单据数, 10.25 AS 业绩金额, 0.5 AS 达成率, NULL AS 备注 UNION ALL SELECT '乙', 3, 5, 0.25, '无') WHERE :from<=:to"},
    {"n": "首列求和", "sql": "SELECT 1 AS 数量, 'a' AS 名 UNION ALL SELECT 2, 'b'"},
    {"n": "技师钟数与提成", "sql": "SELECT '吴子豪' AS 上钟技师, 0 AS 轮钟, 1 AS 点钟, 1 AS 加钟, 240 AS 服务分钟",
     "note": "按统计区间统计各技师已下钟的轮钟、点钟与加钟；点钟率 = 点钟 ÷（轮钟 + 点钟），加钟率 = 加钟 ÷（轮钟 + 点钟）；提成取点钟提成与业绩提成之和，作废与退款的单据不计提成，每日营业小时数取门店设置"}
  ]
})";

// The text form in which the dates come back from :from, :to and :today, so expected rows can be
// built from dates.
QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Brings widgets with different parents into one coordinate system. The second argument must be a
// real ancestor of the first, as mapTo() requires.
QRect rectIn(const QWidget *child, const QWidget *ancestor)
{
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

} // namespace

// QTest calls init() before each test and each data row. The folder lives as long as the object,
// so the tests write their output under different names in it.
class TestReportPage : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // The statement runs on a worker thread; its result is shown once it is in.
    static void settle(const ReportPage &page) { QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 10000); }

    // The row is the position in the fixture's reports, counted from 0: 3 is the empty report, 7
    // the failing one and 8 the one with totals. A timeout inside settle() records a failure but
    // returns only from settle(), so the caller still runs on.
    void runReport(ReportPage &page, int row)
    {
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(row);
        buttonWithText(&page, QStringLiteral("生成报表"))->click();
        settle(page);
    }

    // Taken before and after a test to see which result files came and went.
    static QStringList scratchFiles()
    {
        return QDir(DATA_DIR()).entryList({APP_ID() + QStringLiteral(".db.report-*")}, QDir::Files);
    }

private slots:
    void init()
    {
        // Put back for each test, since withoutReportsNothingRuns() swaps the schema for one
        // without reports.
        testutil::useSchema(fixture);
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The tests compare exact log counts, so they have to start from zero.
        execSql(QStringLiteral("DELETE FROM sys_logs"));
        // A shop name left by another test would go in front of the titles that
        // outputsUseTheLastResult() expects.
        setCfg(QStringLiteral("shop_name"), QString());
        // A test that fails half-way leaves its hook installed, with references to locals that are
        // gone.
        setFileDialogHook({});
    }

    void defaultRangeEndsOnTheProgramsToday()
    {
        // Set before the page is built, because the constructor fills in the range and starts the
        // first report.
        setNowForTests(QDateTime(QDate(2031, 3, 4), QTime(10, 0)));
        ReportPage page(nullptr);
        settle(page);
        // The real clock returns before the comparisons: a failing QCOMPARE leaves the function at
        // once and would hand the false date to later tests.
        setNowForTests(QDateTime());
        QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("toDate"))->date(), QDate(2031, 3, 4));
        // The range counts both ends: 4 March less 29 days is 3 February, which makes 30 days.
        QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("fromDate"))->date(), QDate(2031, 2, 3));
    }

    void firstReportRunsWithDefaultRange()
    {
        ReportPage page(nullptr);
        settle(page);
        const QDate today = QDate::currentDate();
        QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("fromDate"))->date(), today.addDays(-29));
        QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("toDate"))->date(), today);
        QCOMPARE(page.findChild<QListWidget *>(QStringLiteral("reportList"))->currentRow(), 0);
        // Columns in the statement's order: zb (:from), za (:to), zc (:today).
        QCOMPARE(page.resultRows(), (QList<QStringList>{{day(today.addDays(-29)), day(today), day(today)}}));
        QCOMPARE(page.resultHeaders(), (QStringList{QStringLiteral("zb"), QStringLiteral("za"), QStringLiteral("zc")}));
        QCOMPARE(page.statusText(), QStringLiteral("区间 · 共 1 行 · 数据来自本地数据库，可导出或打印"));
        // One entry for the run the page started by itself; init() had emptied the log.
        QCOMPARE(logCount(QStringLiteral("生成报表")), 1);
    }

    void withoutReportsNothingRuns()
    {
        // Replaces the schema from init() before the page is built, so its list is empty.
        testutil::useSchema(R"({"app": {"id": "rp"}, "modules": []})");
        ReportPage page(nullptr);
        settle(page);
        QCOMPARE(page.findChild<QListWidget *>(QStringLiteral("reportList"))->count(), 0);
        QCOMPARE(page.statusText(), QStringLiteral("请选择左侧报表并点击「生成报表」"));
        // With nothing selected the click leaves the hint in place and writes no log entry.
        buttonWithText(&page, QStringLiteral("生成报表"))->click();
        QCOMPARE(page.statusText(), QStringLiteral("请选择左侧报表并点击「生成报表」"));
        QCOMPARE(logCount(QStringLiteral("生成报表")), 0);
    }

    void rangeIsSubstitutedAfterTheVariables()
    {
        ReportPage page(nullptr);
        settle(page);
        page.findChild<QDateEdit *>(QStringLiteral("fromDate"))->setDate(QDate(2025, 3, 1));
        page.findChild<QDateEdit *>(QStringLiteral("toDate"))->setDate(QDate(2025, 3, 30));
        runReport(page, 0);
        // The last column stays at the real today: :today does not follow the chosen range.
        QCOMPARE(page.resultRows().first(),
                 (QStringList{QStringLiteral("2025-03-01"), QStringLiteral("2025-03-30"), day(QDate::currentDate())}));

        // Text inserted for :shop is not searched again for :to.
        setCfg(QStringLiteral("shop_name"), QStringLiteral("店:to名"));
        // Replacing :shop first and :to afterwards in the same text would turn the name into
        // 店2025-03-30名.
        runReport(page, 6);
        QCOMPARE(page.resultRows().first(), (QStringList{QStringLiteral("店:to名"), QStringLiteral("2025-03-30")}));
    }

    // The columns come out as the statement lists them, not sorted by name; `cols` renames them in that order.
    void columnsInStatementOrder()
    {
        ReportPage page(nullptr);
        settle(page);
        runReport(page, 1);
        QCOMPARE(page.resultHeaders(),
                 (QStringList{QStringLiteral("经办人"), QStringLiteral("单据数"), QStringLiteral("业绩金额")}));
        // The amount 12.5 is shown as 12.50, while the count stays a plain 3.
        QCOMPARE(page.resultRows().first(),
                 (QStringList{QStringLiteral("张三"), QStringLiteral("3"), QStringLiteral("12.50")}));
        // The report's note takes the place of the general closing text that the first report
        // shows.
        QCOMPARE(page.statusText(), QStringLiteral("经办人业绩排行 · 共 1 行 · 按金额"));
        auto *table = page.findChild<QTableView *>(QStringLiteral("reportTable"));
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("经办人"));
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("张三"));
        QCOMPARE(table->model()->index(0, 0).data(Qt::UserRole).toInt(), 0);
        // longNoteAndToolbarFitTheWindow() counts on this height when it asks for room for eight
        // rows.
        QCOMPARE(table->rowHeight(0), 32);
        // A single row has nothing to add up.
        QVERIFY(page.resultTotals().isEmpty());
        QCOMPARE(table->model()->rowCount(), 1);

        runReport(page, 2);
        // The statement names its columns b and a. Sorting them by name would put the value 2
        // under the first heading.
        QCOMPARE(page.resultHeaders(), (QStringList{QStringLiteral("第一"), QStringLiteral("第二")}));
        QCOMPARE(page.resultRows().first(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    // Number columns are added up under the rows (rates are not); the totals go out with the rows.
    void totalsRow()
    {
        testutil::ModalAnswerer answerer;
        ReportPage page(nullptr);
        settle(page);
        runReport(page, 8);
        QCOMPARE(page.resultHeaders(),
                 (QStringList{QStringLiteral("经办人"), QStringLiteral("单据数"), QStringLiteral("业绩金额"),
                              QStringLiteral("达成率"), QStringLiteral("备注")}));
        // 2 + 3 makes 5 and 10.25 + 5 makes 15.25. The rate column holds numbers as well but stays
        // blank, and so does the remark column.
        QCOMPARE(page.resultTotals(), (QStringList{QStringLiteral("合计"), QStringLiteral("5"), QStringLiteral("15.25"),
                                                   QString(), QString()}));
        // The first 13 characters end with the row count; the general text after it is not of
        // interest here.
        QCOMPARE(page.statusText().left(13), QStringLiteral("多行/合计 · 共 2 行"));
        auto *table = page.findChild<QTableView *>(QStringLiteral("reportTable"));
        // The model shows the totals as a third row, at index 2, below the two rows of the result.
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(2, 0).data().toString(), QStringLiteral("合计"));
        QCOMPARE(table->model()->index(2, 2).data().toString(), QStringLiteral("15.25"));
        QVERIFY(table->model()->index(2, 2).data(Qt::FontRole).value<QFont>().bold());

        const QString csv = dir.filePath(QStringLiteral("t.csv"));
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) { return csv; });
        // The answer is queued before the click, because the message box opens inside click() and
        // holds it until it is answered.
        answerer.accept();
        buttonWithText(&page, QStringLiteral("导出CSV"))->click();
        // The hook refers to the local path, so it is removed before that path goes out of scope.
        setFileDialogHook({});
        QVERIFY(testutil::fileBytes(csv).endsWith(
            testutil::textModeBytes(QStringLiteral("\"合计\",\"5\",\"15.25\",\"\",\"\"\n").toUtf8())));

        // A sum in the first column keeps its caption beside it.
        runReport(page, 9);
        // 1 + 2 makes 3, and caption and sum share the cell because there is no text column before
        // it.
        QCOMPARE(page.resultTotals(), (QStringList{QStringLiteral("合计 3"), QString()}));
    }

    // Printed and PDF titles name the shop and, for reports over the range, the period.
    void printTitleCarriesPeriodAndShop()
    {
        setCfg(QStringLiteral("shop_name"), QStringLiteral("澜庭店"));
        testutil::ModalAnswerer answerer;
        ReportPage page(nullptr);
        settle(page);
        page.findChild<QDateEdit *>(QStringLiteral("fromDate"))->setDate(QDate(2025, 3, 1));
        page.findChild<QDateEdit *>(QStringLiteral("toDate"))->setDate(QDate(2025, 3, 30));
        // This statement uses :from and :to only in its condition, and that is enough to bring the
        // period into the title.
        runReport(page, 8);
        // Rejecting closes the preview without printing.
        answerer.reject();
        buttonWithText(&page, QStringLiteral("打印"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.at(0).title,
                 QStringLiteral("打印预览 - 澜庭店 · 多行/合计（2025-03-01 至 2025-03-30）"));

        QString suggested;
        // The empty path stands for a cancelled dialog: the suggested name is kept and no file is
        // written.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &name, const QString &) {
            suggested = name;
            return QString();
        });
        buttonWithText(&page, QStringLiteral("PDF"))->click();
        setFileDialogHook({});
        // The slash in the report's name becomes an underscore, as a file name cannot hold it; the
        // preview title above keeps it. More text follows the last underscore, so only the start
        // is compared.
        QVERIFY2(suggested.startsWith(QStringLiteral("澜庭店 · 多行_合计（2025-03-01 至 2025-03-30）_")),
                 qPrintable(suggested));

        // Without the range in its statement a report has no period in its title.
        runReport(page, 1);
        answerer.reject();
        buttonWithText(&page, QStringLiteral("打印"))->click();
        // Index 1 is the second preview. It is right only because the cancelled PDF showed no
        // message box.
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("打印预览 - 澜庭店 · 经办人业绩排行"));
    }

    void keys()
    {
        ReportPage page(nullptr);
        settle(page);
        page.resize(1100, 700);
        page.show();
        // Shortcuts work only in an active window, so the page is shown and waited for before the
        // first key.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(buttonWithText(&page, QStringLiteral("生成报表"))->toolTip().contains(QStringLiteral("F5")));
        QVERIFY(buttonWithText(&page, QStringLiteral("打印"))->toolTip().contains(QStringLiteral("Ctrl+P")));
        QVERIFY(buttonWithText(&page, QStringLiteral("导出CSV"))->toolTip().contains(QStringLiteral("Ctrl+E")));
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(1);
        QTest::keyClick(&page, Qt::Key_F5);
        settle(page);
        QCOMPARE(page.resultHeaders().first(), QStringLiteral("经办人"));

        QString caption;
        // Records the caption and cancels, which is enough to know that the key reached the
        // export.
        setFileDialogHook([&](FileDialogKind, const QString &c, const QString &, const QString &) {
            caption = c;
            return QString();
        });
        QTest::keyClick(&page, Qt::Key_E, Qt::ControlModifier);
        setFileDialogHook({});
        QCOMPARE(caption, QStringLiteral("导出数据"));
        testutil::ModalAnswerer answerer;
        answerer.reject();
        QTest::keyClick(&page, Qt::Key_P, Qt::ControlModifier);
        // The answerer was made after the export, so the preview is the only box it can have seen.
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(answerer.seen.at(0).title.startsWith(QStringLiteral("打印预览 - ")));
    }

    void emptyResultClearsTheStoredResult()
    {
        testutil::ModalAnswerer answerer;
        ReportPage page(nullptr);
        settle(page);
        // There must be an earlier result, or finding none after the next run would prove nothing.
        QVERIFY(!page.resultRows().isEmpty());
        const int logged = logCount(QStringLiteral("生成报表"));
        runReport(page, 3);
        QVERIFY(page.resultRows().isEmpty());
        QVERIFY(page.resultHeaders().isEmpty());
        auto *table = page.findChild<QTableView *>(QStringLiteral("reportTable"));
        QCOMPARE(table->model()->rowCount(), 0);
        // The headings go too, so the table does not keep the columns of the earlier report.
        QCOMPARE(table->model()->columnCount(), 0);
        QCOMPARE(page.statusText(), QStringLiteral("空：当前区间暂无数据"));
        // A run without rows writes no log entry.
        QCOMPARE(logCount(QStringLiteral("生成报表")), logged);

        for (const QString &command : {QStringLiteral("导出CSV"), QStringLiteral("打印"), QStringLiteral("PDF")}) {
            // One answer per click, as each command shows its own box instead of putting out the
            // earlier rows.
            answerer.accept();
            buttonWithText(&page, command)->click();
        }
        QCOMPARE(answerer.seen.size(), 3);
        for (const auto &seen : std::as_const(answerer.seen)) {
            QCOMPARE(seen.title, QStringLiteral("提示"));
            QCOMPARE(seen.text, QStringLiteral("请先生成报表"));
        }

        // A failing statement shows like an empty result.
        testutil::WarningCatcher warnings;
        runReport(page, 7);
        // This report has no name, so the text begins with the colon that would follow it.
        QCOMPARE(page.statusText(), QStringLiteral("：当前区间暂无数据"));
        // The page shows a failure and an empty result alike; only the logged warning tells them
        // apart.
        QCOMPARE(warnings.sqlErrors(), 1);
    }

    void onlyDoubleClickRuns()
    {
        ReportPage page(nullptr);
        settle(page);
        page.resize(1100, 700);
        page.show();
        // The item's rectangle is used as a click target, so the list has to be laid out on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *list = page.findChild<QListWidget *>(QStringLiteral("reportList"));
        list->setCurrentRow(1);
        // Selecting another row leaves the first report's result in place.
        QCOMPARE(page.resultHeaders().first(), QStringLiteral("zb"));
        const QPoint at = list->visualItemRect(list->item(1)).center();
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // Asked straight after the click, before the event loop could bring in a result and hide a
        // run that had started.
        QVERIFY(!page.isRunning());
        QCOMPARE(page.resultHeaders().first(), QStringLiteral("zb"));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        settle(page);
        QCOMPARE(page.resultHeaders().first(), QStringLiteral("经办人"));
    }

    void headerWidthsAndStatusColours()
    {
        ReportPage page(nullptr);
        settle(page);
        auto *table = page.findChild<QTableView *>(QStringLiteral("reportTable"));
        runReport(page, 5);
        QCOMPARE(table->columnWidth(0), 110);
        // The two-character heading gets 110 pixels and the ten-character one 130.
        QCOMPARE(table->columnWidth(1), 130);

        runReport(page, 4);
        // s, t, n, x
        QCOMPARE(page.resultRows().first(),
                 (QStringList{QStringLiteral("已完成"), QStringLiteral("使用中"), QStringLiteral("7"), QString()}));
        QCOMPARE(table->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(QStringLiteral("#16A34A")));
        // No colour from the model means the table's usual one: neither this status text nor a
        // plain number is tinted.
        QVERIFY(!table->model()->index(0, 1).data(Qt::ForegroundRole).isValid());
        QVERIFY(!table->model()->index(0, 2).data(Qt::ForegroundRole).isValid());
    }

    // While a report runs the page shows the result before it; a run asked for again before it came back
    // is dropped, and every result's scratch file goes with the result.
    void aLaterRunReplacesAnEarlierOne()
    {
        // Files that are already there are not this test's, so later counts are compared with this
        // list.
        const QStringList before = scratchFiles();
        {
            // The page lives in its own block, so that it can be destroyed while a report is
            // running.
            ReportPage page(nullptr);
            settle(page);
            QCOMPARE(page.resultHeaders().first(), QStringLiteral("zb"));
            auto *list = page.findChild<QListWidget *>(QStringLiteral("reportList"));
            list->setCurrentRow(1);
            buttonWithText(&page, QStringLiteral("生成报表"))->click();
            // No events are handled between the click and these checks, so the result cannot have
            // been shown yet, however fast the worker is.
            QVERIFY(page.isRunning());
            QCOMPARE(page.statusText(), QStringLiteral("经办人业绩排行：正在生成…"));
            QCOMPARE(page.resultHeaders().first(), QStringLiteral("zb"));
            list->setCurrentRow(2);
            buttonWithText(&page, QStringLiteral("生成报表"))->click();
            settle(page);
            // Leaves time for a late result of the dropped run to arrive; if the page took it, the
            // headings below would be wrong.
            QTest::qWait(100);
            QCOMPARE(page.resultHeaders(), (QStringList{QStringLiteral("第一"), QStringLiteral("第二")}));
            // The first report and the last one are logged; the dropped run is not.
            QCOMPARE(logCount(QStringLiteral("生成报表")), 2);
            // One more than before: the result on show keeps its file, while those of the first
            // and the dropped run are gone.
            QCOMPARE(scratchFiles().size(), before.size() + 1);
            // The rows are the shop's: readable by its owner alone, as the database is (on Windows, which
            // has no such modes, the file inherits the data folder's rights).
#ifndef Q_OS_WIN
            for (const QString &name : scratchFiles()) {
                // Keeps only the group and other bits, so the owner's own rights do not matter to
                // the check.
                const QFile::Permissions others =
                    QFileInfo(QDir(DATA_DIR()).filePath(name)).permissions() &
                    (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
                QVERIFY2(others == QFile::Permissions(), qPrintable(name));
            }
#endif
            // A page closed while its report runs leaves nothing behind either.
            list->setCurrentRow(1);
            // Not followed by settle(): the block ends here and destroys the page in the middle of
            // the run.
            buttonWithText(&page, QStringLiteral("生成报表"))->click();
        }
        // The worker may outlast the page, so the files are compared only after it has finished
        // and the event loop has had a moment for the clean-up.
        waitForBackgroundWork();
        QTest::qWait(100);
        QCOMPARE(scratchFiles(), before);
    }

    void outputsUseTheLastResult()
    {
        testutil::ModalAnswerer answerer;
        ReportPage page(nullptr);
        settle(page);
        runReport(page, 1);
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        QStringList suggested;
        // Both exports use this hook. The filter tells them apart, and the names are appended in
        // click order: CSV first, PDF second.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &name, const QString &filter) {
            suggested.append(name);
            return filter.contains(QStringLiteral("csv")) ? csv : pdf;
        });
        // The selection changes, the stored result does not.
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(2);
        answerer.accept();
        buttonWithText(&page, QStringLiteral("导出CSV"))->click();
        answerer.accept();
        buttonWithText(&page, QStringLiteral("PDF"))->click();
        setFileDialogHook({});

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding. Headings are written without quotes, values with them.
        QCOMPARE(file.readAll(), testutil::textModeBytes(
                                     QByteArray("\xEF\xBB\xBF") +
                                     QStringLiteral("经办人,单据数,业绩金额\n\"张三\",\"3\",\"12.50\"\n").toUtf8()));
        QVERIFY(suggested.at(0).startsWith(QStringLiteral("报表_")));
        // The title belongs to the stored result, not to whatever is selected now.
        QVERIFY2(suggested.at(1).startsWith(QStringLiteral("经办人业绩排行_")), qPrintable(suggested.at(1)));
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        // The signature at the start of a PDF file shows that a document was written and not just
        // an empty file.
        QVERIFY(pdfFile.read(4) == "%PDF");
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("导出成功"));
    }

    void screenIsTheDeskScreen()
    {
        // If the screen description from main() were not read, the layout test would measure on
        // some other screen without saying so.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1366, 768));
    }

    // In the main window, maximised and at its least size: a long note is read whole under the table, which
    // keeps its room, and the range editors and buttons show their text in full, all inside the page.
    void longNoteAndToolbarFitTheWindow_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("maximised") << true;
        QTest::newRow("least window") << false;
    }
    void longNoteAndToolbarFitTheWindow()
    {
        QFETCH(bool, maximised);
        QTemporaryDir own;
        testutil::openDatabase(own);
        // Declared before the window, so it runs after the window is destroyed: first the window
        // goes, then the database is closed, then its folder is removed.
        const auto closing = qScopeGuard([] { testutil::closeDatabase(); });
        MainWindow w;
        if (maximised) {
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
        } else {
            w.showNormal();
            // The least size the window allows, where the note wraps most and the toolbar has the
            // least room.
            w.resize(w.minimumSize());
        }
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.findChild<QPushButton *>(QStringLiteral("reportShortcut"))->click();
        auto *content = w.findChild<QStackedWidget *>(QStringLiteral("content"));
        // The cast gives null if the button led to another page, and the next check catches that.
        auto *page = dynamic_cast<ReportPage *>(content->currentWidget());
        QVERIFY(page && page->isVisible());
        settle(*page);
        runReport(*page, 10);
        QVERIFY(page->statusText().startsWith(QStringLiteral("技师钟数与提成 · 共 1 行 · 按统计区间")));
        // The new status text changes the label's height, so pending layout events are handled
        // before anything is measured.
        QCoreApplication::processEvents();
        // What of the page can be seen: the window's content area.
        const QRect inside = rectIn(content, &w) & w.rect();
        // Gives an empty text when the widget lies wholly inside, otherwise its place and size for
        // the failure message. The 1 is added because QRect's right() and bottom() name the last
        // pixel inside.
        auto shown = [&](const QWidget *widget) {
            const QRect r = rectIn(widget, &w);
            return inside.contains(r) ? QString()
                                      : QStringLiteral("%1 (%2,%3 %4x%5) outside %6x%7")
                                            .arg(widget->objectName())
                                            .arg(r.x())
                                            .arg(r.y())
                                            .arg(r.width())
                                            .arg(r.height())
                                            .arg(inside.right() + 1)
                                            .arg(inside.bottom() + 1);
        };

        QLabel *info = nullptr;
        // The label is found by its text, which is why the report must have finished before.
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->text() == page->statusText())
                info = label;
        }
        QVERIFY(info && info->isVisible());
        QVERIFY2(shown(info).isEmpty(), qPrintable(shown(info)));
        // The whole text, broken into lines at the label's width, has the height the label was given.
        const QFontMetrics metrics(info->font());
        const QRect text = info->contentsRect();
        // The note must be wider than one line, or the height check below would hold without any
        // wrapping.
        QVERIFY(metrics.horizontalAdvance(info->text()) > text.width());
        // The 10000 pixels only leave room to grow downwards; the width decides where the lines
        // break.
        const QRect needed = metrics.boundingRect(QRect(0, 0, text.width(), 10000), Qt::TextWordWrap, info->text());
        QVERIFY2(needed.height() <= text.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(text.height())));

        auto *table = page->findChild<QTableView *>(QStringLiteral("reportTable"));
        QVERIFY2(shown(table).isEmpty(), qPrintable(shown(table)));
        QVERIFY(rectIn(table, &w).bottom() < rectIn(info, &w).top());
        // 8 × 32 is 256 pixels: eight rows stay visible however many lines the note takes.
        QVERIFY2(table->viewport()->height() >= 8 * 32, qPrintable(QString::number(table->viewport()->height())));

        QWidget *toolbar = buttonWithText(page, QStringLiteral("生成报表"))->parentWidget();
        QVERIFY2(shown(toolbar).isEmpty(), qPrintable(shown(toolbar)));
        const QList<QWidget *> tools = toolbar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // Keeps the loop from passing on a toolbar that is nearly empty.
        QVERIFY(tools.size() >= 8);
        for (QWidget *tool : tools) {
            // A hidden widget takes no part in the layout, so its geometry says nothing.
            if (!tool->isVisible())
                continue;
            const QString what = tool->objectName() + QLatin1Char(' ') + QString::number(tool->width());
            QVERIFY2(toolbar->rect().contains(tool->geometry()), qPrintable(what));
            // Below the width of its size hint a button or date editor would cut off its text.
            QVERIFY2(tool->width() >= tool->sizeHint().width(), qPrintable(what));
        }
    }
};

int main(int argc, char *argv[])
{
    // A desk screen of 1366 x 768 instead of the offscreen platform's default.
    QTemporaryDir screens;
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    // Without the file the wanted screen cannot be set up, so the program ends before any test.
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1366, "height": 768,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing writes out the buffered text, so the platform finds the whole description when it
    // reads the file.
    config.close();
    // The platform splits its options at colons, as in a drive letter: the file is named from its folder.
    const QString started = QDir::currentPath();
    QDir::setCurrent(screens.path());
    // Has to be set before QApplication is made, since its constructor loads the platform and with
    // it the screen.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    QApplication app(argc, argv);
    // The relative file name has been used by now, so paths given on the command line count from
    // the starting folder again.
    QDir::setCurrent(started);
    // The program's own look: its style, fonts and style sheet decide how wide things are.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
    setupFonts();
    testutil::useSchema(fixture);
    app.setStyleSheet(appStyle());
    TestReportPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_reportpage.moc"
