// CSV import of files larger than the pieces they are read in: records, encodings and unreadable lines across
// the places where one piece ends and the next begins.
#include "tests/modulefixture.h"

#include "engine/base/sqlitestatement.h"
#include "engine/base/textcodecs.h"
#include "engine/import/csvimport.h"

#include <QFile>
#include <QStringEncoder>

using namespace fixture;

namespace {

constexpr qsizetype kPieceBytes = 4 << 20;

// One row's bytes in the file's encoding; "\xFF" in a row of a byte encoding stands for a byte it cannot read.
QByteArray encoded(const QString &text, const QByteArray &encoding)
{
    if (encoding == "UTF-8")
        return text.toUtf8().replace("\xC3\xBF", "\xFF");
    if (encoding == "GB18030") {
        // Through the program's own codec: Qt on Windows has none for GB18030 and would write nothing.
        const QStringList parts = text.split(QChar(0xFF));
        QByteArray bytes = encodeGb18030(parts.first());
        for (qsizetype i = 1; i < parts.size(); ++i)
            bytes += QByteArray("\x81\x20") + encodeGb18030(parts.at(i));
        return bytes;
    }
    QStringEncoder encoder(QStringConverter::Utf16LE);
    QByteArray bytes = encoder(text);
    // A lone high surrogate in place of the marker.
    return bytes.replace(QByteArray("\xFF\x00", 2), QByteArray("\x00\xD8", 2));
}

} // namespace

class TestCsvPieces : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir();
        setUp(*dir);
    }
    void cleanup()
    {
        testutil::closeDatabase();
        delete dir;
    }

    void recordsAcrossPieces_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("UTF-8, LF") << QByteArray("UTF-8") << QStringLiteral("\n");
        QTest::newRow("UTF-8, CR LF") << QByteArray("UTF-8") << QStringLiteral("\r\n");
        QTest::newRow("UTF-8, CR alone") << QByteArray("UTF-8") << QStringLiteral("\r");
        QTest::newRow("GB18030, CR LF") << QByteArray("GB18030") << QStringLiteral("\r\n");
        QTest::newRow("UTF-16, LF") << QByteArray("UTF-16") << QStringLiteral("\n");
    }
    // A file of about three pieces, a quoted line break straddling the end of the first piece, and an unreadable
    // line in the last: every record is read whole, counted once and its refusal names the right file line.
    void recordsAcrossPieces()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, lineEnd);
        const QString filler = QString(400, QChar(0x5907)); // a column the orders module does not have
        QByteArray bytes = encoding == "UTF-16" ? QByteArray("\xFF\xFE") : QByteArray();
        const qsizetype bodyStart = bytes.size();
        bytes += encoded(QStringLiteral("单号,客户/会员,备忘") + lineEnd, encoding);
        int line = 1;
        int records = 0;
        int straddling = 0;
        int badLine = 0;
        while (bytes.size() - bodyStart < 3 * kPieceBytes) {
            ++records;
            QString row = QStringLiteral("C%1,客户%1,%2").arg(records).arg(filler) + lineEnd;
            // The first record that would reach the end of the first piece holds a quoted line break before it.
            const bool quoted =
                straddling == 0 && bytes.size() - bodyStart + 3 * encoded(row, encoding).size() > kPieceBytes;
            if (quoted) {
                const QString head = QStringLiteral("C%1,\"客户").arg(records) + lineEnd +
                                     QStringLiteral("%1\",").arg(records) + filler.left(100);
                row = head + lineEnd;
                straddling = records;
                const qsizetype pad = kPieceBytes - (bytes.size() - bodyStart) - encoded(row, encoding).size() / 2;
                row = head + QString(pad / (encoding == "UTF-8" ? 3 : 2), QChar(0x5907)) + lineEnd;
            }
            if (bytes.size() - bodyStart > 2 * kPieceBytes + 1000 && badLine == 0) {
                row = QStringLiteral("C%1,客户\u00FF%1,x").arg(records) + lineEnd;
                badLine = line + 1;
            }
            bytes += encoded(row, encoding);
            line += quoted ? 2 : 1;
        }
        QVERIFY(straddling > 0);
        const QString path = dir->filePath(QStringLiteral("big.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const CsvImportResult result = importCsvFile(moduleById(QStringLiteral("orders")), path);
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Done));
        QCOMPARE(result.imported, records - 1);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(result.reasons.first().lines, QList<int>({badLine}));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), records - 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE f_no=%1")
                            .arg(q(QStringLiteral("C%1").arg(straddling)))),
                 QStringLiteral("客户\n%1").arg(straddling));
        QCOMPARE(scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE f_no=%1")
                            .arg(q(QStringLiteral("C%1").arg(records)))),
                 QStringLiteral("客户%1").arg(records));
    }

    // After the last line the search index takes the new rows in one pass; the progress window is told meanwhile,
    // so it paints until the run is committed.
    void catchUpKeepsTheWindowTold()
    {
        QByteArray bytes = QByteArray("单号,客户/会员\n");
        for (int n = 1; n <= 3000; ++n)
            bytes += QStringLiteral("C%1,客户%1\n").arg(n).toUtf8();
        const QString path = dir->filePath(QStringLiteral("bulk.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        int atTheEnd = 0;
        StatementPulse::setIntervalForTests(0);
        const CsvImportResult result =
            importCsvFile(moduleById(QStringLiteral("orders")), path, [&atTheEnd](qint64 done, qint64 total) {
                atTheEnd += done == total ? 1 : 0;
                return true;
            });
        StatementPulse::setIntervalForTests(50);
        QCOMPARE(result.imported, 3000);
        QVERIFY2(atTheEnd > 1, qPrintable(QString::number(atTheEnd)));
    }
};

QTEST_MAIN(TestCsvPieces)
#include "test_csvpieces.moc"
