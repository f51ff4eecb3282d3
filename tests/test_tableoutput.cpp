// Table output: CSV files, PDF text, the print preview and the HTML document; the module page's export and print.
#include "tests/modulefixture.h"

#include "engine/base/config.h"
#include "engine/base/fonts.h"
#include "engine/output/tableoutput.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tableexport.h"
#include "ui/widgets/tableprint.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace fixture;

namespace {

// Opened without text mode, so the bytes come back exactly as on disk and can be compared with the
// output of textModeBytes. A file that can't be opened gives an empty array, the same as an empty
// file, so compare the result with something that isn't empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Local date as it stands in the suggested file names. It is read when the check runs, so the
// export being checked has to happen on the same day.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Counts by action alone, whatever module the entry belongs to. logCount is also given the module
// title; using both shows that an entry exists for that module and for no other.
int logEntries(const QString &action)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action=%1").arg(q(action)));
}

} // namespace

// QTest runs initTestCase once, then init and cleanup around each test function and each data row,
// so every case gets a new folder. No test opens a real file dialog: the hook set in init answers
// with chosenPath and records what was asked. Message boxes are answered by a local ModalAnswerer,
// whose answers must be queued before the call that opens the box, since that call blocks until
// the box closes.
class TestTableOutput : public QObject
{
    Q_OBJECT

private:
    // Owned here: created in init, deleted in cleanup. Deleting it also removes the folder with
    // everything the test wrote.
    QTemporaryDir *dir = nullptr;
    // Answer of the file dialog hook; empty stands for a cancelled dialog. init doesn't reset it,
    // so a test that reaches the dialog must set or clear it first.
    QString chosenPath;
    // The three asked texts hold the arguments of the latest dialog call only. They survive from
    // one test to the next, so they mean something only after an export in the same test.
    QString askedCaption;
    QString askedName;
    QString askedFilter;

private slots:
    void initTestCase()
    {
        // As start-up does: the screen font is "Microsoft YaHei UI", printed text asks for "Microsoft YaHei".
        setupFonts();
        QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
    }

    // If the real Microsoft YaHei is installed, Qt takes it directly and the substitution never
    // comes into play; without WenQuanYi there is nothing to map to. Both cases are skipped, not
    // failed.
    void printFontMapsToWenQuanYi()
    {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QStringLiteral("Microsoft YaHei")) ||
            !families.contains(QStringLiteral("WenQuanYi Micro Hei")))
            QSKIP("needs WenQuanYi Micro Hei without Microsoft YaHei");
        // value(0) turns a missing substitution into an empty string and so into a readable
        // mismatch. Lower case on both sides makes the check independent of how the table spells
        // the name.
        QCOMPARE(QFont::substitutes(QStringLiteral("Microsoft YaHei")).value(0).toLower(),
                 QStringLiteral("wenquanyi micro hei"));
        // The line above reads only the substitution table; QFontInfo reports the family Qt really
        // picked for the request.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Microsoft YaHei"))).family(), QStringLiteral("WenQuanYi Micro Hei"));
        if (families.contains(QStringLiteral("Noto Sans CJK SC")))
            QCOMPARE(QFont::substitutes(QStringLiteral("Microsoft YaHei UI")).value(0).toLower(),
                     QStringLiteral("noto sans cjk sc"));
    }

    void init()
    {
        dir = new QTemporaryDir();
        setUp(*dir);
        // The lambda captures this and reads chosenPath when the dialog is asked for, so a test
        // may change the path between two exports. The dialog kind is ignored.
        setFileDialogHook(
            [this](FileDialogKind, const QString &caption, const QString &suggested, const QString &filter) {
                askedCaption = caption;
                askedName = suggested;
                askedFilter = filter;
                return chosenPath;
            });
    }
    // Also runs after a failed or skipped test. The hook goes first because it points into this
    // object, and the database is closed before the folder is deleted, as Windows refuses to
    // remove a file that is still open.
    void cleanup()
    {
        setFileDialogHook(nullptr);
        testutil::closeDatabase();
        delete dir;
    }

    // Each row gives a cell and the exact bytes expected for it, outer quotes included. Two rules
    // meet here: quotes inside a cell are doubled, and a cell starting with =, +, -, @, tab or
    // carriage return gets an apostrophe unless the whole text is a number.
    void csvQuoting_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("张三") << QStringLiteral("\"张三\"").toUtf8();
        // A null string still has to come out as a pair of quotes, not as nothing between the
        // commas.
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("number") << QStringLiteral("12") << QByteArray("\"12\"");
        QTest::newRow("comma") << QStringLiteral("1,200") << QByteArray("\"1,200\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QByteArray("\"a\"\"b\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
        // Text a spreadsheet would run as a formula gets an apostrophe; numbers stay as they are.
        QTest::newRow("formula") << QStringLiteral("=1+2") << QByteArray("\"'=1+2\"");
        // Both rules at once: the apostrophe goes in front of the equals sign, inside the outer
        // quotes, and the two quotes around x are each doubled.
        QTest::newRow("link") << QStringLiteral("=HYPERLINK(\"x\")") << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("plus text") << QStringLiteral("+x") << QByteArray("\"'+x\"");
        QTest::newRow("minus text") << QStringLiteral("-") << QByteArray("\"'-\"");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("\"'@SUM(A1)\"");
        QTest::newRow("tab") << QStringLiteral("\tx") << QByteArray("\"'\tx\"");
        QTest::newRow("carriage return") << QStringLiteral("\rx") << QByteArray("\"'\rx\"");
        // A cell that already reads '=x gets a second apostrophe. Otherwise it would be written
        // exactly like the cell =x, and the two could no longer be told apart.
        QTest::newRow("apostrophe before formula") << QStringLiteral("'=x") << QByteArray("\"''=x\"");
        QTest::newRow("apostrophe alone kept") << QStringLiteral("'abc") << QByteArray("\"'abc\"");
        // The counterpart of the lone minus above: the first character is the same, but -12.5
        // reads as a number and must stay one, so no apostrophe is added.
        QTest::newRow("negative number") << QStringLiteral("-12.5") << QByteArray("\"-12.5\"");
        QTest::newRow("signed number") << QStringLiteral("+3") << QByteArray("\"+3\"");
        // Only the start of the text counts; an equals sign further on is harmless to a
        // spreadsheet.
        QTest::newRow("formula later") << QStringLiteral("a=1") << QByteArray("\"a=1\"");
    }
    // The tested cell sits in the first column with a fixed x after it, so a wrongly closed quote
    // would also spoil the second field. Header texts are expected as they are, without quotes,
    // while data cells are always quoted.
    void csvQuoting()
    {
        QFETCH(QString, cell);
        QFETCH(QByteArray, written);
        const QString path = dir->filePath(QStringLiteral("q.csv"));
        QVERIFY(writeCsvFile(path, {QStringLiteral("名,称"), QStringLiteral("b")}, {{cell, QStringLiteral("x")}}));
        // The expected file is the UTF-8 byte order mark, the header line and one data line. The
        // whole of it passes through textModeBytes, so the line break inside a cell is converted
        // like those at the line ends.
        const QByteArray expected = testutil::textModeBytes(
            QByteArray("\xEF\xBB\xBF") + QStringLiteral("名,称,b\n").toUtf8() + written + QByteArray(",\"x\"\n"));
        QCOMPARE(readAll(path), expected);
    }

    // Four exports share one answerer, so the index into seen keeps rising: 0 for the full table,
    // 1 for the empty one, none for the cancelled one, 2 for the failure. An accept is queued only
    // for exports that show a box; one left over would answer a later box.
    void exportCsvAsksWritesAndReports()
    {
        chosenPath = dir->filePath(QStringLiteral("out.csv"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        exportTableCsv({QStringLiteral("a")}, tableSource({{QStringLiteral("1")}, {QStringLiteral("2")}}),
                       QStringLiteral("客户/会员档案清单"), nullptr);
        QCOMPARE(askedCaption, QStringLiteral("导出数据"));
        // The title's slash can't be part of a file name and becomes an underscore; the date and
        // the extension are appended.
        QCOMPARE(askedName, QStringLiteral("客户_会员档案清单_") + today() + QStringLiteral(".csv"));
        QCOMPARE(askedFilter, QStringLiteral("CSV 文件 (*.csv)"));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("导出成功"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("已导出 2 条记录到：\n") + chosenPath);
        // The byte order mark and the header are separate literals on purpose. A hex escape takes
        // every hex digit that follows, so with the a in the same literal the last escape would be
        // read as \xBFa.
        QCOMPARE(readAll(chosenPath), testutil::textModeBytes(QByteArray("\xEF\xBB\xBF"
                                                                         "a\n\"1\"\n\"2\"\n")));

        // Zero rows: BOM and header only.
        answerer.accept();
        exportTableCsv({QStringLiteral("a"), QStringLiteral("b")}, tableSource({}), QStringLiteral("空"), nullptr);
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("已导出 0 条记录到：\n") + chosenPath);
        QCOMPARE(readAll(chosenPath), testutil::textModeBytes(QByteArray("\xEF\xBB\xBF"
                                                                         "a,b\n")));

        // Cancelled: nothing written, nothing said.
        chosenPath.clear();
        exportTableCsv({QStringLiteral("a")}, tableSource({{QStringLiteral("1")}}), QStringLiteral("x"), nullptr);
        // Still 2: the cancelled export opened no box of its own.
        QCOMPARE(answerer.seen.size(), 2);

        // A file that cannot be written.
        chosenPath = dir->filePath(QStringLiteral("no/such/folder/out.csv"));
        answerer.accept();
        exportTableCsv({QStringLiteral("a")}, tableSource({{QStringLiteral("1")}}), QStringLiteral("x"), nullptr);
        QCOMPARE(answerer.seen.at(2).title, QStringLiteral("导出失败"));
        QCOMPARE(answerer.seen.at(2).text, QStringLiteral("无法写入文件"));
    }

    // The folder in the path doesn't exist, so the file can't be created. The same title and text
    // as for a failed CSV are expected, and no success message.
    void pdfThatCannotBeWrittenIsReportedAsAFailure()
    {
        chosenPath = dir->filePath(QStringLiteral("no/such/folder/out.pdf"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        exportTablePdf({QStringLiteral("a")}, tableSource({{QStringLiteral("1")}}), QStringLiteral("x"), nullptr);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("导出失败"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("无法写入文件"));
        QVERIFY(!QFileInfo::exists(chosenPath));
    }

    // Reads the PDF back with pdftotext, because a page can look right while its text layer holds
    // other characters, which breaks searching and copying.
    void pdfTextLayerHoldsTheChineseTexts()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        chosenPath = dir->filePath(QStringLiteral("out.pdf"));
        const QStringList headers{QStringLiteral("单号"), QStringLiteral("金额"), QStringLiteral("用户"),
                                  QStringLiteral("支付方式"), QStringLiteral("项目")};
        const TableRows rows{{QStringLiteral("DJ001"), QStringLiteral("¥ 12.50"), QStringLiteral("户主"),
                              QStringLiteral("会员卡余额"), QStringLiteral("目录")}};
        testutil::ModalAnswerer answerer;
        answerer.accept();
        exportTablePdf(headers, tableSource(rows), QStringLiteral("收支/金额报表"), nullptr);
        QCOMPARE(askedCaption, QStringLiteral("导出PDF"));
        QCOMPARE(askedName, QStringLiteral("收支_金额报表_") + today() + QStringLiteral(".pdf"));
        QCOMPARE(askedFilter, QStringLiteral("PDF 文件 (*.pdf)"));
        // value(0) gives an empty entry when no box was shown, so the test fails with a comparison
        // where first() on an empty list would stop the program.
        QCOMPARE(answerer.seen.value(0).text, QStringLiteral("PDF 已保存到：\n") + chosenPath);
        QVERIFY(readAll(chosenPath).startsWith("%PDF"));

        QProcess process;
        // The final dash sends the text to standard output instead of a file.
        process.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), chosenPath, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // On the page the title keeps its slash, unlike in the file name checked above. The
        // printer's name and the row count come from the page's own lines, not from the arguments.
        for (const QString &expected :
             headers + rows.first() +
                 QStringList{QStringLiteral("收支/金额报表"), QStringLiteral("打印人：系统管理员"),
                             QStringLiteral("共 1 条记录")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in: ") + text));
        // U+2F00 to U+2FDF holds the Kangxi radicals, which look like ordinary characters but have
        // other codes: 用 is U+7528, its radical twin U+2F64. Fonts may share one glyph between the
        // two, and the text layer can then name the wrong one. This loop covers the whole page,
        // not only the texts listed above.
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2F00 || c.unicode() > 0x2FDF,
                     qPrintable(QStringLiteral("Kangxi radical in ") + text));
    }

    // Checks the printed module in two ways: as an image, to see that the file renders and lies in
    // landscape, and as text, to see that cells of one row stay on one line.
    void modulePdfRendersAsAPage()
    {
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftoppm.isEmpty() || pdftotext.isEmpty())
            QSKIP("poppler-utils are not installed");
        insertOrders(25);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const QString path = dir->filePath(QStringLiteral("orders.pdf"));
        QVERIFY(writePdfFile(path, page.headers(), page.allRows(), QStringLiteral("服务收银单")));
        // 40 dpi is enough, since only the proportions are looked at. With -singlefile only one
        // page is rendered and the name gets no page number, so the result is page.png.
        QCOMPARE(
            QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                         QStringLiteral("-singlefile"), path, dir->filePath(QStringLiteral("page"))}),
            0);
        QImage image(dir->filePath(QStringLiteral("page.png")));
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > image.height()); // landscape
        QProcess text;
        // -layout keeps the columns side by side. Without it the text may come out cell by cell,
        // and the patterns below, which expect a row in column order, wouldn't match.
        text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString layout = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(layout.contains(QStringLiteral("服务收银单")));
        QVERIFY(QRegularExpression(QStringLiteral("单号\\s+单据日期\\s+客户/会员\\s+金额")).match(layout).hasMatch());
        // Order 25 carries its number in the document number, the customer name and the amount, so
        // a match shows that the cells belong to the same row.
        QVERIFY(
            QRegularExpression(QStringLiteral("DJ000025\\s+2024-05-17\\s+客户25\\s+¥ 25.00")).match(layout).hasMatch());
        QVERIFY(layout.contains(QStringLiteral("共 25 条记录")));
    }

    // A table over several pages: each page starts with the header row and ends with its number.
    void everyPageRepeatsTheHeaderAndItsNumber()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        TableRows rows;
        // Padding to four digits keeps any number from being part of another: DJ0001 isn't found
        // in DJ0010, whereas DJ1 would be found in DJ10. The search for rows per page below
        // depends on it.
        for (int i = 1; i <= 160; ++i)
            rows.append({QStringLiteral("DJ%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i)});
        const QString path = dir->filePath(QStringLiteral("long.pdf"));
        // Collects each progress value. Returning true from the callback lets the writing go on.
        QList<qint64> seen;
        QVERIFY(writePdfFile(path, {QStringLiteral("单号"), QStringLiteral("客户名称")}, rows, QStringLiteral("长表"),
                             [&seen](qint64 done, qint64) {
                                 seen.append(done);
                                 return true;
                             }));
        // Returns the text of a single page by passing the same number as first and last page. A
        // page past the end gives an empty string.
        auto pageText = [&](int page) {
            QProcess process;
            process.start(pdftotext,
                          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
                           QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
            process.waitForFinished(30000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        // Progress is expected once more than there are pages, starting from nothing done: three
        // pages would report 0, 1, 2, 3. So the count less one is the number of pages, and the
        // last value must agree with it.
        const int pages = int(seen.size()) - 1;
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QCOMPARE(seen.last(), qint64(pages));
        QStringList found;
        for (int page = 1; page <= pages; ++page) {
            const QString text = pageText(page);
            QVERIFY2(text.contains(QStringLiteral("客户名称")),
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(text)));
            // The text layer keeps the characters of "第 n / m 页", not always its narrow spaces.
            const QRegularExpression number(QStringLiteral("第\\s*%1\\s*/\\s*%2\\s*页").arg(page).arg(pages));
            QVERIFY2(number.match(text).hasMatch(), qPrintable(text));
            for (const QStringList &row : rows) {
                if (text.contains(row.first()))
                    found.append(row.first());
            }
        }
        // Every row is printed once: none lost at a page break, none twice.
        QCOMPARE(found.size(), rows.size());
        // Asking for one page more than reported must give nothing; otherwise the file would have
        // more pages than the progress claimed.
        QVERIFY(pageText(pages + 1).isEmpty());
    }

    // A CSV written from a source in pieces is the CSV of the rows; stopped part way, an older file of the
    // same name stays as it was and nothing half-written is left beside it.
    void csvFromASourceAndStopped()
    {
        TableRows rows;
        for (int i = 1; i <= 4500; ++i)
            rows.append({QStringLiteral("R%1").arg(i), QStringLiteral("a\"b,%1").arg(i)});
        const QString whole = dir->filePath(QStringLiteral("whole.csv"));
        const QString pieces = dir->filePath(QStringLiteral("pieces.csv"));
        QVERIFY(writeCsvFile(whole, {QStringLiteral("号"), QStringLiteral("值")}, rows));
        // Same headers and rows as above, but through a source and with an empty progress
        // callback. The cells hold a quote and a comma, so escaping has to agree between the two
        // ways too.
        QVERIFY(writeCsvFileFrom(pieces, {QStringLiteral("号"), QStringLiteral("值")}, tableSource(rows), {}));
        QFile a(whole), b(pieces);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        // The callback returns false once 2000 or more rows are done. With 4500 rows there is work
        // left at that point, so the call has to report failure.
        QVERIFY(!writeCsvFileFrom(pieces, {QStringLiteral("号")}, tableSource(rows),
                                  [](qint64 done, qint64) { return done < 2000; }));
        b.seek(0);
        a.seek(0);
        QCOMPARE(b.readAll(), a.readAll());
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.partial")}, QDir::Files), QStringList());
    }

    // Stopping a PDF part way leaves no file.
    void stoppedPdfLeavesNothing()
    {
        TableRows rows;
        for (int i = 1; i <= 160; ++i)
            rows.append({QString::number(i)});
        const QString path = dir->filePath(QStringLiteral("stopped.pdf"));
        // Progress 0 is accepted and 1 refused, so writing stops after the first page, while the
        // 160 rows still need more. The result is false and the path must not exist afterwards.
        QVERIFY(!writePdfFile(path, {QStringLiteral("号")}, rows, QStringLiteral("表"),
                              [](qint64 done, qint64) { return done < 1; }));
        QVERIFY(!QFileInfo::exists(path));
    }

    void printPreviewShowsTheTable()
    {
        testutil::ModalAnswerer answerer;
        int pages = 0;
        QSize size;
        // Runs while the preview is open, since its widgets can't be examined once printTable has
        // returned. Values are stored in locals and compared afterwards; the lambda may refer to
        // them because the dialog closes before they go out of scope. Without the reject the modal
        // call would not return.
        answerer.push([&pages, &size](QDialog *d) {
            size = d->size();
            pages = d->findChild<QPrintPreviewWidget *>()->pageCount();
            d->reject();
        });
        printTable({QStringLiteral("姓名")}, {{QStringLiteral("张三")}}, QStringLiteral("员工档案"), nullptr);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("打印预览 - 员工档案"));
        QCOMPARE(size, QSize(1000, 720));
        QCOMPARE(pages, 1);
    }

    // Every text that comes from outside carries markup characters: shop name, footer, user name,
    // title, headers and cells. The ampersand has to be escaped before the others; done last, it
    // would turn &lt; into &amp;lt;.
    void htmlPiecesAndEscaping()
    {
        setCfg(QStringLiteral("shop_name"), QStringLiteral("<b>悦&栈</b>"));
        setCfg(QStringLiteral("receipt_footer"), QStringLiteral("谢谢 <光临>"));
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("A&B \"老板\""), QStringLiteral("管理员"));
        // The second row has one cell for two columns. The check below expects it with a single
        // td: short rows aren't filled up.
        const QString html = tableHtml({QStringLiteral("名<称>"), QStringLiteral("金额")},
                                       {{QStringLiteral("<i>x</i>"), QStringLiteral("a&b")}, {QStringLiteral("短")}},
                                       QStringLiteral("报表 \"一\""));
        QVERIFY(html.startsWith(
            QStringLiteral("<html><head><meta charset='utf-8'><style>body{font-family:'Microsoft YaHei'")));
        QVERIFY(html.contains(QStringLiteral("th{background:#1E6F5C;color:#fff;")));
        QVERIFY(html.contains(QStringLiteral("<h2>报表 &quot;一&quot;</h2>")));
        QVERIFY(html.contains(
            QStringLiteral("<div class='sub'>&lt;b&gt;悦&amp;栈&lt;/b&gt; &nbsp; 打印人：A&amp;B &quot;老板&quot; "
                           "&nbsp; 时间：")));
        QVERIFY(html.contains(QStringLiteral("<table><tr><th>名&lt;称&gt;</th><th>金额</th></tr>")));
        QVERIFY(html.contains(
            QStringLiteral("<tr><td>&lt;i&gt;x&lt;/i&gt;</td><td>a&amp;b</td></tr><tr><td>短</td></tr>")));
        QVERIFY(html.endsWith(
            QStringLiteral("</table><div class='foot'>共 2 条记录 &nbsp; 谢谢 &lt;光临&gt;</div></body></html>")));

        // With no footer text the separator after the count stays, so the line ends in the
        // non-breaking space and a blank.
        setCfg(QStringLiteral("receipt_footer"), QString());
        const QString empty = tableHtml({QStringLiteral("a")}, {}, QStringLiteral("t"));
        QVERIFY(empty.endsWith(
            QStringLiteral("<table><tr><th>a</th></tr></table><div class='foot'>共 0 条记录 &nbsp; </div>"
                           "</body></html>")));
        // Only the first 13 characters of the time are compared, because the rest may move on
        // between building the page and this check.
        QVERIFY(empty.contains(QStringLiteral(" 时间：") + nowStr().left(13)));
    }

    // Sets a search, a sort and a page other than the first before exporting, to show that the
    // export follows the first two and ignores the third.
    void moduleExportWritesAllMatchingRowsInGridOrder()
    {
        insertOrders(1000);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // 客户1 + three digits: 100..199 and 1000 plus 1, 10..19 -> 1 + 10 + 100 + 1 = 112 matches.
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("客户1"));
        button(&page, QStringLiteral("查询"))->click();
        // Emitted directly in place of a mouse click on the header; sections count from 0, so 3 is
        // the fourth column.
        emit grid(&page)->horizontalHeader()->sectionClicked(3); // amount ascending
        // The grid now shows only the second part of the 112 matches. An export of the visible
        // rows would fall short of that number.
        button(&page, QStringLiteral("下一页 ›"))->click();
        QCOMPARE(pageText(&page), QStringLiteral("第 2 / 2 页"));
        chosenPath = dir->filePath(QStringLiteral("orders.csv"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.exportData();
        QCOMPARE(askedName, QStringLiteral("服务收银单_") + today() + QStringLiteral(".csv"));
        QCOMPARE(answerer.seen.value(0).text, QStringLiteral("已导出 112 条记录到：\n") + chosenPath);
        const QByteArray bytes = readAll(chosenPath);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Skips the three bytes of the byte order mark and splits at the line end the platform
        // writes.
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QString::fromLatin1(testutil::textModeBytes("\n")));
        QCOMPARE(lines.size(), 114); // header, 112 rows, empty after the last break
        QCOMPARE(lines.at(0), QStringLiteral("单号,单据日期,客户/会员,金额,数量,支付方式,状态"));
        QCOMPARE(lines.at(1),
                 QStringLiteral("\"DJ000001\",\"2024-05-17\",\"客户1\",\"¥ 1.00\",\"1\",\"现金\",\"待付款\""));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("\"DJ000010\"")));
        QVERIFY(lines.at(112).startsWith(QStringLiteral("\"DJ001000\"")));
        QCOMPARE(logEntries(QStringLiteral("导出数据")), 1);
        QCOMPARE(logCount(QStringLiteral("导出数据"), QStringLiteral("服务收银单")), 1);

        // Cancelling the file dialog exports nothing, so nothing is logged.
        chosenPath.clear();
        page.exportData();
        QCOMPARE(logEntries(QStringLiteral("导出数据")), 1);
        QCOMPARE(answerer.seen.size(), 1);
    }

    // The customer row is needed: an empty module warns and never gets to the file dialog. The
    // suggested name is recorded before the hook answers, so it can be checked although the dialog
    // is cancelled.
    void moduleDefaultNameReplacesSlash()
    {
        insertRow(QStringLiteral("m_customers"), QStringLiteral("f_card_no,f_name"), QStringLiteral("'HY1','张三'"));
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        chosenPath.clear();
        page.exportData();
        QCOMPARE(askedName, QStringLiteral("会员_顾客档案_") + today() + QStringLiteral(".csv"));
        QCOMPARE(logCount(QStringLiteral("导出数据"), QStringLiteral("会员/顾客档案")), 0);
    }

    // Closed without printing: nothing is logged.
    void modulePrintOpensPreview()
    {
        insertOrders(3);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answerer;
        // Queued before the click, because the click opens the preview and comes back only when it
        // is closed.
        answerer.reject();
        button(&page, QStringLiteral("打印"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("打印预览 - 服务收银单"));
        QCOMPARE(logCount(QStringLiteral("打印数据"), QStringLiteral("服务收银单")), 0);
    }

    void emptyModuleWarns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::newRow("export") << QStringLiteral("导出") << QStringLiteral("没有可导出的数据")
                                << QStringLiteral("导出数据");
        QTest::newRow("print") << QStringLiteral("打印") << QStringLiteral("没有可打印的数据")
                               << QStringLiteral("打印数据");
    }
    // Orders exist, but the search matches none, so it is the filtered result that counts as
    // empty. A path is set so that an export going ahead by mistake would leave a file for the
    // last check to find.
    void emptyModuleWarns()
    {
        QFETCH(QString, command);
        QFETCH(QString, action);
        insertOrders(3);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The query button isn't pressed here; the text in the box alone has to leave the command
        // without rows.
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("不存在"));
        chosenPath = dir->filePath(QStringLiteral("never.csv"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        button(&page, command)->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("提示"));
        // QTEST compares with the current row's value in the column named text, which is why that
        // column isn't fetched above.
        QTEST(answerer.seen.first().text, "text");
        QCOMPARE(logEntries(action), 0);
        QVERIFY(!QFile::exists(chosenPath));
    }
};

// Supplies main with an application object, which fonts and widgets need. The moc include must
// follow the class, since Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_MAIN(TestTableOutput)
#include "test_tableoutput.moc"
