// The desk's own page: the keyboard reaches every tile and its commands, a tile's menu stays clear of the
// status bar, the day's open bills lead to their room, the clock alert shows on every page, and a cashier
// starts at the desk.
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "tests/testutil.h"
#include "ui/desk/deskpage.h"
#include "ui/desk/roomboard.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/clockalertbar.h"
#include "ui/widgets/roomtile.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const QDateTime kNoon(QDate(2026, 3, 6), QTime(14, 0));

void seed(int rooms)
{
    for (int i = 1; i <= rooms; ++i)
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('%1','双人间','空闲')")
                    .arg(100 + i));
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
    for (const char *tech : {"T1", "T2", "T3"})
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES('2026-03-06','%1','全天','10:00','正常','YG%1')")
                    .arg(QLatin1String(tech)));
    testutil::enrolScheduledTechs();
}

QString start(const QString &room, const QString &tech, int minutes = 60)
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

QJsonObject boardConfig()
{
    return appInfo().value(QStringLiteral("room_board")).toObject();
}

// What the open popup menu offered and where, then `choose` (empty closes it) is taken. Polls until a popup
// opens: the menu's own loop runs meanwhile.
struct MenuSeen
{
    QStringList actions;
    QRect geometry;
    QString active;
};
void answerMenu(MenuSeen *seen, const QString &choose)
{
    QTimer::singleShot(5, qApp, [seen, choose] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            answerMenu(seen, choose);
            return;
        }
        for (QAction *a : menu->actions())
            seen->actions << a->text();
        seen->geometry = menu->geometry();
        seen->active = menu->activeAction() ? menu->activeAction()->text() : QString();
        if (choose.isEmpty()) {
            menu->close();
            return;
        }
        for (QAction *a : menu->actions()) {
            if (a->text() == choose) {
                a->trigger();
                menu->close();
                return;
            }
        }
        menu->close();
    });
}

int focusedTile(const RoomBoard *board)
{
    const QList<RoomTile *> tiles = board->tileList();
    for (int i = 0; i < tiles.size(); ++i) {
        // The window's own place for the keyboard: what gets the keys once the window is active.
        if (tiles.at(i)->window()->focusWidget() == tiles.at(i))
            return i;
    }
    return -1;
}

} // namespace

class TestDeskPage : public QObject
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
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        seed(12);
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // Arrow keys walk the grid as laid out; Home and End go to the ends; nothing walks off the board.
    void arrowsWalkTheTiles_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("left at the start") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("down a row") << 1 << int(Qt::Key_Down) << -1; // one row on: the columns shown
        QTest::newRow("up from the first row") << 2 << int(Qt::Key_Up) << 0;
        QTest::newRow("end") << 0 << int(Qt::Key_End) << 11;
        QTest::newRow("home") << 7 << int(Qt::Key_Home) << 0;
    }
    void arrowsWalkTheTiles()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        DeskPage page(boardConfig());
        page.resize(1150, 660);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        RoomBoard *board = page.board();
        QCOMPARE(board->tileList().size(), 12);
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(board->focusTile(from));
        QTRY_COMPARE(focusedTile(board), from);
        const QList<RoomTile *> tiles = board->tileList();
        int columns = 1;
        while (columns < tiles.size() && tiles.at(columns)->y() == tiles.first()->y())
            ++columns;
        QVERIFY(columns > 1);
        if (to < 0)
            to = from + columns;
        QTest::keyClick(tiles.at(from), Qt::Key(key));
        QCOMPARE(focusedTile(board), to);
    }

    // Enter on a tile opens its commands with the first one chosen; Enter in the menu runs it.
    void enterOpensTheTileCommands()
    {
        QVERIFY(start(QStringLiteral("102"), QStringLiteral("T1")).isEmpty());
        DeskPage page(boardConfig());
        page.resize(1150, 660);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.focusBoard();
        RoomBoard *board = page.board();
        QTRY_COMPARE(focusedTile(board), 0);
        QTest::keyClick(board->tileList().at(0), Qt::Key_Right);
        QCOMPARE(focusedTile(board), 1);
        MenuSeen seen;
        answerMenu(&seen, QString());
        QTest::keyClick(board->tileList().at(1), Qt::Key_Return);
        QCOMPARE(seen.actions.first(), QStringLiteral("加钟"));
        QVERIFY(seen.actions.contains(QStringLiteral("换技师")));
        QCOMPARE(seen.active, QStringLiteral("加钟"));
        // The keyboard comes back to the tile it left, once the window is active again.
        QTRY_COMPARE(focusedTile(board), 1);
    }

    // At 1366×768 the menu of a tile in the bottom row opens above it, clear of the status bar.
    void bottomRowMenuStaysAboveTheStatusBar()
    {
        QMainWindow window;
        window.statusBar()->showMessage(QStringLiteral("数据库"));
        auto *page = new DeskPage(boardConfig(), &window);
        window.setCentralWidget(page);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RoomBoard *board = page->board();
        RoomTile *last = board->tileList().last();
        const QRect bar(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
        MenuSeen seen;
        answerMenu(&seen, QString());
        board->openMenu(int(board->tileList().size()) - 1);
        QVERIFY(!seen.actions.isEmpty());
        QVERIFY2(seen.geometry.bottom() < bar.top(), qPrintable(QStringLiteral("menu %1..%2, bar at %3")
                                                                    .arg(seen.geometry.top())
                                                                    .arg(seen.geometry.bottom())
                                                                    .arg(bar.top())));
        // A tile high up keeps its menu below it.
        const QPoint first = board->menuPlace(board->tileList().first(), seen.geometry.size());
        QVERIFY(first.y() > board->tileList().first()->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(last->isVisible());
    }

    // The day's open bills, with what each still owes; Enter on one opens its room's commands.
    void openBillsLeadToTheirRoom()
    {
        QVERIFY(start(QStringLiteral("103"), QStringLiteral("T1")).isEmpty());
        QVERIFY(start(QStringLiteral("105"), QStringLiteral("T2")).isEmpty());
        DeskPage page(boardConfig());
        page.resize(1150, 660);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableWidget *bills = page.billTable();
        QCOMPARE(bills->rowCount(), 2);
        QCOMPARE(bills->item(1, 0)->text(), QStringLiteral("105"));
        QCOMPARE(bills->item(1, 2)->text(), QStringLiteral("128"));
        bills->setFocus();
        bills->setCurrentCell(1, 0);
        MenuSeen seen;
        answerMenu(&seen, QString());
        QTest::keyClick(bills, Qt::Key_Return);
        QVERIFY(seen.actions.contains(QStringLiteral("下钟")));
        QTRY_COMPARE(focusedTile(page.board()), 4);
    }

    // 到钟 in the last five minutes, 超时 after the end; 知道了 puts it away until the next phase; the sound
    // only when the shop wants it, once per clock and phase.
    void alertFollowsTheClock_data()
    {
        QTest::addColumn<int>("minutesOn");
        QTest::addColumn<QString>("text");
        QTest::newRow("running") << 30 << QString();
        QTest::newRow("due") << 56 << QStringLiteral("钟点提醒：101 · T1 到钟 04:00");
        QTest::newRow("over") << 63 << QStringLiteral("钟点提醒：101 · T1 超时 3 分钟");
    }
    void alertFollowsTheClock()
    {
        QFETCH(int, minutesOn);
        QFETCH(QString, text);
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        ClockAlertBar bar;
        setNowForTests(kNoon.addSecs(minutesOn * 60));
        bar.refresh();
        QCOMPARE(bar.alertText(), text);
        QCOMPARE(bar.soundsGiven(), 0);
    }

    void alertDismissedUntilTheNextPhase()
    {
        setCfg(QStringLiteral("clock_alert_sound"), QStringLiteral("1"));
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        ClockAlertBar bar;
        setNowForTests(kNoon.addSecs(57 * 60));
        bar.refresh();
        QVERIFY(bar.alertText().contains(QStringLiteral("到钟")));
        QCOMPARE(bar.soundsGiven(), 1);
        bar.refresh();
        QCOMPARE(bar.soundsGiven(), 1);
        testutil::buttonWithText(&bar, QStringLiteral("知道了"))->click();
        QCOMPARE(bar.alertText(), QString());
        setNowForTests(kNoon.addSecs(61 * 60));
        bar.refresh();
        QVERIFY(bar.alertText().contains(QStringLiteral("超时 1 分钟")));
        QCOMPARE(bar.soundsGiven(), 2);
        // 下钟: nothing left to name.
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        bar.refresh();
        QCOMPARE(bar.alertText(), QString());
    }

    // A cashier starts at the desk, an administrator at the overview; the alert shows on any page and leads
    // to the desk, as F9 does.
    void cashierStartsAtTheDesk_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("cashier") << false;
        QTest::newRow("administrator") << true;
    }
    void cashierStartsAtTheDesk()
    {
        QFETCH(bool, admin);
        if (admin)
            testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        setNowForTests(kNoon.addSecs(58 * 60));
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *content = w.findChild<QStackedWidget *>(QStringLiteral("content"));
        QCOMPARE(qobject_cast<DeskPage *>(content->currentWidget()) != nullptr, !admin);
        QCOMPARE(qobject_cast<Dashboard *>(content->currentWidget()) != nullptr, admin);
        auto *bar = w.findChild<ClockAlertBar *>();
        QVERIFY(bar);
        QVERIFY(bar->alertText().contains(QStringLiteral("101 · T1 到钟")));
        testutil::buttonWithText(bar, QStringLiteral("前往前台 (F9)"))->click();
        QVERIFY(qobject_cast<DeskPage *>(content->currentWidget()));
        QCOMPARE(w.windowTitle().section(QStringLiteral("  —  "), 1), QStringLiteral("前台收银台"));
        // The desk is reached from another page with F9.
        w.switchPage(0);
        QVERIFY(qobject_cast<Dashboard *>(content->currentWidget()));
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("navSearch"));
        search->setFocus();
        QTest::keyClick(search, Qt::Key_F9);
        QVERIFY(qobject_cast<DeskPage *>(content->currentWidget()));
        // The keyboard is on the board, not left in the search box.
        QVERIFY(qobject_cast<RoomTile *>(QApplication::focusWidget()));
        QCOMPARE(w.findChild<QTreeWidget *>(QStringLiteral("nav"))->currentItem()->text(0).trimmed(),
                 QStringLiteral("◉   前台收银台"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestDeskPage)
#include "test_deskpage.moc"
