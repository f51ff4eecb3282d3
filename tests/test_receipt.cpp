// Receipts on roll paper: column widths, wrapping, the layout on 58 and 80 mm, the PDF text and page size,
// the order's content, the paper choice and the print log.
#include "engine/schema/lookup.h"
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/fonts.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/actions.h"
#include "engine/desk/receipt.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/gridutil.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/receiptprint.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Takes its text by value, so the removal works on a private copy and the caller's string stays as
// it was. The tests compare texts in this form so that line breaks and padding added by the layout
// do not count.
QString squeezed(QString text)
{
    // Static, so the pattern is compiled once and shared by all calls.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// Puts every receipt line on a line of its own. A text that the layout wrapped is therefore split
// by a line break here: search the result only for parts that fit on one line, or pass it through
// squeezed() first.
QString joined(const QList<ReceiptLine> &lines)
{
    QStringList texts;
    for (const ReceiptLine &l : lines)
        texts.append(l.text);
    return texts.join(QLatin1Char('\n'));
}

// Stores one record through the module's own save path and returns its id. A failed save is only
// logged, and the id returned is then that of an earlier row, so look for the warning first when a
// later check misses a record.
int insert(const QString &moduleId, const QJsonObject &record)
{
    const QJsonObject module = findModule(moduleId);
    // The id 0 asks for a new record rather than a change to an existing one.
    const QString error = saveRecord(module, record, 0);
    if (!error.isEmpty())
        qWarning() << error;
    // The newest row has the highest id. This holds because nothing else writes to the test's
    // database between the save and this query.
    return countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(tableName(module)));
}

// These three texts mix wide and narrow characters and are wider than the 48 columns of 80 mm
// paper: 61 columns for the shop, 69 for the address and 74 for the service. Each has to wrap on
// both papers.
const QString kLongShop = QStringLiteral("澜庭养生会所 Lanting Wellness & Spa（万达广场旗舰店）第二分店");
const QString kLongAddr = QStringLiteral("上海市浦东新区世纪大道1888号 Century Avenue Tower B座 23层2301-2305室");
// The hyphenated part is 49 columns wide and has no blank in it, so even a 48 column line has to
// break it inside.
const QString kLongService =
    QStringLiteral("足底按摩（加长版）Deluxe-Foot-Reflexology-Treatment-With-Hot-Stones 90分钟");

// Builds a receipt by hand, without the database, so the layout, PDF and print log tests do not
// depend on how orders are read. The document number stays unset; printLog() fills it in because
// the log is searched by it.
Receipt bigReceipt(int items)
{
    Receipt r;
    r.title = kLongShop;
    r.heading = {kLongAddr, QStringLiteral("电话：021-68881234 / 13800138000"), QStringLiteral("收银小票")};
    r.info = {{QStringLiteral("单号"), QStringLiteral("DJ202405010001")},
              {QStringLiteral("时间"), QStringLiteral("2024-05-01 14:30:00")},
              {QStringLiteral("收银员"), QStringLiteral("系统管理员")},
              {QStringLiteral("会员"), QStringLiteral("欧阳娜娜 Nana Ouyang-Smithson（钻石会员 VIP）")}};
    // The index in the name and in the technician tells the items apart. The figures agree: 1.5 ×
    // 128 = 192 for each item.
    for (int i = 0; i < items; ++i)
        r.items.append({kLongService + QString::number(i), QStringLiteral("技师 小王Wang%1  1.5钟 × ¥128.00").arg(i),
                        QStringLiteral("¥192.00")});
    // The total follows the number of items, so 25 items give 192 × 25 = ¥4800.00. The cash amount
    // is fixed and belongs to no calculation.
    r.totals = {{QStringLiteral("合计"), QStringLiteral("¥%1.00").arg(192 * items)},
                {QStringLiteral("支付方式"), QStringLiteral("现金")},
                {QStringLiteral("实收现金"), QStringLiteral("¥10000.00")},
                {QStringLiteral("次卡剩余"), QStringLiteral("头疗十次卡（春节特惠 Spring Festival Special）8次")}};
    r.footer = {QStringLiteral("谢谢惠顾，欢迎再次光临！Thank you for coming, see you again soon!")};
    return r;
}

// Returns what the program wrote to standard output, decoded as UTF-8. A program that cannot be
// started gives an empty string and no error, so callers check with findExecutable() that it is
// installed, or allow for the empty result.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to 30 seconds. Reading before the program has ended could return only part of its
    // output.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// supplies rows to the slot of the same name without the ending, and init() and cleanup() run
// around every single row, so no row sees records or print jobs left by another.
class TestReceipt : public QObject
{
    Q_OBJECT

private:
    // Owned by the fixture: init() creates it for each run and cleanup() deletes it. It holds the
    // database and the PDF files the tests write.
    QTemporaryDir *dir = nullptr;

private slots:
    // Runs once, before the first init(). The application object already exists by then, because
    // QTEST_MAIN creates it before it starts the tests.
    void initTestCase() { setupFonts(); }

    // Gives each test row an empty database, a logged in user and a fixed time. Several expected
    // values below come from here, so a change to the name or the time has to be made there too.
    void init()
    {
        dir = new QTemporaryDir;
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        // The third value is the name that printLog() expects as the operator of a print job.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The fixed time makes dated output predictable: the print time on the slip reads
        // 2024-05-01 14:30:00 and print job numbers start with DY20240501.
        setNowForTests(QDateTime(QDate(2024, 5, 1), QTime(14, 30)));
    }

    // Also runs after a test that failed or was skipped, so the tests need not tidy up the
    // database or the directory themselves.
    void cleanup()
    {
        setNowForTests(QDateTime());
        // The database lies in the temporary directory, and deleting the QTemporaryDir object
        // removes that directory with its files. The connection therefore has to be closed first.
        testutil::closeDatabase();
        delete dir;
        dir = nullptr;
    }

    // Fixes the counting rule the whole layout rests on: a narrow character takes one column and a
    // wide one two, so 小王Wang is 2 × 2 + 4 = 8.
    void columns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("latin") << QStringLiteral("Foot 12") << 7;
        QTest::newRow("chinese") << QStringLiteral("足底按摩") << 8;
        QTest::newRow("mixed") << QStringLiteral("小王Wang") << 8;
        // The yen sign counts as narrow: 1 + 5 = 6. Amounts are set at the right edge by this
        // count, so a different width would shift every one of them.
        QTest::newRow("yen") << QStringLiteral("¥12.50") << 6;
        QTest::newRow("full-width punctuation") << QStringLiteral("（，。）") << 8;
        // The sign counts two columns although its neighbours count one: 1 + 1 + 2 + 1 + 1 = 6.
        // The item details with a price contain it.
        QTest::newRow("times sign counts wide") << QStringLiteral("1 × 2") << 6;
        // The string holds two characters, but the accent is drawn over the e and adds no width.
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
        // Stored as two QChar units, yet it is one wide character. Counting unit by unit, with two
        // columns for each, would give 4.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << 2;
        // The bell and escape characters add nothing, which leaves a, b and c.
        QTest::newRow("control characters dropped") << QStringLiteral("a\u0007b\u001Bc") << 3;
    }

    void columns()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(textColumns(text), expected);
    }

    // The rows give only a text and a width. No expected lines are listed, because wrapping()
    // checks rules that have to hold for any text.
    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // 40 characters of two columns each make 80 columns, and 16 of them fill a line of 32
        // exactly.
        QTest::newRow("chinese") << QString(40, QChar(0x6309)) << 32;
        // With 31 columns only 15 wide characters fit, 30 columns in all. A sixteenth would reach
        // 32, so the last column has to stay empty.
        QTest::newRow("odd width chinese") << QString(40, QChar(0x6309)) << 31;
        // One word of 49 columns on a line of 32: there is no blank to break at, so it has to be
        // cut inside.
        QTest::newRow("long latin word") << QStringLiteral("Deluxe-Foot-Reflexology-Treatment-With-Hot-Stones") << 32;
        QTest::newRow("mixed") << kLongService << 32;
        QTest::newRow("mixed 48") << kLongAddr << 48;
        // At 10 columns the first two words cannot share a line: 5 + 1 + 6 = 12. The row also
        // brings emoji stored as two units and accents that are characters of their own.
        QTest::newRow("emoji and accents") << QStringLiteral("Crème brûlée 🍮🍮🍮 精油按摩 e\u0301e\u0301") << 10;
        // The text has its own line breaks, an empty line, and blanks before and after a word. The
        // blank before the second break must not be left at the end of a line.
        QTest::newRow("line breaks") << QStringLiteral("第一行\n second line \n\n第三行") << 32;
    }

    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        const QStringList lines = wrapColumns(text, width);
        // Without this check an empty result would pass the loop below unnoticed.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines) {
            // The width is measured in columns, not in characters: 20 Chinese characters are
            // already too wide for 32 columns.
            QVERIFY2(textColumns(line) <= width, qPrintable(line));
            QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));
        }
        // Only blanks may go at a break: every other character stays, in order.
        QCOMPARE(squeezed(lines.join(QString())), squeezed(text));
    }

    // Pins the exact breaks for words that fit the width. "Hot stone" takes 9 columns and "
    // massage" would add 8, which makes 17 and exceeds 16, so the break falls before the word.
    void wordsStayWhole()
    {
        const QStringList lines = wrapColumns(QStringLiteral("Hot stone massage with lavender oil"), 16);
        QCOMPARE(lines, QStringList({QStringLiteral("Hot stone"), QStringLiteral("massage with"),
                                     QStringLiteral("lavender oil")}));
    }

    // Runs each paper with 1 and with 25 items, so the rules are checked for a short slip as well
    // as a long one.
    void layout_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("items");
        QTest::newRow("58 mm, one line") << 58 << 1;
        QTest::newRow("58 mm, many lines") << 58 << 25;
        QTest::newRow("80 mm, one line") << 80 << 1;
        QTest::newRow("80 mm, many lines") << 80 << 25;
    }

    // Checks the finished lines against the receipt they were made from: no line is too wide, no
    // text is lost or out of order, and the amounts sit at the right edge.
    void layout()
    {
        QFETCH(int, paper);
        QFETCH(int, items);
        const int columns = receiptColumns(paper);
        // 58 mm paper takes 32 columns and 80 mm paper 48. Other tests pass these two numbers
        // directly and rely on this mapping.
        QCOMPARE(columns, paper == 58 ? 32 : 48);
        const Receipt r = bigReceipt(items);
        const QList<ReceiptLine> lines = layoutReceipt(r, columns);
        for (const ReceiptLine &line : lines)
            QVERIFY2(textColumns(line.text) <= columns, qPrintable(line.text));
        // Squeezing takes out the breaks and the padding, so a name that was wrapped over three
        // lines can be found as one piece.
        const QString all = squeezed(joined(lines));
        // Every given text appears whole, in order.
        QStringList expected{r.title};
        expected += r.heading;
        for (const auto &p : r.info)
            expected << p.first << p.second;
        for (const ReceiptItem &i : r.items)
            expected << i.name << i.detail << i.amount;
        for (const auto &p : r.totals)
            expected << p.first << p.second;
        expected += r.footer;
        // Each search begins where the previous text was found. A text that is present but stands
        // earlier than its predecessor therefore gives -1 and fails.
        qsizetype at = 0;
        for (const QString &e : expected) {
            const qsizetype found = all.indexOf(squeezed(e), at);
            QVERIFY2(found >= 0, qPrintable(e));
            at = found;
        }
        // The amount of a line stands at the right edge.
        bool amountAtEdge = false;
        // The amount is 7 columns wide, so on a 32 column line it has to start after 25 columns of
        // text or padding. Ending with the amount is not enough; the line must also use its full
        // width.
        for (const ReceiptLine &line : lines)
            amountAtEdge =
                amountAtEdge || (line.text.endsWith(QStringLiteral("¥192.00")) && textColumns(line.text) == columns);
        QVERIFY(amountAtEdge);
    }

    void pdf_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("58 mm") << 58;
        QTest::newRow("80 mm") << 80;
    }

    // Writes a real PDF and reads it back with the poppler tools, which shows what arrived in the
    // file and not just what the layout intended. Without these tools the test is skipped, not
    // failed.
    void pdf()
    {
        QFETCH(int, paper);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils not installed");
        const QList<ReceiptLine> lines = layoutReceipt(bigReceipt(12), receiptColumns(paper));
        const QString path = dir->filePath(QStringLiteral("r.pdf"));
        QVERIFY(writeReceiptPdf(path, lines, paper));
        // Leaves a copy outside the temporary directory, which is deleted after the test.
        // QFile::copy() does not overwrite, so remove an older copy to look at new output. No
        // check depends on this step.
        QFile::copy(path, QStringLiteral("/tmp/receipt%1.pdf").arg(paper));

        // One page, exactly the roll's width and as long as its lines.
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        // The word boundary after the 1 matters: without it, 10 or 12 pages would match too.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))), qPrintable(info));
        // pdfinfo reports the width first and then the height, both in points of 1/72 inch, while
        // the receipt code works in millimetres.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        const QSizeF expected = receiptPageSizeMm(int(lines.size()), paper);
        // Millimetres become points through 25.4 mm and 72 points to the inch: 58 mm is about
        // 164.4 points and 80 mm about 226.8. One point of tolerance, about 0.35 mm, allows for
        // rounding.
        QVERIFY(qAbs(size.captured(1).toDouble() - paper / 25.4 * 72) < 1.0);
        QVERIFY(qAbs(size.captured(2).toDouble() - expected.height() / 25.4 * 72) < 1.0);
        // Keeps paper from being wasted: the page may take at most 4 mm a line plus 10 mm in all.
        // For 50 lines the limit is 210 mm.
        QVERIFY(expected.height() < 10 + lines.size() * 4);

        // The text layer holds every line whole: nothing cut at the edge, nothing dropped.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QStringList pdfLines;
        // Blank lines are left out here and below, because they carry no text to compare. This
        // also drops the form feed that ends a page, since it counts as white space.
        for (const QString &l : text.split(QLatin1Char('\n'))) {
            if (!squeezed(l).isEmpty())
                pdfLines.append(squeezed(l));
        }
        QStringList ours;
        for (const ReceiptLine &l : lines) {
            if (!squeezed(l.text).isEmpty())
                ours.append(squeezed(l.text));
        }
        // Comparing whole lists finds a missing, extra, cut or reordered line, which a search for
        // single texts could miss.
        QCOMPARE(pdfLines, ours);
    }

    // Printing from the preview: the print dialog has put Letter or A4 on the printer by then.
    void printerKeepsTheRoll()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils not installed");
        // 32 columns belong to the 58 mm paper used throughout this test; the two have to be
        // changed together.
        const QList<ReceiptLine> lines = layoutReceipt(bigReceipt(2), 32);
        const QString path = dir->filePath(QStringLiteral("printer.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        // PDF output makes QPrinter usable on a machine with no printer installed.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Sets the wrong size on purpose. An A4 page is about 595 points wide, so the width check
        // below fails unless paintReceiptPage() puts the roll's size in its place.
        printer.setPageSize(QPageSize(QPageSize::A4));
        paintReceiptPage(&printer, lines, 58);
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(size.captured(1).toDouble() - 58 / 25.4 * 72) < 1.0);
        QVERIFY(qAbs(size.captured(2).toDouble() - receiptPageSizeMm(int(lines.size()), 58).height() / 25.4 * 72) <
                1.0);
    }

    void orderContent()
    {
        // The shop's name, address, telephone and closing words are read from the settings, so
        // they have to be set before the receipt is made.
        setCfg(QStringLiteral("shop_name"), QStringLiteral("澜庭养生会所"));
        setCfg(QStringLiteral("shop_addr"), QStringLiteral("世纪大道1888号"));
        setCfg(QStringLiteral("shop_tel"), QStringLiteral("021-68881234"));
        setCfg(QStringLiteral("receipt_footer"), QStringLiteral("谢谢惠顾"));
        insert(QStringLiteral("customers"), {{QStringLiteral("card_no"), QStringLiteral("HY001")},
                                             {QStringLiteral("name"), QStringLiteral("张三")},
                                             {QStringLiteral("phone"), QStringLiteral("13800000001")},
                                             {QStringLiteral("balance"), QStringLiteral("388.5")}});
        // A valid card with 3 of 10 uses taken. The receipt has to show the remaining 7, which is
        // calculated and not stored.
        insert(QStringLiteral("fx_times_card"), {{QStringLiteral("no"), QStringLiteral("CK001")},
                                                 {QStringLiteral("member"), QStringLiteral("张三")},
                                                 {QStringLiteral("card_name"), QStringLiteral("头疗十次卡")},
                                                 {QStringLiteral("total"), QStringLiteral("10")},
                                                 {QStringLiteral("used"), QStringLiteral("3")},
                                                 {QStringLiteral("status"), QStringLiteral("有效")}});
        // This card has uses left but its status is expired, so its name must not appear on the
        // slip.
        insert(QStringLiteral("fx_times_card"), {{QStringLiteral("no"), QStringLiteral("CK002")},
                                                 {QStringLiteral("member"), QStringLiteral("张三")},
                                                 {QStringLiteral("card_name"), QStringLiteral("过期卡")},
                                                 {QStringLiteral("total"), QStringLiteral("3")},
                                                 {QStringLiteral("status"), QStringLiteral("已过期")}});
        // 1.5 clocks at 128 make 192, the same as the amount, so the item line needs no correction
        // line.
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010001")},
                                                         {QStringLiteral("date"), QStringLiteral("2024-05-01")},
                                                         {QStringLiteral("member"), QStringLiteral("张三")},
                                                         {QStringLiteral("phone"), QStringLiteral("13800000001")},
                                                         {QStringLiteral("amount"), QStringLiteral("192")},
                                                         {QStringLiteral("pay_type"), QStringLiteral("现金")},
                                                         {QStringLiteral("status"), QStringLiteral("已结账")},
                                                         {QStringLiteral("operator"), QStringLiteral("李收银")},
                                                         {QStringLiteral("service"), QStringLiteral("足疗")},
                                                         {QStringLiteral("price"), QStringLiteral("128")},
                                                         {QStringLiteral("hours"), QStringLiteral("1.5")},
                                                         {QStringLiteral("tech"), QStringLiteral("小王")}});
        // Rows written by hand name their member by text; the start links them as it links older data.
        QVERIFY(linkMoneyRows());
        const QJsonObject module = receiptModule();
        QCOMPARE(S(module.value(QStringLiteral("id"))), QStringLiteral("orders"));
        // The third argument is the cash handed over. With 200 given for an order of 192 the
        // change is ¥8.00.
        const QString text = joined(layoutReceipt(orderReceipt(module, id, 200), 32));
        // Each part has to stand unbroken on one line, because the lines are joined with line
        // breaks. Keep added parts within 32 columns; the print time, for example, takes 28.
        for (const QString &part :
             {QStringLiteral("澜庭养生会所"), QStringLiteral("世纪大道1888号"), QStringLiteral("电话：021-68881234"),
              QStringLiteral("单号：DJ202405010001"), QStringLiteral("收银员：李收银"), QStringLiteral("会员：张三"),
              QStringLiteral("卡号：HY001"), QStringLiteral("足疗"), QStringLiteral("技师 小王  1.5钟 × ¥128.00"),
              QStringLiteral("¥192.00"), QStringLiteral("现金"), QStringLiteral("¥200.00"), QStringLiteral("¥8.00"),
              QStringLiteral("¥388.50"), QStringLiteral("头疗十次卡 7次"), QStringLiteral("谢谢惠顾"),
              QStringLiteral("打印时间 2024-05-01 14:30:00")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral("\n") + text));
        QVERIFY(!text.contains(QStringLiteral("过期卡")));
        QVERIFY(!text.contains(QStringLiteral("补打")));
        // The fourth argument marks a reprint, and only then does the slip carry the reprint mark.
        // The -1 stands for no known cash amount.
        QVERIFY(joined(layoutReceipt(orderReceipt(module, id, -1, true), 32)).contains(QStringLiteral("补打")));
        // Without the cash handed over there is no change line.
        QVERIFY(!joined(layoutReceipt(orderReceipt(module, id), 32)).contains(QStringLiteral("找零")));
    }

    // The card on the receipt is the order's member: a namesake's card and balance never show.
    void memberOfTheOrderNotANamesake()
    {
        // The two customers share a name and differ in card, phone and balance. The balances also
        // differ from the order's amount of 50, so finding one of them on the slip can only mean
        // that card was used.
        insert(QStringLiteral("customers"), {{QStringLiteral("card_no"), QStringLiteral("HY001")},
                                             {QStringLiteral("name"), QStringLiteral("张伟")},
                                             {QStringLiteral("phone"), QStringLiteral("13800000001")},
                                             {QStringLiteral("balance"), QStringLiteral("100")}});
        insert(QStringLiteral("customers"), {{QStringLiteral("card_no"), QStringLiteral("HY002")},
                                             {QStringLiteral("name"), QStringLiteral("张伟")},
                                             {QStringLiteral("phone"), QStringLiteral("13800000002")},
                                             {QStringLiteral("balance"), QStringLiteral("900")}});
        // Saves an order under the shared name and returns its slip as text. The phone is the only
        // thing that tells the two members apart.
        auto receiptOf = [](const QString &no, const QString &phone) {
            const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), no},
                                                             {QStringLiteral("member"), QStringLiteral("张伟")},
                                                             {QStringLiteral("phone"), phone},
                                                             {QStringLiteral("amount"), QStringLiteral("50")},
                                                             {QStringLiteral("service"), QStringLiteral("足疗")}});
            return joined(layoutReceipt(orderReceipt(receiptModule(), id), 48));
        };
        // The phone belongs to the second customer, so a lookup that took the first match by name
        // would show HY001 and fail.
        const QString second = receiptOf(QStringLiteral("DJ1"), QStringLiteral("13800000002"));
        QVERIFY2(second.contains(QStringLiteral("卡号：HY002")), qPrintable(second));
        QVERIFY2(second.contains(QStringLiteral("¥900.00")), qPrintable(second));
        QVERIFY2(!second.contains(QStringLiteral("¥100.00")), qPrintable(second));
        // Only the name, and two members bear it: no card is shown rather than the wrong one.
        const QString either = receiptOf(QStringLiteral("DJ2"), QString());
        // The common start of both card numbers is searched for, so either card would be noticed.
        QVERIFY2(!either.contains(QStringLiteral("HY00")), qPrintable(either));
        QVERIFY2(!either.contains(QStringLiteral("¥900.00")) && !either.contains(QStringLiteral("¥100.00")),
                 qPrintable(either));
    }

    // The item line and the total agree: the count that makes the amount is shown, and an amount corrected
    // by hand shows its difference as a line of its own.
    void itemLineAddsUpToTheTotal_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("adjustment"); // "label|amount", empty for none
        // Takes plain C strings to keep the table readable. They hold UTF-8 text, so each one is
        // decoded explicitly.
        const auto row = [](const char *name, const char *qty, const char *hours, const char *amount,
                            const char *detail, const char *line, const char *adjustment) {
            QTest::newRow(name) << QString::fromUtf8(qty) << QString::fromUtf8(hours) << QString::fromUtf8(amount)
                                << QString::fromUtf8(detail) << QString::fromUtf8(line)
                                << QString::fromUtf8(adjustment);
        };
        // The price is 168 in every row; see the test below. Here 2 × 168 = 336 is the amount, so
        // there is no second line.
        row("by quantity", "2", "0", "336", "2 × ¥168.00", "¥336.00", "");
        // The quantity would give 168 and the clocks 1.5 × 168 = 252. The clocks match the amount,
        // so they are shown.
        row("by clocks", "1", "1.5", "252", "1.5钟 × ¥168.00", "¥252.00", "");
        // Both counts are set, but only the quantity makes 336; one clock would give 168.
        row("quantity makes the amount", "2", "1", "336", "2 × ¥168.00", "¥336.00", "");
        // The line keeps its full price of 336, and the 36 missing from the typed 300 becomes a
        // discount.
        row("discount typed", "2", "0", "300", "2 × ¥168.00", "¥336.00", "优惠|-¥36.00");
        // The other direction: 200 is 32 more than 1 × 168, which gets a different label and a
        // plus sign.
        row("raised by hand", "1", "0", "200", "1 × ¥168.00", "¥168.00", "调整|+¥32.00");
        // Quantity gives 336 and clocks 168, and neither is 300. The quantity is then preferred
        // and the difference is shown against it.
        row("neither makes it", "2", "1", "300", "2 × ¥168.00", "¥336.00", "优惠|-¥36.00");
        // A quantity of 0 cannot be charged for, so the clocks count: 2 × 168 = 336, less 36.
        row("clocks only", "0", "2", "300", "2钟 × ¥168.00", "¥336.00", "优惠|-¥36.00");
    }
    void itemLineAddsUpToTheTotal()
    {
        QFETCH(QString, qty);
        QFETCH(QString, hours);
        QFETCH(QString, amount);
        QFETCH(QString, detail);
        QFETCH(QString, line);
        QFETCH(QString, adjustment);
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010009")},
                                                         {QStringLiteral("member"), QStringLiteral("钱七")},
                                                         {QStringLiteral("amount"), amount},
                                                         {QStringLiteral("service"), QStringLiteral("中式推拿")},
                                                         {QStringLiteral("price"), QStringLiteral("168")},
                                                         {QStringLiteral("qty"), qty},
                                                         {QStringLiteral("hours"), hours}});
        const Receipt r = orderReceipt(receiptModule(), id);
        // A correction is an item of its own after the first one, so its presence decides the
        // number of items.
        QCOMPARE(r.items.size(), adjustment.isEmpty() ? 1 : 2);
        QCOMPARE(r.items.first().detail, detail);
        QCOMPARE(r.items.first().amount, line);
        if (!adjustment.isEmpty()) {
            QCOMPARE(r.items.at(1).name + QLatin1Char('|') + r.items.at(1).amount, adjustment);
            // On paper the difference takes one line, its amount at the right edge.
            const QStringList parts = adjustment.split(QLatin1Char('|'));
            bool oneLine = false;
            // The label 优惠 takes 4 columns and -¥36.00 takes 7, so 21 columns of padding between
            // them fill the line.
            for (const ReceiptLine &l : layoutReceipt(r, 32))
                oneLine = oneLine || (l.text.startsWith(parts.first()) && l.text.endsWith(parts.last()) &&
                                      textColumns(l.text) == 32);
            QVERIFY(oneLine);
        }
        QCOMPARE(r.totals.first().first, QStringLiteral("合计"));
        // The total is the order's amount as entered, whatever the item line says. Adding ".00" as
        // text works because the amounts in the rows are whole numbers.
        QCOMPARE(r.totals.first().second, QStringLiteral("¥%1.00").arg(amount));
    }

    // A reprint shows the card's balance after this order, not after what the card did later.
    void reprintShowsTheBalanceAfterTheOrder()
    {
        insert(QStringLiteral("customers"), {{QStringLiteral("card_no"), QStringLiteral("HY007")},
                                             {QStringLiteral("name"), QStringLiteral("周八")},
                                             {QStringLiteral("phone"), QStringLiteral("13800000007")}});
        // The card's present balance, after everything recorded below: 1000 - 100 - 200 + 500 =
        // 1200. A reprint that read it from here would show the wrong figure.
        QVERIFY(execSql(QStringLiteral("UPDATE m_customers SET f_balance=1200 WHERE f_card_no='HY007'")));
        // Writes one ledger row with its own time stamp. The fixed test clock would give all rows
        // the same time, and the order of events is what this test is about. A negative amount is
        // money spent.
        const auto ledger = [](const QString &kind, double amount, double after, const QString &stamp) {
            QVERIFY(execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_member,f_kind,f_amount,f_balance,sys_ctime,"
                                           "sys_utime) VALUES('周八 / HY007',%1,%2,%3,%4,%4)")
                                .arg(q(kind), QString::number(amount), QString::number(after), q(stamp))));
        };
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010020")},
                                                         {QStringLiteral("member"), QStringLiteral("周八")},
                                                         {QStringLiteral("phone"), QStringLiteral("13800000007")},
                                                         {QStringLiteral("amount"), QStringLiteral("300")},
                                                         {QStringLiteral("pay_type"), QStringLiteral("会员卡余额")},
                                                         {QStringLiteral("status"), QStringLiteral("已结账")},
                                                         {QStringLiteral("service"), QStringLiteral("足疗")}});
        // Paid in two parts from 1000 (100 at 10:00, 200 at 10:30), leaving 700; topped up by 500 at 11:00.
        const auto paid = [&ledger](double part, double after, const QString &stamp) {
            ledger(QStringLiteral("消费"), -part, after, stamp);
            QVERIFY(execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                           "sys_ctime,sys_utime) VALUES('2024-05-01','收入','营业收款',%1,'会员卡余额',"
                                           "'DJ202405010020',%2,%2)")
                                .arg(QString::number(part), q(stamp))));
        };
        paid(100, 900, QStringLiteral("2024-05-01 10:00:00"));
        paid(200, 700, QStringLiteral("2024-05-01 10:30:00"));
        ledger(QStringLiteral("充值"), 500, 1200, QStringLiteral("2024-05-01 11:00:00"));
        // Has to come after the last of these rows, because it can link only what is already
        // stored.
        QVERIFY(linkMoneyRows());
        const QString text = joined(layoutReceipt(orderReceipt(receiptModule(), id, -1, true), 48));
        // 700 is the balance after the order's last payment. 900 would be the state after the
        // first part only, and 1200 would include the later top-up.
        QVERIFY2(text.contains(QStringLiteral("¥700.00")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("¥1200.00")) && !text.contains(QStringLiteral("¥900.00")),
                 qPrintable(text));
    }

    // An order served by the room board's clocks lists each clock that was not voided.
    void clockLines()
    {
        // The amount equals the two clocks that count, 168 + 168 = 336. The voided one of 99 would
        // make it 435.
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010003")},
                                                         {QStringLiteral("member"), QStringLiteral("赵六")},
                                                         {QStringLiteral("amount"), QStringLiteral("336")},
                                                         {QStringLiteral("service"), QStringLiteral("泰式按摩")}});
        // Each list holds technician, kind of clock, minutes, amount and state, and the loop below
        // reads them by position.
        const QList<QStringList> clocks{{QStringLiteral("小李"), QStringLiteral("点钟"), QStringLiteral("60"),
                                         QStringLiteral("168"), QStringLiteral("已下钟")},
                                        {QStringLiteral("小张"), QStringLiteral("加钟"), QStringLiteral("60"),
                                         QStringLiteral("168"), QStringLiteral("已下钟")},
                                        {QStringLiteral("小周"), QStringLiteral("轮钟"), QStringLiteral("30"),
                                         QStringLiteral("99"), QStringLiteral("已作废")}};
        for (const QStringList &c : clocks)
            insert(QStringLiteral("clock_log"), {{QStringLiteral("order_no"), QStringLiteral("DJ202405010003")},
                                                 {QStringLiteral("tech"), c.at(0)},
                                                 {QStringLiteral("clock_type"), c.at(1)},
                                                 {QStringLiteral("minutes"), c.at(2)},
                                                 {QStringLiteral("amount"), c.at(3)},
                                                 {QStringLiteral("state"), c.at(4)}});
        const Receipt r = orderReceipt(receiptModule(), id);
        // Two of the three clocks remain; the voided one is left out.
        QCOMPARE(r.items.size(), 2);
        QCOMPARE(r.items.at(0).name, QStringLiteral("泰式按摩（点钟）"));
        QCOMPARE(r.items.at(0).detail, QStringLiteral("技师 小李  60分钟"));
        QCOMPARE(r.items.at(1).detail, QStringLiteral("技师 小张  60分钟"));
        QCOMPARE(r.items.at(1).amount, QStringLiteral("¥168.00"));
        QCOMPARE(r.totals.first().second, QStringLiteral("¥336.00"));
        // Clocks that no longer add up to the order's amount give way to the order's own line.
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_amount=300 WHERE id=%1").arg(id)));
        const Receipt changed = orderReceipt(receiptModule(), id);
        // One line with the plain service name replaces both clock lines, and it carries the full
        // 300, so the item still adds up to the total.
        QCOMPARE(changed.items.size(), 1);
        QCOMPARE(changed.items.first().name, QStringLiteral("泰式按摩"));
        QCOMPARE(changed.items.first().amount, QStringLiteral("¥300.00"));
    }

    void paper_data()
    {
        QTest::addColumn<QString>("templates"); // name:type:paper:status, separated by ;
        QTest::addColumn<int>("expected");
        // With no template to go by, the 80 mm paper is the default. The rows expecting 80 below
        // show which templates are passed over.
        QTest::newRow("no template") << QString() << 80;
        QTest::newRow("enabled 58") << QStringLiteral("a:小票:58mm:启用") << 58;
        QTest::newRow("disabled 58") << QStringLiteral("a:小票:58mm:停用") << 80;
        QTest::newRow("58 for another kind") << QStringLiteral("a:单据:58mm:启用") << 80;
        // An enabled receipt template still does not count when its paper is not a roll, so the
        // default applies.
        QTest::newRow("A4 receipt template") << QStringLiteral("a:小票:A4:启用") << 80;
        // The templates are stored from left to right, so b is the newer record and its 58 mm
        // decides.
        QTest::newRow("newest enabled wins") << QStringLiteral("a:小票:80mm:启用;b:小票:58mm:启用") << 58;
    }

    void paper()
    {
        QFETCH(QString, templates);
        QFETCH(int, expected);
        // Skipping empty parts makes the empty string mean no template. Otherwise it would yield
        // one empty entry, and the access to its second field would be out of range.
        for (const QString &t : templates.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList p = t.split(QLatin1Char(':'));
            insert(QStringLiteral("print_tpl"), {{QStringLiteral("name"), p.at(0)},
                                                 {QStringLiteral("ttype"), p.at(1)},
                                                 {QStringLiteral("paper"), p.at(2)},
                                                 {QStringLiteral("status"), p.at(3)}});
        }
        QCOMPARE(receiptPaperMm(), expected);
    }

    void printLog()
    {
        // The document type is not set here: the value expected in f_doc_type below is the default
        // of Receipt.
        Receipt r = bigReceipt(1);
        r.bizNo = QStringLiteral("DJ202405010009");
        QVERIFY(!printedBefore(r.docType, r.bizNo));
        // The last argument is the cash handed over, here 100.
        QVERIFY(recordPrintJob(r, QStringLiteral("XP-58"), 58, 100));
        QVERIFY(printedBefore(r.docType, r.bizNo));
        // The caller does not say that this is a reprint. The status is worked out from the job
        // already stored for the same document type and number.
        QVERIFY(recordPrintJob(r, QStringLiteral("XP-58"), 58, -1));
        const QList<QJsonObject> jobs =
            queryRows(QStringLiteral("SELECT f_no, f_status, f_paper, f_printer, f_doc_type, f_operator FROM "
                                     "m_fx_print_job WHERE f_biz_no='DJ202405010009' ORDER BY id"));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_status"))), QStringLiteral("已成功"));
        QCOMPARE(S(jobs.at(1).value(QStringLiteral("f_status"))), QStringLiteral("已补打"));
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_paper"))), QStringLiteral("58mm热敏"));
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_doc_type"))), QStringLiteral("收银小票"));
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_operator"))), QStringLiteral("系统管理员"));
        // Print job numbers consist of DY, the date and a counter of four digits, and the second
        // job of the day gets the next number.
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_no"))), QStringLiteral("DY202405010001"));
        QCOMPARE(S(jobs.at(1).value(QStringLiteral("f_no"))), QStringLiteral("DY202405010002"));
        // The cash of the first print is kept for reprints.
        QCOMPARE(recordedTender(r.docType, r.bizNo), 100.0);
        // A first print and a reprint are logged under different names, so each appears once.
        QCOMPARE(testutil::logCount(QStringLiteral("打印收银小票")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("补打收银小票")), 1);
    }

    // 打印小票 on the orders page prints the selected order; printing it again is a reprint.
    void ordersPagePrintsAndReprints()
    {
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010007")},
                                                         {QStringLiteral("member"), QStringLiteral("李四")},
                                                         {QStringLiteral("amount"), QStringLiteral("98")},
                                                         {QStringLiteral("service"), QStringLiteral("头疗")}});
        const QString pdf = dir->filePath(QStringLiteral("page.pdf"));
        // Sends the slip to a file, so the test needs neither a printer nor an answer to a print
        // dialog.
        setReceiptOutputFileForTest(pdf);
        // The order has to be stored before the page is built, so that the grid has a row to
        // select.
        ModulePage page(findModule(QStringLiteral("orders")));
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        // The first cell carries the record's id under Qt::UserRole. This makes sure that the
        // selected row is the order just stored.
        QCOMPARE(testutil::cell(grid, 0, 0).data(Qt::UserRole).toInt(), id);
        testutil::setCurrentCell(grid, 0, 0);
        QPushButton *button = testutil::buttonWithText(&page, QStringLiteral("打印小票"));
        QVERIFY(button);
        button->click();
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Removed so that the size check after the second click proves a new file was written.
        QFile::remove(pdf);
        button->click();
        setReceiptOutputFileForTest(QString());
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Holds with and without pdftotext: if the tool is missing, run() returns an empty string,
        // the search is false, and the expected value is false as well.
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("补打")),
                 !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
        const QList<QJsonObject> jobs = queryRows(
            QStringLiteral("SELECT f_status FROM m_fx_print_job WHERE f_biz_no='DJ202405010007' ORDER BY id"));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(S(jobs.at(0).value(QStringLiteral("f_status"))), QStringLiteral("已成功"));
        QCOMPARE(S(jobs.at(1).value(QStringLiteral("f_status"))), QStringLiteral("已补打"));
    }

    // A cash checkout asks for the cash handed over; the receipt shows it and the change, and so does a reprint.
    void cashCheckoutShowsChange()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils not installed");
        // In this mode the checkout is followed by a question about the receipt, which the third
        // answer below deals with.
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("询问"));
        insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010011")},
                                          {QStringLiteral("member"), QStringLiteral("散客")},
                                          {QStringLiteral("amount"), QStringLiteral("120")},
                                          {QStringLiteral("status"), QStringLiteral("待付款")},
                                          {QStringLiteral("service"), QStringLiteral("推拿")}});
        const QString pdf = dir->filePath(QStringLiteral("cash.pdf"));
        setReceiptOutputFileForTest(pdf);
        const QJsonObject module = findModule(QStringLiteral("orders"));
        ModulePage page(module);
        testutil::setCurrentCell(page.findChild<QTableView *>(QStringLiteral("moduleGrid")), 0, 0);
        // Modal dialogs block runAction() until they are closed, so the answers have to be queued
        // beforehand. They are used in order: the payment, the success message, then the cash
        // prompt.
        testutil::ModalAnswerer answerer;
        answerer.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("pay_现金"))->setText(QStringLiteral("120"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        answerer.accept(); // 操作成功
        QString change;
        answerer.push([&change](QDialog *d) {
            // The widgets are found by object name, so renaming one in the dialog makes this
            // lookup return null.
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("tendered"));
            edit->setText(QStringLiteral("90"));
            // Too little cash cannot be printed as paid.
            QVERIFY(!testutil::buttonWithText(d, QStringLiteral("打印小票"))->isEnabled());
            edit->setText(QStringLiteral("200"));
            // Read before the click, since the click ends the dialog and its label with it. For
            // 200 given on 120 the change is 80.
            change = d->findChild<QLabel *>(QStringLiteral("change"))->text();
            testutil::buttonWithText(d, QStringLiteral("打印小票"))->click();
        });
        // Takes the checkout as the first action of the orders module, so it depends on the order
        // of actions in the shipped schema.
        page.runAction(module.value(QStringLiteral("actions")).toArray().at(0).toObject());
        // Confirms that every queued answer was used. An unused one means that an expected dialog
        // never opened.
        QVERIFY(answerer.idle());
        QCOMPARE(change, QStringLiteral("¥ 80.00"));
        // The cash is kept in the print job's remark, which lets the reprint below show the change
        // although nobody enters the amount again.
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_fx_print_job WHERE f_biz_no='DJ202405010011'")),
                 QStringLiteral("收现 ¥200.00"));
        QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The label and the amount are separated by padding, so the pattern allows any number of
        // blanks between them.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("实收现金\\s+¥200.00"))), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("找零\\s+¥80.00"))), qPrintable(text));
        // The reprint from the list keeps the change of the first print.
        QVERIFY(
            printOrderReceipt(countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='DJ202405010011'")), &page));
        // Reset only now, because the reprint above has to go to the same file, replacing the
        // first slip.
        setReceiptOutputFileForTest(QString());
        text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("补打")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("找零\\s+¥80.00"))));
    }

    // Paid in parts: the cash prompt asks for the rest only, the slip lists each payment and the change is
    // counted against the cash handed over for the rest.
    void partPaidCheckoutAsksForTheRest()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils not installed");
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("询问"));
        const int id = insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010012")},
                                                         {QStringLiteral("member"), QStringLiteral("散客")},
                                                         {QStringLiteral("amount"), QStringLiteral("120")},
                                                         {QStringLiteral("status"), QStringLiteral("待付款")},
                                                         {QStringLiteral("service"), QStringLiteral("推拿")}});
        const QJsonObject module = findModule(QStringLiteral("orders"));
        // Pays 50 of the 120 through WeChat, which leaves 70. This happens before the page is
        // built, so the page starts from the partly paid order.
        QVERIFY(executeAction(module, findAction(module, QStringLiteral("部分收款")), id,
                              {{QStringLiteral("p_amt"), QStringLiteral("50")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("微信")}})
                    .ok());
        const QString pdf = dir->filePath(QStringLiteral("part.pdf"));
        setReceiptOutputFileForTest(pdf);
        ModulePage page(module);
        testutil::setCurrentCell(page.findChild<QTableView *>(QStringLiteral("moduleGrid")), 0, 0);
        testutil::ModalAnswerer answerer;
        answerer.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("pay_现金"))->setText(QStringLiteral("70"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        answerer.accept(); // 操作成功
        QString asked;
        QString change;
        answerer.push([&](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("tendered"));
            // Read before it is overwritten: the amount offered has to be the remaining 70, not
            // the order's 120.
            asked = edit->text();
            edit->setText(QStringLiteral("100"));
            change = d->findChild<QLabel *>(QStringLiteral("change"))->text();
            testutil::buttonWithText(d, QStringLiteral("打印小票"))->click();
        });
        page.runAction(findAction(module, QStringLiteral("收款结账")));
        QVERIFY(answerer.idle());
        setReceiptOutputFileForTest(QString());
        QCOMPARE(asked, QStringLiteral("70.00"));
        // The change is 100 - 70 = 30. Counted against the whole amount, 100 would not even cover
        // the 120.
        QCOMPARE(change, QStringLiteral("¥ 30.00"));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The entries are patterns, not plain texts. The payment of 70 and the cash of 100 stand
        // on separate lines, since one is what was due and the other what was handed over.
        for (const QString &line : {QStringLiteral("合计\\s+¥120.00"), QStringLiteral("收款 微信\\s+¥50.00"),
                                    QStringLiteral("收款 现金\\s+¥70.00"), QStringLiteral("实收现金\\s+¥100.00"),
                                    QStringLiteral("找零\\s+¥30.00")})
            QVERIFY2(text.contains(QRegularExpression(line)), qPrintable(line + QLatin1Char('\n') + text));
    }

    // "questions" is how often the receipt dialog may appear and "printed" how many print jobs
    // must exist afterwards. In the last two rows nothing is asked, so the value of "accept" has
    // no effect.
    void afterCheckout_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("printed");
        QTest::newRow("ask, yes") << QStringLiteral("询问") << true << 1 << 1;
        QTest::newRow("ask, no") << QStringLiteral("询问") << false << 1 << 0;
        // A shop that has never chosen a mode is asked, the same as with 询问.
        QTest::newRow("unset asks") << QString() << true << 1 << 1;
        QTest::newRow("at once") << QStringLiteral("直接打印") << true << 0 << 1;
        QTest::newRow("never") << QStringLiteral("不打印") << true << 0 << 0;
    }

    void afterCheckout()
    {
        QFETCH(QString, mode);
        QFETCH(bool, accept);
        QFETCH(int, questions);
        QFETCH(int, printed);
        setCfg(QStringLiteral("receipt_mode"), mode);
        insert(QStringLiteral("orders"), {{QStringLiteral("no"), QStringLiteral("DJ202405010008")},
                                          {QStringLiteral("member"), QStringLiteral("王五")},
                                          {QStringLiteral("amount"), QStringLiteral("120")},
                                          {QStringLiteral("status"), QStringLiteral("待付款")},
                                          {QStringLiteral("service"), QStringLiteral("推拿")}});
        setReceiptOutputFileForTest(dir->filePath(QStringLiteral("checkout.pdf")));
        const QJsonObject module = findModule(QStringLiteral("orders"));
        ModulePage page(module);
        testutil::setCurrentCell(page.findChild<QTableView *>(QStringLiteral("moduleGrid")), 0, 0);
        QJsonObject checkout;
        // Finds the checkout by name, so this test keeps working when the schema's actions are put
        // in another order.
        for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
            if (S(a.toObject().value(QStringLiteral("n"))) == QStringLiteral("收款结账"))
                checkout = a.toObject();
        }
        // The action itself has to carry the receipt flag in the shipped schema.
        QVERIFY(isFlag(checkout.value(QStringLiteral("receipt"))));
        testutil::ModalAnswerer answerer;
        answerer.push([](QDialog *d) {
            // No pay type is offered for a customer without a card: the cashier types the WeChat part.
            d->findChild<QLineEdit *>(QStringLiteral("pay_微信"))->setText(QStringLiteral("120"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        answerer.accept(); // 操作成功
        // An answer is queued only where a question is expected. A missing question then leaves
        // the answerer with work to do, and an extra one is marked as unexpected.
        if (questions > 0) {
            if (accept)
                answerer.accept();
            else
                answerer.reject();
        }
        page.runAction(checkout);
        setReceiptOutputFileForTest(QString());
        QVERIFY(answerer.idle());
        int asked = 0;
        // Looks through all dialogs that appeared and counts the receipt question by its title,
        // since the payment dialog and the success message are in the list too.
        for (const auto &seen : answerer.seen) {
            QVERIFY(!seen.unexpected);
            asked += seen.title == QStringLiteral("打印小票") ? 1 : 0;
        }
        QCOMPARE(asked, questions);
        // Declining the question must leave no print job, so the log shows only slips that were
        // really printed.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_print_job WHERE f_biz_no='DJ202405010008'")),
                 printed);
    }
};

// Creates a QApplication, which the module page and its dialogs need. The .moc file included after
// it holds the meta-object code of the class, which is required because a Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestReceipt)
#include "test_receipt.moc"
