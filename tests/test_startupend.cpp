// The progress window a start opens to build a large table's structures stays up through the rest of the start's
// work and its commit, and SQLite keeps telling it while that work runs.
#include "engine/base/progress.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/base/transaction.h"
#include "engine/startup/initdatabase.h"
#include "tests/enginetestutil.h"

#include <QFile>

namespace {

const QByteArray kSchema = R"({
  "app": {"id": "sp"},
  "modules": [
    {"id": "orders", "name": "收银单", "list": ["no", "member", "amount"], "search": ["no", "member"],
     "fields": [
      {"k": "no", "n": "单号"}, {"k": "member", "n": "客户"}, {"k": "amount", "n": "金额", "t": "money", "sum": 1}
    ]}
  ]
})";

// What the start did with its windows: how many it opened, and whether the last was let go inside the start's
// transaction.
struct Windows
{
    int opened = 0;
    int calls = 0;
    bool goneInsideTransaction = false;
};

} // namespace

class TestStartupEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void cleanup()
    {
        StatementPulse::setIntervalForTests(50);
        testutil::closeDatabase();
    }

    void windowStaysUpUntilTheCommit_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("windows");
        QTest::newRow("a large table") << 25000 << 1;
        QTest::newRow("a small one starts without a window") << 500 << 0;
    }
    void windowStaysUpUntilTheCommit()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("starts a new shop by removing its file, and its window follows SQLite's progress");
        QFETCH(int, rows);
        QFETCH(int, windows);
        testutil::useSchema(kSchema);
        QFile::remove(dir.filePath(QStringLiteral("data/sp.db")));
        testutil::openDatabase(dir);
        QVERIFY(execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                                       "INSERT INTO m_orders(f_no,f_member,f_amount) SELECT 'D'||i,'客户'||i,i%90 "
                                       "FROM n")
                            .arg(rows)));
        // A database from before the structures: the next start builds them.
        QVERIFY(execSql(QStringLiteral("DROP TABLE ap_fts_m_orders")));
        testutil::closeDatabase();

        auto seen = std::make_shared<Windows>();
        DatabaseStartOptions options;
        options.progress = [seen](const QString &, const QString &) {
            ++seen->opened;
            // The window lives as long as the last copy of what it returns.
            std::shared_ptr<int> window(new int(0), [seen](int *p) {
                seen->goneInsideTransaction = SqlTransaction::inProgress();
                delete p;
            });
            return WorkProgress([seen, window](qint64, qint64) {
                ++seen->calls;
                return true;
            });
        };
        StatementPulse::setIntervalForTests(0);
        const DatabaseStart start = initDatabase(QString(), options);
        QVERIFY(start.outcome.ok());
        QCOMPARE(seen->opened, windows);
        QVERIFY(!seen->goneInsideTransaction);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), rows);
    }
};

QTEST_GUILESS_MAIN(TestStartupEnd)
#include "test_startupend.moc"
