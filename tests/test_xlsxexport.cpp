// Excel workbooks read back cell by cell: numbers as numbers with two decimals, dates as dates, codes and
// formulas as text, the title lines, the bold frozen header, the totals row, the widths; a stopped or failed
// write leaves no file; every table exported as a workbook of its own.
#include "engine/datafile/maintenance.h"
#include "engine/output/xlsxoutput.h"
#include "tests/enginetestutil.h"
#include "tests/xlsxread.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// Writes workbooks with the exporter, reads them back through an independent reader and compares
// single cells, from hand-made tables up to a whole database. Cell addresses follow from the
// layout: title lines come first, then the header, then the data, so with one title line the first
// data row is row 3. Reading back needs the unzip tool; where it is missing a test is skipped, but
// with unzip present an unreadable workbook is a failure. Writes go to a temporary folder made
// anew for each test, which lets the tests compare its complete file list.
const char *fixture = R"({"app": {"id": "xl", "name": "表格"}, "modules": [{"id": "sale", "name": "销售/单据",
  "fields": [{"k": "no", "n": "单号"}, {"k": "day", "n": "日期", "t": "date"}, {"k": "amt", "n": "金额", "t": "money"},
             {"k": "phone", "n": "手机号"}]}, {"id": "empty", "name": "空表", "fields": [{"k": "x"}]}]})";

} // namespace

class TestXlsxExport : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Builds a path inside the current test's folder and creates nothing.
    QString file(const QString &name) const { return dir->filePath(name); }

private slots:
    // Runs for each data row as well, so one row's workbook is gone before the next row checks the
    // folder. reset deletes the old folder together with its files.
    void init() { dir.reset(new QTemporaryDir); }

    // Each row gives a column header, the kind asked for and the text handed in, then the kind,
    // value and number format expected from the file. An empty format stands for the general one.
    void cellsKeepTheirKind_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readKind");
        QTest::addColumn<QString>("readValue");
        QTest::addColumn<QString>("format");
        // Kinds travel through the table as int and are cast back in the test.
        const int number = int(SheetCellKind::Number);
        const int guess = int(SheetCellKind::Guess);
        const int text = int(SheetCellKind::Text);
        const int date = int(SheetCellKind::Date);
        const int dateTime = int(SheetCellKind::DateTime);
        // Currency sign, space and thousands comma are dropped: "¥ 1,280.50" is stored as 1280.5,
        // and the format 0.00 shows both decimals again.
        QTest::newRow("money as shown") << "金额" << number << "¥ 1,280.50"
                                        << "number"
                                        << "1280.5"
                                        << "0.00";
        QTest::newRow("negative") << "金额" << number << "-3"
                                  << "number"
                                  << "-3"
                                  << "0.00";
        // A text that is no number is kept as it is, even in a number column, so nothing typed is
        // lost.
        QTest::newRow("number column, word") << "数量" << number << "约三"
                                             << "text"
                                             << "约三"
                                             << "";
        QTest::newRow("date") << "日期" << date << "2026-03-07"
                              << "date"
                              << "2026-03-07 00:00:00"
                              << "yyyy-mm-dd";
        // February has no 30th day. The text is kept and must not roll over into March.
        QTest::newRow("no such date") << "日期" << date << "2026-02-30"
                                      << "text"
                                      << "2026-02-30"
                                      << "";
        QTest::newRow("date and time") << "时间" << dateTime << "2026-03-07 09:30:15"
                                       << "date"
                                       << "2026-03-07 09:30:15"
                                       << "yyyy-mm-dd hh:mm:ss";
        // Missing seconds are filled with zero, and the format is the same as for a full time.
        QTest::newRow("minutes only") << "时间" << dateTime << "2026-03-07 21:05"
                                      << "date"
                                      << "2026-03-07 21:05:00"
                                      << "yyyy-mm-dd hh:mm:ss";
        // As a number this would lose its last zero; the text kind keeps "12.50" as written.
        QTest::newRow("text stays text") << "备注" << text << "12.50"
                                         << "text"
                                         << "12.50"
                                         << "";
        // Stored as text, the entry is shown and not calculated when the workbook is opened.
        QTest::newRow("formula is text") << "备注" << text << "=1+1"
                                         << "text"
                                         << "=1+1"
                                         << "";
        QTest::newRow("report sum") << "实收" << guess << "88.5"
                                    << "number"
                                    << "88.5"
                                    << "0.00";
        QTest::newRow("report date") << "营业日" << guess << "2026-01-31"
                                     << "date"
                                     << "2026-01-31 00:00:00"
                                     << "yyyy-mm-dd";
        // Under Guess, digits alone do not make a number: this phone number and the card number
        // below stay text, while the sum 88.5 above becomes a number.
        QTest::newRow("report phone") << "手机号" << guess << "13800001111"
                                      << "text"
                                      << "13800001111"
                                      << "";
        QTest::newRow("report card number") << "会员卡号" << guess << "10086"
                                            << "text"
                                            << "10086"
                                            << "";
        // As a number 007 would turn into 7.
        QTest::newRow("leading zero") << "排名" << guess << "007"
                                      << "text"
                                      << "007"
                                      << "";
        QTest::newRow("report word") << "状态" << guess << "已完成"
                                     << "text"
                                     << "已完成"
                                     << "";
        // XML 1.0 does not allow 0x01 and 0x1B, so they have to be left out for the workbook to be
        // readable. 0x7F is dropped as well, and the tab is kept, which leaves "abc", a tab and
        // "d".
        QTest::newRow("control characters") << "备注" << text
                                            << QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0x1B) +
                                                   QChar(0x7F) + QStringLiteral("c\td")
                                            << "text"
                                            << "abc\td"
                                            << "";
    }

    void cellsKeepTheirKind()
    {
        QFETCH(QString, header);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, readKind);
        QFETCH(QString, readValue);
        QFETCH(QString, format);
        SheetLayout layout;
        // The second title line is empty and takes up no row: the header is still expected in row
        // 2.
        layout.titleLines = {QStringLiteral("澜庭 · 营业日报（2026-03-01 至 2026-03-07）"), QString()};
        layout.kinds = {SheetCellKind::Text, SheetCellKind(kind)};
        const QString path = file(QStringLiteral("one.xlsx"));
        // The second data row has no value in the tested column, to see below what becomes of an
        // empty cell.
        QVERIFY(writeXlsxFileFrom(path, {QStringLiteral("序号"), header},
                                  tableSource({{QStringLiteral("1"), text}, {QStringLiteral("2"), QString()}}),
                                  layout));
        const xlsxread::Sheet sheet = xlsxread::readSheet(path);
        // A skip needs both a failed read and a missing unzip; otherwise the check that follows
        // reports the failure.
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, layout.titleLines.first());
        QVERIFY(sheet.cells.value(QStringLiteral("A1")).bold);
        QCOMPARE(sheet.cells.value(QStringLiteral("B2")).text, header);
        QVERIFY(sheet.cells.value(QStringLiteral("B2")).bold);
        // The title row and the header row stay in view while scrolling.
        QCOMPARE(sheet.frozenRows, 2);
        const xlsxread::Cell cell = sheet.cells.value(QStringLiteral("B3"));
        QCOMPARE(cell.kind, readKind);
        // Compared according to the kind read back: dates as a full timestamp, so a plain date
        // must come out at midnight, numbers as doubles, and the rest as text.
        if (readKind == QLatin1String("date"))
            QCOMPARE(cell.when().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), readValue);
        else if (readKind == QLatin1String("number"))
            QCOMPARE(cell.number, readValue.toDouble());
        else
            QCOMPARE(cell.text, readValue);
        // A reader's "General" means that no format was set, which the table writes as an empty
        // one.
        QCOMPARE(cell.format == QLatin1String("General") ? QString() : cell.format, format);
        QVERIFY(!cell.bold);
        // The row number "1" was given as Text and must not become a number.
        QCOMPARE(sheet.cells.value(QStringLiteral("A3")).kind, QStringLiteral("text"));
        // An empty value writes no cell at all, not a cell with empty text.
        QVERIFY(!sheet.cells.contains(QStringLiteral("B4")));
        // The finished workbook is the sole file left, so nothing temporary remains beside it.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("one.xlsx")});
    }

    // The layout names no kinds here, yet the sum still has to arrive as a number. Title, header
    // and two data rows put the totals in row 4; row 3 must stay plain.
    void totalsRowIsBoldAndWidthsFollowThePage()
    {
        SheetLayout layout;
        layout.titleLines = {QStringLiteral("技师业绩")};
        layout.lastRowIsTotals = true;
        layout.widths = {200, 70};
        const QString path = file(QStringLiteral("sum.xlsx"));
        QVERIFY(writeXlsxFileFrom(path, {QStringLiteral("技师"), QStringLiteral("业绩")},
                                  tableSource({{QStringLiteral("小王"), QStringLiteral("100")},
                                               {QStringLiteral("合计"), QStringLiteral("100")}}),
                                  layout));
        const xlsxread::Sheet sheet = xlsxread::readSheet(path);
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        QCOMPARE(sheet.frozenRows, 2);
        QVERIFY(!sheet.cells.value(QStringLiteral("B3")).bold);
        QCOMPARE(sheet.cells.value(QStringLiteral("A4")).text, QStringLiteral("合计"));
        QVERIFY(sheet.cells.value(QStringLiteral("A4")).bold);
        QCOMPARE(sheet.cells.value(QStringLiteral("B4")).kind, QStringLiteral("number"));
        QVERIFY(sheet.cells.value(QStringLiteral("B4")).bold);
        QCOMPARE(sheet.cells.value(QStringLiteral("B4")).format, QStringLiteral("0.00"));
        // The page widths 200 and 70 stand at about 2.86 to 1. Asking for more than 2.5 leaves
        // room for rounding and padding.
        QVERIFY2(sheet.widths.value(1) > 2.5 * sheet.widths.value(2),
                 qPrintable(QString::number(sheet.widths.value(1))));
    }

    void largeTableIsReadInPiecesAndAStopLeavesNothing()
    {
        // More than two pieces of 2000, so at least three calls are needed to fetch the rows.
        const qint64 total = 4500;
        qint64 handed = 0;
        int biggestPiece = 0;
        TableSource source;
        source.rows = total;
        // The position lives outside the source, so the rewind lets the same source serve a second
        // write from row 0.
        source.rewind = [&handed] { handed = 0; };
        // Hands out at most count rows and goes on where the last call stopped. After the last row
        // it returns an empty piece.
        source.next = [&](int count) {
            TableRows rows;
            for (; handed < total && rows.size() < count; ++handed)
                rows.append({QString::number(handed), QStringLiteral("%1.25").arg(handed)});
            biggestPiece = qMax(biggestPiece, int(rows.size()));
            return rows;
        };
        const QString path = file(QStringLiteral("big.xlsx"));
        SheetLayout layout;
        layout.kinds = {SheetCellKind::Text, SheetCellKind::Number};
        QVERIFY(writeXlsxFileFrom(path, {QStringLiteral("行"), QStringLiteral("值")}, source, layout));
        // The writer may not ask for the whole table at once: this bound keeps memory use
        // independent of the table's length.
        QVERIFY(biggestPiece <= 2000);
        const xlsxread::Sheet sheet = xlsxread::readSheet(path);
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        // Without title lines the header is row 1 and row number n of the source lands in row n +
        // 2. The last one, 4499, is therefore in row 4501 with the value 4499.25.
        QCOMPARE(sheet.cells.value(QStringLiteral("B4501")).number, 4499.25);
        // Two header cells plus 2 x 4500 data cells make 9002, so no row is lost or doubled where
        // two pieces meet.
        QCOMPARE(sheet.cells.size(), 2 + 2 * int(total));

        const QString stopped = file(QStringLiteral("stopped.xlsx"));
        // The callback is told how many rows are done and returns false from 2000 on, which stops
        // the write partway. A stop counts as failure in the return value.
        QVERIFY(!writeXlsxFileFrom(stopped, {QStringLiteral("行"), QStringLiteral("值")}, source, layout,
                                   [](qint64 done, qint64) { return done < 2000; }));
        QVERIFY(!QFileInfo::exists(stopped));
        // The earlier workbook is untouched, and no partly written file is left under another name
        // either.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("big.xlsx")});
        // The target's folder does not exist, so the write has to report failure.
        QVERIFY(!writeXlsxFileFrom(file(QStringLiteral("no/such/folder.xlsx")), {QStringLiteral("行")},
                                   tableSource({{QStringLiteral("1")}}), layout));
    }

    void everyTableAsAWorkbook()
    {
        // The fixture has two modules, of which just the first gets a row. The schema is set
        // before the database is opened, as the tables come from it.
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The phone number begins with a zero, which would be lost if it were exported as a
        // number.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_sale(f_no,f_day,f_amt,f_phone) VALUES"
                                       "('NO001','2026-03-07',128.5,'013900001111')")));
        const QString out = dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // One file for two tables: the one without rows is not exported.
        QCOMPARE(exportAllTables(out, {}, TableFileFormat::Xlsx), 1);
        // The slash in the module's name cannot stand in a file name and becomes an underscore.
        // The title in A1 carries the same changed name.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("sale_销售_单据.xlsx")});
        const xlsxread::Sheet sheet = xlsxread::readSheet(out + QStringLiteral("/sale_销售_单据.xlsx"));
        if (!sheet.ok && !xlsxread::unzipAvailable())
            QSKIP("reading the workbook back needs unzip, which this system lacks");
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("销售_单据"));
        QMap<QString, QString> columns;
        for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it) {
            // Picks the header cells in row 2: "B2" has two characters and ends in 2, while "A12"
            // is longer and is passed over. This covers columns A to Z.
            if (it.key().endsWith(QLatin1Char('2')) && it.key().size() == 2)
                columns.insert(it.value().text, it.key().left(1));
        }
        // Looks a value up by its column name, so the test does not depend on the column order. An
        // unknown name finds no cell, and the comparison fails.
        auto at = [&](const QString &column) { return sheet.cells.value(columns.value(column) + QLatin1Char('3')); };
        QCOMPARE(at(QStringLiteral("f_amt")).kind, QStringLiteral("number"));
        QCOMPARE(at(QStringLiteral("f_amt")).number, 128.5);
        QCOMPARE(at(QStringLiteral("f_day")).kind, QStringLiteral("date"));
        QCOMPARE(at(QStringLiteral("f_day")).when().date(), QDate(2026, 3, 7));
        QCOMPARE(at(QStringLiteral("f_phone")).text, QStringLiteral("013900001111"));
        QCOMPARE(at(QStringLiteral("f_no")).text, QStringLiteral("NO001"));
        // The export as a whole is logged once, not once per table.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导出全部数据'")), 1);
        // Closed here because no other test in this class opens a database. It has to happen
        // before the folder holding it is deleted.
        testutil::closeDatabase();
    }
};

// Writing and reading workbooks needs no windows, so the tests run without a display.
QTEST_GUILESS_MAIN(TestXlsxExport)
#include "test_xlsxexport.moc"
