// CSV import: splitting and decoding, header matching, skipping and counting, our own export read back.
#include "tests/modulefixture.h"

#include "engine/base/clock.h"
#include "engine/base/textcodecs.h"
#include "engine/import/csvimport.h"
#include "ui/widgets/prompts.h"

#include <QFile>
#include <QStringEncoder>

using namespace fixture;

namespace {

// Tests CSV import at three depths: parseCsv() and decodeCsvBytes() on their own, importCsvFile()
// on a file, and a page's importCsv() as a user would run it. For the page, a file dialog hook
// returns chosenPath and a ModalAnswerer records the messages shown, so a test can compare the
// summary and then look at the table and the log. init() and cleanup() run around each test and
// data row, with a new directory and database each time. A test must therefore set chosenPath and
// its answers before it calls importCsv().
int orderCount()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
}

// Returns void because QVERIFY leaves a function with a bare return. A failure here ends this
// helper and marks the test failed, but does not leave the caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed when this object goes out of scope, so the bytes are on disk before the
    // caller starts to import.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds the expected records from UTF-8 literals, in the same type parseCsv() returns, so that
// QTEST can compare the two directly.
QList<QStringList> lines(std::initializer_list<std::initializer_list<const char *>> cells)
{
    QList<QStringList> result;
    for (const auto &line : cells) {
        QStringList texts;
        for (const char *cell : line)
            texts.append(QString::fromUtf8(cell));
        result.append(texts);
    }
    return result;
}

// Takes the list by value, so the caller's order stays as it was. Rows compare cell by cell from
// the left, which gives two lists with the same rows the same order.
QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// GB18030 is a superset of GBK, so for the characters used here this gives the bytes of a GBK
// file.
QByteArray gbk(const QString &text)
{
    return encodeGb18030(text);
}

// Naming the byte order explicitly means that no mark is written. Callers that want one add it
// themselves, and the "utf-16 without mark" row depends on its absence.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return encoder(text);
}

// Reads the stored value from the table rather than from the page, so the display text plays no
// part in the check.
QString member(const QString &no)
{
    return scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE f_no=%1").arg(q(no)));
}

} // namespace

// Where a slot X has a partner X_data(), Qt Test pairs them by name and runs X once per row. The
// same object serves all tests, so the fields keep their values from one test to the next unless
// something sets them.
class TestCsvImport : public QObject
{
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(), so it is valid only while a test runs.
    QTemporaryDir *dir = nullptr;
    // What the file dialog hook returns. An empty string stands for a cancelled dialog. init()
    // does not clear it, so each test that opens the dialog sets it first.
    QString chosenPath;
    // Caption and filter of the latest dialog, kept by the hook so that a test can check them
    // after the import.
    QString askedCaption;
    QString askedFilter;

    // Runs the page's import of `bytes` and returns the summary the user saw.
    QString importBytes(ModulePage &page, const QByteArray &bytes)
    {
        // The name is fixed, so a second import within one test overwrites the first file.
        chosenPath = dir->filePath(QStringLiteral("in.csv"));
        writeFile(chosenPath, bytes);
        // The answer is set up before the import begins, because importCsv() shows its summary
        // before it returns.
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        // Joins title and text of the first message with a bar, so one comparison covers both. No
        // message at all gives an empty string, which no expected summary equals.
        return answerer.seen.isEmpty() ? QString()
                                       : answerer.seen.first().title + QLatin1Char('|') + answerer.seen.first().text;
    }

private slots:
    void init()
    {
        dir = new QTemporaryDir();
        setUp(*dir);
        // The lambda captures this and stays installed after init() returns, so cleanup() has to
        // remove it. The dialog kind and the third argument are ignored.
        setFileDialogHook([this](FileDialogKind, const QString &caption, const QString &, const QString &filter) {
            askedCaption = caption;
            askedFilter = filter;
            return chosenPath;
        });
    }
    void cleanup()
    {
        setFileDialogHook(nullptr);
        // The database is closed before its directory is deleted, because QTemporaryDir removes
        // its files in its destructor and some platforms refuse to remove an open file.
        testutil::closeDatabase();
        delete dir;
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("lines");
        QTest::newRow("plain, trimmed") << QStringLiteral("a, b ,c\n1,2,3\n")
                                        << lines({{"a", "b", "c"}, {"1", "2", "3"}});
        QTest::newRow("CR LF") << QStringLiteral("a,b\r\n1,2\r\n") << lines({{"a", "b"}, {"1", "2"}});
        QTest::newRow("no final break") << QStringLiteral("a\n1") << lines({{"a"}, {"1"}});
        // Saved as "CSV (Macintosh)": lines end with CR alone.
        QTest::newRow("CR alone") << QStringLiteral("a,b\r1,2\r\"x\ry\",3\r")
                                  << lines({{"a", "b"}, {"1", "2"}, {"x\ny", "3"}});
        // A comma at the end of a line opens one more cell, so three commas give four cells.
        QTest::newRow("empty cells kept") << QStringLiteral("a,,b,\n") << lines({{"a", "", "b", ""}});
        // A blank line becomes a record with one empty cell. It is not dropped, so the importer
        // can count and report it.
        QTest::newRow("blank line is a line") << QStringLiteral("a\n\n1\n") << lines({{"a"}, {""}, {"1"}});
        QTest::newRow("quoted comma") << QStringLiteral("\"1,200\",x\n") << lines({{"1,200", "x"}});
        QTest::newRow("doubled quote") << QStringLiteral("\"a\"\"b\"\n") << lines({{"a\"b"}});
        QTest::newRow("line break in cell")
            << QStringLiteral("\"one\ntwo\",z\nnext\n") << lines({{"one\ntwo", "z"}, {"next"}});
        // A CR LF inside quotes is stored as a plain LF, just as the lone CR is in the row for
        // Macintosh files.
        QTest::newRow("CR LF in cell") << QStringLiteral("\"one\r\ntwo\"\r\n") << lines({{"one\ntwo"}});
        // Trimming happens after the quotes are taken off, so quoting does not protect outer
        // blanks.
        QTest::newRow("quoted trimmed too") << QStringLiteral("\" a \",\"\"\n") << lines({{"a", ""}});
        // The line break inside the quotes counts as a blank at the end of the cell, and the text
        // still makes one record rather than two.
        QTest::newRow("quoted line break trimmed") << QStringLiteral("\"x\n\"\n") << lines({{"x"}});
        // A blank before the opening quote does not turn it into a stray one: the comma inside is
        // still protected.
        QTest::newRow("space before quote") << QStringLiteral("x, \"a,b\" ,y\n") << lines({{"x", "a,b", "y"}});
        // A quote that appears after a cell has begun with other text is dropped and protects
        // nothing, so the comma after it still splits.
        QTest::newRow("stray quote unquoted") << QStringLiteral("ab\"c,d\n") << lines({{"abc", "d"}});
        // Empty text has no records at all, unlike a blank line, which has one.
        QTest::newRow("empty text") << QString() << QList<QStringList>();
        // A quote never closed does not swallow the rest of the file: its line is read without quoting.
        QTest::newRow("unclosed quote") << QStringLiteral("a,b\n\"x,1\n2,3\n")
                                        << lines({{"a", "b"}, {"x", "1"}, {"2", "3"}});
        // The quote before ab never closes, so its line is split at every comma and the quote is
        // dropped. That gives three cells, and the next line stays a record of its own.
        QTest::newRow("unclosed mid-line")
            << QStringLiteral("1,\"ab,c\r\n4,5") << lines({{"1", "ab", "c"}, {"4", "5"}});
        // Only the quote without a partner loses its meaning. The closed pair earlier on the same
        // line still protects its comma.
        QTest::newRow("unclosed after a closed one")
            << QStringLiteral("\"p,q\",\"r\nz\n") << lines({{"p", "q", "r"}, {"z"}});
        // Reading without quotes starts again at the line where the open quote stands. The
        // two-line cell before it keeps its break.
        QTest::newRow("unclosed after a multi-line cell")
            << QStringLiteral("\"m\nn\",1\n\"open,2\nlast\n") << lines({{"m\nn", "1"}, {"open", "2"}, {"last"}});
    }

    void lineNumbersOfRecords()
    {
        QList<int> numbers;
        // The text fills seven lines but gives six records: h on 1, the two-line cell on 2 and 3,
        // the blank line on 4, x on 5, and the unclosed quote on 6 leaves y on 7. Each number is
        // the line where a record starts, so 3 is absent. The importer's messages need these
        // numbers to match what an editor shows.
        const QList<QStringList> parsed = parseCsv(QStringLiteral("h\n\"two\nlines\"\n\nx\n\"open\ny"), &numbers);
        QCOMPARE(parsed.size(), 6);
        QCOMPARE(numbers, QList<int>({1, 2, 4, 5, 6, 7}));
    }
    void parse()
    {
        QFETCH(QString, text);
        // QTEST compares with the column named "lines" of the current row. The call also shows
        // that the line numbers are optional.
        QTEST(parseCsv(text), "lines");
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QStringLiteral("姓名,金额").toUtf8() << QStringLiteral("姓名,金额");
        // The mark must not survive decoding, or it would stick to the first header name and that
        // column would match no field.
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("姓名").toUtf8()
                                        << QStringLiteral("姓名");
        // These bytes are not valid UTF-8, so they have to be read as GB18030.
        QTest::newRow("gbk") << gbk(QStringLiteral("姓名,会员卡号\n张三,HY1"))
                             << QStringLiteral("姓名,会员卡号\n张三,HY1");
        // Plain ASCII has the same bytes in UTF-8 and GB18030, so either choice gives this text.
        QTest::newRow("ascii") << QByteArray("a,b") << QStringLiteral("a,b");
        // One stray byte does not turn a UTF-8 file into GB18030 mojibake.
        QTest::newRow("utf-8 with a stray byte")
            << QStringLiteral("姓名,金额\n张三").toUtf8() + QByteArray("\xFF,1\n") + QStringLiteral("李四,2").toUtf8()
            << QStringLiteral("姓名,金额\n张三\uFFFD,1\n李四,2");
        // Some GBK pairs are also well-formed UTF-8: 员 is D4 B1, which could be a two-byte
        // sequence. A few such hits must not be enough to choose UTF-8 for the whole file.
        QTest::newRow("gbk with utf-8 lookalikes") << gbk(QStringLiteral("姓名,会员等级\n谷雨,金卡会员\n"))
                                                   << QStringLiteral("姓名,会员等级\n谷雨,金卡会员\n");
        // The mark selects the byte order and is then dropped from the text.
        QTest::newRow("utf-16 LE") << QByteArray("\xFF\xFE") + utf16(QStringLiteral("姓名\n张三"), false)
                                   << QStringLiteral("姓名\n张三");
        QTest::newRow("utf-16 BE") << QByteArray("\xFE\xFF") + utf16(QStringLiteral("姓名\n张三"), true)
                                   << QStringLiteral("姓名\n张三");
    }

    // A UTF-8 file with one line pasted in GBK stays UTF-8: only that line's Chinese is lost.
    void mixedFileStaysUtf8()
    {
        QByteArray bytes = QStringLiteral("会员卡号,姓名\nHY1,张三丰\nHY2,李四娘\n").toUtf8();
        bytes += QByteArray("HY3,") + gbk(QStringLiteral("王五")) + QByteArray("\n");
        bytes += QStringLiteral("HY4,赵六郎\n").toUtf8();
        const QString text = decodeCsvBytes(bytes);
        // The comparison stops at the first replacement character, because how many of them stand
        // for the broken bytes is left open here.
        QVERIFY(text.startsWith(QStringLiteral("会员卡号,姓名\nHY1,张三丰\nHY2,李四娘\nHY3,\uFFFD")));
        // The damage must end at the line break, so the line after the pasted one reads correctly.
        QVERIFY(text.endsWith(QStringLiteral("\nHY4,赵六郎\n")));
        // The pasted line must not be decoded separately as GB18030: one encoding holds for the
        // whole file.
        QVERIFY(!text.contains(QStringLiteral("王五")));
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QTEST(decodeCsvBytes(bytes), "text");
    }

    // Each row is the same order with its headers or bytes written another way, so one set of
    // checks fits them all.
    void headersByCaptionKeyOrColumnName_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("captions") << QStringLiteral("单号,客户/会员,金额\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("keys") << QStringLiteral("no,member,amount\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("column names") << QStringLiteral("f_no,f_member,f_amount\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("BOM and CR LF") << QByteArray("\xEF\xBB\xBF") +
                                              QStringLiteral("单号,客户/会员,金额\r\nA1,张三,12.5\r\n").toUtf8();
        // Columns are found by header and not by position, so unknown ones before and between the
        // known ones must not shift the values.
        QTest::newRow("unknown columns ignored")
            << QStringLiteral("备用,单号,x,客户/会员,金额\n?,A1,?,张三,12.5\n").toUtf8();
        QTest::newRow("gbk captions") << gbk(QStringLiteral("单号,客户/会员,金额\nA1,张三,12.5\n"));
    }
    void headersByCaptionKeyOrColumnName()
    {
        QFETCH(QByteArray, csv);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, csv), QStringLiteral("导入完成|成功导入 1 条，跳过/失败 0 条"));
        QCOMPARE(askedCaption, QStringLiteral("导入CSV数据"));
        QCOMPARE(askedFilter, QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"));
        const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT * FROM m_orders"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("f_no")).toString(), QStringLiteral("A1"));
        QCOMPARE(rows.first().value(QStringLiteral("f_member")).toString(), QStringLiteral("张三"));
        QCOMPARE(rows.first().value(QStringLiteral("f_amount")).toDouble(), 12.5);
        QCOMPARE(logCount(QStringLiteral("导入数据"), QStringLiteral("服务收银单 成功1条")), 1);
        // The test does not reload the page, so this shows that importCsv() refreshed it by
        // itself.
        QCOMPARE(badgeText(&page), QStringLiteral("共 1 条记录"));
    }

    void duplicatesShortAndBlankLinesWithReasons()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'D2','旧'"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'D5','旧'"));
        // The amount comes first and the member third, so that a line cut off after two cells
        // loses a required field.
        QString csv = QStringLiteral("金额,单号,客户/会员,状态\n");
        for (int n = 1; n <= 10; ++n)
            csv += QStringLiteral("%1,D%1,客户%1,已结账\n").arg(n);
        csv += QStringLiteral("7,D11\n");                     // line 12, short: the required member is missing
        csv += QStringLiteral("\n");                          // line 13, blank
        csv += QStringLiteral("8,D1,again\n");                // line 14, duplicates a line of this same run
        csv += QStringLiteral("abc,D12,客户12\n");            // line 15, not a number
        // This line is short as well, since it has no status, yet it imports: a missing cell is
        // refused only where the field is required.
        csv += QStringLiteral("\"¥ 1,200.50\",D13,客户13\n"); // our own money text is a number
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 9 条，跳过/失败 6 条\n"
                                                                 "重复 3 条：第 3、6、14 行\n"
                                                                 "必填项为空 1 条：第 12 行\n"
                                                                 "空行 1 条：第 13 行\n"
                                                                 "不是数字 1 条：第 15 行"));
        // The nine imported rows and the two inserted beforehand.
        QCOMPARE(orderCount(), 11);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_orders WHERE f_no='D13'"))), 1200.5);
        QCOMPARE(logCount(QStringLiteral("导入数据"), QStringLiteral("服务收银单 成功9条")), 1);
    }

    // Thousands commas are read only where they group digits by three; a decimal comma or a stray comma
    // or blank inside the number is refused, never read as another number. Otherwise a cell takes what the
    // form's number editor takes.
    void numbersWithCommasAndBlanks_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("amount");
        QTest::newRow("shown money") << QStringLiteral("¥ 1,200.50") << true << 1200.5;
        QTest::newRow("full-width yuan") << QStringLiteral("￥88") << true << 88.0;
        QTest::newRow("millions") << QStringLiteral("1,234,567") << true << 1234567.0;
        QTest::newRow("negative grouped") << QStringLiteral("-1,000.25") << true << -1000.25;
        QTest::newRow("blanks around") << QStringLiteral(" 12 ") << true << 12.0;
        // Dropping the comma would store 1250 where 12.50 may have been meant, so the cell is
        // refused.
        QTest::newRow("decimal comma") << QStringLiteral("12,50") << false << 0.0;
        QTest::newRow("one digit after comma") << QStringLiteral("1,2") << false << 0.0;
        QTest::newRow("european grouping") << QStringLiteral("1.234,56") << false << 0.0;
        QTest::newRow("four digits in a group") << QStringLiteral("1,0000") << false << 0.0;
        QTest::newRow("leading comma") << QStringLiteral(",100") << false << 0.0;
        QTest::newRow("comma after point") << QStringLiteral("1.200,5") << false << 0.0;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << false << 0.0;
        // What the form would refuse on save.
        QTest::newRow("three decimals") << QStringLiteral("1.234") << false << 0.0;
        // The grouping is correct here. The cell is refused for its value, which is above the
        // upper limit of 1000000000000.
        QTest::newRow("above the range") << QStringLiteral("2,000,000,000,000") << false << 0.0;
        // The limit itself is accepted, and the row with 1000000000001 shows that the next whole
        // number is not.
        QTest::newRow("top of the range") << QStringLiteral("1000000000000") << true << 1e12;
        QTest::newRow("twelve plain digits") << QStringLiteral("999999999999") << true << 999999999999.0;
        QTest::newRow("leading zeros") << QStringLiteral("007") << true << 7.0;
        QTest::newRow("thirteen digits above the range") << QStringLiteral("1000000000001") << false << 0.0;
        // The full-width yuan sign is accepted in front of a number, but full-width digits are not
        // read as digits.
        QTest::newRow("full-width digits") << QStringLiteral("１２") << false << 0.0;
    }
    void numbersWithCommasAndBlanks()
    {
        QFETCH(QString, cell);
        QFETCH(bool, accepted);
        QFETCH(double, amount);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The cell is quoted so that its commas reach the number check instead of splitting the
        // line into more cells.
        const QString csv = QStringLiteral("单号,客户/会员,金额\nD1,张三,\"%1\"\n").arg(cell);
        if (accepted) {
            QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 1 条，跳过/失败 0 条"));
            QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_orders WHERE f_no='D1'"))), amount);
        } else {
            QCOMPARE(importBytes(page, csv.toUtf8()),
                     QStringLiteral("导入完成|成功导入 0 条，跳过/失败 1 条\n不是数字 1 条：第 2 行"));
            // A refused number rejects the whole line: no order is stored with an empty or zero
            // amount.
            QCOMPARE(orderCount(), 0);
        }
    }

    // Dates are stored the one way the lists, reports and the day lock read them; a date that cannot be read
    // is refused rather than stored as text.
    void datesAreStoredInOneForm_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("iso") << QStringLiteral("2024-05-01") << QStringLiteral("2024-05-01");
        QTest::newRow("slashes") << QStringLiteral("2024/5/1") << QStringLiteral("2024-05-01");
        QTest::newRow("dots") << QStringLiteral("2024.5.1") << QStringLiteral("2024-05-01");
        QTest::newRow("digits") << QStringLiteral("20240501") << QStringLiteral("2024-05-01");
        // A time of midnight is dropped, as a spreadsheet may append it to a plain date.
        QTest::newRow("with its midnight") << QStringLiteral("2024/5/1 0:00") << QStringLiteral("2024-05-01");
        QTest::newRow("words") << QStringLiteral("昨天") << QString();
        // A day past the end of the month is refused and does not roll over into March.
        QTest::newRow("no such day") << QStringLiteral("2024-02-30") << QString();
        QTest::newRow("leap day") << QStringLiteral("2024-02-29") << QStringLiteral("2024-02-29");
        QTest::newRow("no leap day") << QStringLiteral("2023-02-29") << QString();
        // The calendar that QDate uses has no year 0, so this is not a date although its shape is
        // right.
        QTest::newRow("year nought") << QStringLiteral("0000-01-01") << QString();
        QTest::newRow("short month") << QStringLiteral("2024-5-01") << QStringLiteral("2024-05-01");
    }
    void datesAreStoredInOneForm()
    {
        QFETCH(QString, cell);
        QFETCH(QString, stored);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const QString csv = QStringLiteral("单号,客户/会员,单据日期\nD1,张三,%1\n").arg(cell);
        // An empty expected value marks a cell that must be refused, and then no row may be
        // written.
        if (stored.isEmpty()) {
            QCOMPARE(importBytes(page, csv.toUtf8()),
                     QStringLiteral("导入完成|成功导入 0 条，跳过/失败 1 条\n不是日期 1 条：第 2 行"));
            QCOMPARE(orderCount(), 0);
        } else {
            QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 1 条，跳过/失败 0 条"));
            QCOMPARE(scalar(QStringLiteral("SELECT f_date FROM m_orders WHERE f_no='D1'")), stored);
        }
    }

    void reasonsListTheFirstFiveLines()
    {
        QString csv = QStringLiteral("单号,客户/会员\n");
        for (int n = 1; n <= 8; ++n)
            csv += QStringLiteral("D%1,\n").arg(n);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, csv.toUtf8()),
                 QStringLiteral("导入完成|成功导入 0 条，跳过/失败 8 条\n必填项为空 8 条：第 2、3、4、5、6 行等"));
    }

    // Blanks inside quotes do not slip past the duplicate check.
    void quotedCellsAreTrimmed()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'A1','旧'"));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, QStringLiteral("单号,客户/会员\n\"A1 \",张三\n\" A9\",\" 李四 \"\n").toUtf8()),
                 QStringLiteral("导入完成|成功导入 1 条，跳过/失败 1 条\n重复 1 条：第 2 行"));
        QCOMPARE(member(QStringLiteral("A9")), QStringLiteral("李四"));
    }

    void unclosedQuoteKeepsTheFollowingLines()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, QStringLiteral("单号,客户/会员\nA1,\"张三\nA2,李四\nA3,王五\n").toUtf8()),
                 QStringLiteral("导入完成|成功导入 3 条，跳过/失败 0 条"));
        QCOMPARE(member(QStringLiteral("A1")), QStringLiteral("张三"));
        QCOMPARE(member(QStringLiteral("A3")), QStringLiteral("王五"));
    }

    // Empty or missing cells of an automatic code get the next code, as the form would give.
    void automaticCodesForEmptyCells_data()
    {
        QTest::addColumn<QByteArray>("csv");
        // The file has no card number column at all. The other row has the column, with its cells
        // empty, blank or an empty pair of quotes.
        QTest::newRow("no column") << QStringLiteral("姓名,手机号\n张三,1\n李四,2\n王五,3\n").toUtf8();
        QTest::newRow("empty cells") << QStringLiteral("会员卡号,姓名\n,张三\n ,李四\n\"\",王五\n").toUtf8();
    }
    void automaticCodesForEmptyCells()
    {
        QFETCH(QByteArray, csv);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        QCOMPARE(importBytes(page, csv), QStringLiteral("导入完成|成功导入 3 条，跳过/失败 0 条"));
        const QString day = todayDate().toString(QStringLiteral("yyyyMMdd"));
        // Ordering by id gives the order of insertion, so the codes must rise in the order of the
        // file's lines.
        const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_card_no FROM m_customers ORDER BY id"));
        QStringList codes;
        for (const QJsonObject &row : rows)
            codes.append(row.value(QStringLiteral("f_card_no")).toString());
        // A code is HY, the day as eight digits and a four-digit counter that starts at 0001 in an
        // empty table.
        QCOMPARE(codes, QStringList({QStringLiteral("HY") + day + QStringLiteral("0001"),
                                     QStringLiteral("HY") + day + QStringLiteral("0002"),
                                     QStringLiteral("HY") + day + QStringLiteral("0003")}));
    }

    // Duplicates of a field the database keeps unique are found by the insert itself, in large files as in
    // small ones, with the same reasons; a line refused that way gives back the code drawn for it.
    void duplicatesOfAUniqueIndexedField_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("small file") << 10;
        QTest::newRow("large file") << 1500;
    }
    void duplicatesOfAUniqueIndexedField()
    {
        QFETCH(int, lines);
        // The schema is swapped between closing and reopening the database, so that the table
        // m_cards exists for the insert below.
        testutil::closeDatabase();
        testutil::useSchema(R"({"app": {"id": "fx"}, "modules": [{"id": "cards", "name": "卡", "fields": [
            {"k": "code", "n": "编号", "uniq": 1, "auto": "K{N4}"},
            {"k": "phone", "n": "手机号", "uniq": 1},
            {"k": "name", "n": "姓名"}]}]})");
        testutil::openDatabase(*dir);
        // The row with p0 makes even the first repeat a duplicate of stored data. Its code OLD
        // does not fit the K pattern, so the drawn codes still begin at 1.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_cards(f_code,f_phone) VALUES('OLD','p0')")));
        QString csv = QStringLiteral("手机号,姓名\n");
        for (int n = 1; n <= lines; ++n)
            csv += QStringLiteral("p%1,第%1行\n").arg(n % 3 == 0 ? 0 : n); // every third line repeats p0
        const QString path = dir->filePath(QStringLiteral("cards.csv"));
        writeFile(path, csv.toUtf8());
        testutil::WarningCatcher warnings;
        // Calls the importer without a page, so the reasons can be checked as data and not as
        // message text.
        const CsvImportResult result = importCsvFile(modules().first().toObject(), path);
        const int repeats = lines / 3;
        QCOMPARE(result.imported, lines - repeats);
        QCOMPARE(result.reasons.size(), 1);
        QCOMPARE(result.reasons.first().text, QStringLiteral("重复"));
        QCOMPARE(result.reasons.first().count, repeats);
        QCOMPARE(result.reasons.first().lines.first(), 4); // the header is line 1
        // The codes run on without gaps where lines were refused.
        QCOMPARE(scalar(QStringLiteral("SELECT f_code FROM m_cards ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("K%1").arg(lines - repeats, 4, 10, QLatin1Char('0')));
        // A duplicate is an expected outcome, so the refused inserts must not show up as SQL
        // errors in the warnings.
        QCOMPARE(warnings.sqlErrors(), 0);
    }

    void filesThatAreNotText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray garbage;
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        quint32 seed = 7;
        for (int i = 0; i < 4000; ++i) {
            // The unsigned arithmetic wraps at 32 bits by definition. The top byte is taken
            // because the low bits of such a generator repeat after short cycles.
            seed = seed * 1103515245u + 12345u;
            garbage.append(char(seed >> 24));
        }
        QTest::newRow("random bytes") << garbage;
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 24);
        // The same kind of text imports once it has a mark, as utf16FilesWithAMarkImport() shows.
        // Without one it is refused and not guessed at.
        QTest::newRow("utf-16 without mark") << utf16(QStringLiteral("单号,客户/会员\nA1,张三\n"), false);
        // Commas and line breaks alone do not make a file text: its cells hold nothing but control
        // characters.
        QTest::newRow("control characters") << QByteArray("\x01\x02\x03,\x04\x05\x06\n\x07\x08\x0B,\x0E\x0F\x10\n");
    }
    void filesThatAreNotText()
    {
        QFETCH(QByteArray, bytes);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, bytes), QStringLiteral("导入失败|文件不是文本格式的 CSV"));
        QCOMPARE(orderCount(), 0);
        // A file refused as a whole leaves no log entry, unlike a finished import that took no
        // rows.
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 0);
    }

    void utf16FilesWithAMarkImport_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("LE") << false;
        QTest::newRow("BE") << true;
    }
    void utf16FilesWithAMarkImport()
    {
        QFETCH(bool, bigEndian);
        // U+FEFF goes through the encoder with the text and becomes the byte order mark that fits
        // the chosen order.
        const QString text = QChar(0xFEFF) + QStringLiteral("单号,客户/会员\r\nA1,张三\r\n");
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, utf16(text, bigEndian)), QStringLiteral("导入完成|成功导入 1 条，跳过/失败 0 条"));
        QCOMPARE(member(QStringLiteral("A1")), QStringLiteral("张三"));
    }

    // A disk that fills up midway leaves nothing of the import behind, and no log entry claiming it.
    // A row a schema's own trigger refuses stops the import with the trigger's words, whatever they say.
    void aRaisingTriggerIsNotMisread_data()
    {
        QTest::addColumn<QString>("raised");
        // The raised words resemble SQLite's own messages for a full disk and a broken unique
        // constraint. An importer that searched the message for them would report the wrong cause
        // or count the line as a duplicate.
        QTest::newRow("words of a full disk") << QStringLiteral("本月名额已满 full");
        QTest::newRow("words of a duplicate") << QStringLiteral("UNIQUE constraint: 同名客户请人工核对");
    }
    void aRaisingTriggerIsNotMisread()
    {
        QFETCH(QString, raised);
        testutil::closeDatabase();
        testutil::useSchema(R"({"app": {"id": "fx"}, "modules": [{"id": "cards", "name": "卡", "fields": [
            {"k": "phone", "n": "手机号", "uniq": 1},
            {"k": "name", "n": "姓名"}]}]})");
        testutil::openDatabase(*dir);
        // The WHEN clause limits the refusal to the row named 拒. RAISE(ABORT) undoes only the
        // failing statement and leaves the transaction open, so the importer has to roll back the
        // earlier rows itself.
        QVERIFY(execSql(QStringLiteral("CREATE TRIGGER cards_guard BEFORE INSERT ON m_cards WHEN NEW.f_name='拒' "
                                       "BEGIN SELECT RAISE(ABORT, %1); END")
                            .arg(q(raised))));
        const QString path = dir->filePath(QStringLiteral("cards.csv"));
        writeFile(path, QStringLiteral("手机号,姓名\np1,甲\np2,拒\np3,乙\n").toUtf8());
        testutil::WarningCatcher warnings;
        const CsvImportResult result = importCsvFile(modules().first().toObject(), path);
        QCOMPARE(result.status, CsvImportResult::Status::Failed);
        // Only the beginning is fixed. The database's own text follows it and is checked for the
        // raised words.
        QVERIFY2(result.error.startsWith(QStringLiteral("第 3 行写入数据库失败：")), qPrintable(result.error));
        QVERIFY2(result.error.contains(raised), qPrintable(result.error));
        // The row before the refused one must be gone too.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cards")), 0);
    }

    void fullDiskUndoesTheWholeImport()
    {
        insertOrders(5);
        // Limits the database to 40 pages more than it has, so SQLite reports it as full without a
        // real disk running out. The limit belongs to this connection and ends when cleanup()
        // closes it.
        execSql(QStringLiteral("PRAGMA max_page_count=%1").arg(countSql(QStringLiteral("PRAGMA page_count")) + 40));
        QString csv = QStringLiteral("单号,客户/会员,备注\n");
        // The remarks alone come to 600000 bytes. At SQLite's default page size of 4096 bytes, 40
        // pages hold 163840, so the limit is reached partway through.
        for (int n = 1; n <= 3000; ++n)
            csv += QStringLiteral("N%1,客户,%2\n").arg(n).arg(QString(200, QLatin1Char('x')));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::WarningCatcher warnings;
        const QString seen = importBytes(page, csv.toUtf8());
        QVERIFY2(seen.startsWith(QStringLiteral("导入失败|磁盘空间不足")), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("未导入任何记录")), qPrintable(seen));
        // The five orders from before the import stay, so only the import's own rows are undone.
        QCOMPARE(orderCount(), 5);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 0);
    }

    void noMatchingHeaderSkipsEverything()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // A file whose headers match no field still counts as a finished import: both lines are
        // reported as skipped and the log records 0 rows.
        QCOMPARE(importBytes(page, QByteArray("x,y\n1,2\n3,4\n")),
                 QStringLiteral("导入完成|成功导入 0 条，跳过/失败 2 条\n没有对应字段的列 2 条：第 2、3 行"));
        QCOMPARE(orderCount(), 0);
        QCOMPARE(logCount(QStringLiteral("导入数据"), QStringLiteral("服务收银单 成功0条")), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("seen");
        QTest::newRow("header only") << QByteArray("单号,客户/会员\n") << false
                                     << QStringLiteral("导入失败|文件没有数据行");
        // An empty file gets the same message as one with only a header, since neither has a data
        // row.
        QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("导入失败|文件没有数据行");
        // The bytes of this row are not used. The test chooses a path at which no file was
        // created.
        QTest::newRow("unreadable") << QByteArray() << true << QStringLiteral("导入失败|无法读取文件");
    }
    void failures()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, unreadable);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QString seen;
        if (unreadable) {
            chosenPath = dir->filePath(QStringLiteral("missing.csv"));
            testutil::ModalAnswerer answerer;
            answerer.accept();
            page.importCsv();
            // value(0) gives an empty message when none was shown, so the comparison fails in the
            // normal way instead of reading past the end of the list.
            seen = answerer.seen.value(0).title + QLatin1Char('|') + answerer.seen.value(0).text;
        } else {
            seen = importBytes(page, csv);
        }
        QTEST(seen, "seen");
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据'")), 0);
    }

    void cancelledDialogDoesNothing()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // An empty path is what the hook returns for a dialog closed without a choice.
        chosenPath.clear();
        // No answer is prepared, because a cancelled dialog must lead to no message at all.
        testutil::ModalAnswerer answerer;
        page.importCsv();
        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据'")), 0);
    }

    // Cancelling midway rolls back what was written so far; the database is left out of the transaction.
    void cancelledImportLeavesNothing()
    {
        QString csv = QStringLiteral("单号,客户/会员\n");
        for (int n = 1; n <= 1000; ++n)
            csv += QStringLiteral("C%1,客户%1\n").arg(n);
        const QString path = dir->filePath(QStringLiteral("big.csv"));
        writeFile(path, csv.toUtf8());
        QList<int> seen;
        // The callback is told how many lines are done out of how many, and its return value says
        // whether to go on.
        const CsvImportResult result =
            importCsvFile(moduleById(QStringLiteral("orders")), path, [&seen](int done, int total) {
                seen.append(done);
                // The total is checked here as well: if it counted the header, the first call
                // would return false and the list of calls would end at 0.
                return total == 1000 && done < 600;
            });
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Cancelled));
        // The callback runs before the first line and then after every 200. At 600 it returns
        // false, and no call follows.
        QCOMPARE(seen, QList<int>({0, 200, 400, 600}));
        QCOMPARE(orderCount(), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 0);
        // SQLite does not nest transactions, so starting one succeeds only if the cancelled import
        // has ended its own.
        QVERIFY(DB().transaction());
        DB().rollback();

        // The same file then imports in full, without a callback this time. A row left over from
        // the cancelled run would be counted as a duplicate and lower the result.
        const CsvImportResult whole = importCsvFile(moduleById(QStringLiteral("orders")), path);
        QCOMPARE(whole.imported, 1000);
        QCOMPARE(orderCount(), 1000);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 1);
    }

    void ownExportRoundTrips()
    {
        // Values that CSV or a spreadsheet treats specially: separators, quotes, line breaks, and
        // first characters that can start a formula. Those with an apostrophe of their own must
        // come back with it, so import cannot simply strip a leading one.
        const QStringList members{QStringLiteral("逗号,分隔"),
                                  QStringLiteral("引号\"在中间\""),
                                  QStringLiteral("两行\n文字"),
                                  QStringLiteral("=1+2"),
                                  QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")"),
                                  QStringLiteral("-减号"),
                                  QStringLiteral("@at"),
                                  QStringLiteral("'=已有撇号"),
                                  QStringLiteral("'普通撇号"),
                                  QStringLiteral("+加号"),
                                  QStringLiteral("普通")};
        // The orders are numbered R0 to R10 with amounts from 1200.5 upwards, so each row can be
        // told apart by number and by amount.
        for (int i = 0; i < members.size(); ++i) {
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
                                   "VALUES(%1,'2024-05-17',%2,%3,2,'微信','已结账')")
                        .arg(q(QStringLiteral("R%1").arg(i)), q(members.at(i)), QString::number(1200.5 + i)));
        }
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The displayed rows are kept before the table is emptied, to be compared with what the
        // page shows after the import.
        const QList<QStringList> shown = page.allRows();
        chosenPath = dir->filePath(QStringLiteral("export.csv"));
        {
            // The inner block ends this answerer before the one for the import is created.
            testutil::ModalAnswerer answerer;
            answerer.accept();
            page.exportData();
            QCOMPARE(answerer.seen.value(0).title, QStringLiteral("导出成功"));
        }
        // Without this, the orders would still be there and each line would be skipped as a
        // duplicate.
        execSql(QStringLiteral("DELETE FROM m_orders"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        QCOMPARE(answerer.seen.value(0).text, QStringLiteral("成功导入 11 条，跳过/失败 0 条"));
        // Ids differ, so compare in number order; the display texts read back the same.
        QCOMPARE(sorted(page.allRows()), sorted(shown));
        // Equal display texts do not prove equal data, so the stored members are compared one by
        // one too.
        for (int i = 0; i < members.size(); ++i) {
            QCOMPARE(
                scalar(
                    QStringLiteral("SELECT f_member FROM m_orders WHERE f_no=%1").arg(q(QStringLiteral("R%1").arg(i)))),
                members.at(i));
        }
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_orders WHERE f_no='R0'"))), 1200.5);

        // Importing the same file again skips every line as a duplicate number.
        answerer.accept();
        page.importCsv();
        // Entry 1 is the second import's message, as the same answerer has already recorded the
        // first. R2's member spans two lines, so records after it start one line later. The list 2
        // to 6 holds only while R2 is not among the first four exported.
        QCOMPARE(answerer.seen.value(1).text,
                 QStringLiteral("成功导入 0 条，跳过/失败 11 条\n重复 11 条：第 2、3、4、5、6 行等"));
    }

    void gbkFileImportsLikeItsUtf8Twin()
    {
        const QString csv =
            QStringLiteral("会员卡号,姓名,手机号,会员等级,账户余额\nHY001,张三,13800000001,金卡会员,100\n"
                           "HY002,李四,13800000002,普通会员,\"1,200.50\"\n");
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 2 条，跳过/失败 0 条"));
        const QList<QStringList> fromUtf8 = page.allRows();
        // The second import needs an empty table, or both card numbers would be refused as
        // duplicates.
        execSql(QStringLiteral("DELETE FROM m_customers"));
        QCOMPARE(importBytes(page, gbk(csv)), QStringLiteral("导入完成|成功导入 2 条，跳过/失败 0 条"));
        // Equal rows show that the encoding changed neither the header matching nor the values.
        QCOMPARE(page.allRows(), fromUtf8);
        // The page lists the customer from the last line of the file first.
        QCOMPARE(fromUtf8.value(0).value(1), QStringLiteral("李四"));
        // The cell "1,200.50" was read as a number and is shown with a yuan sign and two decimals,
        // without the thousands comma.
        QCOMPARE(fromUtf8.value(0).value(4), QStringLiteral("¥ 1200.50"));
    }
};

// Provides main() with the application object that the pages need. The moc output is included
// below because the class with Q_OBJECT is declared in a .cpp file and not in a header.
QTEST_MAIN(TestCsvImport)
#include "test_csvimport.moc"
