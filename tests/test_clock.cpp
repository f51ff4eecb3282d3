// The one clock: a fixed time reaches every stamp, statement variable and day code.
#include "engine/base/clock.h"
#include "engine/schema/autocode.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QtTest>

// Pins the program's time with setNowForTests and reads it back through stamps, statement
// variables and an automatic code. That time is shared by the whole process, so cleanup hands an
// invalid QDateTime back after each test; otherwise the next test would start on the previous
// one's date.
class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setNowForTests(QDateTime()); }

    void fixedTimeReachesStampsAndVariables()
    {
        // The 700 milliseconds must be cut off, not rounded up to 23:59:59, and 29 February gives
        // month and year starts that differ from the day itself.
        setNowForTests(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 700)));
        QCOMPARE(nowStr(), QStringLiteral("2024-02-29 23:59:58"));
        QCOMPARE(dayStr(), QStringLiteral("2024-02-29"));
        QCOMPARE(nowTime().time().msec(), 0);
        QCOMPARE(bindVars(QStringLiteral(":today|:now|:month_start|:year_start")),
                 QStringLiteral("'2024-02-29'|'2024-02-29 23:59:58'|'2024-02-01'|'2024-01-01'"));
    }

    void dayCodeFollowsTheFixedDay()
    {
        QTemporaryDir dir;
        testutil::useSchema(
            R"({"app":{"id":"ck"},"modules":[{"id":"orders","fields":[{"k":"no","auto":"DJ{YYYYMMDD}{N4}"}]}]})");
        testutil::openDatabase(dir);
        // The pattern DJ{YYYYMMDD}{N4} takes 20310704 from this day and 0001 as the first number
        // in a new database.
        setNowForTests(QDateTime(QDate(2031, 7, 4), QTime(9, 0)));
        const QJsonObject module = SCHEMA().value(QStringLiteral("modules")).toArray().at(0).toObject();
        const QJsonObject field = module.value(QStringLiteral("fields")).toArray().at(0).toObject();
        QCOMPARE(autoCode(module, field), QStringLiteral("DJ203107040001"));
        testutil::closeDatabase();
    }

    void invalidTimeReturnsToTheRealClock()
    {
        setNowForTests(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        setNowForTests(QDateTime());
        // The two clock readings happen at slightly different moments, so a few seconds of
        // difference are allowed.
        QVERIFY(qAbs(nowTime().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_MAIN(TestClock)
#include "test_clock.moc"
