// A shop past a million bills, and amounts past ten thousand: every money row still names its own bill, member and
// line, and carries the amount to the cent. (Values put into the bills' statements were once written with six
// significant digits, so bill 1000005 became 1000010 and ¥12345.67 became ¥12345.7.)
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"

#include <memory>

using namespace billtest;

// Pushes ids and amounts past six digits in a fresh Shop for each data row, then reads the raw
// tables back, so a rounded id shows up as a missing link and a rounded amount as a wrong sum.
class TestBillScale : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void millionthBillKeepsItsLinks_data()
    {
        QTest::addColumn<int>("firstId");
        // The bill under test gets firstId + 1, so the rows give ids of six, seven and eight
        // digits: 999991, 1000005 and 12345678.
        QTest::newRow("below a million") << 999990;
        QTest::newRow("past a million") << 1000004;
        QTest::newRow("past ten million") << 12345677;
    }
    void millionthBillKeepsItsLinks()
    {
        QFETCH(int, firstId);
        // The orders and lines so far end just before firstId.
        execBound(QStringLiteral("INSERT INTO m_orders(id,f_no,f_date,f_member,f_amount,f_status) VALUES(?,'X0',?,"
                                 "'散客',0,'已作废')"),
                  {firstId, dayStr()});
        // Like the order above, this line is void and worth 0: it only moves the next id on and
        // adds no money.
        execBound(QStringLiteral("INSERT INTO m_order_lines(id,f_order_id,f_kind,f_item,f_qty,f_price,f_amount,"
                                 "f_state) VALUES(?,?,'费用','旧',1,0,0,'已作废')"),
                  {firstId, firstId});
        const int bill =
            openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("精油"))}))
                .id;
        // Proves that the id really moved; otherwise the links below would be tested on small
        // numbers.
        QCOMPARE(bill, firstId + 1);
        PayInput in;
        in.billId = bill;
        in.payments = {Payment{QStringLiteral("会员卡余额"), 100, 0}, Payment{QStringLiteral("微信"), 96, 0}};
        QVERIFY(payBill(in).outcome.ok());
        const int oil = loadBill(bill).lines.at(1).id;
        QVERIFY(refundBill(bill, QStringLiteral("过敏"), {oil}).ok());
        // Two payments and one refund make three; the ledger count below stays at 1, as only the
        // balance payment writes there.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_order_id=%1").arg(bill)), 3);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_line_id=%1").arg(oil)), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_order_id=%1").arg(bill)), 1);
        // COALESCE turns a missing order into 0, which is no order's id; a NULL would slip through
        // NOT IN uncounted.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE COALESCE(f_order_id,0) NOT IN "
                                         "(SELECT id FROM m_orders)")),
                 0);
        // 196 was paid and the oil gave 68 back.
        QCOMPARE(loadBill(bill).header.paid, 128.0);
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
    }

    void amountsKeepTheirCents_data()
    {
        QTest::addColumn<double>("amount");
        // 1234.56 still fits in six digits, 12345.67 needs seven and 1234567.89 nine.
        QTest::newRow("four figures") << 1234.56;
        QTest::newRow("five figures") << 12345.67;
        QTest::newRow("seven figures") << 1234567.89;
    }
    void amountsKeepTheirCents()
    {
        QFETCH(double, amount);
        QVERIFY(topUpBalance(memberId(), amount, QStringLiteral("微信")).ok());
        // The fixture's member starts with 500, in the balance and in the ledger, so both have to
        // end at the same figure.
        const double expected = toCents(500 + amount);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(memberId()))),
                 expected);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_item='会员充值'"))), amount);
        QCOMPARE(
            toNum(scalar(
                QStringLiteral("SELECT SUM(f_amount) FROM m_fx_balance_log WHERE f_member_id=%1").arg(memberId()))),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestBillScale)
#include "test_billscale.moc"
