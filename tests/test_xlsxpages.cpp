// The list page and the report centre write Excel workbooks through their export command: the page's
// columns typed by their fields and sized as the grid shows them, the report's title with its period and
// its totals row.
#include "tests/modulefixture.h"
#include "tests/xlsxread.h"
#include "ui/reports/reportpage.h"
#include "ui/widgets/prompts.h"

#include <QListWidget>
#include <QtTest>

using namespace fixture;

namespace {

// The query needs no tables: two literal rows joined by UNION ALL give every run the same data.
// Its columns become A to E of the sheet, so a changed order breaks the cell checks below. The
// phone numbers are quoted to make them text, the amounts 10.25 and 5 add up to 15.25, and :from
// puts the start of the period in the last column.
const char *reportSchema =
    R"({"app": {"id": "rx", "name": "报表"}, "modules": [{"id": "o", "name": "单", "fields": [{"k": "x"}]}],
  "reports": [{"n": "业绩", "sql": "SELECT '甲' AS 技师, '13800001111' AS 手机号, 2 AS 单数, 10.25 AS 业绩, :from AS 起 UNION ALL SELECT '乙', '13900002222', 3, 5, :from"}]})";

} // namespace

class TestXlsxPages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, also after a failed one. The hooks capture
    // locals of the test by reference, so one left installed would refer to variables that are
    // gone.
    void cleanup() { setFileDialogHook({}); }

    void listPageWritesTypedCells()
    {
        FixtureDatabase database;
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
                                       "VALUES('DJ0001','2026-03-07','王女士',188,2,'现金','已结账')")));
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("orders.xlsx"));
        QString filter;
        // Stands in for the save dialog: it answers with the test's path and keeps the offered
        // filter for the check below.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &f) {
            filter = f;
            return path;
        });
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answerer;
        // The answer is queued before the export, because a modal dialog holds up exportData()
        // until the answerer's timer closes it.
        answerer.accept();
        page.exportData();
        QVERIFY(filter.contains(QStringLiteral("*.xlsx")));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("导出成功"));
        const xlsxread::Sheet sheet = xlsxread::readSheet(path);
        // Skips only when the tool is missing. With unzip present, a workbook that cannot be read
        // goes on to the next check and fails there.
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        QVERIFY(sheet.ok);
        // Row 1 holds the title and row 2 the headings, both frozen, so the inserted order stands
        // in row 3.
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("服务收银单"));
        QCOMPARE(sheet.frozenRows, 2);
        QCOMPARE(sheet.cells.value(QStringLiteral("D2")).text, QStringLiteral("金额"));
        QVERIFY(sheet.cells.value(QStringLiteral("D2")).bold);
        QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("DJ0001"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B3")).kind, QStringLiteral("date"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B3")).when().date(), QDate(2026, 3, 7));
        QCOMPARE(sheet.cells.value(QStringLiteral("C3")).text, QStringLiteral("王女士"));
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).kind, QStringLiteral("number"));
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).number, 188.0);
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).format, QStringLiteral("0.00"));
        QCOMPARE(sheet.cells.value(QStringLiteral("E3")).number, 2.0);
        QCOMPARE(sheet.cells.value(QStringLiteral("F3")).text, QStringLiteral("现金"));
        // 单号 is 155 pixels wide in the grid, 单据日期 110.
        QVERIFY(sheet.widths.value(1) > sheet.widths.value(2));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导出数据'")), 1);
    }

    void reportWritesTitleAndTotals()
    {
        QTemporaryDir dir;
        testutil::useSchema(reportSchema);
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setCfg(QStringLiteral("shop_name"), QStringLiteral("澜庭店"));
        ReportPage page(nullptr);
        // The page's query may still be running once the constructor has returned, so the row
        // count means nothing until it stops. The macro keeps events going meanwhile and gives up
        // after 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 10000);
        QCOMPARE(page.resultRowCount(), 2);
        const QString path = dir.filePath(QStringLiteral("r.xlsx"));
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        testutil::ModalAnswerer answerer;
        answerer.accept();
        // The button is found by its caption, so a reworded caption has to be changed here too.
        // Whatever the caption says, the file read back below is a workbook.
        testutil::buttonWithText(&page, QStringLiteral("导出CSV"))->click();
        const xlsxread::Sheet sheet = xlsxread::readSheet(path);
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        QVERIFY(sheet.ok);
        const QString title = sheet.cells.value(QStringLiteral("A1")).text;
        QVERIFY2(title.startsWith(QStringLiteral("澜庭店 · 业绩（")) && title.contains(QStringLiteral(" 至 ")),
                 qPrintable(title));
        // A phone number is all digits but must stay text, while the count beside it in column C
        // must be a number.
        QCOMPARE(sheet.cells.value(QStringLiteral("B3")).kind, QStringLiteral("text"));
        QCOMPARE(sheet.cells.value(QStringLiteral("C3")).kind, QStringLiteral("number"));
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).number, 10.25);
        QCOMPARE(sheet.cells.value(QStringLiteral("E3")).kind, QStringLiteral("date"));
        QCOMPARE(sheet.cells.value(QStringLiteral("A5")).text, QStringLiteral("合计"));
        QVERIFY(sheet.cells.value(QStringLiteral("A5")).bold);
        // The sum of the two rows: 10.25 + 5 = 15.25.
        QCOMPARE(sheet.cells.value(QStringLiteral("D5")).number, 15.25);
        QVERIFY(sheet.cells.value(QStringLiteral("D5")).bold);
        // Title, headings, two data rows and totals fill rows 1 to 5; nothing may follow.
        QVERIFY(!sheet.cells.contains(QStringLiteral("A6")));
        testutil::closeDatabase();
    }
};

QTEST_MAIN(TestXlsxPages)
#include "test_xlsxpages.moc"
