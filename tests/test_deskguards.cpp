// The desk's guards: questions that name the record, a checkout that offers the member's card and never pays on
// a stray Return, a price typed as it is read, pages that show what is stored, output logged only when it
// happened, and a full disk told as such.
#include "engine/base/clock.h"
#include "engine/desk/actions.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/modulefixture.h"
#include "ui/desk/roomboard.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/widgets/checkoutdialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QStackedWidget>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// The seed's technician schedule and insertOrder's f_date both use 2026-03-06, and the shifts
// start at 10:00, so this moment falls inside a working shift. Moving the date here means moving
// it in those statements too.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(14, 0));

// The shipped schema with three rooms, one service at 128, a member with 500 on her card and three technicians.
void seedShop()
{
    for (const char *room : {"101", "102", "103"})
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('%1','双人间','空闲')")
                    .arg(QLatin1String(room)));
    // The price of 128 is the bill the tests are built around: servedRoom repeats it in the start
    // request, and the button captions and the balance limits are written out from it.
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
    // This is the one customer row of the shop. Tests change the balance or status with an UPDATE
    // that has no WHERE and read the balance back without one, so a second customer would make
    // those statements ambiguous.
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                           "('HY001','张美玲','13800001111',500,'正常')"));
    // QString::arg replaces every occurrence of the same marker, so T1 gives both the name T1 and
    // the job number YGT1.
    for (const char *tech : {"T1", "T2", "T3"})
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES('2026-03-06','%1','全天','10:00','正常','YG%1')")
                    .arg(QLatin1String(tech)));
    testutil::enrolScheduledTechs();
}

// Adds an unpaid order and returns its id, taken as the largest in the table, which holds while
// ids only grow. The phone is the seeded member's whatever name is passed, so an order for 散客
// still carries her number.
int insertOrder(const QString &no, const QString &member, double amount)
{
    // The three values go into one arg call, which fills the markers in a single pass, so a
    // percent sign inside a value is not read as a marker. QString::number keeps six significant
    // digits: 127.99 stays as it is, while 12345.67 would be stored as 12345.7.
    execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_service,f_amount,f_status) "
                           "VALUES(%1,'2026-03-06',%2,'13800001111','全身推拿',%3,'待付款')")
                .arg(q(no), q(member), QString::number(amount)));
    return countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
}

// A clock on room 101 for the member, ended, so that the board offers 结账 for its order of 128.
void servedRoom()
{
    StartRequest r;
    r.room = QStringLiteral("101");
    r.tech = QStringLiteral("T1");
    r.member = QStringLiteral("张美玲");
    r.phone = QStringLiteral("13800001111");
    r.service = QStringLiteral("全身推拿");
    r.price = 128;
    r.minutes = 60;
    // An empty answer from startClock means success. The clock is still running when this returns:
    // one caller ends it with endClocks, the other lets the board ask about it first. A failed
    // QVERIFY here leaves only this helper, so the calling test runs on, though it is already
    // marked as failed.
    QVERIFY(startClock(r).isEmpty());
}

// Puts the whole cash flow into one string, so that a single comparison checks type, pay type,
// amount and number of lines together. One cash payment of 128 reads 收入 现金 128.0, and a second
// line would follow after a comma. GROUP_CONCAT gives NULL on an empty table, which IFNULL turns
// into an empty string.
QString cashLines()
{
    return scalar(
        QStringLiteral("SELECT IFNULL(GROUP_CONCAT(f_type||' '||f_pay_type||' '||f_amount),'') FROM m_cashflow"));
}

// Return pressed where the cashier's focus is, and on the dialog itself.
void strayReturn(QDialog *d)
{
    // A dialog without a focus widget gets the key itself. The second key goes out only if the
    // first has not closed the dialog, and it is Enter rather than Return because Qt treats the
    // two as separate keys.
    QWidget *focus = d->focusWidget() ? d->focusWidget() : d;
    QTest::keyClick(focus, Qt::Key_Return);
    if (d->isVisible())
        QTest::keyClick(d, Qt::Key_Enter);
}

// Counts the queued calls a page receives and runs `before` just ahead of the second: the moment a worker's
// page has been shown and its count is still on its way.
class SecondDelivery : public QObject
{
public:
    // Runs synchronously inside the filter, so the page has not yet handled the second call when
    // this is done. Left empty, the filter merely counts.
    std::function<void()> before;
    int seen = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The count goes up on each MetaCall because the increment stands before the test for a
        // callback. It passes 2 only once, so queued calls that the callback itself causes cannot
        // start it again.
        if (event->type() == QEvent::MetaCall && ++seen == 2 && before)
            before();
        // The base filter returns false, which lets the event go on to the page. Returning true
        // would swallow the delivery that is being watched.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The board's and the page's checkout offer the card on the same balances.
// The board's 结账 and the orders' 收款结账 open the same checkout: the card is offered when it covers the bill.
static void addCardOfferRows()
{
    // The bill is 128 in both tests that use these rows. A balance of 500 covers it, so the card
    // line is filled with 128.00. A balance of 100 does not, so the line stays empty and the
    // button shows ¥0.00 instead of a partial 100.
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("button");
    QTest::newRow("balance covers") << 500.0 << "128.00"
                                    << "确认收款 ¥128.00";
    QTest::newRow("balance short") << 100.0 << ""
                                   << "确认收款 ¥0.00";
}

// Tests that need data call openShop or openFixture themselves, as there is no common init. Each
// call makes a new temporary directory and database, so tests and data rows do not see one
// another's records.
class TestDeskGuards : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // The steps depend on one another: the directory must exist before the database is opened in
    // it, and the tables before seedShop fills them. The clock is fixed before any row or service
    // is started, and the user is a cashier rather than the administrator of openFixture.
    void openShop()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        setNowForTests(kNoon);
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        seedShop();
    }
    // Uses the small fixture schema and an administrator, for tests about pages, export and
    // printing. It seeds nothing and leaves the clock alone, so a test inserts the rows it counts.
    void openFixture()
    {
        testutil::useSchema(fixture::schemaJson());
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one, so
    // the hook and the fixed time cannot leak into the next. The database is closed before the
    // directory goes, because QTemporaryDir deletes its files when destroyed and an open file can
    // block that. Tests that opened nothing pass through here too, with dir still null.
    void cleanup()
    {
        setFileDialogHook(nullptr);
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // ---- Questions that name the record

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filled");
        QTest::newRow("names filled") << "作废 {单号}（已收 ¥{已收金额}）？"
                                      << "作废 DJ001（已收 ¥88.00）？";
        QTest::newRow("unknown name stays") << "{单号} {原因}"
                                            << "DJ001 {原因}";
        // The value of 客户 is itself {单号}. It must come out as those characters and not as DJ001,
        // so that text stored in a record cannot act as a placeholder.
        QTest::newRow("a value is not read again") << "{客户}"
                                                   << "{单号}";
        // Only the inner pair is a placeholder. The outer braces stay as plain text, giving
        // {DJ001}.
        QTest::newRow("doubled braces keep the outer") << "{{单号}}"
                                                       << "{DJ001}";
        // Neither piece is a placeholder: the first has no name between its braces and the second
        // is never closed.
        QTest::newRow("empty and open braces stay") << "{} {单号"
                                                    << "{} {单号";
        QTest::newRow("same name twice") << "{单号}/{单号}"
                                         << "DJ001/DJ001";
        QTest::newRow("no braces") << "确定吗？"
                                   << "确定吗？";
    }
    void placeholders()
    {
        QFETCH(QString, text);
        const QList<QPair<QString, QString>> values{{QStringLiteral("单号"), QStringLiteral("DJ001")},
                                                    {QStringLiteral("已收金额"), QStringLiteral("88.00")},
                                                    {QStringLiteral("客户"), QStringLiteral("{单号}")}};
        QTEST(fillPlaceholders(text, values), "filled");
    }

    // The question comes after the parameters, with the record's values as they are then.
    void theQuestionNamesTheRecord()
    {
        openShop();
        insertOrder(QStringLiteral("DJ001"), QStringLiteral("张美玲"), 88);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // The aliases of the info query are the names the question may use, here 单号 and 金额. 原因 is
        // neither an alias nor a filled value, so it must show up unchanged in the question.
        const QJsonObject action{
            {QStringLiteral("n"), QStringLiteral("写备注")},
            {QStringLiteral("info"),
             QStringLiteral("SELECT f_no AS 单号, printf('%.2f', f_amount) AS 金额 FROM m_orders WHERE id=:id")},
            {QStringLiteral("params"), QJsonArray{QJsonObject{{QStringLiteral("k"), QStringLiteral("note")},
                                                              {QStringLiteral("n"), QStringLiteral("备注")}}}},
            {QStringLiteral("confirm"), QStringLiteral("确定为单据 {单号}（¥{金额}）写备注吗？{原因}")},
            {QStringLiteral("sql"), QStringLiteral("UPDATE m_orders SET f_remark=:p_note WHERE id=:id")}};
        ModulePage page(orders);
        // The current cell decides which record the action works on, and :id in its statements
        // stands for that record.
        testutil::setCurrentCell(fixture::grid(&page), 0, 0);
        // Answers are queued before runAction because the dialogs are modal: the call does not
        // return until they have been closed. They are used in the order they were pushed.
        ModalAnswerer answers;
        answers.push([](QDialog *d) {
            // Changed while the dialog is open: the question reads the record afterwards.
            execSql(QStringLiteral("UPDATE m_orders SET f_amount=99"));
            d->findChild<QLineEdit *>(QStringLiteral("param_note"))->setText(QStringLiteral("加急"));
            d->accept();
        });
        // Declining the question must leave the UPDATE unrun, which the empty remark at the end
        // confirms.
        answers.reject();
        page.runAction(action);
        QVERIFY(answers.idle());
        // Exactly two dialogs, the parameters and then the question. The amount in the question is
        // 99.00 and not 88.00, because the info query runs after the first dialog has closed.
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.at(1).title, QStringLiteral("操作确认"));
        QCOMPARE(answers.seen.at(1).text, QStringLiteral("确定为单据 DJ001（¥99.00）写备注吗？{原因}"));
        QCOMPARE(scalar(QStringLiteral("SELECT IFNULL(f_remark,'') FROM m_orders")), QString());
    }

    // A required reason is asked for in the dialog, before the question.
    void aRequiredReasonIsAskedFirst()
    {
        openShop();
        insertOrder(QStringLiteral("DJ001"), QStringLiteral("张美玲"), 88);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        const QJsonObject action{
            {QStringLiteral("n"), QStringLiteral("作废")},
            {QStringLiteral("info"), QStringLiteral("SELECT f_no AS 单号 FROM m_orders WHERE id=:id")},
            {QStringLiteral("params"), QJsonArray{QJsonObject{{QStringLiteral("k"), QStringLiteral("reason")},
                                                              {QStringLiteral("n"), QStringLiteral("原因")},
                                                              {QStringLiteral("req"), true}}}},
            {QStringLiteral("confirm"), QStringLiteral("确定作废单据 {单号} 吗？")},
            {QStringLiteral("sql"), QStringLiteral("UPDATE m_orders SET f_remark=:p_reason WHERE id=:id")}};
        ModulePage page(orders);
        testutil::setCurrentCell(fixture::grid(&page), 0, 0);
        ModalAnswerer answers;
        answers.push([](QDialog *d) {
            // Two blanks are text to the line edit but must count as no reason given.
            d->findChild<QLineEdit *>(QStringLiteral("param_reason"))->setText(QStringLiteral("  "));
            // Accepting opens the refusal, which is modal too. Putting it off to the event loop
            // lets this answer finish first, so the next queued one can take the refusal. With d
            // as the context, the call is dropped if the dialog is gone by then.
            QTimer::singleShot(0, d, [d] { d->accept(); });
        });
        answers.accept(); // the refusal
        answers.push([](QDialog *d) {
            auto *reason = d->findChild<QLineEdit *>(QStringLiteral("param_reason"));
            // If the field is not there, the dialog is closed, and the test then fails on the list
            // of titles instead of crashing on a null pointer.
            if (!reason) {
                d->reject();
                return;
            }
            reason->setText(QStringLiteral("顾客取消"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("primary")), Qt::LeftButton);
        });
        answers.accept(); // the question
        answers.accept(); // 操作成功
        page.runAction(action);
        QVERIFY(answers.idle());
        QStringList titles;
        for (const auto &seen : std::as_const(answers.seen))
            titles << seen.title + QLatin1Char('/') + seen.text;
        // Each entry is title/text, and the parameter dialog has no text of its own, hence 作废/
        // with nothing after it. The list fixes the order: the refusal comes before the question,
        // and the question appears only once a reason has been entered.
        QCOMPARE(titles, (QStringList{QStringLiteral("作废/"), QStringLiteral("提示/请填写原因"),
                                      QStringLiteral("作废/"), QStringLiteral("操作确认/确定作废单据 DJ001 吗？"),
                                      QStringLiteral("操作成功/操作已完成")}));
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_orders")), QStringLiteral("顾客取消"));
    }

    // ---- The checkout offers the member's card only when it pays the bill

    void checkoutOffersTheCard_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("paidBefore");
        QTest::addColumn<QString>("offered");
        QTest::newRow("balance covers") << "张美玲" << 500.0 << "正常" << 0.0 << "会员卡余额";
        // The limit itself counts as covered: 128.00 on the card for a bill of 128. The next row
        // is one cent below it and offers nothing.
        QTest::newRow("balance just covers") << "张美玲" << 128.0 << "正常" << 0.0 << "会员卡余额";
        QTest::newRow("balance short") << "张美玲" << 127.99 << "正常" << 0.0 << "";
        QTest::newRow("card frozen") << "张美玲" << 500.0 << "冻结" << 0.0 << "";
        QTest::newRow("card lost") << "张美玲" << 500.0 << "挂失" << 0.0 << "";
        // The order still carries the member's phone number, and the customer row is in good
        // standing with 500, so it is the name on the order that keeps the card from being
        // offered.
        QTest::newRow("not a member") << "散客" << 500.0 << "正常" << 0.0 << "";
        // The balance is measured against what is left and not the order's amount: 128 less 50
        // already paid leaves 78, which 100 covers.
        QTest::newRow("covers what is still owed") << "张美玲" << 100.0 << "正常" << 50.0 << "会员卡余额";
    }
    void checkoutOffersTheCard()
    {
        openShop();
        QFETCH(QString, member);
        QFETCH(double, balance);
        QFETCH(QString, status);
        QFETCH(double, paidBefore);
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=%1, f_status=%2").arg(balance).arg(q(status)));
        const int order = insertOrder(QStringLiteral("DJ001"), member, 128);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // The earlier payment goes through the shipped action rather than a plain INSERT, so it is
        // recorded the way the desk records it. It is paid in cash, which leaves the card balance
        // as set for the comparison at the end.
        if (paidBefore > 0)
            QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), order,
                                  {{QStringLiteral("p_amt"), QString::number(paidBefore)},
                                   {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                        .ok());
        // Taken after the part payment, so its cash line is in both readings and only a line
        // written by the question itself would differ.
        const QString before = cashLines();
        QTEST(checkoutPreferredPayType(order), "offered");
        // Asking changes nothing.
        QCOMPARE(cashLines(), before);
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers"))), balance);
    }

    void checkoutNeedsAChosenPayType_data()
    {
        QTest::addColumn<QString>("payType");
        QTest::newRow("none chosen") << "";
        QTest::newRow("not a pay type") << "刷脸";
    }
    void checkoutNeedsAChosenPayType()
    {
        openShop();
        QFETCH(QString, payType);
        const int order = insertOrder(QStringLiteral("DJ001"), QStringLiteral("张美玲"), 128);
        const ActionOutcome paid = checkoutOrder(order, payType);
        // Refused is the outcome for input that is turned down, as opposed to Failed, which the
        // full disk gives. A refusal must leave no cash line, no new status and no log entry.
        QCOMPARE(int(paid.kind), int(ActionOutcome::Refused));
        QCOMPARE(paid.text, QStringLiteral("请选择支付方式"));
        QCOMPARE(cashLines(), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
        QCOMPARE(testutil::logCount(QStringLiteral("收款结账")), 0);
    }

    void boardCheckoutOffersTheCardAndIgnoresReturn_data() { addCardOfferRows(); }
    void boardCheckoutOffersTheCardAndIgnoresReturn()
    {
        openShop();
        QFETCH(double, balance);
        QFETCH(QString, button);
        servedRoom();
        // With the clock already ended the board goes straight to the checkout. Otherwise it would
        // ask about the running clock first, and the single queued answer would meet the wrong
        // dialog.
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=%1").arg(balance));
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        ModalAnswerer answers;
        QString offered;
        QString caption;
        bool enabled = false;
        bool openAfterReturn = false;
        // The values are copied out while the dialog is alive and compared after runAction
        // returns. A failed check inside the lambda would leave only the lambda and not the test.
        answers.push([&](QDialog *d) {
            QVERIFY(qobject_cast<BillCheckoutDialog *>(d));
            offered = d->findChild<QLineEdit *>(QStringLiteral("pay_会员卡余额"))->text();
            auto *take = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
            caption = take->text();
            enabled = take->isEnabled();
            // The row with a balance of 500 is the telling one: the card line is filled and the
            // button enabled, so a Return that reached the button would take the payment.
            // Visibility is read before the reject, which closes the dialog in either case.
            strayReturn(d);
            openAfterReturn = d->isVisible();
            d->reject();
        });
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        QTEST(offered, "offered");
        QCOMPARE(caption, button);
        QCOMPARE(enabled, balance >= 128);
        QVERIFY(openAfterReturn);
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
        QCOMPARE(cashLines(), QString());
    }

    void boardCheckoutTakesTheChosenPayType()
    {
        openShop();
        servedRoom();
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        ModalAnswerer answers;
        QString caption;
        answers.accept(); // the clock still runs: ended first
        answers.push([&](QDialog *d) {
            // The card covers the bill here and would be offered, so this also shows that the
            // cashier's choice replaces the offer. The cash flow must then hold a single cash line
            // and none for the card.
            qobject_cast<BillCheckoutDialog *>(d)->payAllBy(QStringLiteral("现金"));
            auto *take = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
            caption = take->text();
            // A click on the button is what pays, in contrast to the Return key in the test above.
            QTest::mouseClick(take, Qt::LeftButton);
        });
        board.runAction(0, QStringLiteral("结账"));
        QVERIFY(answers.idle());
        QCOMPARE(caption, QStringLiteral("确认收款 ¥128.00"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")),
                 QStringLiteral("已结账/现金"));
        QCOMPARE(cashLines(), QStringLiteral("收入 现金 128.0"));
    }

    void pageCheckoutOffersTheCardAndIgnoresReturn_data() { addCardOfferRows(); }
    // Makes the same checks as the board's test, but through the orders page and its shipped 收款结账
    // action. The order is inserted directly, with no room or clock behind it, so no question
    // about a running clock comes first.
    void pageCheckoutOffersTheCardAndIgnoresReturn()
    {
        openShop();
        QFETCH(double, balance);
        QFETCH(QString, button);
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=%1").arg(balance));
        insertOrder(QStringLiteral("DJ001"), QStringLiteral("张美玲"), 128);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        ModulePage page(orders);
        testutil::setCurrentCell(fixture::grid(&page), 0, 0);
        ModalAnswerer answers;
        QString offered;
        QString caption;
        bool enabled = false;
        bool openAfterReturn = false;
        answers.push([&](QDialog *d) {
            QVERIFY(qobject_cast<BillCheckoutDialog *>(d));
            offered = d->findChild<QLineEdit *>(QStringLiteral("pay_会员卡余额"))->text();
            auto *run = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
            caption = run->text();
            enabled = run->isEnabled();
            strayReturn(d);
            openAfterReturn = d->isVisible();
            d->reject();
        });
        page.runAction(findAction(orders, QStringLiteral("收款结账")));
        QVERIFY(answers.idle());
        QTEST(offered, "offered");
        QCOMPARE(caption, button);
        QCOMPARE(enabled, balance >= 128);
        QVERIFY(openAfterReturn);
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
        QCOMPARE(cashLines(), QString());
    }

    // A part payment names the typed amount and the chosen pay type before it takes anything.
    void partPaymentNamesAmountAndPayType()
    {
        openShop();
        insertOrder(QStringLiteral("DJ001"), QStringLiteral("张美玲"), 128);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        ModulePage page(orders);
        testutil::setCurrentCell(fixture::grid(&page), 0, 0);
        ModalAnswerer answers;
        QStringList captions;
        answers.push([&](QDialog *d) {
            auto *run = d->findChild<QPushButton *>(QStringLiteral("primary"));
            auto *amount = d->findChild<QLineEdit *>(QStringLiteral("param_amt"));
            QTest::keyClicks(amount, QStringLiteral("20"));
            // The amount is already in the caption while the button is still off, because no pay
            // type has been chosen. The suffix records that state in the same string as the
            // caption.
            captions << run->text() + (run->isEnabled() ? QString() : QStringLiteral(" (off)"));
            // Return in the amount field must not pay or close the dialog: the next step still
            // needs the pay type box, and the cash flow at the end holds just the one line of
            // 20.0.
            QTest::keyClick(amount, Qt::Key_Return);
            d->findChild<QComboBox *>(QStringLiteral("param_pay_type"))->setCurrentText(QStringLiteral("现金"));
            captions << run->text();
            QTest::mouseClick(run, Qt::LeftButton);
        });
        answers.accept(); // 操作成功
        page.runAction(findAction(orders, QStringLiteral("部分收款")));
        QVERIFY(answers.idle());
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("确认收款 ¥20.00 (off)"), QStringLiteral("确认收款 ¥20.00 · 现金")}));
        QCOMPARE(cashLines(), QStringLiteral("收入 现金 20.0"));
    }

    // ---- The start-clock price is read as it is shown

    void startClockPriceIsReadAsShown()
    {
        openShop();
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        ModalAnswerer answers;
        QString typed;
        QString shown;
        answers.push([&](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("member"))->setText(QStringLiteral("张美玲"));
            d->findChild<QLineEdit *>(QStringLiteral("service"))->setText(QStringLiteral("全身推拿"));
            auto *price = d->findChild<QLineEdit *>(QStringLiteral("price"));
            // Cleared first, so that the text read back comes from the keys alone and not from a
            // price already in the field.
            price->clear();
            QTest::keyClicks(price, QStringLiteral("1,2"));
            typed = price->text();
            // Filled in some other way than typing, the text goes past the editor's own check.
            price->setText(QStringLiteral("1,2"));
            shown = price->text();
            // Its refusal is a dialog of its own, asked once this answer is done.
            QTimer::singleShot(0, d, [d] { d->accept(); });
        });
        // The dialogs come in the order 起钟, 单价有误, 起钟: the refusal leaves the first one open, and
        // it is met again and rejected. No order may exist after that, so 1,2 was taken neither as
        // 12 nor as 1.2.
        answers.push([](QDialog *d) { d->accept(); }); // the refusal
        answers.reject();                              // the dialog, still open
        board.runAction(0, QStringLiteral("起钟"));
        QVERIFY(answers.idle());
        QVERIFY2(!typed.contains(QLatin1Char(',')), qPrintable(typed));
        QCOMPARE(shown, QStringLiteral("1,2"));
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen.at(1).title, QStringLiteral("单价有误"));
        QCOMPARE(answers.seen.at(2).title, QStringLiteral("起钟"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
    }

    // ---- Pages show what is stored

    void aPageShownAgainShowsTheStoredRows()
    {
        openFixture();
        fixture::insertOrders(3);
        // Pages stand in a stack as the main window keeps them.
        QStackedWidget stack;
        auto *page = new ModulePage(fixture::moduleById(QStringLiteral("orders")), &stack);
        auto *other = new ModulePage(fixture::moduleById(QStringLiteral("cashflow")), &stack);
        stack.addWidget(page);
        stack.addWidget(other);
        // The stack has to be visible, since a page gets its show event on switching only when its
        // parent is shown.
        stack.show();
        QCOMPARE(testutil::rowCount(fixture::grid(page)), 3);
        stack.setCurrentWidget(other);
        // The rows arrive while the orders page is hidden, so nothing but showing it again can
        // bring them in: 3 and 2 make 5. The comparison follows without waiting, so the rows must
        // be loaded by the time setCurrentWidget returns.
        fixture::insertOrders(2, 4);
        stack.setCurrentWidget(page);
        QCOMPARE(testutil::rowCount(fixture::grid(page)), 5);
        QCOMPARE(fixture::badgeText(page), QStringLiteral("共 5 条记录"));
    }

    // A keyword that finds exactly one full page: asked for the next page before the count came, the page
    // stays where it is once the count says there is no other.
    void theNextPageBeforeTheCountNeverShowsAnEmptyPage()
    {
        openFixture();
        // Every 300th of the 20100 rows is a match, which makes 67. The database is new, so the
        // ids equal i, and the update below renames the matches above 18000, that is 18300 to
        // 20100 in steps of 300. These are 7 rows, and 60 remain, exactly one page.
        QVERIFY(execSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20100) "
            "INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
            "SELECT printf('DJ%06d',i),'2024-05-01',CASE WHEN i%300=0 THEN '甲'||i ELSE '客户'||i END,1,1,"
            "'现金','待付款' FROM n")));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_member LIKE '%甲%'")), 67);
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_member='乙' WHERE f_member LIKE '甲%' AND id>18000")));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_member LIKE '%甲%'")), 60);
        ModulePage page(fixture::moduleById(QStringLiteral("orders")));
        auto *badge = page.findChild<QLabel *>(QStringLiteral("badge"));
        SecondDelivery watch;
        QString firstShown;
        bool countWasPending = false;
        // Runs between the two deliveries: the rows are on screen and the badge is still busy.
        // Clicking here asks for page 2 at a moment when the page cannot yet know that it does not
        // exist.
        watch.before = [&] {
            firstShown = testutil::cellText(fixture::grid(&page), 0, 2);
            countWasPending = badge->property("busy").toBool();
            fixture::button(&page, QStringLiteral("下一页 ›"))->click();
        };
        // Installed just before the search, so that calls delivered to the page earlier are not
        // counted.
        page.installEventFilter(&watch);
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("甲"));
        fixture::button(&page, QStringLiteral("查询"))->click();
        // Both conditions are needed: the badge is not busy before the search starts either, so
        // that alone could end the wait too early.
        QTRY_VERIFY_WITH_TIMEOUT(watch.seen >= 2 && !badge->property("busy").toBool(), 10000);
        page.removeEventFilter(&watch);
        // Proves that the click really came before the count. Without this the remaining checks
        // could pass without the case having occurred.
        QVERIFY(countWasPending);
        QVERIFY2(firstShown.startsWith(QStringLiteral("甲")), qPrintable(firstShown));
        QCOMPARE(fixture::badgeText(&page), QStringLiteral("共 60 条记录"));
        QCOMPARE(fixture::pageText(&page), QStringLiteral("第 1 / 1 页"));
        QCOMPARE(testutil::rowCount(fixture::grid(&page)), 60);
    }

    // ---- Output is logged when it happened

    void exportIsLoggedWhenWritten_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("logged");
        QTest::addColumn<QString>("message");
        // An empty path is what the file dialog hook returns for a cancelled choice. It must bring
        // neither a message nor a log entry.
        QTest::newRow("cancelled") << "" << 0 << "";
        QTest::newRow("written") << "out.csv" << 1 << "导出成功";
        // The folder missing is never created in the temporary directory, so the file cannot be
        // opened for writing. The user is told, but nothing is logged as exported.
        QTest::newRow("cannot be written") << "missing/out.csv" << 0 << "导出失败";
    }
    void exportIsLoggedWhenWritten()
    {
        openFixture();
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        fixture::insertOrders(3);
        const QString path = chosen.isEmpty() ? QString() : dir->filePath(chosen);
        // Stands in for the real file dialog, which would wait for a person. The path is captured
        // by value, and cleanup removes the hook.
        setFileDialogHook([path](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        ModulePage page(fixture::moduleById(QStringLiteral("orders")));
        ModalAnswerer answers;
        page.exportData();
        QTRY_VERIFY(answers.idle());
        QCOMPARE(answers.seen.isEmpty() ? QString() : answers.seen.first().title, message);
        QTEST(testutil::logCount(QStringLiteral("导出数据")), "logged");
    }

    void printIsLoggedWhenPrinted_data()
    {
        QTest::addColumn<bool>("print");
        QTest::addColumn<int>("logged");
        QTest::newRow("preview closed") << false << 0;
        QTest::newRow("printed") << true << 1;
    }
    void printIsLoggedWhenPrinted()
    {
        openFixture();
        QFETCH(bool, print);
        fixture::insertOrders(3);
        const QString pdf = dir->filePath(QStringLiteral("printed.pdf"));
        ModulePage page(fixture::moduleById(QStringLiteral("orders")));
        ModalAnswerer answers;
        answers.push([print, pdf](QDialog *d) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(d);
            QVERIFY(preview);
            if (!print) {
                d->reject();
                return;
            }
            // To a file, so that printing needs no printer; its own print command prints.
            preview->printer()->setOutputFileName(pdf);
            // The preview offers no accessor for its print command, so it is found by its text,
            // which is Print as long as no translation is loaded for Qt's own strings. The trigger
            // is put off because it opens the print dialog, which needs the next answer.
            for (QAction *a : preview->findChildren<QAction *>()) {
                if (a->text() == QStringLiteral("Print")) {
                    QTimer::singleShot(0, a, &QAction::trigger);
                    return;
                }
            }
            QFAIL("the preview has no print command");
        });
        // Queued only when printing: with the preview merely closed no second dialog comes, and an
        // unused answer would keep idle() from becoming true.
        if (print)
            answers.accept(); // the print dialog, its printer already writing to the file
        page.printData();
        QTRY_VERIFY(answers.idle());
        QTEST(testutil::logCount(QStringLiteral("打印数据")), "logged");
        QCOMPARE(QFileInfo::exists(pdf), print);
    }

    // ---- A full disk is told as such

    void aFullDiskIsSaid_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("full");
        QTest::newRow("full") << "13"
                              << "database or disk is full" << true;
        QTest::newRow("full, the driver's words in another language") << "13"
                                                                      << "数据库或磁盘已满" << true;
        // SQLite's extended codes keep the primary code in the low byte: 778 is 3 × 256 + 10, and
        // 10 is the general I/O error. The four I/O rows share that byte and the same text, so
        // only the full code tells a failed write, sync or growth from the failed read, 266.
        QTest::newRow("write failed") << "778"
                                      << "disk I/O error" << true;
        QTest::newRow("sync failed") << "1034"
                                     << "disk I/O error" << true;
        QTest::newRow("shared memory could not grow") << "4874"
                                                      << "disk I/O error" << true;
        QTest::newRow("read failed") << "266"
                                     << "disk I/O error" << false;
        // The code decides and not the wording, just as the translated text above still counts as
        // full because its code is 13.
        QTest::newRow("the words without the code") << "1"
                                                    << "database or disk is full" << false;
        QTest::newRow("constraint") << "19"
                                    << "UNIQUE constraint failed" << false;
    }
    void aFullDiskIsSaid()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(bool, full);
        const QSqlError error(QString(), text, QSqlError::StatementError, code);
        QCOMPARE(isDiskFullError(error), full);
        // The last error is shared state outside this test, so it is kept here and put back at the
        // end.
        const QSqlError before = lastSqlError();
        noteSqlError(error);
        // failureMessage takes no error as an argument: it judges the one just noted and falls
        // back to the caller's reason when that is not about a full disk.
        QCOMPARE(failureMessage(QStringLiteral("别的原因")), full ? diskFullMessage() : QStringLiteral("别的原因"));
        QCOMPARE(sqlFailureText(error) == diskFullMessage(), full);
        noteSqlError(before);
    }

    // The database may grow no further: the checkout is undone and says the disk is full.
    void aCheckoutOnAFullDiskSaysSo()
    {
        openShop();
        // An order number long enough that its income line needs pages the database cannot have.
        const int freePages = countSql(QStringLiteral("PRAGMA freelist_count"));
        // SQLite's usual page size is 4096 bytes, so the number fills at least four pages more
        // than are free. With no free pages it is DJ followed by 16384 digits.
        const QString no = QStringLiteral("DJ") + QString((freePages + 4) * 4096, QLatin1Char('7'));
        const int order = insertOrder(no, QStringLiteral("张美玲"), 128);
        // Read after the order is stored, so the limit equals the present size: the order fits,
        // but the first write that needs a new page fails. The limit belongs to the connection and
        // ends when cleanup closes it.
        const int pages = countSql(QStringLiteral("PRAGMA page_count"));
        QVERIFY(execSql(QStringLiteral("PRAGMA max_page_count=%1").arg(pages)));
        const ActionOutcome paid = checkoutOrder(order, QStringLiteral("现金"));
        QCOMPARE(int(paid.kind), int(ActionOutcome::Failed));
        // The error must still be readable after the checkout has been undone, because the message
        // shown to the cashier is chosen from it.
        QVERIFY2(isDiskFullError(lastSqlError()), qPrintable(lastSqlError().nativeErrorCode()));
        QCOMPARE(paid.text, diskFullMessage());
        QCOMPARE(cashLines(), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
    }
};

// The macro supplies main with the application object that the dialogs and pages need. The moc
// include below it is required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestDeskGuards)
#include "test_deskguards.moc"
