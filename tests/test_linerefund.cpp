// 单据退款 of chosen lines on real widgets: the orders page opens the line chooser, the amount going back follows the
// ticks, the reason is required, lines already given back are shown but cannot be ticked, a refusal stays in the
// dialog with nothing given back, and the receipt afterwards names the lines and the money given back.
#include "tests/billfixture.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"

#include "engine/base/config.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/desk/actions.h"
#include "engine/desk/receipt.h"
#include "engine/schema/modules.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/refunddialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <memory>

using namespace billtest;

// Drives refunds three ways: through the orders page and its modal dialogs, through a refund
// dialog built directly, and through refundBill with no dialog at all. Tests start from an open
// bill or an order row in a shop rebuilt for each run, act on it, then check the stored rows as
// well as the text on screen. The small static helpers reach the dialog's widgets by object name
// and its lines by row position, so they depend on the order in which visit() listed the lines.
class TestLineRefund : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // 足疗 128 + 推拿 198 + 精油 68 + 花茶 2 × 30 = 454, paid ¥200 by card and ¥254 by WeChat (taken last).
    int paidBill()
    {
        // The order given here fixes the positions used below: 0 足疗, 1 推拿, 2 精油, 3 花茶.
        const int bill = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")),
                                         service(QStringLiteral("推拿"), QStringLiteral("李静")),
                                         product(QStringLiteral("精油")), product(QStringLiteral("花茶"), 2)}))
                             .id;
        PayInput in;
        in.billId = bill;
        in.payments = {Payment{QStringLiteral("会员卡余额"), 200, 0}, Payment{QStringLiteral("微信"), 254, 0}};
        const PayResult paid = payBill(in);
        // A warning and not QVERIFY, because that macro returns without a value and this function
        // must return the bill's id.
        if (!paid.outcome.ok())
            qWarning("%s", qPrintable(paid.outcome.text));
        return bill;
    }

    static int lineId(int bill, int at) { return loadBill(bill).lines.at(at).id; }
    // The label must exist under that name: findChild gives null for an unknown one, and the call
    // on it would crash instead of failing the test.
    static QString text(QDialog *d, const char *name) { return d->findChild<QLabel *>(QLatin1String(name))->text(); }
    static QPushButton *confirm(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("refundConfirm")); }
    // Column 0 carries the tick. Both flags are needed before a user can change it, so a disabled
    // row counts as not choosable even if it is checkable.
    static bool choosable(QDialog *d, int row)
    {
        const QTableWidgetItem *item = d->findChild<QTableWidget *>(QStringLiteral("refundLines"))->item(row, 0);
        return (item->flags() & Qt::ItemIsUserCheckable) && (item->flags() & Qt::ItemIsEnabled);
    }
    // setCheckState ignores the item's flags, so this can change a row the user could not; use
    // choosable() to test what the user may do.
    static void tick(QDialog *d, int row, bool on)
    {
        d->findChild<QTableWidget *>(QStringLiteral("refundLines"))
            ->item(row, 0)
            ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no bill or
    // refund carries over from one case to the next.
    void init()
    {
        shop = std::make_unique<Shop>();
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
    }
    void cleanup() { shop.reset(); }

    // The cashier unticks all but the oil, sees ¥68, cannot confirm without a reason, and gives back only the oil;
    // the next refund shows the oil as given back and not choosable.
    void ordersPageRefundsChosenLines()
    {
        const int bill = paidBill();
        const int oil = lineId(bill, 2);
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        ModulePage page(orders);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        testutil::setCurrentCell(grid, 0, 0);
        // The dialogs are modal and runAction waits for them, so each answer is queued before the
        // action starts, in the order the dialogs open; idle() afterwards shows that none was left
        // unused.
        testutil::ModalAnswerer answers;
        // Filled in while the dialog is open and checked after runAction, since a failed QVERIFY
        // inside a handler leaves only the handler, not the test.
        QString wholeTotal, chosenTotal, noReason;
        // Starts at the wrong answer, so the check further down fails if the handler never gets to
        // read the button.
        bool enabledWithoutReason = true;
        answers.push([&](QDialog *d) {
            QVERIFY(qobject_cast<BillRefundDialog *>(d));
            wholeTotal = text(d, "refundTotal");
            // The dialog opens with all lines ticked, which is why the total was read first: 454
            // less 128, 198 and 60 leaves the oil's 68.
            for (int row : {0, 1, 3})
                tick(d, row, false);
            chosenTotal = text(d, "refundTotal");
            noReason = text(d, "refundRefusal");
            enabledWithoutReason = confirm(d)->isEnabled();
            d->findChild<QLineEdit *>(QStringLiteral("refundReason"))->insert(QStringLiteral("过敏"));
            // Return in the reason gives nothing back.
            QTest::keyClick(d->findChild<QLineEdit *>(QStringLiteral("refundReason")), Qt::Key_Return);
            QVERIFY(d->isVisible());
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_type='支出'")), 0);
            QCOMPARE(confirm(d)->text(), QStringLiteral("确认退款 ¥68.00"));
            confirm(d)->click();
        });
        QString told;
        // The second dialog is the message shown after the refund; its labels are joined so the
        // check does not depend on which one holds the text.
        answers.push([&told](QDialog *d) {
            for (QLabel *l : d->findChildren<QLabel *>())
                told += l->text();
            d->accept();
        });
        page.runAction(findAction(orders, QStringLiteral("单据退款")));
        QVERIFY(answers.idle());
        QVERIFY2(wholeTotal.contains(QStringLiteral("¥454.00")), qPrintable(wholeTotal));
        QVERIFY2(chosenTotal.contains(QStringLiteral("¥68.00")), qPrintable(chosenTotal));
        QCOMPARE(noReason, QStringLiteral("请填写退款原因"));
        QVERIFY(!enabledWithoutReason);
        QVERIFY2(told.contains(QStringLiteral("已退回所选明细的款项")), qPrintable(told));
        QCOMPARE(loadLine(oil).state, QStringLiteral("已退款"));
        const Bill after = loadBill(bill);
        // Total and paid both fall by 68, from 454 to 386, so the order is left neither owing nor
        // overpaid.
        QCOMPARE(after.header.total, 386.0);
        QCOMPARE(after.header.paid, 386.0);
        // The ¥254 by WeChat was taken last and covers the ¥68, so the money goes back there and
        // the card is not touched. The row also carries the id of the line it was given back for.
        QCOMPARE(
            scalar(QStringLiteral("SELECT f_pay_type||' '||CAST(f_amount AS INTEGER)||' #'||CAST(f_line_id AS INTEGER) "
                                  "FROM m_cashflow WHERE "
                                  "f_type='支出'")),
            QStringLiteral("微信 68 #%1").arg(oil));
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));

        // Again: the oil is shown as given back and cannot be ticked; the rest goes back whole.
        testutil::setCurrentCell(grid, 0, 0);
        bool oilChoosable = true, footChoosable = false;
        QString oilState, restTotal;
        answers.push([&](QDialog *d) {
            oilChoosable = choosable(d, 2);
            footChoosable = choosable(d, 0);
            oilState = d->findChild<QTableWidget *>(QStringLiteral("refundLines"))->item(2, 4)->text();
            restTotal = text(d, "refundTotal");
            auto *dialog = qobject_cast<BillRefundDialog *>(d);
            // Choosing the oil through the dialog's own call must have no effect either: three
            // lines stay chosen, not four.
            dialog->setLineChosen(oil, true);
            QCOMPARE(dialog->chosenLines().size(), 3);
            dialog->setReason(QStringLiteral("全部退"));
            confirm(d)->click();
        });
        answers.accept();
        page.runAction(findAction(orders, QStringLiteral("单据退款")));
        QVERIFY(answers.idle());
        QVERIFY(!oilChoosable);
        QVERIFY(footChoosable);
        QCOMPARE(oilState, QStringLiteral("已退款"));
        QVERIFY2(restTotal.contains(QStringLiteral("¥386.00")), qPrintable(restTotal));
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已退款"));
        QCOMPARE(loadBill(bill).header.paid, 0.0);
        // After the oil, 254 - 68 = 186 is left on WeChat, so the remaining 386 goes back as 186
        // there and 200 to the card, which brings the balance to 500.
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers"))), 500.0);
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
    }

    // What the dialog refuses before anything is given back: it says why and cannot be confirmed.
    void refusalStaysInTheDialog_data()
    {
        QTest::addColumn<QList<int>>("ticked"); // rows left ticked
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("partPaid");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("nothing ticked") << QList<int>{} << QStringLiteral("过敏") << false
                                        << QStringLiteral("请勾选要退款的明细");
        // Three spaces, not an empty text, so the case also shows that blanks do not count as a
        // reason.
        QTest::newRow("reason blank") << QList<int>{2} << QStringLiteral("   ") << false
                                      << QStringLiteral("请填写退款原因");
        // ¥100 taken of ¥454: the massages are worth more than that.
        QTest::newRow("more than taken") << QList<int>{0, 1} << QStringLiteral("退") << true
                                         << QStringLiteral("该单据已收 ¥100，少于所选明细应退的 ¥326，不能退款");
    }
    void refusalStaysInTheDialog()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, reason);
        QFETCH(bool, partPaid);
        QFETCH(QString, refusal);
        int bill = 0;
        if (partPaid) {
            bill = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")),
                                   service(QStringLiteral("推拿"), QStringLiteral("李静")),
                                   product(QStringLiteral("精油")), product(QStringLiteral("花茶"), 2)}))
                       .id;
            PayInput in;
            in.billId = bill;
            // Allows a payment below the bill's total; here ¥100 of ¥454.
            in.partial = true;
            in.payments = {Payment{QStringLiteral("现金"), 100, 0}};
            QVERIFY(payBill(in).outcome.ok());
        } else {
            bill = paidBill();
        }
        // Taken after the payment, so any later difference could come only from the dialog.
        const QString before = snapshot();
        BillRefundDialog dialog(bill);
        dialog.show();
        // Sets each row on or off, because the lines start ticked and those not listed must be
        // cleared.
        for (int row = 0; row < 4; ++row)
            tick(&dialog, row, ticked.contains(row));
        dialog.setReason(reason);
        QCOMPARE(text(&dialog, "refundRefusal"), refusal);
        QVERIFY(!confirm(&dialog)->isEnabled());
        // Qt ignores click() on a disabled button, so the dialog must stay open and the snapshot
        // must match.
        confirm(&dialog)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(snapshot(), before);
    }

    // An order from before the lines (none stored) shows as its one line, and ticked it goes back whole.
    void orderWithoutStoredLinesGoesBackWhole()
    {
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_status,f_service,f_price,f_qty,"
                               "f_pay_type) VALUES('OLD1','2026-03-01','散客',88,'已结账','足疗',88,1,'现金')"));
        // countSql returns the query's single number, here the new order's id and not a count.
        const int order = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='OLD1'"));
        // The refund needs money received to give back: this income row, tied to the order by its
        // id, records the ¥88 in cash.
        execBound(
            QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_order_id) "
                           "VALUES('2026-03-01','收入','营业收款',88,'现金','OLD1',?)"),
            {order});
        BillRefundDialog dialog(order);
        dialog.show();
        QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("refundLines"))->rowCount(), 1);
        QVERIFY(text(&dialog, "refundTotal").contains(QStringLiteral("¥88.00")));
        // No tick is set first: the single row is already chosen when the dialog opens.
        dialog.setReason(QStringLiteral("重复收款"));
        confirm(&dialog)->click();
        // This result() is the dialog's own refund outcome and hides the int of the same name in
        // QDialog.
        QVERIFY2(dialog.result().ok(), qPrintable(dialog.result().text));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders WHERE id=%1").arg(order)),
                 QStringLiteral("已退款"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_order_id=%1 AND f_type='支出' AND "
                                         "f_amount=88 AND f_pay_type='现金'")
                              .arg(order)),
                 1);
    }

    // The receipt printed after a refund of lines marks the lines given back and names each give-back.
    void receiptNamesTheRefund()
    {
        const int bill = paidBill();
        QVERIFY(refundBill(bill, QStringLiteral("过敏"), {lineId(bill, 2)}).ok());
        const Receipt r = orderReceipt(findModule(QStringLiteral("orders")), bill, -1, false);
        QStringList items, totals;
        // Name and amount are joined so that one lookup checks them as a pair.
        for (const ReceiptItem &i : r.items)
            items << i.name + QLatin1Char('=') + i.amount;
        for (const auto &t : r.totals)
            totals << t.first + QLatin1Char('=') + t.second;
        // The returned line keeps its ¥68 on the receipt and is only marked, while the total below
        // already leaves it out: 454 - 68 = 386.
        QVERIFY2(items.contains(QStringLiteral("精油 已退款=¥68.00")), qPrintable(items.join(QLatin1Char('|'))));
        QVERIFY2(totals.contains(QStringLiteral("合计=¥386.00")), qPrintable(totals.join(QLatin1Char('|'))));
        QVERIFY2(totals.contains(QStringLiteral("退款 微信=-¥68.00")), qPrintable(totals.join(QLatin1Char('|'))));
    }
};

// Supplies main() with the application object that the widgets need; the moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLineRefund)
#include "test_linerefund.moc"
