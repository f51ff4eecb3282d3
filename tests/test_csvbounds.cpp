// A CSV import holds at most a few pieces of its file at once: a record that would grow past 1 MB (a quote left
// open early in a large file, a file with no line ends) stops the run with its line, and nothing is written.
#include "engine/import/csvimport.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QFile>
#include <QJsonArray>

namespace {

const QByteArray kSchema = R"({
  "app": {"id": "cb"},
  "modules": [
    {"id": "orders", "list": ["no", "member"],
     "fields": [{"k": "no", "n": "单号"}, {"k": "member", "n": "客户"}, {"k": "remark", "n": "备注"}]}
  ]
})";

constexpr int kMegabyte = 1 << 20;

QJsonObject orders()
{
    return modules().first().toObject();
}

} // namespace

class TestCsvBounds : public QObject
{
    Q_OBJECT
    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        testutil::useSchema(kSchema);
        dir = new QTemporaryDir();
        QVERIFY(dir->isValid());
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup()
    {
        testutil::closeDatabase();
        delete dir;
    }

    void recordSize_data()
    {
        QTest::addColumn<int>("linesBefore"); // plain records of about a hundred bytes before `middle`
        QTest::addColumn<QByteArray>("middle");
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<bool>("closed"); // the quote of `middle` is closed by the line after it
        QTest::addColumn<bool>("refused");
        // Taken whole across the first piece's end (4 MB): a quoted cell of 900 KB holding a line break.
        const QByteArray big = "C2,\"" + QByteArray(300 * 1024, 'x') + "\n" + QByteArray(600 * 1024, 'y');
        QTest::newRow("a quoted cell under 1 MB across pieces") << 38000 << big << 1000 << true << false;
        // The old reading carried the text after the open quote to the file's end, whatever its size.
        QTest::newRow("a quote left open, 10 MB after it") << 0 << QByteArray("C2,\"客户") << 100000 << false << true;
        QTest::newRow("a quote left open, 1 MB before the next piece")
            << 30000 << QByteArray("C2,\"客户") << 100000 << false << true;
        QTest::newRow("a quote left open at the end of a small file")
            << 0 << QByteArray("C2,\"客户") << 3000 << false << false;
        // No line end for 6 MB: one line, read whole before.
        QTest::newRow("a line of 6 MB") << 10 << ("C2," + QByteArray(6 * kMegabyte, 'z')) << 0 << false << true;
    }
    void recordSize()
    {
        QFETCH(int, linesBefore);
        QFETCH(QByteArray, middle);
        QFETCH(int, linesAfter);
        QFETCH(bool, closed);
        QFETCH(bool, refused);
        QByteArray bytes("单号,客户,备注\nC1,客户一,x\n");
        for (int n = 0; n < linesBefore; ++n)
            bytes += "B" + QByteArray::number(n) + ",客户," + QByteArray(80, 'r') + "\n";
        bytes += middle;
        if (closed)
            bytes += "\",x";
        for (int n = 0; n < linesAfter; ++n)
            bytes += "\nD" + QByteArray::number(n) + ",客户," + QByteArray(80, 'r');
        bytes += "\n";
        const QString path = dir->filePath(QStringLiteral("in.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const CsvImportResult result = importCsvFile(orders(), path);
        if (refused) {
            QCOMPARE(int(result.status), int(CsvImportResult::Status::Failed));
            const QString start = QStringLiteral("第 %1 行起的一条记录超过 1 MB").arg(3 + linesBefore);
            QVERIFY2(result.error.startsWith(start), qPrintable(result.error));
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据'")), 0);
            return;
        }
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Done));
        QCOMPARE(result.imported, 2 + linesBefore + linesAfter);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 2 + linesBefore + linesAfter);
        const QString second = scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE f_no='C2'"));
        QCOMPARE(second.size(), closed ? 900 * 1024 + 1 : 2);
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_orders WHERE f_no='D%1'").arg(linesAfter - 1)),
                 QString(80, QLatin1Char('r')));
    }

    // A file of lone CR line ends in UTF-16 is cut at its CRs like any other, not read as one line.
    void utf16WithCarriageReturnsOnly()
    {
        QByteArray text("单号,客户,备注");
        for (int n = 0; n < 80000; ++n)
            text += "\rD" + QByteArray::number(n) + ",客户," + QByteArray(60, 'r');
        const QString decoded = QString::fromUtf8(text + "\r");
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(decoded.utf16()), decoded.size() * 2);
        QVERIFY(bytes.size() > 6 * kMegabyte);
        const QString path = dir->filePath(QStringLiteral("cr.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const CsvImportResult result = importCsvFile(orders(), path);
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Done));
        QCOMPARE(result.imported, 80000);
        QCOMPARE(scalar(QStringLiteral("SELECT f_no FROM m_orders ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("D79999"));
    }
};

QTEST_MAIN(TestCsvBounds)
#include "test_csvbounds.moc"
