// Service clocks and the technician queue on the shipped schema: each operation, the queue after it,
// commission per clock type, voided orders, refusals that change nothing, and the fields that switch it on.
#include "engine/base/clock.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QtTest>

namespace {

// A fixed day keeps the expected times and the schedule independent of when the tests run.
const QDate kDay(2026, 3, 6);

// With a text that is no time, Qt falls back to midnight of the same day, so a mistyped step shows
// up as a wrong time and not as an error.
QDateTime at(const QString &hhmm)
{
    return QDateTime(kDay, QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// Free rooms 101..103, one service of 60 minutes at 128, three technicians on duty from 10:00 and one on leave,
// and a commission rule per clock type (10 %, 15 %, 20 % plus 2 fixed for 加钟).
void seedFixture()
{
    for (const char *room : {"101", "102", "103"})
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('%1','双人间','空闲')")
                    .arg(QLatin1String(room)));
    // These are the numbers behind the expected amounts: 128 for 60 minutes, so 30 minutes cost 64
    // and 15 cost 32.
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
    const QString day = kDay.toString(QStringLiteral("yyyy-MM-dd"));
    // Name, shift and status. All four start at 10:00, and the queue then begins as T1 T2 T3; T4
    // is on leave and stays out of it.
    const char *const techs[][3] = {
        {"T1", "早班", "正常"}, {"T2", "全天", "正常"}, {"T3", "中班", "调班"}, {"T4", "全天", "请假"}};
    int n = 0;
    // The first arg() fills %1 to %4 in one go and the second fills %5, giving the job numbers YG1
    // to YG4.
    for (const auto &t : techs)
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES('%1','%2','%3','10:00','%4','YG%5')")
                    .arg(day, QLatin1String(t[0]), QString::fromUtf8(t[1]), QString::fromUtf8(t[2]))
                    .arg(++n));
    testutil::enrolScheduledTechs();
    // Yesterday's schedule does not count.
    execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_job_no) VALUES('2026-03-05','T9','全天',"
                           "'YG9')"));
    // The stopped 加钟 rule comes first with a rate of 99, so choosing a rule without looking at its
    // status would show at once. With the active one, 60 added minutes give 128 × 20 % + 2 =
    // 27.60.
    execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                           "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',15,0,'启用'),"
                           "('加钟旧','加钟提成',99,0,'停用'),('加钟','加钟提成',20,2,'启用')"));
}

// "T2 T3 T1* T5-": the queue in order, * for 上钟 and - for 休息.
QString queueText()
{
    // A technician in neither state gets the bare name, which is how a free one reads in the
    // expected queues.
    QStringList parts;
    for (const QueueEntry &e : techQueue())
        parts << e.name + (e.state == QStringLiteral("上钟")   ? QStringLiteral("*")
                           : e.state == QStringLiteral("休息") ? QStringLiteral("-")
                                                               : QString());
    return parts.join(QLatin1Char(' '));
}

// Turns a result into one line, cells joined by colons and rows by spaces. QJsonObject keeps its
// keys sorted, not in the order of the SELECT, which is why the queries here name their columns a,
// b, c. A null cell comes out as empty text.
QString rowsText(const QString &sql)
{
    QStringList lines;
    for (const QJsonObject &row : queryRows(sql)) {
        QStringList cells;
        for (auto it = row.begin(); it != row.end(); ++it)
            cells << (it.value().isDouble() ? numText(it.value().toDouble()) : it.value().toVariant().toString());
        lines << cells.join(QLatin1Char(':'));
    }
    return lines.join(QLatin1Char(' '));
}

// Runs one step such as "14:00 start 101 T1", "14:30 change 101 T2 point", "add 101 30", "end 101",
// "void 101", "pause T3", "cfg queue_point_to_end 1"; the time, when given, is set first.
QString runStep(const QString &step)
{
    // Returns what the operation returned: empty text for success, otherwise the refusal shown to
    // the user.
    QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!w.isEmpty() && w.first().contains(QLatin1Char(':'))) {
        // Taking the time off the list puts the operation at position 0 with or without one. The
        // time stays set, so a following step without its own happens at the same moment.
        setNowForTests(at(w.takeFirst()));
    }
    // value() gives empty text past the end of the list, so optional words can be left out: "start
    // 101 T1" has no fourth word and so is not pointed.
    const QString op = w.value(0);
    if (op == QStringLiteral("start")) {
        // Member, service, price and length are the same in all steps, so the sequences differ
        // just in room, technician, time and the word "point".
        StartRequest r;
        r.room = w.value(1);
        r.tech = w.value(2);
        r.pointed = w.value(3) == QStringLiteral("point");
        r.member = QStringLiteral("张美玲");
        r.phone = QStringLiteral("13800001111");
        r.service = QStringLiteral("全身推拿");
        r.price = 128;
        r.minutes = 60;
        return startClock(r);
    }
    // Left-out minutes become 0 here, and the command then takes the service's own duration, as
    // "14:20 add 101" shows with 60.
    if (op == QStringLiteral("add"))
        return addClock(w.value(1), w.value(2).toInt());
    if (op == QStringLiteral("change"))
        return changeTech(w.value(1), w.value(2), w.value(3) == QStringLiteral("point"));
    if (op == QStringLiteral("end"))
        return endClocks(w.value(1));
    if (op == QStringLiteral("clean"))
        return finishCleaning(w.value(1));
    if (op == QStringLiteral("hold"))
        return setRoomHold(w.value(1), w.value(2));
    // The update touches the order alone. Its open clock is settled by releaseVoidedClocks() or
    // when the board or queue is next loaded, so the board is read right away.
    if (op == QStringLiteral("void")) {
        // What the orders' own 单据作废 action does.
        execSql(QStringLiteral("UPDATE m_orders SET f_status='已作废' WHERE f_room='%1'").arg(w.value(1)));
        return loadBoard().isEmpty() ? QStringLiteral("no board") : QString();
    }
    if (op == QStringLiteral("pause"))
        return pauseTech(w.value(1));
    if (op == QStringLiteral("resume"))
        return resumeTech(w.value(1));
    if (op == QStringLiteral("tail"))
        return moveToQueueEnd(w.value(1));
    if (op == QStringLiteral("cfg")) {
        setCfg(w.value(1), w.value(2));
        return QString();
    }
    // Not empty, so a misspelt operation fails the test instead of passing as a success.
    return QStringLiteral("unknown step ") + step;
}

// Row counts of every table the clocks touch plus the log, and the room and queue columns.
QString snapshot()
{
    // Folds the state into one line that can be compared before and after. IFNULL is needed
    // because joining text with a null gives null, which group_concat then skips, and because a
    // sum over no orders is null. Clock rows are just counted, so a changed f_state does not show
    // here and has to be read separately.
    return rowsText(QStringLiteral("SELECT (SELECT COUNT(*) FROM m_orders) a, (SELECT COUNT(*) FROM m_clock_log) b, "
                                   "(SELECT COUNT(*) FROM m_tech_comm) c, (SELECT COUNT(*) FROM sys_logs) d, "
                                   "(SELECT group_concat(f_room_status) FROM m_rooms) e, (SELECT "
                                   "group_concat(IFNULL(f_queue_state,'')||'@'||IFNULL(f_queue_time,'')) FROM "
                                   "m_tech_sched) f, (SELECT IFNULL(SUM(f_amount),0) FROM m_orders) g"));
}

} // namespace

// A test drives the desk's commands through runStep() and reads the tables back as text. Most of
// them rely on the fixture from init(): three free rooms and the queue T1 T2 T3 at 13:00.
class TestServiceClock : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The schema is chosen before the database is opened, since opening creates the tables and
        // columns from it.
        testutil::useShippedSchema();
        testutil::loginAs(1, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        // Set before seeding, so that the fixture's day is today for the code under test and the
        // technicians' duty from 10:00 has begun.
        setNowForTests(at(QStringLiteral("13:00")));
        seedFixture();
    }
    void cleanup()
    {
        // The fixed time is shared by the whole program, so it is taken back here. The database is
        // closed before its directory is removed.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // The rows state what is left after the last step. Free technicians come first in the queue
    // and busy ones last. Commission is written when a clock ends, so a row whose clocks are still
    // open expects none.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("rooms");
        QTest::addColumn<QString>("clocks");     // tech:type:minutes:amount:state
        QTest::addColumn<QString>("order");      // amount:hours:duration:status:tech
        QTest::addColumn<QString>("commission"); // name:clock type:amount:rate:commission

        const QString s = QStringLiteral("14:00 start 101 T1");
        QTest::newRow("start takes the head of the queue as 轮钟") << QStringList{s} << "T2 T3 T1*"
                                                                   << "使用中,空闲,空闲"
                                                                   << "T1:轮钟:60:128:进行中"
                                                                   << "128:1:60:待付款:T1"
                                                                   << "";
        // T2 was not at the head, so picking them counts as 点钟 even without the word "point". T1
        // keeps the first place.
        QTest::newRow("a named technician is 点钟") << QStringList{QStringLiteral("14:00 start 101 T2")} << "T1 T3 T2*"
                                                    << "使用中,空闲,空闲"
                                                    << "T2:点钟:60:128:进行中"
                                                    << "128:1:60:待付款:T2"
                                                    << "";
        // The technician is the same as in the first row; the word alone turns 轮钟 into 点钟.
        QTest::newRow("the head named by the customer is 点钟 too")
            << QStringList{QStringLiteral("14:00 start 101 T1 point")} << "T2 T3 T1*"
            << "使用中,空闲,空闲"
            << "T1:点钟:60:128:进行中"
            << "128:1:60:待付款:T1"
            << "";
        // The added clock is a row of its own, while the order carries the sum: 128 + 128 = 256
        // and 60 + 60 = 120 minutes.
        QTest::newRow("add by the service's duration follows the first clock")
            << QStringList{s, QStringLiteral("14:20 add 101")} << "T2 T3 T1*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:60:128:进行中 T1:加钟:60:128:进行中"
            << "256:2:120:待付款:T1"
            << "";
        // 30 of 60 minutes is half the price, 64, so the order comes to 192 with 1.50 in f_hours.
        QTest::newRow("add 30 minutes charges half a clock")
            << QStringList{s, QStringLiteral("add 101 30")} << "T2 T3 T1*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:60:128:进行中 T1:加钟:30:64:进行中"
            << "192:1.50:90:待付款:T1"
            << "";
        // At 14:30 half of the hour is served, so 128 is split 64 to 64 and the bill stays the
        // same. T1's part ends now and earns 10 % of 64 = 6.40 at once; T2's is still open and has
        // earned nothing. T1 goes behind T3 in the queue.
        QTest::newRow("change technician halfway: the first keeps what was served")
            << QStringList{s, QStringLiteral("14:30 change 101 T2")} << "T3 T1 T2*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:30:64:已下钟 T2:轮钟:30:64:进行中"
            << "128:1:60:待付款:T1、T2"
            << "T1:轮钟:64:10:6.40";
        // 15 minutes served are 32, and the remaining 45 are 96. Being named makes T3's rest of
        // the first clock a 点钟, but the added clock keeps its own type. It had not begun, so it
        // passes over whole.
        QTest::newRow("change technician moves the added clock too")
            << QStringList{s, QStringLiteral("add 101"), QStringLiteral("14:15 change 101 T3 point")} << "T2 T1 T3*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:15:32:已下钟 T3:点钟:45:96:进行中 T3:加钟:60:128:进行中"
            << "256:2:120:待付款:T1、T3"
            << "T1:轮钟:32:10:3.20";
        // The hour is now cut in three: 15, 15 and 30 minutes at 32, 32 and 64. With the added 128
        // the bill is still 256. Both technicians who left get 10 % of their 32.
        QTest::newRow("a second change still moves the waiting added clock")
            << QStringList{s, QStringLiteral("add 101"), QStringLiteral("14:15 change 101 T2"),
                           QStringLiteral("14:30 change 101 T3")}
            << "T1 T2 T3*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:15:32:已下钟 T2:轮钟:15:32:已下钟 T3:轮钟:30:64:进行中 T3:加钟:60:128:进行中"
            // The bill names its technicians in the order of its lines: the waiting 加钟 line came second.
            << "256:2:120:待付款:T1、T3、T2"
            << "T1:轮钟:32:10:3.20 T2:轮钟:32:10:3.20";
        // The first clock was due to end at 15:00, so at 15:30 it is closed in full for T1, and it
        // is the added clock from 15:00 to 16:00 that is split. T1's half of it earns 64 × 20 %
        // plus half of the fixed 2: 12.80 + 1 = 13.80.
        QTest::newRow("a change during the added clock closes the first one")
            << QStringList{s, QStringLiteral("add 101"), QStringLiteral("15:30 change 101 T2")} << "T3 T1 T2*"
            << "使用中,空闲,空闲"
            << "T1:轮钟:60:128:已下钟 T1:加钟:30:64:已下钟 T2:加钟:30:64:进行中"
            << "256:2:120:待付款:T1、T2"
            << "T1:轮钟:128:10:12.80 T1:加钟:64:20:13.80";
        // The first clock earns 10 % of 128 = 12.80, the added one 20 % of 128 plus the fixed 2 =
        // 27.60.
        QTest::newRow("end: commission per clock type, room to cleaning, technician to the end")
            << QStringList{s, QStringLiteral("add 101"), QStringLiteral("16:00 end 101")} << "T2 T3 T1"
            << "清洁中,空闲,空闲"
            << "T1:轮钟:60:128:已下钟 T1:加钟:60:128:已下钟"
            << "256:2:120:待付款:T1"
            << "T1:轮钟:128:10:12.80 T1:加钟:128:20:27.60";
        // Half a clock earns half of the fixed 2, so 12.80 + 1 = 13.80. Paying the whole fixed
        // part would give 14.80.
        QTest::newRow("the fixed part follows the share of a clock")
            << QStringList{s, QStringLiteral("add 101 30"), QStringLiteral("15:30 end 101")} << "T2 T3 T1"
            << "清洁中,空闲,空闲"
            << "T1:轮钟:60:128:已下钟 T1:加钟:30:64:已下钟"
            << "192:1.50:90:待付款:T1"
            << "T1:轮钟:128:10:12.80 T1:加钟:64:20:13.80";
        // T2 returns between T1 and T3, so being asked for by name does not cost the turn. The
        // rate is the one for 点钟: 15 % of 128 = 19.20.
        QTest::newRow("a 点钟 keeps the technician's place by default")
            << QStringList{QStringLiteral("14:00 start 101 T2"), QStringLiteral("15:00 end 101")} << "T1 T2 T3"
            << "清洁中,空闲,空闲"
            << "T2:点钟:60:128:已下钟"
            << "128:1:60:待付款:T2"
            << "T2:点钟:128:15:19.20";
        // The same steps as in the row before with the setting switched on; the queue is the one
        // thing that changes.
        QTest::newRow("a 点钟 goes to the end when the shop says so")
            << QStringList{QStringLiteral("cfg queue_point_to_end 1"), QStringLiteral("14:00 start 101 T2"),
                           QStringLiteral("15:00 end 101")}
            << "T1 T3 T2"
            << "清洁中,空闲,空闲"
            << "T2:点钟:60:128:已下钟"
            << "128:1:60:待付款:T2"
            << "T2:点钟:128:15:19.20";
        // With T1 busy, T2 is at the head, so the second start is a 轮钟 as well. T2 ends ten
        // minutes before T1 and stands ahead of T1 afterwards. The commissions are listed in the
        // order they were written, T2 first, while the clocks are sorted by their start.
        QTest::newRow("who ended first waits longest")
            << QStringList{QStringLiteral("14:00 start 101 T1"), QStringLiteral("14:05 start 102 T2"),
                           QStringLiteral("15:10 end 102"), QStringLiteral("15:20 end 101")}
            << "T3 T2 T1"
            << "清洁中,清洁中,空闲"
            << "T1:轮钟:60:128:已下钟 T2:轮钟:60:128:已下钟"
            << "128:1:60:待付款:T1 128:1:60:待付款:T2"
            << "T2:轮钟:128:10:12.80 T1:轮钟:128:10:12.80";
        // The clock is closed with the 10 minutes that had passed, but its amount stays at 128 and
        // no commission is written. T1 keeps the first place, as the turn was not used up, and the
        // room still has to be cleaned.
        QTest::newRow("a voided order's open clock ends without commission, place kept")
            << QStringList{s, QStringLiteral("14:10 void 101")} << "T1 T2 T3"
            << "清洁中,空闲,空闲"
            << "T1:轮钟:10:128:已作废"
            << "128:1:60:已作废:T1"
            << "";
        QTest::newRow("cleaning done frees the room")
            << QStringList{s, QStringLiteral("15:00 end 101"), QStringLiteral("clean 101")} << "T2 T3 T1"
            << "空闲,空闲,空闲"
            << "T1:轮钟:60:128:已下钟"
            << "128:1:60:待付款:T1"
            << "T1:轮钟:128:10:12.80";
        // The first step has no time and so happens at 13:00 from init(). T2 moves to the end at
        // 13:05, and T1, resumed at 13:10, lines up behind T2 instead of getting the old place
        // back.
        QTest::newRow("pause, tail and resume")
            << QStringList{QStringLiteral("pause T1"), QStringLiteral("13:05 tail T2"),
                           QStringLiteral("13:10 resume T1")}
            << "T3 T2 T1"
            << "空闲,空闲,空闲"
            << ""
            << ""
            << "";
        // 101 is left under repair, while 102 is booked and freed again. Neither writes a clock or
        // an order, hence the empty columns.
        QTest::newRow("repair and booking set and cleared")
            << QStringList{QStringLiteral("hold 101 维修"), QStringLiteral("hold 102 预订"),
                           QStringLiteral("hold 102 空闲")}
            << "T1 T2 T3"
            << "维修,空闲,空闲"
            << ""
            << ""
            << "";
        // A booking holds the room but does not block it: the clock starts as in a free one.
        // Repair does block it, as the refusals below show.
        QTest::newRow("a booked room can be started") << QStringList{QStringLiteral("hold 101 预订"), s} << "T2 T3 T1*"
                                                      << "使用中,空闲,空闲"
                                                      << "T1:轮钟:60:128:进行中"
                                                      << "128:1:60:待付款:T1"
                                                      << "";
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        // A refused step ends the test right there, so the final state is not compared after a
        // sequence that went wrong halfway.
        for (const QString &step : std::as_const(steps)) {
            const QString refused = runStep(step);
            QVERIFY2(refused.isEmpty(), qPrintable(step + QStringLiteral(": ") + refused));
        }
        QTEST(queueText(), "queue");
        // rowsText() puts spaces between rows; here they become commas to match the rooms column.
        QTEST(rowsText(QStringLiteral("SELECT f_room_status FROM m_rooms ORDER BY id"))
                  .replace(QLatin1Char(' '), QLatin1Char(',')),
              "rooms");
        // An added clock starts where the one before it ends, so sorting by start gives the order
        // of service. The id settles clocks that start at the same moment.
        QTEST(rowsText(QStringLiteral("SELECT f_tech a, f_clock_type b, f_minutes c, f_amount d, f_state e FROM "
                                      "m_clock_log ORDER BY f_start_at, id")),
              "clocks");
        QTEST(rowsText(QStringLiteral("SELECT f_amount a, f_hours b, f_duration c, f_status d, f_tech e FROM m_orders "
                                      "ORDER BY id")),
              "order");
        QTEST(rowsText(QStringLiteral("SELECT f_name a, f_clock_type b, f_amount c, f_rate d, f_commission e FROM "
                                      "m_tech_comm ORDER BY id")),
              "commission");
    }

    // Follows the start, planned end and real end of the clocks through one visit. The 45 minutes
    // added at 14:40 are queued from 15:00 to 15:45, behind the running clock, and T2 takes over
    // both at 14:50.
    void timesOfTheClocks()
    {
        QVERIFY(runStep(QStringLiteral("14:00 start 101 T1")).isEmpty());
        QVERIFY(runStep(QStringLiteral("14:40 add 101 45")).isEmpty());
        QVERIFY(runStep(QStringLiteral("14:50 change 101 T2")).isEmpty());
        QVERIFY(runStep(QStringLiteral("16:10 end 101")).isEmpty());
        // When 101 ends at 16:10, T2's first part is closed at its planned 15:00, because the
        // added clock began then. Just the last clock gets the real time, 25 minutes after its
        // plan.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_tech a, f_start_at b, f_plan_end c, f_end_at d FROM m_clock_log "
                                         "ORDER BY f_start_at, id")),
                 QStringLiteral("T1:2026-03-06 14:00:00:2026-03-06 15:00:00:2026-03-06 14:50:00 "
                                "T2:2026-03-06 14:50:00:2026-03-06 15:00:00:2026-03-06 15:00:00 "
                                "T2:2026-03-06 15:00:00:2026-03-06 15:45:00:2026-03-06 16:10:00"));
        // Each operation is logged, after the entries of the bill's lines it wrote.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_action FROM sys_logs ORDER BY id")),
                 QStringLiteral("开单 起钟 添加明细 加钟 添加明细 修改明细 换技师 下钟"));
    }

    void boardShowsTheOpenOrder()
    {
        QVERIFY(runStep(QStringLiteral("14:00 start 102 T1")).isEmpty());
        QVERIFY(runStep(QStringLiteral("add 102")).isEmpty());
        const QList<RoomView> rooms = loadBoard();
        // Free rooms are on the board too, so the position in the list follows the rooms and not
        // the orders.
        QCOMPARE(rooms.size(), 3);
        QVERIFY(!rooms.at(0).busy());
        QCOMPARE(rooms.at(0).orderId, 0);
        const RoomView &busy = rooms.at(1);
        QCOMPARE(busy.name, QStringLiteral("102"));
        QCOMPARE(busy.member, QStringLiteral("张美玲"));
        QCOMPARE(busy.service, QStringLiteral("全身推拿"));
        // Two clocks are open, but both are T1's, so the name appears once.
        QCOMPARE(busy.techs(), QStringList{QStringLiteral("T1")});
        // Two clocks of 60 minutes from 14:00: the end shown is that of the last one planned.
        QCOMPARE(busy.planEnd(), at(QStringLiteral("16:00")));
        QVERIFY(busy.unpaid());
        QVERIFY(runStep(QStringLiteral("15:00 end 102")).isEmpty());
        // Copied out of the list, since the list returned by loadBoard() is gone at the end of the
        // statement. Ending the clocks frees the room from being busy, but the order stays unpaid
        // and is still shown.
        const RoomView after = loadBoard().at(1);
        QVERIFY(!after.busy());
        QVERIFY(after.unpaid());
        QCOMPARE(after.status, QStringLiteral("清洁中"));
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        const QString s = QStringLiteral("14:00 start 101 T1");
        // The setup leaves the room in the state that must be refused, and the message names that
        // state.
        QTest::newRow("room being cleaned") << QStringList{s, QStringLiteral("15:00 end 101")} << "start 101 T2"
                                            << "该包间当前为「清洁中」，不能起钟";
        QTest::newRow("busy technician") << QStringList{s} << "start 102 T1"
                                         << "技师 T1 正在上钟";
        QTest::newRow("resting technician") << QStringList{QStringLiteral("pause T2")} << "start 101 T2"
                                            << "技师 T2 已停牌，请先复牌";
        QTest::newRow("room under repair") << QStringList{QStringLiteral("hold 101 维修")} << "start 101 T1"
                                           << "该包间当前为「维修」，不能起钟";
        QTest::newRow("unknown room") << QStringList{} << "start 999 T1"
                                      << "找不到包间：999";
        QTest::newRow("add on a free room") << QStringList{} << "add 101"
                                            << "该包间没有进行中的钟";
        QTest::newRow("end on a free room") << QStringList{} << "end 101"
                                            << "该包间没有进行中的钟";
        QTest::newRow("change to the same technician") << QStringList{s} << "change 101 T1"
                                                       << "新技师与当前技师相同";
        QTest::newRow("change to a busy technician")
            << QStringList{s, QStringLiteral("start 102 T2")} << "change 101 T2"
            << "技师 T2 正在上钟";
        QTest::newRow("cleaning a free room") << QStringList{} << "clean 101"
                                              << "该包间不在清洁中";
        QTest::newRow("booking a busy room") << QStringList{s} << "hold 101 预订"
                                             << "该包间当前为「使用中」，不能设为预订";
        QTest::newRow("pause a busy technician") << QStringList{s} << "pause T1"
                                                 << "技师 T1 正在上钟，下钟后再停牌";
        // T4 is in today's schedule but on leave, which counts as not being on duty.
        QTest::newRow("technician not on duty") << QStringList{} << "tail T4"
                                                << "技师 T4 今日不在排班中";
        // One minute above the limit. 0 cannot be tried this way, since it stands for the
        // service's own duration.
        QTest::newRow("add too long") << QStringList{s} << "add 101 601"
                                      << "加钟时长应在 1 到 600 分钟之间";
    }

    void refusalsChangeNothing()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, step);
        for (const QString &s : std::as_const(setup))
            QVERIFY2(runStep(s).isEmpty(), qPrintable(s));
        // Taken after the setup, so that just the refused step is measured. The count of log
        // entries is part of it: a refusal is not logged either.
        const QString before = snapshot();
        QTEST(runStep(step), "message");
        QCOMPARE(snapshot(), before);
    }

    void startNeedsMemberServiceTechAndTime_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("tech");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("message");
        // Every row spoils a single value and leaves the others valid, so the message shows which
        // check refused. Here the name is a lone space, which counts as not filled in.
        QTest::newRow("member") << " "
                                << "全身推拿"
                                << "T1" << 60 << "请填写客户/会员";
        QTest::newRow("service") << "张三"
                                 << ""
                                 << "T1" << 60 << "请选择项目/服务";
        QTest::newRow("tech") << "张三"
                              << "全身推拿"
                              << "" << 60 << "请选择技师";
        // Unlike addClock(), startClock() does not read 0 minutes as the service's duration but
        // refuses it.
        QTest::newRow("no time") << "张三"
                                 << "全身推拿"
                                 << "T1" << 0 << "时长应在 1 到 600 分钟之间";
    }

    void startNeedsMemberServiceTechAndTime()
    {
        StartRequest r;
        r.room = QStringLiteral("101");
        QFETCH(QString, member);
        QFETCH(QString, service);
        QFETCH(QString, tech);
        QFETCH(int, minutes);
        r.member = member;
        r.service = service;
        r.tech = tech;
        r.minutes = minutes;
        const QString before = snapshot();
        QTEST(startClock(r), "message");
        QCOMPARE(snapshot(), before);
    }

    void failedWriteRollsBackEverything()
    {
        // A broken commission table makes the last statements of 下钟 fail: the clocks stay open.
        QVERIFY(runStep(QStringLiteral("14:00 start 101 T1")).isEmpty());
        // The trigger makes the insert of the commission fail after the command has already
        // changed other rows, so this shows that those go back as well.
        execSql(
            QStringLiteral("CREATE TRIGGER no_comm BEFORE INSERT ON m_tech_comm BEGIN SELECT RAISE(ABORT,'x'); END"));
        const QString before = snapshot();
        testutil::WarningCatcher catcher;
        QCOMPARE(runStep(QStringLiteral("15:00 end 101")), QStringLiteral("数据库写入失败，未做任何修改"));
        QCOMPARE(snapshot(), before);
        // Read directly, since the snapshot counts the clocks but does not see their state.
        QCOMPARE(scalar(QStringLiteral("SELECT f_state FROM m_clock_log")), QStringLiteral("进行中"));
        // And the connection is usable again afterwards.
        execSql(QStringLiteral("DROP TRIGGER no_comm"));
        QVERIFY(runStep(QStringLiteral("15:00 end 101")).isEmpty());
    }

    // A clock command lands with its log entry or not at all.
    void aChangeWithoutItsLogEntryIsUndone_data()
    {
        // The steps needed first are kept apart from the one under test: they write log entries
        // themselves and must run before logging is made to fail.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("step");
        QTest::newRow("起钟") << QStringList() << QStringLiteral("14:00 start 101 T1");
        QTest::newRow("加钟") << QStringList{QStringLiteral("14:00 start 101 T1")} << QStringLiteral("add 101 30");
        QTest::newRow("换技师") << QStringList{QStringLiteral("14:00 start 101 T1")}
                                << QStringLiteral("14:20 change 101 T2");
        QTest::newRow("下钟") << QStringList{QStringLiteral("14:00 start 101 T1")} << QStringLiteral("15:00 end 101");
    }
    void aChangeWithoutItsLogEntryIsUndone()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, step);
        for (const QString &s : std::as_const(before))
            QVERIFY2(runStep(s).isEmpty(), qPrintable(s));
        QVERIFY(execSql(
            QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON sys_logs BEGIN SELECT RAISE(ABORT,'x'); END")));
        // Taken after the trigger exists and before the step, so both sides of the comparison are
        // made under the same conditions.
        const QString state = snapshot();
        testutil::WarningCatcher catcher;
        QCOMPARE(runStep(step), QStringLiteral("数据库写入失败，未做任何修改"));
        QCOMPARE(snapshot(), state);
        QVERIFY(execSql(QStringLiteral("DROP TRIGGER no_log")));
        // The same step now succeeds, so the failed try left neither a half-made change nor an
        // open transaction.
        QVERIFY(runStep(step).isEmpty());
    }

    // A clock on a closed day is refused by the database's day lock, and the desk says so in its words.
    void aClosedDaySaysSo()
    {
        QString error;
        // The time is moved into the evening of the fixture's day first, so that todayDate()
        // closes the day on which the next step tries to start a clock.
        setNowForTests(at(QStringLiteral("18:00")));
        QVERIFY2(closeDay(todayDate(), &error), qPrintable(error));
        const QString before = snapshot();
        testutil::WarningCatcher catcher;
        // The room and the technician are free, so the closed day is the sole reason left. The
        // message must be the one about the day, not the general one for a failed write used in
        // the tests above.
        QCOMPARE(runStep(QStringLiteral("18:30 start 101 T1")), dayClosedMessage());
        QCOMPARE(snapshot(), before);
    }

    void schemaWithoutClockFieldsIsNotLive()
    {
        // Shows that the shipped schema is live, so the later checks fail because of what is
        // removed here and nothing else.
        QVERIFY(clockSetup().live);
        QVERIFY(clockSetup().queue);
        // JSON objects are copied by value, so a change inside the board has to be put back level
        // by level: board into app, app into schema, schema into SCHEMA(). Leaving out one step
        // would test the unchanged schema. init() loads the shipped one again for the next test.
        QJsonObject schema = SCHEMA();
        QJsonObject app = schema.value(QStringLiteral("app")).toObject();
        QJsonObject board = app.value(QStringLiteral("room_board")).toObject();
        board.remove(QStringLiteral("clocks"));
        app.insert(QStringLiteral("room_board"), board);
        schema.insert(QStringLiteral("app"), app);
        SCHEMA() = schema;
        QVERIFY(!clockSetup().live);
        // Named, but a module without the clock fields (as older schemas have it).
        board.insert(QStringLiteral("clocks"), QStringLiteral("tech_comm"));
        app.insert(QStringLiteral("room_board"), board);
        schema.insert(QStringLiteral("app"), app);
        SCHEMA() = schema;
        QVERIFY(!clockSetup().live);
        // Without clocks the board and the queue are empty rather than half filled, and a start is
        // refused with a message of its own before an order is written.
        QVERIFY(loadBoard().isEmpty());
        QVERIFY(techQueue().isEmpty());
        QCOMPARE(runStep(QStringLiteral("start 101 T1")), QStringLiteral("房态看板未配置钟数记录"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
    }

    void reportsAgainstHandCounts()
    {
        // T1: 轮钟 + 加钟 in 101 from 14:00 to 16:00; T2: 点钟 in 102 from 14:00 to 15:00; T3: voided in 103.
        for (const char *step :
             {"14:00 start 101 T1", "add 101", "start 102 T2 point", "start 103 T3", "15:00 end 102", "16:00 end 101"})
            QVERIFY(runStep(QString::fromUtf8(step)).isEmpty());
        execSql(QStringLiteral("UPDATE m_orders SET f_status='已作废' WHERE f_room='103'"));
        // Just T3's clock in 103 is open on a voided order, so the count is one.
        QCOMPARE(releaseVoidedClocks(), 1);
        // Yesterday's clock lies outside the range.
        execSql(QStringLiteral("INSERT INTO m_clock_log(f_tech,f_room,f_clock_type,f_state,f_date,f_start_at,f_end_at) "
                               "VALUES('T1','101','点钟','已下钟','2026-03-05','2026-03-05 10:00:00',"
                               "'2026-03-05 11:00:00')"));
        // Ten opening hours make the shares easy to follow: 2 hours in 101 are 20 %, 1 hour in 102
        // is 10 %.
        setCfg(QStringLiteral("open_hours"), QStringLiteral("10"));
        // Runs a report from the schema by its name, with both ends of the range set to the
        // fixture's day. Each row becomes a "column=value" list; the keys come sorted by character
        // code, which gives the order in the expected texts.
        auto report = [](const QString &name) {
            for (const QJsonValue &r : reports()) {
                if (r.toObject().value(QStringLiteral("n")).toString() == name) {
                    QString sql = bindVars(r.toObject().value(QStringLiteral("sql")).toString());
                    sql.replace(QStringLiteral(":from"), QStringLiteral("'2026-03-06'"));
                    sql.replace(QStringLiteral(":to"), QStringLiteral("'2026-03-06'"));
                    QStringList lines;
                    for (const QJsonObject &row : queryRows(sql)) {
                        QStringList cells;
                        for (const QString &key : row.keys())
                            cells << key + QLatin1Char('=') +
                                         (row.value(key).isDouble() ? numText(row.value(key).toDouble())
                                                                    : row.value(key).toVariant().toString());
                        lines << cells.join(QLatin1Char(','));
                    }
                    return lines;
                }
            }
            // An unknown name gives a line that says so, and the comparison fails with it instead
            // of with an empty list.
            return QStringList{QStringLiteral("no report ") + name};
        };
        // T1 earns 12.80 + 27.60 = 40.40 and T2 15 % of 128 = 19.20; T3's voided clock does not
        // appear. The rate of added clocks is taken from the clocks they follow: T1 has one added
        // to one 轮钟, so 100 and not 50.
        QCOMPARE(report(QStringLiteral("技师钟数与提成")),
                 QStringList({QStringLiteral("上钟技师=T1,加钟=1,加钟率(%)=100,总钟数=2,提成金额=40.40,服务分钟=120,"
                                             "点钟=0,点钟率(%)=0,轮钟=1"),
                              QStringLiteral("上钟技师=T2,加钟=0,加钟率(%)=0,总钟数=1,提成金额=19.20,服务分钟=60,"
                                             "点钟=1,点钟率(%)=100,轮钟=0")}));
        // Room 103 stays in the list with zeros, since its one order was voided.
        QCOMPARE(report(QStringLiteral("包间使用率")),
                 QStringList({QStringLiteral("包间=101,单据数=1,占用小时=2,占营业时长(%)=20,营业小时=10"),
                              QStringLiteral("包间=102,单据数=1,占用小时=1,占营业时长(%)=10,营业小时=10"),
                              QStringLiteral("包间=103,单据数=0,占用小时=0,占营业时长(%)=0,营业小时=10")}));
    }

    // Creates a database with a reduced schema, puts a row in, then opens the same directory with
    // the shipped schema. The old row must survive and the missing columns and indexes must be
    // there.
    void olderDatabaseGetsTheClockColumns()
    {
        // A database written by a schema whose clock records had none of the clock fields.
        testutil::closeDatabase();
        // Local to this test, so the database in it must be closed before the function ends; the
        // last line does that, and cleanup() then has nothing left to close.
        QTemporaryDir old;
        QJsonObject schema = SCHEMA();
        QJsonArray mods = schema.value(QStringLiteral("modules")).toArray();
        for (int i = 0; i < mods.size(); ++i) {
            QJsonObject m = mods.at(i).toObject();
            if (m.value(QStringLiteral("id")).toString() != QStringLiteral("clock_log"))
                continue;
            // Keeps four plain fields and drops the rest, technician, type, state and times among
            // them. The shortened module is then put back into the array and the array into the
            // schema, as both are copies.
            QJsonArray kept;
            for (const QJsonValue &f : m.value(QStringLiteral("fields")).toArray()) {
                if (QStringList{QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amount"),
                                QStringLiteral("date")}
                        .contains(f.toObject().value(QStringLiteral("k")).toString()))
                    kept.append(f);
            }
            m.insert(QStringLiteral("fields"), kept);
            mods.replace(i, m);
        }
        schema.insert(QStringLiteral("modules"), mods);
        testutil::useSchema(QJsonDocument(schema).toJson());
        testutil::openDatabase(old);
        // Makes sure the reduced schema really lacks what the clocks need; otherwise the rest
        // would prove nothing.
        QVERIFY(!clockSetup().live);
        execSql(QStringLiteral("INSERT INTO m_clock_log(f_qty,f_price,f_amount,f_date) VALUES(2,98,196,'2026-01-02')"));
        testutil::closeDatabase();

        testutil::useShippedSchema();
        testutil::openDatabase(old);
        QVERIFY(clockSetup().live);
        // The old values are untouched. Of the added columns, the text one is null for the old
        // row, shown as "-", while the number reads 0.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_qty a, f_amount b, IFNULL(f_state,'-') c, f_minutes d FROM "
                                         "m_clock_log")),
                 QStringLiteral("2:196:-:0"));
        // The indexes belong to columns the old table did not have, so they can have been made
        // just now, on opening.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name IN "
                                         "('ix_m_clock_log_state','ix_m_clock_log_room','ix_m_clock_log_order_no',"
                                         "'ix_m_clock_log_tech','ix_m_clock_log_start_at')")),
                 5);
        testutil::closeDatabase();
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestServiceClock)
#include "test_serviceclock.moc"
