// The board's checkout before anything is taken: what is still to take (待收 once part paid), the member's
// balance, card status and times cards, and the change for the cash handed over.
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/desk/actions.h"
#include "engine/desk/memberstanding.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "tests/testutil.h"
#include "ui/desk/clockdialogs.h"
#include "ui/desk/roomboard.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/checkoutsummary.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using testutil::ModalAnswerer;

namespace {

// The value is 14:00, whatever the name says. Its date is the one seed() writes into the
// technician's schedule, and its time is after the shift's start at 10:00.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(14, 0));

// The member's card status is put in place of %1, so a test can choose a normal or a frozen card.
// The member is the first row of a new table and gets id 1, which the times cards below and
// startBill() rely on.
void seed(const QString &memberStatus)
{
    execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('101','双人间','空闲')"));
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status,f_level) VALUES"
                           "('HY001','张美玲','13800001111',500,'%1','金卡会员')")
                .arg(memberStatus));
    // One card still has 10 - 7 = 3 uses left and fits the service sold; the other is used up.
    // Together they show both ways a card is listed.
    execSql(
        QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_end_date,"
                       "f_status,f_service,f_member_id) VALUES('CK1','张美玲','推拿10次卡',10,7,3,'2026-12-31','有效',"
                       "'全身推拿',1),('CK2','张美玲','足疗5次卡',5,5,0,'2026-12-31','已用完','足疗',1)"));
    execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                           "VALUES('2026-03-06','T1','全天','10:00','正常','YG1')"));
    // Has to come after the schedule row above, because it works from the technicians scheduled
    // there.
    testutil::enrolScheduledTechs();
}

// Returns the new bill's id, or 0 if the clock could not be started, so callers check for a value
// above 0.
int startBill(bool member)
{
    StartRequest r;
    r.room = QStringLiteral("101");
    r.tech = QStringLiteral("T1");
    r.member = member ? QStringLiteral("张美玲") : QStringLiteral("散客");
    r.service = QStringLiteral("全身推拿");
    r.price = 128;
    r.minutes = 60;
    if (!startClock(r).isEmpty())
        return 0;
    // Each test starts one bill, so the highest id is the one just made. countSql() serves here to
    // read a single integer.
    const int order = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
    // The bill is tied to the member by id directly, so what is shown does not depend on how a
    // typed name is matched.
    if (member)
        execSql(QStringLiteral("UPDATE m_orders SET f_member_id=1 WHERE id=%1").arg(order));
    return order;
}

QString text(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label && label->isVisibleTo(root) ? label->text() : QStringLiteral("<none>");
}

// Collects the labels of every form layout below root. A row that has no label item, or whose
// label is some other widget, is passed over.
QStringList formLabels(QWidget *root)
{
    QStringList labels;
    for (QFormLayout *form : root->findChildren<QFormLayout *>()) {
        for (int i = 0; i < form->rowCount(); ++i) {
            if (QLayoutItem *item = form->itemAt(i, QFormLayout::LabelRole))
                if (auto *label = qobject_cast<QLabel *>(item->widget()))
                    labels << label->text();
        }
    }
    return labels;
}

} // namespace

// Two tests build the checkout dialog straight from the board's view of the room, one builds the
// member panel alone, and all three read the labels without showing anything. The last test goes
// through the board's own action with queued answers and cancels, so it can check that nothing was
// taken.
class TestDeskCheckout : public QObject
{
    Q_OBJECT
private slots:
    // Unlike the fixed clock and the login, the records are not set up here: each test calls
    // seed() itself with the card status it needs.
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        setNowForTests(kNoon);
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
    }
    void cleanup()
    {
        // The fixed time is lifted so that it does not reach the next test, and the database is
        // closed before its directory is removed.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    void memberStandingIsShown_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("cards");
        QTest::newRow("member in good standing")
            << true << QStringLiteral("正常") << QStringLiteral("¥ 500.00")
            << QStringLiteral("推拿10次卡 剩 3 次 · 适用 全身推拿 · 至 2026-12-31\n"
                              "足疗5次卡 剩 0 次 · 适用 足疗 · 至 2026-12-31（已用完）");
        // A frozen card changes only the status: the balance and both times cards are still
        // listed, just as for a member in good standing.
        QTest::newRow("frozen card") << true << QStringLiteral("冻结") << QStringLiteral("¥ 500.00")
                                     << QStringLiteral("推拿10次卡 剩 3 次 · 适用 全身推拿 · 至 2026-12-31\n"
                                                       "足疗5次卡 剩 0 次 · 适用 足疗 · 至 2026-12-31（已用完）");
        QTest::newRow("walk-in") << false << QStringLiteral("<none>") << QStringLiteral("<none>")
                                 << QStringLiteral("<none>");
    }
    void memberStandingIsShown()
    {
        QFETCH(bool, member);
        QFETCH(QString, status);
        QFETCH(QString, balance);
        QFETCH(QString, cards);
        seed(member ? status : QStringLiteral("正常"));
        const int order = startBill(member);
        QVERIFY(order > 0);
        // The board is built and reloaded after the bill exists, as the dialog takes its figures
        // from the room view.
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        CheckoutDialog dialog(board.roomViews().first(), {QStringLiteral("现金"), QStringLiteral("微信")});
        QCOMPARE(text(&dialog, QStringLiteral("memberStatus")), status);
        QCOMPARE(text(&dialog, QStringLiteral("memberBalance")), balance);
        QCOMPARE(text(&dialog, QStringLiteral("timesCards")), cards);
        QCOMPARE(text(&dialog, QStringLiteral("bigNum")), QStringLiteral("¥ 128.00"));
    }

    // The member's part alone, for the split-payment dialog's details: the same standing, no figures of its own.
    void memberPanelAlone()
    {
        seed(QStringLiteral("冻结"));
        const int order = startBill(true);
        // The panel is created without a parent, so the test owns it and the unique_ptr deletes
        // it.
        std::unique_ptr<QWidget> panel(CheckoutSummary::memberPanel(memberStandingOfBill(order)));
        QCOMPARE(text(panel.get(), QStringLiteral("memberStatus")), QStringLiteral("冻结"));
        QCOMPARE(text(panel.get(), QStringLiteral("memberBalance")), QStringLiteral("¥ 500.00"));
        QCOMPARE(text(panel.get(), QStringLiteral("bigNum")), QStringLiteral("<none>"));
        // An empty standing must still give a widget and not null, because text() calls
        // findChild() on it.
        std::unique_ptr<QWidget> walkIn(CheckoutSummary::memberPanel(MemberStanding()));
        QCOMPARE(text(walkIn.get(), QStringLiteral("memberBalance")), QStringLiteral("<none>"));
    }

    // Part paid: the figure asked for is 待收, the rest; 应收 is not named.
    void partPaidAsksForWhatIsOwed()
    {
        seed(QStringLiteral("正常"));
        const int order = startBill(true);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // Takes 28 in cash through the bill's own action, so the dialog sees a real part payment.
        // Of 128 there are then 100 left.
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), order,
                              {{QStringLiteral("p_amt"), QStringLiteral("28")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        CheckoutDialog dialog(board.roomViews().first(), {QStringLiteral("现金"), QStringLiteral("微信")});
        const QStringList labels = formLabels(&dialog);
        QVERIFY2(labels.contains(QStringLiteral("待收金额")), qPrintable(labels.join(QLatin1Char('|'))));
        // A dialog naming both figures would pass the check above, so the other label must be
        // absent. The message lists all labels found.
        QVERIFY2(!labels.contains(QStringLiteral("应收金额")), qPrintable(labels.join(QLatin1Char('|'))));
        QCOMPARE(text(&dialog, QStringLiteral("owed")), QStringLiteral("¥ 100.00"));
        QCOMPARE(text(&dialog, QStringLiteral("paid")), QStringLiteral("¥ 28.00"));
    }

    // The change for the cash handed over, before anything is taken; too little cash takes nothing. The board's
    // 结账 opens the bill's split-payment checkout with what is owed on one pay type.
    void changeShownBeforeTaking_data()
    {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("handed");
        // For rows that can be paid this is part of the figures, for the others the reason why
        // not.
        QTest::addColumn<QString>("shown"); // in the figures, or the refusal
        QTest::addColumn<bool>("takeEnabled");
        // 200 handed over for 128 leaves 72. With exactly 128, in the next row, no change is
        // expected and the amount due is looked for.
        QTest::newRow("change") << QStringLiteral("现金") << QStringLiteral("200") << QStringLiteral("找零 ¥72.00")
                                << true;
        QTest::newRow("exact") << QStringLiteral("现金") << QStringLiteral("128")
                               << QStringLiteral("<b>应收 ¥128.00</b>") << true;
        QTest::newRow("short") << QStringLiteral("现金") << QStringLiteral("100")
                               << QStringLiteral("收到现金 ¥100 少于现金部分 ¥128") << false;
        // An empty box does not count as too little cash, so the payment can still be confirmed.
        QTest::newRow("not typed") << QStringLiteral("现金") << QString() << QStringLiteral("本次合计 ¥128.00") << true;
        // The comma is not taken as typed: the box shows 12, which is short.
        QTest::newRow("grouped digits") << QStringLiteral("现金") << QStringLiteral("1,2")
                                        << QStringLiteral("收到现金 ¥12 少于现金部分 ¥128") << false;
        // The whole 128 is put on WeChat, so there is no cash part that the 200 could be change
        // for.
        QTest::newRow("not cash") << QStringLiteral("微信") << QStringLiteral("200")
                                  << QStringLiteral("本次没有现金收款，不能找零") << false;
    }
    void changeShownBeforeTaking()
    {
        QFETCH(QString, pay);
        QFETCH(QString, handed);
        QFETCH(QString, shown);
        QFETCH(bool, takeEnabled);
        seed(QStringLiteral("正常"));
        QVERIFY(startBill(false) > 0);
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        ModalAnswerer answers;
        answers.accept(); // the clock still runs: ended first
        QString seen;
        bool enabled = false;
        answers.push([&](QDialog *d) {
            // The handler reads its results while the dialog is open and leaves them in seen and
            // enabled, since the dialog is gone once runAction() returns.
            auto *checkout = qobject_cast<BillCheckoutDialog *>(d);
            QVERIFY(checkout);
            checkout->payAllBy(pay);
            // Typed key by key because setText() would go round the input check that the row with
            // the comma depends on. An empty string sends no keys.
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("cashTendered")), handed);
            // The expected text may stand in either label, so both are joined and searched at
            // once.
            seen = d->findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text() + QLatin1Char('|') +
                   d->findChild<QLabel *>(QStringLiteral("checkoutRefusal"))->text();
            enabled = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->isEnabled();
            // Nothing is taken while the dialog is open.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
            d->reject();
        });
        // Moves the time to 15:00, the end of the 60 minutes, before the checkout is opened.
        setNowForTests(kNoon.addSecs(3600));
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        QVERIFY2(seen.contains(shown), qPrintable(seen));
        QCOMPARE(enabled, takeEnabled);
        // Cancelling leaves the bill unpaid, although its clock was ended on the way into the
        // checkout.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

// Supplies main() with an application object, which the widgets built in these tests cannot do
// without.
QTEST_MAIN(TestDeskCheckout)
#include "test_deskcheckout.moc"
