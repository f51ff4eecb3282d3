// A top-up under an enabled 充值赠送 rule: the bonus of the highest threshold reached is its own ledger row with no
// money line, in the same run; the balance stays equal to its ledger.
#include "tests/billfixture.h"

#include "engine/bill/memberbalance.h"

using namespace billtest;

namespace {

// Tops up a member of a newly built Shop for each data row, then reads the stored figures back by
// SQL. Accepted top-ups must agree in balance, balance ledger and cash flow; refused ones must
// leave the snapshot as it was. The rules are inserted before the top-up, which has to find them
// in the table.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

} // namespace

class TestTopUpBonus : public QObject
{
    Q_OBJECT
private slots:
    void bonusOfTheRuleReached_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("bonus");
        QTest::newRow("below every threshold") << 999.0 << 0.0;
        QTest::newRow("at the first") << 1000.0 << 200.0;
        // 2500 also passes the disabled 2000 rule, yet pays 200: not its 900, and not 200 twice.
        QTest::newRow("between") << 2500.0 << 200.0;
        // Bonuses don't add up: 3000 reaches both enabled thresholds but pays 800, not 1000.
        QTest::newRow("the higher one") << 3000.0 << 800.0;
    }
    void bonusOfTheRuleReached()
    {
        QFETCH(double, amount);
        QFETCH(double, bonus);
        Shop shop;
        // A disabled rule and another kind of rule never pay.
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_recharge_rule(f_name,f_rtype,f_reward,f_amount,f_status) VALUES"
            "('充1000送200','充值赠送','赠送储值200元',1000,'启用'),('充3000送800','充值赠送','赠送储值800元',3000,"
            "'启用'),('充2000送900','充值赠送','赠送储值900元',2000,'停用'),('积分','积分规则','赠送500',500,'启用'"
            ")")));
        const int member = memberId();
        const BillOutcome o = topUpBalance(member, amount, QStringLiteral("微信"));
        QVERIFY2(o.ok(), qPrintable(o.text));
        // The member starts with 500, so the 2500 row must end at 500 + 2500 + 200 = 3200.
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(member)),
                 500 + amount + bonus);
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_fx_balance_log WHERE f_member_id=%1").arg(member)),
                 500 + amount + bonus);
        // SUM over no rows is NULL; COALESCE makes it the 0 that the 999 row expects.
        QCOMPARE(
            number(QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_kind='充值赠送'")),
            bonus);
        // A bonus row sharing its top-up's number, or having none, would make the distinct count
        // smaller.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_no) FROM m_fx_balance_log")),
                 countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log")));
        // Only the money paid is a cash-flow line.
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow")), amount);
    }

    void refusedTopUpWritesNoBonus_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("payType");
        QTest::newRow("negative") << -1000.0 << "现金";
        QTest::newRow("zero") << 0.0 << "现金";
        // The amount is valid here, so only the payment type can cause the refusal.
        QTest::newRow("not money") << 1000.0 << "挂账";
    }
    void refusedTopUpWritesNoBonus()
    {
        QFETCH(double, amount);
        QFETCH(QString, payType);
        Shop shop;
        // With a threshold of 0 even the zero top-up reaches the rule, so only the refusal keeps
        // the bonus out.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_recharge_rule(f_name,f_rtype,f_reward,f_amount,f_status) VALUES"
                                       "('充1000送200','充值赠送','赠送储值200元',0,'启用')")));
        // Taken after the rule is inserted, so that row is no difference.
        const QString before = snapshot();
        QCOMPARE(topUpBalance(memberId(), amount, payType).kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(TestTopUpBonus)
#include "test_topupbonus.moc"
