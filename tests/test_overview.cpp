// The overview's statements in their index-friendly form give what the schema's statements give; the change
// stamp follows every writer; the background reader returns what the statement returns.
#include "engine/base/background.h"
#include "engine/base/datastamp.h"
#include "engine/datafile/demodata.h"
#include "engine/lists/overview.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>
#include <QSqlQuery>

// Runs the overview's SQL twice, as bound and as rewritten by indexFriendly, and compares the
// rows. One database, filled in initTestCase, serves the whole class, so expected rows are read
// live with queryRows instead of being written down as figures. The tests run in the order they
// stand: stampFollowsEveryWriter changes the amount of order 1, which does no harm to the
// background reader's test after it because that one queries again. The directory is a member
// because the database file in it has to outlast the single test.
class TestOverview : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    static QStringList overviewStatements()
    {
        // The first statement has a second condition on the status beside the month, which has to
        // survive a rewrite. The second has a substr call on the right-hand side too, not a plain
        // variable.
        QStringList list{QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE "
                                        "substr(f_date,1,7)=:month AND IFNULL(f_status,'') NOT IN ('已作废','已退款')"),
                         QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE substr(f_date,1,4)=substr(:today,1,4)")};
        for (const char *key : {"cards", "charts", "todos"}) {
            const QJsonArray all = SCHEMA().value(QString::fromLatin1(key)).toArray();
            for (const QJsonValue &v : all)
                list.append(S(v.toObject().value(QStringLiteral("sql"))));
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        seedDemoData();
        // Dates that only a careless range would take for this month, or miss.
        const QString month = dayStr().left(7);
        // addMonths carries over the year's end, so a December run gives January of the next year,
        // which adding one to the month's digits would not.
        const QString next = QDate::currentDate().addMonths(1).toString(QStringLiteral("yyyy-MM"));
        // For a run in 2025-03 these include 2025-03x, which is no date but has the right first
        // seven characters and so counts for the month, and 2025-03-31 23:59, which sorts after
        // 2025-03-31. The texts 2025-0, 2025-13 and 2025-04-01 lie just outside. The null string
        // stands for a row without a date.
        const QStringList dates{month,
                                month + QStringLiteral("-01"),
                                month + QStringLiteral("-31 23:59"),
                                month.left(6),
                                month + QStringLiteral("x"),
                                month.left(5) + QStringLiteral("13"),
                                next + QStringLiteral("-01"),
                                dayStr(),
                                QString()};
        int n = 0;
        for (const QString &date : dates) {
            // The amounts keep counting up: the first date puts 1, 2 and 3 into the three tables
            // and 4 into m_performance. No amount repeats and none is zero, so a single row
            // wrongly taken or missed changes a sum.
            for (const QString &table :
                 {QStringLiteral("m_orders"), QStringLiteral("m_cashflow"), QStringLiteral("m_purchase")}) {
                execSql(QStringLiteral("INSERT INTO %1(f_date,f_amount) VALUES(%2,%3)")
                            .arg(table, date.isNull() ? QStringLiteral("NULL") : q(date), QString::number(++n)));
            }
            execSql(QStringLiteral("INSERT INTO m_performance(f_date,f_commission) VALUES(%1,%2)")
                        .arg(date.isNull() ? QStringLiteral("NULL") : q(date), QString::number(++n)));
        }
        // A blob in a text column stays a blob in SQLite and sorts after any text there, so a
        // range without an upper end would take this row in.
        execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_amount) VALUES(X'323032',"
                               "'支出',5)"));
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    // QCOMPARE leaves the function at the first difference, so a failure names one statement and
    // the later ones are not tried.
    void sameValues()
    {
        int rewritten = 0;
        for (const QString &sql : overviewStatements()) {
            const QString bound = bindVars(sql);
            const QString fast = indexFriendly(bound);
            // A statement that comes back unchanged compares equal to itself and proves nothing.
            // The counter makes sure that enough statements really took the other form.
            if (fast != bound)
                ++rewritten;
            QCOMPARE(queryRows(fast), queryRows(bound));
        }
        // The month cards and the month to-do at least.
        QVERIFY(rewritten >= 5);
    }

    void rewrittenOnlyWhereTheSameRowsFollow_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("text column") << QStringLiteral(
                                            "SELECT COUNT(*) FROM m_orders WHERE substr(f_date,1,7)='2025-03'")
                                     << true;
        // Numbers starting with 12 are 12, 120, 1200 and so on, with others between them, so no
        // single numeric range holds just these.
        QTest::newRow("number column") << QStringLiteral(
                                              "SELECT COUNT(*) FROM m_orders WHERE substr(f_amount,1,2)='12'")
                                       << false;
        // The literal has six characters against a prefix of seven. substr gives 2025-3 only for a
        // value that is exactly that text, while a range over the prefix would also take 2025-31.
        QTest::newRow("length differs") << QStringLiteral(
                                               "SELECT COUNT(*) FROM m_orders WHERE substr(f_date,1,7)='2025-3'")
                                        << false;
        // Seven characters are compared with seven, as in the accepted case; only the start
        // differs. An index sorts by the beginning of the value, so it cannot narrow this down.
        QTest::newRow("not from the start")
            << QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE substr(f_date,2,7)='025-03-'") << false;
        QTest::newRow("two tables") << QStringLiteral("SELECT COUNT(*) FROM m_orders o JOIN m_cashflow c ON 1 WHERE "
                                                      "substr(o.f_date,1,7)='2025-03'")
                                    << false;
        QTest::newRow("not a module table")
            << QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE substr(f_time,1,7)='2025-03'") << false;
    }
    void rewrittenOnlyWhereTheSameRowsFollow()
    {
        QFETCH(QString, sql);
        QFETCH(bool, rewritten);
        // A refused statement has to come back character for character. The rows are compared for
        // refused and accepted cases alike.
        QCOMPARE(indexFriendly(sql) != sql, rewritten);
        QCOMPARE(queryRows(indexFriendly(sql)), queryRows(sql));
    }

    void monthCardUsesTheDateIndex()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("reads SQLite's query plan");
        const QString fast = indexFriendly(bindVars(
            QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE substr(f_date,1,7)=:month")));
        QString plan;
        // SQLite may answer with several plan rows, so their texts are joined before the search. A
        // plain table scan does not have the word INDEX in its detail.
        for (const QJsonObject &row : queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + fast))
            plan += S(row.value(QStringLiteral("detail")));
        QVERIFY2(plan.contains(QStringLiteral("INDEX")), qPrintable(plan));
        QVERIFY(!readsManyRows(fast, 0));
        // LIKE with a leading % gives an index nothing to start from, so the whole table is read.
        // The same statement counts as large against a limit of 0 and as small against 1000000,
        // which shows that the second argument is the threshold.
        QVERIFY(readsManyRows(QStringLiteral("SELECT SUM(f_amount) FROM m_orders WHERE f_remark LIKE '%x%'"), 0));
        QVERIFY(
            !readsManyRows(QStringLiteral("SELECT SUM(f_amount) FROM m_orders WHERE f_remark LIKE '%x%'"), 1000000));
    }

    void stampFollowsEveryWriter()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("a second connection writes the file; the server's stamp is its log position");
        const QString before = dataStamp();
        // Reading must leave the stamp alone, or anything that compares stamps would see a change
        // after its own query.
        queryRows(QStringLiteral("SELECT * FROM m_orders"));
        QCOMPARE(dataStamp(), before);
        // The amount is set to itself: the stamp has to follow the write, even though no value
        // differs afterwards.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=f_amount WHERE id=1"));
        const QString afterOwn = dataStamp();
        QVERIFY(afterOwn != before);
        {
            // A connection of its own to the same file stands for another program, since its write
            // does not pass through execSql. The block ends the lives of the query and the handle
            // before removeDatabase, which Qt requires for a connection to be dropped cleanly.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(DB().databaseName());
            QVERIFY(other.open());
            QSqlQuery write(other);
            QVERIFY(write.exec(QStringLiteral("UPDATE m_orders SET f_amount=f_amount+1 WHERE id=1")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // Compared with the stamp after our own write, because the first stamp already differs
        // through that one.
        QVERIFY(dataStamp() != afterOwn);
    }

    void backgroundReaderGivesTheRows()
    {
        // The last statement names a table that does not exist. It still has to report, with no
        // rows, or the wait for three arrivals would time out.
        const QStringList statements{
            QStringLiteral("SELECT f_date AS x, SUM(f_amount) AS y FROM m_orders GROUP BY f_date"),
            QStringLiteral("SELECT COUNT(*) FROM m_cashflow"), QStringLiteral("SELECT broken FROM nowhere")};
        QObject context;
        QList<QList<QJsonObject>> got(statements.size());
        int arrived = 0;
        // With context as the receiver the lambda runs in the test's thread, so the list and the
        // counter need no lock. Rows are stored by their index, whatever order they arrive in.
        QObject::connect(readInBackground(statements), &BackgroundReader::rowsRead, &context,
                         [&](int index, const QList<QJsonObject> &rows) {
                             got[index] = rows;
                             ++arrived;
                         });
        QTRY_COMPARE(arrived, 3);
        QCOMPARE(got.at(0), queryRows(statements.at(0)));
        QCOMPARE(got.at(1), queryRows(statements.at(1)));
        QVERIFY(got.at(2).isEmpty());
        // A reader whose receiver is gone delivers to nobody.
        {
            QObject gone;
            QObject::connect(readInBackground(statements), &BackgroundReader::rowsRead, &gone,
                             [&](int, const QList<QJsonObject> &) { ++arrived; });
        }
        // First the work is finished, then the event loop runs for a moment, so a delivery still
        // queued would arrive and push the counter past 3.
        waitForBackgroundWork();
        QTest::qWait(50);
        QCOMPARE(arrived, 3);
    }
};

QTEST_MAIN(TestOverview)
#include "test_overview.moc"
