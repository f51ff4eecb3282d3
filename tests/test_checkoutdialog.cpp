// The split-payment checkout on real widgets: several pay types in one step with the change shown before the
// money is taken, a refusal shown in the dialog with nothing taken, Return taking nothing; the orders page opens
// it and lists one row per bill.
#include "tests/billfixture.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"

#include "engine/base/config.h"
#include "engine/bill/billmoney.h"
#include "engine/desk/actions.h"
#include "engine/schema/modules.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/checkoutdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

using namespace billtest;

// Drives BillCheckoutDialog through named child widgets and its setters, then checks the outcome
// twice: in the dialog's texts and result, and in the rows the database holds afterwards. The
// tests share one bill, opened by fourLineBill in a Shop made fresh for each of them, and its
// total of 454 is the base of the figures checked. The amounts are entered first, the figures and
// the confirm button are read next, and the click on confirm comes last. One test reaches the
// dialog through the orders page instead, where queued answers operate it.
class TestCheckoutDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // Four lines but five pieces, since 花茶 is sold twice on one line. They add up to 454, of which
    // 足疗 is 128. A price changed in the fixture shifts the amounts written out in these tests.
    int fourLineBill()
    {
        return openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")),
                               service(QStringLiteral("推拿"), QStringLiteral("李静")), product(QStringLiteral("精油")),
                               product(QStringLiteral("花茶"), 2)}))
            .id;
    }

    // Returns the label's raw text, bold tags included, so an expected piece that is shown in bold
    // has to carry its <b> markup.
    static QString figures(BillCheckoutDialog &d)
    {
        return d.findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text();
    }
    static QPushButton *confirm(BillCheckoutDialog &d)
    {
        return d.findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
    }

private slots:
    // Qt Test runs init and cleanup around each test and each data row, so payments or changed
    // balances never carry over. Dialogs and pages are locals of the test methods and are gone
    // before the shop is dropped.
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void splitPaymentShowsChangeFirst()
    {
        const int bill = fourLineBill();
        BillCheckoutDialog dialog(bill);
        dialog.show();
        // The card covers the bill: it is offered whole; the cashier splits it.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("pay_会员卡余额"))->text(), QStringLiteral("454.00"));
        // Lowering the offered 454 to 200 leaves 254 open, and confirm must stay disabled while
        // anything is missing.
        dialog.setAmount(QStringLiteral("会员卡余额"), QStringLiteral("200"));
        QVERIFY(figures(dialog).contains(QStringLiteral("还差 <b>¥254.00</b>")));
        QVERIFY(!confirm(dialog)->isEnabled());
        dialog.setAmount(QStringLiteral("微信"), QStringLiteral("88"));
        // 补齐 puts the rest on the cash row.
        QList<QPushButton *> fills;
        // Several rows may carry a button with this same text, so the tooltip's ending picks the
        // one for cash. The count check below also keeps first() off an empty list.
        for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("补齐") && b->toolTip().endsWith(QStringLiteral("现金")))
                fills << b;
        }
        QCOMPARE(fills.size(), 1);
        fills.first()->click();
        // 454 - 200 - 88 = 166.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("pay_现金"))->text(), QStringLiteral("166.00"));
        // The tendered note is separate from the amount booked: 200 handed over against 166 due in
        // cash gives 34 change, while the button still names the full 454.
        dialog.setTendered(QStringLiteral("200"));
        QVERIFY2(figures(dialog).contains(QStringLiteral("找零 ¥34.00")), qPrintable(figures(dialog)));
        QVERIFY(confirm(dialog)->isEnabled());
        QCOMPARE(confirm(dialog)->text(), QStringLiteral("确认收款 ¥454.00"));
        // Return in an amount takes nothing.
        QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("pay_现金")), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // Counted before the click, so the rows found later can only come from confirming.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
        confirm(dialog)->click();
        QCOMPARE(dialog.result().outcome.kind, BillOutcome::Done);
        QCOMPARE(dialog.result().change, 34.0);
        // One row for each pay type used; the change gets none of its own.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_order_id=%1").arg(bill)), 3);
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已结账"));
    }

    // Each row types one amount against the 454 owed: 500 is too much, 400 too little, and 454
    // from the card fails because the balance is only 100.
    void refusalStaysInTheDialog_data()
    {
        QTest::addColumn<QString>("pay");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("more than owed") << "微信"
                                        << "500"
                                        << "收款合计 ¥500 超过待收金额 ¥454";
        QTest::newRow("less than owed") << "微信"
                                        << "400"
                                        << "收款合计 ¥400 少于待收金额 ¥454，请补足；或使用部分收款、挂账";
        QTest::newRow("card short") << "会员卡余额"
                                    << "454"
                                    << "会员卡余额不足，不能使用会员卡余额支付";
    }
    void refusalStaysInTheDialog()
    {
        QFETCH(QString, pay);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        // Set before the dialog is built, because a balance that covers the bill is offered as a
        // prefilled amount. With 454 already in the card row, the 500 typed for 微信 would not be
        // the whole sum the refusal quotes.
        execSql(QStringLiteral("UPDATE m_customers SET f_balance=100"));
        const int bill = fourLineBill();
        BillCheckoutDialog dialog(bill);
        dialog.show();
        dialog.setAmount(pay, amount);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("checkoutRefusal"))->text(), refusal);
        QVERIFY(!confirm(dialog)->isEnabled());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), 0);
    }

    void ordersPageShowsOneRowPerBillAndOpensTheCheckout()
    {
        fourLineBill();
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        ModulePage page(orders);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        QCOMPARE(testutil::rowCount(grid), 1);
        QCOMPARE(testutil::cellText(grid, 0, 4), QStringLiteral("¥ 454.00"));
        // The action works on the grid's current row, so the bill has to be selected before it
        // runs.
        testutil::setCurrentCell(grid, 0, 0);
        // The answers are queued ahead of runAction, in the order the dialogs appear: the checkout
        // first, then the message that tells the change. A QVERIFY failing inside a lambda leaves
        // only that lambda, not the test method.
        testutil::ModalAnswerer answers;
        answers.push([](QDialog *d) {
            auto *dialog = qobject_cast<BillCheckoutDialog *>(d);
            QVERIFY(dialog);
            dialog->setAmount(QStringLiteral("会员卡余额"), QStringLiteral("154"));
            dialog->setAmount(QStringLiteral("现金"), QStringLiteral("300"));
            dialog->setTendered(QStringLiteral("500"));
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        QString told;
        answers.push([&told](QDialog *d) {
            for (QLabel *l : d->findChildren<QLabel *>())
                told += l->text();
            d->accept();
        });
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        page.runAction(findAction(orders, QStringLiteral("收款结账")));
        QVERIFY(answers.idle());
        // 154 from the card and 300 in cash make up 454; 500 tendered for the 300 gives 200 back.
        QVERIFY2(told.contains(QStringLiteral("找零 ¥200.00")), qPrintable(told));
        // Two pay types still leave a single row for the bill, with the combined pay type shown in
        // place of either one.
        QCOMPARE(testutil::rowCount(grid), 1);
        QCOMPARE(testutil::cellText(grid, 0, 5), QStringLiteral("组合支付"));
        QCOMPARE(testutil::cellText(grid, 0, 6), QStringLiteral("已结账"));
    }

    void partPaymentAndTimesCard()
    {
        // The card is good for 足疗 only, so of the whole bill it can cover just that line, 128. It
        // must exist before the dialog is built for the checkbox to be offered.
        execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                                 "f_service,f_member_id) VALUES('CK1','张美玲','足疗10次',10,0,10,'有效','足疗',?)"),
                  {memberId()});
        const int bill = fourLineBill();
        BillCheckoutDialog dialog(bill);
        dialog.show();
        auto *card = dialog.findChild<QCheckBox *>(QStringLiteral("payTimesCard"));
        QVERIFY(card);
        QCOMPARE(card->text(), QStringLiteral("次卡支付所含项目（¥128.00）"));
        // Empties the prefilled balance row, which would otherwise count towards the payment.
        dialog.setAmount(QStringLiteral("会员卡余额"), QString());
        dialog.setTimesCard(true);
        dialog.setAmount(QStringLiteral("微信"), QStringLiteral("100"));
        dialog.setPartial(false);
        // 454 - 128 - 100 = 226 with the times card ticked.
        QVERIFY(figures(dialog).contains(QStringLiteral("还差 <b>¥226.00</b>")));
        // Unticking the times card leaves 100 as the only payment, so the checkout opened
        // afterwards has 354 to collect and not 226.
        dialog.setTimesCard(false);
        dialog.setPartial(true);
        QCOMPARE(confirm(dialog)->text(), QStringLiteral("确认部分收款 ¥100.00"));
        confirm(dialog)->click();
        QCOMPARE(dialog.result().status, QStringLiteral("部分付款"));
        // The next checkout shows what is still to be paid.
        BillCheckoutDialog rest(bill);
        QVERIFY(figures(rest).contains(QStringLiteral("<b>待收 ¥354.00</b>")));
    }
};

QTEST_MAIN(TestCheckoutDialog)
#include "test_checkoutdialog.moc"
