// Money rows belong to their order, member and times card by id: what a void or refund gives back, which
// card pays, whose commission stands, which fields a form may change and which numbers are issued follow
// those links, never the text a row carries.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/datafile/demodata.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/actions.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/autocode.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"
#include "ui/modules/formdialog.h"
#include "ui/widgets/lookupedit.h"

#include <QDate>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>

namespace {

// Runs checkout, void, refund, top-up and clock actions against a SQLite database with the clock
// pinned to kDay, then reads the stored rows back. The database is opened once for the whole
// class, so a test clears and fills these tables itself through clearTables() or seed(). run()
// carries out an action by module and name, and snapshot() turns the tables into text to prove
// that a refusal wrote nothing. Later tests put in rows without links and have linkMoneyRows()
// join them, and the last one mixes 300 random actions before comparing the totals.
const QString kTables[] = {
    QStringLiteral("m_orders"),          QStringLiteral("m_customers"),     QStringLiteral("m_cashflow"),
    QStringLiteral("m_fx_balance_log"),  QStringLiteral("m_fx_times_card"), QStringLiteral("m_rooms"),
    QStringLiteral("m_clock_log"),       QStringLiteral("m_tech_comm"),     QStringLiteral("m_tech_sched"),
    QStringLiteral("m_commission_rule"), QStringLiteral("m_daily_settle"),  QStringLiteral("sys_logs")};

// Rows come in id order and a QJsonObject gives its keys sorted, so equal contents yield equal
// text. The log table is among them, so a refused action that left a log entry would show up as a
// difference too.
QString snapshot()
{
    QString all;
    for (const QString &table : kTables) {
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                all += it.key() + QLatin1Char('=') + it.value().toVariant().toString() + QLatin1Char(';');
            all += QLatin1Char('\n');
        }
    }
    return all;
}

// SUM over no rows is NULL, and the fallback here is the text nan, not 0. A query whose set may be
// empty therefore wraps its sum in IFNULL.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

// MAX over no rows still returns one row holding NULL, which becomes 0, an id no row here has. If
// several rows share the value, the newest is taken.
int idOf(const QString &table, const QString &column, const QString &value)
{
    return countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM %1 WHERE %2=%3").arg(table, column, q(value)));
}

// An unknown key gives an empty object, so a misspelt key does not stop the test at this point.
QJsonObject fieldNamed(const QString &module, const QString &key)
{
    for (const QJsonValue &f : fields(findModule(module))) {
        if (f.toObject().value(QStringLiteral("k")).toString() == key)
            return f.toObject();
    }
    return QJsonObject();
}

// Looks module and action up by name at each call, the way they stand in the shipped schema, so
// renaming an action there means renaming it in these tests.
ActionOutcome run(const QString &module, const QString &name, int id, const QJsonObject &params = QJsonObject())
{
    const QJsonObject m = findModule(module);
    return executeAction(m, findAction(m, name), id, params);
}

QJsonObject reason(const QString &why)
{
    return QJsonObject{{QStringLiteral("p_reason"), why}};
}

// A fixed day keeps dates and issued numbers the same on any run. The inserts in
// flowOwnedFieldsStayAsWritten_data spell this day out as text, so keep the two in step.
const QDate kDay(2026, 6, 1);

} // namespace

class TestLedgerLinks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Empties only the tables listed in kTables. Others, such as m_services, keep their rows from
    // one test to the next.
    void clearTables()
    {
        for (const QString &table : kTables)
            execSql(QStringLiteral("DELETE FROM %1").arg(table));
    }

    // 张美玲 HY001 (13800000001) and her namesake HY002 (13900000002), both 正常 with nothing on the card,
    // and 李四 HY003; order DJ001 of 88 for HY001's name and phone, for 足疗.
    void seed()
    {
        clearTables();
        execSql(
            QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) VALUES"
                           "('HY001','张美玲','13800000001',0,0,'正常'),('HY002','张美玲','13900000002',0,0,'正常'),"
                           "('HY003','李四','13700000003',0,0,'正常')"));
        // The name alone fits two members; name and phone together fit only HY001. That lets
        // checkout find exactly one member for an order that carries no member id.
        addOrder(QStringLiteral("DJ001"), 88, QStringLiteral("张美玲"), QStringLiteral("13800000001"),
                 QStringLiteral("足疗"));
    }
    // The order starts unpaid and without f_member_id, so a test that wants a link sets it
    // afterwards. The id is found again through the number, which must therefore be unique among
    // the orders.
    int addOrder(const QString &no, double amount, const QString &member, const QString &phone, const QString &service)
    {
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_operator,"
                               "f_service) VALUES(%1,%2,%3,%4,%5,'待付款','',%6)")
                    .arg(q(no), q(dayStr()), q(member), q(phone), QString::number(amount, 'f', 2), q(service)));
        return idOf(QStringLiteral("m_orders"), QStringLiteral("f_no"), no);
    }
    int member(const QString &card) { return idOf(QStringLiteral("m_customers"), QStringLiteral("f_card_no"), card); }
    // Looked up afresh at each call, since the id may differ after the tables have been cleared
    // and filled again.
    int order() { return idOf(QStringLiteral("m_orders"), QStringLiteral("f_no"), QStringLiteral("DJ001")); }
    double balance(const QString &card)
    {
        return number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no=%1").arg(q(card)));
    }
    // Goes through the real action instead of setting f_balance, so the balance has the ledger and
    // cash rows that later checks add up. A QVERIFY that fails in here leaves only this helper:
    // the test is marked failed, but the caller carries on.
    void topUp(const QString &card, double amount)
    {
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(card),
                    {{QStringLiteral("p_amt"), QString::number(amount)},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
    }
    // The member's text and id are given apart so that a test can make them disagree, or pass 0
    // for a card with no link. The card starts with 10 times, none used, and ends daysLeft days
    // after today.
    void addCard(const QString &no, const QString &memberText, int memberId, const QString &service,
                 const QString &status = QStringLiteral("有效"), int daysLeft = 30)
    {
        execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_end_date,"
                               "f_status,f_service,f_member_id) VALUES(%1,%2,'10次卡',10,0,10,%3,%4,%5,%6)")
                    .arg(q(no), q(memberText), q(todayDate().addDays(daysLeft).toString(QStringLiteral("yyyy-MM-dd"))),
                         q(status), q(service), QString::number(memberId)));
    }
    // Cash out for the order: the 支出 lines naming it.
    double givenBack(const QString &no)
    {
        // Finds the lines by the order number in f_related, not by f_order_id, and gives 0 when
        // nothing was paid out.
        return number(QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM m_cashflow WHERE f_related=%1 AND "
                                     "f_type='支出'")
                          .arg(q(no)));
    }

    // Rooms 101 and 102, technicians T1 and T2 on duty today, 10 % on 轮钟 and 15 % on 点钟.
    void seedBoard()
    {
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('101','双人间','空闲'),"
                               "('102','双人间','空闲')"));
        for (const char *tech : {"T1", "T2"})
            execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) "
                                   "VALUES(%1,'%2','全天','00:00','正常')")
                        .arg(q(dayStr()), QLatin1String(tech)));
        testutil::enrolScheduledTechs();
        // clearTables() does not empty m_services, so the service is added only if it is absent; a
        // plain insert would add another on each call of seedBoard().
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) SELECT '足疗',198,60 WHERE NOT "
                               "EXISTS (SELECT 1 FROM m_services WHERE f_service='足疗')"));
        // f_rate is a whole percentage: 200 at the rate of 10 earns 20.
        execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                               "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',15,0,'启用')"));
    }
    // A clock served whole in the room, `minutes` long from now (the clock moves on by as much): its order
    // (returned), the clock ended, its commission written.
    int serve(const QString &room, const QString &tech, double price, const QString &memberName, int minutes = 60)
    {
        // The request names no clock type. The tests expect 20 on a price of 200, which is the 10
        // % rule for 轮钟.
        StartRequest r;
        r.room = room;
        r.tech = tech;
        r.member = memberName;
        r.service = QStringLiteral("足疗");
        r.price = price;
        r.minutes = minutes;
        QString no;
        // An empty answer means the clock has started, and the order number comes back through the
        // pointer. Any text is a refusal and gives 0, which callers must tell from a real order
        // id.
        const QString started = startClock(r, &no);
        if (!started.isEmpty())
            return 0;
        // Moves the pinned clock instead of waiting: 60 minutes are 3600 seconds. The shift stays
        // in force for the rest of the test, so each call to serve() leaves the day a little
        // later, until init() sets it back to 10:00.
        setNowForTests(nowTime().addSecs(minutes * 60LL));
        if (!endClocks(room).isEmpty())
            return 0;
        // Takes the room through its cleaning, as the random test serves in room 101 again and
        // again.
        finishCleaning(room);
        return idOf(QStringLiteral("m_orders"), QStringLiteral("f_no"), no);
    }
    // The report 技师钟数与提成 over the day: technician -> commission.
    QHash<QString, double> reportedCommission()
    {
        // Runs the shipped report's own SQL, so the tests check what a user would read there and
        // not a copy of the query. If no report bears this title the result is empty, and value()
        // then gives 0.0 for any technician.
        QHash<QString, double> result;
        for (const QJsonValue &r : reports()) {
            if (r.toObject().value(QStringLiteral("n")).toString() != QStringLiteral("技师钟数与提成"))
                continue;
            // Both ends of the range are today, so work served past midnight would fall outside
            // the report.
            const QString sql = bindVars(r.toObject().value(QStringLiteral("sql")).toString(),
                                         {{QStringLiteral("from"), dayStr()}, {QStringLiteral("to"), dayStr()}});
            // The column headings are the keys here and must match the report's. A second row for
            // the same technician would replace the first, not add to it.
            for (const QJsonObject &row : queryRows(sql))
                result.insert(row.value(QStringLiteral("上钟技师")).toString(),
                              numberValue(row.value(QStringLiteral("提成金额"))));
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        setNowForTests(QDateTime(kDay, QTime(10, 0)));
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
    }
    void init()
    {
        // Set again before each data row because serve() moves the clock on. The tables are not
        // cleared here; tests do that for themselves.
        setNowForTests(QDateTime(kDay, QTime(10, 0)));
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanupTestCase()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    // A void gives back what the order took by its own rows' links: rows edited or added by hand, or a
    // deduction that names the order in its remark, change nothing of it.
    void voidGivesBackWhatTheOrderTook_data()
    {
        // tamper names the change made between checkout and void. HY001 tops up 100 in each case;
        // paying 88 from the card leaves 12, and the void must bring it back to 100. Paid in cash,
        // the 100 is never touched and 88 goes back as cash.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("payType");
        QTest::addColumn<double>("hy001After");
        QTest::addColumn<double>("hy002After");
        QTest::addColumn<double>("cashBack");
        QTest::newRow("nothing changed") << QString() << QStringLiteral("会员卡余额") << 100.0 << 0.0 << 88.0;
        QTest::newRow("its ledger row edited")
            << QStringLiteral("edit amount") << QStringLiteral("会员卡余额") << 100.0 << 0.0 << 88.0;
        QTest::newRow("a ledger row added with its remark")
            << QStringLiteral("add row") << QStringLiteral("会员卡余额") << 100.0 << 0.0 << 88.0;
        QTest::newRow("its ledger row moved to another card")
            << QStringLiteral("edit card") << QStringLiteral("会员卡余额") << 100.0 << 0.0 << 88.0;
        // The whole 100 is taken off by a deduction whose note copies the order's remark. The void
        // pays the 88 back in cash and must leave the card at 0; matching by remark would hand the
        // 100 back too.
        QTest::newRow("a deduction naming the order")
            << QStringLiteral("deduct naming") << QStringLiteral("现金") << 0.0 << 0.0 << 88.0;
        // The cash amount given for this row is not compared, as the test skips that check when
        // the cash line was edited.
        QTest::newRow("its cash line edited")
            << QStringLiteral("edit cash") << QStringLiteral("现金") << 100.0 << 0.0 << 88.0;
    }
    void voidGivesBackWhatTheOrderTook()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, payType);
        QFETCH(double, hy001After);
        QFETCH(double, hy002After);
        QFETCH(double, cashBack);
        seed();
        topUp(QStringLiteral("HY001"), 100);
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order(),
                    {{QStringLiteral("p_pay_type"), payType}})
                    .ok());
        // Written past the actions, straight into the ledger. A void that took its amount from
        // this row would put 5000 on the card instead of 88.
        if (tamper == QStringLiteral("edit amount"))
            execSql(QStringLiteral("UPDATE m_fx_balance_log SET f_amount=-5000 WHERE f_remark='收银单 DJ001'"));
        // This row has the right remark but no f_order_id. Counting it would give back 388.
        if (tamper == QStringLiteral("add row"))
            execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_member,f_kind,f_amount,f_remark) VALUES"
                                   "('YEX','张美玲 / HY001','消费',-300,'收银单 DJ001')"));
        // The text now names the namesake while the row's link still points at HY001, so HY002
        // must stay at 0.
        if (tamper == QStringLiteral("edit card"))
            execSql(
                QStringLiteral("UPDATE m_fx_balance_log SET f_member='张美玲 / HY002' WHERE f_remark='收银单 DJ001'"));
        if (tamper == QStringLiteral("edit cash"))
            execSql(QStringLiteral("UPDATE m_cashflow SET f_amount=8 WHERE f_related='DJ001'"));
        // Unlike the other changes this one is a proper action, so it writes a genuine ledger row
        // for the member, with the order named only in its note.
        if (tamper == QStringLiteral("deduct naming"))
            QVERIFY(run(QStringLiteral("customers"), QStringLiteral("余额扣款"), member(QStringLiteral("HY001")),
                        {{QStringLiteral("p_amt"), QStringLiteral("100")},
                         {QStringLiteral("p_note"), QStringLiteral("收银单 DJ001")}})
                        .ok());

        const ActionOutcome voided =
            run(QStringLiteral("orders"), QStringLiteral("单据作废"), order(), reason(QStringLiteral("录入错误")));
        // The action's own text is printed on failure, which tells a refusal from a wrong figure
        // in the comparisons below.
        QVERIFY2(voided.ok(), qPrintable(voided.text));
        QCOMPARE(balance(QStringLiteral("HY001")), hy001After);
        QCOMPARE(balance(QStringLiteral("HY002")), hy002After);
        // An edited cash line is the handover's to find; what goes back is what the line said when taken.
        if (tamper != QStringLiteral("edit cash"))
            QCOMPARE(givenBack(QStringLiteral("DJ001")), cashBack);
        // Nothing else comes back: the namesake's card stays untouched, and the balance is its ledger.
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='退款'")),
                 payType == QStringLiteral("会员卡余额") ? 1.0 : 0.0);
    }

    // A void or refund asks why: without a reason nothing happens; the reason goes into every row that
    // reverses the order and into the log.
    void reversalKeepsItsReason_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("void") << QStringLiteral("单据作废") << QStringLiteral("请填写作废原因");
        QTest::newRow("refund") << QStringLiteral("单据退款") << QStringLiteral("请填写退款原因");
    }
    void reversalKeepsItsReason()
    {
        QFETCH(QString, action);
        QFETCH(QString, refusal);
        seed();
        topUp(QStringLiteral("HY001"), 100);
        // Pays 30 of the 88 from the card, so the checkout that follows has 58 left to take by 微信.
        // Two ways of paying are needed to show that the reason reaches each reversing row: two
        // cash lines, but one card ledger row.
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("部分收款"), order(),
                    {{QStringLiteral("p_amt"), QStringLiteral("30")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("会员卡余额")}})
                    .ok());
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order(),
                    {{QStringLiteral("p_pay_type"), QStringLiteral("微信")}})
                    .ok());
        const QString before = snapshot();
        // Spaces alone must count as no reason, just like an empty text. Each refusal is compared
        // with the snapshot taken after the payments, so neither money nor log may have changed.
        for (const QString &blank : {QString(), QStringLiteral("   ")}) {
            const ActionOutcome refused = run(QStringLiteral("orders"), action, order(), reason(blank));
            QCOMPARE(int(refused.kind), int(ActionOutcome::Refused));
            QCOMPARE(refused.text, refusal);
            QCOMPARE(snapshot(), before);
        }
        QVERIFY(run(QStringLiteral("orders"), action, order(), reason(QStringLiteral("顾客投诉"))).ok());
        // arg() replaces only a % followed by a digit, so the LIKE wildcard in front of the reason
        // survives. With no wildcard after it, the remark has to end with the reason.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_type='支出' AND f_order_id=%1 AND "
                                         "f_remark LIKE '%顾客投诉'")
                              .arg(order())),
                 2);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='退款' AND f_order_id=%1 "
                                         "AND f_remark LIKE '%顾客投诉'")
                              .arg(order())),
                 1);
        // seed() emptied the log, so the action's name finds the entry just written. It must hold
        // the number, the reason and the full 88.00, not just one of the two payments.
        const QString detail = scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action=%1").arg(q(action)));
        QVERIFY2(detail.contains(QStringLiteral("DJ001")) && detail.contains(QStringLiteral("顾客投诉")) &&
                     detail.contains(QStringLiteral("88.00")),
                 qPrintable(detail));
    }

    // Commission follows its order: voided or refunded, the order's commission lines are cancelled by lines
    // of their own, so no total, nor the report, counts it; the other order's commission stays.
    void commissionFollowsItsOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("void") << QStringLiteral("单据作废");
        QTest::newRow("refund") << QStringLiteral("单据退款");
    }
    void commissionFollowsItsOrder()
    {
        QFETCH(QString, action);
        seed();
        seedBoard();
        // Two orders for the same member, served by different technicians: 200 earns T1 20, 100
        // earns T2 10. With the member the same on both, a reversal that went by member and not by
        // order would also cancel T2's commission.
        const int served = serve(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("李四"));
        const int kept = serve(QStringLiteral("102"), QStringLiteral("T2"), 100, QStringLiteral("李四"));
        QVERIFY(served > 0 && kept > 0);
        // The commission line must carry the order's id and a clock's id; the reversal checked
        // below depends on the first of these.
        QCOMPARE(
            countSql(
                QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_order_id=%1 AND f_clock_id>0").arg(served)),
            1);
        QCOMPARE(reportedCommission().value(QStringLiteral("T1")), 20.0);
        QCOMPARE(reportedCommission().value(QStringLiteral("T2")), 10.0);
        // Both orders are paid, so the one that is kept differs from the reversed one in nothing
        // but its own id, technician and amount.
        for (const int id : {served, kept})
            QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), id,
                        {{QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                        .ok());
        const ActionOutcome reversed =
            run(QStringLiteral("orders"), action, served, reason(QStringLiteral("服务不满意")));
        QVERIFY2(reversed.ok(), qPrintable(reversed.text));
        // The earned 20 and its counter-line of -20 must cancel out. QCOMPARE allows a relative
        // tolerance, which is nil against 0.0, so the sum is rounded to make the zero exact.
        QCOMPARE(
            number(
                QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm WHERE f_order_id=%1").arg(served)),
            0.0);
        // The counter-line has to reverse the turnover as well as the commission, else T1 would
        // still show 200 of work without pay.
        QCOMPARE(
            number(QStringLiteral("SELECT ROUND(SUM(f_amount),2) FROM m_tech_comm WHERE f_order_id=%1").arg(served)),
            0.0);
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm")), 10.0);
        // Holds whether the report leaves T1 out or lists him with 0, as a missing key also reads
        // 0.0.
        QCOMPARE(reportedCommission().value(QStringLiteral("T1")), 0.0);
        QCOMPARE(reportedCommission().value(QStringLiteral("T2")), 10.0);
        // The counter-line keeps the clock's id and ends with the reason given, so it can be
        // traced to the service it cancels.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_commission<0 AND f_clock_id>0 AND "
                                         "f_remark LIKE '%服务不满意'")),
                 1);
        // A second attempt is refused and cancels nothing twice.
        QCOMPARE(
            int(run(QStringLiteral("orders"), QStringLiteral("单据作废"), served, reason(QStringLiteral("再次"))).kind),
            int(ActionOutcome::Refused));
        QCOMPARE(reportedCommission().value(QStringLiteral("T1")), 0.0);
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm")), 10.0);
    }

    // A times card pays only for its own member (by the link, not a namesake's name), while the member's
    // card is 正常, and only for the service it covers.
    void timesCardPaysOnlyWhatItCovers_data()
    {
        // An empty refusal marks the case that must pay; in the others the exact text is compared,
        // so each cause has its own message.
        QTest::addColumn<QString>("cardOwner");
        QTest::addColumn<QString>("memberStatus");
        QTest::addColumn<QString>("cardService");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("own card") << QStringLiteral("HY001") << QStringLiteral("正常") << QStringLiteral("足疗")
                                  << QString();
        // The order's phone leads to HY001, while the card is linked to HY002. Its text reads 张美玲
        // all the same, so a match by name would wrongly accept it.
        QTest::newRow("a namesake's card")
            << QStringLiteral("HY002") << QStringLiteral("正常") << QStringLiteral("足疗")
            << QStringLiteral("该会员没有剩余次数的次卡，不能使用次卡支付");
        QTest::newRow("member reported lost")
            << QStringLiteral("HY001") << QStringLiteral("挂失") << QStringLiteral("足疗")
            << QStringLiteral("该会员卡不是正常状态，不能使用次卡支付");
        QTest::newRow("member card returned")
            << QStringLiteral("HY001") << QStringLiteral("已退卡") << QStringLiteral("足疗")
            << QStringLiteral("该会员卡不是正常状态，不能使用次卡支付");
        QTest::newRow("card for another service")
            << QStringLiteral("HY001") << QStringLiteral("正常") << QStringLiteral("艾灸")
            << QStringLiteral("该会员的次卡不适用于本单的项目/服务，不能使用次卡支付");
        // A card with no service is refused, not taken as covering everything, and the message
        // says where to fill the service in.
        QTest::newRow("card without a service")
            << QStringLiteral("HY001") << QStringLiteral("正常") << QString()
            << QStringLiteral("该会员的次卡未填写适用项目，请先在次卡/计次卡与核销中填写适用项目");
    }
    void timesCardPaysOnlyWhatItCovers()
    {
        QFETCH(QString, cardOwner);
        QFETCH(QString, memberStatus);
        QFETCH(QString, cardService);
        QFETCH(QString, refusal);
        seed();
        // The card reads the shared name; only its link says whose it is.
        addCard(QStringLiteral("CK001"), QStringLiteral("张美玲"), member(cardOwner), cardService);
        // The status is set on HY001 in each case, since that is the member the order resolves to,
        // even where the card belongs to HY002.
        execSql(QStringLiteral("UPDATE m_customers SET f_status=%1 WHERE f_card_no='HY001'").arg(q(memberStatus)));
        // Taken once the card and the status are in place, so any difference later comes from the
        // checkout alone.
        const QString before = snapshot();
        const ActionOutcome result = run(QStringLiteral("orders"), QStringLiteral("收款结账"), order(),
                                         {{QStringLiteral("p_pay_type"), QStringLiteral("次卡")}});
        if (!refusal.isEmpty()) {
            QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            // Refused cases end here; what follows applies to the single case that pays.
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        // One use is taken whatever the price: the order of 88 brings the card from 10 to 9.
        QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card")), 9);
        // The cash line ties together card, order and member by id. The refund below needs the
        // card's id to know where the use goes back.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_card_id=%1 AND f_order_id=%2 AND "
                                    "f_member_id=%3")
                         .arg(idOf(QStringLiteral("m_fx_times_card"), QStringLiteral("f_no"), QStringLiteral("CK001")))
                         .arg(order())
                         .arg(member(QStringLiteral("HY001")))),
            1);
        // The use comes back to that card.
        QVERIFY(
            run(QStringLiteral("orders"), QStringLiteral("单据退款"), order(), reason(QStringLiteral("未服务"))).ok());
        QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card")), 10);
    }

    // The order's member is the one its id names: picked in the form, else found at checkout (exactly one
    // match) and kept; the checkout then pays from that member, whatever the text says.
    void checkoutPaysFromTheLinkedMember_data()
    {
        // An empty linked leaves the order without an id, so checkout has to find the member from
        // name and phone.
        QTest::addColumn<QString>("linked");
        QTest::addColumn<QString>("charged");
        // The order's text still holds HY001's phone, but its id says HY002. The id wins: HY002
        // falls from 100 to 12 and HY001 keeps its 100.
        QTest::newRow("picked namesake") << QStringLiteral("HY002") << QStringLiteral("HY002");
        QTest::newRow("picked by card") << QStringLiteral("HY001") << QStringLiteral("HY001");
        QTest::newRow("found at checkout") << QString() << QStringLiteral("HY001");
    }
    void checkoutPaysFromTheLinkedMember()
    {
        QFETCH(QString, linked);
        QFETCH(QString, charged);
        seed();
        topUp(QStringLiteral("HY001"), 100);
        topUp(QStringLiteral("HY002"), 100);
        // Without a WHERE this touches every order, which after seed() is just DJ001.
        if (!linked.isEmpty())
            execSql(QStringLiteral("UPDATE m_orders SET f_member_id=%1").arg(member(linked)));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order(),
                    {{QStringLiteral("p_pay_type"), QStringLiteral("会员卡余额")}})
                    .ok());
        QCOMPARE(balance(charged), 12.0);
        QCOMPARE(balance(charged == QStringLiteral("HY001") ? QStringLiteral("HY002") : QStringLiteral("HY001")),
                 100.0);
        // For the unlinked order this proves that checkout wrote the member it found onto the
        // order. For the linked ones it proves that the id was not replaced by what the text
        // suggests.
        QCOMPARE(countSql(QStringLiteral("SELECT f_member_id FROM m_orders")), member(charged));
        QCOMPARE(countSql(QStringLiteral("SELECT f_member_id FROM m_fx_balance_log WHERE f_order_id=%1").arg(order())),
                 member(charged));
    }

    // The form's member picker puts the picked member's id on the order; typing over the pick drops it.
    // Link fields have no editor of their own.
    void formCarriesThePickedMember_data()
    {
        QTest::addColumn<bool>("typedAfter");
        QTest::newRow("picked") << false;
        QTest::newRow("typed over the pick") << true;
    }
    void formCarriesThePickedMember()
    {
        QFETCH(bool, typedAfter);
        seed();
        // Removes the seeded order, so the single row counted after saving can only be the form's.
        execSql(QStringLiteral("DELETE FROM m_orders"));
        FormDialog form(findModule(QStringLiteral("orders")), 0, nullptr);
        QVERIFY(!form.findChild<QWidget *>(QStringLiteral("edit_member_id")));
        auto *picker = form.findChild<LookupEdit *>(QStringLiteral("edit_member"));
        QVERIFY(picker);
        // Searches by phone because the name fits both namesakes; the phone is HY002's alone,
        // which is the less obvious one to end up with.
        const QList<QJsonObject> found = lookupMatches(picker->lookup(), QStringLiteral("13900000002"));
        QCOMPARE(found.size(), 1);
        picker->setText(QStringLiteral("张美玲"));
        // Emitted by hand in place of a click in the list of matches. The text is set first, so
        // that setting it cannot come after the pick and disturb it.
        emit picker->picked(found.first());
        QCOMPARE(form.linkValue(QStringLiteral("member_id")), QString::number(member(QStringLiteral("HY002"))));
        if (typedAfter) {
            picker->setFocus();
            // Sent as real key events, so that the change counts as typing by the user, which is
            // what must drop the link.
            QTest::keyClicks(picker, QStringLiteral("x"));
        }
        form.setEditorText(QStringLiteral("service"), QStringLiteral("足疗"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        // One row proves that the save went through; a form that refused to save would otherwise
        // pass for one that dropped its link.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_orders")),
                 typedAfter ? 0 : member(QStringLiteral("HY002")));

        // Editing the stored order keeps its link unless another member is picked.
        const int id = countSql(QStringLiteral("SELECT id FROM m_orders"));
        // A second form on the stored row changes nothing but the remark. A link that was dropped
        // must stay dropped, and one that was kept must not get lost for want of an editor.
        FormDialog edit(findModule(QStringLiteral("orders")), id, nullptr);
        edit.setEditorText(QStringLiteral("remark"), QStringLiteral("加热毛巾"));
        edit.doSave();
        QCOMPARE(countSql(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_orders")),
                 typedAfter ? 0 : member(QStringLiteral("HY002")));
    }

    // What a flow owns is not the form's: a save leaves it as the flow wrote it (a handover's figures and
    // state, a card's status, a times card's counts, commission figures), and a paid order keeps its date.
    void flowOwnedFieldsStayAsWritten_data()
    {
        // Each row gives a record as a flow would leave it, the field a user tries to change, the
        // value typed, and the text the column must still hold afterwards.
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Typing 0 would make a shortage of 4083.50 vanish, and the next row would mark the same
        // handover as reconciled.
        QTest::newRow("handover shortage")
            << QStringLiteral("daily_settle")
            << QStringLiteral("INSERT INTO m_daily_settle(f_date,f_shift,f_diff,f_status) "
                              "VALUES('2026-06-01','交班',-4083.5,'有差异')")
            << QStringLiteral("diff") << QStringLiteral("0") << QStringLiteral("-4083.50");
        QTest::newRow("handover state") << QStringLiteral("daily_settle")
                                        << QStringLiteral("INSERT INTO m_daily_settle(f_date,f_shift,f_diff,f_status) "
                                                          "VALUES('2026-06-01','交班',-4083.5,'有差异')")
                                        << QStringLiteral("status") << QStringLiteral("已对账")
                                        << QStringLiteral("有差异");
        // The card holds 7250, so a form able to set 正常 would release frozen money without the
        // action meant for it.
        QTest::newRow("frozen card") << QStringLiteral("customers")
                                     << QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,"
                                                       "f_status) VALUES('HY009','王五','1',7250,'冻结')")
                                     << QStringLiteral("status") << QStringLiteral("正常") << QStringLiteral("冻结");
        QTest::newRow("times left") << QStringLiteral("fx_times_card")
                                    << QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,"
                                                      "f_used,f_left,f_status) VALUES('CK9','王五','卡',10,5,5,'有效')")
                                    << QStringLiteral("left") << QStringLiteral("50") << QStringLiteral("5");
        QTest::newRow("commission") << QStringLiteral("tech_comm")
                                    << QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_amount,f_rate,"
                                                      "f_commission) VALUES('2026-06-01','T1',200,10,20)")
                                    << QStringLiteral("commission") << QStringLiteral("200") << QStringLiteral("20");
    }
    void flowOwnedFieldsStayAsWritten()
    {
        QFETCH(QString, module);
        QFETCH(QString, insert);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        clearTables();
        QVERIFY(execSql(insert));
        const QJsonObject m = findModule(module);
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(tableName(m)));
        QJsonObject record;
        const QJsonObject row = loadRecord(m, id);
        // Builds a complete record from the stored row, as a form would hand it in, so the one
        // value replaced below is the only difference.
        for (const QJsonValue &f : fields(m)) {
            const QString k = f.toObject().value(QStringLiteral("k")).toString();
            record.insert(k, recVal(row, f.toObject()));
        }
        record.insert(key, typed);
        // The save succeeds, with an empty text for no error: the typed value is passed over, not
        // refused. A paid order's date and member are refused instead, as
        // paidOrderKeepsItsDateAndMember shows.
        QCOMPARE(saveRecord(m, record, id), QString());
        // Checked twice: here in the form's reading of the field, then as the raw column, so that
        // a change hidden by the formatting of either is still found.
        QCOMPARE(recVal(loadRecord(m, id), fieldNamed(module, key)), recVal(row, fieldNamed(module, key)));
        QCOMPARE(scalar(QStringLiteral("SELECT f_%1 FROM %2 WHERE id=%3").arg(key, tableName(m)).arg(id)), stored);
    }
    void paidOrderKeepsItsDateAndMember_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("date") << QStringLiteral("date") << kDay.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // Holds a card number, not an id, because the data is built before seed() has created the
        // members. The test turns it into HY002's id.
        QTest::newRow("member link") << QStringLiteral("member_id") << QStringLiteral("HY002");
    }
    void paidOrderKeepsItsDateAndMember()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        seed();
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order(),
                    {{QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        const QJsonObject m = findModule(QStringLiteral("orders"));
        QJsonObject record;
        const QJsonObject row = loadRecord(m, order());
        for (const QJsonValue &f : fields(m))
            record.insert(f.toObject().value(QStringLiteral("k")).toString(), recVal(row, f.toObject()));
        const QString before = snapshot();
        record.insert(key, key == QStringLiteral("member_id") ? QString::number(member(typed)) : typed);
        // Here the whole save is refused with a message, and the snapshot shows that no other
        // field got through either.
        QVERIFY(saveRecord(m, record, order()).startsWith(QStringLiteral("该单据已收款")));
        QCOMPARE(snapshot(), before);
        // The list of locked fields must name the same field that the save refuses, so that both
        // keep one rule.
        QVERIFY(moneyLockedFields(m, order()).contains(key));
    }
    // A new member starts 正常, a new times card with all its times, whatever the record says.
    void newRecordsStartAsTheFlowsExpect()
    {
        clearTables();
        const QJsonObject cards = findModule(QStringLiteral("fx_times_card"));
        // Id 0 asks for a new record. It claims 99 times left on a card of 10, and the stored row
        // must hold 10 nonetheless.
        QCOMPARE(saveRecord(cards,
                            {{QStringLiteral("no"), QStringLiteral("CK1")},
                             {QStringLiteral("card_name"), QStringLiteral("足疗10次卡")},
                             {QStringLiteral("total"), QStringLiteral("10")},
                             {QStringLiteral("used"),
                              fieldDefault(fieldNamed(QStringLiteral("fx_times_card"), QStringLiteral("used")))},
                             {QStringLiteral("left"), QStringLiteral("99")},
                             {QStringLiteral("status"),
                              fieldDefault(fieldNamed(QStringLiteral("fx_times_card"), QStringLiteral("status")))}},
                            0),
                 QString());
        // SQLite writes a real number with its decimal point when joining it to text, hence 0.0
        // and 10.0.
        QCOMPARE(scalar(QStringLiteral("SELECT f_used||'/'||f_left||'/'||f_status FROM m_fx_times_card")),
                 QStringLiteral("0.0/10.0/有效"));
        // An imported card too.
        RecordInserter inserter(cards);
        // One value for each field in the inserter's own order, so positions are asked for by key.
        // The fields left empty include the times left, which must come out as the total of 5.
        QStringList values(inserter.fieldCount());
        values[inserter.fieldIndex(QStringLiteral("no"))] = QStringLiteral("CK2");
        values[inserter.fieldIndex(QStringLiteral("card_name"))] = QStringLiteral("头疗5次卡");
        values[inserter.fieldIndex(QStringLiteral("total"))] = QStringLiteral("5");
        QCOMPARE(inserter.insert(values), QString());
        QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card WHERE f_no='CK2'")), 5);
        QCOMPARE(fieldDefault(fieldNamed(QStringLiteral("customers"), QStringLiteral("status"))),
                 QStringLiteral("正常"));
    }

    // A number that has carried money is never issued again: after its order is deleted, the next order
    // gets a new number and takes none of the old payments.
    void paidNumberIsNotIssuedAgain()
    {
        clearTables();
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        const QJsonObject noField = fieldNamed(QStringLiteral("orders"), QStringLiteral("no"));
        // The number is issued as the form would do it and then stored with the order, so that the
        // second call has something to move on from.
        const QString first = autoCode(orders, noField);
        const int id = addOrder(first, 88, QStringLiteral("散客"), QString(), QStringLiteral("足疗"));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), id,
                    {{QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // Deletes the order alone. Its cash line of 88 stays and is now the last trace of the
        // number, so autoCode must look beyond the orders table or the number would come out
        // again.
        QVERIFY(execSql(QStringLiteral("DELETE FROM m_orders WHERE id=%1").arg(id)));
        const QString next = autoCode(orders, noField);
        QVERIFY2(next != first, qPrintable(next));
        const int fresh = addOrder(next, 100, QStringLiteral("散客"), QString(), QStringLiteral("足疗"));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), fresh,
                    {{QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // Had the new order taken on the old payment, this would read 188.
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_order_id=%1").arg(fresh)), 100.0);
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("单据作废"), fresh, reason(QStringLiteral("测试"))).ok());
        // Counts all money paid out, whichever order it names: the void returns the 100 and leaves
        // the earlier 88 alone.
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_type='支出'")), 100.0);
    }

    // Rows written before the links were kept are linked from their text, once; what names nothing stays
    // unlinked, and a deduction that only mentions an order in its remark is not that order's.
    void olderRowsAreLinkedFromTheirText()
    {
        seed();
        const int hy1 = member(QStringLiteral("HY001"));
        const int hy3 = member(QStringLiteral("HY003"));
        execSql(QStringLiteral("UPDATE m_orders SET f_status='已结账', f_pay_type='会员卡余额'"));
        // All four rows are without ids. YE1 is the order's own payment, YE2 another member's
        // deduction with the same remark, YE3 a top-up, and YE4 names a card that does not exist.
        execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_member,f_kind,f_amount,f_remark) VALUES"
                               "('YE1','张美玲 / HY001','消费',-88,'收银单 DJ001'),"
                               "('YE2','李四 / HY003','消费',-50,'收银单 DJ001'),"
                               "('YE3','张美玲 / HY001','充值',100,'会员充值'),"
                               "('YE4','无名 / HY404','充值',5,'')"));
        // f_related holds an order number in the first and last line and a ledger number in the
        // two between. DJ404 matches no order.
        execSql(QStringLiteral("INSERT INTO m_cashflow(f_type,f_item,f_amount,f_pay_type,f_related,f_remark) VALUES"
                               "('收入','营业收款',88,'会员卡余额','DJ001',NULL),"
                               "('收入','余额扣款',50,'会员卡余额','YE2',NULL),"
                               "('收入','会员充值',100,'现金','YE3',NULL),"
                               "('收入','营业收款',1,'现金','DJ404',NULL)"));
        // The three cards give their member in different ways: by card number, by a name two
        // members share, and by a name only one has. The id 0 passed in stands for no link.
        addCard(QStringLiteral("CK1"), QStringLiteral("HY003"), 0, QStringLiteral("足疗"));
        addCard(QStringLiteral("CK2"), QStringLiteral("张美玲"), 0, QStringLiteral("足疗"));
        addCard(QStringLiteral("CK3"), QStringLiteral("李四"), 0, QStringLiteral("足疗"));
        // The fifth cash line names its times card only in the remark. CK1 is 李四's, while order
        // DJ001 is 张美玲's, so the checks below can tell which of the two gives the line its member.
        execSql(QStringLiteral("INSERT INTO m_cashflow(f_type,f_item,f_amount,f_pay_type,f_related,f_remark) VALUES"
                               "('收入','营业收款',0,'次卡','DJ001','次卡 CK1')"));
        execSql(QStringLiteral("INSERT INTO m_clock_log(f_order_no,f_tech,f_clock_type,f_state) VALUES"
                               "('DJ001','T1','轮钟','已下钟')"));
        execSql(QStringLiteral("INSERT INTO m_tech_comm(f_name,f_order_no,f_clock_type,f_commission) VALUES"
                               "('T1','DJ001','轮钟',8.8)"));

        QVERIFY(linkMoneyRows());
        // Joins the single selected column into one line, rows in the order asked for. The queries
        // turn a missing link into 0, so it keeps its place in the line.
        const auto links = [](const QString &sql) {
            QStringList out;
            for (const QJsonObject &row : queryRows(sql))
                out << QString::number(static_cast<qint64>(numberValue(row.begin().value())));
            return out.join(QLatin1Char(' '));
        };
        const QString o = QString::number(order());
        // The first arg() fills both %1. With ids 1 and 3 the line reads 1 3 1 0, the last being
        // the row whose card number nobody has.
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_fx_balance_log ORDER BY id")),
                 QStringLiteral("%1 %2 %1 0").arg(hy1).arg(hy3));
        // YE2 is a deduction (its own cash line names it): not the order's, whatever its remark says.
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_order_id,0) FROM m_fx_balance_log ORDER BY id")),
                 QStringLiteral("%1 0 0 0").arg(o));
        // The payments under DJ001 get its id, the first line and the times card line; lines that
        // name a ledger row, or an order that does not exist, stay at 0.
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_order_id,0) FROM m_cashflow ORDER BY id")),
                 QStringLiteral("%1 0 0 0 %1").arg(o));
        // The second and third lines get their member through the ledger rows they name. The fifth
        // gets the order's member, not the owner of card CK1.
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_cashflow ORDER BY id")),
                 QStringLiteral("%1 %2 %1 0 %1").arg(hy1).arg(hy3));
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_card_id,0) FROM m_cashflow ORDER BY id")),
                 QStringLiteral("0 0 0 0 %1")
                     .arg(idOf(QStringLiteral("m_fx_times_card"), QStringLiteral("f_no"), QStringLiteral("CK1"))));
        // By card number, and by a name only one member bears; a shared name links nobody.
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_fx_times_card ORDER BY id")),
                 QStringLiteral("%1 0 %1").arg(hy3));
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_member_id,0) FROM m_orders")), QString::number(hy1));
        QCOMPARE(links(QStringLiteral("SELECT IFNULL(f_order_id,0) FROM m_clock_log")), o);
        // The casts drop the decimal point a real column would show when joined to text. The
        // commission line has found its clock as well as its order, though its text holds no id of
        // either.
        QCOMPARE(scalar(QStringLiteral("SELECT CAST(f_order_id AS INTEGER)||'/'||CAST(f_clock_id AS INTEGER) FROM "
                                       "m_tech_comm")),
                 o + QLatin1Char('/') + scalar(QStringLiteral("SELECT id FROM m_clock_log")));

        // Again: nothing changes.
        const QString linked = snapshot();
        // Must return true with nothing left to link, and must not touch links that are already
        // there.
        QVERIFY(linkMoneyRows());
        QCOMPARE(snapshot(), linked);
        // Voiding now gives back only the order's own 88.
        QVERIFY(
            run(QStringLiteral("orders"), QStringLiteral("单据作废"), order(), reason(QStringLiteral("补录"))).ok());
        // YE2 carries the order's remark as well, so a void going by remark would come to 138.
        QCOMPARE(number(QStringLiteral("SELECT f_amount FROM m_fx_balance_log WHERE f_kind='退款'")), 88.0);
    }

    // The demo data's money rows are linked once seeded, as older data is at start-up.
    void demoRowsAreLinked()
    {
        // A database of its own, so the demo rows do not mix with the tables the other tests fill.
        QTemporaryDir demo;
        testutil::openDatabase(demo);
        seedDemoData();
        // Joined by the number in the text, so each cash line that names an order is held against
        // that order's id. IFNULL makes a missing link count as a mismatch; a NULL would drop out
        // of the comparison unseen.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c JOIN m_orders o ON o.f_no=c.f_related WHERE "
                                    "IFNULL(c.f_order_id,0)<>o.id")),
            0);
        // Guards against a demo set where nothing is linked at all.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_member_id>0")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE IFNULL(f_service,'')=''")) == 0);
        // Goes back to the shared database while the demo directory still exists; it is removed at
        // the end of this function, and the tests after this one expect the first database.
        testutil::openDatabase(dir);
    }

    // Random desk work, then every stored figure against its ledger: balances, times left, what each
    // reversed order's lines come to, and commission.
    void randomWorkKeepsEveryFigureWithItsLedger()
    {
        seed();
        seedBoard();
        // Only orders made by the loop may remain, so that the list of ids below covers what the
        // final checks read.
        execSql(QStringLiteral("DELETE FROM m_orders"));
        const QStringList cards{QStringLiteral("HY001"), QStringLiteral("HY002"), QStringLiteral("HY003")};
        for (const QString &card : cards)
            addCard(QStringLiteral("CK") + card, card, member(card), QStringLiteral("足疗"));
        // A fixed seed lets a failing step be run again; the step number is printed with the
        // failure.
        QRandomGenerator random(20260601);
        const QStringList payTypes{QStringLiteral("现金"),       QStringLiteral("微信"), QStringLiteral("支付宝"),
                                   QStringLiteral("会员卡余额"), QStringLiteral("次卡"), QStringLiteral("挂账"),
                                   QStringLiteral("银行卡")};
        QList<int> orders;
        int n = 0;
        for (int step = 0; step < 300; ++step) {
            const QString card = cards.at(random.bounded(3));
            // The upper bound is excluded, so amounts run from 1.00 to 399.99, with cents to bring
            // out rounding errors in the sums.
            const QString amount = QString::number(random.bounded(1, 400) + random.bounded(100) / 100.0, 'f', 2);
            ActionOutcome done;
            // Preset to Done, since some branches run no action, for example when there is no
            // order yet, and must pass the check after the switch.
            done.kind = ActionOutcome::Done;
            switch (random.bounded(9)) {
            case 0:
                done = run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(card),
                           {{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_pay_type"), QStringLiteral("微信")}});
                break;
            case 1:
                done =
                    run(QStringLiteral("customers"), QStringLiteral("余额扣款"), member(card),
                        {{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_note"), QStringLiteral("收银单 DJ1")}});
                break;
            case 2:
                done =
                    run(QStringLiteral("customers"), QStringLiteral("余额调整"), member(card),
                        {{QStringLiteral("p_dir"), random.bounded(2) ? QStringLiteral("增加") : QStringLiteral("减少")},
                         {QStringLiteral("p_amt"), amount},
                         {QStringLiteral("p_reason"), QStringLiteral("核对")}});
                break;
            case 3: {
                const QString name =
                    card == QStringLiteral("HY003") ? QStringLiteral("李四") : QStringLiteral("张美玲");
                // About one order in four is for 推拿, which none of the times cards cover, so
                // payments by 次卡 get refused as well as accepted. No phone is given, so 张美玲 alone
                // does not tell which member is meant.
                const int id = addOrder(QStringLiteral("DJ%1").arg(++n), toNum(amount), name, QString(),
                                        random.bounded(4) ? QStringLiteral("足疗") : QStringLiteral("推拿"));
                // Picked in the form, or typed (a shared name then links nobody).
                if (random.bounded(2))
                    execSql(QStringLiteral("UPDATE m_orders SET f_member_id=%1 WHERE id=%2").arg(member(card)).arg(id));
                orders.append(id);
                break;
            }
            case 4: {
                // Two minutes each keep the clock within the day: even 300 such steps would add
                // 600 minutes and end at 20:00. The commission report read at the end covers today
                // only.
                const int id =
                    serve(QStringLiteral("101"), random.bounded(2) ? QStringLiteral("T1") : QStringLiteral("T2"),
                          toNum(amount), QStringLiteral("李四"), 2);
                if (id > 0)
                    orders.append(id);
                break;
            }
            case 5:
            case 6:
                // Two of the nine cases lead here, so checkout comes up twice as often as any
                // other action. The order is drawn from all made so far, so it may be settled or
                // reversed already.
                if (!orders.isEmpty())
                    done = run(QStringLiteral("orders"), QStringLiteral("收款结账"),
                               orders.at(random.bounded(orders.size())),
                               {{QStringLiteral("p_pay_type"), payTypes.at(random.bounded(payTypes.size()))}});
                break;
            case 7:
                if (!orders.isEmpty())
                    done = run(QStringLiteral("orders"), QStringLiteral("部分收款"),
                               orders.at(random.bounded(orders.size())),
                               {{QStringLiteral("p_amt"), QString::number(random.bounded(1, 60))},
                                {QStringLiteral("p_pay_type"), payTypes.at(random.bounded(4))}});
                break;
            case 8:
                if (!orders.isEmpty())
                    done = run(QStringLiteral("orders"),
                               random.bounded(2) ? QStringLiteral("单据作废") : QStringLiteral("单据退款"),
                               orders.at(random.bounded(orders.size())), reason(QStringLiteral("随机")));
                break;
            }
            // A refusal is a normal result here, for want of balance or because the order is
            // already closed. Only Failed stops the run.
            QVERIFY2(done.kind != ActionOutcome::Failed,
                     qPrintable(QString::number(step) + QLatin1Char(' ') + done.text));
        }
        // These three make sure the run reached the cases worth checking: reversed orders,
        // payments by times card and cancelled commission. They depend on the random sequence, so
        // a change to the loop or the seed can upset them.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_status IN ('已作废','已退款')")) > 3);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_pay_type='次卡'")) > 1);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_commission<0")) > 0);

        for (const QString &card : cards) {
            const int id = member(card);
            // The members started at 0, so the linked ledger rows must add up to the whole
            // balance. Rounding takes off the tail that adding many decimals leaves.
            QCOMPARE(balance(card),
                     number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_amount),0),2) FROM m_fx_balance_log WHERE "
                                           "f_member_id=%1")
                                .arg(id)));
            QVERIFY(balance(card) >= 0);
        }
        for (const QJsonObject &t : queryRows(QStringLiteral("SELECT * FROM m_fx_times_card"))) {
            const int id = static_cast<int>(numberValue(t.value(QStringLiteral("id"))));
            // A payment counts 1 and its return takes 1 off. Three uses with one given back make
            // 2, so the card must show 8 left and 2 used.
            const int uses = countSql(
                QStringLiteral("SELECT IFNULL(SUM(CASE f_type WHEN '收入' THEN 1 ELSE -1 END),0) FROM m_cashflow WHERE "
                               "f_card_id=%1 AND f_pay_type='次卡'")
                    .arg(id));
            QCOMPARE(numberValue(t.value(QStringLiteral("f_left"))), 10.0 - uses);
            QCOMPARE(numberValue(t.value(QStringLiteral("f_used"))), double(uses));
        }
        for (const QJsonObject &o : queryRows(QStringLiteral("SELECT * FROM m_orders"))) {
            const int id = static_cast<int>(numberValue(o.value(QStringLiteral("id"))));
            const QString status = o.value(QStringLiteral("f_status")).toString();
            // Net of what came in and what went out under the order's id, whatever the way of
            // paying.
            const double paid = number(
                QStringLiteral("SELECT ROUND(IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),"
                               "0),2) FROM m_cashflow WHERE f_order_id=%1")
                    .arg(id));
            if (status == QStringLiteral("已作废") || status == QStringLiteral("已退款")) {
                QCOMPARE(paid, 0.0);
                // A net of zero is not enough: 30 taken from the card and 58 by 微信, then returned
                // as 88 in cash, would also balance. Grouped by way of paying, each must come to
                // zero by itself.
                QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_pay_type FROM m_cashflow WHERE "
                                                 "f_order_id=%1 GROUP BY f_pay_type HAVING ROUND(SUM(CASE f_type WHEN "
                                                 "'收入' THEN f_amount ELSE -f_amount END),2)<>0)")
                                      .arg(id)),
                         0);
                // The card ledger must cancel out as well: what was taken off the balance for this
                // order has been put back.
                QCOMPARE(number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_amount),0),2) FROM m_fx_balance_log WHERE "
                                               "f_order_id=%1")
                                    .arg(id)),
                         0.0);
                QCOMPARE(number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_commission),0),2) FROM m_tech_comm WHERE "
                                               "f_order_id=%1")
                                    .arg(id)),
                         0.0);
            } else if (status == QStringLiteral("已结账")) {
                QCOMPARE(paid, numberValue(o.value(QStringLiteral("f_amount"))));
            } else {
                // Any other state means that something is still owed: 30 paid of 88 fits, while
                // the full 88 should have settled the order.
                QVERIFY(paid < numberValue(o.value(QStringLiteral("f_amount"))));
            }
        }
        double reported = 0;
        const QHash<QString, double> byTech = reportedCommission();
        for (auto it = byTech.cbegin(); it != byTech.cend(); ++it)
            reported += it.value();
        // The report is held against a sum made another way: reversed orders are left out by their
        // status and counter-lines by their sign, where the lines themselves would cancel. The
        // total over technicians is rounded first, as adding doubles leaves a tail.
        QCOMPARE(std::round(reported * 100) / 100,
                 number(QStringLiteral("SELECT ROUND(IFNULL(SUM(t.f_commission),0),2) FROM m_tech_comm t, m_orders o "
                                       "WHERE o.id=t.f_order_id AND o.f_status NOT IN ('已作废','已退款') AND "
                                       "t.f_commission>0")));
    }
};

QTEST_MAIN(TestLedgerLinks)
#include "test_ledgerlinks.moc"
