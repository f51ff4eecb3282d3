// The count and sums a list reads without a keyword are kept beside the table; after any mix of writes, rolled
// back ones and imports they equal a recount of the rows for every filter choice.
#include "engine/base/datastamp.h"
#include "engine/base/transaction.h"
#include "engine/import/csvimport.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/overview.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {

// Puts random inserts, updates, deletes, rollbacks and CSV imports through one small table, then
// compares the figures kept beside it with a fresh recount. randomWrite() makes the changes,
// keptAgainstRecount() checks counts and sums per filter choice, and dailyAgainstRecount() checks
// the groups kept by day. Both checks return an empty text for agreement or a description of the
// first difference. Further tests cover the cases where the kept figures cannot be used and the
// rows are counted instead. init() loads this schema and opens a new database before each test
// row.
const QByteArray kSchema = R"({
  "app": {"id": "kf"},
  "modules": [
    {"id": "flows", "list": ["no", "amount", "qty", "pay", "state", "kind"],
     "fields": [
      {"k": "no", "n": "单号"}, {"k": "day", "n": "日期", "t": "date"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1, "sum_by": {"field": "kind", "plus": "收入", "minus": "支出"}},
      {"k": "qty", "n": "数量", "t": "num", "sum": 1},
      {"k": "pay", "n": "支付方式", "t": "select", "opts": ["现金", "微信", "挂账"]},
      {"k": "state", "n": "状态", "t": "select", "opts": ["待付款", "已结账"], "filter2": 1},
      {"k": "kind", "n": "收支", "t": "select", "opts": ["收入", "支出"]}
    ]}
  ]
})";

// Reads the loaded schema, so useSchema() must have run; kSchema has a single module. The result
// is a copy that a test may change without touching the schema.
QJsonObject flows()
{
    return modules().first().toObject();
}

// These repeat the options in kSchema and must follow them if they change.
const QStringList kPays{QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("挂账")};
const QStringList kStates{QStringLiteral("待付款"), QStringLiteral("已结账")};
const QStringList kKinds{QStringLiteral("收入"), QStringLiteral("支出")};
const QStringList kDays{QStringLiteral("2026-12-30"), QStringLiteral("2026-12-31"), QStringLiteral("2027-01-01")};

// A value of the list, or now and then none at all.
QString pick(QRandomGenerator &rng, const QStringList &values)
{
    // The result is finished SQL text, either a quoted value or a bare NULL, and goes into a
    // statement without further quoting.
    return rng.bounded(8) == 0 ? QStringLiteral("NULL") : q(values.at(int(rng.bounded(values.size()))));
}

void randomWrite(QRandomGenerator &rng)
{
    // On an empty table max is 0 and id becomes 1, so an update or delete then matches no row. The
    // same happens when the drawn id was deleted earlier.
    const int max = countSql(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM m_flows"));
    const QString id = QString::number(max > 0 ? 1 + int(rng.bounded(max)) : 1);
    // One in ten is missing; otherwise 0 to 499.99, for example 12345 gives 123.45.
    const QString amount = rng.bounded(10) == 0 ? QStringLiteral("NULL") : QString::number(rng.bounded(50000) / 100.0);
    // Cases 0 to 2 come up once in six each and the draws 3 to 5 all insert, so about half of the
    // writes add a row and the table grows despite the deletes.
    switch (rng.bounded(6)) {
    case 0:
        execSql(QStringLiteral("DELETE FROM m_flows WHERE id=") + id);
        break;
    case 1:
        // Moves the row to another payment group and changes its amount in one statement, so the
        // old group must lose the old amount and the new group gain the new one.
        execSql(
            QStringLiteral("UPDATE m_flows SET f_pay=%1, f_amount=%2 WHERE id=%3").arg(pick(rng, kPays), amount, id));
        break;
    case 2:
        // Changes three grouping columns at once and leaves the amount alone. A new f_kind moves
        // that amount between income and expense, or out of both when it becomes NULL.
        execSql(QStringLiteral("UPDATE m_flows SET f_state=%1, f_kind=%2, f_qty=f_qty+1, f_day=%3 WHERE id=%4")
                    .arg(pick(rng, kStates), pick(rng, kKinds), pick(rng, kDays), id));
        break;
    default:
        execSql(QStringLiteral("INSERT INTO m_flows(f_no,f_amount,f_qty,f_pay,f_state,f_kind,f_day) "
                               "VALUES(%1,%2,%3,%4,%5,%6,%7)")
                    .arg(q(QStringLiteral("N%1").arg(max + 1)), amount, QString::number(rng.bounded(5)),
                         pick(rng, kPays), pick(rng, kStates), pick(rng, kKinds), pick(rng, kDays)));
    }
}

// Each group of the figures kept by day holds what the table's rows of that group add up to, and no other.
QString dailyAgainstRecount()
{
    // quote() turns a missing value into the text NULL and puts quotes round a real one. Without
    // it one NULL would make the whole joined key NULL, and different groups would fall together.
    // %1 is the column prefix: g_ in the kept table, nothing in m_flows.
    const QString groups = QStringLiteral("quote(%1f_day)||quote(%1f_pay)||quote(%1f_state)||quote(%1f_kind)");
    // Column c counts the amounts present, which tells a group without amounts from one whose
    // amounts add up to 0. Rounding to six places absorbs differences from adding the same numbers
    // in another order.
    const QList<QJsonObject> a =
        queryRows(QStringLiteral("SELECT %1 AS g, SUM(n) AS n, ROUND(TOTAL(v_f_amount),6) AS s, SUM(c_f_amount) AS c, "
                                 "ROUND(TOTAL(v_f_qty),6) AS q FROM ap_day_m_flows GROUP BY 1 ORDER BY 1")
                      .arg(groups.arg(QStringLiteral("g_"))));
    const QList<QJsonObject> b =
        queryRows(QStringLiteral("SELECT %1 AS g, COUNT(*) AS n, ROUND(TOTAL(f_amount),6) AS s, "
                                 "COUNT(f_amount) AS c, ROUND(TOTAL(f_qty),6) AS q FROM "
                                 "m_flows GROUP BY 1 ORDER BY 1")
                      .arg(groups.arg(QString())));
    // Checked before the loop so that a.at(i) stays in range. It also catches a kept group that
    // has lost its last row but was not removed.
    if (a.size() != b.size())
        return QStringLiteral("%1 groups kept by day, %2 in the rows").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        // Compares whole rows by column name, so both statements must use the same aliases; ORDER
        // BY 1 puts equal groups at the same index.
        if (a.at(i) != b.at(i))
            return QStringLiteral("group %1 differs").arg(S(b.at(i).value(QStringLiteral("g"))));
    }
    return QString();
}

// Every filter choice, an option no row holds among them: the kept figures against the plain count and sums.
QString keptAgainstRecount()
{
    // Five payment choices by three states make 15 combinations.
    for (const QString &pay : kPays + QStringList{QString(), QStringLiteral("转账")}) {
        for (const QString &state : kStates + QStringList{QString()}) {
            ModuleQuery query(flows());
            query.setStatus(pay);
            query.setCategory(state);
            // No count can be -1, so a figure that was never filled in shows up as a difference.
            int kept = -1;
            QStringList keptSums;
            // Having no kept figures is a failure here, not a reason to count the rows instead.
            if (!query.readKeptFigures(&kept, &keptSums))
                return QStringLiteral("not kept for %1 / %2").arg(pay, state);
            const int counted = countSql(query.countStatement());
            if (kept != counted)
                return QStringLiteral("count %1 / %2: kept %3, counted %4").arg(pay, state).arg(kept).arg(counted);
            const auto statements = query.sumStatements();
            // Sums are matched by position, so keptSums has to follow the order of
            // sumStatements().
            for (int i = 0; i < statements.size(); ++i) {
                const double summed = toNum(scalar(statements.at(i).second, QStringLiteral("0")));
                // Floating-point sums kept up write by write can differ in the last digits from a
                // fresh sum, hence the tolerance.
                if (qAbs(toNum(keptSums.value(i)) - summed) > 1e-6)
                    return QStringLiteral("sum %1 of %2 / %3: kept %4, summed %5")
                        .arg(i)
                        .arg(pay, state, keptSums.value(i))
                        .arg(summed);
            }
        }
    }
    return QString();
}

void writeImportFile(const QString &path, int lines)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The headings are the field labels of kSchema, not the column names.
    QByteArray bytes("单号,日期,金额,数量,支付方式,状态,收支\n");
    for (int i = 0; i < lines; ++i) {
        // For i = 4 the line is IM4 with amount 4, quantity 1, 微信, 待付款 and 收入. Twelve lines in a
        // row go through all 12 combinations of payment, state and kind.
        bytes += QStringLiteral("IM%1,2026-12-31,%2,%3,%4,%5,%6\n")
                     .arg(i)
                     .arg(i % 97)
                     .arg(i % 3)
                     .arg(kPays.at(i % 3), kStates.at(i % 2), kKinds.at((i / 2) % 2))
                     .toUtf8();
    }
    f.write(bytes);
}

} // namespace

class TestKeptFigures : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init()
    {
        testutil::useSchema(kSchema);
        QVERIFY(dir.isValid());
        // dir lives as long as the test object, so the file of the previous test row would still
        // be there. It has to go before openDatabase(); the name comes from the app id in kSchema.
        QFile::remove(dir.filePath(QStringLiteral("data/kf.db")));
        // A new shop: on a server, a new database.
        testutil::dropServerDatabase();
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup() { testutil::closeDatabase(); }

    void equalARecountAfterRandomWork_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("rollBackSome");
        QTest::addColumn<int>("importLines");
        QTest::addColumn<bool>("reopen");
        QTest::newRow("writes one by one") << 1 << false << 0 << false;
        QTest::newRow("some transactions rolled back") << 2 << true << 0 << false;
        QTest::newRow("a large import between the writes") << 3 << false << 1500 << false;
        QTest::newRow("a small import between the writes") << 4 << true << 40 << false;
        QTest::newRow("the figures lost, gained at the next start") << 5 << false << 0 << true;
    }
    void equalARecountAfterRandomWork()
    {
        QFETCH(int, seed);
        QFETCH(bool, rollBackSome);
        QFETCH(int, importLines);
        QFETCH(bool, reopen);
        // A fixed seed per row keeps the random work repeatable.
        QRandomGenerator rng{quint32(seed)};
        for (int round = 0; round < 12; ++round) {
            SqlTransaction txn;
            for (int i = 0; i < 40; ++i)
                randomWrite(rng);
            // Rounds 1, 4, 7 and 10 are undone, 160 of the 480 writes; the figures must go back
            // along with the rows.
            if (rollBackSome && round % 3 == 1)
                txn.rollback();
            else
                QVERIFY(txn.commit());
            // Round 5 is not a rolled-back one, and six more rounds follow, so the figures must
            // also stay right for writes made on top of imported rows.
            if (importLines > 0 && round == 5) {
                const QString path = dir.filePath(QStringLiteral("flows.csv"));
                writeImportFile(path, importLines);
                QCOMPARE(importCsvFile(flows(), path).imported, importLines);
                QVERIFY(ModuleQuery(flows()).keptFigures().ready());
            }
        }
        if (reopen) {
            // Without its update trigger the table changes unnoticed, and the kept sums miss the 1
            // added to each amount.
            execSql(QStringLiteral("DROP TRIGGER ap_fig_m_flows_au"));
            execSql(QStringLiteral("UPDATE m_flows SET f_amount=f_amount+1"));
            QVERIFY(!ModuleQuery(flows()).keptFigures().ready());
            // Opens the same file again without removing it. The comparison below then includes
            // the changed amounts, so figures merely marked ready would not pass.
            testutil::openDatabase(dir);
            QVERIFY(ModuleQuery(flows()).keptFigures().ready());
        }
        // Guards against a pass on a nearly empty table, where kept and counted figures would
        // agree too easily.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_flows")) > 100);
        const QString fault = keptAgainstRecount();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QString daily = dailyAgainstRecount();
        QVERIFY2(daily.isEmpty(), qPrintable(daily));
    }

    // A file restored from before the kept figures has none: its lists and overview count the rows.
    void aFileWithoutThemCountsTheRows()
    {
        execSql(QStringLiteral("INSERT INTO m_flows(f_no,f_day,f_amount,f_pay) VALUES('A1','2027-01-01',5,'现金'),"
                               "('B2','2027-01-01',7,'微信')"));
        // Shows the figures were in use before the drop, so the later false is due to the drop.
        QVERIFY(ModuleQuery(flows()).figuresAreKept());
        for (const KeptFigures &f : ModuleQuery(flows()).allKeptFigures()) {
            // The triggers sit on m_flows and would outlive the figure table, so they are dropped
            // by name: table name plus suffix, as in ap_fig_m_flows_au.
            for (const QString &suffix : {QStringLiteral("_ai"), QStringLiteral("_ad"), QStringLiteral("_au")})
                QVERIFY(execSql(QStringLiteral("DROP TRIGGER %1%2").arg(f.figureTable(), suffix)));
            QVERIFY(execSql(QStringLiteral("DROP TABLE ") + f.figureTable()));
        }
        // Used after the drops in place of openDatabase(), which brings lost figures back, as the
        // reopen row above shows.
        noteDatabaseOpened();
        ModuleQuery query(flows());
        QVERIFY(!query.figuresAreKept());
        QCOMPARE(query.figures().count, 2);
        query.setStatus(QStringLiteral("微信"));
        QCOMPARE(query.figures().count, 1);
        const QString card = QStringLiteral("SELECT COUNT(*) FROM m_flows WHERE f_day='2027-01-01'");
        // With nothing kept, the statement must come back unchanged.
        QCOMPARE(keptFiguresForm(card), card);
    }

    void keywordAndModuleWhereCountTheRows()
    {
        execSql(QStringLiteral("INSERT INTO m_flows(f_no,f_amount,f_pay) VALUES('A1',5,'现金'),('B2',7,'现金')"));
        ModuleQuery query(flows());
        QVERIFY(query.figuresAreKept());
        QCOMPARE(query.count(), 2);
        query.setKeyword(QStringLiteral("A1"));
        QVERIFY(!query.figuresAreKept());
        QCOMPARE(query.count(), 1);
        // Row A1 has an amount of 5 but no f_kind, so it counts as neither income nor expense, and
        // its missing quantity adds up to 0.
        QCOMPARE(query.figures().sumsText,
                 QStringLiteral("收入合计 ¥0.00 · 支出合计 ¥0.00 · 净额 ¥0.00    数量合计: 0"));
        QJsonObject limited = flows();
        // Leaves just the row with 7, so a count of 1 shows that the condition was applied.
        limited.insert(QStringLiteral("where"), QStringLiteral("f_amount>6"));
        const ModuleQuery where(limited);
        QVERIFY(!where.figuresAreKept());
        QCOMPARE(where.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeptFigures)
#include "test_keptfigures.moc"
