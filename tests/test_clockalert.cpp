// When a running clock needs the desk: the phase at a moment, and where each technician's clocks in a room end
// (an added clock carries the service on; a change of technician starts the new one's end).
#include "engine/base/clock.h"
#include "engine/desk/clockalert.h"
#include "engine/desk/serviceclock.h"
#include "tests/enginetestutil.h"

#include <QtTest>

namespace {

// Tied to the schedule rows in seed: they are dated 2026-03-06 and start at 10:00, so at this
// moment the technicians are on shift. Move both together.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(12, 0));

// Puts in two free rooms, one 60 minute service at 128 and three technicians on a full day shift.
// The enrolment comes last because it works from the schedule rows.
void seed()
{
    for (const char *room : {"101", "102"})
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('%1','双人间','空闲')")
                    .arg(QLatin1String(room)));
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
    for (const char *tech : {"T1", "T2", "T3"})
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES('2026-03-06','%1','全天','10:00','正常','YG%1')")
                    .arg(QLatin1String(tech)));
    testutil::enrolScheduledTechs();
}

// Hands back startClock's text, which the tests read as success when it is empty and as a refusal
// otherwise.
QString start(const QString &room, const QString &tech, int minutes)
{
    StartRequest r;
    r.room = room;
    r.tech = tech;
    r.member = QStringLiteral("张美玲");
    r.service = QStringLiteral("全身推拿");
    r.price = 128;
    r.minutes = minutes;
    return startClock(r);
}

// Joins the ends in the order runningClockEnds gives them, so one comparison checks both the
// wording and the order, with the overdue clock first.
QString endsText(const QDateTime &now)
{
    QStringList parts;
    for (const ClockEnd &end : runningClockEnds())
        parts << clockEndText(end, now);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// Each test gets its own database folder, a cashier's login and the clock at noon. Starts are
// stamped with that fixed time, while the texts are asked for at a later moment passed in as an
// argument.
class TestClockAlert : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        setNowForTests(kNoon);
        seed();
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        // The folder goes after the database in it is closed, because destroying a QTemporaryDir
        // deletes its files.
        dir.reset();
    }

    void phaseAtAMoment_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("phase");
        // The rows sit on both sides of each limit: 301 seconds is still Running, 300 down to 0 is
        // Due, and -1 is Over.
        QTest::newRow("an hour left") << 3600 << int(ClockPhase::Running);
        QTest::newRow("just over five minutes") << 301 << int(ClockPhase::Running);
        QTest::newRow("five minutes") << 300 << int(ClockPhase::Due);
        QTest::newRow("at the end") << 0 << int(ClockPhase::Due);
        QTest::newRow("a second past") << -1 << int(ClockPhase::Over);
    }
    void phaseAtAMoment()
    {
        QFETCH(int, secondsLeft);
        QFETCH(int, phase);
        QCOMPARE(int(clockPhaseAt(kNoon.addSecs(secondsLeft), kNoon)), phase);
        // A clock without a valid end counts as Running, so it raises no alert.
        QCOMPARE(int(clockPhaseAt(QDateTime(), kNoon)), int(ClockPhase::Running));
    }

    void endsPerTechnicianAndRoom()
    {
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1"), 60).isEmpty());
        QVERIFY(start(QStringLiteral("102"), QStringLiteral("T2"), 30).isEmpty());
        // The added clock follows the first: the room's end moves with it, the first clock's end asks nothing.
        QVERIFY(addClock(QStringLiteral("101"), 30).isEmpty());
        // At 12:58 the 30 minute clock of T2 ended at 12:30, 28 minutes ago. T1 has 60 + 30
        // minutes, ends at 13:30 and has 32 minutes left, so just one end needs the desk.
        const QDateTime later = kNoon.addSecs(58 * 60);
        QCOMPARE(endsText(later), QStringLiteral("102 · T2 超时 28 分钟 | 101 · T1 剩 32:00"));
        QCOMPARE(endsNeedingTheDesk(runningClockEnds(), later).size(), 1);
        // A change of technician: the new one carries the room's end.
        setNowForTests(kNoon.addSecs(10 * 60));
        QVERIFY(changeTech(QStringLiteral("102"), QStringLiteral("T3")).isEmpty());
        // T3 takes over at 12:10 but keeps the end at 12:30, not 30 minutes from the change: at
        // 12:26 that leaves 4 minutes. T1 still runs until 13:30, which is 64 minutes away.
        QCOMPARE(endsText(kNoon.addSecs(26 * 60)), QStringLiteral("102 · T3 到钟 04:00 | 101 · T1 剩 64:00"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestClockAlert)
#include "test_clockalert.moc"
