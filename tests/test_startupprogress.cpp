// A start that builds the list structures of a large table keeps telling its progress while SQLite builds each
// one, so the window never goes dark.
#include "engine/base/progress.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/lists/accesspaths.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QFile>

namespace {

// Fills an orders table, removes the indexes, triggers and tables that speed up its list, and has
// ensureAccessPaths build them again while a display callback records what it is told. The display
// adds one Seen to a shared list for each window opened, and the WorkProgress it returns updates
// that same entry on each call. The large table must open one window that is called many times and
// finishes with done equal to total; the small one must open none.
const QByteArray kSchema = R"({
  "app": {"id": "sp"},
  "modules": [
    {"id": "orders", "name": "收银单", "list": ["no", "member", "amount", "pay"], "search": ["no", "member"],
     "fields": [
      {"k": "no", "n": "单号"}, {"k": "member", "n": "客户"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1},
      {"k": "pay", "n": "支付方式", "t": "select", "opts": ["现金", "微信"]}
    ]}
  ]
})";

struct Seen
{
    QString label;
    int calls = 0;
    // Both counters start at -1, so they compare equal even if no call ever came; the check on the
    // number of calls is what rules that out.
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
};

} // namespace

class TestStartupProgress : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs after each data row, also when a check failed or the row was skipped, so the interval
    // of 0 set below never reaches the next one.
    void cleanup()
    {
        StatementPulse::setIntervalForTests(50);
        testutil::closeDatabase();
    }

    void buildingPulsesItsProgress_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a large table") << 25000 << true;
        QTest::newRow("a small one builds without a window") << 500 << false;
    }
    void buildingPulsesItsProgress()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the window follows SQLite's progress handler while it builds");
        QFETCH(int, rows);
        QFETCH(bool, shown);
        testutil::useSchema(kSchema);
        // Both rows share dir. Without the removal the 500-row case would open the file that still
        // holds 25000 orders.
        QFile::remove(dir.filePath(QStringLiteral("data/sp.db")));
        // A new shop: on a server, a new database.
        testutil::dropServerDatabase();
        testutil::openDatabase(dir);
        QVERIFY(execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                                       "INSERT INTO m_orders(f_no,f_member,f_amount,f_pay) SELECT 'D'||i,'客户'||i,"
                                       "i%90,CASE WHEN i%2=0 THEN '现金' ELSE '微信' END FROM n")
                            .arg(rows)));
        // A database from before the structures.
        const QList<QJsonObject> extra = queryRows(
            QStringLiteral("SELECT type,name FROM sqlite_master WHERE name LIKE 'ap\\_%' ESCAPE '\\' AND type IN "
                           "('index','trigger') ORDER BY type='index'"));
        // Triggers are dropped before indexes, because type='index' sorts as 0 for them and 1 for
        // an index.
        for (const QJsonObject &o : extra)
            QVERIFY(
                execSql(QStringLiteral("DROP %1 %2")
                            .arg(S(o.value(QStringLiteral("type"))).toUpper(), S(o.value(QStringLiteral("name"))))));
        QVERIFY(execSql(QStringLiteral("DROP TABLE ap_fig_m_orders")));
        QVERIFY(execSql(QStringLiteral("DROP TABLE ap_fts_m_orders")));

        auto seen = std::make_shared<QList<Seen>>();
        const ProgressDisplay display = [seen](const QString &, const QString &label) {
            seen->append({label});
            // An index and not a reference is kept, since a later append may move the list's
            // entries.
            const int at = int(seen->size()) - 1;
            return WorkProgress([seen, at](qint64 done, qint64 total) {
                Seen &s = (*seen)[at];
                ++s.calls;
                s.lastDone = done;
                s.lastTotal = total;
                return true;
            });
        };
        StatementPulse::setIntervalForTests(0);
        ensureAccessPaths(modules().first().toObject(), display);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), rows);
        if (!shown) {
            QVERIFY(seen->isEmpty());
            return;
        }
        QCOMPARE(seen->size(), 1);
        QCOMPARE(seen->first().label, QStringLiteral("正在为“收银单”建立索引…"));
        // Four indexes, the search index and the kept figures are six steps: far more calls came from within.
        QVERIFY2(seen->first().calls > 20, qPrintable(QString::number(seen->first().calls)));
        // The last call must report the work as complete, not stop one step short.
        QCOMPARE(seen->first().lastDone, seen->first().lastTotal);
    }
};

QTEST_GUILESS_MAIN(TestStartupProgress)
#include "test_startupprogress.moc"
