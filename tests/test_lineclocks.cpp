// The board on bills with lines: several service lines started at once (two customers in a double room, two
// technicians on one customer), a start that joins the room's running bill, 加钟 quoted then added as a line,
// 取消加钟 of one not begun, 换技师 splitting the line where it happens, 换房, a product from the tile, clocks of
// two technicians ending side by side, and refusals that store nothing.
#include "engine/base/clock.h"
#include "engine/bill/bill.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/serviceclock.h"
#include "tests/enginetestutil.h"

#include <QtTest>

namespace {

const QDateTime kNoon(QDate(2026, 3, 6), QTime(12, 0));

int idOf(const QString &sql)
{
    return countSql(sql);
}

int service(const QString &name)
{
    return idOf(QStringLiteral("SELECT id FROM m_services WHERE f_service=%1").arg(q(name)));
}

// 足疗 128/60 min and 推拿 198/90 min, 精油 68; rooms 101..103; T1..T3 on duty and on the staff file.
void seed()
{
    execSql(
        QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('足疗',128,60),('推拿',198,90)"));
    execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_price,f_stock,f_status) VALUES"
                           "('SP1','精油',68,50,'在售')"));
    for (const char *room : {"101", "102", "103"})
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('%1','双人间','空闲')")
                    .arg(QLatin1String(room)));
    for (const char *tech : {"T1", "T2", "T3"})
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) "
                               "VALUES('2026-03-06','%1','全天','10:00','正常')")
                    .arg(QLatin1String(tech)));
    testutil::enrolScheduledTechs();
    execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                           "('轮钟','轮钟提成',10,0,'启用'),('点钟','点钟提成',15,0,'启用'),"
                           "('加钟','加钟提成',20,0,'启用')"));
}

StartLine line(const QString &name, const QString &tech, bool pointed = false)
{
    StartLine l;
    l.serviceId = service(name);
    l.tech = tech;
    l.pointed = pointed;
    return l;
}

BillOutcome start(const QString &room, const QList<StartLine> &lines)
{
    StartBill b;
    b.room = room;
    b.member = QStringLiteral("张美玲");
    b.lines = lines;
    return startLines(b);
}

QString rows(const QString &sql)
{
    QStringList out;
    for (const QJsonObject &row : queryRows(sql)) {
        QStringList cells;
        for (auto it = row.begin(); it != row.end(); ++it)
            cells << (it.value().isDouble() ? numText(it.value().toDouble()) : it.value().toVariant().toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char(' '));
}

QString linesText()
{
    return rows(
        QStringLiteral("SELECT f_item a, f_tech b, f_clock_type c, f_minutes d, f_qty e, f_amount f, f_state g, "
                       "COALESCE(f_split_from,0) h FROM m_order_lines ORDER BY id"));
}

QString clocksText()
{
    return rows(QStringLiteral("SELECT f_room a, f_tech b, f_clock_type c, f_minutes d, substr(f_start_at,12,5) e, "
                               "substr(f_plan_end,12,5) f, f_state g FROM m_clock_log ORDER BY id"));
}

// Every row the flows write, counted: a refusal leaves each count as it was.
QString counts()
{
    return rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM m_orders) a, (SELECT COUNT(*) FROM m_order_lines) b, "
                               "(SELECT COUNT(*) FROM m_clock_log) c, (SELECT COUNT(*) FROM m_tech_comm) d, "
                               "(SELECT COUNT(*) FROM sys_logs) e, (SELECT group_concat(s) FROM (SELECT f_room_status "
                               "s FROM m_rooms ORDER BY id)) f"));
}

int lineOf(const QString &tech, const QString &type = QString())
{
    return idOf(QStringLiteral("SELECT MAX(id) FROM m_order_lines WHERE f_tech=%1 AND f_state='有效' %2")
                    .arg(q(tech), type.isEmpty() ? QString() : QStringLiteral("AND f_clock_type=%1").arg(q(type))));
}

} // namespace

class TestLineClocks : public QObject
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
        dir.reset();
    }

    // Two customers in a double room, or two technicians on one customer: one bill, a line and a clock each,
    // the queue moving on as each takes a clock; a start in the running room joins its bill.
    void severalLinesOneBill()
    {
        const BillOutcome opened = start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T1")),
                                                                 line(QStringLiteral("推拿"), QStringLiteral("T2"))});
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        QCOMPARE(linesText(), QStringLiteral("足疗|T1|轮钟|60|1|128|有效|0 推拿|T2|轮钟|90|1|198|有效|0"));
        QCOMPARE(clocksText(), QStringLiteral("101|T1|轮钟|60|12:00|13:00|进行中 101|T2|轮钟|90|12:00|13:30|进行中"));
        QCOMPARE(rows(QStringLiteral("SELECT f_amount a, f_status b, f_room c FROM m_orders")),
                 QStringLiteral("326|待付款|101"));
        QCOMPARE(idOf(QStringLiteral("SELECT COUNT(*) FROM m_order_lines l JOIN m_clock_log c ON c.id=l.f_clock_id AND "
                                     "c.f_order_id=l.f_order_id AND c.f_tech=l.f_tech")),
                 2);
        // A third technician joins the room's bill, named by the customer.
        setNowForTests(kNoon.addSecs(600));
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T3"), true)}).ok());
        QCOMPARE(idOf(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
        QCOMPARE(rows(QStringLiteral("SELECT f_amount FROM m_orders")), QStringLiteral("454"));
        QCOMPARE(clocksText().section(QLatin1Char(' '), 2), QStringLiteral("101|T3|点钟|60|12:10|13:10|进行中"));
        // Both end side by side: each served its own minutes, whatever the other did.
        setNowForTests(kNoon.addSecs(100 * 60));
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        QCOMPARE(rows(QStringLiteral("SELECT f_tech a, f_minutes b FROM m_clock_log ORDER BY id")),
                 QStringLiteral("T1|60 T2|90 T3|60"));
        QCOMPARE(rows(QStringLiteral("SELECT f_name a, f_commission b, f_line_id>0 c FROM m_tech_comm ORDER BY id")),
                 QStringLiteral("T1|12.80|1 T2|19.80|1 T3|19.20|1"));
    }

    // Refused before anything is written.
    void refusalsStoreNothing_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QStringList>("techs");
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<QString>("message");
        QTest::newRow("technician twice") << "102" << QStringList{QStringLiteral("T1"), QStringLiteral("T1")} << "足疗"
                                          << "技师 T1 不能同时做两个项目";
        QTest::newRow("technician busy") << "102" << QStringList{QStringLiteral("T3"), QStringLiteral("T2")} << "足疗"
                                         << "技师 T2 正在上钟";
        QTest::newRow("room being cleaned") << "103" << QStringList{QStringLiteral("T3")} << "足疗"
                                            << "该包间当前为「清洁中」，不能起钟";
        QTest::newRow("service not in the price list") << "102" << QStringList{QStringLiteral("T3")} << "采耳"
                                                       << "该项目不在项目与套餐价目中，请从价目表选择";
        QTest::newRow("no line") << "102" << QStringList{} << "足疗"
                                 << "请至少选择一个项目";
        QTest::newRow("no such room") << "909" << QStringList{QStringLiteral("T3")} << "足疗"
                                      << "找不到包间：909";
    }
    void refusalsStoreNothing()
    {
        QFETCH(QString, room);
        QFETCH(QStringList, techs);
        QFETCH(QString, serviceName);
        QFETCH(QString, message);
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T2"))}).ok());
        execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='清洁中' WHERE f_room='103'"));
        const QString before = counts();
        QList<StartLine> lines;
        for (const QString &tech : techs)
            lines << line(serviceName, tech);
        const BillOutcome refused = start(room, lines);
        QCOMPARE(int(refused.kind), int(BillOutcome::Refused));
        QCOMPARE(refused.text, message);
        QCOMPARE(counts(), before);
    }

    // 加钟: the price shown first is the price added; the line follows its technician's clocks; one not begun
    // can be taken back before the bill is paid, one begun cannot.
    void extraClockQuotedAddedAndTakenBack()
    {
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T1")),
                                              line(QStringLiteral("推拿"), QStringLiteral("T2"))})
                    .ok());
        const int first = lineOf(QStringLiteral("T1"));
        const ClockQuote quote = quoteExtraClock(first, 30);
        QCOMPARE(quote.amount, 64.0);
        QCOMPARE(quote.start.toString(QStringLiteral("HH:mm")), QStringLiteral("13:00"));
        QCOMPARE(quote.end.toString(QStringLiteral("HH:mm")), QStringLiteral("13:30"));
        const BillOutcome added = addExtraClock(first, 30);
        QVERIFY2(added.ok(), qPrintable(added.text));
        QCOMPARE(rows(QStringLiteral("SELECT f_item a, f_tech b, f_clock_type c, f_minutes d, f_qty e, f_amount f FROM "
                                     "m_order_lines "
                                     "WHERE id=%1")
                          .arg(added.id)),
                 QStringLiteral("足疗|T1|加钟|30|0.50|64"));
        QCOMPARE(rows(QStringLiteral("SELECT f_amount FROM m_orders")), QStringLiteral("390"));
        // Another 加钟 of the same line follows the first one.
        QCOMPARE(quoteExtraClock(first).start.toString(QStringLiteral("HH:mm")), QStringLiteral("13:30"));
        QVERIFY(isUnservedExtra(loadLine(added.id)));
        QCOMPARE(minutesLeft(loadLine(first)), 60);
        const BillOutcome cancelled = cancelExtraClock(added.id);
        QVERIFY2(cancelled.ok(), qPrintable(cancelled.text));
        QCOMPARE(rows(QStringLiteral("SELECT f_amount FROM m_orders")), QStringLiteral("326"));
        QCOMPARE(rows(QStringLiteral("SELECT f_state FROM m_order_lines WHERE id=%1").arg(added.id)),
                 QStringLiteral("已作废"));
        QCOMPARE(rows(QStringLiteral("SELECT f_state a, f_minutes b FROM m_clock_log WHERE f_clock_type='加钟'")),
                 QStringLiteral("已作废|0"));
        // Begun: no longer taken back.
        const BillOutcome again = addExtraClock(first, 30);
        setNowForTests(kNoon.addSecs(65 * 60));
        const QString before = counts();
        QCOMPARE(cancelExtraClock(again.id).text, QStringLiteral("只能取消尚未开始的加钟"));
        QCOMPARE(counts(), before);
    }

    // 换技师 at 20 of 60 minutes: the first keeps a third of the line and its commission, a line split from it
    // takes the rest to the old planned end; the bill's total does not move.
    void changeSplitsTheLine()
    {
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T1")),
                                              line(QStringLiteral("推拿"), QStringLiteral("T2"))})
                    .ok());
        setNowForTests(kNoon.addSecs(20 * 60));
        const BillOutcome changed = changeLineTech(lineOf(QStringLiteral("T1")), QStringLiteral("T3"));
        QVERIFY2(changed.ok(), qPrintable(changed.text));
        QCOMPARE(linesText(), QStringLiteral("足疗|T1|轮钟|20|0.33|42.66|有效|0 推拿|T2|轮钟|90|1|198|有效|0 "
                                             "足疗|T3|轮钟|40|0.67|85.34|有效|1"));
        QCOMPARE(rows(QStringLiteral("SELECT f_amount FROM m_orders")), QStringLiteral("326"));
        QCOMPARE(clocksText(), QStringLiteral("101|T1|轮钟|20|12:00|13:00|已下钟 101|T2|轮钟|90|12:00|13:30|进行中 "
                                              "101|T3|轮钟|40|12:20|13:00|进行中"));
        QCOMPARE(rows(QStringLiteral("SELECT f_name a, f_amount b, f_commission c FROM m_tech_comm")),
                 QStringLiteral("T1|42.66|4.27"));
        // The other technician's line is not touched; the busy one cannot be changed to.
        const QString before = counts();
        QCOMPARE(changeLineTech(lineOf(QStringLiteral("T2")), QStringLiteral("T3")).text,
                 QStringLiteral("技师 T3 正在上钟"));
        QCOMPARE(counts(), before);
    }

    // 换房 moves the bill's running lines and clocks; the room left is cleaned; a busy room takes none.
    void moveRoom()
    {
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T1"))}).ok());
        QVERIFY(start(QStringLiteral("102"), {line(QStringLiteral("足疗"), QStringLiteral("T2"))}).ok());
        const QString before = counts();
        QCOMPARE(moveBillRoom(QStringLiteral("101"), QStringLiteral("102")).text,
                 QStringLiteral("包间 102 当前为「使用中」，不能换入"));
        QCOMPARE(counts(), before);
        QVERIFY(moveBillRoom(QStringLiteral("101"), QStringLiteral("103")).ok());
        QCOMPARE(rows(QStringLiteral("SELECT f_room FROM m_orders ORDER BY id")), QStringLiteral("103 102"));
        QCOMPARE(rows(QStringLiteral("SELECT f_room FROM m_order_lines ORDER BY id")), QStringLiteral("103 102"));
        QCOMPARE(rows(QStringLiteral("SELECT f_room FROM m_clock_log ORDER BY id")), QStringLiteral("103 102"));
        QCOMPARE(rows(QStringLiteral("SELECT group_concat(s) FROM (SELECT f_room_status s FROM m_rooms ORDER BY id)")),
                 QStringLiteral("清洁中,使用中,使用中"));
        const QList<RoomView> board = loadBoard();
        QCOMPARE(board.at(2).techs(), QStringList{QStringLiteral("T1")});
        QVERIFY(!board.at(0).busy());
    }

    void productFromTheTile_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("message");
        QTest::newRow("added") << "101"
                               << "SP1" << 2.0 << QString();
        QTest::newRow("room without a bill") << "102"
                                             << "SP1" << 1.0 << "该包间没有未结账的单据";
        QTest::newRow("not in the catalogue") << "101"
                                              << "SP9" << 1.0 << "该商品不在耗材与产品库存中，请从商品库选择";
        QTest::newRow("no quantity") << "101"
                                     << "SP1" << 0.0 << "数量必须大于0";
    }
    void productFromTheTile()
    {
        QFETCH(QString, room);
        QFETCH(QString, product);
        QFETCH(double, qty);
        QFETCH(QString, message);
        QVERIFY(start(QStringLiteral("101"), {line(QStringLiteral("足疗"), QStringLiteral("T1"))}).ok());
        const QString before = counts();
        const BillOutcome added = addProductToRoom(
            room, idOf(QStringLiteral("SELECT COALESCE(MAX(id),999) FROM m_products WHERE f_code=%1").arg(q(product))),
            qty);
        QCOMPARE(added.ok() ? QString() : added.text, message);
        if (message.isEmpty())
            QCOMPARE(rows(QStringLiteral("SELECT f_amount FROM m_orders")), QStringLiteral("264"));
        else
            QCOMPARE(counts(), before);
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestLineClocks)
#include "test_lineclocks.moc"
