// Workbooks at their limits: a table longer than a worksheet holds is refused before anything is written,
// instead of failing once a million rows were; while the last rows are written and the workbook is zipped
// the progress says it does not know how long that takes.
#include "engine/output/xlsxoutput.h"
#include "tests/enginetestutil.h"

#include <QDir>
#include <QFileInfo>

class TestSheetLimit : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useSchema(R"({"app": {"id": "sl"}, "modules": []})");
        testutil::openDatabase(dir);
    }

    void longTablesAreRefused_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QStringList>("titleLines");
        QTest::addColumn<bool>("written");
        // One row for the header, one per title line that is not empty.
        QTest::newRow("fills the sheet") << qint64(1048574) << QStringList{QStringLiteral("表")} << true;
        QTest::newRow("one row too many") << qint64(1048575) << QStringList{QStringLiteral("表")} << false;
        QTest::newRow("empty title lines take no row") << qint64(1048575) << QStringList{QString(), QString()} << true;
        QTest::newRow("three million") << qint64(3000000) << QStringList() << false;
    }
    void longTablesAreRefused()
    {
        QFETCH(qint64, rows);
        QFETCH(QStringList, titleLines);
        QFETCH(bool, written);
        // The count alone decides: the source hands out no rows, so the test writes nothing large.
        TableSource source;
        source.rows = rows;
        source.rewind = [] {};
        source.next = [](int) { return TableRows(); };
        SheetLayout layout;
        layout.titleLines = titleLines;
        const QString path = dir.filePath(QStringLiteral("long.xlsx"));
        QFile::remove(path);
        const Outcome outcome = exportTableTo(path, {QStringLiteral("号")}, source, layout);
        QCOMPARE(outcome.ok(), written);
        QCOMPARE(QFileInfo::exists(path), written);
        if (!written) {
            QCOMPARE(outcome.title, QStringLiteral("导出失败"));
            QVERIFY(outcome.text.contains(QString::number(rows)));
            QVERIFY(outcome.text.contains(QStringLiteral("CSV")));
        }
    }

    void zippingShowsAsWorkOfUnknownLength()
    {
        TableRows rows;
        for (int n = 0; n < 9000; ++n)
            rows.append({QString::number(n)});
        QList<QPair<qint64, qint64>> told;
        const QString path = dir.filePath(QStringLiteral("told.xlsx"));
        QVERIFY(writeXlsxFileFrom(path, {QStringLiteral("号")}, tableSource(rows), SheetLayout(),
                                  [&told](qint64 done, qint64 total) {
                                      told.append({done, total});
                                      return true;
                                  }));
        QVERIFY(QFileInfo::exists(path));
        // Counted while rows are read, of unknown length once all are, whole at the end.
        QCOMPARE(told.first(), qMakePair(qint64(0), qint64(9000)));
        QCOMPARE(told.last(), qMakePair(qint64(9000), qint64(9000)));
        const QPair<qint64, qint64> unknown(9000, 0);
        QVERIFY(told.contains(unknown));
        for (qsizetype i = told.indexOf(unknown); i + 1 < told.size(); ++i)
            QCOMPARE(told.at(i), unknown);
    }
};

QTEST_MAIN(TestSheetLimit)
#include "test_sheetlimit.moc"
