// Commission by rule on the bill's lines: the most specific enabled rule pays, rows link to their line, a void
// takes them back, a confirmed month stays as it was paid and its later reversals land in the next month.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/commission.h"
#include "engine/bill/monthpay.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QtTest>

using namespace billtest;

namespace {

// "ctype|rate|fixed|scope", scope: "service=足疗", "category=推拿", "customer=会员", "off" (停用), "typed=足疗" (a
// service typed without picking it).
void addRule(const QString &rule)
{
    // Parts left out come back empty from value(): "点钟提成||20|category=推拿" has no rate, a fixed
    // amount of 20 and a category scope.
    const QStringList p = rule.split(QLatin1Char('|'));
    const QString scope = p.value(3);
    const QString key = scope.section(QLatin1Char('='), 0, 0);
    const QString value = scope.section(QLatin1Char('='), 1);
    // An empty rate or amount is bound as NULL, so "not given" stays apart from 0. The "service"
    // scope stores the name and the id, while "typed" stores the name alone; that missing id is
    // what the test of a typed service depends on.
    execBound(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status,f_service,"
                             "f_service_id,f_category,f_customer) VALUES(?,?,?,?,?,?,?,?,?)"),
              {rule, p.value(0), p.value(1).isEmpty() ? QVariant() : QVariant(p.value(1).toDouble()),
               p.value(2).isEmpty() ? QVariant() : QVariant(p.value(2).toDouble()),
               key == QStringLiteral("off") ? QStringLiteral("停用") : QStringLiteral("启用"),
               key == QStringLiteral("service") || key == QStringLiteral("typed") ? value : QString(),
               key == QStringLiteral("service") ? QVariant(serviceId(value)) : QVariant(),
               key == QStringLiteral("category") ? value : QString(),
               key == QStringLiteral("customer") ? value : QString()});
}

double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

// Adds up all rows of the bill, reversals included, so a voided bill comes to 0. COALESCE gives 0
// for a bill without rows.
double billCommission(int bill)
{
    return number(
        QStringLiteral("SELECT ROUND(COALESCE(SUM(f_commission),0),2) FROM m_tech_comm WHERE f_order_id=%1").arg(bill));
}

// Loads the bill at the moment of paying, so the cash covers exactly what is due after any
// discount and the bill is paid in one go.
BillOutcome cashCheckout(int bill)
{
    PayInput in;
    in.billId = bill;
    in.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
    return payBill(in).outcome;
}

// Confirming a month depends on the role: the same call is refused before this login and goes
// through after it.
void loginAdmin()
{
    testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
}

void loginCashier()
{
    testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
}

} // namespace

// Works on a new Shop for each test, follows a bill from opening through checkout to void or
// payroll, and reads the outcome from the rows in m_tech_comm. The rules must be in place before
// the checkout, because that is when the commission is worked out and stored.
class TestCommission : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // 足疗 128 by 王芳 with the clock type given, paid in cash.
    int paidFootBath(const QString &clockType, bool member = true, double discount = 0, double qty = 1)
    {
        // Opens and pays a bill with a single line. It returns the bill's id, or 0 when opening or
        // paying failed, so a test that goes on with the id should check it first.
        LineInput line = service(QStringLiteral("足疗"), QStringLiteral("王芳"), qty);
        line.clockType = clockType;
        line.discount = discount;
        line.discountReason = discount > 0 ? QStringLiteral("老客") : QString();
        const BillOutcome opened = openBill(visit({line}, member));
        if (!opened.ok() || !cashCheckout(opened.id).ok())
            return 0;
        return opened.id;
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        // All bills fall on this day unless a test moves the clock, which is why the payroll tests
        // work with month 2026-01.
        setNowForTests(QDateTime(QDate(2026, 1, 20), QTime(15, 0)));
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        shop.reset();
    }

    // The figures are shares of the 128 for one clock: 10% is 12.8, 15% is 19.2, 18% is 23.04 and
    // 30% is 38.4. The rules are stored in the order listed, and several rows put the winner first
    // so that it can't win by being the newest.
    void mostSpecificRulePays_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("clockType");
        QTest::addColumn<bool>("member");
        QTest::addColumn<double>("commission");
        const QString kind = QStringLiteral("项目服务提成|10||");
        const QString point = QStringLiteral("点钟提成|15||");
        QTest::newRow("the kind's rule") << QStringList{kind} << "点钟" << true << 12.8;
        QTest::newRow("a clock type's rule over the kind's") << QStringList{point, kind} << "点钟" << true << 19.2;
        QTest::newRow("another clock type keeps the kind's") << QStringList{kind, point} << "轮钟" << true << 12.8;
        QTest::newRow("a category over the clock type")
            << QStringList{kind, point, QStringLiteral("点钟提成||20|category=推拿")} << "点钟" << true << 20.0;
        // The winner is a rule for the general kind that names the service, and it beats both
        // rules for the clock type. Naming the service therefore weighs more than matching the
        // clock type: 30% of 128 is 38.4.
        QTest::newRow("the service over the category")
            << QStringList{QStringLiteral("项目服务提成|30||service=足疗"), point,
                           QStringLiteral("点钟提成||20|category=推拿")}
            << "点钟" << true << 38.4;
        QTest::newRow("a member's rule for a member")
            << QStringList{point, QStringLiteral("点钟提成|18||customer=会员")} << "点钟" << true << 23.04;
        // The rules are those of the row above and just the customer differs: the 18% rule drops
        // out for a walk-in and the 15% rule pays.
        QTest::newRow("not for a walk-in")
            << QStringList{point, QStringLiteral("点钟提成|18||customer=会员")} << "点钟" << false << 19.2;
        // The switched off rule is the newer one, so if it still counted it would win and pay
        // 38.4.
        QTest::newRow("a rule switched off pays nothing")
            << QStringList{kind, QStringLiteral("项目服务提成|30||off=")} << "轮钟" << true << 12.8;
        QTest::newRow("a service typed without picking it fits nothing")
            << QStringList{kind, QStringLiteral("项目服务提成|30||typed=足疗")} << "轮钟" << true << 12.8;
        QTest::newRow("no rule, no commission") << QStringList{} << "轮钟" << true << 0.0;
        // Two rules that match equally well are decided by age: the later 5% rule pays 6.4 and the
        // earlier 10% rule gives way.
        QTest::newRow("the newest of equals")
            << QStringList{kind, QStringLiteral("项目服务提成|5||")} << "轮钟" << true << 6.4;
    }
    void mostSpecificRulePays()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, clockType);
        QFETCH(bool, member);
        QFETCH(double, commission);
        for (const QString &rule : rules)
            addRule(rule);
        const int bill = paidFootBath(clockType, member);
        QVERIFY(bill > 0);
        QCOMPARE(billCommission(bill), commission);
        const int line = loadBill(bill).lines.first().id;
        // Exactly one row must point at the bill line and at the technician's staff id, so that
        // the commission can be traced to both.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_line_id=%1 AND f_staff_id=(SELECT id "
                                    "FROM m_staff WHERE f_name='王芳')")
                         .arg(line)),
            1);
    }

    void fixedPerClockAndRateAfterDiscount()
    {
        addRule(QStringLiteral("项目服务提成|10|5|"));
        // Two clocks of 足疗 less 56: 10% of 200 and 5 per clock.
        const int bill = paidFootBath(QStringLiteral("轮钟"), true, 56, 2);
        QVERIFY(bill > 0);
        // Two clocks at 128 make 256, less 56 is 200. The rate gives 20 and the fixed amount twice
        // 5, which makes 30; a rate on the price before the discount would give 35.6.
        QCOMPARE(billCommission(bill), 30.0);
    }

    void productLinesEarnAtCheckout()
    {
        addRule(QStringLiteral("产品销售提成|5||"));
        // A service rule stands beside the product rule to show that product lines don't earn by
        // it: 10% would pay 13.6 instead of 6.8.
        addRule(QStringLiteral("项目服务提成|10||"));
        LineInput sold = product(QStringLiteral("精油"), 2);
        sold.tech = QStringLiteral("李静");
        const BillOutcome opened = openBill(visit({sold, product(QStringLiteral("花茶"))}));
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        // Opening the bill writes no commission; it appears with the payment.
        QCOMPARE(billCommission(opened.id), 0.0);
        QVERIFY(cashCheckout(opened.id).ok());
        // 5% of 136 for the seller; the tea nobody sold earns nothing.
        QCOMPARE(billCommission(opened.id), 6.8);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_order_id=%1").arg(opened.id)), 1);
    }

    void aChangedRulePaysFromThenOn()
    {
        addRule(QStringLiteral("项目服务提成|10||"));
        const int first = paidFootBath(QStringLiteral("轮钟"));
        execSql(QStringLiteral("UPDATE m_commission_rule SET f_rate=20"));
        const int second = paidFootBath(QStringLiteral("轮钟"));
        // The first bill keeps its 12.8 because the amount was stored at checkout and isn't worked
        // out again from the changed rule.
        QCOMPARE(billCommission(first), 12.8);
        QCOMPARE(billCommission(second), 25.6);
    }

    void aVoidTakesTheLinesBack()
    {
        addRule(QStringLiteral("项目服务提成|10||"));
        const int bill = paidFootBath(QStringLiteral("轮钟"));
        QVERIFY(voidBill(bill, QStringLiteral("客人投诉")).ok());
        QCOMPARE(billCommission(bill), 0.0);
        // The void deletes nothing. It adds a second row with the opposite amount, and both stay
        // linked to the bill line.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_order_id=%1 AND f_line_id IS NOT NULL")
                         .arg(bill)),
            2);
    }

    void aConfirmedMonthStaysAsPaid()
    {
        addRule(QStringLiteral("项目服务提成|10||"));
        execSql(QStringLiteral("UPDATE m_staff SET f_base_pay=3000"));
        const int bill = paidFootBath(QStringLiteral("轮钟"));
        QVERIFY(preparePayroll(QStringLiteral("2026-01")).ok());
        // A deduction entered by hand between preparing and confirming must reach the final pay:
        // 3000 + 12.8 - 100 = 2912.8.
        execSql(QStringLiteral("UPDATE m_payroll SET f_deduct=100 WHERE f_name='王芳'"));
        // Comparing the snapshots proves that the refused confirmation left the data as it was.
        const QString before = snapshot();
        QCOMPARE(confirmMonth(QStringLiteral("2026-01")).kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), before);
        loginAdmin();
        const BillOutcome confirmed = confirmMonth(QStringLiteral("2026-01"));
        QVERIFY2(confirmed.ok(), qPrintable(confirmed.text));
        QCOMPARE(number(QStringLiteral("SELECT f_actual FROM m_payroll WHERE f_name='王芳' AND f_status='已核算'")),
                 3000 + 12.8 - 100);
        // Once confirmed, the month can be neither confirmed again nor prepared anew, even by the
        // administrator.
        QCOMPARE(confirmMonth(QStringLiteral("2026-01")).kind, BillOutcome::Refused);
        QCOMPARE(preparePayroll(QStringLiteral("2026-01")).kind, BillOutcome::Refused);
        // Nothing rewrites the paid month, not even a statement of its own.
        QVERIFY(!execSql(QStringLiteral("UPDATE m_tech_comm SET f_commission=0")));
        loginCashier();
        // The void must happen after the clock has moved on: its reversal is dated 3 February, so
        // January keeps its 12.8 and February carries the -12.8.
        setNowForTests(QDateTime(QDate(2026, 2, 3), QTime(10, 0)));
        QVERIFY(voidBill(bill, QStringLiteral("误收")).ok());
        QCOMPARE(monthCommission(QStringLiteral("2026-01"),
                                 idOf(QStringLiteral("SELECT id FROM m_staff WHERE f_name='王芳'")),
                                 QStringLiteral("王芳")),
                 12.8);
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_commission) FROM m_tech_comm WHERE f_date='2026-02-03'")), -12.8);
        // A clock earned today while today's month is confirmed lands in the next one.
        setNowForTests(QDateTime(QDate(2026, 1, 31), QTime(10, 0)));
        // On 31 January the month is already confirmed, so the day for new commission moves to the
        // first day of the next month.
        QCOMPARE(commissionDay(), QStringLiteral("2026-02-01"));
    }

    void badMonthsAndRulesAreRefused_data()
    {
        // The last row starts with a valid month, so a check of the first seven characters alone
        // would let it through.
        QTest::addColumn<QString>("month");
        QTest::newRow("empty") << QString();
        QTest::newRow("no month 13") << QStringLiteral("2026-13");
        QTest::newRow("words") << QStringLiteral("一月");
        QTest::newRow("a day") << QStringLiteral("2026-01-05");
    }
    void badMonthsAndRulesAreRefused()
    {
        QFETCH(QString, month);
        // With the administrator's role a refusal must come from the month itself, not from
        // missing rights.
        loginAdmin();
        const QString before = snapshot();
        QCOMPARE(preparePayroll(month).kind, BillOutcome::Refused);
        QCOMPARE(confirmMonth(month).kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), before);
        // A rule with neither a rate nor a fixed amount pays nobody: the form refuses it.
        const QJsonObject rules = findModule(QStringLiteral("commission_rule"));
        // saveRecord answers with a text when it refuses. The rule has a name, a type and a
        // status, so the missing rate and amount are what is left to object to.
        const QString refusal = saveRecord(rules,
                                           {{QStringLiteral("name"), QStringLiteral("空规则")},
                                            {QStringLiteral("ctype"), QStringLiteral("点钟提成")},
                                            {QStringLiteral("status"), QStringLiteral("启用")}},
                                           0);
        QVERIFY(!refusal.isEmpty());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_commission_rule")), 0);
    }
};

// This main function creates no GUI application, so tests in this program must not build widgets.
QTEST_GUILESS_MAIN(TestCommission)
#include "test_commission.moc"
