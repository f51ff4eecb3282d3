// The home overview on a fixture schema and on the shipped one: figures, charts, to-dos, counts, rooms.
#include "engine/base/clock.h"
#include "engine/datafile/demodata.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"
#include "tests/testutil.h"
#include "ui/shell/dashboard.h"
#include "ui/widgets/chartwidget.h"
#include "ui/widgets/roomtile.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>
#include <ctime>
#include <memory>

using testutil::ModalAnswerer;

namespace {

// Builds one entry of the schema's "modules" array. The statements in these tests reach such a
// module as table m_<id> with columns f_<k>, so the id "orders" becomes m_orders and its field
// "date" becomes f_date.
QJsonObject module(const QString &id, const QString &name, const QJsonArray &fields)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("fields"), fields}};
}

// Field type defaults to "text"; the fixture names a type just for the date and the money column.
QJsonObject field(const QString &k, const QString &t = QStringLiteral("text"))
{
    return QJsonObject{{QStringLiteral("k"), k}, {QStringLiteral("t"), t}};
}

// Orders, rooms and 18 filler modules; 5 cards, 3 charts, 2 to-dos.
QByteArray fixtureSchema(bool withRooms, bool withCharts)
{
    // Order matters: the count rows follow the module list, so orders must stay first for
    // refreshReplacesRows() to read its badge from the first row.
    QJsonArray mods{module(QStringLiteral("orders"), QStringLiteral("服务单"),
                           {field(QStringLiteral("date"), QStringLiteral("date")),
                            field(QStringLiteral("amount"), QStringLiteral("money")), field(QStringLiteral("pay"))}),
                    module(QStringLiteral("rooms"), QStringLiteral("包间"),
                           {field(QStringLiteral("room")), field(QStringLiteral("room_status")),
                            field(QStringLiteral("room_type"))})};
    // With orders and rooms this makes 20 modules, more than the 12 count rows the page shows. The
    // twelfth row is then f10, because two modules come before f1.
    for (int i = 1; i <= 18; ++i)
        mods.append(
            module(QStringLiteral("f%1").arg(i), QStringLiteral("模块%1").arg(i), {field(QStringLiteral("a"))}));
    QJsonArray cards;
    // Each statement covers one way of printing a figure: a sum bound to :today, a plain count,
    // text built from :month, a fraction that must gain a second decimal, and a query that returns
    // no row.
    const QStringList cardSql{
        QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE f_date=:today"),
        QStringLiteral("SELECT COUNT(*) FROM m_orders"), QStringLiteral("SELECT 'x' || :month"),
        QStringLiteral("SELECT 7.5"), QStringLiteral("SELECT f_amount FROM m_orders WHERE 0")};
    // Card 1 alone carries a colour; the others get a JSON null, which has to fall back to the
    // theme colour.
    for (int i = 0; i < cardSql.size(); ++i)
        cards.append(QJsonObject{{QStringLiteral("n"), QStringLiteral("卡片%1").arg(i)},
                                 {QStringLiteral("sql"), cardSql.at(i)},
                                 {QStringLiteral("color"), i == 1 ? QStringLiteral("#3B82F6") : QJsonValue()}});
    // The first chart has no type and the second no title, to exercise both defaults; the third
    // exists to be left out. The second also selects b before a, while a QJsonObject keeps its
    // keys sorted, so the label still comes from a.
    const QJsonArray charts{
        QJsonObject{{QStringLiteral("n"), QStringLiteral("数字标签")},
                    {QStringLiteral("sql"), QStringLiteral("SELECT 3 AS x, 10 AS y UNION ALL SELECT 2.5, '¥1,200.5'")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("pie")},
                    {QStringLiteral("sql"), QStringLiteral("SELECT 5 AS b, 'lbl' AS a UNION ALL SELECT 6, 'one'")}},
        QJsonObject{{QStringLiteral("n"), QStringLiteral("第三张")},
                    {QStringLiteral("sql"), QStringLiteral("SELECT 1,2")}}};
    // The second to-do has no name, so its row must show the default caption. Its condition
    // f_pay='none' matches no order written by addOrder() with the default payment.
    const QJsonArray todos{
        QJsonObject{{QStringLiteral("n"), QStringLiteral("今日订单")},
                    {QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_date=:today")}},
        QJsonObject{{QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_pay='none'")}}};
    // This theme colour is what kpiCardsShowTheirStatements() expects on a card without a colour
    // of its own.
    QJsonObject app{{QStringLiteral("id"), QStringLiteral("fx")}, {QStringLiteral("theme"), QStringLiteral("#7C3AED")}};
    if (withRooms)
        app.insert(QStringLiteral("room_board"), QJsonObject{{QStringLiteral("mod"), QStringLiteral("rooms")},
                                                             {QStringLiteral("label"), QStringLiteral("包间/床位")}});
    QJsonObject schema{{QStringLiteral("app"), app},
                       {QStringLiteral("modules"), mods},
                       {QStringLiteral("cards"), cards},
                       {QStringLiteral("todos"), todos}};
    // Without charts the key is absent altogether rather than an empty array.
    if (withCharts)
        schema.insert(QStringLiteral("charts"), charts);
    return QJsonDocument(schema).toJson();
}

// Keeps the order of the given list, so callers can compare by position as well as search for a
// text.
QStringList texts(const QList<QLabel *> &labels)
{
    QStringList out;
    for (QLabel *l : labels)
        out.append(l->text());
    return out;
}

// An object released with deleteLater() stays a child of its parent until its DeferredDelete event
// is delivered, and findChildren() would still count it. Sending these events by hand, with a null
// receiver for all objects, removes such leftovers before the tests count widgets.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The (column, row) of w in the grid layout that holds it, searched through nested layouts.
QPoint cellIn(QLayout *layout, QWidget *w)
{
    // Ends the recursion: a layout item that holds a widget or a spacer has no layout of its own
    // and passes null here. (-1, -1) stands for not found.
    if (!layout)
        return QPoint(-1, -1);
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        // indexOf() sees just the direct items of this grid. On -1 the search goes on below into
        // the layouts nested in its cells.
        const int at = grid->indexOf(w);
        if (at >= 0) {
            int row = -1, column = -1, rs = 0, cs = 0;
            // getItemPosition() reports the row first, whereas the result puts the column in x.
            // Expected points therefore read QPoint(column, row): QPoint(3, 0) is the fourth cell
            // of the first row.
            grid->getItemPosition(at, &row, &column, &rs, &cs);
            return QPoint(column, row);
        }
    }
    for (int i = 0; i < layout->count(); ++i) {
        const QPoint p = cellIn(layout->itemAt(i)->layout(), w);
        // A column found in a grid is never negative, so testing x alone tells a hit from (-1,
        // -1).
        if (p.x() >= 0)
            return p;
    }
    return QPoint(-1, -1);
}

// Widgets in nested layouts are still children of the widget that owns the outermost layout, so
// the search starts from the parent's layout. The widget must have a parent.
QPoint gridCell(QWidget *w)
{
    return cellIn(w->parentWidget()->layout(), w);
}

// Writes the row straight into the table. QString::number() keeps six significant digits by
// default, enough for amounts such as 88.5 or 12.25 but not for 12345.67, which would be stored as
// 12345.7.
void addOrder(const QString &date, double amount, const QString &pay = QStringLiteral("现金"))
{
    execSql(QStringLiteral("INSERT INTO m_orders(f_date,f_amount,f_pay) VALUES(%1,%2,%3)")
                .arg(q(date), QString::number(amount), q(pay)));
}

// The button is found by its caption, so renaming it on the page means changing it here too; the
// callers use the result without a null check.
QPushButton *refreshButton(Dashboard &d)
{
    const auto buttons = d.findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == QStringLiteral("刷新数据"))
            return b;
    return nullptr;
}

} // namespace

// Each test builds its own Dashboard after preparing the data, because the page reads its figures
// on construction; later changes to the tables are picked up through reload() or the refresh
// button. Widgets are found by object name and taken by position, so the tests also fix the order
// in which the page creates them.
class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so every test starts from a new directory. The
    // schema is set before the database is opened, and the logged-in user's display name is the
    // one the header and the operation log are compared with.
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixtureSchema(true, true));
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    // The header's date is the program's clock, which a test (or a shop's clock check) fixes.
    void headerDateFollowsTheProgramClock()
    {
        // The clock is fixed only while the page is built and put back before the checks: a
        // failing QVERIFY2 returns from the function at once and would otherwise leave the fixed
        // date to the tests that follow.
        setNowForTests(QDateTime(QDate(2031, 3, 4), QTime(10, 0)));
        Dashboard page;
        setNowForTests(QDateTime());
        const QString desc = page.findChild<QLabel *>(QStringLiteral("pageDesc"))->text();
        QVERIFY2(desc.contains(QStringLiteral("2031年03月04日 Tuesday")), qPrintable(desc));
    }

    void headerNamesShopDateAndUser()
    {
        // Must be set before the page is built, as the header text is read from it once below
        // without a reload.
        setCfg(QStringLiteral("shop_name"), QStringLiteral("测试店"));
        // A Chinese default locale must not change the English day name.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        Dashboard page;
        // Restored before the first comparison, since a failing one leaves the function and the
        // Chinese locale would stay in force for later tests.
        QLocale::setDefault(QLocale::c());
        const QString desc = page.findChild<QLabel *>(QStringLiteral("pageDesc"))->text();
        // The date part uses Chinese unit signs while the day name comes from the C locale, giving
        // for example 2031年03月04日 Tuesday.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日 ")) +
                              QLocale::c().dayName(QDate::currentDate().dayOfWeek());
        QCOMPARE(desc, QStringLiteral("测试店 · ") + today + QStringLiteral(" · 欢迎回来，系统管理员"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("工作台概览 · 经营统计"));
        QCOMPARE(refreshButton(page)->objectName(), QStringLiteral("primary"));
    }

    void quickBarCountsTodayInLocalTime()
    {
        // The process runs in a zone whose date differs from UTC's (see main): an order stamped with the
        // local date belongs to "today", whatever UTC says.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
#ifdef Q_OS_WIN
        // On Windows the zone set in main() may have no effect; with equal dates the test could
        // not tell local time from UTC, so it is skipped instead of failing.
        if (today == QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd")))
            QSKIP("Windows takes the zone from its own settings, not from TZ: this process's date is UTC's");
#endif
        // Checks the precondition itself: if both dates were the same, the counts below would pass
        // even on a page that used UTC.
        QVERIFY(today != QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd")));
        addOrder(today, 88.5);
        addOrder(today, 11.5);
        // The old order counts towards the total alone, which separates the last figure (3) from
        // today's count (2) and leaves both revenues at 88.5 + 11.5 = 100.
        addOrder(QStringLiteral("2001-01-01"), 7);
        Dashboard page;
        const auto captions = page.findChildren<QLabel *>(QStringLiteral("quickLabel"));
        QCOMPARE(texts(captions), (QStringList{QStringLiteral("今日单据"), QStringLiteral("今日营收"),
                                               QStringLiteral("本月营收"), QStringLiteral("累计业务单据")}));
        const QStringList values = texts(page.findChildren<QLabel *>(QStringLiteral("quickNum")));
        QCOMPARE(values.at(0), QStringLiteral("2"));
        QCOMPARE(values.at(1), QStringLiteral("100"));
        QCOMPARE(values.at(2), QStringLiteral("100"));
        QCOMPARE(values.at(3), QStringLiteral("3"));
    }

    void kpiCardsShowTheirStatements()
    {
        addOrder(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), 12.25);
        Dashboard page;
        const auto values = page.findChildren<QLabel *>(QStringLiteral("bigNum"));
        const QJsonArray cards = SCHEMA().value(QStringLiteral("cards")).toArray();
        QCOMPARE(values.size(), cards.size());
        // Compares each card with its own statement run through the same variable binding. The
        // literal checks after the loop are still needed, since a mistake in the shared helpers
        // would change both sides alike.
        for (int i = 0; i < cards.size(); ++i) {
            const QString sql = cards.at(i).toObject().value(QStringLiteral("sql")).toString();
            QCOMPARE(values.at(i)->text(), scalar(bindVars(sql), QStringLiteral("0")));
        }
        QCOMPARE(values.at(0)->text(), QStringLiteral("12.25"));
        // The :month variable is expected in the form yyyy-MM, so the card reads for example
        // x2031-03.
        QCOMPARE(values.at(2)->text(), QStringLiteral("x") + QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
        QCOMPARE(values.at(3)->text(), QStringLiteral("7.50"));
        QCOMPARE(values.at(4)->text(), QStringLiteral("0")); // no row
        // Four per row: the fifth card opens the second row; colours from the card, else the theme.
        QCOMPARE(gridCell(values.at(3)->parentWidget()), QPoint(3, 0));
        QCOMPARE(gridCell(values.at(4)->parentWidget()), QPoint(0, 1));
        // One card with its own colour and one with the theme's, to cover both sources.
        QCOMPARE(values.at(1)->styleSheet(), QStringLiteral("color:#3B82F6;"));
        QCOMPARE(values.at(0)->styleSheet(), QStringLiteral("color:#7C3AED;"));
        QCOMPARE(texts(page.findChildren<QLabel *>(QStringLiteral("kpiLabel"))).first(), QStringLiteral("卡片0"));
    }

    void chartsTakeTheFirstTwo()
    {
        Dashboard page;
        const auto charts = page.findChildren<ChartWidget *>();
        // The schema has three charts; the third must not get a widget.
        QCOMPARE(charts.size(), 2);
        QCOMPARE(charts.at(0)->chartType(), QStringLiteral("bar"));
        QCOMPARE(charts.at(0)->chartTitle(), QStringLiteral("数字标签"));
        QCOMPARE(charts.at(1)->chartType(), QStringLiteral("pie"));
        QCOMPARE(charts.at(1)->chartTitle(), QStringLiteral("趋势"));
        QVERIFY(charts.at(0)->minimumHeight() == 230);
        // Numeric labels: 3 stays 3, 2.5 becomes 2.50; a text value goes through toNum.
        const ChartWidget::Points first{{QStringLiteral("3"), 10.0}, {QStringLiteral("2.50"), 1200.5}};
        // The second value is the text '¥1,200.5' in the query and has to arrive as the number
        // 1200.5, without currency sign and thousands separator.
        QCOMPARE(charts.at(0)->points(), first);
        // Members are taken in key order: "a" is the label, "b" the value.
        const ChartWidget::Points second{{QStringLiteral("lbl"), 5.0}, {QStringLiteral("one"), 6.0}};
        QCOMPARE(charts.at(1)->points(), second);
    }

    void withoutChartsTheTodoCardIsAlone()
    {
        // Replaces the schema that init() set, before the page reads it. The database need not be
        // reopened: both variants declare the same modules, so the tables still fit.
        testutil::useSchema(fixtureSchema(false, false));
        Dashboard page;
        QVERIFY(page.findChildren<ChartWidget *>().isEmpty());
        QVERIFY(page.findChildren<RoomTile *>().isEmpty());
        QVERIFY(page.findChildren<QLabel *>(QStringLiteral("legendChip")).isEmpty());
        // The to-do rows do not depend on the charts beside them and must both remain.
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("todoRow")).size(), 2);
    }

    void todoDotsFollowTheCount()
    {
        // One order dated today and paid by the default 现金 gives the first to-do a count of 1 and
        // the second a count of 0.
        addOrder(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), 5);
        Dashboard page;
        const auto rows = page.findChildren<QWidget *>(QStringLiteral("todoRow"));
        QCOMPARE(rows.size(), 2);
        // Finds the dot by its character, as it is one of several labels in the row. An empty
        // string comes back if there is none, so the comparison fails instead of reading a null
        // pointer.
        auto dotStyle = [](QWidget *row) {
            const auto labels = row->findChildren<QLabel *>();
            for (QLabel *l : labels)
                if (l->text() == QStringLiteral("●"))
                    return l->styleSheet();
            return QString();
        };
        // Amber marks a to-do with something waiting, green one whose count is zero.
        QCOMPARE(dotStyle(rows.at(0)), QStringLiteral("color:#F59E0B;"));
        QCOMPARE(rows.at(0)->findChild<QLabel *>(QStringLiteral("badge"))->text(), QStringLiteral("1"));
        QCOMPARE(dotStyle(rows.at(1)), QStringLiteral("color:#16A34A;"));
        QCOMPARE(rows.at(1)->findChild<QLabel *>(QStringLiteral("badge"))->text(), QStringLiteral("0"));
        QVERIFY(texts(rows.at(1)->findChildren<QLabel *>()).contains(QStringLiteral("待办")));
    }

    void refreshReplacesRows()
    {
        Dashboard page;
        // Several rounds make rows that were added without removing the old ones pile up: two
        // to-do rows would have become eight.
        for (int round = 0; round < 3; ++round) {
            QTest::mouseClick(refreshButton(page), Qt::LeftButton);
            flushDeletes();
        }
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("todoRow")).size(), 2);
        const auto stats = page.findChildren<QWidget *>(QStringLiteral("statRow"));
        // Twelve of the 20 modules get a row, four to a line. The last has index 11 = 2 * 4 + 3,
        // hence column 3 of row 2.
        QCOMPARE(stats.size(), 12);
        QCOMPARE(stats.first()->findChild<QLabel *>(QStringLiteral("badge"))->text(), QStringLiteral("0 条"));
        QVERIFY(texts(stats.at(11)->findChildren<QLabel *>()).contains(QStringLiteral("◆  模块10")));
        QCOMPARE(gridCell(stats.at(11)), QPoint(3, 2));

        // Orders from 2001 change the module count and the overall total without touching today's
        // or this month's figures.
        addOrder(QStringLiteral("2001-01-01"), 1);
        addOrder(QStringLiteral("2001-01-02"), 1);
        QTest::mouseClick(refreshButton(page), Qt::LeftButton);
        flushDeletes();
        const auto after = page.findChildren<QWidget *>(QStringLiteral("statRow"));
        QCOMPARE(after.size(), 12);
        QCOMPARE(after.first()->findChild<QLabel *>(QStringLiteral("badge"))->text(), QStringLiteral("2 条"));
        QCOMPARE(page.findChildren<QLabel *>(QStringLiteral("quickNum")).at(3)->text(), QStringLiteral("2"));
    }

    void recentOperationsFollowTheLog()
    {
        {
            // The inner block destroys this page before the log rows are written, so the page
            // below starts with them already in the table.
            Dashboard page;
            QVERIFY(
                texts(page.findChildren<QLabel *>(QStringLiteral("hint"))).contains(QStringLiteral("暂无操作记录")));
        }
        // Inserted oldest first, while the page must list the newest first. Times are cut to
        // month, day and minute: 2025-03-08 18:01:00 becomes 03-08 18:01.
        execSql(
            QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_action) VALUES"
                           "('2025-03-07 09:15:42','店长甲','新增记录'),('2025-03-08 18:01:00','收银乙','登录系统')"));
        Dashboard page;
        const QString expected = QStringLiteral("03-08 18:01  收银乙  登录系统\n03-07 09:15  店长甲  新增记录\n");
        QVERIFY(texts(page.findChildren<QLabel *>(QStringLiteral("hint"))).contains(expected));
        // An operation logged while the page is built shows without revisiting it.
        logAct(QStringLiteral("later"));
        const QString newest = QStringLiteral("  系统管理员  later\n");
        // Several labels share the name "hint"; the log is recognised by a user that occurs in it
        // alone. The text is fetched anew on each call because it changes while the test waits.
        auto recent = [&page] {
            for (const QString &text : texts(page.findChildren<QLabel *>(QStringLiteral("hint")))) {
                if (text.contains(QStringLiteral("收银乙")))
                    return text;
            }
            return QString();
        };
        // The new entry may arrive through the event loop, so the check is repeated until it holds
        // or times out. Only the end of the first line is compared, since its time is not known
        // beforehand. That line has no newline left, which is why the expected text is trimmed.
        QTRY_VERIFY(recent().section(QLatin1Char('\n'), 0, 0).endsWith(newest.trimmed()));
        QVERIFY(recent().endsWith(expected));
        // The shop name in the header follows the shop tab.
        setCfg(QStringLiteral("shop_name"), QStringLiteral("新店名"));
        // Read without waiting, so the header has to be updated by the time setCfg() returns.
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("pageDesc"))->text().startsWith(QStringLiteral("新店名 · ")));
    }

    void roomBoard_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QPoint>("lastCell");
        // Six tiles to a row: the seventh has index 6 and opens the second row at (0, 1).
        QTest::newRow("7 rooms") << 7 << 7 << QPoint(0, 1);
        // The board stops at 24 tiles, so the last has index 23 = 3 * 6 + 5 and sits at (5, 3).
        QTest::newRow("30 rooms") << 30 << 24 << QPoint(5, 3);
    }

    void roomBoard()
    {
        QFETCH(int, rooms);
        QFETCH(int, tiles);
        QFETCH(QPoint, lastCell);
        // Statuses cycle through in use, free, cleaning, booked, empty, NULL; position 3 has no name.
        const QStringList statuses{QStringLiteral("'使用中'"), QStringLiteral("'空闲'"), QStringLiteral("'清洁中'"),
                                   QStringLiteral("'预订'"),   QStringLiteral("''"),     QStringLiteral("NULL")};
        // Index 2 gets a NULL name and index 0 alone a room type. Statuses repeat every six rooms,
        // so both row counts contain each of them.
        for (int i = 0; i < rooms; ++i)
            execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status,f_room_type) VALUES(%1,%2,%3)")
                        .arg(i == 2 ? QStringLiteral("NULL") : q(QStringLiteral("A%1").arg(i + 1)),
                             statuses.at(i % statuses.size()),
                             i == 0 ? q(QStringLiteral("双人间")) : QStringLiteral("NULL")));
        Dashboard page;
        // The constructor has already filled the board; loading again must replace the tiles
        // rather than double them.
        page.reload();
        flushDeletes();
        const auto found = page.findChildren<RoomTile *>();
        QCOMPARE(found.size(), tiles);
        QCOMPARE(gridCell(found.at(5)), QPoint(5, 0));
        QCOMPARE(gridCell(found.last()), lastCell);
        QCOMPARE(found.at(0)->roomState(), int(RoomTile::InUse));
        QCOMPARE(found.at(0)->roomTypeText(), QStringLiteral("双人间"));
        // A room without a name is shown as the board's label and its position counted from one,
        // so index 2 gives 包间/床位-3.
        QCOMPARE(found.at(2)->roomName(), QStringLiteral("包间/床位-3"));
        // A room being cleaned counts as free, a booked one as other.
        QCOMPARE(found.at(2)->roomState(), int(RoomTile::Free));
        QCOMPARE(found.at(3)->roomState(), int(RoomTile::Other));
        // An empty status and a NULL one differ: the empty text counts as other, while NULL is
        // read as 空闲 and counts as free.
        QCOMPARE(found.at(4)->roomState(), int(RoomTile::Other));
        QCOMPARE(found.at(5)->roomStatus(), QStringLiteral("空闲"));
        QCOMPARE(found.at(5)->roomState(), int(RoomTile::Free));

        // Slots are in use, free or cleaning, and other. Seven rooms give 2, 3 and 2: indexes 0
        // and 6 in use, 1, 2 and 5 free, 3 and 4 other. With 30 rooms only the 24 tiles shown are
        // counted, giving 4, 12 and 8.
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < tiles; ++i)
            ++counts[i % 6 == 0 ? 0 : (i % 6 == 3 || i % 6 == 4) ? 2 : 1];
        const QString summary = QStringLiteral("共 %1 个包间/床位　使用中 %2　空闲/清洁 %3　预订/维修 %4")
                                    .arg(tiles)
                                    .arg(counts[0])
                                    .arg(counts[1])
                                    .arg(counts[2]);
        QVERIFY2(texts(page.findChildren<QLabel *>(QStringLiteral("hint"))).contains(summary), qPrintable(summary));
        const QStringList chips = texts(page.findChildren<QLabel *>(QStringLiteral("legendChip")));
        QCOMPARE(chips,
                 (QStringList{QStringLiteral("  ●  亮色 · 使用中  "), QStringLiteral("  ●  灰色 · 空闲/清洁中  "),
                              QStringLiteral("  ●  暗色 · 预订/维修  ")}));
    }

    void roomBoardShrinksWhenRoomsGo()
    {
        for (int i = 0; i < 12; ++i)
            execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES(%1,'空闲')")
                        .arg(q(QStringLiteral("A%1").arg(i + 1))));
        Dashboard page;
        page.resize(1300, 900);
        // The page is really shown, because the heights compared below are those the layout
        // assigns to visible widgets.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // This pointer is used again after each reload, so the page must keep the same holder and
        // replace only the tiles in it.
        QWidget *holder = page.findChildren<RoomTile *>().value(0)->parentWidget();
        // Twelve rooms fill two rows of 98 pixels with a gap of 10 between them, 206 in all.
        QCOMPARE(holder->height(), 2 * 98 + 10);

        // The board must not keep the height of tiles that are gone.
        execSql(QStringLiteral("DELETE FROM m_rooms WHERE id>6"));
        page.reload();
        flushDeletes();
        // Lets the layout take up the removed tiles; until then the holder could still report its
        // former height.
        QCoreApplication::processEvents();
        QCOMPARE(page.findChildren<RoomTile *>().size(), 6);
        QCOMPARE(holder->height(), 98);
        execSql(QStringLiteral("DELETE FROM m_rooms"));
        page.reload();
        flushDeletes();
        QCoreApplication::processEvents();
        // With no tile left, neither a row nor a gap may remain.
        QCOMPARE(holder->height(), 0);
    }

    void missingRoomTableGivesAnEmptyBoard()
    {
        // The schema still names the rooms module, so the page's query fails. The failure has to
        // look like a board without rooms: no tiles, but the summary line with zeros.
        execSql(QStringLiteral("DROP TABLE m_rooms"));
        testutil::WarningCatcher catcher;
        Dashboard page;
        QVERIFY(page.findChildren<RoomTile *>().isEmpty());
        QVERIFY(texts(page.findChildren<QLabel *>(QStringLiteral("hint")))
                    .contains(QStringLiteral("共 0 个包间/床位　使用中 0　空闲/清洁 0　预订/维修 0")));
    }

    void shippedSchemaOnDemoData()
    {
        // init() has already opened a database for the fixture, so the same order is repeated for
        // the shipped schema: schema first, then the database, then its data and the login.
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        seedDemoData();
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // Created after seeding, so the SQL errors counted are those of building and reloading the
        // page.
        testutil::WarningCatcher catcher;
        Dashboard page;
        page.reload();
        flushDeletes();
        QCOMPARE(catcher.sqlErrors(), 0);

        const auto values = page.findChildren<QLabel *>(QStringLiteral("bigNum"));
        const QJsonArray cards = SCHEMA().value(QStringLiteral("cards")).toArray();
        QCOMPARE(values.size(), cards.size());
        for (int i = 0; i < cards.size(); ++i)
            QCOMPARE(
                values.at(i)->text(),
                scalar(bindVars(cards.at(i).toObject().value(QStringLiteral("sql")).toString()), QStringLiteral("0")));
        const QStringList quick = texts(page.findChildren<QLabel *>(QStringLiteral("quickNum")));
        QCOMPARE(quick.at(3), scalar(QStringLiteral("SELECT COUNT(*) FROM m_orders")));
        // The condition on f_status leaves out voided and refunded orders. It also drops rows
        // whose status is NULL, since NULL NOT IN (...) is not true in SQL; the chart queries
        // below wrap the column in IFNULL and keep such rows.
        QCOMPARE(quick.at(2),
                 scalar(bindVars(QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE "
                                                "substr(f_date,1,7)=:month AND f_status NOT IN ('已作废','已退款')"))));
        const auto charts = page.findChildren<ChartWidget *>();
        QCOMPARE(charts.size(), 2);
        // Days read as MM-dd under the bars; the months run from the oldest to the newest of the last six.
        const ChartWidget::Points days = charts.at(0)->points();
        QVERIFY(!days.isEmpty());
        // The fourteen days are the local calendar's, not UTC's (this test runs where the two differ).
        const QDate today = QDate::currentDate();
        // Thirteen days back plus today make fourteen. A day without a counted order has no point,
        // so the expected list comes from the dates present in the table rather than from the
        // calendar.
        QStringList expectedDays;
        for (const QJsonObject &row :
             queryRows(QStringLiteral("SELECT DISTINCT f_date FROM m_orders WHERE f_date>=%1 AND f_date<=%2 AND "
                                      "IFNULL(f_status,'') NOT IN ('已作废','已退款') ORDER BY f_date")
                           .arg(q(today.addDays(-13).toString(Qt::ISODate)), q(today.toString(Qt::ISODate)))))
            expectedDays.append(row.value(QStringLiteral("f_date")).toString());
        QStringList shownDays;
        for (const auto &point : days)
            shownDays.append(point.first);
        QCOMPARE(shownDays, expectedDays);
        // The points keep the full date; shortening to month and day happens in shortLabel(),
        // which is therefore what the pattern is applied to.
        for (const auto &point : days)
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d$"))
                         .match(ChartWidget::shortLabel(point.first))
                         .hasMatch(),
                     qPrintable(point.first));
        const ChartWidget::Points months = charts.at(1)->points();
        QVERIFY(months.size() >= 2 && months.size() <= 6);
        // Labels of the form yyyy-MM sort as text in the order of time, so comparing neighbours
        // proves both the order and that no month occurs twice.
        for (int i = 1; i < months.size(); ++i)
            QVERIFY(months.at(i - 1).first < months.at(i).first);
        // The newest bar is the latest month with a counted order, which need not be the current
        // month.
        QCOMPARE(months.last().first, scalar(QStringLiteral("SELECT MAX(substr(f_date,1,7)) FROM m_orders WHERE "
                                                            "IFNULL(f_status,'') NOT IN ('已作废','已退款')")));
        // The limits are applied with qMin, so the test holds for a schema or demo data below them
        // as well.
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("statRow")).size(), qMin(12, int(modules().size())));
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("todoRow")).size(),
                 SCHEMA().value(QStringLiteral("todos")).toArray().size());
        const int rooms = countSql(QStringLiteral("SELECT COUNT(*) FROM m_rooms"));
        QCOMPARE(page.findChildren<RoomTile *>().size(), qMin(24, rooms));
    }

private:
    // Owned here and replaced by each init(). The last directory goes with the test object at the
    // end of main(), as QTemporaryDir removes its directory on destruction.
    std::unique_ptr<QTemporaryDir> dir;
};

int main(int argc, char *argv[])
{
    // Run in a zone whose date differs from UTC's right now (UTC+14 late in the UTC day, UTC-12 early).
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    // POSIX zone strings count west as positive, so XST-14 means UTC+14 and YST+12 means UTC-12.
    // At 11:00 UTC the first gives 01:00 the next day; at 10:59 the second gives 22:59 the day
    // before and still has an hour until the dates meet.
    qputenv("TZ", utcHour >= 11 ? QByteArray("XST-14") : QByteArray("YST+12"));
    // Makes the C runtime read TZ again. Both steps come before the application and the tests,
    // which is why main() is written by hand instead of using QTEST_MAIN.
    tzset();
    QApplication app(argc, argv);
    TestDashboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dashboard.moc"
