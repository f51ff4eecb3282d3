// A database from before bills had lines: opened by this version, its orders become bills with one line each,
// and every figure the shop reads (turnover per day, pay type and technician, balances, every report's totals)
// is what it was.
#include "tests/enginetestutil.h"

#include "engine/base/sql.h"
#include "engine/bill/billmoney.h"
#include "engine/datafile/billmigration.h"
#include "engine/datafile/demodata.h"
#include "engine/schema/modules.h"
#include "engine/schema/statementvars.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The shipped schema as an older version had it: no lines module, no line links, no bill discount.
QByteArray schemaWithoutLines()
{
    QJsonObject schema = QJsonDocument::fromJson(schemaText()).object();
    QJsonArray mods;
    for (const QJsonValue &m : schema.value(QStringLiteral("modules")).toArray()) {
        QJsonObject module = m.toObject();
        if (module.value(QStringLiteral("id")).toString() == QStringLiteral("order_lines"))
            continue;
        QJsonArray kept;
        for (const QJsonValue &f : module.value(QStringLiteral("fields")).toArray()) {
            const QString key = f.toObject().value(QStringLiteral("k")).toString();
            if (key != QStringLiteral("line_id") && key != QStringLiteral("discount") &&
                key != QStringLiteral("discount_reason"))
                kept.append(f);
        }
        module.insert(QStringLiteral("fields"), kept);
        mods.append(module);
    }
    schema.insert(QStringLiteral("modules"), mods);
    return QJsonDocument(schema).toJson(QJsonDocument::Compact);
}

// Orders of every state and pay type over 60 days, with their income lines, clocks and commission lines.
void generateOrders(int count)
{
    static const QStringList states = {QStringLiteral("已结账"), QStringLiteral("已结账"), QStringLiteral("部分付款"),
                                       QStringLiteral("待付款"), QStringLiteral("已作废"), QStringLiteral("挂账"),
                                       QStringLiteral("已退款")};
    static const QStringList pays = {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"),
                                     QStringLiteral("会员卡余额")};
    static const QStringList techs = {QStringLiteral("王芳"), QStringLiteral("李静"), QString()};
    QVERIFY(DB().transaction());
    for (int i = 0; i < count; ++i) {
        const QString day = todayDate().addDays(-(i % 60)).toString(QStringLiteral("yyyy-MM-dd"));
        const QString status = states.at(i % states.size());
        const double qty = 1 + i % 3;
        const double price = 88 + (i % 7) * 10.5;
        // Some orders were typed at an amount of their own (a discount, or more than the price list).
        const double amount = i % 11 == 0 ? qty * price - 8 : i % 13 == 0 ? qty * price + 0.01 : qty * price;
        const QString no = QStringLiteral("GX%1").arg(i, 6, 10, QLatin1Char('0'));
        QVERIFY(execBound(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_pay_type,f_status,"
                                         "f_operator,f_service,f_price,f_qty,f_duration,f_tech,f_room,f_hours) "
                                         "VALUES(?,?,?,?,?,?,?,'足疗',?,?,60,?,'A01',?)"),
                          {no, day, QStringLiteral("客%1").arg(i % 40), amount, pays.at(i % pays.size()), status,
                           QStringLiteral("收银%1").arg(i % 3), price, qty, techs.at(i % techs.size()), qty}));
        const int id = countSql(QStringLiteral("SELECT last_insert_rowid()"));
        if (status != QStringLiteral("待付款") && status != QStringLiteral("挂账"))
            QVERIFY(execBound(
                QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                               "f_order_id) VALUES(?,'收入','营业收款',?,?,?,?)"),
                {day, status == QStringLiteral("部分付款") ? 50.0 : amount, pays.at(i % pays.size()), no, id}));
        if (!techs.at(i % techs.size()).isEmpty())
            QVERIFY(
                execBound(QStringLiteral("INSERT INTO m_clock_log(f_order_no,f_order_id,f_room,f_tech,f_clock_type,"
                                         "f_minutes,f_state,f_date,f_start_at,f_end_at,f_amount) VALUES(?,?,'A01',?,"
                                         "'轮钟',60,'已下钟',?,?,?,?)"),
                          {no, id, techs.at(i % techs.size()), day, day + QStringLiteral(" 10:00:00"),
                           day + QStringLiteral(" 11:00:00"), amount}));
    }
    QVERIFY(DB().commit());
}

QString figuresOf(const QString &sql)
{
    QString out;
    const QueryTable table = queryTable(sql);
    for (const QJsonArray &row : table.rows) {
        for (const QJsonValue &v : row)
            out += v.toVariant().toString() + QLatin1Char('|');
        out += QLatin1Char('\n');
    }
    return out;
}

// Everything the shop reads of its money, as one text.
QString shopFigures(bool fromLines)
{
    QString all;
    const QJsonObject period{{QStringLiteral("from"), QStringLiteral("2000-01-01")},
                             {QStringLiteral("to"), QStringLiteral("2100-12-31")}};
    for (const QJsonValue &r : reports()) {
        const QString sql = r.toObject().value(QStringLiteral("sql")).toString();
        // The count of records per module grows by the lines module.
        if (sql.contains(QStringLiteral("各模块")) || sql.contains(QStringLiteral("m_staff UNION")))
            continue;
        // A report of the lines has nothing to read before them; the turnover per technician below stands for it.
        if (sql.contains(QStringLiteral("m_order_lines")))
            continue;
        all += r.toObject().value(QStringLiteral("name")).toString() + QLatin1Char('\n') +
               figuresOf(bindVars(sql, period));
    }
    all +=
        figuresOf(QStringLiteral("SELECT f_date, ROUND(SUM(f_amount),2) FROM m_orders WHERE COALESCE(f_status,'') NOT "
                                 "IN ('已作废','已退款') GROUP BY f_date ORDER BY f_date"));
    all += figuresOf(
        QStringLiteral("SELECT f_pay_type, f_type, ROUND(SUM(f_amount),2) FROM m_cashflow GROUP BY f_pay_type, "
                       "f_type ORDER BY 1, 2"));
    all += figuresOf(QStringLiteral("SELECT id, ROUND(f_balance,2) FROM m_customers ORDER BY id"));
    // Turnover per technician: by the order's technician before, by its lines' technicians after.
    all += fromLines
               ? figuresOf(QStringLiteral("SELECT COALESCE(l.f_tech,''), ROUND(SUM(l.f_amount),2) FROM m_order_lines l "
                                          "JOIN m_orders o ON o.id=l.f_order_id WHERE COALESCE(o.f_status,'') NOT IN "
                                          "('已作废','已退款') GROUP BY 1 ORDER BY 1"))
               : figuresOf(QStringLiteral("SELECT COALESCE(f_tech,''), ROUND(SUM(f_amount),2) FROM m_orders WHERE "
                                          "COALESCE(f_status,'') NOT IN ('已作废','已退款') GROUP BY 1 ORDER BY 1"));
    return all;
}

} // namespace

class TestBillMigration : public QObject
{
    Q_OBJECT

private slots:
    void ordersBecomeBillsWithTheSameFigures_data()
    {
        QTest::addColumn<int>("generated");
        QTest::newRow("demo data") << 0;
        QTest::newRow("generated database") << 3000;
    }
    void ordersBecomeBillsWithTheSameFigures()
    {
        QFETCH(int, generated);
        QTemporaryDir dir;
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        if (generated == 0) {
            // The demo shop as it was before its orders had lines.
            testutil::useShippedSchema();
            testutil::openDatabase(dir);
            seedDemoData();
            execSql(QStringLiteral("DELETE FROM m_order_lines"));
            for (const QString &table :
                 {QStringLiteral("m_cashflow"), QStringLiteral("m_tech_comm"), QStringLiteral("m_fx_balance_log")})
                execSql(QStringLiteral("UPDATE %1 SET f_line_id=NULL").arg(table));
            execSql(QStringLiteral("DELETE FROM sys_logs WHERE f_action='收银单明细迁移'"));
        } else {
            // A database written by a version that knew nothing of lines.
            testutil::useSchema(schemaWithoutLines());
            testutil::openDatabase(dir);
            generateOrders(generated);
            QCOMPARE(ordersWithoutLines(), 0); // no lines module: nothing to do
        }
        // A closed day's orders are migrated too: their lines are what they always held.
        const QString closedDay = todayDate().addDays(-3).toString(QStringLiteral("yyyy-MM-dd"));
        execBound(QStringLiteral("INSERT INTO sys_dayclose(f_day,f_closed,f_time,f_user) VALUES(?,1,?,'admin')"),
                  {closedDay, nowStr()});
        const int orders = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
        QVERIFY(orders >= 20);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_date=%1").arg(q(closedDay))) > 0);
        const QString before = shopFigures(false);

        // The same file opened by this version.
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        QCOMPARE(ordersWithoutLines(), qint64(orders));
        QList<qint64> reported;
        QVERIFY(migrateOrdersToBills([&reported, orders](qint64 done, qint64 total) {
            QCOMPARE(total, qint64(orders));
            reported << done;
        }));
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), qint64(orders));
        QCOMPARE(ordersWithoutLines(), 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines")), orders);
        // The closed day stays closed: nothing else can be added to it.
        QVERIFY(
            !execSql(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_date) VALUES(1,%1)").arg(q(closedDay))));
        // Each line is its order's amount, and reads as quantity × price less a discount that is never negative.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines l JOIN m_orders o ON o.id=l.f_order_id WHERE "
                                    "ROUND(l.f_amount,2)<>ROUND(COALESCE(o.f_amount,0),2) OR ROUND(l.f_qty*l.f_price-"
                                    "l.f_discount,2)<>ROUND(l.f_amount,2) OR l.f_discount<0")),
            0);
        QCOMPARE(shopFigures(true), before);
        // A line's clock is its order's, and the order's commission lines name the line.
        QCOMPARE(countSql(QStringLiteral(
                     "SELECT COUNT(*) FROM m_order_lines l WHERE l.f_clock_id IS NOT NULL AND NOT EXISTS "
                     "(SELECT 1 FROM m_clock_log k WHERE k.id=l.f_clock_id AND k.f_order_id=l.f_order_id)")),
                 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_order_id>0 AND f_line_id IS NULL")),
                 0);
        QCOMPARE(testutil::logCount(QStringLiteral("收银单明细迁移")), 1);

        // Run again, nothing changes; and the shop works on the migrated bills.
        QVERIFY(migrateOrdersToBills());
        QCOMPARE(testutil::logCount(QStringLiteral("收银单明细迁移")), 1);
        const int open = countSql(QStringLiteral("SELECT MIN(o.id) FROM m_orders o WHERE o.f_status='待付款' AND NOT "
                                                 "EXISTS(SELECT 1 FROM m_clock_log k WHERE k.f_order_id=o.id AND "
                                                 "k.f_state='进行中') AND o.f_date<>%1")
                                      .arg(q(closedDay)));
        QVERIFY(open > 0);
        const double due = loadBill(open).header.due();
        const PayResult paid = payBill(PayInput{open, {Payment{QStringLiteral("现金"), due, 0}}, 0, false});
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        testutil::closeDatabase();
    }

    void failedMigrationKeepsNothing()
    {
        QTemporaryDir dir;
        testutil::useSchema(schemaWithoutLines());
        testutil::openDatabase(dir);
        generateOrders(200);
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        execSql(
            QStringLiteral("CREATE TRIGGER t_fail BEFORE INSERT ON m_order_lines WHEN NEW.f_order_no='GX000150' BEGIN "
                           "SELECT RAISE(ABORT,'磁盘故障'); END"));
        testutil::WarningCatcher catcher;
        QVERIFY(!migrateOrdersToBills());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines")), 0);
        QCOMPARE(ordersWithoutLines(), 200);
        testutil::closeDatabase();
    }
};

QTEST_GUILESS_MAIN(TestBillMigration)
#include "test_billmigration.moc"
