// The live room board: countdown phases, what each tile offers, the dialogs behind a tile, following another
// program's changes in place, the queue strip, and the board as before when the schema has no clock records.
#include "engine/base/clock.h"
#include "engine/datafile/database.h"
#include "engine/desk/actions.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/testutil.h"
#include "ui/desk/roomboard.h"
#include "ui/settings/shoptab.h"
#include "ui/shell/dashboard.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/roomtile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// The fixed time each test starts from, 14:00 whatever the name says. Later moments are given as
// seconds added to it.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(14, 0));

// Rooms 101 to 103 become tiles 0 to 2, which is how the tests address them. The member's 500
// covers the service at 128, and the technicians are entered for the day of the fixed time.
void seed()
{
    testutil::seedRooms({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")},
                        QStringLiteral("双人间"));
    testutil::seedServices({{QStringLiteral("全身推拿"), 128, 60}});
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                           "('HY001','张美玲','13800001111',500,'正常')"));
    testutil::seedTechs(kNoon.date(), {{QStringLiteral("T1")}, {QStringLiteral("T2")}, {QStringLiteral("T3")}});
}

// A start that is accepted as it is: a known member and the seeded service with its price and
// minutes. Tests vary only the room and the technician.
StartRequest request(const QString &room, const QString &tech)
{
    StartRequest r;
    r.room = room;
    r.tech = tech;
    r.member = QStringLiteral("张美玲");
    r.phone = QStringLiteral("13800001111");
    r.service = QStringLiteral("全身推拿");
    r.price = 128;
    r.minutes = 60;
    return r;
}

QJsonObject boardConfig()
{
    return appInfo().value(QStringLiteral("room_board")).toObject();
}

} // namespace

class TestRoomBoard : public QObject
{
    Q_OBJECT
private slots:
    // The order matters: the schema comes before the database is opened, and the time is fixed
    // before seed() so that all that follows happens on the same day.
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        setNowForTests(kNoon);
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        seed();
    }
    void cleanup()
    {
        setNowForTests(QDateTime());
        // A test that used a second connection may have left it registered, or stopped before
        // removing it. It has to go before its file does.
        if (QSqlDatabase::contains(QStringLiteral("other")))
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        testutil::closeDatabase();
        // Last, after the database is closed, so that the directory is not deleted under an open
        // file.
        dir.reset();
    }

    // The clock runs 60 minutes, 3600 seconds. At 3299 there are 301 left, shown as 05:01 and
    // still Running; at 3300 exactly 300 are left and the phase turns to Due.
    void countdownPhases_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("phase");
        QTest::newRow("just started") << 0 << "剩 60:00" << int(RoomTile::Running);
        QTest::newRow("one second later") << 1 << "剩 59:59" << int(RoomTile::Running);
        QTest::newRow("five minutes and a second left") << 3299 << "剩 05:01" << int(RoomTile::Running);
        QTest::newRow("five minutes left is due") << 3300 << "到钟 05:00" << int(RoomTile::Due);
        QTest::newRow("at the end") << 3600 << "到钟 00:00" << int(RoomTile::Due);
        // Overtime is rounded up to whole minutes: one second over already reads 1 分钟, while 420
        // seconds read 7 and not 8.
        QTest::newRow("a second over") << 3601 << "超时 1 分钟" << int(RoomTile::Over);
        QTest::newRow("seven minutes over") << 3600 + 7 * 60 << "超时 7 分钟" << int(RoomTile::Over);
    }

    void countdownPhases()
    {
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        // Built after the clock was started, so reload() finds it and tile 0 is live.
        RoomBoard board(boardConfig());
        board.reload();
        RoomTile *tile = board.tileList().at(0);
        QVERIFY(tile->isLive());
        QFETCH(int, secondsLater);
        // The tick needs no statement: the planned end was read with the board.
        execSql(QStringLiteral("DROP TABLE m_clock_log"));
        // The time is handed to the tile directly, so the test needs neither a timer nor a wait.
        tile->setNow(kNoon.addSecs(secondsLater));
        QTEST(tile->countdownText(), "text");
        QTEST(tile->phase(), "phase");
    }

    // The actions are compared as one string, so their order counts as well as their presence.
    void tileOffersByState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("actions");
        QTest::newRow("free") << QStringList{} << "起钟 预订 维修";
        // A running bill takes another customer or technician, a move and a product.
        QTest::newRow("busy") << QStringList{QStringLiteral("start")}
                              << "加钟 换技师 下钟 起钟 换房 加商品 结账 组合支付";
        // Ending the clock does not settle the bill: the payment actions stay, while those for a
        // running clock go.
        QTest::newRow("ended, unpaid") << QStringList{QStringLiteral("start"), QStringLiteral("end")}
                                       << "清洁完成 加商品 结账 组合支付 维修";
        QTest::newRow("booked") << QStringList{QStringLiteral("预订")} << "起钟 取消预订 维修";
        QTest::newRow("repair") << QStringList{QStringLiteral("维修")} << "取消维修";
    }

    void tileOffersByState()
    {
        QFETCH(QStringList, steps);
        // start and end drive the clock; other words are passed on as the state to hold the room
        // in. An empty list leaves the room free.
        for (const QString &s : std::as_const(steps)) {
            if (s == QStringLiteral("start"))
                QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
            else if (s == QStringLiteral("end"))
                QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
            else
                QVERIFY(setRoomHold(QStringLiteral("101"), s).isEmpty());
        }
        RoomBoard board(boardConfig());
        board.reload();
        QTEST(board.actionsFor(0).join(QLatin1Char(' ')), "actions");
    }

    void startFromTheTile()
    {
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        QString proposed;
        // Runs while the dialog is open. The technician is read before anything is filled in, so
        // it is the board's own proposal.
        answers.push([&proposed](QDialog *d) {
            proposed = d->findChild<QComboBox *>(QStringLiteral("tech"))->currentText();
            d->findChild<QLineEdit *>(QStringLiteral("member"))->setText(QStringLiteral("张美玲"));
            d->findChild<QLineEdit *>(QStringLiteral("service"))->setText(QStringLiteral("全身推拿"));
            d->findChild<QLineEdit *>(QStringLiteral("price"))->setText(QStringLiteral("128"));
            // Differs from the service's 60 minutes, so the checks below show that the number
            // typed in the dialog is the one stored.
            d->findChild<QSpinBox *>(QStringLiteral("minutes"))->setValue(90);
            d->accept();
        });
        // Index 1 is room 102. The call returns only when the dialog is closed, so the answer has
        // to be queued beforehand.
        board.runAction(1, QStringLiteral("起钟"));
        // Idle means that the queued answer was used, so the dialog really did open.
        QVERIFY(answers.idle());
        QCOMPARE(proposed, QStringLiteral("T1"));
        // The cast gives 90 however the column stores the number. 轮钟 is recorded because the
        // proposed technician, the head of the queue, was kept.
        QCOMPARE(
            scalar(QStringLiteral("SELECT f_room||'/'||f_tech||'/'||f_clock_type||'/'||CAST(f_minutes AS INTEGER) FROM "
                                  "m_clock_log")),
            QStringLiteral("102/T1/轮钟/90"));
        // The board is not reloaded here: the action itself must have brought the tile up to date.
        RoomTile *tile = board.tileList().at(1);
        QCOMPARE(tile->roomStatus(), QStringLiteral("使用中"));
        QCOMPARE(tile->countdownText(), QStringLiteral("剩 90:00"));
    }

    void refusedStartKeepsTheDialogOpen()
    {
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        // No member: refused with a message, the same dialog comes back, then it is cancelled.
        answers.accept();
        // The three answers go, in order, to the empty dialog, to the message and to the dialog
        // that returns.
        answers.accept();
        answers.reject();
        board.runAction(0, QStringLiteral("起钟"));
        // Three windows prove that the dialog came back after the message, which is the second one
        // seen.
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen.at(1).text, QStringLiteral("请填写客户/会员"));
        // The refused attempt must leave no order behind.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
    }

    void checkoutEndsTheClocksAndPays()
    {
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.accept(); // the clock still runs: ended first
        // The second window is the checkout itself. The whole amount is put on the member card and
        // confirmed with the dialog's own button.
        answers.push([](QDialog *d) {
            qobject_cast<BillCheckoutDialog *>(d)->payAllBy(QStringLiteral("会员卡余额"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        // Moves to the planned end, so the clock is ended after its full hour.
        setNowForTests(kNoon.addSecs(3600));
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")),
                 QStringLiteral("已结账/会员卡余额"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_state FROM m_clock_log")), QStringLiteral("已下钟"));
        // 500 less the 128 of the service.
        QCOMPARE(scalar(QStringLiteral("SELECT f_balance FROM m_customers")), QStringLiteral("372"));
        // Ending the clock and paying give the technician one commission entry, not one for each
        // step.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm")), 1);
        QCOMPARE(board.tileList().at(0)->roomStatus(), QStringLiteral("清洁中"));
        // The bill is paid, so the room being cleaned must not offer to take payment again.
        QVERIFY(!board.actionsFor(0).contains(QStringLiteral("结账")));
    }

    // A room whose order was part paid shows what is still owed, and only that is taken.
    void checkoutOfAPartPaidOrderShowsWhatIsOwed()
    {
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        // countSql() returns the first number of a query, which here is the id of the only order.
        const int order = countSql(QStringLiteral("SELECT id FROM m_orders"));
        const double amount = toNum(scalar(QStringLiteral("SELECT f_amount FROM m_orders")));
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // 20 is taken in cash through the orders module's own action, before the board is
        // involved.
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), order,
                              {{QStringLiteral("p_amt"), QStringLiteral("20")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.accept(); // the clock still runs: ended first
        QString figures;
        answers.push([&](QDialog *d) {
            figures = d->findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text();
            qobject_cast<BillCheckoutDialog *>(d)->payAllBy(QStringLiteral("微信"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        setNowForTests(kNoon.addSecs(3600));
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        // For an order of 128 this reads 已收 ¥20.00 and 待收 ¥108.00.
        QVERIFY2(figures.contains(QStringLiteral("已收 ¥20.00　<b>待收 ¥%1</b>").arg(amount - 20, 0, 'f', 2)),
                 qPrintable(figures));
        // The cash book must show only the rest under 微信; the earlier 20 went in as 现金.
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_pay_type='微信'"))),
                 amount - 20);
    }

    // More taken than the order now asks (its amount lowered after a part payment): nothing to take.
    void overpaidOrderOffersNoTaking()
    {
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        const int order = countSql(QStringLiteral("SELECT id FROM m_orders"));
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // 50 is taken first and the amount then lowered to 30, so 50 - 30 = 20 is too much.
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), order,
                              {{QStringLiteral("p_amt"), QStringLiteral("50")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=30"));
        // With no clock running, the question about ending it is not asked and the first window is
        // the checkout.
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        QString figures;
        QString refusal;
        // Starts as true, so the check below fails if the dialog never opens.
        bool takeEnabled = true;
        answers.push([&](QDialog *d) {
            figures = d->findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text();
            refusal = d->findChild<QLabel *>(QStringLiteral("checkoutRefusal"))->text();
            takeEnabled = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->isEnabled();
            d->reject();
        });
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        QVERIFY2(figures.contains(QStringLiteral("<b>多收 ¥20.00</b>")), qPrintable(figures));
        QVERIFY2(!figures.contains(QStringLiteral("待收")), qPrintable(figures));
        QVERIFY(!takeEnabled);
        QCOMPARE(refusal, QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款"));
        // Closing the dialog leaves the order as the part payment left it.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("部分付款"));
    }

    void refusedCheckoutLeavesTheClockRunning()
    {
        // Short balance: the clock is not ended either, as both are one transaction.
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        // Below the 128 of the bill, so paying by card has to be refused.
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=100"));
        const int order = countSql(QStringLiteral("SELECT id FROM m_orders"));
        // Called without the board, to check what the engine leaves behind after a refusal.
        QCOMPARE(checkoutRoom(QStringLiteral("101"), order, QStringLiteral("会员卡余额")),
                 QStringLiteral("会员卡余额不足，不能使用会员卡余额支付"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_state FROM m_clock_log")), QStringLiteral("进行中"));
        // Commission and log entry come with ending a clock. Neither may remain once that is
        // undone, and the room must still count as in use.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm")), 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='下钟'")), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='101'")),
                 QStringLiteral("使用中"));
    }

    void ordersPageCheckoutWaitsForTheClock()
    {
        // The orders' own 收款结账 refuses an order whose clock still runs, and leaves a reused room alone.
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T1"))).isEmpty());
        // Read while there is just one order; the second start below adds another.
        const int order = countSql(QStringLiteral("SELECT id FROM m_orders"));
        const ActionOutcome refused = checkoutOrder(order, QStringLiteral("现金"));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.text, QStringLiteral("该单据还有进行中的钟，请先在房态看板为其下钟"));
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        // Ending the clock leaves the room to be cleaned, and it must be free before the next
        // start.
        QVERIFY(finishCleaning(QStringLiteral("101")).isEmpty());
        // The room now belongs to a second bill while the first is still unpaid.
        QVERIFY(startClock(request(QStringLiteral("101"), QStringLiteral("T2"))).isEmpty());
        QVERIFY(checkoutOrder(order, QStringLiteral("现金")).ok());
        // Paying the earlier order must not send the room to cleaning under the new customer.
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='101'")),
                 QStringLiteral("使用中"));
    }

    void followsAnotherProgramInPlace()
    {
        RoomBoard board(boardConfig());
        board.reload();
        // Kept to compare the pointers later: a change of state must reuse the same tiles.
        const QList<RoomTile *> before = board.tileList();
        {
            // A second connection to the same file acts as the other program. The inner block ends
            // the query and the connection object before the board looks.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(databasePath());
            QVERIFY(other.open());
            QSqlQuery query(other);
            QVERIFY(query.exec(QStringLiteral("UPDATE m_rooms SET f_room_status='维修' WHERE f_room='103'")));
            other.close();
        }
        // Nothing has polled yet, so the tile still shows the old state; the next line alone
        // brings the change in.
        QCOMPARE(board.tileList().at(2)->roomStatus(), QStringLiteral("空闲"));
        board.poll();
        QCOMPARE(board.tileList().at(2)->roomStatus(), QStringLiteral("维修"));
        // The same objects in the same order: the tiles were updated, not replaced.
        QCOMPARE(board.tileList(), before);
        // A change made by this program elsewhere (another page) is seen too.
        execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='预订' WHERE f_room='101'"));
        board.poll();
        QCOMPARE(board.tileList().at(0)->roomStatus(), QStringLiteral("预订"));
        // A new room rebuilds the tiles.
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('104','空闲')"));
        board.poll();
        QCOMPARE(board.tileList().size(), 4);
    }

    // A database opened again (after a restore, say) counts its changes from zero: the board still sees that
    // the rooms may have changed under it.
    void followsADatabaseOpenedAgain()
    {
        // Opened and logged in here with the same steps as further down, so a count of the
        // connection's own changes can stand at the same value both times and would reveal
        // nothing.
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        RoomBoard board(boardConfig());
        board.reload();
        testutil::closeDatabase();
        {
            // The change is made while the program's own connection is closed, so no open
            // connection could notice it.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(dir->filePath(QStringLiteral("data/velmar.db")));
            QVERIFY(other.open());
            QSqlQuery query(other);
            QVERIFY(query.exec(QStringLiteral("UPDATE m_rooms SET f_room_status='维修' WHERE f_room='103'")));
            other.close();
        }
        // Outside the block above, because Qt wants no connection or query object in use when a
        // connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        board.poll();
        QCOMPARE(board.tileList().at(2)->roomStatus(), QStringLiteral("维修"));
    }

    void queueStripButtons()
    {
        RoomBoard board(boardConfig());
        board.reload();
        QPushButton *pause = nullptr;
        // Each row has its own 停牌 button, so the row is found by the technician's name first.
        for (QWidget *row : board.findChildren<QWidget *>(QStringLiteral("queueRow"))) {
            if (row->findChild<QLabel *>(QStringLiteral("queueName"))->text() == QStringLiteral("T1"))
                pause = testutil::buttonWithText(row, QStringLiteral("停牌"));
        }
        QVERIFY(pause);
        QTest::mouseClick(pause, Qt::LeftButton);
        // Pausing moves T1 to the end and marks it as resting, so the head passes to T2.
        QCOMPARE(techQueue().last().name, QStringLiteral("T1"));
        QCOMPARE(techQueue().last().state, QStringLiteral("休息"));
        QCOMPARE(queueHead(), QStringLiteral("T2"));
        // Rows replaced after the click may only be marked for later deletion, and findChildren()
        // would still return them. This deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList rows;
        for (QWidget *row : board.findChildren<QWidget *>(QStringLiteral("queueRow"))) {
            QStringList cells{row->findChild<QLabel *>(QStringLiteral("queueName"))->text()};
            for (QPushButton *b : row->findChildren<QPushButton *>())
                cells << b->text();
            rows << cells.join(QLatin1Char('/'));
        }
        // Someone paused is offered only the way back; the others can be moved to the end or
        // paused.
        QCOMPARE(rows.join(QLatin1Char(' ')), QStringLiteral("T2/置尾/停牌 T3/置尾/停牌 T1/复牌"));
    }

    void shopSettingForThePointClock()
    {
        // Off unless the shop turns it on, and the box must show the same.
        QCOMPARE(pointClockMovesToEnd(), false);
        ShopTab tab;
        auto *box = tab.findChild<QCheckBox *>(QStringLiteral("queue_point_to_end"));
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        tab.findChild<QSpinBox *>(QStringLiteral("open_hours"))->setValue(14);
        ModalAnswerer answers;
        // Answers the message that follows saving.
        answers.accept();
        QTest::mouseClick(testutil::buttonWithText(&tab, QStringLiteral("保存设置")), Qt::LeftButton);
        // Read back through the engine, which shows that the box and the queue rule use the same
        // setting.
        QVERIFY(pointClockMovesToEnd());
        QCOMPARE(cfg(QStringLiteral("open_hours")), QStringLiteral("14"));
    }

    void schemaWithoutClocksKeepsThePicture()
    {
        // JSON objects are values, so board and app are copies. Each changed level has to be put
        // back into the one above it, and the whole into SCHEMA().
        QJsonObject schema = SCHEMA();
        QJsonObject app = schema.value(QStringLiteral("app")).toObject();
        QJsonObject board = app.value(QStringLiteral("room_board")).toObject();
        board.remove(QStringLiteral("clocks"));
        app.insert(QStringLiteral("room_board"), board);
        schema.insert(QStringLiteral("app"), app);
        SCHEMA() = schema;
        Dashboard page;
        // Without clocks in the configuration the dashboard creates no board, only plain tiles.
        QVERIFY(!page.findChild<RoomBoard *>());
        const QList<RoomTile *> tiles = page.findChildren<RoomTile *>();
        QCOMPARE(tiles.size(), 3);
        // These tiles have no countdown and keep their fixed height.
        for (RoomTile *tile : tiles) {
            QVERIFY(!tile->isLive());
            QCOMPARE(tile->height(), 98);
        }
        // With the shipped schema back, a new dashboard must have the live board, so the
        // difference comes from the clocks entry alone.
        testutil::useShippedSchema();
        Dashboard live;
        QVERIFY(live.findChild<RoomBoard *>());
    }

private:
    // Replaced in init() for each test, which gives each its own database file.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestRoomBoard)
#include "test_roomboard.moc"
