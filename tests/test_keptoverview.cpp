// The home overview's statements over one module table read the figures kept by day when they can be said
// there, and give the rows the table gives, after random writes as before them.
#include "engine/base/clock.h"
#include "engine/lists/overview.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace {

QString pick(QRandomGenerator &rng, const QStringList &values)
{
    return rng.bounded(9) == 0 ? QStringLiteral("NULL") : q(values.at(int(rng.bounded(values.size()))));
}

void randomOrders(QRandomGenerator &rng, int count)
{
    const QStringList statuses{QStringLiteral("待付款"), QStringLiteral("挂账"),   QStringLiteral("已结账"),
                               QStringLiteral("已作废"), QStringLiteral("已退款"), QStringLiteral("部分付款")};
    const QStringList pays{QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("会员卡余额")};
    for (int i = 0; i < count; ++i) {
        // Goes back at most 239 days from the date set in init(), so from 2027-01-20 to no earlier
        // than 2026-05-26. The clock must therefore be set before this runs.
        const QString day = q(todayDate().addDays(-int(rng.bounded(240))).toString(QStringLiteral("yyyy-MM-dd")));
        const QString amount =
            rng.bounded(12) == 0 ? QStringLiteral("NULL") : QString::number(rng.bounded(90000) / 100.0);
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_amount,f_status,f_pay_type) VALUES(%1,%2,%3,%4,%5)")
                    .arg(q(QStringLiteral("T%1").arg(i)), rng.bounded(30) == 0 ? QStringLiteral("NULL") : day, amount,
                         pick(rng, statuses), pick(rng, pays)));
    }
    // Some change group, some go.
    execSql(QStringLiteral("UPDATE m_orders SET f_status='已作废' WHERE id%7=0"));
    // A missing date or amount stays NULL through this. Row 35 is hit by both updates, so it
    // changes status, day and amount.
    execSql(QStringLiteral("UPDATE m_orders SET f_date=date(f_date,'-31 days'), f_amount=f_amount+1 WHERE id%5=0"));
    // Comes last so that some rows leave a group they were just moved into, such as row 77.
    execSql(QStringLiteral("DELETE FROM m_orders WHERE id%11=0"));
}

QString rowsText(const QString &sql)
{
    QStringList lines;
    for (const QJsonObject &row : queryRows(sql)) {
        QStringList cells;
        // QJsonObject goes through its keys in sorted order, so the cells do not depend on the
        // column order of the statement. Only values are written, not names. Four fixed decimals
        // make 3 and 3.0 equal, while NULL gives an empty cell and stays distinct from 0.0000.
        for (auto it = row.begin(); it != row.end(); ++it)
            cells.append(it.value().isDouble() ? QString::number(it.value().toDouble(), 'f', 4)
                                               : it.value().toVariant().toString());
        lines.append(cells.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestKeptOverview : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // The data rows read the shipped statements before the first init().
    void initTestCase() { testutil::useShippedSchema(); }
    void init()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        // Set before the orders are made and the statements bound, so relative dates do not depend
        // on the day of the run.
        setNowForTests(QDateTime(QDate(2027, 1, 20), QTime(15, 0)));
        // The same seed before each data row gives the same random draws.
        QRandomGenerator rng(7);
        randomOrders(rng, 1500);
        // A group whose amounts are all missing sums to nothing, not to 0.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_status) VALUES('N1','2027-01-20','待审核')"));
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    void sameRowsFromTheKeptFigures_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("kept");
        for (const char *key : {"cards", "charts", "todos"}) {
            for (const QJsonValue &v : SCHEMA().value(QString::fromLatin1(key)).toArray()) {
                const QString sql = S(v.toObject().value(QStringLiteral("sql")));
                // Every shipped statement over the orders alone is said over the kept figures.
                const bool ordersAlone =
                    sql.contains(QStringLiteral("FROM m_orders")) && !sql.contains(QLatin1Char('.'));
                // A dot marks a qualified column such as o.f_status, so statements containing one
                // are expected to stay on the table.
                QTest::newRow(qPrintable(S(v.toObject().value(QStringLiteral("n"))))) << sql << ordersAlone;
            }
        }
        // COUNT of a column skips missing amounts, about one in twelve here, so the number of rows
        // in a group is not enough to answer it.
        QTest::newRow("count of a summed column") << QStringLiteral("SELECT COUNT(f_amount) FROM m_orders") << true;
        // SUM over no rows is NULL, not 0, and the kept form has to keep that.
        QTest::newRow("sum with no row") << QStringLiteral(
                                                "SELECT SUM(f_amount) FROM m_orders WHERE f_date='1999-01-01'")
                                         << true;
        // Includes the 待审核 row from init(), a group whose only amount is missing.
        QTest::newRow("sums by group") << QStringLiteral(
                                              "SELECT f_status, SUM(f_amount) FROM m_orders GROUP BY f_status "
                                              "ORDER BY 1")
                                       << true;
        // Unlike SUM, TOTAL gives 0.0 when there is nothing to add, and NULL must work both in the
        // condition and as a group.
        QTest::newRow("null groups") << QStringLiteral(
                                            "SELECT f_status, COUNT(*), TOTAL(f_amount) FROM m_orders WHERE "
                                            "f_date IS NULL OR f_status IS NULL GROUP BY f_status ORDER BY 1")
                                     << true;
        // A missing status is neither equal nor unequal to a value, so those orders must stay out
        // of the count.
        QTest::newRow("a bare comparison")
            << QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_status<>'已结账'") << true;
        // From here on the statements are expected to stay on the table.
        QTest::newRow("an average") << QStringLiteral("SELECT AVG(f_amount) FROM m_orders") << false;
        QTest::newRow("single rows") << QStringLiteral("SELECT f_no FROM m_orders ORDER BY id LIMIT 3") << false;
        QTest::newRow("an alias") << QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_status='挂账'") << false;
        QTest::newRow("a column not kept")
            << QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_member='张三'") << false;
        QTest::newRow("a sum of a column not summed") << QStringLiteral("SELECT SUM(f_qty) FROM m_orders") << false;
    }
    void sameRowsFromTheKeptFigures()
    {
        QFETCH(QString, sql);
        QFETCH(bool, kept);
        // An unnamed sum's column is named by each database its own way ("SUM(f_amount)" or "sum").
        if (!testutil::testServer().isEmpty() && QByteArray(QTest::currentDataTag()) == "sums by group")
            QSKIP("an unnamed column's name is each database's own");
        // Variables are filled in first, so both forms are compared with the same dates.
        const QString bound = bindVars(sql, QJsonObject());
        const QString form = keptFiguresForm(bound);
        // Without this check a statement that was never rewritten would pass below, being compared
        // with itself.
        QCOMPARE(form.contains(QStringLiteral("ap_day_m_orders")), kept);
        QCOMPARE(rowsText(form), rowsText(bound));
    }
};

QTEST_GUILESS_MAIN(TestKeptOverview)
#include "test_keptoverview.moc"
