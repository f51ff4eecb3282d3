// Bookings on the shipped schema: no technician or room booked twice (live bookings and running clocks, touching
// ends allowed, two connections to one file), bad input refused with nothing stored, the old 时段 text read into
// times, deposits with their money rows, no-shows counted on the member, cancels with a reason.
#include "engine/base/clock.h"
#include "engine/base/transaction.h"
#include "engine/bookings/arrival.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/queueledger.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/enginetestutil.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QtTest>

namespace {

// The day that the fixture data and the clock times hang on; a fixed date keeps expected texts
// such as 03-06 the same whenever the test runs. The raw SQL further down repeats it as text, so
// both must change together.
const QDate kDay(2026, 3, 6);

// days moves the date, so at("14:00", 1) is 2026-03-07 14:00. Empty text gives no valid time, and
// QDateTime then takes midnight, which randomWorkKeepsEveryFigure overwrites.
QDateTime at(const QString &hhmm, int days = 0)
{
    return QDateTime(kDay.addDays(days), QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// Gives the refusals something to hit: room 103 is under repair, T3 is on leave, T8 has left and
// member 2 is frozen, while T1, T2, 101 and 102 are free to book. It expects an empty database,
// because the ledger rows and request() name the members by the ids 1 and 2 that the insert order
// gives.
void seedFixture()
{
    testutil::seedRooms({QStringLiteral("101"), QStringLiteral("102")}, QStringLiteral("双人间"));
    testutil::seedRooms({QStringLiteral("103")}, QString(), QStringLiteral("维修"));
    testutil::seedServices({{QStringLiteral("全身推拿"), 128, 60}});
    testutil::seedTechs(kDay, {{QStringLiteral("T1")},
                               {QStringLiteral("T2")},
                               {QStringLiteral("T3")},
                               {QStringLiteral("T8"), QStringLiteral("已离职")}});
    // Has to follow seedTechs: an UPDATE can only change a row that is already there.
    execSql(QStringLiteral("UPDATE m_tech_sched SET f_status='请假' WHERE f_name='T3'"));
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                           "('HY1','张美玲','13800001111',500,'正常'),('HY2','李冻结','13800002222',500,'冻结')"));
    // The balances' opening rows, so that every balance is its ledger.
    execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_member,f_kind,f_amount,f_balance,f_member_id) VALUES"
                           "('QC1','张美玲 / HY1','期初',500,500,1),('QC2','李冻结 / HY2','期初',500,500,2)"));
}

// Builds a visit of one service for member 1; tests change it or add to it before booking. An
// empty tech or room means that none is asked for. Times are passed on unchecked, so a request
// that ends before it starts reaches the engine as it is.
BookingRequest request(const QString &tech, const QString &room, const QString &from, const QString &to)
{
    BookingRequest r;
    r.customer = QStringLiteral("张美玲");
    r.phone = QStringLiteral("13800001111");
    r.memberId = 1;
    BookingItem item;
    item.service = QStringLiteral("全身推拿");
    item.tech = tech;
    item.room = room;
    item.start = at(from);
    item.end = at(to);
    item.price = 128;
    r.items << item;
    return r;
}

// Row counts of what a booking writes, and the log.
QString counts()
{
    // Text such as 1/0/2/3 is taken before a call and compared after it, so one comparison shows
    // that a refusal added no row to these tables. Rows changed in place do not show.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings")))
        .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")))
        .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log")))
        .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")));
}

// Every balance is the sum of its ledger rows, and every member's no-show count their visits that were no-shows.
void checkFigures()
{
    // COALESCE lets a member without ledger rows count as 0, and ROUND keeps the noise of added
    // doubles out. A QCOMPARE that fails in this helper records the failure and leaves only the
    // helper; the calling test runs on.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers c WHERE ROUND(c.f_balance,2)<>(SELECT "
                                     "ROUND(COALESCE(SUM(f_amount),0),2) FROM m_fx_balance_log l WHERE "
                                     "l.f_member_id=c.id)")),
             0);
    // Only the visit's first booking has an id equal to its party id, so a visit of several
    // services counts as one no-show.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers c WHERE COALESCE(c.f_no_show,0)<>(SELECT "
                                     "COUNT(*) FROM m_bookings b WHERE b.f_member_id=c.id AND b.f_status='爽约' AND "
                                     "b.id=b.f_party_id)")),
             0);
    // A deposit is held, or its lines are an order's, or it was given back or kept: never lost in between.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings b WHERE b.id=b.f_party_id AND "
                                     "b.f_deposit>0 AND (SELECT COUNT(*) FROM m_cashflow c WHERE c.f_booking_id=b.id "
                                     "AND c.f_type='收入')=0")),
             0);
}

} // namespace

// Runs each case on a newly opened database, with the time set by hand to 09:00 on kDay. The tests
// book through the engine, set the clock to another time where a rule depends on it, and then read
// the tables directly: counts() shows that a refusal stored nothing, and checkFigures() that money
// and no-shows still add up.
class TestBookings : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setNowForTests(at(QStringLiteral("09:00")));
        seedFixture();
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        // The database has to be closed before dir goes, since deleting dir removes the folder
        // that holds its file.
        testutil::closeDatabase();
        delete dir;
        dir = nullptr;
    }

    void overlapIsRefusedNamingTheClash_data()
    {
        QTest::addColumn<QString>("tech");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("refusal"); // a part of the refusal, empty when booked
        // Stored: T1 in 101 from 14:00 to 15:00.
        QTest::newRow("same technician inside") << "T1"
                                                << "102"
                                                << "14:30"
                                                << "15:30"
                                                << "技师 T1 在 03-06 14:00–15:00";
        // No room is given, so only the technician can clash; the new time encloses the stored one
        // instead of starting inside it.
        QTest::newRow("same technician around") << "T1"
                                                << ""
                                                << "13:00"
                                                << "16:00"
                                                << "已有预约 YY";
        // One shared minute, 14:00 to 14:01, is enough for a clash.
        QTest::newRow("same room") << "T2"
                                   << "101"
                                   << "13:30"
                                   << "14:01"
                                   << "包间 101 在 03-06 14:00–15:00";
        // Same technician and same room, but 13:00–14:00 ends at the moment the stored booking
        // begins, so they share no time.
        QTest::newRow("ends touching before") << "T1"
                                              << "101"
                                              << "13:00"
                                              << "14:00"
                                              << "";
        QTest::newRow("starts touching after") << "T1"
                                               << "101"
                                               << "15:00"
                                               << "16:00"
                                               << "";
        QTest::newRow("another technician and room") << "T2"
                                                     << "102"
                                                     << "14:00"
                                                     << "15:00"
                                                     << "";
    }
    void overlapIsRefusedNamingTheClash()
    {
        QFETCH(QString, tech);
        QFETCH(QString, room);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, refusal);
        QVERIFY(createBooking(request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"),
                                      QStringLiteral("15:00")))
                    .ok());
        const QString before = counts();
        const BookingOutcome outcome = createBooking(request(tech, room, from, to));
        if (refusal.isEmpty()) {
            QVERIFY2(outcome.ok(), qPrintable(outcome.text));
            return;
        }
        QCOMPARE(outcome.kind, BookingOutcome::Refused);
        QVERIFY2(outcome.text.contains(refusal), qPrintable(outcome.text));
        QVERIFY2(outcome.text.contains(QStringLiteral("张美玲")), qPrintable(outcome.text));
        QCOMPARE(counts(), before);
    }

    // A slot is held by live bookings and by running clocks. The first half books the same slot
    // again after a cancel; the second starts a real clock and tries the technician and the room
    // against it one at a time.
    void aCancelledBookingFreesItsSlotAndARunningClockHoldsIt()
    {
        const BookingOutcome first = createBooking(
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00")));
        QVERIFY(cancelBooking(first.id, QStringLiteral("改天再来")).ok());
        QVERIFY(createBooking(request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"),
                                      QStringLiteral("15:00")))
                    .ok());
        // T2 serves in 102 from 13:30 to 14:30.
        setNowForTests(at(QStringLiteral("13:30")));
        StartRequest start;
        start.room = QStringLiteral("102");
        start.tech = QStringLiteral("T2");
        start.member = QStringLiteral("王");
        start.service = QStringLiteral("全身推拿");
        start.price = 128;
        start.minutes = 60;
        QCOMPARE(startClock(start), QString());
        // No room is asked for, so T2 alone can clash: the clock runs to 14:30 and this starts at
        // 14:00.
        BookingOutcome clash =
            createBooking(request(QStringLiteral("T2"), QString(), QStringLiteral("14:00"), QStringLiteral("15:00")));
        QVERIFY2(clash.text.contains(QStringLiteral("技师 T2 正在上钟（102")), qPrintable(clash.text));
        clash =
            createBooking(request(QString(), QStringLiteral("102"), QStringLiteral("14:15"), QStringLiteral("15:00")));
        QVERIFY2(clash.text.contains(QStringLiteral("包间 102 正在上钟")), qPrintable(clash.text));
        // Starts exactly at 14:30, when the sixty minutes from 13:30 are over, so touching is
        // allowed for clocks too.
        QVERIFY(
            createBooking(request(QStringLiteral("T2"), QString(), QStringLiteral("14:30"), QStringLiteral("15:30")))
                .ok());
    }

    void badInputStoresNothing_data()
    {
        QTest::addColumn<QString>("tech");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("end before start") << "T1"
                                          << "101"
                                          << "15:00"
                                          << "14:00"
                                          << "必须晚于开始时间";
        QTest::newRow("no length") << "T1"
                                   << "101"
                                   << "15:00"
                                   << "15:00"
                                   << "必须晚于开始时间";
        QTest::newRow("technician on leave") << "T3"
                                             << "101"
                                             << "15:00"
                                             << "16:00"
                                             << "技师 T3 在 2026-03-06 请假";
        QTest::newRow("technician left") << "T8"
                                         << "101"
                                         << "15:00"
                                         << "16:00"
                                         << "技师 T8 已离职";
        QTest::newRow("room under repair") << "T1"
                                           << "103"
                                           << "15:00"
                                           << "16:00"
                                           << "包间 103 正在维修";
        QTest::newRow("no such room") << "T1"
                                      << "999"
                                      << "15:00"
                                      << "16:00"
                                      << "找不到包间：999";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "15:00"
                                 << "16:00"
                                 << "请选择技师或包间";
    }
    // The kind has to be Refused and not Ask, which is kept for cases the desk may agree to. The
    // counts include the log, so a refusal writes no log row either.
    void badInputStoresNothing()
    {
        QFETCH(QString, tech);
        QFETCH(QString, room);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, refusal);
        const QString before = counts();
        const BookingOutcome outcome = createBooking(request(tech, room, from, to));
        QCOMPARE(outcome.kind, BookingOutcome::Refused);
        QVERIFY2(outcome.text.contains(refusal), qPrintable(outcome.text));
        QCOMPARE(counts(), before);
    }

    // 22:30–23:30 runs half an hour past closing. The first call only asks and writes nothing; the
    // same request sent again with agreed set is then booked.
    void outsideTheOpeningHoursIsAskedFirst()
    {
        BookingRequest late =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("22:30"), QStringLiteral("23:30"));
        const QString before = counts();
        const BookingOutcome asked = createBooking(late);
        QCOMPARE(asked.kind, BookingOutcome::Ask);
        QVERIFY2(asked.text.contains(QStringLiteral("不在营业时间 10:00–23:00 内")), qPrintable(asked.text));
        QCOMPARE(counts(), before);
        late.agreed = true;
        QVERIFY(createBooking(late).ok());
    }

    // Plays two desks in one thread by switching which connection DB() refers to, so the calls
    // follow one another and do not race. The second desk books, then the first asks for an
    // overlapping time and has to see the other's row. Last comes a raw insert that only the
    // table's own trigger can stop.
    void twoConnectionsBookingOneSlotOneWins()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("opens the file a second time; the server's terminals have their own tests");
        // The second desk: its own connection to the same file.
        const QString path = DB().databaseName();
        QSqlDatabase desk = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("desk2"));
        desk.setDatabaseName(path);
        QVERIFY(desk.open());
        // Keeps the first connection's handle, since the next assignment to DB() replaces it and
        // it has to be put back afterwards.
        QSqlDatabase mine = DB();
        // Both look: the slot is free for both.
        QCOMPARE(bookingClash(QStringLiteral("T1"), QStringLiteral("101"), at(QStringLiteral("14:00")),
                              at(QStringLiteral("15:00"))),
                 QString());
        DB() = desk;
        const BookingOutcome won = createBooking(
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00")));
        DB() = mine;
        QVERIFY2(won.ok(), qPrintable(won.text));
        // Another room but the same technician, with half an hour of overlap, so only the row
        // written over the other connection can cause the refusal.
        const BookingOutcome told = createBooking(
            request(QStringLiteral("T1"), QStringLiteral("102"), QStringLiteral("14:30"), QStringLiteral("15:30")));
        QCOMPARE(told.kind, BookingOutcome::Refused);
        QVERIFY2(told.text.contains(loadBooking(won.id).no), qPrintable(told.text));
        // A program writing the table past the engine is stopped by the table's own guard.
        {
            // Lives in its own block so that the query is gone before the connection is closed and
            // removed.
            QSqlQuery raw(desk);
            QVERIFY(!raw.exec(QStringLiteral("INSERT INTO m_bookings(f_no,f_customer,f_service,f_tech,f_room,f_status,"
                                             "f_start_at,f_end_at) VALUES('X','某','全身推拿','T1','','预约',"
                                             "'2026-03-06 14:59:00','2026-03-06 16:00:00')")));
            // Tells a stop by the trigger from other failures, such as a wrong column name, that
            // would make exec return false too.
            QCOMPARE(classifySqlError(raw.lastError()), SqlFailure::Trigger);
        }
        desk.close();
        // removeDatabase wants no handle left on the connection, so this one is emptied first.
        desk = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("desk2"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings")), 1);
    }

    // a holds T1 and 101 from 14:00, b holds T2 and 102 from 15:00, so they meet only when one is
    // moved. Each move is tested against the other booking's time and room, and a refused one has
    // to leave the booking where it was.
    void movingAndStretching()
    {
        const int a = createBooking(request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"),
                                            QStringLiteral("15:00")))
                          .id;
        const int b = createBooking(request(QStringLiteral("T2"), QStringLiteral("102"), QStringLiteral("15:00"),
                                            QStringLiteral("16:00")))
                          .id;
        // Stretching over itself is no clash; onto another's room is.
        QVERIFY(rescheduleBooking(a, at(QStringLiteral("14:00")), at(QStringLiteral("15:30"))).ok());
        // a now ends at 15:30, so 15:00 in room 101 is half an hour too early; from 15:30 the same
        // move works below.
        const BookingOutcome moved = rescheduleBooking(b, at(QStringLiteral("15:00")), at(QStringLiteral("16:00")),
                                                       QString(), QStringLiteral("101"));
        QVERIFY2(moved.text.contains(QStringLiteral("包间 101")), qPrintable(moved.text));
        QCOMPARE(loadBooking(b).room, QStringLiteral("102"));
        QVERIFY(rescheduleBooking(b, at(QStringLiteral("15:30")), at(QStringLiteral("16:30")), QString(),
                                  QStringLiteral("101"))
                    .ok());
        QCOMPARE(loadBooking(b).start, at(QStringLiteral("15:30")));
        const BookingOutcome backwards = rescheduleBooking(a, at(QStringLiteral("15:00")), at(QStringLiteral("14:00")));
        QVERIFY(backwards.text.contains(QStringLiteral("必须晚于开始时间")));
    }

    void oldSlotTextIsRead_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("times"); // "HH:mm-HH:mm", empty when unreadable
        QTest::newRow("range") << "14:00-15:30" << 0 << "14:00-15:30";
        QTest::newRow("wide colons and tilde") << "14：00～15：30" << 0 << "14:00-15:30";
        // The text has no end, so the duration gives it: 19:30 plus 90 minutes is 21:00.
        QTest::newRow("start and duration") << "19:30" << 90 << "19:30-21:00";
        // Neither an end nor a duration: one hour is taken.
        QTest::newRow("start alone") << "10:00" << 0 << "10:00-11:00";
        QTest::newRow("afternoon half") << "下午2点半" << 60 << "14:30-15:30";
        QTest::newRow("hours") << "14点-16点" << 0 << "14:00-16:00";
        // The word for evening counts for both hours, so 7 and 9 become 19:00 and 21:00.
        QTest::newRow("evening to") << "晚上7点至9点" << 0 << "19:00-21:00";
        // Not read as running past midnight; an end before its start makes the text unreadable.
        QTest::newRow("backwards") << "16:00-15:00" << 0 << "";
        QTest::newRow("words") << "随时" << 60 << "";
        QTest::newRow("no such hour") << "25:00" << 60 << "";
    }
    void oldSlotTextIsRead()
    {
        QFETCH(QString, slot);
        QFETCH(int, minutes);
        QFETCH(QString, times);
        const SlotTimes read = readSlot(kDay, slot, minutes);
        const QString got = read.start.isValid() ? read.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                                                       read.end.toString(QStringLiteral("HH:mm"))
                                                 : QString();
        QCOMPARE(got, times);
    }

    // Stores three old rows with text and no times: one that can be read, one that cannot, and one
    // that can be read but would clash with the first. The migration sets times on the first and
    // leaves the others listed for the desk to see.
    void theMigrationKeepsWhatItCannotRead()
    {
        execSql(QStringLiteral("INSERT INTO m_bookings(f_appoint_date,f_slot,f_customer,f_service,f_tech,f_status,"
                               "f_duration) VALUES('2026-03-07','14:00-15:00','甲','全身推拿','T1','预约',60),"
                               "('2026-03-07','下午两点','乙','全身推拿','T2','预约',60),"
                               "('2026-03-07','14:30','丙','全身推拿','T1','预约',60)"));
        SqlTransaction txn;
        QVERIFY(migrateBookingSlots());
        QVERIFY(txn.commit());
        QCOMPARE(loadBooking(1).start, at(QStringLiteral("14:00"), 1));
        QCOMPARE(loadBooking(1).end, at(QStringLiteral("15:00"), 1));
        QCOMPARE(loadBooking(1).partyId, 1);
        QVERIFY(!loadBooking(1).no.isEmpty());
        // Unreadable text, and a time that would double-book T1, stay text and are listed.
        QStringList listed;
        // 乙's hour is written as a character and not as a digit. 丙 has 14:30 and 60 minutes, which
        // would put T1 in two places from 14:30 to 15:00.
        for (const BookingView &v : unreadableSlots())
            listed << v.customer;
        QCOMPARE(listed, QStringList({QStringLiteral("乙"), QStringLiteral("丙")}));
    }

    // The rule applies only once it is late: an early cancel gives the deposit back even under 没收.
    // balance is member 1's afterwards, from an opening 500: it falls to 450 where a card deposit
    // of 50 is kept and is 500 in the other rows. outLines counts the 支出 rows, one when money went
    // back and none when it was kept.
    void depositsMoveMoneyAndComeBackByTheRule_data()
    {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("end"); // cancel-early, cancel-late, noshow
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("outLines");
        QTest::newRow("cash, early cancel") << "现金"
                                            << "没收"
                                            << "cancel-early"
                                            << "已退还" << 500.0 << 1;
        QTest::newRow("cash, late cancel kept") << "现金"
                                                << "没收"
                                                << "cancel-late"
                                                << "已没收" << 500.0 << 0;
        QTest::newRow("cash, late cancel returned") << "微信"
                                                    << "退还"
                                                    << "cancel-late"
                                                    << "已退还" << 500.0 << 1;
        QTest::newRow("card, no-show kept") << "会员卡余额"
                                            << "没收"
                                            << "noshow"
                                            << "已没收" << 450.0 << 0;
        QTest::newRow("card, no-show returned") << "会员卡余额"
                                                << "退还"
                                                << "noshow"
                                                << "已退还" << 500.0 << 1;
        QTest::newRow("card, early cancel") << "会员卡余额"
                                            << "没收"
                                            << "cancel-early"
                                            << "已退还" << 500.0 << 1;
    }
    void depositsMoveMoneyAndComeBackByTheRule()
    {
        QFETCH(QString, pay);
        QFETCH(QString, rule);
        QFETCH(QString, end);
        QFETCH(QString, state);
        QFETCH(double, balance);
        QFETCH(int, outLines);
        setCfg(QStringLiteral("booking_deposit_rule"), rule);
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        r.deposit = 50;
        r.depositPay = pay;
        const BookingOutcome made = createBooking(r);
        QVERIFY2(made.ok(), qPrintable(made.text));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_booking_id=%1 AND f_type='收入' AND "
                                         "f_amount=50 AND f_item='预约定金'")
                              .arg(made.id)),
                 1);
        checkFigures();
        BookingOutcome ended;
        if (end == QStringLiteral("noshow")) {
            QVERIFY(markNoShow(made.id).kind == BookingOutcome::Refused); // not yet begun
            setNowForTests(at(QStringLiteral("14:20")));
            ended = markNoShow(made.id, QStringLiteral("电话未接"));
        } else {
            // 13:00 is one hour before the start and counts as late; 09:30 is four and a half
            // hours before and counts as early.
            setNowForTests(
                at(end == QStringLiteral("cancel-late") ? QStringLiteral("13:00") : QStringLiteral("09:30")));
            // A reason of blanks is refused and leaves the booking live, since the next line
            // cancels it for real.
            QVERIFY(cancelBooking(made.id, QStringLiteral(" ")).text.contains(QStringLiteral("请填写取消原因")));
            ended = cancelBooking(made.id, QStringLiteral("改天再来"));
        }
        QVERIFY2(ended.ok(), qPrintable(ended.text));
        QCOMPARE(loadBooking(made.id).depositState, state);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=1"))), balance);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_booking_id=%1 AND f_type='支出' AND "
                                         "f_amount=50")
                              .arg(made.id)),
                 outLines);
        checkFigures();
        // An ended visit cannot end again, or a returned deposit could be paid out twice.
        QCOMPARE(cancelBooking(made.id, QStringLiteral("再取消")).kind, BookingOutcome::Refused);
    }

    void depositRefusals_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("negative") << 1 << -5.0 << "现金"
                                  << "定金不能为负数";
        QTest::newRow("no pay type") << 1 << 50.0 << ""
                                     << "请选择定金的支付方式";
        // On account gets the same refusal as no pay type at all: a deposit has to be paid at
        // once.
        QTest::newRow("on account") << 1 << 50.0 << "挂账"
                                    << "请选择定金的支付方式";
        QTest::newRow("card without member") << 0 << 50.0 << "会员卡余额"
                                             << "请先选择会员";
        QTest::newRow("card short") << 1 << 500.01 << "会员卡余额"
                                    << "余额不足";
        // Member 2 also has 500, so the money would do and only the frozen state stands in the
        // way.
        QTest::newRow("card frozen") << 2 << 50.0 << "会员卡余额"
                                     << "不是正常状态";
    }
    // The slot itself is free and valid, so the deposit alone causes the refusal. The unchanged
    // counts show that the booking falls with it: no booking is stored without the deposit it
    // asked for.
    void depositRefusals()
    {
        QFETCH(int, member);
        QFETCH(double, amount);
        QFETCH(QString, pay);
        QFETCH(QString, refusal);
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        r.memberId = member;
        r.deposit = amount;
        r.depositPay = pay;
        const QString before = counts();
        const BookingOutcome outcome = createBooking(r);
        QVERIFY2(outcome.text.contains(refusal), qPrintable(outcome.text));
        QCOMPARE(counts(), before);
    }

    // Two technicians serve one after the other in room 101, 14:00 to 15:00 and 15:00 to 16:00.
    // The bookings are rows of their own, tied by the first one's id as party id.
    void aVisitOfTwoServicesEndsTogether()
    {
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        BookingItem second = r.items.first();
        second.tech = QStringLiteral("T2");
        second.start = at(QStringLiteral("15:00"));
        second.end = at(QStringLiteral("16:00"));
        r.items << second;
        const BookingOutcome made = createBooking(r);
        QVERIFY(made.ok());
        QCOMPARE(visitOf(made.id).size(), 2);
        QCOMPARE(visitOf(made.id).at(1).partyId, made.id);
        setNowForTests(at(QStringLiteral("14:30")));
        // Marked through the second booking, whose own time has not come at 14:30: what counts is
        // the visit, which began at 14:00.
        QVERIFY(markNoShow(visitOf(made.id).at(1).id).ok());
        for (const BookingView &v : visitOf(made.id))
            QCOMPARE(v.status, QStringLiteral("爽约"));
        // One visit is one no-show, even with two rows marked 爽约.
        QCOMPARE(countSql(QStringLiteral("SELECT f_no_show FROM m_customers WHERE id=1")), 1);
        checkFigures();
    }

    // Sixty rounds from a fixed seed, so a failure comes back on the next run. About half the
    // draws try to book, a quarter cancel and a quarter mark a no-show; refusals are welcome,
    // since only the figures count.
    void randomWorkKeepsEveryFigure()
    {
        QRandomGenerator random(7);
        const QStringList techs = {QStringLiteral("T1"), QStringLiteral("T2")};
        const QStringList pays = {QStringLiteral("现金"), QStringLiteral("会员卡余额"), QString()};
        for (int i = 0; i < 60; ++i) {
            // Each round moves the clock seven minutes on, from 09:00 to 15:53, so bookings pass
            // from not yet begun to begun while the loop runs.
            setNowForTests(at(QStringLiteral("09:00")).addSecs(60LL * i * 7));
            const int kind = random.bounded(4);
            if (kind <= 1) {
                // Quarter hours from 10:00 to 19:45, with a length of 15 to 90 minutes below, so
                // that times of the two technicians can overlap.
                const QDateTime start = at(QStringLiteral("10:00")).addSecs(900LL * random.bounded(40));
                BookingRequest r = request(techs.at(random.bounded(2)), QString(), QString(), QString());
                r.items[0].start = start;
                r.items[0].end = start.addSecs(900LL * (1 + random.bounded(6)));
                r.depositPay = pays.at(random.bounded(3));
                // A deposit without a pay type would be refused, so an empty type goes with 0; the
                // others take 10 to 59.
                r.deposit = r.depositPay.isEmpty() ? 0 : 10 + random.bounded(50);
                r.agreed = true;
                createBooking(r);
            } else {
                // Listed from midnight and not from now, so that bookings already begun can be
                // drawn; only those can become no-shows.
                const QList<BookingView> live = upcomingBookings(at(QStringLiteral("00:00")));
                if (live.isEmpty())
                    continue;
                const BookingView &v = live.at(random.bounded(static_cast<int>(live.size())));
                if (kind == 2)
                    cancelBooking(v.id, QStringLiteral("随机取消"));
                else
                    markNoShow(v.id, QStringLiteral("随机爽约"));
            }
            checkFigures();
        }
        // Makes sure the rounds really produced a no-show and a returned deposit; with everything
        // refused the checks would hold for nothing.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings WHERE f_status='爽约'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item='退还定金'")) > 0);
    }

    // Follows one booking from deposit to paid order. One arrival call starts the clock, takes the
    // room, writes the queue event, opens the order and moves the deposit to it, so a refusal must
    // leave none of these behind.
    void arrivalStartsTheBookedClockAndTheDepositPaysFirst()
    {
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        r.deposit = 50;
        r.depositPay = QStringLiteral("现金");
        const int id = createBooking(r).id;
        QVERIFY(id > 0);
        // Another day's booking does not arrive today.
        setNowForTests(at(QStringLiteral("14:05"), -1));
        QVERIFY(arriveBooking(id).text.contains(QStringLiteral("不是今天")));
        // The room taken by hand: nothing of the arrival is written.
        setNowForTests(at(QStringLiteral("14:05")));
        execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='维修' WHERE f_room='101'"));
        const QString before = counts();
        const BookingOutcome refused = arriveBooking(id);
        QCOMPARE(refused.kind, BookingOutcome::Refused);
        QVERIFY2(refused.text.contains(QStringLiteral("维修")), qPrintable(refused.text));
        QCOMPARE(counts(), before);
        // counts() leaves out m_orders, so an order left behind is looked for here.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
        execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='空闲' WHERE f_room='101'"));

        const BookingOutcome arrived = arriveBooking(id);
        QVERIFY2(arrived.ok(), qPrintable(arrived.text));
        // The id of an arrival is the order's, while that of a new booking is the booking's.
        const int order = arrived.id;
        QCOMPARE(loadBooking(id).status, QStringLiteral("已到店"));
        QCOMPARE(loadBooking(id).orderId, order);
        QCOMPARE(loadBooking(id).depositState, QStringLiteral("已抵扣"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_order_id=%1 AND f_room='101' AND "
                                         "f_tech='T1' AND f_state='进行中' AND f_clock_type='点钟'")
                              .arg(order)),
                 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='101'")),
                 QStringLiteral("使用中"));
        QCOMPARE(queueEvents(kDay).last().reason, QStringLiteral("预约"));
        // The deposit is the order's first payment: the checkout takes the rest.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_order_id=%1").arg(order)), 1);
        setNowForTests(at(QStringLiteral("15:05")));
        QCOMPARE(checkoutRoom(QStringLiteral("101"), order, QStringLiteral("微信")), QString());
        // 50 from the deposit and 78 at the checkout make the price of 128; the 微信 row checked
        // next is the 78.
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_order_id=%1 AND "
                                             "f_type='收入'")
                                  .arg(order))),
                 128.0);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_order_id=%1 AND "
                                             "f_pay_type='微信'")
                                  .arg(order))),
                 78.0);
        QCOMPARE(arriveBooking(id).kind, BookingOutcome::Refused);
        checkFigures();
    }

    // Rows written past the engine (an import, an older program) carry no visit: their party is 0 or empty.
    void theTableGuardsRowsOfNoVisit_data()
    {
        QTest::addColumn<QString>("party");
        QTest::newRow("party 0") << "0";
        QTest::newRow("no party") << "NULL";
    }
    // Both rows carry the same party, 0 or NULL, but that must not make them parts of one visit:
    // they are separate bookings for one room at one time, and the second has to be stopped.
    void theTableGuardsRowsOfNoVisit()
    {
        QFETCH(QString, party);
        // The party goes in without quotes so that NULL stays NULL and does not become text.
        const QString insert = QStringLiteral("INSERT INTO m_bookings(f_no,f_customer,f_service,f_tech,f_room,f_status,"
                                              "f_start_at,f_end_at,f_party_id) VALUES('%1','某','全身推拿','%2','101',"
                                              "'预约','2026-03-06 14:00:00','2026-03-06 15:00:00',%3)");
        QVERIFY(execSql(insert.arg(QStringLiteral("A"), QStringLiteral("T1"), party)));
        testutil::WarningCatcher catcher;
        // Only the number and the technician differ; the room and the hour are those of the first
        // row, so the room is what clashes.
        QVERIFY(!execSql(insert.arg(QStringLiteral("B"), QStringLiteral("T2"), party)));
        QCOMPARE(classifySqlError(lastSqlError()), SqlFailure::Trigger);
        // The engine sees the row without a visit too, not only the trigger: 14:30 falls into its
        // hour in 101.
        QVERIFY(createBooking(request(QStringLiteral("T2"), QStringLiteral("101"), QStringLiteral("14:30"),
                                      QStringLiteral("15:30")))
                    .text.contains(QStringLiteral("包间 101")));
    }

    // Deleting a booking whose deposit was taken would leave its money rows naming nothing.
    void aBookingWithDepositMoneyIsNotDeleted()
    {
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        r.deposit = 30;
        r.depositPay = QStringLiteral("现金");
        const int paid = createBooking(r).id;
        const int free = createBooking(request(QStringLiteral("T2"), QStringLiteral("102"), QStringLiteral("14:00"),
                                               QStringLiteral("15:00")))
                             .id;
        const QJsonObject bookings = findModule(QStringLiteral("bookings"));
        // The refusal hangs on the deposit: free, the booking without one, is deleted by the same
        // call below.
        const Outcome refused = deleteRecord(bookings, paid);
        QCOMPARE(refused.kind, Outcome::Refused);
        QVERIFY2(refused.text.contains(QStringLiteral("定金")), qPrintable(refused.text));
        QCOMPARE(loadBooking(paid).id, paid);
        QCOMPARE(deleteRecord(bookings, free).kind, Outcome::Done);
        QCOMPARE(loadBooking(free).id, 0);
    }

    // Two services one after another: the first starts at arrival, the second arrives when its time comes.
    void aVisitInSequenceArrivesServiceByService()
    {
        BookingRequest r =
            request(QStringLiteral("T1"), QStringLiteral("101"), QStringLiteral("14:00"), QStringLiteral("15:00"));
        BookingItem second = r.items.first();
        second.start = at(QStringLiteral("15:00"));
        second.end = at(QStringLiteral("16:00"));
        r.items << second;
        const int id = createBooking(r).id;
        const int later = visitOf(id).at(1).id;
        setNowForTests(at(QStringLiteral("14:00")));
        QVERIFY(arriveBooking(id).ok());
        QCOMPARE(loadBooking(id).status, QStringLiteral("已到店"));
        QCOMPARE(loadBooking(later).status, QStringLiteral("预约"));
        setNowForTests(at(QStringLiteral("15:00")));
        // The room is in use by the first service; its clock is ended and the cleaning finished
        // before the second service starts there.
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        QCOMPARE(finishCleaning(QStringLiteral("101")), QString());
        // Called with the first booking's id again; it stands for the visit, and the booking still
        // waiting is the one that arrives.
        QVERIFY(arriveBooking(id).ok());
        QCOMPARE(loadBooking(later).status, QStringLiteral("已到店"));
        QVERIFY(loadBooking(later).orderId > 0);
        QCOMPARE(arriveBooking(id).kind, BookingOutcome::Refused);
    }
};

QTEST_GUILESS_MAIN(TestBookings)
#include "test_bookings.moc"
