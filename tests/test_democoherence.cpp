// The demo shop, freshly seeded, keeps the money rules of a real one: every stored figure agrees with its ledger
// and every money row names what it belongs to by id.
#include "engine/datafile/demodata.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/handover.h"
#include "tests/enginetestutil.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

double number(const QString &sql)
{
    return scalar(sql, QStringLiteral("0")).toDouble();
}

// One line per row that breaks a rule, so a failure names the rows.
QStringList offending(const QString &sql)
{
    QStringList out;
    for (const QJsonObject &row : queryRows(sql))
        out << S(row.value(QStringLiteral("what")));
    return out;
}

const QString kNet =
    QStringLiteral("CASE c.f_type WHEN '收入' THEN c.f_amount WHEN '支出' THEN -c.f_amount ELSE 0 END");

} // namespace

class TestDemoCoherence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void balancesAreTheirLedgers();
    void ledgerRowsAreLinked();
    void ordersHoldWhatTheirStatusSays();
    void balancePaymentsAreLedgerRows();
    void timesCardsCountTheirUses();
    void commissionFollowsTheClocks();
    void techniciansAreStaff();
    void handoversAreTheirCashLines();
    void variedEnoughToShow();
    void remarkNotesDoNotHideTheNumber();
    void rulesSayWhatTheyHold();

private:
    QTemporaryDir dir;
};

void TestDemoCoherence::initTestCase()
{
    QVERIFY(dir.isValid());
    testutil::useShippedSchema();
    testutil::openDatabase(dir);
    seedDemoData();
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("1640"));
}

void TestDemoCoherence::cleanupTestCase()
{
    testutil::closeDatabase();
}

void TestDemoCoherence::balancesAreTheirLedgers()
{
    // The balance is the sum of the member's rows, and the newest row shows it.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT c.f_name||' '||c.f_balance||' vs '||IFNULL((SELECT SUM(l.f_amount) FROM m_fx_balance_log l "
                 "WHERE l.f_member_id=c.id),0) AS what FROM m_customers c WHERE ABS(c.f_balance-IFNULL((SELECT "
                 "SUM(l.f_amount) FROM m_fx_balance_log l WHERE l.f_member_id=c.id),0))>0.005 OR ABS(c.f_balance-"
                 "IFNULL((SELECT l.f_balance FROM m_fx_balance_log l WHERE l.f_member_id=c.id ORDER BY l.sys_ctime "
                 "DESC, l.id DESC LIMIT 1),0))>0.005")),
             QStringList());
    // Each row's 变动后余额 is the running balance of its member, oldest first.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT l.f_no AS what FROM m_fx_balance_log l WHERE ABS(l.f_balance-(SELECT SUM(e.f_amount) FROM "
                 "m_fx_balance_log e WHERE e.f_member_id=l.f_member_id AND (e.sys_ctime<l.sys_ctime OR "
                 "(e.sys_ctime=l.sys_ctime AND e.id>=l.id))))>0.005")),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT f_name AS what FROM m_customers WHERE f_balance<0")), QStringList());
    // Spending and give-backs carry their sign.
    QCOMPARE(offending(QStringLiteral("SELECT f_no AS what FROM m_fx_balance_log WHERE (f_kind='消费' AND "
                                      "f_amount>=0) OR (f_kind IN ('充值','充值赠送','退款','期初') AND f_amount<=0)")),
             QStringList());
}

void TestDemoCoherence::ledgerRowsAreLinked()
{
    QCOMPARE(offending(QStringLiteral("SELECT f_no AS what FROM m_fx_balance_log WHERE IFNULL(f_member_id,0)=0 OR "
                                      "NOT EXISTS(SELECT 1 FROM m_customers c WHERE c.id=f_member_id AND "
                                      "f_member=c.f_name||' / '||c.f_card_no)")),
             QStringList());
    // A member's rows come after the member was registered.
    QCOMPARE(offending(QStringLiteral("SELECT l.f_no AS what FROM m_fx_balance_log l JOIN m_customers c ON "
                                      "c.id=l.f_member_id WHERE date(l.sys_ctime)<date(c.sys_ctime)")),
             QStringList());
    // Spending and give-backs name their order; a top-up has its cash line, the line names the ledger row.
    QCOMPARE(offending(QStringLiteral("SELECT f_no AS what FROM m_fx_balance_log WHERE f_kind IN ('消费','退款') AND "
                                      "IFNULL(f_order_id,0)=0")),
             QStringList());
    QCOMPARE(offending(QStringLiteral(
                 "SELECT l.f_no AS what FROM m_fx_balance_log l WHERE l.f_kind='充值' AND NOT EXISTS(SELECT 1 FROM "
                 "m_cashflow c WHERE c.f_related=l.f_no AND c.f_type='收入' AND c.f_item='会员充值' AND "
                 "ABS(c.f_amount-l.f_amount)<0.005 AND c.f_member_id=l.f_member_id AND c.f_pay_type=l.f_pay_type)")),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT c.id AS what FROM m_cashflow c WHERE c.f_item='会员充值' AND NOT "
                                      "EXISTS(SELECT 1 FROM m_fx_balance_log l WHERE l.f_no=c.f_related AND "
                                      "l.f_kind='充值')")),
             QStringList());
}

void TestDemoCoherence::ordersHoldWhatTheirStatusSays()
{
    // Every cash line that names an order's number holds its id, and the order's member where it has one.
    QCOMPARE(offending(QStringLiteral("SELECT c.id AS what FROM m_cashflow c JOIN m_orders o ON o.f_no=c.f_related "
                                      "WHERE IFNULL(c.f_order_id,0)<>o.id OR IFNULL(c.f_member_id,0)<>"
                                      "IFNULL(o.f_member_id,0)")),
             QStringList());
    const QString paid =
        QStringLiteral("IFNULL((SELECT SUM(%1) FROM m_cashflow c WHERE c.f_order_id=o.id),0)").arg(kNet);
    const QString lines = QStringLiteral("(SELECT COUNT(*) FROM m_cashflow c WHERE c.f_order_id=o.id)");
    QCOMPARE(offending(
                 QStringLiteral("SELECT o.f_no||' '||o.f_status||' '||%1 AS what FROM m_orders o WHERE CASE o.f_status "
                                "WHEN '已结账' THEN ABS(%1-o.f_amount)>0.005 WHEN '部分付款' THEN NOT (%1>0 AND "
                                "%1<o.f_amount) WHEN '待付款' THEN %2>0 WHEN '挂账' THEN %2>0 ELSE ABS(%1)>0.005 END")
                     .arg(paid, lines)),
             QStringList());
    // A settled, part-paid, voided or refunded order that took money has its income lines; one reversed gives back
    // what it took, under the pay type it took it in.
    QCOMPARE(offending(QStringLiteral("SELECT o.f_no AS what FROM m_orders o WHERE o.f_status IN ('已结账','部分付款',"
                                      "'已退款') AND NOT EXISTS(SELECT 1 FROM m_cashflow c WHERE c.f_order_id=o.id "
                                      "AND c.f_type='收入')")),
             QStringList());
    QCOMPARE(
        offending(QStringLiteral(
                      "SELECT o.f_no||' '||c.f_pay_type AS what FROM m_orders o JOIN m_cashflow c ON c.f_order_id=o.id "
                      "WHERE o.f_status IN ('已作废','已退款') GROUP BY o.id, c.f_pay_type HAVING ABS(SUM(%1))>0.005")
                      .arg(kNet)),
        QStringList());
    // Each status occurs with money behind it where it can.
    QVERIFY(countSql(
                QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_status IN ('已作废','已退款') AND "
                               "EXISTS(SELECT 1 FROM m_cashflow c WHERE c.f_order_id=o.id AND c.f_type='支出')")) >= 2);
    // The pay type of an order that took money is the one it was paid in last.
    QCOMPARE(offending(QStringLiteral("SELECT o.f_no AS what FROM m_orders o WHERE EXISTS(SELECT 1 FROM m_cashflow c "
                                      "WHERE c.f_order_id=o.id AND c.f_type='收入') AND o.f_pay_type<>(SELECT "
                                      "c.f_pay_type FROM m_cashflow c WHERE c.f_order_id=o.id AND c.f_type='收入' "
                                      "ORDER BY c.sys_ctime DESC LIMIT 1)")),
             QStringList());
    // An order's member is a member registered by then, found by id.
    QCOMPARE(offending(QStringLiteral("SELECT o.f_no AS what FROM m_orders o JOIN m_customers c ON c.id=o.f_member_id "
                                      "WHERE c.f_name<>o.f_member OR o.f_date<date(c.sys_ctime)")),
             QStringList());
    // Cash lines name nothing that is not there.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT c.id AS what FROM m_cashflow c WHERE NOT EXISTS(SELECT 1 FROM m_orders o WHERE "
                 "o.f_no=c.f_related) AND NOT EXISTS(SELECT 1 FROM m_fx_balance_log l WHERE l.f_no=c.f_related) AND "
                 "c.f_type='收入'")),
             QStringList());
}

void TestDemoCoherence::balancePaymentsAreLedgerRows()
{
    // What an order took from a balance is what its ledger rows took from that member, and back.
    QCOMPARE(offending(
                 QStringLiteral(
                     "SELECT o.f_no AS what FROM m_orders o WHERE ABS(IFNULL((SELECT SUM(%1) FROM m_cashflow c WHERE "
                     "c.f_order_id=o.id AND c.f_pay_type='会员卡余额'),0)+IFNULL((SELECT SUM(l.f_amount) FROM "
                     "m_fx_balance_log l WHERE l.f_order_id=o.id),0))>0.005 OR EXISTS(SELECT 1 FROM m_fx_balance_log l "
                     "WHERE l.f_order_id=o.id AND l.f_member_id<>o.f_member_id)")
                     .arg(kNet)),
             QStringList());
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='消费' AND f_order_id>0")) >=
            3);
}

void TestDemoCoherence::timesCardsCountTheirUses()
{
    const QString uses = QStringLiteral("(SELECT COUNT(*) FROM m_cashflow c WHERE c.f_card_id=t.id AND "
                                        "c.f_pay_type='次卡' AND c.f_type='收入')-(SELECT COUNT(*) FROM m_cashflow c "
                                        "WHERE c.f_card_id=t.id AND c.f_pay_type='次卡' AND c.f_type='支出')");
    QCOMPARE(offending(QStringLiteral("SELECT t.f_no AS what FROM m_fx_times_card t WHERE t.f_used<>%1 OR "
                                      "t.f_left<>t.f_total-(%1) OR IFNULL(t.f_member_id,0)=0 OR (t.f_left=0)<>"
                                      "(t.f_status='已用完')")
                           .arg(uses)),
             QStringList());
    // Every use is an order of the card's member for the card's service, while the card was valid.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT c.id AS what FROM m_cashflow c LEFT JOIN m_fx_times_card t ON t.id=c.f_card_id LEFT JOIN "
                 "m_orders o ON o.id=c.f_order_id WHERE c.f_pay_type='次卡' AND (t.id IS NULL OR o.id IS NULL OR "
                 "o.f_member_id<>t.f_member_id OR o.f_service<>t.f_service OR c.f_date<t.f_start_date OR "
                 "c.f_date>t.f_end_date OR ABS(c.f_amount-o.f_amount)>0.005)")),
             QStringList());
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE f_used>0")) >= 2);
}

void TestDemoCoherence::commissionFollowsTheClocks()
{
    // Every commission row is a clock's, of the order it names, for the technician who served it.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT t.id AS what FROM m_tech_comm t LEFT JOIN m_clock_log k ON k.id=t.f_clock_id LEFT JOIN "
                 "m_orders o ON o.id=t.f_order_id WHERE k.id IS NULL OR o.id IS NULL OR k.f_order_id<>o.id OR "
                 "k.f_tech<>t.f_name OR k.f_clock_type<>t.f_clock_type OR o.f_no<>t.f_order_no")),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT k.id AS what FROM m_clock_log k WHERE IFNULL(k.f_order_id,0)=0")),
             QStringList());
    // Per order: what the ended clocks earned, nothing for one voided or refunded.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT o.f_no AS what FROM m_orders o WHERE ABS(IFNULL((SELECT SUM(t.f_amount) FROM m_tech_comm t "
                 "WHERE t.f_order_id=o.id),0)-CASE WHEN o.f_status IN ('已作废','已退款') THEN 0 ELSE IFNULL((SELECT "
                 "SUM(k.f_amount) FROM m_clock_log k WHERE k.f_order_id=o.id AND k.f_state='已下钟'),0) END)>0.005")),
             QStringList());
    // Each row is its amount at the rate of the rule for its kind of clock.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT t.id AS what FROM m_tech_comm t WHERE ABS(t.f_commission-(t.f_amount*t.f_rate/100.0+"
                 "CASE WHEN t.f_amount<0 THEN -1 ELSE 1 END*IFNULL((SELECT r.f_fixed FROM m_commission_rule r WHERE "
                 "r.f_ctype=t.f_clock_type||'提成' AND r.f_status='启用' ORDER BY r.id DESC LIMIT 1),0)))>0.006 OR "
                 "t.f_rate<>IFNULL((SELECT r.f_rate FROM m_commission_rule r WHERE r.f_ctype=t.f_clock_type||'提成' "
                 "AND r.f_status='启用' ORDER BY r.id DESC LIMIT 1),0)")),
             QStringList());
    // An order's clocks are its own: the amount of one clock each, together what the order charges.
    QCOMPARE(offending(QStringLiteral(
                 "SELECT o.f_no AS what FROM m_orders o WHERE EXISTS(SELECT 1 FROM m_clock_log k WHERE "
                 "k.f_order_id=o.id AND k.f_state<>'已作废') AND ABS(o.f_amount-(SELECT SUM(k.f_amount) FROM "
                 "m_clock_log k WHERE k.f_order_id=o.id AND k.f_state<>'已作废'))>0.005")),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT k.id AS what FROM m_clock_log k JOIN m_orders o ON o.id=k.f_order_id "
                                      "WHERE k.f_tech<>o.f_tech OR k.f_room<>o.f_room OR k.f_end_at<k.f_start_at OR "
                                      "date(k.f_start_at)<o.f_date")),
             QStringList());
}

void TestDemoCoherence::techniciansAreStaff()
{
    // Whoever a line, a clock or a commission row names as its technician is a staff row, linked by id where the
    // row links, with a technician's role, so that the statement's choice offers every one of them.
    const QString isTech = QStringLiteral("s.f_role LIKE '%技师%'");
    QCOMPARE(offending(QStringLiteral("SELECT l.id || ' ' || l.f_tech AS what FROM m_order_lines l LEFT JOIN m_staff s "
                                      "ON s.id=l.f_tech_id WHERE COALESCE(l.f_tech,'')<>'' AND (s.id IS NULL OR "
                                      "s.f_name<>l.f_tech OR NOT %1)")
                           .arg(isTech)),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT t.id || ' ' || t.f_name AS what FROM m_tech_comm t LEFT JOIN m_staff s "
                                      "ON s.id=t.f_staff_id WHERE s.id IS NULL OR s.f_name<>t.f_name OR NOT %1")
                           .arg(isTech)),
             QStringList());
    QCOMPARE(offending(QStringLiteral("SELECT k.id || ' ' || k.f_tech AS what FROM m_clock_log k WHERE NOT EXISTS("
                                      "SELECT 1 FROM m_staff s WHERE s.f_name=k.f_tech AND %1)")
                           .arg(isTech)),
             QStringList());
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_tech_id) FROM m_order_lines")) >= 5);
}

void TestDemoCoherence::handoversAreTheirCashLines()
{
    if (QDate::currentDate() != QDateTime::currentDateTimeUtc().date())
        QSKIP("local and UTC dates differ");
    static const QRegularExpression floatText(QStringLiteral("备用金 ¥([0-9.]+)"));
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT * FROM m_daily_settle ORDER BY id"));
    QCOMPARE(rows.size(), 20);
    for (const QJsonObject &row : rows) {
        const QString day = S(row.value(QStringLiteral("f_date")));
        const QString remark = S(row.value(QStringLiteral("f_remark")));
        if (remark.startsWith(QStringLiteral("手工")))
            continue;
        const QDate date = QDate::fromString(day, Qt::ISODate);
        const Takings t = computeTakings(QDateTime(date, QTime(0, 0)), QDateTime(date.addDays(1), QTime(0, 0)));
        const double diff = numberValue(row.value(QStringLiteral("f_diff")));
        const QRegularExpressionMatch drawer = floatText.match(remark);
        QVERIFY2(drawer.hasMatch(), qPrintable(remark));
        QCOMPARE(numberValue(row.value(QStringLiteral("f_should"))), t.total);
        QCOMPARE(int(numberValue(row.value(QStringLiteral("f_orders")))), t.orders);
        QCOMPARE(numberValue(row.value(QStringLiteral("f_actual"))), toCents(t.total + diff));
        QCOMPARE(numberValue(row.value(QStringLiteral("f_cash"))),
                 toCents(drawer.captured(1).toDouble() + t.cash + diff));
        QCOMPARE(S(row.value(QStringLiteral("f_status"))) == QStringLiteral("有差异"), std::abs(diff) >= 0.005);
    }
}

void TestDemoCoherence::variedEnoughToShow()
{
    // The pay-type report and chart have orders' money to show, several members a balance.
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_pay_type) FROM m_cashflow WHERE f_order_id>0")) >= 6);
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE f_balance>0")) >= 5);
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_kind) FROM m_fx_balance_log")) >= 6);
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_commission>0")) >= 10);
    QVERIFY(number(QStringLiteral("SELECT SUM(f_should) FROM m_daily_settle")) > 0);
}

// A remark may carry a note in brackets after the number it names; the link still finds the order and the card.
void TestDemoCoherence::remarkNotesDoNotHideTheNumber()
{
    QTemporaryDir own;
    testutil::openDatabase(own);
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance) "
                                   "VALUES('HY1','甲','13800000001',0)")));
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount,f_status) VALUES('DJ1','甲',50,"
                                   "'已结账')")));
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_total,f_used,f_left) "
                                   "VALUES('CK1','甲',5,1,4)")));
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_member,f_kind,f_amount,f_remark) "
                                   "VALUES('YE1','甲 / HY1','消费',-50,'收银单 DJ1（补录）')")));
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_cashflow(f_type,f_amount,f_pay_type,f_related,f_remark) "
                                   "VALUES('收入',50,'次卡','DJ1','次卡 CK1（补录）')")));
    QVERIFY(linkMoneyRows());
    QCOMPARE(scalar(QStringLiteral("SELECT f_order_id FROM m_fx_balance_log")), QStringLiteral("1"));
    QCOMPARE(scalar(QStringLiteral("SELECT f_card_id FROM m_cashflow")), QStringLiteral("1"));
    testutil::openDatabase(dir);
}

// A rule's texts and its figures tell one story: "充1000送200" and "单次充值满1000元" hold 门槛金额 1000 and give
// "赠送储值200元"; a rule whose condition names no amount has no threshold.
void TestDemoCoherence::rulesSayWhatTheyHold()
{
    static const QRegularExpression topUp(QStringLiteral("^充(\\d+)送(\\d+)$"));
    static const QRegularExpression figure(QStringLiteral("(\\d+(\\.\\d+)?)元"));
    QStringList wrong;
    const QList<QJsonObject> rules = queryRows(QStringLiteral(
        "SELECT f_name, f_rtype, f_condition, f_reward, COALESCE(f_amount,0) AS a FROM m_recharge_rule"));
    QVERIFY(rules.size() >= 10);
    for (const QJsonObject &r : rules) {
        const QString name = S(r.value(QStringLiteral("f_name")));
        const double amount = r.value(QStringLiteral("a")).toDouble();
        const QRegularExpressionMatch threshold = figure.match(S(r.value(QStringLiteral("f_condition"))));
        const double said = threshold.hasMatch() ? threshold.captured(1).toDouble() : 0;
        if (said != amount)
            wrong << QStringLiteral("%1: 门槛金额 %2, condition %3").arg(name).arg(amount).arg(said);
        const QRegularExpressionMatch m = topUp.match(name);
        if (!m.hasMatch())
            continue;
        const QRegularExpressionMatch bonus = figure.match(S(r.value(QStringLiteral("f_reward"))));
        if (S(r.value(QStringLiteral("f_rtype"))) != QStringLiteral("充值赠送") || m.captured(1).toDouble() != amount ||
            !bonus.hasMatch() || bonus.captured(1) != m.captured(2))
            wrong << QStringLiteral("%1: %2 %3 %4")
                         .arg(name, S(r.value(QStringLiteral("f_rtype"))), QString::number(amount),
                              S(r.value(QStringLiteral("f_reward"))));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestDemoCoherence)
#include "test_democoherence.moc"
