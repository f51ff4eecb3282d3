// A bill put on account (挂账) is checked out: its commission is written and its stock taken. Its lines and
// discount then stay as they were checked out, as a paid bill's do, so that no debt is made smaller by hand
// while what was sold and earned on it stays booked; what it owes is still collected.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <memory>

using namespace billtest;

class TestRedteam2OnAccount : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // 足疗 (王芳) 128 + 精油 × 3 at 68 = 332, all on account.
    int billOnAccount()
    {
        const BillOutcome o = openBill(
            visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"), 3)}));
        if (!o.ok())
            return 0;
        const PayResult r = payBill(PayInput{o.id, {Payment{QStringLiteral("挂账"), 332, 0}}, 0, false});
        return r.outcome.ok() && r.status == QStringLiteral("挂账") ? o.id : 0;
    }

private slots:
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void checkedOutLinesStay_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("fewer of a product") << QStringLiteral("qty");
        QTest::newRow("a line taken off") << QStringLiteral("remove");
        QTest::newRow("a line changed") << QStringLiteral("change");
        QTest::newRow("a line added") << QStringLiteral("add");
        QTest::newRow("a bill discount") << QStringLiteral("discount");
    }
    void checkedOutLinesStay()
    {
        QFETCH(QString, change);
        const int bill = billOnAccount();
        QVERIFY(bill > 0);
        const Bill before = loadBill(bill);
        const int service = before.lines.first().id;
        const int oil = before.lines.last().id;
        const QString rows = snapshot();
        BillOutcome o;
        if (change == QStringLiteral("qty")) {
            o = changeLineQty(oil, 1);
        } else if (change == QStringLiteral("remove")) {
            o = removeLine(service);
        } else if (change == QStringLiteral("change")) {
            LineInput cheaper = billtest::service(QStringLiteral("足疗"), QStringLiteral("王芳"));
            cheaper.price = 1;
            o = changeLine(service, cheaper);
        } else if (change == QStringLiteral("add")) {
            o = addLine(bill, product(QStringLiteral("花茶")));
        } else {
            o = setBillDiscount(bill, 300, QStringLiteral("熟客"));
        }
        QCOMPARE(int(o.kind), int(BillOutcome::Refused));
        QCOMPARE(o.text, QStringLiteral("该单据已挂账，不能再修改明细"));
        QCOMPARE(snapshot(), rows);
        QCOMPARE(loadBill(bill).header.total, 332.0);
        QCOMPARE(countSql(QStringLiteral("SELECT f_stock FROM m_products WHERE f_name='精油'")), 47);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_amount=128")), 1);

        // The debt is still collected in full.
        const PayResult paid = payBill(PayInput{bill, {Payment{QStringLiteral("微信"), 332, 0}}, 0, false});
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(paid.status, QStringLiteral("已结账"));
        QVERIFY(billFaults().isEmpty());
    }
    // The order form of a one-line bill on account: what it sold and its price stay too.
    void orderFormKeepsTheDebt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("price") << QStringLiteral("price") << QStringLiteral("1");
        QTest::newRow("amount") << QStringLiteral("amount") << QStringLiteral("1");
        QTest::newRow("quantity") << QStringLiteral("qty") << QStringLiteral("0.01");
    }
    void orderFormKeepsTheDebt()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const BillOutcome o = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}));
        QVERIFY(o.ok());
        QVERIFY(payBill(PayInput{o.id, {Payment{QStringLiteral("挂账"), 128, 0}}, 0, false}).outcome.ok());
        const QJsonObject module = findModule(QStringLiteral("orders"));
        const QJsonObject stored = loadRecord(module, o.id);
        QJsonObject record;
        for (const QJsonValue &v : fields(module)) {
            const QJsonObject field = v.toObject();
            record.insert(field.value(QStringLiteral("k")).toString(), recVal(stored, field));
        }
        record.insert(key, value);
        const QString rows = snapshot();
        QVERIFY(!saveRecordLogged(module, record, o.id, QStringLiteral("编辑记录"), QString()).isEmpty());
        QCOMPARE(snapshot(), rows);
        const PayResult paid = payBill(PayInput{o.id, {Payment{QStringLiteral("现金"), 128, 0}}, 0, false});
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QVERIFY(billFaults().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRedteam2OnAccount)
#include "test_redteam2_onaccount.moc"
