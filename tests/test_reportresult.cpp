// A report result kept in the database reads back exactly what the statement gave, in its order.
#include "engine/datafile/maintenance.h"
#include "engine/lists/reporttable.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>

// One database serves all tests here: it is filled once in initTestCase() and closed at the end. A
// row added by one test is there for those that follow.
class TestReportResult : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useSchema(QByteArrayLiteral(R"({"app": {"id": "rr"}, "modules": [{"id": "t", "fields": [
            {"k": "d", "t": "date"}, {"k": "n", "t": "num"}, {"k": "s"}]}]})"));
        testutil::openDatabase(dir);
        // A single transaction spares a commit for each of the many inserts.
        QVERIFY(DB().transaction());
        // The values repeat on purpose: days run from 01 to 28 and start over, so many rows share
        // a date, and f_n is NULL wherever i divides by 7.
        for (int i = 0; i < 3000; ++i)
            execSql(QStringLiteral("INSERT INTO m_t(f_d,f_n,f_s) VALUES('2025-03-%1',%2,%3)")
                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                        .arg(i % 7 == 0 ? QStringLiteral("NULL") : QString::number(i * 0.25))
                        .arg(i % 5 == 0 ? QStringLiteral("x'") + QString::number(i) + QStringLiteral("'")
                                        : QString::number(i)));
        QVERIFY(DB().commit());
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void sameAsTheStatement_data()
    {
        QTest::addColumn<QString>("sql");
        // Many rows share a date, so id settles their order; without it two runs could rightly
        // differ.
        QTest::newRow("ordered rows, nulls, mixed texts")
            << QStringLiteral("SELECT f_d AS 日期, f_n AS 数量, f_s AS 备注, id FROM m_t WHERE f_d>=:from ORDER BY f_d "
                              "DESC, id");
        QTest::newRow("grouped with sums") << QStringLiteral(
            "SELECT f_d AS 日期, COUNT(*) AS 单数, ROUND(SUM(f_n),2) AS 数量 FROM m_t GROUP BY f_d ORDER BY 单数 DESC");
        QTest::newRow("union all") << QStringLiteral("SELECT 'a' AS k, COUNT(*) AS n FROM m_t UNION ALL SELECT 'b', "
                                                     "SUM(f_n) FROM m_t");
        QTest::newRow("with clause") << QStringLiteral("WITH x AS (SELECT f_d, f_n FROM m_t WHERE f_n>100) SELECT f_d "
                                                       "AS 日期, f_n AS 数量 FROM x ORDER BY f_n DESC");
        // Both columns are called a, so values fetched by name could not be told apart.
        QTest::newRow("same name twice") << QStringLiteral("SELECT f_n AS a, f_s AS a FROM m_t ORDER BY id LIMIT 40");
        // A statement ending in a semicolon cannot be placed inside another one as it stands.
        QTest::newRow("trailing semicolon") << QStringLiteral("SELECT f_s FROM m_t ORDER BY id DESC;");
    }
    void sameAsTheStatement()
    {
        QFETCH(QString, sql);
        const QJsonObject report{{QStringLiteral("n"), QStringLiteral("r")}, {QStringLiteral("sql"), sql}};
        const QDate from(2025, 3, 10);
        const QDate to(2025, 3, 20);
        // The same report run directly into memory is the reference for headers, totals and rows.
        const ReportTable expected = runReportTable(report, from, to);
        ReportResult result;
        QVERIFY(result.run(report, from, to));
        QCOMPARE(result.headers(), expected.headers);
        QCOMPARE(result.totals(), expected.totals);
        QCOMPARE(result.rowCount(), qint64(expected.rows.size()));
        // Read in uneven pieces, as a scrolling view asks for them.
        QList<QStringList> read;
        // The last piece is usually short: with 100 rows the second request starts at 97 and gets
        // 3.
        for (qint64 first = 0; first < result.rowCount(); first += 97)
            read += result.rows(first, 97);
        QCOMPARE(read, expected.rows);
        // Asking past the end gives what is left, here the single last row.
        QCOMPARE(result.rows(result.rowCount() - 1, 10).size(), 1);
    }

    // A report still running on its worker holds the log open; a backup waits for it instead of failing.
    void backupWaitsForAReportStillRunning()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("backs up the database file: a server shop has none");
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_t(f_d,f_n) VALUES('2025-04-01',1)")));
        // Counting some 300 million row pairs takes a few seconds: longer than the wait for a busy database.
        const QJsonObject slow{{QStringLiteral("sql"),
                                QStringLiteral("SELECT COUNT(*) AS n FROM m_t a, m_t b, (WITH RECURSIVE k(x) AS "
                                               "(SELECT 1 UNION ALL SELECT x+1 FROM k WHERE x<36) SELECT x FROM k)")}};
        // The connection ends with this object, so an early return from the test leaves no
        // callback that could write to done.
        QObject context;
        bool done = false;
        QObject::connect(runReportInBackground(slow, QDate(), QDate()), &BackgroundTask::finished, &context,
                         [&done](const QVariant &fill) {
                             // The worker hands over a finished fill, and a result must adopt it
                             // before it can be read. COUNT(*) gives one row.
                             ReportResult result;
                             result.adopt(fill.value<ReportFill>());
                             done = result.rowCount() == 1;
                         });
        // Time for the worker to begin. If the report had already finished, the backup below would
        // have nothing to wait for, hence the check that follows.
        QTest::qWait(30);
        QVERIFY(!done);
        QVERIFY(backupDatabase(dir.filePath(QStringLiteral("while-reporting.db"))));
        // The backup must not have broken the report either: it still delivers its row.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    }

    void emptyAndFailing()
    {
        ReportResult result;
        const QJsonObject none{{QStringLiteral("sql"), QStringLiteral("SELECT * FROM m_t WHERE 0")}};
        // run() returns false for a statement without rows as well as for a failing one; only the
        // logged error tells them apart.
        QVERIFY(!result.run(none, QDate(), QDate()));
        QCOMPARE(result.rowCount(), 0);
        QVERIFY(result.headers().isEmpty());
        // Created after the empty run, so the single error counted below belongs to the broken
        // statement.
        testutil::WarningCatcher warnings;
        const QJsonObject broken{{QStringLiteral("sql"), QStringLiteral("SELECT nothing FROM nowhere")}};
        QVERIFY(!result.run(broken, QDate(), QDate()));
        QCOMPARE(warnings.sqlErrors(), 1);
    }
};

QTEST_MAIN(TestReportResult)
#include "test_reportresult.moc"
