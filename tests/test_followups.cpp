// What the desk is charged and what the technicians are credited with once clocks end early or orders are
// voided: an added clock never served, the clocks of a voided order, a times card that paid a free order, the
// money dialogs of a top-up and a deduction, and the board reading its orders by their ids.
#include "engine/base/clock.h"
#include "engine/desk/actions.h"
#include "engine/desk/handover.h"
#include "engine/desk/receipt.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "engine/schema/statementvars.h"
#include "tests/modulefixture.h"
#include "ui/desk/roomboard.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/widgets/checkoutdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// The same day is written out as '2026-03-06' in the technician's schedule, the seeded orders and
// the report range, so all of them have to change together.
const QDate kDay(2026, 3, 6);

QDateTime at(const QString &hhmm)
{
    return QDateTime(kDay, QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// Rows as "a|b|c", columns in the statement's order, rows apart by a space.
QString rowsText(const QString &sql)
{
    QSqlQuery query(DB());
    // The error text is returned as if it were the result, so a broken statement shows its message
    // in the failed comparison. It also keeps a check for "no rows" from passing by accident.
    if (!query.exec(sql))
        return query.lastError().text();
    QStringList lines;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            const int type = value.metaType().id();
            // Numbers of the three types go through numText(), so an amount reads the same whether
            // SQLite returns it as an integer or as a real. Anything else is taken as text, and a
            // NULL shows as an empty cell.
            cells << (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int
                          ? numText(value.toDouble())
                          : value.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char(' '));
}

// The order with the highest id, or 0 when there is none. The steps of runSteps() act on it, which
// holds as long as the order just started is the newest.
int latestOrder()
{
    return countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM m_orders"));
}

// Runs the action as the shipped orders module defines it, looked up by its name. The keys of
// params carry the prefix "p_" before the parameter's name.
ActionOutcome runOrderAction(const QString &name, int id, const QJsonObject &params)
{
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    return executeAction(orders, findAction(orders, name), id, params);
}

// Runs the desk's steps "hh:mm what": start (T1, 全身推拿 ¥128, 60 minutes in 101), add, end, pay (board
// checkout in cash), void, refund, board (the board read as the desk's screen reads it).
QString runSteps(const QStringList &steps)
{
    for (const QString &step : steps) {
        const QStringList w = step.split(QLatin1Char(' '));
        // The clock is set before the step acts, so whatever it books is dated by the step. It
        // stays there afterwards: a test that needs a later time sets it again itself.
        setNowForTests(at(w.at(0)));
        const QString what = w.at(1);
        // Empty means the step went through; anything else is the reason it was refused. The desk
        // functions return such a text directly.
        QString refused;
        if (what == QStringLiteral("start")) {
            StartRequest r;
            r.room = QStringLiteral("101");
            r.tech = QStringLiteral("T1");
            r.member = QStringLiteral("张三");
            r.service = QStringLiteral("全身推拿");
            r.price = 128;
            r.minutes = 60;
            refused = startClock(r);
        } else if (what == QStringLiteral("add")) {
            refused = addClock(QStringLiteral("101"));
        } else if (what == QStringLiteral("end")) {
            refused = endClocks(QStringLiteral("101"));
        } else if (what == QStringLiteral("pay")) {
            refused = checkoutRoom(QStringLiteral("101"), latestOrder(), QStringLiteral("现金"));
        } else if (what == QStringLiteral("void") || what == QStringLiteral("refund")) {
            const ActionOutcome done =
                runOrderAction(what == QStringLiteral("void") ? QStringLiteral("单据作废") : QStringLiteral("单据退款"),
                               latestOrder(), {{QStringLiteral("p_reason"), QStringLiteral("客人取消")}});
            // Turns the action's outcome into the same convention, with an empty text for success.
            refused = done.ok() ? QString() : done.text;
        } else if (what == QStringLiteral("board")) {
            // The board itself is dropped here. What counts is what reading it leaves in the
            // stored clocks, which the tests compare afterwards.
            loadBoard();
        }
        // Stops at the first refusal and names the step, as in "14:40 pay: ...", so later steps do
        // not run on a state they were not written for. A word not known above only moves the
        // clock.
        if (!refused.isEmpty())
            return step + QStringLiteral(": ") + refused;
    }
    return QString();
}

// Runs a shipped report for the one test day. The range is put in as quoted text after bindVars()
// has filled the other variables. An unknown name gives a text of its own, so a misspelt report
// cannot pass for one without rows.
QString reportRows(const QString &name)
{
    for (const QJsonValue &r : reports()) {
        if (r.toObject().value(QStringLiteral("n")).toString() != name)
            continue;
        QString sql = bindVars(r.toObject().value(QStringLiteral("sql")).toString());
        sql.replace(QStringLiteral(":from"), QStringLiteral("'2026-03-06'"));
        sql.replace(QStringLiteral(":to"), QStringLiteral("'2026-03-06'"));
        return rowsText(sql);
    }
    return QStringLiteral("no report ") + name;
}

// Collects the dialog's labels whose object name starts with "info_" as "name=text". mid(5) cuts
// off those five characters, so info_单号 showing DJ1 reads "单号=DJ1".
QString infoLines(QWidget *dialog)
{
    QStringList lines;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QStringLiteral("info_")))
            lines << label->objectName().mid(5) + QLatin1Char('=') + label->text();
    }
    return lines.join(QLatin1Char(' '));
}

// Return pressed where the cashier's focus is, and on the dialog itself.
void strayReturn(QDialog *d)
{
    // focusWidget() is null when no child has taken the focus; the key then goes to the dialog.
    QWidget *focus = d->focusWidget() ? d->focusWidget() : d;
    QTest::keyClick(focus, Qt::Key_Return);
    // The second key is the keypad's Enter, sent only if the first has not already closed the
    // dialog.
    if (d->isVisible())
        QTest::keyClick(d, Qt::Key_Enter);
}

} // namespace

// Each test and each data row gets a database of its own from init(), so the ids start at 1 again.
// That is why the tests may write customer, order and card id 1 as plain numbers.
class TestFollowups : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that cleanup() can delete one directory and init() can make the next.
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setNowForTests(at(QStringLiteral("10:00")));
        // Set to print no receipt, so that a checkout in a test leaves the printer alone.
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        // The only customer, id 1, with a balance of 1000. The times cards and the orders paid
        // with them refer to this id, and the refused top-up checks that the balance is still
        // 1000.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                                       "('HY1','张三','13800000001',1000,'正常')")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES"
                                       "('101','双人间','空闲')")));
        // Price and duration agree with the request the "start" step makes, 128 for 60 minutes.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES"
                                       "('全身推拿',128,60)")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status) VALUES"
                                       "('2026-03-06','T1','全天','10:00','正常')")));
        testutil::enrolScheduledTechs();
        // The two rates differ so that a clock credited under the wrong kind shows: 10 percent of
        // 128 is 12.80, 20 percent would be 25.60.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) VALUES"
                                       "('轮钟','轮钟提成',10,0,'启用'),('加钟','加钟提成',20,0,'启用')")));
    }

    void cleanup()
    {
        setNowForTests(QDateTime());
        // The database is closed before its directory goes, since a file still open cannot be
        // deleted on every platform.
        testutil::closeDatabase();
        dir.reset();
    }

    // ---- An added clock is charged only when it served time

    void addedClockChargedOnlyWhenServed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("order");  // amount|hours|qty|duration
        QTest::addColumn<QString>("clocks"); // type|minutes|qty|amount|state
        QTest::addColumn<QString>("taken");  // the cash lines
        QTest::addColumn<QString>("receipt");
        // The first clock is due to end at 15:00 and the added one to begin then. Ending at 14:40
        // leaves 40 minutes served at the full 128, and the added clock keeps its row with no
        // minutes, no quantity and no amount.
        QTest::newRow("ended before the added clock began, then paid")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("14:40 end"),
                           QStringLiteral("14:41 pay")}
            << "128|1|1|60"
            << "轮钟|40|1|128|已下钟 加钟|0|0|0|已下钟"
            << "128"
            << "全身推拿（轮钟） ¥128.00";
        // Without an "end" step the checkout has to end the clocks itself and must arrive at the
        // same figures.
        QTest::newRow("paid while the added clock still waits")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("14:40 pay")}
            << "128|1|1|60"
            << "轮钟|40|1|128|已下钟 加钟|0|0|0|已下钟"
            << "128"
            << "全身推拿（轮钟） ¥128.00";
        // By 15:30 the first clock has run its 60 minutes from 14:00 and the added one 30 from
        // 15:00. A clock once begun is charged in full, so the bill is 128 + 128 = 256, and its
        // duration is the 120 minutes booked, not the 90 served.
        QTest::newRow("added clock half served")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("15:30 pay")}
            // Two lines: the bill's quantity is one bill, its clocks are two.
            << "256|2|1|120"
            << "轮钟|60|1|128|已下钟 加钟|30|1|128|已下钟"
            << "256"
            << "全身推拿（轮钟） ¥128.00,全身推拿（加钟） ¥128.00";
    }
    void addedClockChargedOnlyWhenServed()
    {
        QFETCH(QStringList, steps);
        const QString refused = runSteps(steps);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        // QTEST compares with the data column of the given name, so the expected columns need no
        // QFETCH.
        QTEST(rowsText(QStringLiteral("SELECT f_amount, f_hours, f_qty, f_duration FROM m_orders")), "order");
        QTEST(rowsText(QStringLiteral("SELECT f_clock_type, f_minutes, f_qty, f_amount, f_state FROM m_clock_log "
                                      "ORDER BY id")),
              "clocks");
        QTEST(rowsText(QStringLiteral("SELECT f_amount FROM m_cashflow WHERE f_type='收入'")), "taken");
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("已结账"));
        // The receipt lists the clocks the customer was charged for.
        QStringList lines;
        // Items are joined in the receipt's order, so the texts check which clocks are printed and
        // in what sequence.
        for (const ReceiptItem &item : orderReceipt(findModule(QStringLiteral("orders")), latestOrder()).items)
            lines << item.name + QLatin1Char(' ') + item.amount;
        QTEST(lines.join(QLatin1Char(',')), "receipt");
    }

    // The board's checkout dialog asks what the checkout will take: an added clock still waiting is not in it.
    void boardCheckoutAsksNothingForAWaitingClock()
    {
        QVERIFY(runSteps({QStringLiteral("14:00 start"), QStringLiteral("14:20 add")}).isEmpty());
        // Only the time moves on; no clock is ended. At 14:40 the first one is still running and
        // the added one has not begun.
        setNowForTests(at(QStringLiteral("14:40")));
        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        // Dialogs block until they are answered, so the answers are queued before the action
        // starts, in the order the dialogs will open.
        ModalAnswerer answers;
        answers.accept(); // the clocks end first; the waiting one is dropped
        QString asked;
        QString caption;
        answers.push([&](QDialog *d) {
            asked = d->findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text();
            // The whole sum is put on cash before the caption is read, because the confirm button
            // is checked with the payment filled in. The dialog is then rejected, so nothing is
            // booked.
            qobject_cast<BillCheckoutDialog *>(d)->payAllBy(QStringLiteral("现金"));
            caption = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->text();
            d->reject();
        });
        board.runAction(0, QStringLiteral("结账"));
        // Both queued answers must have been used; otherwise a dialog that never opened would go
        // unnoticed.
        QVERIFY(answers.idle());
        // Only the start of the label is compared, which leaves the rest of its figures free to
        // change. With the waiting clock counted in, it would ask for 256.
        QVERIFY2(asked.startsWith(QStringLiteral("<b>应收 ¥128.00</b>")), qPrintable(asked));
        QCOMPARE(caption, QStringLiteral("确认收款 ¥128.00"));
    }

    // ---- The clocks of a voided or refunded order

    void voidedOrdersClocksShowWhatWasServed_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("clocks"); // type|minutes|end|state
        // The void at 14:30 cuts the first clock to 30 minutes. The added clock was to begin at
        // 15:00, so it gets no minutes and ends at its own start. Reading the board at 14:45 must
        // leave both as they are.
        QTest::newRow("voided while running, the board read later")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("14:30 void"),
                           QStringLiteral("14:45 board")}
            << "轮钟|30|14:30|已作废 加钟|0|15:00|已作废";
        // A clock already ended keeps its end and its minutes: 14:00 to 14:50 stays 50 even though
        // the void comes at 15:00. Only the state changes.
        QTest::newRow("voided after the clock ended")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("14:50 end"), QStringLiteral("15:00 void"),
                           QStringLiteral("15:01 board")}
            << "轮钟|50|14:50|已作废";
        // Paid at 15:00 the clock is complete with 60 minutes, and the refund ten minutes later
        // adds nothing to it.
        QTest::newRow("refunded after checkout")
            << QStringList{QStringLiteral("14:00 start"), QStringLiteral("15:00 pay"), QStringLiteral("15:10 refund")}
            << "轮钟|60|15:00|已作废";
    }
    void voidedOrdersClocksShowWhatWasServed()
    {
        QFETCH(QStringList, steps);
        const QString refused = runSteps(steps);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        // Characters 12 to 16 of the stored end are its HH:mm, after the ten of the date and one
        // separator.
        QTEST(rowsText(QStringLiteral("SELECT f_clock_type, f_minutes, substr(f_end_at,12,5), f_state FROM m_clock_log "
                                      "ORDER BY id")),
              "clocks");
        // Nothing of the order is the technician's work any more; the room and the technician are free again.
        QCOMPARE(reportRows(QStringLiteral("技师钟数与提成")), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms")), QStringLiteral("清洁中"));
        // T1 is the only technician enrolled, so a place at the head of the queue means he can be
        // given a clock again.
        QCOMPARE(queueHead(), QStringLiteral("T1"));
    }

    // The report counts the clocks that served time: an added clock ended before it began is no clock.
    void reportCountsServedClocksOnly()
    {
        // The boundary case: the added clock would begin at 15:00, the very minute all clocks end.
        // It has served nothing, so the report shows one clock of 60 minutes and a commission of
        // 10 percent of 128, which is 12.80.
        QVERIFY(runSteps({QStringLiteral("14:00 start"), QStringLiteral("14:20 add"), QStringLiteral("15:00 end")})
                    .isEmpty());
        // 上钟技师|轮钟|点钟|加钟|总钟数|服务分钟|点钟率|加钟率|提成金额
        QCOMPARE(reportRows(QStringLiteral("技师钟数与提成")), QStringLiteral("T1|1|0|0|1|60|0|0|12.80"));
    }

    // ---- A times card that paid a free order

    void timesCardUseOfAFreeOrderIsGivenBack_data()
    {
        QTest::addColumn<QString>("reversal");
        QTest::newRow("void") << QStringLiteral("单据作废");
        QTest::newRow("refund") << QStringLiteral("单据退款");
    }
    // The order costs nothing, so no sum of money can show that it was paid. The use of the card
    // has to be found, and given back, through a cash line with the amount 0.
    void timesCardUseOfAFreeOrderIsGivenBack()
    {
        QFETCH(QString, reversal);
        // The card starts at 2 used and 8 left of 10, not at zero, so a reversal that simply reset
        // the counts would be caught.
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,f_service,"
            "f_member_id) VALUES('CK1','张三','推拿十次卡',10,2,8,'有效','全身推拿',1)")));
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_price,f_qty,f_status,f_service,f_member_id) "
            "VALUES('DJ1','2026-03-06','张三','13800000001',0,0,1,'待付款','全身推拿',1)")));
        const ActionOutcome paid = checkoutOrder(1, QStringLiteral("次卡"));
        QVERIFY2(paid.ok(), qPrintable(paid.text));
        QCOMPARE(rowsText(QStringLiteral("SELECT f_used, f_left FROM m_fx_times_card")), QStringLiteral("3|7"));
        // The use is a line of its own, linked to the order and the card.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_type, f_pay_type, f_amount, f_order_id, f_card_id FROM m_cashflow")),
                 QStringLiteral("收入|次卡|0|1|1"));

        const ActionOutcome back =
            runOrderAction(reversal, 1, {{QStringLiteral("p_reason"), QStringLiteral("客人取消")}});
        QVERIFY2(back.ok(), qPrintable(back.text));
        // The use taken by the checkout is given back: 3|7 becomes 2|8 again.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_used, f_left FROM m_fx_times_card")), QStringLiteral("2|8"));
        // The reversal does not delete the first line but adds a 支出 line beside it, with the same
        // pay type, order and card.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_type, f_pay_type, f_amount, f_order_id, f_card_id FROM m_cashflow "
                                         "ORDER BY id")),
                 QStringLiteral("收入|次卡|0|1|1 支出|次卡|0|1|1"));
        // The card's time and the handover's money are as they were.
        const Takings t = shiftTakings();
        QCOMPARE(t.total, 0.0);
    }

    // A times-card checkout books 次卡 as the line's pay type, one its form offers, and no money.
    void timesCardLineIsNoMoney()
    {
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,f_service,"
            "f_member_id) VALUES('CK1','张三','推拿十次卡',10,0,10,'有效','全身推拿',1)")));
        // This order costs 128, unlike the free one above, so the value paid by card has to turn
        // up somewhere other than in the money.
        QVERIFY(execSql(QStringLiteral(
            "INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_price,f_qty,f_status,f_service,f_member_id) "
            "VALUES('DJ1','2026-03-06','张三','13800000001',128,128,1,'待付款','全身推拿',1)")));
        QVERIFY(checkoutOrder(1, QStringLiteral("次卡")).ok());
        QJsonObject payField;
        for (const QJsonValue &f : fields(findModule(QStringLiteral("cashflow")))) {
            if (S(f.toObject().value(QStringLiteral("k"))) == QStringLiteral("pay_type"))
                payField = f.toObject();
        }
        // The stored pay type must be among the options of the cash line's own form, or the form
        // could not offer the value the line holds.
        QVERIFY(optValues(payField).contains(scalar(QStringLiteral("SELECT f_pay_type FROM m_cashflow"))));
        const Takings t = shiftTakings();
        QCOMPARE(t.total, 0.0);
        // The 128 paid by card is kept apart as nonMoney, while the total stays 0, so the handover
        // does not ask for cash nobody received.
        QCOMPARE(t.nonMoney, 128.0);
    }

    // ---- A top-up and a deduction take money only by a chosen pay type, never on a stray Return

    void memberMoneyDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("first");  // the button once an amount is typed, "(off)" while it cannot run
        QTest::addColumn<QString>("chosen"); // the pay type chosen then ("" : none to choose)
        QTest::addColumn<QString>("second");
        // A top-up opens with no pay type chosen, so its button stays off even with an amount
        // typed in. It names the pay type once one is chosen.
        QTest::newRow("会员充值") << QStringLiteral("会员充值") << QStringLiteral("确认收款 ¥100.00 (off)")
                                  << QStringLiteral("现金") << QStringLiteral("确认收款 ¥100.00 · 现金");
        // A deduction can only come from the balance, so it has no pay type box and its button is
        // ready as soon as the amount is there.
        QTest::newRow("余额扣款") << QStringLiteral("余额扣款") << QStringLiteral("确认扣款 ¥100.00 · 会员卡余额")
                                  << QString() << QStringLiteral("确认扣款 ¥100.00 · 会员卡余额");
    }
    void memberMoneyDialogs()
    {
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        // The action works on the page's current row, so the only customer has to be selected
        // first.
        testutil::setCurrentCell(fixture::grid(&page), 0, 0);
        ModalAnswerer answers;
        QStringList captions;
        // Stays "-" when the dialog has no pay type box. With one it takes the text preselected
        // there, which must be empty.
        QString offered = QStringLiteral("-");
        bool openAfterReturn = false;
        answers.push([&](QDialog *d) {
            auto *run = d->findChild<QPushButton *>(QStringLiteral("primary"));
            if (auto *pay = d->findChild<QComboBox *>(QStringLiteral("param_pay_type")))
                offered = pay->currentText();
            // The amount is typed key by key, as a cashier would, so the caption follows the
            // dialog's own handling of input.
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("param_amt")), QStringLiteral("100"));
            captions << run->text() + (run->isEnabled() ? QString() : QStringLiteral(" (off)"));
            strayReturn(d);
            // Starts out false, so the test also fails if this answer is never run, not only if
            // Return closes the dialog.
            openAfterReturn = d->isVisible();
            if (!chosen.isEmpty())
                d->findChild<QComboBox *>(QStringLiteral("param_pay_type"))->setCurrentText(chosen);
            captions << run->text();
            QTest::mouseClick(run, Qt::LeftButton);
        });
        answers.accept(); // 操作成功
        page.runAction(findAction(customers, action));
        QVERIFY(answers.idle());
        QVERIFY(openAfterReturn);
        QCOMPARE(offered, chosen.isEmpty() ? QStringLiteral("-") : QString());
        QFETCH(QString, first);
        QFETCH(QString, second);
        QCOMPARE(captions, (QStringList{first, second}));
        // Exactly one cash line: the stray keys booked nothing and the click booked once.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 1);
    }

    // Run without a pay type (not through the dialog), a top-up is refused and books nothing.
    void topUpWithoutPayTypeIsRefused()
    {
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        // Only the amount is passed, so the refusal has to come from the action itself and not
        // from a button that is off.
        const ActionOutcome done = executeAction(customers, findAction(customers, QStringLiteral("会员充值")), 1,
                                                 {{QStringLiteral("p_amt"), QStringLiteral("100")}});
        QCOMPARE(done.kind, ActionOutcome::Refused);
        QCOMPARE(done.text, QStringLiteral("请选择支付方式"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
        // The balance is checked as well as the cash lines, since a top-up writes both and a
        // refusal must leave neither changed.
        QCOMPARE(scalar(QStringLiteral("SELECT f_balance FROM m_customers")), QStringLiteral("1000"));
    }

    // ---- The orders page's payment dialogs name what was taken over the bill, never a negative rest

    void paymentInfoOfAnOverpaidOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("amountAfter");
        QTest::addColumn<QString>("lines");
        // Of 100 billed, 60 is paid, so 40 is still owed. In the two rows after it the bill falls
        // to 40, and 40 - 60 is shown as 20 taken too much instead of -20 to collect.
        QTest::newRow("收款结账 owed") << QStringLiteral("收款结账") << 100.0
                                       << "单号=DJ1 客户=张三 项目=全身推拿 应收金额=100.00 已收金额=60.00 "
                                          "待收金额=40.00 状态=部分付款";
        QTest::newRow("收款结账 overpaid") << QStringLiteral("收款结账") << 40.0
                                           << "单号=DJ1 客户=张三 项目=全身推拿 应收金额=40.00 已收金额=60.00 "
                                              "多收金额=20.00 状态=部分付款";
        QTest::newRow("部分收款 overpaid") << QStringLiteral("部分收款") << 40.0
                                           << "单号=DJ1 客户=张三 项目=全身推拿 应收金额=40.00 已收金额=60.00 "
                                              "多收金额=20.00 状态=部分付款";
    }
    void paymentInfoOfAnOverpaidOrder()
    {
        QFETCH(QString, action);
        QFETCH(double, amountAfter);
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_service,f_amount,f_status) "
                                       "VALUES('DJ1','2026-03-06','张三','全身推拿',100,'待付款')")));
        QVERIFY(runOrderAction(QStringLiteral("部分收款"), 1,
                               {{QStringLiteral("p_amt"), QStringLiteral("60")},
                                {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // Changes the bill behind the payment, after the 60 has been booked against 100. In the
        // first row it writes the same 100 again.
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_amount=%1").arg(amountAfter)));
        // The dialog is built for order 1 but never opened; its labels and button are read as the
        // constructor left them.
        ActionParamDialog dialog(findAction(findModule(QStringLiteral("orders")), action), nullptr, 1);
        QTEST(infoLines(&dialog), "lines");
        auto *run = dialog.findChild<QPushButton *>(QStringLiteral("primary"));
        // 60 is what was paid, so this holds for the rows with a bill of 40. The button then says
        // to refund first and cannot be pressed, as there is nothing left to collect.
        if (amountAfter < 60) {
            QCOMPARE(run->text(), QStringLiteral("已多收 ¥20.00，请先退款"));
            QVERIFY(!run->isEnabled());
        }
    }

    // ---- The board finds a clock's order by the order's id

    void boardReadsOrdersById_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("order renumbered") << QStringLiteral("UPDATE m_orders SET f_no='DJ-NEW'");
        // Two statements: the real order gets a new number, then a voided order of someone else
        // takes the number the clock still holds. A lookup by number would show 别人 and 9 instead
        // of 张三 and 128.
        QTest::newRow("another order took the clock's number")
            << QStringLiteral("UPDATE m_orders SET f_no='DJ-NEW'; INSERT INTO m_orders(f_no,f_date,f_member,f_amount,"
                              "f_status) SELECT f_order_no,'2026-03-06','别人',9,'已作废' FROM m_clock_log");
        // Without an id only the number is left to find the order by. It still matches, because
        // this row does not renumber the order.
        QTest::newRow("a clock without the id") << QStringLiteral("UPDATE m_clock_log SET f_order_id=NULL");
    }
    void boardReadsOrdersById()
    {
        QFETCH(QString, change);
        QVERIFY(runSteps({QStringLiteral("14:00 start")}).isEmpty());
        // Taken before the change, because the second row inserts an order with a higher id and
        // latestOrder() would then return that one.
        const int order = latestOrder();
        // The change may hold several statements, which are split at "; " and run one at a time.
        for (const QString &statement : change.split(QStringLiteral("; ")))
            QVERIFY(execSql(statement));
        setNowForTests(at(QStringLiteral("14:10")));
        // Checked out elsewhere, the order still has its clock running.
        const ActionOutcome early = checkoutOrder(order, QStringLiteral("现金"));
        QCOMPARE(early.kind, ActionOutcome::Refused);
        QVERIFY2(early.text.contains(QStringLiteral("进行中的钟")), qPrintable(early.text));
        const QList<RoomView> board = loadBoard();
        QCOMPARE(board.size(), 1);
        const RoomView &room = board.first();
        QCOMPARE(room.orderId, order);
        QCOMPARE(room.member, QStringLiteral("张三"));
        QCOMPARE(room.amount, 128.0);
        QCOMPARE(room.open.size(), 1);
        // Reading the board must not have stopped the clock, not even when the order that now
        // bears its number is voided.
        QCOMPARE(scalar(QStringLiteral("SELECT f_state FROM m_clock_log")), QStringLiteral("进行中"));
        // Its clock ends and the order is paid from the board as ever.
        setNowForTests(at(QStringLiteral("15:00")));
        const QString refused = checkoutRoom(QStringLiteral("101"), room.orderId, QStringLiteral("现金"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        // Selected by id, as the second row leaves two orders in the table.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_status FROM m_orders WHERE id=%1").arg(order)),
                 QStringLiteral("已结账"));
        // The commission is 10 percent of 128 and is linked to the right order's id, also in the
        // row where the clock itself had lost it.
        QCOMPARE(rowsText(QStringLiteral("SELECT f_name, f_commission, f_order_id FROM m_tech_comm")),
                 QStringLiteral("T1|12.80|%1").arg(order));
    }
};

QTEST_MAIN(TestFollowups)
#include "test_followups.moc"
