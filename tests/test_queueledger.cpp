// The technician queue and bookings, and the fair-turn ledger: a booking soon holds a technician out of turn and
// lets them back when it ends; every queue event is stored with its reason, never changed, sealed by the day
// close; the day's events alone rebuild the queue step by step; the monthly statement counts them.
#include "engine/base/clock.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/queueledger.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/enginetestutil.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// All fixture times fall on this one day, and at() adds the clock time to it.
const QDate kDay(2026, 3, 6);

QDateTime at(const QString &hhmm)
{
    return QDateTime(kDay, QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

void seedFixture()
{
    testutil::seedRooms({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104")});
    // Each came in a minute after the one before: the queue's first order.
    QList<testutil::TechSeed> techs;
    // n runs from 1 to 4, so T1 is in at 10:01 and T4 at 10:04, and the queue begins as T1 T2 T3
    // T4.
    for (int n = 1; n <= 4; ++n)
        techs << testutil::TechSeed{QStringLiteral("T%1").arg(n), QStringLiteral("在职"),
                                    QStringLiteral("10:0%1").arg(n)};
    testutil::seedTechs(kDay, techs);
    testutil::seedServices({{QStringLiteral("全身推拿"), 128, 60}});
    // Rates of 10 and 20 percent for a 轮钟 and a 点钟. The monthly statement test relies on them
    // being different.
    execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                           "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',20,0,'启用')"));
}

// "T2 T3 T1* T4-", the queue as the board orders it.
QString queueText()
{
    QStringList parts;
    // Reads the same queue the board uses. A technician who is neither on a clock nor resting gets
    // no mark.
    for (const QueueEntry &e : techQueue())
        parts << e.name + (e.state == QStringLiteral("上钟")   ? QStringLiteral("*")
                           : e.state == QStringLiteral("休息") ? QStringLiteral("-")
                                                               : QString());
    return parts.join(QLatin1Char(' '));
}

// Gives an empty string on success and a message when the clock is refused. pointed marks a
// technician the customer asked for by name, who may be taken out of turn. The price is 100, not
// the 128 of the service list, so a commission equals its rate.
QString start(const QString &room, const QString &tech, bool pointed = false)
{
    StartRequest r;
    r.room = room;
    r.tech = tech;
    r.pointed = pointed;
    r.member = QStringLiteral("客");
    r.service = QStringLiteral("全身推拿");
    r.price = 100;
    r.minutes = 60;
    return startClock(r);
}

// Books one item on kDay and returns the id of the booking; callers check that it is above 0
// before relying on it.
int book(const QString &tech, const QString &from, const QString &to)
{
    BookingRequest r;
    r.customer = QStringLiteral("张女士");
    BookingItem item;
    item.service = QStringLiteral("全身推拿");
    item.tech = tech;
    item.start = at(from);
    item.end = at(to);
    r.items << item;
    return createBooking(r).id;
}

// A stored record as a form would save it again (keys without the column prefix).
QJsonObject recordOf(const QJsonObject &module, int id)
{
    QJsonObject record;
    const QJsonObject row = loadRecord(module, id);
    for (auto it = row.begin(); it != row.end(); ++it) {
        // Only prefixed columns are taken over, so f_status becomes status and a column without
        // the prefix is dropped.
        if (it.key().startsWith(QStringLiteral("f_")))
            record.insert(it.key().mid(2), it.value());
    }
    return record;
}

// "kind/reason" of each event of the day.
QStringList eventsText()
{
    // Gives lines such as "T1 接钟/轮钟", or "T4 停牌" when the event has no reason, in the order
    // queueEvents returns them.
    QStringList list;
    for (const QueueEvent &e : queueEvents(kDay))
        list << e.tech + QLatin1Char(' ') + e.kind + (e.reason.isEmpty() ? QString() : QLatin1Char('/') + e.reason);
    return list;
}

} // namespace

// The tests run on a clock set by hand: they start and end clocks, book and pause through the
// engine's functions, then compare the stored events, the queue on the board and the replay. Each
// one has its own database, seeded with four technicians and four rooms.
class TestQueueLedger : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        // Logged in before anything happens in the queue, because each event stores the user's
        // name, which a test below reads back.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // Later than the arrivals from 10:01 to 10:04, so at the start of each test all four are
        // already in the queue.
        setNowForTests(at(QStringLiteral("11:00")));
        seedFixture();
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        delete dir;
        dir = nullptr;
    }

    void aBookingSoonHoldsTheTechnician_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("hold"); // sys_config booking_hold_minutes, empty for the default
        QTest::addColumn<QString>("reason");
        // Seen from 11:00, the default holds for a booking 20 minutes away but not for one 40
        // minutes away.
        QTest::newRow("in 20 minutes") << "11:20"
                                       << ""
                                       << "11:20 预约 张女士";
        QTest::newRow("in 40 minutes") << "11:40"
                                       << ""
                                       << "";
        // The same booking as in the row above; only the setting differs, so the setting alone
        // brings the hold.
        QTest::newRow("in 40, shop holds an hour") << "11:40"
                                                   << "60"
                                                   << "11:40 预约 张女士";
        // Began 15 minutes before the clock's 11:00: passing its start time doesn't end a hold.
        QTest::newRow("begun, not arrived") << "10:45"
                                            << ""
                                            << "10:45 预约 张女士";
    }
    void aBookingSoonHoldsTheTechnician()
    {
        QFETCH(QString, from);
        QFETCH(QString, hold);
        QFETCH(QString, reason);
        // With an empty value the setting isn't written at all, so the built-in default is what
        // gets tested.
        if (!hold.isEmpty())
            setCfg(QStringLiteral("booking_hold_minutes"), hold);
        QCOMPARE(queueHead(), QStringLiteral("T1"));
        // The booking is made at 09:00, when even the one for 10:45 still lies ahead, and the
        // clock then goes back to 11:00.
        setNowForTests(at(QStringLiteral("09:00")));
        const int id = book(QStringLiteral("T1"), from, QStringLiteral("12:30"));
        QVERIFY(id > 0);
        setNowForTests(at(QStringLiteral("11:00")));
        // A held technician keeps the first place in techQueue and carries the reason there; only
        // queueHead passes over them.
        QCOMPARE(techQueue().first().hold, reason);
        QCOMPARE(queueHead(), reason.isEmpty() ? QStringLiteral("T1") : QStringLiteral("T2"));
        if (reason.isEmpty())
            return;
        // A 轮钟 now goes to T2, passing the held T1 for its booking.
        QCOMPARE(start(QStringLiteral("101"), queueHead()), QString());
        // One start stores two events, the passing over first and then the clock that caused it.
        QCOMPARE(eventsText(), QStringList({QStringLiteral("T1 跳过/预约"), QStringLiteral("T2 接钟/轮钟")}));
        // Cancelled, the booking holds nobody: T1 has the turn again.
        QVERIFY(cancelBooking(id, QStringLiteral("不来了")).ok());
        QCOMPARE(techQueue().first().hold, QString());
        // T1 never lost the place, so ending the hold is enough to bring the turn back.
        QCOMPARE(queueHead(), QStringLiteral("T1"));
    }

    void everyQueueEventIsStoredWithItsReason()
    {
        QCOMPARE(start(QStringLiteral("101"), QStringLiteral("T1")), QString());
        setNowForTests(at(QStringLiteral("11:05")));
        // T1 is on a clock, so T2 heads the queue. Taking T3 by name therefore stores a 跳过 for T2
        // before the 接钟 of T3.
        QCOMPARE(start(QStringLiteral("102"), QStringLiteral("T3"), true), QString());
        QCOMPARE(pauseTech(QStringLiteral("T4")), QString());
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        QCOMPARE(resumeTech(QStringLiteral("T4")), QString());
        QCOMPARE(moveToQueueEnd(QStringLiteral("T2")), QString());
        // Seven events from six calls, since only the named start stores a second one.
        QCOMPARE(eventsText(),
                 QStringList({QStringLiteral("T1 接钟/轮钟"), QStringLiteral("T2 跳过/点钟"),
                              QStringLiteral("T3 接钟/点钟"), QStringLiteral("T4 停牌"), QStringLiteral("T1 下钟/轮钟"),
                              QStringLiteral("T4 复牌"), QStringLiteral("T2 置尾")}));
        const QList<QueueEvent> events = queueEvents(kDay);
        QCOMPARE(events.first().user, QStringLiteral("系统管理员"));
        // The first start came before the clock moved to 11:05, so its event must carry 11:00, the
        // time it happened.
        QCOMPARE(events.first().time, at(QStringLiteral("11:00")));
        // What happened stays: no event is changed, and a closed day takes none.
        QVERIFY(!execSql(QStringLiteral("UPDATE sys_queue_event SET f_reason='轮钟' WHERE id=2")));
        QString error;
        // Closing the day seals its events: the delete fails, moving a technician is answered with
        // the closed-day message, and the number of events stays the same.
        QVERIFY2(closeDay(kDay, &error), qPrintable(error));
        QVERIFY(!execSql(QStringLiteral("DELETE FROM sys_queue_event")));
        QCOMPARE(moveToQueueEnd(QStringLiteral("T1")), dayClosedMessage());
        QCOMPARE(queueEvents(kDay).size(), events.size());
    }

    void leaveOnTheScheduleIsAnEvent()
    {
        const QJsonObject sched = findModule(QStringLiteral("tech_sched"));
        // The technicians were seeded in order, so schedule record 2 is that of T2.
        QJsonObject row = recordOf(sched, 2);
        row.insert(QStringLiteral("status"), QStringLiteral("请假"));
        QCOMPARE(saveRecord(sched, row, 2), QString());
        QCOMPARE(eventsText(), QStringList({QStringLiteral("T2 请假")}));
        // The last replayed step must already give the queue as the board shows it after the
        // leave.
        QCOMPARE(replayQueue(kDay).last().order.join(QLatin1Char(' ')), queueText());
    }

    // Random work through the day: after every operation the replay of the stored events gives the queue the
    // board shows.
    void theLedgerReplaysTheDay()
    {
        // The fixed seed gives the same sequence of operations on every run, so a failure can be
        // repeated.
        QRandomGenerator random(11);
        const QStringList techs = {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"),
                                   QStringLiteral("T4")};
        const QStringList rooms = {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                                   QStringLiteral("104")};
        const QJsonObject sched = findModule(QStringLiteral("tech_sched"));
        QList<QPair<int, QString>> seen; // events so far, the board's queue then
        int done = 0;
        for (int i = 0; i < 120; ++i) {
            // Three minutes a step: the last one, i = 119, falls 357 minutes after 11:00, at
            // 16:57, still within kDay.
            setNowForTests(at(QStringLiteral("11:00")).addSecs(60LL * 3 * i));
            const QString tech = techs.at(random.bounded(4));
            const QString room = rooms.at(random.bounded(4));
            QString outcome;
            // Two of the seven draws start a clock in turn, so that is the most frequent
            // operation.
            switch (random.bounded(7)) {
            case 0:
            case 1:
                // When the queue has no head, the drawn technician is tried instead, and the
                // engine may refuse.
                outcome = start(room, queueHead().isEmpty() ? tech : queueHead());
                break;
            case 2:
                outcome = start(room, tech, true);
                break;
            case 3:
                outcome = endClocks(room);
                // Only once the clocks have ended is the room cleaned, which frees it for a later
                // start.
                if (outcome.isEmpty())
                    outcome = finishCleaning(room);
                break;
            case 4:
                outcome = random.bounded(2) ? pauseTech(tech) : resumeTech(tech);
                break;
            case 5:
                outcome = moveToQueueEnd(tech);
                break;
            default: {
                // Schedule ids follow the seeding order, so T1 has id 1 and T4 id 4.
                const int id = techs.indexOf(tech) + 1;
                QJsonObject row = recordOf(sched, id);
                const bool away = row.value(QStringLiteral("status")).toString() == QStringLiteral("请假");
                // A technician whose clock is still running is not sent on leave; the record stays
                // untouched in that case.
                if (!away && countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_tech='%1' AND "
                                                     "f_state='进行中'")
                                          .arg(tech)) > 0)
                    break;
                row.insert(QStringLiteral("status"), away ? QStringLiteral("正常") : QStringLiteral("请假"));
                outcome = saveRecord(sched, row, id);
            }
            }
            done += outcome.isEmpty() ? 1 : 0;
            // Noted after refused operations too: these store no event, so the same count appears
            // again and the queue must be the same as well.
            seen.append({static_cast<int>(queueEvents(kDay).size()), queueText()});
        }
        QVERIFY2(done > 40, qPrintable(QString::number(done)));
        const QList<QueueStep> steps = replayQueue(kDay);
        for (const auto &step : std::as_const(seen)) {
            // Before the first event there is no replayed step to compare with.
            if (step.first == 0)
                continue;
            // Step n - 1 is the queue after n events. One operation can store two events, as a
            // skip and a start do, so only the step after its last event is compared: with 5
            // events stored, steps.at(4).
            QCOMPARE(steps.at(step.first - 1).order.join(QLatin1Char(' ')), step.second);
        }
    }

    void theMonthlyStatementComparesTurnsWithClocks()
    {
        QCOMPARE(start(QStringLiteral("101"), QStringLiteral("T1")), QString());
        QCOMPARE(start(QStringLiteral("102"), QStringLiteral("T3"), true), QString());
        // Both clocks began at 11:00 and run for 60 minutes, so they end exactly full and the
        // statement shows 60 for each.
        setNowForTests(at(QStringLiteral("12:00")));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        QCOMPARE(endClocks(QStringLiteral("102")), QString());
        QString sql;
        for (const QJsonValue &r : reports()) {
            // The report is picked by its name and its own SQL is run, so the test covers the
            // query that is really shipped.
            if (r.toObject().value(QStringLiteral("n")).toString() == QStringLiteral("技师轮牌公平对账"))
                sql = r.toObject().value(QStringLiteral("sql")).toString();
        }
        QVERIFY(!sql.isEmpty());
        // The two parameters are replaced by quoted dates that span the whole month around kDay.
        sql.replace(QStringLiteral(":from"), QStringLiteral("'2026-03-01'"))
            .replace(QStringLiteral(":to"), QStringLiteral("'2026-03-31'"));
        const QueryTable table = queryTable(sql);
        // Only the first six headings are checked; the rows below are compared over all their
        // columns.
        QCOMPARE(table.columns.mid(0, 6), QStringList({QStringLiteral("技师"), QStringLiteral("轮到次数"),
                                                       QStringLiteral("接轮钟"), QStringLiteral("因点钟跳过"),
                                                       QStringLiteral("因预约跳过"), QStringLiteral("点钟预约接钟")}));
        // Each row becomes one comma-separated line. T2 reads 1,0,1: the turn came once, no 轮钟 was
        // taken, and one turn was passed for a 点钟. The last figures are minutes and commission:
        // 100 at 10 percent gives 10 for T1, and at 20 percent gives 20 for T3. T4 had no event
        // and no row.
        QStringList rows;
        for (const QJsonArray &row : table.rows) {
            QStringList cells;
            for (const QJsonValue &v : row)
                cells << (v.isDouble() ? numText(v.toDouble()) : v.toString());
            rows << cells.join(QLatin1Char(','));
        }
        // T1 took its turn (a 轮钟 of 60 minutes at 10 %); T2 was passed over for the named T3 (20 %).
        QCOMPARE(rows,
                 QStringList({QStringLiteral("T1,1,1,0,0,0,0,0,1,60,10"), QStringLiteral("T2,1,0,1,0,0,0,0,0,0,0"),
                              QStringLiteral("T3,0,0,0,0,1,0,0,1,60,20")}));
    }
};

// No widget is used here, so the tests run on a plain core application without a display.
QTEST_GUILESS_MAIN(TestQueueLedger)
#include "test_queueledger.moc"
