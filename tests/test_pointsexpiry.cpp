// Points expire by the shop's validity: what a member earned before the cutoff and has not spent since (the
// oldest points go first) leaves with one 过期 row, the points stay equal to their ledger, a second run finds
// nothing, and the day close and the start run it.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/points.h"
#include "engine/desk/dayclose.h"

#include <QtTest>

using namespace billtest;

namespace {

// "yyyy-MM-dd:points" rows of the member's ledger, the points set to their sum.
void seedLedger(const QStringList &rows)
{
    for (const QString &row : rows) {
        // The date has no colon, so the sign stays with the points: 2025-02-01:-30 splits into the
        // day and -30.
        const QString day = row.section(QLatin1Char(':'), 0, 0);
        const int points = row.section(QLatin1Char(':'), 1).toInt();
        // The sign picks the kind, 获得 for a gain and 消费 for the rest. The balance is written as 0
        // in each row, so these tests cannot rely on it.
        execBound(QStringLiteral("INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,f_member_id) "
                                 "VALUES(?,'张美玲 / HY001',?,?,0,?)"),
                  {day, points > 0 ? QStringLiteral("获得") : QStringLiteral("消费"), points, memberId()});
    }
    // Run after the inserts, so points and rows agree before anything expires. It covers all
    // customers, and one without rows gets 0.
    execSql(QStringLiteral("UPDATE m_customers SET f_points=(SELECT COALESCE(SUM(f_points),0) FROM m_points_log WHERE "
                           "f_member_id=m_customers.id)"));
}

int points()
{
    return countSql(QStringLiteral("SELECT CAST(f_points AS INTEGER) FROM m_customers WHERE id=%1").arg(memberId()));
}

// Counts across all members, which works because the rows seeded here belong to one.
int expiredRows()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_kind='过期'"));
}

// Fixes the clock at ten in the morning and sets the validity in months, where 0 switches expiry
// off. Both must be in place before the run that is tested.
void on(const QDate &day, int months)
{
    setNowForTests(QDateTime(day, QTime(10, 0)));
    setCfg(QStringLiteral("points_valid_months"), QString::number(months));
}

} // namespace

// Writes a member's ledger by hand, fixes the day and looks at what expiry takes. The first two
// tests call expirePoints directly, the others reach it by closing a day and by opening the
// database again. Since the cutoff follows the clock, moving the fixed day forward stands for time
// passing.
class TestPointsExpiry : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup()
    {
        // The fixed day belongs to the process, not to the shop, and would reach the next test.
        setNowForTests(QDateTime());
        shop.reset();
    }

    void theOldestUnspentPointsExpire_data()
    {
        QTest::addColumn<QStringList>("ledger");
        QTest::addColumn<int>("months");
        QTest::addColumn<int>("expired");
        const QStringList earned{QStringLiteral("2025-01-10:100"), QStringLiteral("2025-06-01:50")};
        // On 2026-03-01 with 12 months the cutoff is 2025-03-01.
        QTest::newRow("nothing spent") << earned << 12 << 100;
        // 100 less 30 leaves 70 to expire. The February row is added after the June one, so the
        // rows are not in order of date.
        QTest::newRow("spending takes the oldest first")
            << earned + QStringList{QStringLiteral("2025-02-01:-30")} << 12 << 70;
        // The 80 spent in December still come off the January points, so 20 are left to expire.
        QTest::newRow("spent after the cutoff counts too")
            << earned + QStringList{QStringLiteral("2025-12-01:-80")} << 12 << 20;
        // 120 use up the 100 of January and 20 of the June points, so nothing old is left.
        QTest::newRow("more spent than the old points")
            << earned + QStringList{QStringLiteral("2025-08-01:-120")} << 12 << 0;
        // Six months back is 2025-09-01. Both gains lie before it, 100 + 50.
        QTest::newRow("a shorter validity reaches the later points") << earned << 6 << 150;
        QTest::newRow("the setting off") << earned << 0 << 0;
    }
    void theOldestUnspentPointsExpire()
    {
        QFETCH(QStringList, ledger);
        QFETCH(int, months);
        QFETCH(int, expired);
        seedLedger(ledger);
        const int before = points();
        on(QDate(2026, 3, 1), months);
        const BillOutcome first = expirePoints();
        QVERIFY2(first.ok(), qPrintable(first.text));
        QCOMPARE(before - points(), expired);
        // One row covers the whole run even when two gains expire together, and a run that takes
        // nothing writes none.
        QCOMPARE(expiredRows(), expired > 0 ? 1 : 0);
        QCOMPARE(pointsMismatches(), QStringList());
        if (expired > 0) {
            QCOMPARE(scalar(QStringLiteral("SELECT f_points FROM m_points_log WHERE f_kind='过期'")),
                     QString::number(-expired));
            QVERIFY(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='积分过期'"))
                        .contains(QString::number(expired)));
        }
        // Again the same day, and the next: nothing more.
        QVERIFY(expirePoints().ok());
        // The cutoff moves on by a day to 2025-03-02, but nothing was earned in between.
        setNowForTests(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        QVERIFY(expirePoints().ok());
        QCOMPARE(before - points(), expired);
        QCOMPARE(expiredRows(), expired > 0 ? 1 : 0);
    }

    // Later runs take what falls due since, once: with 12 months the 50 of 2025-06-01 go on 2026-06-02.
    void laterPointsExpireWhenTheirDayComes()
    {
        // The 10 spent in February come off the oldest 100, so 90 expire at first and 50 + 40 = 90
        // stay.
        seedLedger({QStringLiteral("2025-01-10:100"), QStringLiteral("2025-06-01:50"), QStringLiteral("2026-01-05:40"),
                    QStringLiteral("2026-02-01:-10")});
        on(QDate(2026, 3, 1), 12);
        QVERIFY(expirePoints().ok());
        QCOMPARE(points(), 90);
        // The cutoff is now 2025-06-01 itself. Points earned on that day are not before it and
        // stay one day longer.
        setNowForTests(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
        QVERIFY(expirePoints().ok());
        QCOMPARE(points(), 90);
        // The 90 that expired in March count as used up, just like the 10 spent. Of the 150 earned
        // before the cutoff 50 are left, so those go and 40 remain.
        setNowForTests(QDateTime(QDate(2026, 6, 2), QTime(10, 0)));
        QVERIFY(expirePoints().ok());
        QCOMPARE(points(), 40);
        QCOMPARE(expiredRows(), 2);
        QCOMPARE(pointsMismatches(), QStringList());
    }

    void theDayCloseRunsIt()
    {
        seedLedger({QStringLiteral("2025-01-10:100")});
        on(QDate(2026, 3, 1), 12);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
        QString error;
        // The day closed is the one before the fixed today. The points of January 2025 are past
        // their twelve months on either day.
        QVERIFY2(closeDay(QDate(2026, 2, 28), &error), qPrintable(error));
        QCOMPARE(points(), 0);
        QCOMPARE(expiredRows(), 1);
    }

    void theStartRunsIt()
    {
        QTemporaryDir own;
        // The database is opened twice on the same directory, the second time standing for a
        // restart of the program.
        testutil::openDatabase(own);
        seedShop();
        seedLedger({QStringLiteral("2025-01-10:100"), QStringLiteral("2025-09-10:20")});
        on(QDate(2026, 3, 1), 12);
        // The first opening came before the rows were there, and seeding them expires nothing, so
        // a row found later comes from the second opening.
        QCOMPARE(expiredRows(), 0);
        testutil::openDatabase(own);
        // The cutoff is 2025-03-01: the 100 of January go, the 20 of September stay.
        QCOMPARE(points(), 20);
        QCOMPARE(expiredRows(), 1);
        QCOMPARE(pointsMismatches(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPointsExpiry)
#include "test_pointsexpiry.moc"
