// CSV import: splitting and decoding, header matching, skipping and counting, our own export read back.
#include "tests/modulefixture.h"

#include "engine/csvimport.h"
#include "engine/prompts.h"

#include <QFile>
#include <QStringEncoder>

using namespace fixture;

namespace {

int orderCount()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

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

QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

} // namespace

class TestCsvImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;
    QString chosenPath;
    QString askedCaption;
    QString askedFilter;

    // Runs the page's import of `bytes` and returns the summary the user saw.
    QString importBytes(ModulePage &page, const QByteArray &bytes)
    {
        chosenPath = dir->filePath(QStringLiteral("in.csv"));
        writeFile(chosenPath, bytes);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        return answerer.seen.isEmpty() ? QString()
                                       : answerer.seen.first().title + QLatin1Char('|') + answerer.seen.first().text;
    }

private slots:
    void init()
    {
        dir = new QTemporaryDir();
        setUp(*dir);
        setFileDialogHook([this](FileDialogKind, const QString &caption, const QString &, const QString &filter) {
            askedCaption = caption;
            askedFilter = filter;
            return chosenPath;
        });
    }
    void cleanup()
    {
        setFileDialogHook(nullptr);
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
        QTest::newRow("empty cells kept") << QStringLiteral("a,,b,\n") << lines({{"a", "", "b", ""}});
        QTest::newRow("blank line is a line") << QStringLiteral("a\n\n1\n") << lines({{"a"}, {""}, {"1"}});
        QTest::newRow("quoted comma") << QStringLiteral("\"1,200\",x\n") << lines({{"1,200", "x"}});
        QTest::newRow("doubled quote") << QStringLiteral("\"a\"\"b\"\n") << lines({{"a\"b"}});
        QTest::newRow("line break in cell")
            << QStringLiteral("\"one\ntwo\",z\nnext\n") << lines({{"one\ntwo", "z"}, {"next"}});
        QTest::newRow("CR LF in cell") << QStringLiteral("\"one\r\ntwo\"\r\n") << lines({{"one\ntwo"}});
        QTest::newRow("quoted kept exactly") << QStringLiteral("\" a \",\"\"\n") << lines({{" a ", ""}});
        QTest::newRow("space before quote") << QStringLiteral("x, \"a,b\" ,y\n") << lines({{"x", "a,b", "y"}});
        QTest::newRow("stray quote unquoted") << QStringLiteral("ab\"c,d\n") << lines({{"abc", "d"}});
        QTest::newRow("empty text") << QString() << QList<QStringList>();
    }
    void parse()
    {
        QFETCH(QString, text);
        QTEST(parseCsv(text), "lines");
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QStringLiteral("姓名,金额").toUtf8() << QStringLiteral("姓名,金额");
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("姓名").toUtf8()
                                        << QStringLiteral("姓名");
        QTest::newRow("gbk") << gbk(QStringLiteral("姓名,会员卡号\n张三,HY1"))
                             << QStringLiteral("姓名,会员卡号\n张三,HY1");
        QTest::newRow("ascii") << QByteArray("a,b") << QStringLiteral("a,b");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QTEST(decodeCsvBytes(bytes), "text");
    }

    void headersByCaptionKeyOrColumnName_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("captions") << QStringLiteral("单号,客户/会员,金额\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("keys") << QStringLiteral("no,member,amount\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("column names") << QStringLiteral("f_no,f_member,f_amount\nA1,张三,12.5\n").toUtf8();
        QTest::newRow("BOM and CR LF") << QByteArray("\xEF\xBB\xBF") +
                                              QStringLiteral("单号,客户/会员,金额\r\nA1,张三,12.5\r\n").toUtf8();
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
        QCOMPARE(badgeText(&page), QStringLiteral("共 1 条记录"));
    }

    void duplicatesShortAndBlankLines()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'D2','旧'"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'D5','旧'"));
        QString csv = QStringLiteral("金额,单号,客户/会员,状态\n");
        for (int n = 1; n <= 10; ++n)
            csv += QStringLiteral("%1,D%1,客户%1,已结账\n").arg(n);
        csv += QStringLiteral("7,D11\n");      // short line: only amount and number
        csv += QStringLiteral("\n");           // blank line: the first column (amount) is mapped
        csv += QStringLiteral("8,D1,again\n"); // duplicates a line of this same run
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 10 条，跳过/失败 3 条"));
        QCOMPARE(orderCount(), 12);
        const QJsonObject shortLine = queryRows(QStringLiteral("SELECT * FROM m_orders WHERE f_no='D11'")).value(0);
        QCOMPARE(shortLine.value(QStringLiteral("f_amount")).toDouble(), 7.0);
        QCOMPARE(shortLine.value(QStringLiteral("f_member")).toString(), QString());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no=''")), 1);
        QCOMPARE(logCount(QStringLiteral("导入数据"), QStringLiteral("服务收银单 成功10条")), 1);
    }

    void noMatchingHeaderSkipsEverything()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(importBytes(page, QByteArray("x,y\n1,2\n3,4\n")),
                 QStringLiteral("导入完成|成功导入 0 条，跳过/失败 2 条"));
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
        QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("导入失败|文件没有数据行");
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
        chosenPath.clear();
        testutil::ModalAnswerer answerer;
        page.importCsv();
        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据'")), 0);
    }

    void ownExportRoundTrips()
    {
        const QStringList members{QStringLiteral("逗号,分隔"), QStringLiteral("引号\"在中间\""),
                                  QStringLiteral("两行\n文字"), QStringLiteral(" 前后空格 "), QStringLiteral("普通")};
        for (int i = 0; i < members.size(); ++i) {
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
                                   "VALUES(%1,'2024-05-17',%2,%3,2,'微信','已结账')")
                        .arg(q(QStringLiteral("R%1").arg(i)), q(members.at(i)), QString::number(1200.5 + i)));
        }
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const QList<QStringList> shown = page.allRows();
        chosenPath = dir->filePath(QStringLiteral("export.csv"));
        {
            testutil::ModalAnswerer answerer;
            answerer.accept();
            page.exportData();
            QCOMPARE(answerer.seen.value(0).title, QStringLiteral("导出成功"));
        }
        execSql(QStringLiteral("DELETE FROM m_orders"));
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        QCOMPARE(answerer.seen.value(0).text, QStringLiteral("成功导入 5 条，跳过/失败 0 条"));
        // Ids differ, so compare in number order; the display texts read back the same.
        QCOMPARE(sorted(page.allRows()), sorted(shown));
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
        QCOMPARE(answerer.seen.value(1).text, QStringLiteral("成功导入 0 条，跳过/失败 5 条"));
    }

    void gbkFileImportsLikeItsUtf8Twin()
    {
        const QString csv =
            QStringLiteral("会员卡号,姓名,手机号,会员等级,账户余额\nHY001,张三,13800000001,金卡会员,100\n"
                           "HY002,李四,13800000002,普通会员,\"1,200.50\"\n");
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        QCOMPARE(importBytes(page, csv.toUtf8()), QStringLiteral("导入完成|成功导入 2 条，跳过/失败 0 条"));
        const QList<QStringList> fromUtf8 = page.allRows();
        execSql(QStringLiteral("DELETE FROM m_customers"));
        QCOMPARE(importBytes(page, gbk(csv)), QStringLiteral("导入完成|成功导入 2 条，跳过/失败 0 条"));
        QCOMPARE(page.allRows(), fromUtf8);
        QCOMPARE(fromUtf8.value(0).value(1), QStringLiteral("李四"));
        QCOMPARE(fromUtf8.value(0).value(4), QStringLiteral("¥ 1200.50"));
    }
};

QTEST_MAIN(TestCsvImport)
#include "test_csvimport.moc"
