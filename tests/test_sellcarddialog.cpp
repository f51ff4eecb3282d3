// 售卡, the member's page and the top-up receipt on real widgets: the sale's dialog from 会员/顾客档案 shows the
// engine's refusal and stays open, then sells with a split payment; a frozen card is refused before it opens; the
// member's page shows its tabs a page at a time and sells from there; a top-up offers its receipt, printed and
// reprinted from the ledger.
#include "tests/billfixture.h"
#include "tests/escposdecode.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"

#include "engine/base/config.h"
#include "engine/bill/memberbalance.h"
#include "engine/desk/actions.h"
#include "engine/desk/escpos.h"
#include "engine/desk/topupreceipt.h"
#include "engine/schema/modules.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/checkoutsummary.h"
#include "ui/widgets/memberpagedialog.h"
#include "ui/widgets/receiptprint.h"
#include "ui/widgets/sellcarddialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <memory>

using namespace billtest;

namespace {

// "a|b|c" as a list.
QStringList texts(const char *joined)
{
    // The literals hold Chinese text and ¥ as UTF-8, so they are decoded before the split. Empty
    // parts are kept, so "a||b" would give three entries and positions stay aligned with the
    // expected values.
    return QString::fromUtf8(joined).split(QLatin1Char('|'));
}

// Finds the label by its object name and uses it unchecked, so renaming it in the dialog crashes
// the test instead of failing it.
QString refusalOf(QDialog *d)
{
    return d->findChild<QLabel *>(QStringLiteral("sellCardRefusal"))->text();
}

// click() emits the button's signals before it returns, so a caller can read the refusal text on
// the next line. A disabled button would ignore the click.
void confirmSale(QDialog *d)
{
    d->findChild<QPushButton *>(QStringLiteral("sellCardConfirm"))->click();
}

} // namespace

// QtTest runs init() and cleanup() around every private slot, so a card sold or a balance raised
// in one test is not there for the next.
class TestSellCardDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;
    // Holds the files the receipt tests write: the file standing for the printer device and the
    // PDF.
    std::unique_ptr<QTemporaryDir> dir;

    // Makes the one member the current row, which the page's actions then work on. The row count
    // is checked first so that row 0 can be no one else. A failed QCOMPARE returns from this
    // helper alone; the calling test runs on.
    static void selectMember(ModulePage &page)
    {
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        QCOMPARE(testutil::rowCount(grid), 1);
        testutil::setCurrentCell(grid, 0, 0);
    }

private slots:
    void init()
    {
        // The tests count on what a new Shop brings: one member with an opening balance of 500,
        // which the amounts expected below build on.
        shop = std::make_unique<Shop>();
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The output file is a setting outside this object, so it is reset before the directory
        // its path points into is removed. Otherwise the next test would inherit a path that no
        // longer exists.
        setReceiptOutputFileForTest(QString());
        dir.reset();
        shop.reset();
    }

    // The dialogs run modally inside runAction, so their answers are queued beforehand and used in
    // order: first the sale dialog, then the success message. What the first lambda sees is stored
    // in locals and compared after runAction, because a failing QCOMPARE inside a lambda would
    // leave just the lambda.
    void sellsFromTheMembersListAfterARefusal()
    {
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        selectMember(page);
        testutil::ModalAnswerer answers;
        QString firstRefusal, secondRefusal, defaults;
        answers.push([&](QDialog *d) {
            auto *dialog = qobject_cast<SellCardDialog *>(d);
            QVERIFY(dialog);
            dialog->setService(QStringLiteral("推拿"));
            // The service fills in a name and a price for ten times; the first pay type takes the price.
            defaults = d->findChild<QLineEdit *>(QStringLiteral("sellCardName"))->text() + QLatin1Char('/') +
                       d->findChild<QLineEdit *>(QStringLiteral("sellCardPrice"))->text() + QLatin1Char('/') +
                       d->findChild<QLineEdit *>(QStringLiteral("sellPay_现金"))->text();
            // The card's name was filled in for ten times and is not rebuilt when the count
            // changes: the stored row is still named 推拿10次卡 but holds 5.
            dialog->setCount(QStringLiteral("5"));
            // The thousands separator is the error wanted here. The dialog must refuse the text
            // instead of reading it as 1 or 1000.
            dialog->setPrice(QStringLiteral("1,000"));
            confirmSale(d);
            firstRefusal = refusalOf(d);
            // The price is valid now, but 400 in 现金 and 400 in 微信 make 800 against 900, so the
            // second refusal comes from the split.
            dialog->setPrice(QStringLiteral("900"));
            dialog->setAmount(QStringLiteral("现金"), QStringLiteral("400"));
            dialog->setAmount(QStringLiteral("微信"), QStringLiteral("400"));
            confirmSale(d);
            secondRefusal = refusalOf(d);
            // 400 + 500 = 900 matches the price, so this confirmation sells and closes the dialog.
            // That the two earlier ones left it open is what makes this step possible.
            dialog->setAmount(QStringLiteral("微信"), QStringLiteral("500"));
            confirmSale(d);
        });
        QString told;
        answers.push([&told](QDialog *d) {
            told = testutil::ModalAnswerer::dialogText(d);
            d->accept();
        });
        page.runAction(findAction(customers, QStringLiteral("售卡")));
        // Idle means both queued answers were used, so the sale dialog and the message after it
        // did appear.
        QVERIFY(answers.idle());
        QCOMPARE(defaults, QStringLiteral("推拿10次卡/1980.00/1980.00"));
        QCOMPARE(firstRefusal, QStringLiteral("金额「1,000」不是有效的数字（不能带千位分隔符，最多两位小数）"));
        QCOMPARE(secondRefusal, QStringLiteral("各支付方式合计 ¥800.00，与售价 ¥900.00 不符"));
        // Just the start is compared, because a card number follows CK.
        QVERIFY2(told.startsWith(QStringLiteral("售卡成功：CK")), qPrintable(told));
        // The cast makes the count read 5. Without it a real number joins as text with a decimal,
        // like the 400.0 in the next query.
        QCOMPARE(scalar(QStringLiteral("SELECT f_card_name||'/'||f_service||'/'||CAST(f_total AS INTEGER) FROM "
                                       "m_fx_times_card WHERE f_member_id=%1")
                            .arg(memberId())),
                 QStringLiteral("推拿10次卡/推拿/5"));
        // The inner SELECT sorts by id so that group_concat meets the rows in the order they were
        // written. A split payment leaves one cashflow row per pay type.
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_pay_type||' '||f_amount, ',') FROM (SELECT * FROM "
                                       "m_cashflow WHERE f_item='售卡' ORDER BY id)")),
                 QStringLiteral("现金 400.0,微信 500.0"));
    }

    void frozenCardIsRefusedBeforeTheDialog()
    {
        // The status is changed before the page is built, so the page loads the member already
        // frozen.
        execBound(QStringLiteral("UPDATE m_customers SET f_status='冻结' WHERE id=?"), {memberId()});
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        selectMember(page);
        testutil::ModalAnswerer answers;
        answers.accept();
        page.runAction(findAction(customers, QStringLiteral("售卡")));
        // One modal in all, and it is the refusal: the sale dialog did not open after it.
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, QStringLiteral("该会员卡不是正常状态，不能售卡"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card")), 0);
    }

    void membersPageShowsTabsAPageAtATimeAndSells()
    {
        // Sixty top-ups of 10 raise the opening 500 to 1100 and, with the opening entry, make 61
        // ledger rows. At 50 rows a page that leaves 11 for the second.
        for (int i = 0; i < 60; ++i)
            QVERIFY(topUpBalance(memberId(), 10, QStringLiteral("现金")).ok());
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        selectMember(page);
        testutil::ModalAnswerer answers;
        QStringList seen;
        answers.push([&seen](QDialog *d) {
            auto *member = qobject_cast<MemberPageDialog *>(d);
            QVERIFY(member);
            seen << d->findChild<QLabel *>(QStringLiteral("memberHeader"))->text();
            QTableWidget *ledger = member->table(MemberTab::Ledger);
            // The newest entry comes first, so row 0 carries the current balance of ¥1100.00, and
            // the last row of the second page is the 期初 entry.
            seen << QString::number(ledger->rowCount()) << ledger->item(0, 4)->text();
            // The search is limited to the first tab's widget, so a button with the same text on
            // another tab cannot be clicked by mistake.
            testutil::buttonWithText(d->findChild<QTabWidget *>()->widget(0), QStringLiteral("下一页"))->click();
            seen << QString::number(ledger->rowCount()) << ledger->item(ledger->rowCount() - 1, 2)->text();
            // 售卡 from the page, then the 次卡 tab shows the card. The page's own answers come from a second
            // answerer: this one is busy answering the page.
            testutil::ModalAnswerer inner;
            inner.push([](QDialog *sale) {
                qobject_cast<SellCardDialog *>(sale)->setService(QStringLiteral("足疗"));
                confirmSale(sale);
            });
            // Closes the success message that follows the sale. The click below returns once both
            // dialogs are done, so the card exists when the tab is opened.
            inner.accept();
            d->findChild<QPushButton *>(QStringLiteral("memberSellCard"))->click();
            d->findChild<QTabWidget *>()->setCurrentIndex(2);
            QTableWidget *cards = member->table(MemberTab::Cards);
            seen << QString::number(cards->rowCount()) << cards->item(0, 1)->text() << cards->item(0, 5)->text();
            d->accept();
        });
        page.runAction(findAction(customers, QStringLiteral("会员主页")));
        QVERIFY(answers.idle());
        // One header, two values from each ledger page and three from the card make eight.
        // Checking the size first keeps at(0) from reading an empty list if the lambda stopped
        // early.
        QCOMPARE(seen.size(), 8);
        QVERIFY2(seen.at(0).contains(QStringLiteral("张美玲")) && seen.at(0).contains(QStringLiteral("¥1100.00")) &&
                     seen.at(0).contains(QStringLiteral("正常")),
                 qPrintable(seen.at(0)));
        QCOMPARE(seen.mid(1), (texts("50|¥1100.00|11|期初|1|足疗10次卡|10")));
    }

    // The shop sends top-up receipts to the thermal printer: the receipt goes there as ESC/POS, no preview, and
    // the shop tab offers the document its printer choice.
    void topUpReceiptGoesToTheThermalPrinter()
    {
        // GB18030 writes ¥ in four bytes that GBK does not have. With such a codec the sign would
        // be lost and the amounts looked for below could not match.
        if (gb18030(QStringLiteral("¥")) != QByteArray("\x81\x30\x84\x36"))
            QSKIP("this system has GBK, not the whole of GB18030 (as Wine): the receipt cannot be read back whole");
        QVERIFY(printedDocuments().contains(QStringLiteral("充值小票")));
        const QString device = dir->filePath(QStringLiteral("lp0"));
        {
            // Creates an empty file under the device's name and closes it at the end of the block,
            // so the path exists and no handle is open when the receipt is written.
            QFile plugged(device);
            QVERIFY(plugged.open(QIODevice::WriteOnly));
        }
        setCfg(QStringLiteral("raw_printer"), device);
        setCfg(QStringLiteral("raw_print_docs"), QStringLiteral("收银小票,充值小票"));
        // 500 + 260 = 760, so the receipt must show both the amount paid and the new balance.
        QVERIFY(topUpBalance(memberId(), 260, QStringLiteral("现金")).ok());
        QVERIFY(printTopUpReceipt(newestTopUpRow(memberId()), nullptr));
        QFile printed(device);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const escpos::Line &line : escpos::decode(printed.readAll()).lines)
            lines << line.text;
        const QString text = lines.join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("充值小票")) && text.contains(QStringLiteral("¥260.00")) &&
                     text.contains(QStringLiteral("¥760.00")),
                 qPrintable(text));
        QCOMPARE(scalar(QStringLiteral("SELECT f_doc_type FROM m_fx_print_job")), QStringLiteral("充值小票"));
    }

    void checkoutsMemberPanelOpensThePage()
    {
        // The panel has no parent widget to delete it, so the test owns it.
        std::unique_ptr<QWidget> panel(CheckoutSummary::memberPanel(memberStanding(memberId())));
        testutil::ModalAnswerer answers;
        QString header;
        answers.push([&header](QDialog *d) {
            QVERIFY(qobject_cast<MemberPageDialog *>(d));
            header = d->findChild<QLabel *>(QStringLiteral("memberHeader"))->text();
            d->accept();
        });
        panel->findChild<QPushButton *>(QStringLiteral("memberPageButton"))->click();
        QVERIFY(answers.idle());
        QVERIFY2(header.contains(QStringLiteral("HY001")), qPrintable(header));
        // A walk-in has no page.
        std::unique_ptr<QWidget> walkIn(CheckoutSummary::memberPanel(MemberStanding()));
        QVERIFY(!walkIn->findChild<QPushButton *>(QStringLiteral("memberPageButton")));
    }

    void topUpOffersItsReceiptAndTheLedgerReprintsIt()
    {
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("询问"));
        const QString pdf = dir->filePath(QStringLiteral("topup.pdf"));
        setReceiptOutputFileForTest(pdf);
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        selectMember(page);
        testutil::ModalAnswerer answers;
        answers.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("param_amt"))->setText(QStringLiteral("300"));
            auto *pay = d->findChild<QComboBox *>(QStringLiteral("param_pay_type"));
            // findText gives -1 for a missing entry, which would leave the box without a choice
            // instead of stopping here.
            pay->setCurrentIndex(pay->findText(QStringLiteral("微信")));
            d->findChild<QPushButton *>(QStringLiteral("primary"))->click();
        });
        answers.accept(); // 操作成功
        QString question;
        answers.push([&question](QDialog *d) {
            question = testutil::ModalAnswerer::dialogText(d);
            d->accept();
        });
        page.runAction(findAction(customers, QStringLiteral("会员充值")));
        QVERIFY(answers.idle());
        QCOMPARE(question, QStringLiteral("充值完成，是否打印充值小票？"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(scalar(QStringLiteral("SELECT f_doc_type||'/'||f_status FROM m_fx_print_job")),
                 QStringLiteral("充值小票/已成功"));

        ModulePage ledger(findModule(QStringLiteral("fx_balance_log")));
        auto *grid = ledger.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        // The opening entry and the top-up just made.
        QCOMPARE(testutil::rowCount(grid), 2);
        // The opening row is no top-up.
        int topUp = 1;
        // Finds the top-up by its cell text rather than by position: if row 0 holds 充值 it is row
        // 0, otherwise row 1. With two rows, 1 - topUp is then the opening entry, whatever way the
        // grid sorts.
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (testutil::cellText(grid, 0, c) == QStringLiteral("充值"))
                topUp = 0;
        }
        testutil::setCurrentCell(grid, 1 - topUp, 0);
        // The answerer has already seen the top-up's dialogs, so the refusal is counted from here.
        const int seenBefore = int(answers.seen.size());
        answers.accept();
        ledger.runAction(findAction(findModule(QStringLiteral("fx_balance_log")), QStringLiteral("补打充值小票")));
        QCOMPARE(answers.seen.size(), seenBefore + 1);
        QCOMPARE(answers.seen.last().text, QStringLiteral("选中的记录不是充值流水"));
        testutil::setCurrentCell(grid, topUp, 0);
        ledger.runAction(findAction(findModule(QStringLiteral("fx_balance_log")), QStringLiteral("补打充值小票")));
        // A reprint adds a job of its own with 已补打 and leaves the first job's status as it was.
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(f_status, ',') FROM (SELECT f_status FROM m_fx_print_job "
                                       "ORDER BY id)")),
                 QStringLiteral("已成功,已补打"));
    }
};

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSellCardDialog)
#include "test_sellcarddialog.moc"
