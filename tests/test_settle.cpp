// Shift handover and day close: takings per pay type against a hand count, the stored handover, and the
// closed day refused on every path until it is reopened.
#include "engine/schema/lookup.h"
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/desk/actions.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/handover.h"
#include "engine/import/csvimport.h"
#include "engine/schema/daylock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/gridutil.h"
#include "ui/modules/modulepage.h"
#include "ui/modules/settledialogs.h"
#include "ui/widgets/receiptprint.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>

namespace {

// An order row as a checkout leaves it: created at `created`, last changed at `changed`.
void order(const QString &no, const QString &status, const QString &payType, double amount, const QString &created,
           const QString &changed = QString())
{
    // The order's date is the day part of `created`, its first ten characters. `changed` goes to
    // sys_utime, which is how a void or refund gets a time of its own. A failed QVERIFY in a
    // helper returns from the helper, not from the calling test.
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_pay_type,f_status,f_service,"
                                   "sys_ctime,sys_utime) VALUES(%1,%2,'客人',%3,%4,%5,'足疗',%6,%7)")
                        .arg(q(no), q(created.left(10)), QString::number(amount), q(payType), q(status), q(created),
                             q(changed.isEmpty() ? created : changed))));
}

// Writes one cash book line. `stamp` is when it was booked and fills both time columns; `date` is
// the day it belongs to and defaults to the day of the stamp. The item is fixed as 营业收款, and
// `related` links the line to an order number.
void line(const QString &type, const QString &payType, double amount, const QString &related, const QString &stamp,
          const QString &date = QString())
{
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                   "sys_ctime,sys_utime) VALUES(%1,%2,'营业收款',%3,%4,%5,%6,%6)")
                        .arg(q(date.isEmpty() ? stamp.left(10) : date), q(type), QString::number(amount), q(payType),
                             q(related), q(stamp))));
}

// Text in another format gives an invalid QDateTime, so write the seconds too.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every pay type, voided and refunded orders, lines outside the window: see the hand count in takings().
void shiftFixture()
{
    // DJ1 and DJ2 are the plain case: a settled order with an income line of the same amount,
    // which must be counted once, not once for the order and once for the line.
    order(QStringLiteral("DJ1"), QStringLiteral("已结账"), QStringLiteral("现金"), 100,
          QStringLiteral("2024-05-01 09:50:00"));
    line(QStringLiteral("收入"), QStringLiteral("现金"), 100, QStringLiteral("DJ1"),
         QStringLiteral("2024-05-01 10:00:00"));
    order(QStringLiteral("DJ2"), QStringLiteral("已结账"), QStringLiteral("微信"), 200,
          QStringLiteral("2024-05-01 10:30:00"));
    line(QStringLiteral("收入"), QStringLiteral("微信"), 200, QStringLiteral("DJ2"),
         QStringLiteral("2024-05-01 11:00:00"));
    // Paid, then voided in the same shift without a refund line: the income goes back.
    order(QStringLiteral("DJ3"), QStringLiteral("已作废"), QStringLiteral("支付宝"), 50,
          QStringLiteral("2024-05-01 11:30:00"), QStringLiteral("2024-05-01 13:00:00"));
    line(QStringLiteral("收入"), QStringLiteral("支付宝"), 50, QStringLiteral("DJ3"),
         QStringLiteral("2024-05-01 12:00:00"));
    // Refunded with its own 支出 line: the lines say it all.
    order(QStringLiteral("DJ4"), QStringLiteral("已退款"), QStringLiteral("银行卡"), 80,
          QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("2024-05-01 14:00:00"));
    line(QStringLiteral("收入"), QStringLiteral("银行卡"), 80, QStringLiteral("DJ4"),
         QStringLiteral("2024-05-01 12:30:00"));
    line(QStringLiteral("支出"), QStringLiteral("银行卡"), 80, QStringLiteral("DJ4"),
         QStringLiteral("2024-05-01 14:00:00"));
    // Entered as settled by hand, no income line: the order itself counts.
    order(QStringLiteral("DJ5"), QStringLiteral("已结账"), QStringLiteral("POS刷卡"), 60,
          QStringLiteral("2024-05-01 15:00:00"));
    // Paid from the card balance: it has an income line, yet no new money comes in, so it goes to
    // nonMoney instead of total.
    order(QStringLiteral("DJ6"), QStringLiteral("已结账"), QStringLiteral("会员卡余额"), 150,
          QStringLiteral("2024-05-01 15:20:00"));
    line(QStringLiteral("收入"), QStringLiteral("会员卡余额"), 150, QStringLiteral("DJ6"),
         QStringLiteral("2024-05-01 15:30:00"));
    // Still owed: nothing taken.
    order(QStringLiteral("DJ7"), QStringLiteral("挂账"), QStringLiteral("挂账"), 300,
          QStringLiteral("2024-05-01 15:40:00"));
    // Taken before the shift began.
    order(QStringLiteral("DJ8"), QStringLiteral("已结账"), QStringLiteral("转账"), 40,
          QStringLiteral("2024-05-01 08:00:00"));
    line(QStringLiteral("收入"), QStringLiteral("转账"), 40, QStringLiteral("DJ8"),
         QStringLiteral("2024-05-01 08:30:00"));
    // Taken in the shift before, voided in this one: the cash goes back out of this drawer.
    order(QStringLiteral("DJ9"), QStringLiteral("已作废"), QStringLiteral("现金"), 30,
          QStringLiteral("2024-05-01 07:50:00"), QStringLiteral("2024-05-01 16:00:00"));
    line(QStringLiteral("收入"), QStringLiteral("现金"), 30, QStringLiteral("DJ9"),
         QStringLiteral("2024-05-01 08:00:00"));
    // The end of the window is not part of it.
    line(QStringLiteral("收入"), QStringLiteral("其他"), 10, QString(), QStringLiteral("2024-05-01 18:00:00"));
    // A top-up and a petty-cash expense.
    line(QStringLiteral("收入"), QStringLiteral("现金"), 500, QStringLiteral("会员充值"),
         QStringLiteral("2024-05-01 16:30:00"));
    line(QStringLiteral("支出"), QStringLiteral("现金"), 20, QString(), QStringLiteral("2024-05-01 17:00:00"));
    // Booked in the shift but dated the day before (typed in late): not this shift's money.
    line(QStringLiteral("收入"), QStringLiteral("微信"), 999, QString(), QStringLiteral("2024-05-01 17:10:00"),
         QStringLiteral("2024-04-30"));
    // line() writes 营业收款 as the item, so the top-up gets its proper item afterwards, picked out by
    // its f_related.
    QVERIFY(execSql(QStringLiteral("UPDATE m_cashflow SET f_item='会员充值' WHERE f_related='会员充值'")));
}

} // namespace

// Runs the handover and day close code on the shipped schema with a fixed clock. Rows go into
// m_orders and m_cashflow, computeTakings adds them up for a period, and saveHandover stores the
// result in m_daily_settle and sys_handover, from where shiftStart and loadHandover take it up
// again. The later tests close a day and then try to change its records by various routes. Because
// the clock is shared state, a test that depends on the hour sets it before it computes or saves.
class TestSettle : public QObject
{
    Q_OBJECT

private:
    // Made in init() and deleted in cleanup(), since it has to outlive the open database.
    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // With today fixed at 2 May 2024, 1 May is a past day that may be closed and 3 May is a
        // future one.
        setNowForTests(at(QStringLiteral("2024-05-02 10:00:00")));
    }

    // Qt Test runs this after each test function and data row, failed ones included, so a fixed
    // clock or a redirected receipt does not reach the next one.
    void cleanup()
    {
        setNowForTests(QDateTime());
        setReceiptOutputFileForTest(QString());
        // The database is closed before its folder is deleted; some platforms refuse to remove a
        // file that is open.
        testutil::closeDatabase();
        delete dir;
        dir = nullptr;
    }

    // Checks the shift from 09:00 to 18:00 against figures worked out by hand, then the hours
    // before it, which must pick up what the shift left out.
    void takings()
    {
        shiftFixture();
        const Takings t =
            computeTakings(at(QStringLiteral("2024-05-01 09:00:00")), at(QStringLiteral("2024-05-01 18:00:00")));
        // By hand, taken in per pay type: 现金 100 (DJ1), 支付宝 50 (DJ3), 银行卡 80 (DJ4); given back 30 (DJ9),
        // 50 and 80; the top-up of 500 and the expense of 20 apart. Cash 100 + 500 - 30 - 20.
        QCOMPARE(takingsOf(t, QStringLiteral("现金")), 100.0);
        QCOMPARE(takingsOf(t, QStringLiteral("微信")), 200.0);
        // A pay type shows what was taken in, before anything given back: DJ3 was voided and still
        // shows its 50 here. The return is counted in voidedAmount.
        QCOMPARE(takingsOf(t, QStringLiteral("支付宝")), 50.0);
        QCOMPARE(takingsOf(t, QStringLiteral("银行卡")), 80.0);
        QCOMPARE(takingsOf(t, QStringLiteral("POS刷卡")), 60.0);
        QCOMPARE(takingsOf(t, QStringLiteral("会员卡余额")), 150.0);
        // DJ7 is still owed, so its 300 appears nowhere.
        QCOMPARE(takingsOf(t, QStringLiteral("挂账")), 0.0);
        QCOMPARE(takingsOf(t, QStringLiteral("转账")), 0.0);
        // The line of 10 is stamped 18:00:00 exactly. The start of a period belongs to it, the end
        // does not.
        QCOMPARE(takingsOf(t, QStringLiteral("其他")), 0.0);
        // The card balance paid no money in: 550 + 200 + 60.
        QCOMPARE(t.total, 810.0);
        // Alipay and card do not show in the total, as DJ3 and DJ4 gave back the same 50 and 80
        // they took.
        QCOMPARE(t.cash, 550.0);
        QCOMPARE(t.nonMoney, 150.0);
        QCOMPARE(t.topUps, 1);
        QCOMPARE(t.topUpAmount, 500.0);
        // The refund line of DJ4 is an expense line too, but it counts as a refund. Just the petty
        // cash of 20 is left here.
        QCOMPARE(t.paidOutLines, 1);
        QCOMPARE(t.paidOut, 20.0);
        // DJ7 is not settled and DJ8 dates from before 09:00, so neither is counted.
        QCOMPARE(t.orders, 4); // DJ1, DJ2, DJ5, DJ6
        QCOMPARE(t.voided, 3); // DJ3, DJ4, DJ9
        // 50 for DJ3, 80 for DJ4 and 30 for DJ9.
        QCOMPARE(t.voidedAmount, 160.0);
        // Every pay type of the orders is listed, in their order.
        QStringList kinds;
        for (const PayTotal &p : t.byPayType)
            kinds.append(p.payType);
        // Takes the pay type options from the sixth field of the orders module. Moving fields
        // around in the schema means changing this index.
        const QStringList options = optValues(fields(findModule(QStringLiteral("orders"))).at(5).toObject());
        // Compares the first entries only, so further pay types may follow those of the schema.
        QCOMPARE(kinds.mid(0, options.size()), options);

        // The shift before saw DJ8 and DJ9's cash.
        const Takings before =
            computeTakings(at(QStringLiteral("2024-05-01 00:00:00")), at(QStringLiteral("2024-05-01 09:00:00")));
        // DJ9 was voided at 16:00, after this period ended, so its 30 still counts as taken here.
        // The shift above is the one that gave it back.
        QCOMPARE(takingsOf(before, QStringLiteral("现金")), 30.0);
        QCOMPARE(takingsOf(before, QStringLiteral("转账")), 40.0);
        // This is DJ8. DJ9 was taken in the same hours but is voided by now, so it is not counted
        // as a settled order.
        QCOMPARE(before.orders, 1);
    }

    // The drawer should hold the float plus 550 in cash. 200 + 550 = 750 is even, 745.5 is 4.5
    // short, and with no float 551 is 1 over. A difference either way gives the status 有差异.
    void handover_data()
    {
        QTest::addColumn<double>("cashFloat");
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("difference");
        QTest::addColumn<QString>("status");
        QTest::newRow("even") << 200.0 << 750.0 << 0.0 << QStringLiteral("待对账");
        QTest::newRow("short") << 200.0 << 745.5 << -4.5 << QStringLiteral("有差异");
        QTest::newRow("over") << 0.0 << 551.0 << 1.0 << QStringLiteral("有差异");
    }

    // Follows a handover from the figures to the stored row, the start of the next shift and the
    // printed slip.
    void handover()
    {
        QFETCH(double, cashFloat);
        QFETCH(double, counted);
        QFETCH(double, difference);
        QFETCH(QString, status);
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        // No handover yet: the shift runs from the start of the day.
        QCOMPARE(shiftStart(), at(QStringLiteral("2024-05-01 00:00:00")));
        Handover h;
        // Starts at 09:00 instead of shiftStart(), so that the hand count of takings() applies.
        h.takings = computeTakings(at(QStringLiteral("2024-05-01 09:00:00")), nowTime());
        h.shift = QStringLiteral("中班");
        h.cashFloat = cashFloat;
        h.counted = counted;
        QCOMPARE(h.difference(), difference);
        QString error;
        // The result is the id of the new row in daily_settle, which the next lines load; a
        // refusal gives 0 and fills `error`.
        const int id = saveHandover(h, &error);
        QVERIFY2(id > 0, qPrintable(error));
        const QJsonObject row = loadRecord(findModule(QStringLiteral("daily_settle")), id);
        QCOMPARE(S(row.value(QStringLiteral("f_date"))), QStringLiteral("2024-05-01"));
        QCOMPARE(S(row.value(QStringLiteral("f_shift"))), QStringLiteral("中班"));
        QCOMPARE(row.value(QStringLiteral("f_orders")).toDouble(), 4.0);
        QCOMPARE(row.value(QStringLiteral("f_should")).toDouble(), 810.0);
        QCOMPARE(row.value(QStringLiteral("f_diff")).toDouble(), difference);
        // The actual takings are the expected ones corrected by the cash difference: for the short
        // case 810 - 4.5 = 805.5.
        QCOMPARE(row.value(QStringLiteral("f_actual")).toDouble(), 810.0 + difference);
        // f_cash keeps the counted amount as it was typed, float included.
        QCOMPARE(row.value(QStringLiteral("f_cash")).toDouble(), counted);
        QCOMPARE(S(row.value(QStringLiteral("f_status"))), status);
        QCOMPARE(S(row.value(QStringLiteral("f_operator"))), QStringLiteral("系统管理员"));
        QVERIFY(S(row.value(QStringLiteral("f_remark"))).contains(QStringLiteral("现金 ¥550.00")));
        QCOMPARE(testutil::logCount(QStringLiteral("交班")), 1);

        // The next shift starts where this one ended and sees only what came after.
        QCOMPARE(shiftStart(), at(QStringLiteral("2024-05-01 18:00:00")));
        line(QStringLiteral("收入"), QStringLiteral("现金"), 35, QString(), QStringLiteral("2024-05-01 18:30:00"));
        const Takings next = computeTakings(shiftStart(), at(QStringLiteral("2024-05-01 22:00:00")));
        QCOMPARE(next.cash, 35.0);
        // The line stamped 18:00:00, left out of the first shift, lands in this one. With the end
        // excluded and the start included, a line on the border is counted once.
        QCOMPARE(takingsOf(next, QStringLiteral("其他")), 10.0);
        // 35 booked at 18:30 and the 10 from 18:00.
        QCOMPARE(next.total, 45.0);

        // The slip carries every figure.
        const QList<ReceiptLine> slip = layoutReceipt(handoverSlip(h), 32);
        QString text;
        for (const ReceiptLine &l : slip) {
            // The width is measured with textColumns and not by string length, because what
            // matters is the columns a line takes on paper.
            QVERIFY(textColumns(l.text) <= 32);
            text += l.text + QLatin1Char('\n');
        }
        for (const QString &part :
             {QStringLiteral("交班单"), QStringLiteral("中班"), QStringLiteral("¥550.00"), QStringLiteral("¥810.00"),
              QStringLiteral("POS刷卡"), QStringLiteral("作废/退款退回")})
            QVERIFY2(text.contains(part), qPrintable(part));
    }

    // The dialog: counted cash typed, difference shown, row stored, slip printed and logged.
    void handoverDialog()
    {
        // The dialog works out its own period. With no earlier handover that is midnight to 18:00,
        // so its figures differ from those of the 09:00 shift.
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        // Sends the slip to a file in the temporary folder instead of a printer.
        setReceiptOutputFileForTest(dir->filePath(QStringLiteral("slip.pdf")));
        // The drawer is the logged-in cashier's: the lines and orders are theirs.
        QVERIFY(execSql(QStringLiteral("UPDATE m_cashflow SET f_operator='系统管理员'")));
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_operator='系统管理员'")));
        testutil::ModalAnswerer answerer;
        answerer.accept(); // 交班完成
        HandoverDialog dialog;
        auto *counted = dialog.findChild<QLineEdit *>(QStringLiteral("counted"));
        auto *difference = dialog.findChild<QLabel *>(QStringLiteral("difference"));
        // From the start of the day: 现金 580 taken; 605 counted is 25 over.
        counted->setText(QStringLiteral("605"));
        QCOMPARE(difference->text(), QStringLiteral("长款 +25.00"));
        counted->setText(QStringLiteral("580"));
        QCOMPARE(difference->text(), QStringLiteral("¥ 0.00  无差异"));
        // Typed as a cashier would, a thousands separator does not slip in: what shows is what counts.
        counted->clear();
        // Key presses go through the field's input checks, and the comma is dropped on the way.
        // setText() would not show what happens to typed keys.
        QTest::keyClicks(counted, QStringLiteral("1,2"));
        QCOMPARE(counted->text(), QStringLiteral("12"));
        counted->setText(QStringLiteral("605"));
        // exec() blocks, so the click is queued beforehand and fires once the dialog's own event
        // loop runs.
        QTimer::singleShot(0, &dialog,
                           [&dialog] { testutil::buttonWithText(&dialog, QStringLiteral("确认交班"))->click(); });
        dialog.exec();
        QVERIFY(dialog.savedId() > 0);
        // 605 was counted against 580, hence a difference in the stored row.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_daily_settle WHERE id=%1").arg(dialog.savedId())),
                 QStringLiteral("有差异"));
        QVERIFY(QFileInfo(dir->filePath(QStringLiteral("slip.pdf"))).size() > 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_print_job WHERE f_doc_type='交班单'")), 1);
    }

    // 补打交班单 on a stored handover: the same figures, marked as a reprint and logged as one.
    void slipReprint()
    {
        // Stores a handover as the administrator and reprints it from the module page as somebody
        // else.
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        Handover h;
        h.takings = computeTakings(at(QStringLiteral("2024-05-01 09:00:00")), nowTime());
        h.shift = QStringLiteral("中班");
        h.cashFloat = 200;
        h.counted = 745.5;
        QString error;
        const int id = saveHandover(h, &error);
        QVERIFY(id > 0);
        // Records the first print by hand, as saveHandover on its own was called without the
        // dialog that prints. It is the 已成功 row expected below.
        QVERIFY(recordPrintJob(handoverSlip(h), QStringLiteral("PDF"), 80, -1));
        // Another user reprints, so that the slip can be seen to name the cashier who handed over
        // and not the one at the till now.
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        Handover stored;
        QVERIFY(loadHandover(id, &stored));
        // 745.5 counted, less the float of 200 and 550 in cash, gives -4.5 again from the stored
        // values.
        QCOMPARE(stored.difference(), -4.5);
        QCOMPARE(stored.cashier, QStringLiteral("系统管理员"));
        QCOMPARE(stored.shift, QStringLiteral("中班"));
        QCOMPARE(stored.takings.total, 810.0);

        const QJsonObject settle = findModule(QStringLiteral("daily_settle"));
        setReceiptOutputFileForTest(dir->filePath(QStringLiteral("again.pdf")));
        ModulePage page(settle);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        // Looks for the row by its record id, kept under Qt::UserRole in column 0, so the test
        // does not depend on how the grid is sorted.
        for (int r = 0; r < testutil::rowCount(grid); ++r) {
            if (testutil::cell(grid, r, 0).data(Qt::UserRole).toInt() == id)
                testutil::setCurrentCell(grid, r, 0);
        }
        QVERIFY(testutil::buttonWithText(&page, QStringLiteral("补打交班单")));
        testutil::buttonWithText(&page, QStringLiteral("补打交班单"))->click();
        // The ordered inner query makes group_concat list the jobs by age: the first print, then
        // the reprint with a status of its own.
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_status) FROM (SELECT f_status FROM m_fx_print_job WHERE "
                                       "f_doc_type='交班单' ORDER BY id)")),
                 QStringLiteral("已成功,已补打"));
        QCOMPARE(testutil::logCount(QStringLiteral("补打交班单")), 1);
        // The second argument marks the slip as a reprint. The layout is 48 columns wide here,
        // against 32 in handover().
        const QList<ReceiptLine> lines = layoutReceipt(handoverSlip(stored, true), 48);
        QString text;
        for (const ReceiptLine &l : lines)
            text += l.text + QLatin1Char('\n');
        QVERIFY(text.contains(QStringLiteral("交班单（补打）")));
        QVERIFY(text.contains(QStringLiteral("收银员：系统管理员")));
        QVERIFY(text.contains(QStringLiteral("-¥4.50")));
        // A row that is no handover has no slip.
        Handover none;
        // Adding 1000 gives an id that no row has, and loadHandover answers false.
        QVERIFY(!loadHandover(id + 1000, &none));
    }

    // A reprint shows what was handed over, even when lines of that shift were changed afterwards.
    void reprintKeepsTheHandedOverFigures()
    {
        // Stores a handover, changes its lines behind its back, and expects the stored figures to
        // come back unchanged.
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        Handover h;
        h.takings = computeTakings(at(QStringLiteral("2024-05-01 09:00:00")), nowTime());
        h.shift = QStringLiteral("中班");
        h.cashFloat = 200;
        h.counted = 745.5;
        QString error;
        const int id = saveHandover(h, &error);
        QVERIFY2(id > 0, qPrintable(error));
        // These two changes would show in a fresh count: DJ1's line drops from 100 to 10, and DJ5
        // turns from settled to voided.
        QVERIFY(execSql(QStringLiteral("UPDATE m_cashflow SET f_amount=10 WHERE f_related='DJ1'")));
        QVERIFY(execSql(QStringLiteral("UPDATE m_orders SET f_status='已作废' WHERE f_no='DJ5'")));
        Handover stored;
        QVERIFY(loadHandover(id, &stored));
        QCOMPARE(stored.takings.cash, h.takings.cash);
        QCOMPARE(stored.takings.total, h.takings.total);
        QCOMPARE(stored.takings.orders, h.takings.orders);
        QCOMPARE(stored.takings.voided, h.takings.voided);
        QCOMPARE(stored.takings.voidedAmount, h.takings.voidedAmount);
        QCOMPARE(stored.takings.byPayType.size(), h.takings.byPayType.size());
        // Compares the pay types in order, with amount and number of lines, as the slip lists them
        // one by one.
        for (int i = 0; i < h.takings.byPayType.size(); ++i) {
            QCOMPARE(stored.takings.byPayType.at(i).payType, h.takings.byPayType.at(i).payType);
            QCOMPARE(stored.takings.byPayType.at(i).amount, h.takings.byPayType.at(i).amount);
            QCOMPARE(stored.takings.byPayType.at(i).lines, h.takings.byPayType.at(i).lines);
        }
        QCOMPARE(stored.difference(), -4.5);
        // The period comes back as well; the reading of older rows below depends on it.
        QCOMPARE(stored.takings.from, h.takings.from);
        QCOMPARE(stored.takings.to, h.takings.to);

        // A handover stored before the figures were kept is read again from its period.
        QVERIFY(execSql(QStringLiteral("UPDATE sys_handover SET f_takings=NULL")));
        Handover old;
        QVERIFY(loadHandover(id, &old));
        // Counted anew, DJ1 brings in 10 instead of 100, so the cash is 550 - 90 = 460. DJ5 was
        // paid by POS and does not change the cash.
        QCOMPARE(old.takings.cash, h.takings.cash - 90);
    }

    // A closed day written another way in an imported file is still the closed day.
    void importOfAClosedDayWrittenAnotherWay()
    {
        // Closes 1 May, then imports two spellings of that day and one of the open day after it.
        QString error;
        QVERIFY2(closeDay(QDate(2024, 5, 1), &error), qPrintable(error));
        const QString file = dir->filePath(QStringLiteral("in.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 2024/5/1 and 20240501 both mean the closed day. They are caught only if the date is
        // brought into one form before it is compared.
        f.write("no,date,member,service,amount\nC1,2024/5/1,a,x,1\nC2,20240501,b,y,2\nC3,2024/5/2,c,z,3\n");
        f.close();
        const CsvImportResult result = importCsvFile(findModule(QStringLiteral("orders")), file);
        QCOMPARE(result.imported, 1);
        QCOMPARE(result.reasons.size(), 1);
        QCOMPARE(result.reasons.first().text, dayClosedMessage());
        QCOMPARE(result.reasons.first().lines, (QList<int>{2, 3}));
        // The accepted row is stored as 2024-05-02, not as 2024/5/2 the way it was written.
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_date) FROM m_orders")), QStringLiteral("2024-05-02"));
    }

    // A large import sets the database's own guard aside while its lines go in and checks each day itself;
    // whether it finishes or is cancelled, the guard is back as it was and still refuses a closed day.
    void bulkImportKeepsTheClosedDayGuard_data()
    {
        // The same file is imported twice, once to the end and once cancelled part of the way
        // through.
        QTest::addColumn<bool>("cancel");
        QTest::newRow("finished") << false;
        QTest::newRow("cancelled") << true;
    }
    // Compares the trigger's SQL text before and after the import, then tries an insert on the
    // closed and on the open day to see that the trigger works as well as exists.
    void bulkImportKeepsTheClosedDayGuard()
    {
        QFETCH(bool, cancel);
        QString error;
        QVERIFY2(closeDay(QDate(2024, 5, 1), &error), qPrintable(error));
        const QString guard = QStringLiteral("SELECT sql FROM sqlite_master WHERE name='dayclose_m_orders_insert'");
        const QString before = scalar(guard);
        // RAISE is what makes a SQLite trigger refuse the insert; without it the comparison below
        // would prove nothing.
        QVERIFY(before.contains(QStringLiteral("RAISE")));
        QByteArray csv("no,date,member,service,amount\n");
        // 3000 orders in turn on 1 May for even n and 2 May for odd n, so 1500 fall on the closed
        // day and 1500 on the open one.
        for (int n = 0; n < 3000; ++n)
            csv += QStringLiteral("B%1,2024-05-0%2,m,s,1\n").arg(n).arg(1 + n % 2).toUtf8();
        const QString file = dir->filePath(QStringLiteral("big.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        f.close();
        // The import goes on while this returns true. The cancelling case says no once 2000 lines
        // are done, well after rows have begun to go in.
        const CsvImportResult result = importCsvFile(findModule(QStringLiteral("orders")), file,
                                                     [cancel](int done, int) { return !cancel || done < 2000; });
        if (cancel) {
            QCOMPARE(int(result.status), int(CsvImportResult::Status::Cancelled));
            // Cancelling takes back the rows already written, those of the open day too.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
        } else {
            QCOMPARE(result.imported, 1500);
            QCOMPARE(result.reasons.size(), 1);
            QCOMPARE(result.reasons.first().text, dayClosedMessage());
            // One reason covers the 1500 refused lines, with a count, instead of one entry per
            // line.
            QCOMPARE(result.reasons.first().count, 1500);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_date='2024-05-01'")), 0);
        }
        QCOMPARE(scalar(guard), before);
        // Catches the SQL error that the refused insert below is expected to log.
        testutil::WarningCatcher warnings;
        QVERIFY(!execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date) VALUES('X','2024-05-01')")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date) VALUES('Y','2024-05-02')")));
    }

    // A handover whose period reaches back before the last one stored is refused: money is handed over once.
    void shiftHandedOverOnlyOnce()
    {
        // Two handovers are prepared for the same money, as when two dialogs are open at once.
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        Handover first;
        first.takings = computeTakings(shiftStart(), nowTime());
        first.shift = QStringLiteral("中班");
        first.counted = first.takings.cash;
        // Read before the first was stored, so it covers the same period.
        Handover second = first;
        // shiftStart() still gives midnight here because nothing is stored yet. Computing this
        // after the first save would give the shorter period used further down.
        second.takings = computeTakings(shiftStart(), at(QStringLiteral("2024-05-01 18:01:00")));
        QString error;
        QVERIFY2(saveHandover(first, &error) > 0, qPrintable(error));
        // The period starts at midnight, before the first handover's end at 18:00, so the result
        // is 0 and no row, link or log entry is added.
        QCOMPARE(saveHandover(second, &error), 0);
        QVERIFY2(error.contains(QStringLiteral("已交班")), qPrintable(error));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_handover")), 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_daily_settle WHERE f_remark LIKE '交班 %'")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("交班")), 1);
        // Opened again, it covers only what came after the first handover.
        second.takings = computeTakings(shiftStart(), at(QStringLiteral("2024-05-01 18:01:00")));
        QVERIFY2(saveHandover(second, &error) > 0, qPrintable(error));
        // From 18:00 to 18:01 there is just the line of 10 stamped 18:00:00.
        QCOMPARE(second.takings.total, 10.0);
    }

    // `change` is empty for no change, the word DELETE to remove the account, or else the SET part
    // of an UPDATE.
    void closingNeedsAnEnabledAdministrator_data()
    {
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << 1 << QString() << true;
        QTest::newRow("cashier") << 2 << QString() << false;
        QTest::newRow("administrator disabled since login") << 1 << QStringLiteral("f_status='停用'") << false;
        QTest::newRow("administrator demoted since login") << 1 << QStringLiteral("f_role='收银员'") << false;
        QTest::newRow("cashier promoted since login") << 2 << QStringLiteral("f_role='管理员'") << true;
        QTest::newRow("account deleted") << 1 << QStringLiteral("DELETE") << false;
    }

    // Logs in first and changes the account afterwards, so session and database disagree. The
    // database decides: an administrator demoted since login is refused, and a cashier promoted
    // since login may close the day.
    void closingNeedsAnEnabledAdministrator()
    {
        QFETCH(int, account);
        QFETCH(QString, change);
        QFETCH(bool, allowed);
        testutil::loginAs(account, account == 1 ? QStringLiteral("admin") : QStringLiteral("user"),
                          QStringLiteral("某人"), account == 1 ? QStringLiteral("管理员") : QStringLiteral("收银员"));
        if (change == QStringLiteral("DELETE"))
            QVERIFY(execSql(QStringLiteral("DELETE FROM sys_users WHERE id=%1").arg(account)));
        else if (!change.isEmpty())
            QVERIFY(execSql(QStringLiteral("UPDATE sys_users SET %1 WHERE id=%2").arg(change).arg(account)));
        QString error;
        QCOMPARE(closeDay(QDate(2024, 5, 1), &error), allowed);
        QCOMPARE(isDayClosed(QStringLiteral("2024-05-01")), allowed);
        // The log entry is written for a successful close and not for a refused attempt.
        QCOMPARE(testutil::logCount(QStringLiteral("日结")), allowed ? 1 : 0);
        if (!allowed) {
            QCOMPARE(error, QStringLiteral("仅管理员可执行日结"));
            // A refusal must not leave a summary row for the day behind.
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_daily_settle WHERE f_shift='日结'")), 0);
        }
    }

    // Goes through the refusals in an order that matters: the day has to be closed once before a
    // second close and an empty reason for reopening can be tried on it.
    void closeRefusals()
    {
        QString error;
        // Today is 2 May by the fixed clock, so this is one day ahead.
        QVERIFY(!closeDay(QDate(2024, 5, 3), &error));
        QCOMPARE(error, QStringLiteral("不能日结今天以后的日期"));
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        QVERIFY(!closeDay(QDate(2024, 5, 1), &error));
        QCOMPARE(error, QStringLiteral("2024-05-01 已日结"));
        // A reason made of blanks counts as none.
        QVERIFY(!reopenDay(QDate(2024, 5, 1), QStringLiteral("   "), &error));
        QCOMPARE(error, QStringLiteral("请填写反日结原因"));
        QVERIFY(!reopenDay(QDate(2024, 4, 30), QStringLiteral("补录"), &error));
        QCOMPARE(error, QStringLiteral("2024-04-30 未日结"));
        // After the refused calls the day is still closed.
        QVERIFY(isDayClosed(QStringLiteral("2024-05-01")));
    }

    // Seven paths for orders and three for cashflow give ten rows, named after both parts, such as
    // orders/move in.
    void closedDayRefusesEveryPath_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("path");
        for (const QString &m : {QStringLiteral("orders"), QStringLiteral("cashflow")}) {
            for (const QString &p :
                 {QStringLiteral("edit"), QStringLiteral("add"), QStringLiteral("move in"), QStringLiteral("move out"),
                  QStringLiteral("delete"), QStringLiteral("statement"), QStringLiteral("import")}) {
                // A stored cash line is never edited or deleted on any day (append-only): only new ones meet the lock.
                const bool changesAStoredLine =
                    p != QStringLiteral("add") && p != QStringLiteral("statement") && p != QStringLiteral("import");
                if (m == QStringLiteral("cashflow") && changesAStoredLine)
                    continue;
                QTest::newRow(qPrintable(m + QLatin1Char('/') + p)) << m << p;
            }
        }
    }

    // Sets up one record on a closed day and one on an open day, tries the path and compares the
    // whole table, then reopens the day and tries the same path again. The second run shows that
    // the lock was the reason for the refusal and not a faulty record.
    void closedDayRefusesEveryPath()
    {
        QFETCH(QString, module);
        QFETCH(QString, path);
        const QJsonObject mod = findModule(module);
        const QString table = tableName(mod);
        // Builds a record for either module. `name` becomes the order number or the item of the
        // cash line, as cashflow has no number here.
        auto record = [&module](const QString &day, const QString &name) {
            return module == QStringLiteral("orders") ? QJsonObject{{QStringLiteral("no"), name},
                                                                    {QStringLiteral("date"), day},
                                                                    {QStringLiteral("member"), QStringLiteral("客人")},
                                                                    {QStringLiteral("service"), QStringLiteral("足疗")},
                                                                    {QStringLiteral("amount"), QStringLiteral("100")}}
                                                      : QJsonObject{{QStringLiteral("date"), day},
                                                                    {QStringLiteral("type"), QStringLiteral("收入")},
                                                                    {QStringLiteral("item"), name},
                                                                    {QStringLiteral("amount"), QStringLiteral("100")}};
        };
        // Id 0 adds a record, another id changes that one, and an empty result means success. The
        // first record must be saved before its day is closed.
        QVERIFY(saveRecord(mod, record(QStringLiteral("2024-05-01"), QStringLiteral("A1")), 0).isEmpty());
        // The newest row has the highest id, so this is the record just saved.
        const int closedId = countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(table));
        QVERIFY(saveRecord(mod, record(QStringLiteral("2024-05-02"), QStringLiteral("B1")), 0).isEmpty());
        const int openId = countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(table));
        QString error;
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        const int rows = countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        // Turns whole rows into text, so a change to a column nobody thought of, such as a time
        // stamp, shows up as well.
        auto snapshot = [&table] {
            QStringList all;
            for (const QJsonObject &r : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
                all.append(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
            return all;
        };
        const QStringList stored = snapshot();

        // Each path refused, with the same words, and nothing changes.
        auto attempt = [&](bool expectRefusal) {
            testutil::WarningCatcher warnings;
            if (path == QStringLiteral("edit")) {
                QJsonObject r = record(QStringLiteral("2024-05-01"), QStringLiteral("A1"));
                r.insert(QStringLiteral("amount"), QStringLiteral("1"));
                const QString result = saveRecord(mod, r, closedId);
                QCOMPARE(result, expectRefusal ? dayClosedMessage() : QString());
            } else if (path == QStringLiteral("add")) {
                QCOMPARE(saveRecord(mod, record(QStringLiteral("2024-05-01"), QStringLiteral("A2")), 0),
                         expectRefusal ? dayClosedMessage() : QString());
            } else if (path == QStringLiteral("move in")) {
                QCOMPARE(saveRecord(mod, record(QStringLiteral("2024-05-01"), QStringLiteral("B1")), openId),
                         expectRefusal ? dayClosedMessage() : QString());
            } else if (path == QStringLiteral("move out")) {
                // The other way round: the new date is open, and the stored one is what forbids
                // the change.
                QCOMPARE(saveRecord(mod, record(QStringLiteral("2024-05-02"), QStringLiteral("A1")), closedId),
                         expectRefusal ? dayClosedMessage() : QString());
            } else if (path == QStringLiteral("delete")) {
                const Outcome deleted = deleteRecord(mod, closedId);
                QCOMPARE(deleted.ok(), !expectRefusal);
                if (expectRefusal)
                    QCOMPARE(deleted.text, dayClosedMessage());
            } else if (path == QStringLiteral("statement")) {
                // What an action or any other statement would do: the database itself refuses.
                QCOMPARE(execSql(QStringLiteral("UPDATE %1 SET f_amount=5 WHERE id=%2").arg(table).arg(closedId)),
                         !expectRefusal);
                // The refusal by the database shows up as one logged SQL error.
                QCOMPARE(warnings.sqlErrors(), expectRefusal ? 1 : 0);
            } else if (path == QStringLiteral("import")) {
                const QString file = dir->filePath(QStringLiteral("in.csv"));
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // One line for the closed day and one for the open day, so that a refused line can
                // be seen not to hold up the other.
                f.write(module == QStringLiteral("orders")
                            ? "no,date,member,service,amount\nC1,2024-05-01,a,x,1\nC2,2024-05-02,b,y,2\n"
                            : "date,type,item,amount\n2024-05-01,收入,C1,1\n2024-05-02,收入,C2,2\n");
                f.close();
                const CsvImportResult result = importCsvFile(mod, file);
                // The open day's line goes in either way; the closed day's line joins it after
                // reopening.
                QCOMPARE(result.imported, expectRefusal ? 1 : 2);
                if (expectRefusal) {
                    QCOMPARE(result.reasons.size(), 1);
                    QCOMPARE(result.reasons.first().text, dayClosedMessage());
                    QCOMPARE(result.reasons.first().lines, QList<int>{2});
                }
            }
            // On the other paths the refusal comes back as a message and not as a failed
            // statement, so no SQL error may be logged.
            if (path != QStringLiteral("statement"))
                QCOMPARE(warnings.sqlErrors(), 0);
        };
        attempt(true);
        // The import did add its line for the open day. That row has an id above openId and is
        // removed, so that the table can be compared with the state before.
        if (path == QStringLiteral("import")) {
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), rows + 1);
            QVERIFY(execSql(QStringLiteral("DELETE FROM %1 WHERE id>%2").arg(table).arg(openId)));
        }
        QCOMPARE(snapshot(), stored);

        // Reopened with a reason, the same change goes through.
        QVERIFY(reopenDay(QDate(2024, 5, 1), QStringLiteral("补录漏单"), &error));
        QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='反日结'")),
                 QStringLiteral("2024-05-01 原因：补录漏单"));
        // For the import the open day's line is added again, together with the one refused before.
        attempt(false);
        QVERIFY(snapshot() != stored);
    }

    // An action on an order of a closed day is refused before it asks anything.
    void actionOnClosedDay()
    {
        // Runs the first action listed for orders on an unpaid order of a closed day.
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        QVERIFY(saveRecord(orders,
                           {{QStringLiteral("no"), QStringLiteral("A1")},
                            {QStringLiteral("date"), QStringLiteral("2024-05-01")},
                            {QStringLiteral("member"), QStringLiteral("客人")},
                            {QStringLiteral("status"), QStringLiteral("待付款")},
                            {QStringLiteral("service"), QStringLiteral("足疗")}},
                           0)
                    .isEmpty());
        QString error;
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        ModulePage page(orders);
        testutil::setCurrentCell(page.findChild<QTableView *>(QStringLiteral("moduleGrid")), 0, 0);
        testutil::ModalAnswerer answerer;
        // One answer is enough for the refusal. A form opened before it would make `seen` longer
        // than one.
        answerer.accept();
        page.runAction(orders.value(QStringLiteral("actions")).toArray().at(0).toObject());
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().text, dayClosedMessage());
        // The order is still unpaid and no cash line was booked.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("待付款"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
    }

    // A statement of an action refused by the lock says so, not that the database failed: a top-up on a
    // closed day books its cash line on that day.
    void actionRefusedByTheLock()
    {
        // The clock is moved to 1 May so that the action books its line on the day about to be
        // closed. Closing the current day is allowed; only later ones are refused.
        setNowForTests(at(QStringLiteral("2024-05-01 20:00:00")));
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        QVERIFY(saveRecord(customers,
                           {{QStringLiteral("card_no"), QStringLiteral("HY1")},
                            {QStringLiteral("name"), QStringLiteral("张三")},
                            {QStringLiteral("phone"), QStringLiteral("13800000000")},
                            {QStringLiteral("status"), QStringLiteral("正常")}},
                           0)
                    .isEmpty());
        QString error;
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        // The customer saved above is the first row, hence id 1. The parameters are handed over
        // directly, without the form.
        const ActionOutcome result = executeAction(
            customers, findAction(customers, QStringLiteral("会员充值")), 1,
            {{QStringLiteral("p_amt"), QStringLiteral("100")}, {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        QVERIFY(!result.ok());
        QCOMPARE(result.text, dayClosedMessage());
        // The customer's own record has no closed day to protect it. The balance is still 0
        // because the top-up takes effect as a whole or not at all.
        QCOMPARE(scalar(QStringLiteral("SELECT f_balance FROM m_customers")), QStringLiteral("0"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
    }

    // The day's summary row is written once, and again in place when a reopened day is closed again.
    void summaryRow()
    {
        // Hands over a shift, closes the day, reopens it and closes it again, watching the one
        // summary row, then tries to change the handover of the closed day.
        shiftFixture();
        setNowForTests(at(QStringLiteral("2024-05-01 18:00:00")));
        Handover h;
        h.takings = computeTakings(at(QStringLiteral("2024-05-01 09:00:00")), nowTime());
        h.shift = QStringLiteral("中班");
        // No float is set, so the difference is 548 - 550 = -2.
        h.counted = 548;
        QString error;
        QVERIFY(saveHandover(h, &error) > 0);
        // Closing happens at 23:00, after the line stamped 18:00, which belongs to the day but not
        // to the shift.
        setNowForTests(at(QStringLiteral("2024-05-01 23:00:00")));
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        const QString sql = QStringLiteral("SELECT f_should, f_diff, f_status, f_orders FROM m_daily_settle WHERE "
                                           "f_shift='日结' AND f_date='2024-05-01'");
        QList<QJsonObject> rows = queryRows(sql);
        QCOMPARE(rows.size(), 1);
        // The whole day: the shift's 810, DJ8's 40 before it, DJ9's 30 taken and given back within the day
        // (the shift alone saw only the giving back) and the 10 booked at 18:00.
        QCOMPARE(rows.first().value(QStringLiteral("f_should")).toDouble(), 890.0);
        // The day's difference is the -2 of its one handover.
        QCOMPARE(rows.first().value(QStringLiteral("f_diff")).toDouble(), -2.0);
        QCOMPARE(S(rows.first().value(QStringLiteral("f_status"))), QStringLiteral("有差异"));
        QVERIFY(reopenDay(QDate(2024, 5, 1), QStringLiteral("更正"), &error));
        QVERIFY(closeDay(QDate(2024, 5, 1), &error));
        QCOMPARE(queryRows(sql).size(), 1);
        // Both closings are logged, although the second one wrote over the row of the first.
        QCOMPARE(testutil::logCount(QStringLiteral("日结")), 2);
        QCOMPARE(testutil::logCount(QStringLiteral("反日结")), 1);

        // The closed day's handover rows are locked with it, and no handover is added to it.
        const QJsonObject settle = findModule(QStringLiteral("daily_settle"));
        // f_settle_id leads from the handover to its row in daily_settle, the one the next lines
        // try to change.
        const int handoverRow = countSql(QStringLiteral("SELECT f_settle_id FROM sys_handover"));
        QCOMPARE(saveRecord(settle,
                            {{QStringLiteral("date"), QStringLiteral("2024-05-01")},
                             {QStringLiteral("diff"), QStringLiteral("0")}},
                            handoverRow),
                 dayClosedMessage());
        // This handover would also be refused for covering a period already handed over. The
        // message shows that the closed day is reported first.
        QVERIFY(saveHandover(h, &error) == 0);
        QCOMPARE(error, dayClosedMessage());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_handover")), 1);
    }
};

// Supplies main(); the moc output for the class above is included after it.
QTEST_MAIN(TestSettle)
#include "test_settle.moc"
