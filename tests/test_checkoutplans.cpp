// A checkout reads the bills it needs through indexes, never by going over every bill: a shop whose bills are
// nearly all walk-ins (no member), with its statistics taken, keeps a member's checkout as quick as its first.
// Each statement the checkout runs is asked for its plan.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billmoney.h"

#include <QSqlDriver>
#include <sqlite3.h>

using namespace billtest;

namespace {

QStringList ran;

int traced(unsigned, void *, void *statement, void *)
{
    // Statements of triggers come as "-- TRIGGER ..."; the full-text module's own name their schema.
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    const QString text = QString::fromUtf8(sql ? sql : "");
    if (!text.startsWith(QStringLiteral("--")) && !text.contains(QStringLiteral("'main'")))
        ran.append(text);
    return 0;
}

sqlite3 *handle()
{
    return *static_cast<sqlite3 *const *>(DB().driver()->handle().constData());
}

// The plan steps that go over the whole of a bill table, asked of SQLite itself (its parameters left unbound).
QStringList scans(const QString &statement)
{
    QStringList found;
    sqlite3_stmt *plan = nullptr;
    const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + statement).toUtf8();
    if (sqlite3_prepare_v2(handle(), sql.constData(), -1, &plan, nullptr) != SQLITE_OK)
        return {QStringLiteral("not planned: ") + statement.left(200)};
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        for (const QString &table : {QStringLiteral("m_orders"), QStringLiteral("m_order_lines"),
                                     QStringLiteral("m_cashflow"), QStringLiteral("m_tech_comm")}) {
            const QString scan = QStringLiteral("SCAN ") + table;
            if (detail == scan || detail.startsWith(scan + QLatin1Char(' ')))
                found << detail + QStringLiteral("  <-  ") + statement.left(200);
        }
    }
    sqlite3_finalize(plan);
    return found;
}

} // namespace

class TestCheckoutPlans : public QObject
{
    Q_OBJECT
private slots:
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    void memberCheckoutReadsNoBillTableWhole_data()
    {
        QTest::addColumn<int>("memberBills");
        QTest::newRow("the member's first visit") << 0;
        QTest::newRow("the member came before") << 3;
    }
    void memberCheckoutReadsNoBillTableWhole()
    {
        QFETCH(int, memberBills);
        Shop shop;
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_fx_vip_level(f_level,f_min_amount,f_status) VALUES('金卡',1000,"
                                       "'启用')")));
        // 5,000 bills with their lines and cash, all but the member's few of walk-ins.
        QVERIFY(execSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) INSERT INTO "
            "m_orders(f_no,f_date,f_member,f_amount,f_status) SELECT 'W'||i,'2026-03-01','散客',128,'已结账' FROM n")));
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_qty,f_price,f_discount,f_amount,"
            "f_state) SELECT id,f_no,f_date,'服务','足疗',1,128,0,128,'有效' FROM m_orders")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_order_id) "
                                       "SELECT f_date,'收入','营业收款',128,'现金',id FROM m_orders")));
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_member='张美玲',f_member_id=%1 WHERE id<=%2")
                            .arg(memberId())
                            .arg(memberBills)));
        QVERIFY(execSql(QStringLiteral("ANALYZE")));

        const int bill =
            openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"))}))
                .id;
        QVERIFY(bill > 0);
        PayInput pay;
        pay.billId = bill;
        pay.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
        ran.clear();
        sqlite3_trace_v2(handle(), SQLITE_TRACE_STMT, traced, nullptr);
        const bool paid = payBill(pay).outcome.ok();
        sqlite3_trace_v2(handle(), 0, nullptr, nullptr);
        QVERIFY(paid);
        QVERIFY(ran.size() > 10);
        QStringList found;
        for (const QString &statement : ran) {
            if (statement.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive) ||
                statement.startsWith(QStringLiteral("WITH"), Qt::CaseInsensitive) ||
                statement.startsWith(QStringLiteral("UPDATE"), Qt::CaseInsensitive) ||
                statement.startsWith(QStringLiteral("INSERT"), Qt::CaseInsensitive))
                found << scans(statement);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCheckoutPlans)
#include "test_checkoutplans.moc"
