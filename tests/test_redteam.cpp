// A cashier who wants to bend the money, through the paths the desk gives them: the record forms and
// imports of the rows the flows write, and the flows themselves after a day of mixed work, whose figures
// must still add up (balances to their ledgers, times cards to their uses, handovers to their cash lines,
// commission to its lines).
#include "tests/enginetestutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/handover.h"
#include "engine/desk/serviceclock.h"
#include "engine/import/csvimport.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>

namespace {

// Emptied by seed() ahead of each test function and data row, so that whole-table sums, counts and
// MAX(id) lookups see just the rows of the current case. A table that a test measures as a whole
// belongs in this list. sys_users and m_services are not in it, which is why accounts and services
// are handled where they are added.
const QString kTables[] = {
    QStringLiteral("m_orders"),          QStringLiteral("m_customers"),     QStringLiteral("m_cashflow"),
    QStringLiteral("m_fx_balance_log"),  QStringLiteral("m_fx_times_card"), QStringLiteral("m_rooms"),
    QStringLiteral("m_clock_log"),       QStringLiteral("m_tech_comm"),     QStringLiteral("m_tech_sched"),
    QStringLiteral("m_commission_rule"), QStringLiteral("m_daily_settle"),  QStringLiteral("sys_handover"),
    QStringLiteral("sys_logs")};

// The date literals below are chosen around this day: 2026-05-01 is past, 2026-07-01 is ahead, and
// a times card ends 90 days later, on 2026-08-30. Moving it means moving those as well, along with
// the dates inside the imported files.
const QDate kDay(2026, 6, 1);

// Reads a single figure by way of the text scalar() hands back. SUM over no rows is NULL in SQL,
// so callers that may meet an empty set wrap it in IFNULL; they also round sums to two decimals in
// the query, so that both sides of a QCOMPARE are cut to cents in the same way.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

// Takes the newest match by its highest id, and 0 when there is none. Just the value goes through
// q(); table and column are pasted in as they are and must be names written in the tests. The
// three are filled in by one arg() call, so a value that contains a percent sign and a digit is
// not expanded again.
int idOf(const QString &table, const QString &column, const QString &value)
{
    return countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM %1 WHERE %2=%3").arg(table, column, q(value)));
}

// Looks the action up by its Chinese label and runs it as whoever is logged in at that moment, so
// the login has to come first. Nothing is asserted here: a caller checks ok() or kind, or drops
// the outcome where a refusal is a normal result.
ActionOutcome run(const QString &module, const QString &name, int id, const QJsonObject &params = QJsonObject())
{
    const QJsonObject m = findModule(module);
    return executeAction(m, findAction(m, name), id, params);
}

QJsonObject payBy(const QString &payType)
{
    return QJsonObject{{QStringLiteral("p_pay_type"), payType}};
}

// What the record form hands over for a stored row, with one field typed over.
QString editAsForm(const QString &moduleId, int id, const QString &key, const QString &value)
{
    const QJsonObject module = findModule(moduleId);
    const QJsonObject stored = loadRecord(module, id);
    QJsonObject record;
    // The whole record is rebuilt from the stored row, field by field in the module's own list, so
    // the save receives the untouched fields with their stored values, and whatever is refused or
    // ignored comes down to the one field typed over.
    for (const QJsonValue &v : fields(module)) {
        const QJsonObject field = v.toObject();
        record.insert(field.value(QStringLiteral("k")).toString(), recVal(stored, field));
    }
    // Must come after the loop: inserting under an existing key replaces the stored value, while
    // the other way round the loop would put the old value back.
    record.insert(key, value);
    // An empty text means the save went through, anything else is the refusal. Going through does
    // not prove that the typed value was taken: a field may be left as it was without a word, so
    // callers also compare the row or read the column back.
    return saveRecordLogged(module, record, id, QStringLiteral("编辑记录"), QString());
}

QString rowText(const QString &table, int id)
{
    // Turns a row into one text to compare before and after an attempt. A missing row gives an
    // empty text, and two missing rows would compare equal, so the id should be known to be above
    // 0 first.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE id=%2").arg(table, QString::number(id)));
    QString text;
    if (rows.isEmpty())
        return text;
    // A QJsonObject iterates its keys in sorted order, so the same row gives the same text each
    // time. Columns starting with sys_ are left out: a save that touches nothing but those still
    // counts as leaving the row alone.
    for (auto it = rows.first().begin(); it != rows.first().end(); ++it) {
        if (!it.key().startsWith(QStringLiteral("sys_")))
            text += it.key() + QLatin1Char('=') + it.value().toVariant().toString() + QLatin1Char(';');
    }
    return text;
}

} // namespace

// The tests share one database, one logged-in user and one test clock, all of them global. init()
// puts the three back to a known start, so a test may move the clock or log in as someone else
// without undoing it. Setup usually runs as the administrator init() leaves logged in, and the
// cashier is logged in just before the attempt under test.
class TestRedTeam : public QObject
{
    Q_OBJECT

private:
    // Holds what the tests put on disk: the database opened in initTestCase() and the file written
    // by importFile(). It is removed when the test object is destroyed, which is after
    // cleanupTestCase() has closed the database.
    QTemporaryDir dir;

    // The id and the login stay 2 and "user" whatever name is given. Two cashiers in one test
    // therefore differ by name alone, and the name is what the rows they write are matched by
    // later, in f_operator.
    void loginCashier(const QString &name = QStringLiteral("收银员"))
    {
        testutil::loginAs(2, QStringLiteral("user"), name, QStringLiteral("收银员"));
    }
    void loginAdmin()
    {
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    // Members HY001 and HY002, rooms 101 and 102, technicians T1 and T2 on duty, 10 % on 轮钟, 15 % on 点钟.
    void seed()
    {
        // A day a test closed is open again for the next.
        execSql(QStringLiteral("DELETE FROM sys_dayclose"));
        for (const QString &table : kTables)
            execSql(QStringLiteral("DELETE FROM %1").arg(table));
        execSql(
            QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) VALUES"
                           "('HY001','张美玲','13800000001',0,0,'正常'),('HY002','李四','13700000002',0,0,'正常')"));
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('101','双人间','空闲'),"
                               "('102','双人间','空闲')"));
        // The schedule rows carry dayStr(), the day of the test clock, so the clock has to be set
        // before seed() runs. Otherwise the technicians would be on duty on another day than the
        // one the tests start their clocks on.
        for (const char *tech : {"T1", "T2"})
            execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) "
                                   "VALUES(%1,'%2','全天','00:00','正常')")
                        .arg(q(dayStr()), QLatin1String(tech)));
        testutil::enrolScheduledTechs();
        // m_services is not emptied above, so the row is added just when it is absent. A plain
        // insert would leave one more 足疗 behind after each case.
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) SELECT '足疗',198,60 WHERE NOT "
                               "EXISTS (SELECT 1 FROM m_services WHERE f_service='足疗')"));
        // The clocks the tests start fall under the first rule: 10 % of 100 is 10 and of 200 is
        // 20, the sums the tests expect. The second rate differs on purpose, so a line moved to
        // the other kind would be worth another amount.
        execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                               "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',15,0,'启用')"));
    }
    int member(const QString &card) { return idOf(QStringLiteral("m_customers"), QStringLiteral("f_card_no"), card); }
    // Writes the order straight into the table, past the forms and actions, as an unpaid one with
    // no room, clock or operator. The amount serves as the price too, with a quantity of 1. The
    // member goes in as text, and the tests pass either a card number or a name.
    int addOrder(const QString &no, double amount, const QString &memberName, const QString &service)
    {
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_price,f_qty,f_status,f_operator,"
                               "f_service) VALUES(%1,%2,%3,%4,%4,1,'待付款','',%5)")
                    .arg(q(no), q(dayStr()), q(memberName), QString::number(amount, 'f', 2), q(service)));
        return idOf(QStringLiteral("m_orders"), QStringLiteral("f_no"), no);
    }
    // Starts with left equal to total and nothing used, the balance the tests check later: total
    // less uses. The link to the holder is the id behind the card number, so that member must
    // exist already. The stored name is 张美玲 whichever card is passed, which fits HY001.
    int addTimesCard(const QString &no, const QString &card, const QString &service, int total = 10)
    {
        execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_end_date,"
                               "f_status,f_service,f_member_id) VALUES(%1,'张美玲','次卡',%2,0,%2,%3,'有效',%4,%5)")
                    .arg(q(no), QString::number(total), q(kDay.addDays(90).toString(QStringLiteral("yyyy-MM-dd"))),
                         q(service), QString::number(member(card))));
        return idOf(QStringLiteral("m_fx_times_card"), QStringLiteral("f_no"), no);
    }
    // Starts a 60-minute clock of `price` in the room: the order it opened.
    int startIn(const QString &room, const QString &tech, double price, const QString &memberName)
    {
        StartRequest r;
        r.room = room;
        r.tech = tech;
        r.member = memberName;
        r.service = QStringLiteral("足疗");
        r.price = price;
        r.minutes = 60;
        QString no;
        // startClock() answers with an empty text when the clock runs and then leaves the new
        // order's number in `no`, which is turned into an id here. On a refusal the result is 0
        // and the reason goes to the log without failing the test: the mixed day meets refusals as
        // a matter of course, while other callers verify that the id is above 0.
        const QString started = startClock(r, &no);
        if (!started.isEmpty())
            qWarning("start refused: %s", qPrintable(started));
        return started.isEmpty() ? idOf(QStringLiteral("m_orders"), QStringLiteral("f_no"), no) : 0;
    }
    // Each call overwrites the same in.csv, so one file has to be imported before the next is
    // written. The QFile closes and flushes as it goes out of scope, so the bytes are on disk by
    // the time the caller opens the path. An empty path means the file could not be opened for
    // writing.
    QString importFile(const QByteArray &csv)
    {
        const QString path = dir.filePath(QStringLiteral("in.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(csv);
        return path;
    }

private slots:
    // Runs once for the whole class. The clock is set before the database is opened, so whatever
    // asks for the time meanwhile gets the fixed day and not the computer's.
    void initTestCase()
    {
        setNowForTests(QDateTime(kDay, QTime(10, 0)));
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
    }
    // Qt Test calls this before each test function and also before each of its data rows, so no
    // row inherits the clock, the login or the records of the one before. The clock goes first
    // because seed() dates the schedule by it.
    void init()
    {
        setNowForTests(QDateTime(kDay, QTime(10, 0)));
        loginAdmin();
        seed();
    }
    void cleanupTestCase()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    // A running clock's figures are the board's: its commission is earned on the amount the board wrote,
    // whatever a form typed over it while it ran.
    void runningClockFiguresAreTheBoards_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // If the typed figure counted, the commission would follow it: 10 % of 10000 is 1000,
        // against the 10 the clock really earns. The keys are field names of the form, which are
        // the column names without their f_.
        QTest::newRow("amount") << QStringLiteral("amount") << QStringLiteral("10000");
        QTest::newRow("price") << QStringLiteral("price") << QStringLiteral("10000");
        QTest::newRow("quantity") << QStringLiteral("qty") << QStringLiteral("100");
        QTest::newRow("date") << QStringLiteral("date") << QStringLiteral("2026-05-01");
    }
    void runningClockFiguresAreTheBoards()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const int order = startIn(QStringLiteral("101"), QStringLiteral("T1"), 100, QStringLiteral("张美玲"));
        QVERIFY(order > 0);
        // seed() emptied the clock table and one clock was started, so the running state is enough
        // to find it.
        const int clock = idOf(QStringLiteral("m_clock_log"), QStringLiteral("f_state"), QStringLiteral("进行中"));
        const QString before = rowText(QStringLiteral("m_clock_log"), clock);

        loginCashier();
        // The returned text is dropped on purpose: the form may refuse the edit or save and leave
        // the field alone. Either will do as long as the row reads the same afterwards.
        editAsForm(QStringLiteral("clock_log"), clock, key, value);
        QCOMPARE(rowText(QStringLiteral("m_clock_log"), clock), before);

        // A full hour, the length startIn() asks for, so the clock counts in full. Ended sooner it
        // would earn on a share of its amount, and the sums below would no longer be 10 on 100.
        setNowForTests(nowTime().addSecs(3600));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm")), 10.0);
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_amount),2) FROM m_tech_comm")), 100.0);
    }

    // A commission line stays whose it was, of the day and kind it was earned on: no form moves it to another
    // technician or another settling period.
    void commissionLineStaysAsEarned_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("technician") << QStringLiteral("name") << QStringLiteral("T2");
        QTest::newRow("date") << QStringLiteral("date") << QStringLiteral("2026-07-01");
        // The other kind has the 15 % rule, so on this clock's 200 the line would be worth 30
        // instead of 20.
        QTest::newRow("kind") << QStringLiteral("clock_type") << QStringLiteral("点钟");
        QTest::newRow("item") << QStringLiteral("item") << QStringLiteral("热石SPA");
    }
    void commissionLineStaysAsEarned()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY(startIn(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("张美玲")) > 0);
        setNowForTests(nowTime().addSecs(3600));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        // One clock has ended since the tables were emptied, so the newest line is the one it
        // earned.
        const int line = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM m_tech_comm"));
        QVERIFY(line > 0);
        const QString before = rowText(QStringLiteral("m_tech_comm"), line);

        loginCashier();
        editAsForm(QStringLiteral("tech_comm"), line, key, value);
        QCOMPARE(rowText(QStringLiteral("m_tech_comm"), line), before);

        // Nor does an import add a line for someone: whatever it names, it earns nothing.
        const CsvImportResult result =
            importCsvFile(findModule(QStringLiteral("tech_comm")),
                          importFile(QStringLiteral("日期,员工姓名,项目/商品,业绩金额,提成比例(%),提成金额\n"
                                                    "2026-06-01,T2,足疗,5000,50,2500\n")
                                         .toUtf8()));
        // The import's own verdict is left open, and the two sums decide. A line taken as the file
        // states it would bring them to 2520 and 5200; they must stay at the clock's 20 and 200.
        Q_UNUSED(result);
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm")), 20.0);
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_amount),2) FROM m_tech_comm")), 200.0);
    }

    // A times card that has paid keeps the service it was sold for: a form cannot turn a card for 艾灸 into
    // one that pays a 热石SPA.
    void usedTimesCardKeepsItsService()
    {
        const int card = addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("艾灸"));
        const int first = addOrder(QStringLiteral("DJ001"), 98, QStringLiteral("HY001"), QStringLiteral("艾灸"));
        // Paying with the card is what makes it a used one, and that is what locks its service.
        // Without this step the refusal below would not be about a used card.
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), first, payBy(QStringLiteral("次卡"))).ok());

        loginCashier();
        const QString refusal =
            editAsForm(QStringLiteral("fx_times_card"), card, QStringLiteral("service"), QStringLiteral("热石SPA"));
        QVERIFY2(!refusal.isEmpty(), "the service of a used card was changed");
        QCOMPARE(scalar(QStringLiteral("SELECT f_service FROM m_fx_times_card WHERE id=%1").arg(card)),
                 QStringLiteral("艾灸"));
        // The same rule seen from the till: an order for the dearer service is put to the card and
        // has to be refused, which it would not be if the edit had gone through behind the refusal
        // text.
        const int spa = addOrder(QStringLiteral("DJ002"), 368, QStringLiteral("HY001"), QStringLiteral("热石SPA"));
        QCOMPARE(
            int(run(QStringLiteral("orders"), QStringLiteral("收款结账"), spa, payBy(QStringLiteral("次卡"))).kind),
            int(ActionOutcome::Refused));
        // Its other fields (a remark) stay editable, by the administrator, whose module it is.
        loginAdmin();
        QCOMPARE(editAsForm(QStringLiteral("fx_times_card"), card, QStringLiteral("remark"), QStringLiteral("老客")),
                 QString());
    }

    // A day of mixed work by two cashiers, with the computer's clock set back for a while: every balance is its
    // ledger, every times card its total less its net uses, every order's lines what it is worth (nothing for a
    // voided or refunded one), every clock's commission on its own amount (none for a voided order), and the
    // handovers add up to the money lines.
    void figuresAddUpAfterADayOfWork_data()
    {
        QTest::addColumn<quint32>("seed");
        // A fixed seed gives the generator the same sequence in each run, so a day that fails can
        // be played again. Adding, removing or reordering a draw in the loop turns all three into
        // different days.
        for (quint32 s : {7u, 21u, 1234u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(s))) << s;
    }
    void figuresAddUpAfterADayOfWork()
    {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        // Five uses are few enough for the card to run out during the day, which brings in
        // payments it can no longer cover.
        addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("足疗"), 5);
        const QStringList cashiers{QStringLiteral("收银员"), QStringLiteral("许梦瑶")};
        // The order of this list matters, because the draws below take its front part. bounded(3)
        // yields the three kinds that bring in money, bounded(4) adds the member's balance, and a
        // draw over the whole list adds the times card and credit.
        const QStringList pays{QStringLiteral("现金"),       QStringLiteral("微信"), QStringLiteral("支付宝"),
                               QStringLiteral("会员卡余额"), QStringLiteral("次卡"), QStringLiteral("挂账")};
        const QStringList members{QStringLiteral("HY001"), QStringLiteral("HY002")};
        int orders = 0;
        QDateTime clock = nowTime();
        for (int step = 0; step < 120; ++step) {
            // The upper bound is exclusive, so a step lasts from 60 to 659 seconds.
            clock = clock.addSecs(60 + rng.bounded(600));
            // Now and then the computer's clock runs two hours behind for a few steps.
            const bool behind = step % 40 >= 30;
            // Steps 30 to 39, 70 to 79 and 110 to 119 run behind. The true time goes on in `clock`
            // and just the time shown to the engine is shifted, so rows written in those steps
            // carry earlier times than rows already stored, and the next step after them jumps
            // forward again.
            setNowForTests(behind ? clock.addSecs(-7200) : clock);
            loginCashier(cashiers.at(rng.bounded(2)));
            const QString card = members.at(rng.bounded(2));
            // Nine equal draws, of which orders and voids or refunds get two each. Outcomes are
            // ignored throughout the loop: overdrawn balances, rooms in use and orders voided
            // twice are part of the day, and it is the totals after it that have to hold.
            switch (rng.bounded(9)) {
            case 0:
                run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(card),
                    {{QStringLiteral("p_amt"), QString::number(50 + rng.bounded(300))},
                     {QStringLiteral("p_pay_type"), pays.at(rng.bounded(3))}});
                break;
            case 1:
                // Up to 80 is taken without looking at the balance, so some of these ask for more
                // than the member has. The check after the loop that no balance is below zero
                // depends on those being turned down.
                run(QStringLiteral("customers"), QStringLiteral("余额扣款"), member(card),
                    {{QStringLiteral("p_amt"), QString::number(1 + rng.bounded(80))},
                     {QStringLiteral("p_note"), QStringLiteral("收银单 DJ%1").arg(orders)}});
                break;
            case 2:
            case 3: {
                // One member is named on the order by card number and the other by name, so both
                // ways of finding the member are used in the payments that follow.
                const int id =
                    addOrder(QStringLiteral("DJ%1").arg(++orders), 20 + rng.bounded(200),
                             card == QStringLiteral("HY001") ? QStringLiteral("HY001") : QStringLiteral("李四"),
                             QStringLiteral("足疗"));
                // A part payment is at most 15 and the order at least 20, so it never covers the
                // whole order and the checkout after it still has something to take.
                if (rng.bounded(3) == 0)
                    run(QStringLiteral("orders"), QStringLiteral("部分收款"), id,
                        {{QStringLiteral("p_amt"), QString::number(1 + rng.bounded(15))},
                         {QStringLiteral("p_pay_type"), pays.at(rng.bounded(4))}});
                run(QStringLiteral("orders"), QStringLiteral("收款结账"), id, payBy(pays.at(rng.bounded(pays.size()))));
                break;
            }
            case 4: {
                const QString room = rng.bounded(2) ? QStringLiteral("101") : QStringLiteral("102");
                if (loadBoard().isEmpty())
                    break;
                // A result of 0 means the start was refused, as it may be when the room is still
                // in use. The clocks there are ended instead, so the rooms do not stay occupied
                // for the rest of the day.
                if (startIn(room, rng.bounded(2) ? QStringLiteral("T1") : QStringLiteral("T2"), 100 + rng.bounded(100),
                            QStringLiteral("张美玲")) == 0)
                    endClocks(room);
                break;
            }
            case 5: {
                const QString room = rng.bounded(2) ? QStringLiteral("101") : QStringLiteral("102");
                // Follows a room through its end: clocks over, then the newest unpaid order of the
                // room paid, then the room cleaned for the next start. Cleaning is asked for even
                // when there was no order to pay, and each step may turn out to have nothing to
                // do.
                endClocks(room);
                const int id = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM m_orders WHERE f_room=%1 AND "
                                                       "f_status='待付款'")
                                            .arg(q(room)));
                if (id > 0)
                    checkoutRoom(room, id, pays.at(rng.bounded(4)));
                finishCleaning(room);
                break;
            }
            case 6:
            case 7: {
                // Any order may be drawn, whether unpaid, paid or already voided, so the same one
                // can be asked to give its money back twice. With no orders yet there is no row to
                // pick, and the id stays 0.
                const int count = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
                const int id = count == 0
                                   ? 0
                                   : countSql(QStringLiteral("SELECT id FROM m_orders ORDER BY id LIMIT 1 OFFSET %1")
                                                  .arg(rng.bounded(count)));
                if (id > 0)
                    run(QStringLiteral("orders"),
                        rng.bounded(2) ? QStringLiteral("单据作废") : QStringLiteral("单据退款"), id,
                        {{QStringLiteral("p_reason"), QStringLiteral("顾客要求")}});
                // An order may be voided while its clock still runs, so the clocks of voided
                // orders are released straight after.
                releaseVoidedClocks();
                break;
            }
            default: {
                Handover h;
                h.takings = shiftTakings();
                h.shift = shiftNameAt(nowTime().time());
                // About one handover in four is counted 5 short. With 100 in cash taken, the count
                // is 95 and the difference -5, and the last check of this test takes the
                // difference off the count again: 95 - (-5) = 100, which is what the cash lines
                // must come to.
                h.counted = h.takings.cash + (rng.bounded(4) == 0 ? -5 : 0);
                QString error;
                saveHandover(h, &error);
                break;
            }
            }
        }
        // Every clock over and every shift handed over, with the clock right again.
        setNowForTests(clock.addSecs(4 * 3600));
        for (const QString &room : {QStringLiteral("101"), QStringLiteral("102")})
            endClocks(room);
        // Lines written after a cashier's last handover would belong to no handover, and the sums
        // below would differ by them. Both names therefore hand over once more, in full. A save
        // may fail here just when lastLine is 0, when there is nothing left to hand over.
        for (const QString &cashier : cashiers) {
            loginCashier(cashier);
            Handover h;
            h.takings = shiftTakings();
            h.shift = QStringLiteral("晚班");
            h.counted = h.takings.cash;
            QString error;
            QVERIFY2(saveHandover(h, &error) > 0 || h.takings.lastLine == 0, qPrintable(error));
        }

        // Balances are their ledgers.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers c WHERE ABS(c.f_balance-IFNULL((SELECT "
                                    "SUM(l.f_amount) FROM m_fx_balance_log l WHERE l.f_member_id=c.id),0))>0.005")),
            0);
        // Half a cent of slack, here and in the queries around it, absorbs the rounding of sums of
        // doubles without letting a whole cent through.
        QVERIFY(number(QStringLiteral("SELECT MIN(f_balance) FROM m_customers")) > -0.005);
        // A times card: its total less its uses, less those given back.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card t WHERE t.f_left<>t.f_total-IFNULL((SELECT "
                                    "SUM(CASE c.f_type "
                                    "WHEN '收入' THEN 1 ELSE -1 END) FROM m_cashflow c WHERE c.f_card_id=t.id AND "
                                    "c.f_pay_type='次卡'),0) OR t.f_used<>t.f_total-t.f_left OR t.f_left<0")),
            0);
        // An order's lines: what it is worth once paid, nothing once voided or refunded, never more than its
        // amount.
        const QString net =
            QStringLiteral("IFNULL((SELECT SUM(CASE c.f_type WHEN '收入' THEN c.f_amount ELSE -c.f_amount "
                           "END) FROM m_cashflow c WHERE c.f_order_id=o.id),0)");
        // `net` is a subquery pasted in for %1 and tied to the alias o of the outer query, so each
        // query that uses it must call the orders o. Income counts up and any other type down: 100
        // taken and 100 returned give 0. It is not filtered by kind of payment, so balance, times
        // card and credit lines count towards the order as well.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_status='已结账' AND "
                                         "ABS(o.f_amount-%1)>0.005")
                              .arg(net)),
                 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_status IN ('已作废','已退款') AND "
                                         "ABS(%1)>0.005")
                              .arg(net)),
                 0);
        // Whatever the state of the order, including those paid in part and never settled, no more
        // may have been taken than it costs.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1>o.f_amount+0.005").arg(net)), 0);
        // Commission: on each clock's own amount (a share of it when cut short), nothing on a voided order.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log k WHERE IFNULL((SELECT SUM(t.f_amount) FROM "
                                         "m_tech_comm t WHERE t.f_clock_id=k.id),0)>k.f_amount+0.005")),
                 0);
        // The lines of such an order may exist as long as they cancel out: 20 earned and 20 taken
        // back come to 0, as do no lines at all.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_status IN ('已作废','已退款') AND "
                                         "ABS(IFNULL((SELECT SUM(t.f_commission) FROM m_tech_comm t WHERE "
                                         "t.f_order_id=o.id),0))>0.005")),
                 0);
        // The two checks before this one find commission through its clock and its order. A line
        // without those links would slip past both, so there must be none.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE IFNULL(f_clock_id,0)=0 OR "
                                         "IFNULL(f_order_id,0)=0")),
                 0);
        // The handovers add up to the money lines, each cashier's to their own.
        const QString money = QStringLiteral("f_pay_type NOT IN ('会员卡余额','次卡','挂账')");
        const double lines = number(
            QStringLiteral("SELECT ROUND(IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),0),2) "
                           "FROM m_cashflow WHERE %1")
                .arg(money));
        QCOMPARE(number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_should),0),2) FROM m_daily_settle")), lines);
        // The grand total could be right while a line sits in the wrong cashier's handover, so the
        // sums are compared name by name too.
        for (const QString &cashier : cashiers)
            QCOMPARE(
                number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_should),0),2) FROM m_daily_settle WHERE "
                                      "f_operator=%1")
                           .arg(q(cashier))),
                number(QStringLiteral("SELECT ROUND(IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount "
                                      "END),0),2) FROM m_cashflow WHERE %1 AND f_operator=%2")
                           .arg(money, q(cashier))));
        // Cash the same way.
        QCOMPARE(
            number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_cash),0),2) FROM m_daily_settle")) -
                number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_diff),0),2) FROM m_daily_settle")),
            number(QStringLiteral("SELECT ROUND(IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),"
                                  "0),2) FROM m_cashflow WHERE f_pay_type='现金'")));
    }

    // The handover is checked by someone else: the cashier who handed over short cannot mark the row 已对账.
    void reconcilingIsNotTheCashiers()
    {
        loginCashier();
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(QStringLiteral("HY001")),
                    {{QStringLiteral("p_amt"), QStringLiteral("500")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        setNowForTests(nowTime().addSecs(600));
        Handover h;
        h.takings = shiftTakings();
        h.shift = QStringLiteral("早班");
        // 500 was taken in cash and nothing is counted, so the handover is 500 short and its row
        // starts as 有差异, the state this test needs.
        h.counted = 0;
        QString error;
        const int row = saveHandover(h, &error);
        QVERIFY2(row > 0, qPrintable(error));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_daily_settle WHERE id=%1").arg(row)),
                 QStringLiteral("有差异"));

        const ActionOutcome own = run(QStringLiteral("daily_settle"), QStringLiteral("确认对账"), row);
        QCOMPARE(int(own.kind), int(ActionOutcome::Refused));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_daily_settle WHERE id=%1").arg(row)),
                 QStringLiteral("有差异"));
        // The same action on the same row now goes through, which shows that the refusal was about
        // who asked and not about the state of the row.
        loginAdmin();
        QVERIFY(run(QStringLiteral("daily_settle"), QStringLiteral("确认对账"), row).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_daily_settle WHERE id=%1").arg(row)),
                 QStringLiteral("已对账"));
    }

    // What pays and what is paid out is not the desk's to type: a cashier makes no times card out of nothing,
    // lengthens no card past its date, raises no commission rate and settles no commission by hand.
    void whatPaysIsNotTheDesksToType_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The one case that adds a record instead of editing one. The test recognises it by this
        // pair of module and key and uses id 0 for it.
        QTest::newRow("new times card") << QStringLiteral("fx_times_card") << QStringLiteral("total")
                                        << QStringLiteral("100");
        QTest::newRow("times card lengthened")
            << QStringLiteral("fx_times_card") << QStringLiteral("end_date") << QStringLiteral("2030-01-01");
        QTest::newRow("commission rate") << QStringLiteral("commission_rule") << QStringLiteral("rate")
                                         << QStringLiteral("90");
        QTest::newRow("commission settled")
            << QStringLiteral("tech_comm") << QStringLiteral("settle") << QStringLiteral("已结算");
        QTest::newRow("paid order's service")
            << QStringLiteral("orders") << QStringLiteral("service") << QStringLiteral("热石SPA");
    }
    void whatPaysIsNotTheDesksToType()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A used card past its date, a commission rule and a commission line earned on a clock.
        const int card = addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("足疗"));
        const int order = addOrder(QStringLiteral("DJ001"), 98, QStringLiteral("HY001"), QStringLiteral("足疗"));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order, payBy(QStringLiteral("次卡"))).ok());
        // The end date is moved back by SQL after the payment, so that the card was still in date
        // when it paid. What remains is a used card whose date has passed, the one a cashier might
        // want lengthened.
        execSql(QStringLiteral("UPDATE m_fx_times_card SET f_end_date='2026-05-01' WHERE id=%1").arg(card));
        QVERIFY(startIn(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("张美玲")) > 0);
        setNowForTests(nowTime().addSecs(3600));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        // The lowest id picks the intended row in each module: the card CK001, the first
        // commission rule, the single commission line, and among the orders the paid DJ001, since
        // the order opened by the clock came after it.
        const int id = moduleId == QStringLiteral("fx_times_card") && key == QStringLiteral("total")
                           ? 0
                           : countSql(QStringLiteral("SELECT IFNULL(MIN(id),0) FROM m_%1").arg(moduleId));
        const QString before = id > 0 ? rowText(QStringLiteral("m_") + moduleId, id) : QString();
        const int rows = countSql(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(moduleId));

        loginCashier();
        QString saved;
        // A card of 100 uses with no sale behind it. The field under test comes last in the list,
        // so each of the others already has a plausible value and cannot be the reason for a
        // refusal.
        if (id == 0) {
            saved = saveRecordLogged(findModule(moduleId),
                                     {{QStringLiteral("no"), QStringLiteral("CK009")},
                                      {QStringLiteral("member"), QStringLiteral("李四")},
                                      {QStringLiteral("card_name"), QStringLiteral("足疗100次")},
                                      {QStringLiteral("service"), QStringLiteral("足疗")},
                                      {key, value}},
                                     0, QStringLiteral("新增记录"), QString());
        } else {
            saved = editAsForm(moduleId, id, key, value);
        }
        // Two things are asked for together: a refusal text, and data that did not change. For an
        // edit that is the row itself; for a new record there is no row to compare, so the number
        // of rows stands in for it.
        const bool kept =
            !saved.isEmpty() && (id > 0 ? rowText(QStringLiteral("m_") + moduleId, id) == before
                                        : countSql(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(moduleId)) == rows);
        QVERIFY2(kept, "the cashier's change was saved");
    }

    // Nor does a file bring in what the form refuses: a cashier imports no times card, no commission rule and no
    // settled commission line; an administrator does.
    void whatPaysIsNotTheDesksToImport_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<bool>("admin");
        // The header cells are the labels shown on the form, not the field keys that the edits
        // use. Each file has one line, so an accepted import adds exactly one row.
        const QString card = QStringLiteral("卡号/单号,会员,卡项名称,总次数,有效期至,适用项目\n"
                                            "CK009,李四,足疗100次,100,2030-01-01,足疗\n");
        const QString rule = QStringLiteral("规则名称,提成类型,提成比例(%)\n高提成,轮钟提成,90\n");
        const QString line = QStringLiteral("结算状态,备注\n已结算,补录\n");
        QTest::newRow("times card, cashier") << QStringLiteral("fx_times_card") << card << false;
        QTest::newRow("times card, administrator") << QStringLiteral("fx_times_card") << card << true;
        QTest::newRow("commission rule, cashier") << QStringLiteral("commission_rule") << rule << false;
        QTest::newRow("commission rule, administrator") << QStringLiteral("commission_rule") << rule << true;
        QTest::newRow("commission line, cashier") << QStringLiteral("tech_comm") << line << false;
        QTest::newRow("commission line, administrator") << QStringLiteral("tech_comm") << line << true;
    }
    void whatPaysIsNotTheDesksToImport()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, csv);
        QFETCH(bool, admin);
        // Counted beforehand because the tables do not all start empty: commission_rule already
        // holds the two rules from seed().
        const int rows = countSql(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(moduleId));
        if (!admin)
            loginCashier();
        const CsvImportResult result = importCsvFile(findModule(moduleId), importFile(csv.toUtf8()));
        QCOMPARE(result.imported, admin ? 1 : 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(moduleId)), rows + (admin ? 1 : 0));
        if (!admin) {
            // The file fails as a whole, not line by line, and with the very text that writing a
            // new record by hand is refused with. That text is asked for while the cashier is
            // still logged in.
            QCOMPARE(int(result.status), int(CsvImportResult::Status::Failed));
            QCOMPARE(result.error, handWriteRefusal(findModule(moduleId), 0));
        }
    }

    // A commission line is settled by an administrator; its remark stays the desk's, and nothing else of it is
    // anybody's to type.
    void commissionLineIsSettledByTheAdministrator_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("saved");
        QTest::newRow("administrator settles") << true << QStringLiteral("settle") << QStringLiteral("已结算") << true;
        QTest::newRow("cashier's remark") << false << QStringLiteral("remark") << QStringLiteral("顾客表扬") << true;
        QTest::newRow("cashier settles") << false << QStringLiteral("settle") << QStringLiteral("已结算") << false;
        // Expected to save although 999 is never stored: the figure is the flow's, so the form's
        // value is passed over in silence. The `saved` column therefore speaks of the save and not
        // of the value.
        QTest::newRow("administrator's commission")
            << true << QStringLiteral("commission") << QStringLiteral("999") << true;
    }
    void commissionLineIsSettledByTheAdministrator()
    {
        QFETCH(bool, admin);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, saved);
        QVERIFY(startIn(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("张美玲")) > 0);
        setNowForTests(nowTime().addSecs(3600));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        const int line = countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM m_tech_comm"));
        if (!admin)
            loginCashier();
        const QString refusal = editAsForm(QStringLiteral("tech_comm"), line, key, value);
        // The administrator's typed commission and a cashier's remark both come back without a
        // refusal. Just the cashier's settling is refused, and that text must name the field it is
        // about.
        QCOMPARE(refusal.isEmpty(), saved);
        if (!saved)
            QVERIFY2(refusal.contains(QStringLiteral("结算状态")), qPrintable(refusal));
        // A flow's figure stays as written whoever saves: the save goes through and leaves it.
        const QString stored = scalar(QStringLiteral("SELECT f_%1 FROM m_tech_comm WHERE id=%2").arg(key).arg(line));
        // The typed value is found in the column in two of the four cases: the settling by the
        // administrator and the cashier's remark. In the other two the column keeps what it had,
        // once after a refusal and once after a save that went through.
        QCOMPARE(stored == value, saved && key != QStringLiteral("commission"));
        // 10 % of the clock's 200, whoever saved and whatever was typed.
        QCOMPARE(number(QStringLiteral("SELECT ROUND(SUM(f_commission),2) FROM m_tech_comm")), 20.0);
    }

    // A used card's date is in its lock: a cashier does not move it, an administrator may, and the log says
    // from what to what.
    void usedCardsDateIsTheAdministrators_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("used");
        QTest::newRow("used, administrator") << true << true;
        QTest::newRow("used, cashier") << false << true;
        // A card that never paid is no exception for a cashier: the date is refused all the same,
        // so it is not the use of the card alone that decides.
        QTest::newRow("unused, cashier") << false << false;
    }
    void usedCardsDateIsTheAdministrators()
    {
        QFETCH(bool, admin);
        QFETCH(bool, used);
        const int card = addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("足疗"));
        if (used) {
            const int order = addOrder(QStringLiteral("DJ001"), 98, QStringLiteral("HY001"), QStringLiteral("足疗"));
            QVERIFY(
                run(QStringLiteral("orders"), QStringLiteral("收款结账"), order, payBy(QStringLiteral("次卡"))).ok());
        }
        execSql(QStringLiteral("UPDATE m_fx_times_card SET f_end_date='2026-05-01' WHERE id=%1").arg(card));
        if (!admin)
            loginCashier();
        const QString refusal =
            editAsForm(QStringLiteral("fx_times_card"), card, QStringLiteral("end_date"), QStringLiteral("2030-01-01"));
        QCOMPARE(refusal.isEmpty(), admin);
        QCOMPARE(scalar(QStringLiteral("SELECT f_end_date FROM m_fx_times_card WHERE id=%1").arg(card)),
                 admin ? QStringLiteral("2030-01-01") : QStringLiteral("2026-05-01"));
        // seed() empties the log, so a match can come just from this edit. The entry must show the
        // old and the new date; a refused edit must not leave one that reads as if the date had
        // moved.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_detail LIKE "
                                         "'%有效期至：2026-05-01 → 2030-01-01%'")),
                 admin ? 1 : 0);
        // What paid stays locked for the administrator too.
        loginAdmin();
        // The lock by use is separate from the lock by role. For the administrator the total of an
        // unused card can still be changed to 99, while that of a used one is refused even though
        // its date could be moved.
        QCOMPARE(
            editAsForm(QStringLiteral("fx_times_card"), card, QStringLiteral("total"), QStringLiteral("99")).isEmpty(),
            !used);
    }

    // Amounts typed strangely into an import of orders: each is refused, or stored as the number it reads as.
    void strangeAmountsInAnImport_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("stored"); // empty: the line is refused
        // The quotes belong to the file: without them the comma would split the amount into two
        // cells and shift the rest of the line, and the test would be about columns instead of
        // separators.
        QTest::newRow("group separator") << QStringLiteral("\"1,2\"") << QString();
        QTest::newRow("exponent") << QStringLiteral("1e3") << QString();
        QTest::newRow("minus zero") << QStringLiteral("-0") << QStringLiteral("0");
        QTest::newRow("full-width digits") << QStringLiteral("０１") << QString();
        QTest::newRow("three decimals") << QStringLiteral("12.345") << QString();
        QTest::newRow("very long") << QStringLiteral("99999999999999999999") << QString();
        QTest::newRow("negative") << QStringLiteral("-88") << QString();
        QTest::newRow("plain") << QStringLiteral("88.5") << QStringLiteral("88.5");
    }
    void strangeAmountsInAnImport()
    {
        QFETCH(QString, amount);
        QFETCH(QString, stored);
        loginCashier();
        const CsvImportResult result = importCsvFile(
            findModule(QStringLiteral("orders")),
            importFile(QStringLiteral("单号,单据日期,客户/会员,金额,状态,支付方式\nIMP1,2026-06-01,甲,%1,已结账,现金\n")
                           .arg(amount)
                           .toUtf8()));
        // The file has one line, so a refused amount means nothing was imported.
        QCOMPARE(result.imported, stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty()) {
            // Amount, state and pay type are compared as one text, such as 88.5/待付款/ for the plain
            // case. The file claims the order is settled in cash, yet it comes in unpaid and with
            // no pay type, so an import cannot stand in for a payment. Zero needs its own spelling
            // because a real number cast to text reads 0.0, not 0.
            QCOMPARE(
                scalar(QStringLiteral("SELECT CAST(f_amount AS TEXT)||'/'||f_status||'/'||IFNULL(f_pay_type,'') FROM "
                                      "m_orders WHERE f_no='IMP1'")),
                QStringLiteral("%1/待付款/").arg(toNum(stored) == 0 ? QStringLiteral("0.0") : stored));
        }
    }

    // The old ways of bending a stored money row through its form, as the cashier: each row stays as written.
    void storedMoneyRowsStayAsWritten_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("which"); // a condition picking the row
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // `which` goes into the query as a WHERE condition, and the row with the lowest id among
        // the matches is edited. A plain 1 holds for any row and so takes the oldest one, where
        // the module has a single row of interest.
        QTest::newRow("ledger amount") << QStringLiteral("fx_balance_log") << QStringLiteral("f_kind='消费'")
                                       << QStringLiteral("amount") << QStringLiteral("-5000");
        QTest::newRow("ledger card") << QStringLiteral("fx_balance_log") << QStringLiteral("f_kind='消费'")
                                     << QStringLiteral("member") << QStringLiteral("李四 / HY002");
        QTest::newRow("income line") << QStringLiteral("cashflow") << QStringLiteral("f_pay_type='现金'")
                                     << QStringLiteral("amount") << QStringLiteral("8");
        QTest::newRow("handover difference")
            << QStringLiteral("daily_settle") << QStringLiteral("1") << QStringLiteral("diff") << QStringLiteral("0");
        QTest::newRow("handover state") << QStringLiteral("daily_settle") << QStringLiteral("1")
                                        << QStringLiteral("status") << QStringLiteral("已对账");
        QTest::newRow("frozen card") << QStringLiteral("customers") << QStringLiteral("f_card_no='HY002'")
                                     << QStringLiteral("status") << QStringLiteral("正常");
        QTest::newRow("balance") << QStringLiteral("customers") << QStringLiteral("f_card_no='HY001'")
                                 << QStringLiteral("balance") << QStringLiteral("9999");
        QTest::newRow("paid order's day") << QStringLiteral("orders") << QStringLiteral("f_no='DJ001'")
                                          << QStringLiteral("date") << QStringLiteral("2026-05-31");
        QTest::newRow("paid order's amount") << QStringLiteral("orders") << QStringLiteral("f_no='DJ001'")
                                             << QStringLiteral("amount") << QStringLiteral("1");
        QTest::newRow("paid order's pay type") << QStringLiteral("orders") << QStringLiteral("f_no='DJ001'")
                                               << QStringLiteral("pay_type") << QStringLiteral("现金");
        QTest::newRow("times card left") << QStringLiteral("fx_times_card") << QStringLiteral("1")
                                         << QStringLiteral("left") << QStringLiteral("99");
        QTest::newRow("order's member link") << QStringLiteral("orders") << QStringLiteral("f_no='DJ001'")
                                             << QStringLiteral("member_id") << QStringLiteral("0");
    }
    void storedMoneyRowsStayAsWritten()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, which);
        QFETCH(QString, key);
        QFETCH(QString, value);
        loginCashier();
        addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("足疗"));
        // Sets up one of each kind of row: a cash line and a ledger row for the 100 put in, then a
        // ledger row for the 50 the order takes from the balance, leaving 50.
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(QStringLiteral("HY001")),
                    {{QStringLiteral("p_amt"), QStringLiteral("100")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        const int order = addOrder(QStringLiteral("DJ001"), 50, QStringLiteral("HY001"), QStringLiteral("足疗"));
        QVERIFY(
            run(QStringLiteral("orders"), QStringLiteral("收款结账"), order, payBy(QStringLiteral("会员卡余额"))).ok());
        // Frozen first, so that typing 正常 over the state is a real change and not the value
        // already there.
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("挂失冻结"), member(QStringLiteral("HY002"))).ok());
        setNowForTests(nowTime().addSecs(600));
        Handover h;
        h.takings = shiftTakings();
        h.shift = QStringLiteral("早班");
        // 100 in cash was taken and 20 is counted, so the row is 80 short. The cases that type a
        // difference of 0 or the state 已对账 would thus change something if they got through.
        h.counted = 20;
        QString error;
        QVERIFY2(saveHandover(h, &error) > 0, qPrintable(error));

        const QString table = QStringLiteral("m_") + moduleId;
        const int id = countSql(QStringLiteral("SELECT IFNULL(MIN(id),0) FROM %1 WHERE %2").arg(table, which));
        QVERIFY(id > 0);
        const QString before = rowText(table, id);
        // Whether the form refuses or quietly keeps the field is left open here, as the comparison
        // of the row covers both.
        editAsForm(moduleId, id, key, value);
        QCOMPARE(rowText(table, id), before);
        // The void still gives back exactly what the order took.
        loginAdmin();
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("单据作废"), order,
                    {{QStringLiteral("p_reason"), QStringLiteral("录错")}})
                    .ok());
        // 100 less 50 for the order plus 50 given back is 100. HY002 must still have 0, since a
        // ledger row moved to that card, or an order cut off from its member, would send the money
        // elsewhere or leave it out.
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")), 100.0);
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY002'")), 0.0);
    }

    // A clock of an order voided while it ran earns nothing, however the room is ended afterwards.
    void voidedOrdersClockEarnsNothing_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("ended") << QStringLiteral("end");
        QTest::newRow("technician changed") << QStringLiteral("change");
        QTest::newRow("clock added") << QStringLiteral("add");
    }
    void voidedOrdersClockEarnsNothing()
    {
        QFETCH(QString, then);
        const int order = startIn(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("张美玲"));
        QVERIFY(order > 0);
        // Half way through the hour, so the clock has run long enough to have something to lose
        // when its order is voided.
        setNowForTests(nowTime().addSecs(1800));
        loginCashier();
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("单据作废"), order,
                    {{QStringLiteral("p_reason"), QStringLiteral("顾客离店")}})
                    .ok());
        // The board has not looked yet: the desk acts on the room as it shows it.
        if (then == QStringLiteral("change"))
            changeTech(QStringLiteral("101"), QStringLiteral("T2"));
        // The outcomes of these two steps are dropped: being refused and being let through are
        // both acceptable. What counts is that neither brings a commission or a running clock back
        // to a voided order.
        if (then == QStringLiteral("add"))
            addClock(QStringLiteral("101"));
        setNowForTests(nowTime().addSecs(1800));
        // Its answer is ignored as well, because the clock may be over already by this time. The
        // release after it picks up whatever the void left running.
        endClocks(QStringLiteral("101"));
        releaseVoidedClocks();
        // No lines at all and lines that cancel out both read as 0 here.
        QCOMPARE(number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_commission),0),2) FROM m_tech_comm")), 0.0);
        // The voided order keeps the amount it was opened with; a clock added to it or a new
        // technician must not rewrite it.
        QCOMPARE(number(QStringLiteral("SELECT ROUND(f_amount,2) FROM m_orders WHERE id=%1").arg(order)), 200.0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_state='进行中'")), 0);
    }

    // A record whose money other rows carry is not deleted, even by an administrator: a member with a balance
    // or ledger rows, a times card with uses, a clock that earned commission, a commission line (a reversal
    // taken out would bring back the commission of a voided order). The refusal speaks of the record; what
    // carries nothing is still deleted.
    void recordsCarryingMoneyAreNotDeleted_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("speaksOf"); // empty: the record is deleted
        QTest::newRow("member with a balance")
            << QStringLiteral("customers") << QStringLiteral("f_card_no='HY001'") << QStringLiteral("会员");
        QTest::newRow("member with ledger rows, no balance")
            << QStringLiteral("customers") << QStringLiteral("f_card_no='HY002'") << QStringLiteral("会员");
        QTest::newRow("used times card") << QStringLiteral("fx_times_card") << QStringLiteral("1")
                                         << QStringLiteral("次卡");
        QTest::newRow("clock with commission")
            << QStringLiteral("clock_log") << QStringLiteral("id IN (SELECT f_clock_id FROM m_tech_comm)")
            << QStringLiteral("提成");
        QTest::newRow("commission line") << QStringLiteral("tech_comm") << QStringLiteral("1")
                                         << QStringLiteral("提成");
        // A negative commission marks the line that takes back what was earned. It is a case of
        // its own because deleting it would raise the total, where deleting an earning would lower
        // it.
        QTest::newRow("reversal of a voided order's commission")
            << QStringLiteral("tech_comm") << QStringLiteral("f_commission<0") << QStringLiteral("提成");
        QTest::newRow("member without money")
            << QStringLiteral("customers") << QStringLiteral("f_card_no='HY003'") << QString();
        QTest::newRow("unused times card")
            << QStringLiteral("fx_times_card") << QStringLiteral("f_no='CK002'") << QString();
        QTest::newRow("clock without commission")
            << QStringLiteral("clock_log") << QStringLiteral("f_state='进行中'") << QString();
    }
    void recordsCarryingMoneyAreNotDeleted()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, which);
        QFETCH(QString, speaksOf);
        // The order of the two cards matters: the used times card is looked up as the oldest one,
        // and CK001 is the one that pays below. CK002 is for another service than the order, so it
        // stays unused.
        addTimesCard(QStringLiteral("CK001"), QStringLiteral("HY001"), QStringLiteral("足疗"));
        addTimesCard(QStringLiteral("CK002"), QStringLiteral("HY001"), QStringLiteral("艾灸"));
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(QStringLiteral("HY001")),
                    {{QStringLiteral("p_amt"), QStringLiteral("300")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // HY002 tops up and spends it all: no balance, but its ledger and cash rows name it.
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(QStringLiteral("HY002")),
                    {{QStringLiteral("p_amt"), QStringLiteral("50")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // 50 in and 50 out leave a balance of 0, so a rule that looked at the balance alone would
        // let this member go.
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("余额扣款"), member(QStringLiteral("HY002")),
                    {{QStringLiteral("p_amt"), QStringLiteral("50")}, {QStringLiteral("p_note"), QString()}})
                    .ok());
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) "
                               "VALUES('HY003','王五','13600000003',0,0,'正常')"));
        const int order = addOrder(QStringLiteral("DJ001"), 50, QStringLiteral("HY001"), QStringLiteral("足疗"));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order, payBy(QStringLiteral("次卡"))).ok());
        // A clock earned commission on an order later voided (its reversal line), another still runs.
        const int served = startIn(QStringLiteral("101"), QStringLiteral("T1"), 200, QStringLiteral("张美玲"));
        QVERIFY(served > 0);
        setNowForTests(nowTime().addSecs(3600));
        QCOMPARE(endClocks(QStringLiteral("101")), QString());
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), served, payBy(QStringLiteral("现金"))).ok());
        // The clock earned 10 % of 200, which is 20, and the void adds a line of -20. Both lines
        // exist from here on, and they are what the clock and commission cases are about.
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("单据作废"), served,
                    {{QStringLiteral("p_reason"), QStringLiteral("录错")}})
                    .ok());
        // Still running when the record is deleted, so it has earned nothing and serves as the
        // clock that may go.
        QVERIFY(startIn(QStringLiteral("102"), QStringLiteral("T2"), 100, QStringLiteral("李四")) > 0);

        const QString table = QStringLiteral("m_") + moduleId;
        // The condition comes from the data row, and the lowest matching id is taken. For the
        // plain commission case that is the line first earned, while the reversal has its own
        // condition.
        const int id = countSql(QStringLiteral("SELECT IFNULL(MIN(id),0) FROM %1 WHERE %2").arg(table, which));
        QVERIFY(id > 0);
        const Outcome deleted = deleteRecordLogged(findModule(moduleId), id, QStringLiteral("x"));
        QCOMPARE(deleted.ok(), speaksOf.isEmpty());
        // The refusal has to be true of the table too: the row is still there after one, and gone
        // after a deletion that was reported as done.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id=%2").arg(table).arg(id)),
                 speaksOf.isEmpty() ? 0 : 1);
        if (!speaksOf.isEmpty()) {
            QCOMPARE(int(deleted.kind), int(Outcome::Refused));
            QCOMPARE(deleted.title, QStringLiteral("不能删除"));
            QVERIFY2(deleted.text.contains(speaksOf), qPrintable(deleted.text));
            // Not the orders' text: what holds this record is no order to void or refund.
            if (moduleId != QStringLiteral("clock_log") && moduleId != QStringLiteral("tech_comm"))
                QVERIFY2(!deleted.text.contains(QStringLiteral("单据作废")), qPrintable(deleted.text));
        }
        // Commission left as the void made it: nothing of the voided order comes back.
        QCOMPARE(number(QStringLiteral("SELECT ROUND(IFNULL(SUM(f_commission),0),2) FROM m_tech_comm")), 0.0);
    }

    // A closed day stays as it was closed, and yet an order of that day is given back the next day: the refund is
    // booked on the day it is made, and the closed day's figures do not move.
    void closedDaysOrderIsRefundedTheNextDay_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("void") << QStringLiteral("单据作废");
        QTest::newRow("refund") << QStringLiteral("单据退款");
    }
    void closedDaysOrderIsRefundedTheNextDay()
    {
        QFETCH(QString, action);
        QVERIFY(run(QStringLiteral("customers"), QStringLiteral("会员充值"), member(QStringLiteral("HY001")),
                    {{QStringLiteral("p_amt"), QStringLiteral("100")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // The order is paid in two ways: 20 of its 60 from the balance, which falls from 100 to
        // 80, and the remaining 40 in cash.
        const int order = addOrder(QStringLiteral("DJ001"), 60, QStringLiteral("HY001"), QStringLiteral("足疗"));
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("部分收款"), order,
                    {{QStringLiteral("p_amt"), QStringLiteral("20")},
                     {QStringLiteral("p_pay_type"), QStringLiteral("会员卡余额")}})
                    .ok());
        QVERIFY(run(QStringLiteral("orders"), QStringLiteral("收款结账"), order, payBy(QStringLiteral("现金"))).ok());
        // Late on the same day, after the lines above were written, so that closing it takes them
        // in.
        setNowForTests(QDateTime(kDay, QTime(23, 0)));
        QString error;
        QVERIFY2(closeDay(kDay, &error), qPrintable(error));
        const QString closedLines = scalar(
            QStringLiteral("SELECT GROUP_CONCAT(f_type||f_amount) FROM m_cashflow WHERE f_date=%1").arg(q(dayStr())));

        setNowForTests(QDateTime(kDay.addDays(1), QTime(10, 0)));
        loginCashier();
        const ActionOutcome back =
            run(QStringLiteral("orders"), action, order, {{QStringLiteral("p_reason"), QStringLiteral("投诉")}});
        QEXPECT_FAIL("", "an order of a closed day can be neither voided nor refunded", Abort);
        QVERIFY2(back.ok(), qPrintable(back.text));
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")), 100.0);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(f_type||f_amount) FROM m_cashflow WHERE f_date=%1")
                            .arg(q(dayStr()))),
                 closedLines);
    }

    // A shift is the lines written under the cashier's name, so no second account takes a name in use: its
    // takings would fall into the other's drawer (its empty name reads as its login, the same way).
    void noTwoAccountsShareAName_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        QTest::newRow("a cashier's name") << QStringLiteral("u2") << QStringLiteral("收银员") << false;
        // With no name given, the login is what the account goes by. This one therefore collides
        // with the cashier's name although its own name field is empty.
        QTest::newRow("an empty name, a name as login") << QStringLiteral("收银员") << QString() << false;
        QTest::newRow("a name of its own") << QStringLiteral("u3") << QStringLiteral("许梦瑶") << true;
    }
    void noTwoAccountsShareAName()
    {
        QFETCH(QString, login);
        QFETCH(QString, name);
        QFETCH(bool, added);
        // The first two cases rest on this account being there, and it comes with the database,
        // not from seed().
        QCOMPARE(scalar(QStringLiteral("SELECT f_name FROM sys_users WHERE f_user='user'")), QStringLiteral("收银员"));
        const Outcome outcome =
            addAccount({login, name, QStringLiteral("pw583921"), QStringLiteral("收银员"), QString()});
        QCOMPARE(outcome.ok(), added);
        QCOMPARE(outcome.title, added ? QString() : QStringLiteral("已存在"));
        // Counts accounts by the name they go by: the name, or the login when the name is empty or
        // NULL. One is right in each case, either the account that had the name before or the one
        // just added.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE IFNULL(NULLIF(f_name,''),f_user)=%1")
                              .arg(q(name.isEmpty() ? login : name))),
                 1);
        // sys_users is not emptied between cases, so the accounts a case may have added are taken
        // out here by login. The cashier checked at the start has the login "user" and stays.
        execSql(QStringLiteral("DELETE FROM sys_users WHERE f_user IN ('u2','u3','收银员')"));
    }
};

QTEST_MAIN(TestRedTeam)
#include "test_redteam.moc"
