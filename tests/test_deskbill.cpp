// The board's tiles on bills with lines: 起钟 for two technicians at once, 加钟 priced before it is added, an
// early 下钟 that says what is left and what is not charged, 取消加钟, 换房 and a product from the tile.
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "tests/testutil.h"
#include "ui/desk/roomboard.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/roomtile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

using testutil::ModalAnswerer;

namespace {

// The fixed time of the tests. A 60-minute clock started now ends at 13:00, and the times expected
// in the dialogs all follow from that.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(12, 0));

// The services are given as name, price and minutes. The bills' expected totals are built from
// these prices: 128 + 198 = 326 for two services, 128 + 2 × 68 = 264 with two products. The
// technicians are scheduled for the date of kNoon, so the two must be changed together.
void seed()
{
    testutil::seedRooms({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")},
                        QStringLiteral("双人间"));
    testutil::seedServices({{QStringLiteral("足疗"), 128, 60}, {QStringLiteral("推拿"), 198, 90}});
    execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_price,f_stock,f_status) VALUES"
                           "('SP1','精油',68,50,'在售')"));
    testutil::seedTechs(kNoon.date(), {{QStringLiteral("T1")}, {QStringLiteral("T2")}, {QStringLiteral("T3")}});
}

// Starts a 60-minute clock without going through a dialog. The result is startClock()'s message,
// empty on success, so callers check isEmpty().
QString start(const QString &room, const QString &tech)
{
    StartRequest r;
    r.room = room;
    r.tech = tech;
    r.member = QStringLiteral("张美玲");
    r.service = QStringLiteral("足疗");
    r.price = 128;
    r.minutes = 60;
    return startClock(r);
}

QJsonObject boardConfig()
{
    return appInfo().value(QStringLiteral("room_board")).toObject();
}

// Gives the bills' amounts in id order, so two bills would read "128,198" and a single number also
// shows that there is one bill. The inner query does the ordering and the cast drops any decimals.
QString amountOfBills()
{
    return scalar(
        QStringLiteral("SELECT group_concat(a) FROM (SELECT CAST(f_amount AS INTEGER) a FROM m_orders ORDER BY id)"));
}

} // namespace

// The tests press the board's actions through runAction(), which blocks while its modal dialog is
// open. The answers are therefore queued in a ModalAnswerer beforehand, in the order in which the
// dialogs come up. What was done is then read from the database and from the board.
class TestDeskBill : public QObject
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
        // Printing is turned off, so that a checkout does not go on to a receipt.
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        seed();
    }
    void cleanup()
    {
        // An invalid QDateTime takes the fixed time away again. The database is closed before the
        // directory that holds its file is removed.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    void startTwoTechniciansFromTheTile()
    {
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("member"))->setText(QStringLiteral("张美玲"));
            d->findChild<QLineEdit *>(QStringLiteral("service"))->setText(QStringLiteral("足疗"));
            d->findChild<QLineEdit *>(QStringLiteral("price"))->setText(QStringLiteral("128"));
            d->findChild<QComboBox *>(QStringLiteral("tech"))->setCurrentText(QStringLiteral("T1"));
            d->findChild<QPushButton *>(QStringLiteral("addLine"))->click();
            // The second line's fields are looked up only after the click on addLine, as
            // findChild() returns null for a widget that does not exist yet.
            auto *second = d->findChild<LookupEdit *>(QStringLiteral("service2"));
            second->setText(QStringLiteral("推拿"));
            d->findChild<QComboBox *>(QStringLiteral("tech2"))->setCurrentText(QStringLiteral("T2"));
            d->accept();
        });
        board.runAction(0, QStringLiteral("起钟"));
        QVERIFY(answers.idle());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
        // Both technicians are on one bill: 128 + 198. The board is then read without another
        // reload(), so runAction() has to have refreshed it.
        QCOMPARE(amountOfBills(), QStringLiteral("326"));
        QCOMPARE(board.roomViews().first().techs(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
        // Each technician's clock counts down on its own: the tile shows the one that ends first.
        QCOMPARE(board.tileList().first()->countdownText(), QStringLiteral("剩 60:00"));
        // The room's planned end is that of the longer service, 12:00 plus 90 minutes, although
        // the countdown follows the shorter one.
        QCOMPARE(board.roomViews().first().planEnd().toString(QStringLiteral("HH:mm")), QStringLiteral("13:30"));
    }

    // The dialog names the price and the times before anything is added; what it named is what is added.
    void extraClockPricedFirst()
    {
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        // The dialog is gone once runAction() returns, so its texts are copied into these while it
        // is open.
        QString quote, button;
        int linesMeanwhile = 0;
        answers.push([&](QDialog *d) {
            d->findChild<QComboBox *>(QStringLiteral("mode"))->setCurrentIndex(1);
            d->findChild<QSpinBox *>(QStringLiteral("minutes"))->setValue(30);
            quote = d->findChild<QLabel *>(QStringLiteral("quote"))->text();
            button = d->findChild<QPushButton *>(QStringLiteral("primary"))->text();
            linesMeanwhile = countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines"));
            d->accept();
        });
        board.runAction(0, QStringLiteral("加钟"));
        QVERIFY(answers.idle());
        // Half of the 60-minute price: 128 × 30 / 60 = 64. The extra time begins where the running
        // clock ends, at 13:00.
        QCOMPARE(quote, QStringLiteral("¥ 64.00 · 30 分钟 · 13:00–13:30 · T1"));
        QCOMPARE(button, QStringLiteral("加钟 ¥ 64.00"));
        // While the dialog was open the bill still had its single line; only accepting it brings
        // the total to 128 + 64 = 192.
        QCOMPARE(linesMeanwhile, 1);
        QCOMPARE(amountOfBills(), QStringLiteral("192"));
        QVERIFY(board.actionsFor(0).contains(QStringLiteral("取消加钟")));
    }

    // 下钟 at 12:20: 40 minutes left are named, and the 加钟 not begun is not charged.
    void earlyEndSaysWhatIsLeft()
    {
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        QVERIFY(addClock(QStringLiteral("101"), 30).isEmpty());
        setNowForTests(kNoon.addSecs(20 * 60));
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.accept();
        board.runAction(0, QStringLiteral("下钟"));
        QVERIFY(answers.idle());
        // The 70 minutes run from 12:20 to 13:30: 40 of the running clock and 30 of the extra one
        // that has not begun.
        QVERIFY2(answers.seen.first().text.contains(QStringLiteral("还剩 70 分钟（预计 13:30 下钟）")),
                 qPrintable(answers.seen.first().text));
        QVERIFY2(answers.seen.first().text.contains(QStringLiteral("未开始的加钟 T1 30 分钟 ¥64 不收费")),
                 qPrintable(answers.seen.first().text));
        // The 64 for the extra clock is dropped from 192, while the first service stays at its
        // full price although it ends early.
        QCOMPARE(amountOfBills(), QStringLiteral("128"));
    }

    void cancelMoveAndProductFromTheTile()
    {
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        QVERIFY(addClock(QStringLiteral("101"), 30).isEmpty());
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.accept();
        board.runAction(0, QStringLiteral("取消加钟"));
        QCOMPARE(amountOfBills(), QStringLiteral("128"));
        answers.push([](QDialog *d) {
            // Room 101 is occupied by this bill, so the list offers 102 and 103, and index 1 is
            // 103.
            d->findChild<QComboBox *>(QStringLiteral("room"))->setCurrentIndex(1);
            d->accept();
        });
        board.runAction(0, QStringLiteral("换房"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_room FROM m_orders")), QStringLiteral("103"));
        // The views follow the order in which the rooms were seeded, so index 2 is room 103. The
        // product is added on that tile further down, since the bill has moved there.
        QCOMPARE(board.roomViews().at(2).techs(), QStringList{QStringLiteral("T1")});
        answers.push([](QDialog *d) {
            auto *product = d->findChild<LookupEdit *>(QStringLiteral("product"));
            product->setText(QStringLiteral("精油"));
            // The product is picked from the matches and not just typed, so the field refers to a
            // product record.
            product->showMatches();
            product->pickRow(0);
            d->findChild<QDoubleSpinBox *>(QStringLiteral("qty"))->setValue(2);
            d->accept();
        });
        board.runAction(2, QStringLiteral("加商品"));
        QVERIFY(answers.idle());
        QCOMPARE(amountOfBills(), QStringLiteral("264"));
        // One dialog for each of the three actions; a further question would raise the count.
        QCOMPARE(answers.seen.size(), 3);
    }

    // 组合支付 from the tile: the running clocks end first (asked), then the split-payment dialog takes WeChat
    // and cash with change, the member's part shown above the payments.
    void splitCheckoutFromTheTile()
    {
        QVERIFY(start(QStringLiteral("101"), QStringLiteral("T1")).isEmpty());
        // The 60 minutes are just up, but the clock counts as running until it is ended, so the
        // first answer is for that question.
        setNowForTests(kNoon.addSecs(3600));
        RoomBoard board(boardConfig());
        board.reload();
        ModalAnswerer answers;
        answers.accept();
        bool panelShown = false;
        answers.push([&](QDialog *d) {
            auto *dialog = qobject_cast<BillCheckoutDialog *>(d);
            QVERIFY(dialog);
            panelShown = d->findChild<QWidget *>(QStringLiteral("memberPanel")) != nullptr;
            dialog->setAmount(QStringLiteral("微信"), QStringLiteral("100"));
            dialog->setAmount(QStringLiteral("现金"), QStringLiteral("28"));
            // 50 handed over for a cash part of 28 leaves 22 in change. The cash flow must show
            // 28, the amount kept, and not the 50.
            dialog->setTendered(QStringLiteral("50"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        board.runAction(0, QStringLiteral("组合支付"));
        QVERIFY(answers.idle());
        QVERIFY(panelShown);
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("已结账"));
        QCOMPARE(
            scalar(QStringLiteral("SELECT group_concat(a) FROM (SELECT f_pay_type||':'||CAST(f_amount AS INTEGER) a "
                                  "FROM m_cashflow ORDER BY id)")),
            QStringLiteral("微信:100,现金:28"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_state FROM m_clock_log")), QStringLiteral("已下钟"));
    }

private:
    // Held by pointer so that init() can make a new directory for each test and cleanup() can
    // remove it at a set moment.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestDeskBill)
#include "test_deskbill.moc"
