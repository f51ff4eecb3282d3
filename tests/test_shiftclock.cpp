// The shift handover per cashier against what the desk really did (checkouts, top-ups, voids and refunds
// through the shipped actions), a computer clock set back, the service clocks' minutes and commission, and
// the warning the login and the money dialogs give when the clock is earlier than the newest money row.
#include "engine/base/clock.h"
#include "engine/desk/actions.h"
#include "engine/desk/clockcheck.h"
#include "engine/desk/handover.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "tests/testutil.h"
#include "ui/accounts/logindialog.h"
#include "ui/desk/clockdialogs.h"
#include "ui/desk/roomboard.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/modules/settledialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// The single day on which the tests set their clock. Several SQL texts below spell the same date
// out as 2026-03-06, the technicians' schedule in init() among them, so a change here has to be
// made there as well.
const QDate kDay(2026, 3, 6);

// Seconds are zero, so at("15:00") is 2026-03-06 15:00:00. Text that does not parse gives midnight
// of that day, not an error, because QDateTime replaces an invalid time when the date is valid.
QDateTime at(const QString &hhmm)
{
    return QDateTime(kDay, QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// The id is looked up by display name, and a name without a row in sys_users logs in with id 0
// instead of failing. Orders written afterwards carry this name as their operator, which is what
// splits the takings between cashiers.
void loginCashier(const QString &name)
{
    const int id = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM sys_users WHERE f_name=%1").arg(q(name)));
    testutil::loginAs(id, name, name, QStringLiteral("收银员"));
}

// An unpaid order of the member 张三 (HY1, balance 1000), as the desk writes one.
int newOrder(const QString &no, double amount)
{
    // The amount goes in twice, as amount and as price for a quantity of 1, and the current time
    // twice, as creation and update stamp. A failed insert returns 0, which paid() turns into a
    // failure.
    if (!execSql(
            QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_price,f_qty,f_status,"
                           "f_service,f_operator,sys_ctime,sys_utime) VALUES(%1,%2,'HY1','',%3,%3,1,'待付款','足疗',"
                           "%4,%5,%5)")
                .arg(q(no), q(dayStr()), QString::number(amount), q(currentUserName()), q(nowStr()))))
        return 0;
    // The id is read back by order number, so a number may be used once per test. Tests can all
    // begin at DJ1 because init() opens a new database for each run.
    return countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
}

// The order is checked out through the same call the desk uses, so its cash-flow lines come from
// the shipped code and not from the test. The refusal text is logged because the QVERIFY around
// this call would otherwise report no more than false.
bool paid(const QString &no, double amount, const QString &payType)
{
    const int id = newOrder(no, amount);
    const ActionOutcome outcome = checkoutOrder(id, payType);
    if (!outcome.ok())
        qWarning() << no << outcome.text;
    return id > 0 && outcome.ok();
}

// Runs the named action, 单据退款 or 单据作废 in these tests, on an order that paid() has settled before.
// The reason is passed as the parameter p_reason.
bool reverse(const QString &no, const QString &action)
{
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    const int id = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
    const ActionOutcome outcome = executeAction(orders, findAction(orders, action), id,
                                                {{QStringLiteral("p_reason"), QStringLiteral("客人取消")}});
    if (!outcome.ok())
        qWarning() << no << outcome.text;
    return outcome.ok();
}

// The 1 is a record id: the customer init() inserts into the new database. Another customer
// inserted before that one would get the top-up instead.
bool topUp(double amount, const QString &payType)
{
    const QJsonObject customers = findModule(QStringLiteral("customers"));
    return executeAction(customers, findAction(customers, QStringLiteral("会员充值")), 1,
                         {{QStringLiteral("p_amt"), QString::number(amount)}, {QStringLiteral("p_pay_type"), payType}})
        .ok();
}

// The slip as printed on 80 mm paper, one line per row.
QString slipText(const Handover &h)
{
    // simplified() shrinks the padding between the columns to one space, so a test can look for
    // "应收合计 ¥618.00" whatever the column widths are. Rows stay separated by a line break, so an
    // expected text such as "现金\n1 笔 ¥88.00" also proves that the two rows follow each other.
    QStringList lines;
    for (const ReceiptLine &l : layoutReceipt(handoverSlip(h), 48))
        lines.append(l.text.simplified());
    return lines.join(QLatin1Char('\n'));
}

// For tests that do not care about the shift's name. Returns what saveHandover() returns: above 0
// when stored, 0 when refused, with the reason in error. The takings are passed in as read
// earlier, so time may have moved on between reading and saving.
int handOver(const Takings &takings, double counted, QString *error)
{
    Handover h;
    h.takings = takings;
    h.shift = QStringLiteral("中班");
    h.counted = counted;
    return saveHandover(h, error);
}

// What the cash-flow table says was really taken: income added, every other type subtracted, and
// the three pay types that bring in no money left out. Once all shifts are handed over it must
// equal handedOver(); a difference means a line was handed over twice or not at all.
double cashLinesNet()
{
    return toCents(numberValue(scalar(QStringLiteral(
        "SELECT IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),0) FROM m_cashflow WHERE "
        "f_pay_type NOT IN ('会员卡余额','次卡','挂账')"))));
}

// Sums the amount due over all stored handovers, for all cashiers, so it can be held against
// cashLinesNet() only when nobody has takings left open.
double handedOver()
{
    return toCents(numberValue(scalar(QStringLiteral("SELECT IFNULL(SUM(f_should),0) FROM m_daily_settle"))));
}

// Flattens a result to "cell|cell cell|cell" so that one string compares whole tables. A
// QJsonObject iterates its keys in sorted order, not in SELECT order, which is why the queries
// alias their columns a, b, c. No rows give an empty string, the expected value where no
// commission is due.
QString rowsText(const QString &sql)
{
    QStringList lines;
    for (const QJsonObject &row : queryRows(sql)) {
        QStringList cells;
        for (auto it = row.begin(); it != row.end(); ++it)
            cells << (it.value().isDouble() ? numText(it.value().toDouble()) : it.value().toVariant().toString());
        lines << cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char(' '));
}

} // namespace

// Every test function, and every data row of one, gets its own database and starts at 10:00 with
// 收银员 logged in. Time moves only through setNowForTests(), so a test sets the clock before each
// thing it wants stamped differently.
class TestShiftClock : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it for each run. It has to outlive the open
    // database, whose files lie in it.
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        setNowForTests(at(QStringLiteral("10:00")));
        // Checkouts run for real here, and this setting keeps them from printing receipts.
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        QVERIFY(execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES"
                                       "('xu','许梦瑶','x','收银员','启用')")));
        // The balance of 1000 covers the 50 that one order pays from the card.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                                       "('HY1','张三','13800000001',1000,'正常')")));
        // The one room inserted, so the first entry of the board is 101 wherever a test takes
        // rooms.first() or index 0.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES"
                                       "('101','双人间','空闲')")));
        // The basis of the commission figures: 128 for 60 minutes.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES"
                                       "('全身推拿',128,60)")));
        // T1 starts the clocks; T2 is there to take over when the technician is changed. The date
        // must be that of kDay.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) VALUES"
                                       "('2026-03-06','T1','全天','10:00','正常'),('2026-03-06','T2','全天','10:00',"
                                       "'正常')")));
        testutil::enrolScheduledTechs();
        // The ordinary and the requested clock pay 10 percent, so a full 128 gives 12.80. The
        // added clock has a different rate, 20, so a commission worked out with the wrong rule
        // would show in the figures.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                                       "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',10,0,'启用'),"
                                       "('加钟','加钟提成',20,0,'启用')")));
        loginCashier(QStringLiteral("收银员"));
    }

    // The fixed time is dropped so that it does not leak into the next run. The database is closed
    // before its directory goes, since an open file can keep the directory from being removed on
    // some platforms.
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // Two cashiers at the desk: each hands over what they took, top-ups on their own line, the card balance
    // outside the money; together on one drawer, once for both.
    void handoverIsTheCashiersOwn()
    {
        QVERIFY(topUp(500, QStringLiteral("现金")));
        QVERIFY(paid(QStringLiteral("DJ1"), 88, QStringLiteral("现金")));
        QVERIFY(paid(QStringLiteral("DJ2"), 50, QStringLiteral("会员卡余额")));
        QVERIFY(paid(QStringLiteral("DJ3"), 30, QStringLiteral("微信")));
        // A times card's use, as its checkout books it.
        QVERIFY(
            execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_operator,"
                                   "sys_ctime,sys_operator) VALUES('2026-03-06','收入','营业收款',40,'次卡','收银员',"
                                   "'2026-03-06 10:00:00','收银员')")));
        setNowForTests(at(QStringLiteral("11:00")));
        loginCashier(QStringLiteral("许梦瑶"));
        QVERIFY(paid(QStringLiteral("DJ4"), 100, QStringLiteral("现金")));

        loginCashier(QStringLiteral("收银员"));
        setNowForTests(at(QStringLiteral("12:00")));
        // Without names, shiftTakings() reads the takings of whoever is logged in, so the login
        // has to be switched back first. The 100 that 许梦瑶 took at 11:00 must not appear.
        const Takings mine = shiftTakings();
        // Cash 88 + 500; money 88 + 500 + 30; the 50 from the card and the times card's 40 are no money taken.
        QCOMPARE(mine.cash, 588.0);
        QCOMPARE(mine.total, 618.0);
        // The pay type's line holds 88 although the cash is 588: the top-up of 500 counts as cash
        // in the drawer but stands on its own line.
        QCOMPARE(takingsOf(mine, QStringLiteral("现金")), 88.0);
        // DJ1, DJ2 and DJ3. The order paid from the card counts as an order although it brought in
        // no money; the top-up and the times card's line do not.
        QCOMPARE(mine.orders, 3);
        Handover h;
        h.takings = mine;
        h.shift = QStringLiteral("早班");
        h.counted = 588;
        QCOMPARE(h.difference(), 0.0);
        const QString slip = slipText(h);
        for (const QString &line :
             {QStringLiteral("现金\n1 笔 ¥88.00"), QStringLiteral("会员充值\n1 笔 ¥500.00"),
              QStringLiteral("微信\n1 笔 ¥30.00"), QStringLiteral("应收合计 ¥618.00"),
              QStringLiteral("其中现金 ¥588.00"), QStringLiteral("会员卡余额（不计入应收） ¥50.00"),
              QStringLiteral("次卡（不计入应收） ¥40.00"), QStringLiteral("应有现金 ¥588.00")})
            QVERIFY2(slip.contains(line), qPrintable(line + QStringLiteral(" in\n") + slip));

        QString error;
        QVERIFY2(saveHandover(h, &error) > 0, qPrintable(error));
        // Read before it was stored, the same shift is not handed over twice.
        QCOMPARE(saveHandover(h, &error), 0);
        QVERIFY2(error.contains(QStringLiteral("已交班")), qPrintable(error));
        // Read afresh, the shift now begins at the handover of 12:00 and has nothing in it yet.
        QCOMPARE(shiftTakings().cash, 0.0);
        // The other cashier's drawer is still whole.
        QCOMPARE(shiftTakings({QStringLiteral("许梦瑶")}).cash, 100.0);

        // One drawer for both: what came after is handed over once, for each of them.
        setNowForTests(at(QStringLiteral("13:00")));
        QVERIFY(paid(QStringLiteral("DJ5"), 20, QStringLiteral("现金")));
        const Takings drawer = shiftTakings({QStringLiteral("收银员"), QStringLiteral("许梦瑶")});
        // 20 from DJ5 and 100 from DJ4. The 588 handed over at 12:00 stays out, although the joint
        // period checked next begins at midnight: what each cashier has already handed over is
        // left aside for that cashier alone. Counting everything since midnight would give 708.
        QCOMPARE(drawer.cash, 120.0);
        QCOMPARE(drawer.from, at(QStringLiteral("00:00")));
        QVERIFY2(handOver(drawer, 120, &error) > 0, qPrintable(error));
        QCOMPARE(scalar(QStringLiteral("SELECT f_operator FROM m_daily_settle ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("收银员、许梦瑶"));
        // One save closes the shift of both cashiers, so neither can hand over the same money
        // again alone.
        QCOMPARE(shiftTakings({QStringLiteral("许梦瑶")}).total, 0.0);
        QCOMPARE(shiftTakings().total, 0.0);
        QCOMPARE(shiftStart(QStringLiteral("许梦瑶")), at(QStringLiteral("13:00")));
        // 618 from the first handover and 120 from the joint one make 738, the same as 500 + 88 +
        // 30 + 100 + 20 in the cash-flow lines.
        QCOMPARE(handedOver(), cashLinesNet());
    }

    // Voids and refunds are their own line: the pay types show what came in, not a net of nothing.
    void giveBacksShownApart_data()
    {
        QTest::addColumn<QString>("laterShift"); // "" : the give-backs in the shift that took the money
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("total");
        // 50 and 80 came in and 130 went back, so the total is 0, yet both pay types still show
        // their full amounts.
        QTest::newRow("in the same shift")
            << QString()
            << QStringList{QStringLiteral("支付宝\n1 笔 ¥50.00"), QStringLiteral("银行卡\n1 笔 ¥80.00"),
                           QStringLiteral("作废/退款退回\n2 单 -¥130.00")}
            << 0.0;
        // The 130 was handed over at 14:00 by the shift that took it, so the later shift has
        // give-backs and no income, and its total goes below zero.
        QTest::newRow("in the next shift")
            << QStringLiteral("15:00")
            << QStringList{QStringLiteral("作废/退款退回\n2 单 -¥130.00"), QStringLiteral("应收合计 ¥-130.00")}
            << -130.0;
    }

    void giveBacksShownApart()
    {
        QFETCH(QString, laterShift);
        QFETCH(QStringList, lines);
        QFETCH(double, total);
        QVERIFY(paid(QStringLiteral("DJ1"), 50, QStringLiteral("支付宝")));
        QVERIFY(paid(QStringLiteral("DJ2"), 80, QStringLiteral("银行卡")));
        QString error;
        if (!laterShift.isEmpty()) {
            setNowForTests(at(QStringLiteral("14:00")));
            // Counted cash is 0 because both orders were paid without cash, by 支付宝 and 银行卡.
            QVERIFY2(handOver(shiftTakings(), 0, &error) > 0, qPrintable(error));
            setNowForTests(at(laterShift));
        }
        // One order is refunded and the other voided, to show that both kinds end up in the same
        // line, counted as 2.
        QVERIFY(reverse(QStringLiteral("DJ1"), QStringLiteral("单据退款")));
        QVERIFY(reverse(QStringLiteral("DJ2"), QStringLiteral("单据作废")));
        setNowForTests(at(QStringLiteral("18:00")));
        Handover h;
        h.takings = shiftTakings();
        h.shift = QStringLiteral("晚班");
        QCOMPARE(h.takings.total, total);
        QCOMPARE(h.takings.voided, 2);
        // The amount given back is kept as a positive number; the minus sign appears in the total
        // and on the slip.
        QCOMPARE(h.takings.voidedAmount, 130.0);
        const QString slip = slipText(h);
        for (const QString &line : std::as_const(lines))
            QVERIFY2(slip.contains(line), qPrintable(line + QStringLiteral(" in\n") + slip));
        QVERIFY2(handOver(h.takings, 0, &error) > 0, qPrintable(error));
        QVERIFY(scalar(QStringLiteral("SELECT f_remark FROM m_daily_settle ORDER BY id DESC LIMIT 1"))
                    .contains(QStringLiteral("作废/退款退回 2 单 ¥130.00")));
        // Both sides come to 0 in either case: at once when everything falls in one shift, or as
        // 130 and then -130 over two.
        QCOMPARE(handedOver(), cashLinesNet());
    }

    // The computer's clock set back two hours after a handover: the handover that would end before it began
    // is refused, and what was taken meanwhile is handed over once the clock is right.
    void handoverNeverRunsBackwards()
    {
        QVERIFY(paid(QStringLiteral("DJ1"), 100, QStringLiteral("现金")));
        setNowForTests(at(QStringLiteral("18:00")));
        QString error;
        QVERIFY2(handOver(shiftTakings(), 100, &error) > 0, qPrintable(error));

        // DJ2 is now stamped 16:00, two hours before the end of the handover already stored.
        setNowForTests(at(QStringLiteral("16:00")));
        QVERIFY(paid(QStringLiteral("DJ2"), 100, QStringLiteral("现金")));
        setNowForTests(at(QStringLiteral("16:30")));
        const Takings behind = shiftTakings();
        // The shift still starts where the last one ended, at 18:00, although the clock reads
        // 16:30. Saving it would store a period from 18:00 to 16:30.
        QCOMPARE(behind.from, at(QStringLiteral("18:00")));
        QCOMPARE(handOver(behind, 100, &error), 0);
        QVERIFY2(error.contains(QStringLiteral("电脑时钟")), qPrintable(error));
        // The refusal leaves nothing behind: the handover row and the log entry counted here are
        // those of the first one.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_handover")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("交班")), 1);

        setNowForTests(at(QStringLiteral("19:00")));
        const Takings later = shiftTakings();
        QCOMPARE(later.from, at(QStringLiteral("18:00")));
        // DJ2's stamp of 16:00 lies before this shift's start of 18:00 and its 100 is still found.
        // Choosing lines by their stamp alone would lose it for good.
        QCOMPARE(later.cash, 100.0);
        QVERIFY2(handOver(later, 100, &error) > 0, qPrintable(error));
        QCOMPARE(handedOver(), 200.0);
        QCOMPARE(handedOver(), cashLinesNet());
        // Stamps are text in the form yyyy-MM-dd HH:mm:ss, which sorts in time order, so a plain
        // comparison finds a period that runs backwards.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_handover WHERE f_to < f_from")), 0);
    }

    // Money booked while the clock ran ahead, before the first handover: the handover after it was put right
    // still takes it, and the one after that does not take it again.
    void aLineStampedAheadIsHandedOverOnce()
    {
        setNowForTests(at(QStringLiteral("20:00")));
        QVERIFY(paid(QStringLiteral("DJ1"), 100, QStringLiteral("现金")));
        setNowForTests(at(QStringLiteral("15:00")));
        QString error;
        const Takings first = shiftTakings();
        // The line is stamped 20:00 and the clock reads 15:00, so a limit at the current time
        // would leave it out.
        QCOMPARE(first.cash, 100.0);
        QVERIFY2(handOver(first, 100, &error) > 0, qPrintable(error));
        setNowForTests(at(QStringLiteral("21:00")));
        // By its stamp the line lies between the handover at 15:00 and now, 21:00, so a choice by
        // time alone would take the 100 a second time.
        QCOMPARE(shiftTakings().cash, 0.0);
        QCOMPARE(handedOver(), cashLinesNet());
    }

    // Clocks end at or after their start; minutes and commission follow what was served.
    void clocksFollowTheMinutesServed_data()
    {
        // Each step is a time and a word, carried out in order with the clock set to that time
        // first.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("clocks");     // tech|type|minutes|start|end|state
        QTest::addColumn<QString>("commission"); // name|type|amount|commission
        QTest::newRow("ended on time") << QStringList{QStringLiteral("14:00 start"), QStringLiteral("15:00 end")}
                                       << "T1|轮钟|60|14:00|15:00|已下钟"
                                       << "T1|轮钟|128|12.80";
        // 30 of 60 minutes make half the price, 64, and 10 percent of that is 6.40.
        QTest::newRow("ended halfway") << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:30 end")}
                                       << "T1|轮钟|30|14:00|14:30|已下钟"
                                       << "T1|轮钟|64|6.40";
        // The end is held at the start, 14:00, instead of 12:00. With 0 minutes served there is no
        // commission row at all, not one of zero.
        QTest::newRow("ended with the clock set back")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("12:00 end")} << "T1|轮钟|0|14:00|14:00|已下钟"
            << "";
        // The added clock is due to start at 15:00, when the first hour is over, so ending at
        // 14:40 closes it at its own start with 0 minutes and no commission. The first clock
        // served 40 of 60 minutes: 128 × 40 / 60 = 85.33, and 10 percent of that is 8.53.
        QTest::newRow("an added clock ended before it began")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("14:40 end")}
            << "T1|轮钟|40|14:00|14:40|已下钟 T1|加钟|0|15:00|15:00|已下钟"
            << "T1|轮钟|85.33|8.53";
        // The change at 13:30 comes before T1's start, so T1 is closed at 14:00 with 0 minutes,
        // and T2 begins at 14:00 too, not at 13:30. T2 then serves the full hour and earns the
        // whole 12.80.
        QTest::newRow("technician changed with the clock set back")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("13:30 change"), QStringLiteral("15:00 end")}
            << "T1|轮钟|0|14:00|14:00|已下钟 T2|点钟|60|14:00|15:00|已下钟"
            << "T2|点钟|128|12.80";
    }

    void clocksFollowTheMinutesServed()
    {
        QFETCH(QStringList, steps);
        for (const QString &step : std::as_const(steps)) {
            const QStringList w = step.split(QLatin1Char(' '));
            setNowForTests(at(w.at(0)));
            // The clock functions return the reason for a refusal, and an empty text when they did
            // what was asked.
            QString refused;
            if (w.at(1) == QStringLiteral("start")) {
                StartRequest r;
                r.room = QStringLiteral("101");
                r.tech = QStringLiteral("T1");
                r.member = QStringLiteral("张三");
                r.service = QStringLiteral("全身推拿");
                r.price = 128;
                r.minutes = 60;
                refused = startClock(r);
            } else if (w.at(1) == QStringLiteral("add")) {
                refused = addClock(QStringLiteral("101"));
            } else if (w.at(1) == QStringLiteral("change")) {
                refused = changeTech(QStringLiteral("101"), QStringLiteral("T2"), true);
            } else {
                // Any word other than start, add and change lands here, so a mistyped step would
                // end the clocks.
                refused = endClocks(QStringLiteral("101"));
            }
            QVERIFY2(refused.isEmpty(), qPrintable(step + QStringLiteral(": ") + refused));
        }
        // substr(…,12,5) cuts HH:mm out of a full stamp. Ordering by id puts the rows in the order
        // the clocks were created, as the expected text lists them.
        QTEST(rowsText(QStringLiteral("SELECT f_tech a, f_clock_type b, f_minutes c, substr(f_start_at,12,5) d, "
                                      "substr(f_end_at,12,5) e, f_state f FROM m_clock_log ORDER BY id")),
              "clocks");
        QTEST(rowsText(QStringLiteral("SELECT f_name a, f_clock_type b, f_amount c, f_commission d FROM m_tech_comm "
                                      "ORDER BY id")),
              "commission");
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_end_at < f_start_at")), 0);
    }

    // Each kind of money row, stamped later than the computer's clock now reads, makes the clock look wrong;
    // a minute's difference does not.
    void clockBehindTheNewestMoneyRow_data()
    {
        // Each statement puts a stamp of 18:00 into a different table, so one set of checks serves
        // them all. A new kind of money row that newestMoneyStamp() should notice needs a row
        // here.
        QTest::addColumn<QString>("row");
        QTest::newRow("cash-flow line") << QStringLiteral(
            "INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,sys_ctime) VALUES('2026-03-06','收入',"
            "'营业收款',10,'现金','2026-03-06 18:00:00')");
        QTest::newRow("ledger row") << QStringLiteral(
            "INSERT INTO m_fx_balance_log(f_no,f_date,f_kind,f_amount,sys_ctime) VALUES('YE1','2026-03-06','充值',10,"
            "'2026-03-06 18:00:00')");
        QTest::newRow("handover") << QStringLiteral("INSERT INTO sys_handover(f_from,f_to,f_user) VALUES("
                                                    "'2026-03-06 09:00:00','2026-03-06 18:00:00','收银员')");
        QTest::newRow("clock started") << QStringLiteral(
            "INSERT INTO m_clock_log(f_order_no,f_room,f_start_at,f_state,sys_ctime) VALUES('DJ1','101',"
            "'2026-03-06 18:00:00','已下钟','2026-03-06 18:00:00')");
    }

    void clockBehindTheNewestMoneyRow()
    {
        QFETCH(QString, row);
        setNowForTests(at(QStringLiteral("16:00")));
        // Checked before the insert, so that a warning afterwards can come only from the row under
        // test.
        QVERIFY(clockBehindWarning().isEmpty());
        QVERIFY(execSql(row));
        QCOMPARE(newestMoneyStamp(), at(QStringLiteral("18:00")));
        const QString warning = clockBehindWarning();
        QVERIFY(warning.contains(QStringLiteral("2026-03-06 16:00:00")));
        QVERIFY(warning.contains(QStringLiteral("2026-03-06 18:00:00")));
        // 17:59:30 is half a minute behind the newest row, which is within what is tolerated.
        setNowForTests(at(QStringLiteral("17:59")).addSecs(30));
        QVERIFY(clockBehindWarning().isEmpty());
        setNowForTests(at(QStringLiteral("19:00")));
        QVERIFY(clockBehindWarning().isEmpty());
    }

    // An added clock waits with a start ahead of now: that is no clock running ahead.
    void aWaitingAddedClockIsNoClockAhead()
    {
        setNowForTests(at(QStringLiteral("14:00")));
        StartRequest r;
        r.room = QStringLiteral("101");
        r.tech = QStringLiteral("T1");
        r.member = QStringLiteral("张三");
        r.service = QStringLiteral("全身推拿");
        r.price = 128;
        r.minutes = 60;
        QVERIFY(startClock(r).isEmpty());
        // The added clock is to start at 15:00, after the first hour, yet it was booked at 14:00.
        // Were its planned start taken for a money stamp, the check at 14:05 would find the clock
        // 55 minutes behind.
        QVERIFY(addClock(QStringLiteral("101")).isEmpty());
        setNowForTests(at(QStringLiteral("14:05")));
        QVERIFY2(clockBehindWarning().isEmpty(), qPrintable(clockBehindWarning()));
    }

    // The money dialogs and the login say so, in the same words, when the clock is behind; and only then.
    void dialogsWarn_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("behind");
        // Six places, each with the clock behind and with it right, make twelve runs. The names
        // must match the comparisons in dialogsWarn(), where one that matches none is treated as
        // the login.
        for (const char *d : {"handover", "start clock", "checkout", "action", "end clock", "login"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, clock behind").arg(QLatin1String(d))))
                << QString::fromLatin1(d) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, clock right").arg(QLatin1String(d))))
                << QString::fromLatin1(d) << false;
        }
    }

    void dialogsWarn()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, behind);
        setNowForTests(at(QStringLiteral("14:00")));
        StartRequest r;
        r.room = QStringLiteral("101");
        r.tech = QStringLiteral("T1");
        r.member = QStringLiteral("张三");
        r.service = QStringLiteral("全身推拿");
        r.price = 128;
        r.minutes = 60;
        // This clock serves two ends: its 14:00 stamp is what the computer's clock is then behind
        // or ahead of, and it gives room 101 an open order for the checkout and action dialogs to
        // work on.
        QVERIFY(startClock(r).isEmpty());
        setNowForTests(at(behind ? QStringLiteral("12:00") : QStringLiteral("14:30")));
        const QString warning = clockBehindWarning();
        QCOMPARE(warning.isEmpty(), !behind);

        // A missing label reads as an empty text, so a dialog may leave the label out when there
        // is nothing to warn of and still compare equal to the empty warning.
        auto shown = [](QWidget *w) {
            auto *label = w->findChild<QLabel *>(QStringLiteral("clockWarning"));
            return label ? label->text() : QString();
        };
        // Loaded after the clock was started, since the entry for 101 has to carry its order.
        const QList<RoomView> rooms = loadBoard();
        if (dialog == QStringLiteral("handover")) {
            HandoverDialog d;
            QCOMPARE(shown(&d), warning);
        } else if (dialog == QStringLiteral("start clock")) {
            StartClockDialog d(QStringLiteral("102"));
            QCOMPARE(shown(&d), warning);
        } else if (dialog == QStringLiteral("checkout")) {
            CheckoutDialog d(rooms.first(), {QStringLiteral("现金"), QStringLiteral("微信")});
            QCOMPARE(shown(&d), warning);
        } else if (dialog == QStringLiteral("action")) {
            const QJsonObject orders = findModule(QStringLiteral("orders"));
            ActionParamDialog d(findAction(orders, QStringLiteral("收款结账")), nullptr, rooms.first().orderId);
            QCOMPARE(shown(&d), warning);
        } else if (dialog == QStringLiteral("end clock")) {
            // The board has to be loaded before index 0 means room 101. The answerer must exist
            // before runAction(), because the question is modal and would otherwise wait for a
            // user.
            RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
            board.reload();
            testutil::ModalAnswerer answerer;
            answerer.reject();
            board.runAction(0, QStringLiteral("下钟"));
            // Ending a clock asks once either way; the warning is added to the end of that
            // question and does not bring up a second one.
            QCOMPARE(answerer.seen.size(), 1);
            QCOMPARE(answerer.seen.first().text.contains(QStringLiteral("电脑时钟")), behind);
            if (behind)
                QVERIFY(answerer.seen.first().text.endsWith(warning));
            // The question was declined, so the clock must still be running.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_state='进行中'")), 1);
        } else {
            // Here the warning is a message of its own, so the number of messages tells the two
            // cases apart: one when the clock is behind, none when it is right.
            LoginDialog d;
            d.findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
            d.findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(initialAdminPassword());
            testutil::ModalAnswerer answerer;
            answerer.accept();
            d.doLogin();
            // The login succeeds in both cases: once the message is accepted, a clock that is
            // behind does not keep anyone out.
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(answerer.seen.size(), behind ? 1 : 0);
            if (behind)
                QCOMPARE(answerer.seen.first().text, warning);
        }
    }
};

QTEST_MAIN(TestShiftClock)
#include "test_shiftclock.moc"
