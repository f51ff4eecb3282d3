// The order form's lines are a draft: 取消 leaves the bill as it was, 保存 writes the lines and the header
// together, and a bill paid, changed or voided elsewhere while the form was open is refused on save with nothing
// of the draft written.
#include "engine/base/config.h"
#include "engine/bill/bill.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/schema/modules.h"
#include "tests/billfixture.h"
#include "tests/testutil.h"
#include "ui/modules/billlinesgrid.h"
#include "ui/modules/formdialog.h"
#include "ui/widgets/lookupedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace billtest;
using testutil::ModalAnswerer;

namespace {

// Opens the bill through the engine's own openBill, so it is stored with one service line, 足疗 by
// 王芳 at ¥128, before a form is put over it. The returned id is what the form and billText work on.
int openFootBath()
{
    OpenBillInput open;
    open.member = QStringLiteral("张美玲");
    open.memberId = memberId();
    open.room = QStringLiteral("A01");
    open.lines << service(QStringLiteral("足疗"), QStringLiteral("王芳"));
    return openBill(open).id;
}

// Reads the bill back with loadBill and flattens it to total, lines and discount, so one
// comparison covers header and lines together. The total is already net of the discount: 256 + 204
// - 10 gives "450 [足疗×2=256,精油×3=204] -10".
QString billText(int bill)
{
    const Bill b = loadBill(bill);
    QStringList lines;
    for (const BillLine &l : b.lines)
        lines << QStringLiteral("%1×%2=%3").arg(l.item, numText(l.qty), numText(l.amount));
    return QStringLiteral("%1 [%2] -%3")
        .arg(numText(b.header.total), lines.join(QLatin1Char(',')), numText(b.header.discount));
}

// Two oils added and made 3 in place, a fee added and removed again, the foot massage made 2 clocks, a ¥10
// bill discount: ¥450.
void editLines(BillLinesGrid *lines)
{
    lines->findChild<QComboBox *>(QStringLiteral("lineKind"))->setCurrentText(QStringLiteral("产品"));
    auto *product = lines->findChild<LookupEdit *>(QStringLiteral("lineProduct"));
    product->setText(QStringLiteral("精油"));
    // Typing alone only fills the text; the match list is opened and its first row picked, as a
    // user would choose the product.
    product->showMatches();
    product->pickRow(0);
    lines->findChild<QLineEdit *>(QStringLiteral("lineQty"))->setText(QStringLiteral("2"));
    QVERIFY(lines->addFromRow());
    // Row 0 is the stored foot massage and row 1 the oil just added; column 4 holds the quantity.
    // Three oils at ¥68 make 204.
    lines->table()->item(1, 4)->setText(QStringLiteral("3"));
    lines->findChild<QComboBox *>(QStringLiteral("lineKind"))->setCurrentText(QStringLiteral("费用"));
    lines->findChild<QLineEdit *>(QStringLiteral("lineFee"))->setText(QStringLiteral("包间费"));
    lines->findChild<QLineEdit *>(QStringLiteral("linePrice"))->setText(QStringLiteral("20"));
    QVERIFY(lines->addFromRow());
    {
        // The answer is queued before removeSelected runs, because the call returns its result
        // directly and leaves no moment in between to answer its question.
        ModalAnswerer answers;
        answers.accept();
        lines->table()->setCurrentCell(2, 0);
        QVERIFY(lines->removeSelected());
        QVERIFY(answers.idle());
    }
    // The foot massage's quantity of a stored line changes too.
    lines->table()->item(0, 4)->setText(QStringLiteral("2"));
    {
        // Two dialogs follow one another, first the amount and then the reason, so the answers are
        // pushed in that order.
        ModalAnswerer answers;
        answers.push([](QDialog *d) {
            d->findChild<QLineEdit *>()->setText(QStringLiteral("10"));
            d->accept();
        });
        answers.push([](QDialog *d) {
            d->findChild<QLineEdit *>()->setText(QStringLiteral("熟客"));
            d->accept();
        });
        lines->findChild<QPushButton *>(QStringLiteral("billDiscount"))->click();
        QVERIFY(answers.idle());
    }
}

} // namespace

// Each test edits a draft through the real form and judges it by the database: snapshot() shows
// whether anything was written, billText() what the bill now holds.
class TestBillFormDraft : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The schema is chosen before the database is opened, and the shop is seeded last because
        // it needs both. The login is a cashier's, not an administrator's.
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        seedShop();
    }
    void cleanup()
    {
        // The database is closed before the directory goes, since QTemporaryDir deletes its folder
        // on destruction and the file must no longer be in use.
        testutil::closeDatabase();
        dir.reset();
    }

    void cancelLeavesTheBillAsItWas()
    {
        const int bill = openFootBath();
        // Taken before the form exists, so a write made by merely opening it would show up as
        // well.
        const QString before = snapshot();
        FormDialog form(findModule(QStringLiteral("orders")), bill, nullptr);
        form.show();
        editLines(form.billLines());
        // The form shows the draft; the bill is untouched.
        QCOMPARE(form.billLines()->totalsText(), QStringLiteral("明细合计 ¥460.00 · 整单优惠 ¥10.00 · 应收 ¥450.00 · "
                                                                "已收 ¥0.00 · 待收 ¥450.00"));
        // The header's amount field follows the draft to 450 while the stored bill still says 128.
        QCOMPARE(toNum(form.findChild<QLineEdit *>(QStringLiteral("edit_amount"))->text()), 450.0);
        QCOMPARE(snapshot(), before);
        // 取消 asks first; "no" keeps the form and the draft.
        ModalAnswerer answers;
        // Queued before form.reject(), which asks its question while the call is running.
        answers.reject();
        form.reject();
        QVERIFY(answers.idle());
        QVERIFY(form.isVisible());
        QCOMPARE(form.billLines()->edits().size(), 3);
        answers.accept();
        form.reject();
        QVERIFY(answers.idle());
        QVERIFY(!form.isVisible());
        QCOMPARE(snapshot(), before);
        QCOMPARE(billText(bill), QStringLiteral("128 [足疗×1=128] -0"));
    }

    void saveWritesEverythingTogether()
    {
        const int bill = openFootBath();
        FormDialog form(findModule(QStringLiteral("orders")), bill, nullptr);
        form.show();
        editLines(form.billLines());
        // Nothing is queued, as a good save asks nothing; if a message does appear, its text
        // becomes the failure text below.
        ModalAnswerer answers;
        form.doSave();
        QVERIFY2(answers.idle(), qPrintable(answers.seen.value(0).text));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(billText(bill), QStringLiteral("450 [足疗×2=256,精油×3=204] -10"));
        // Read straight from m_orders, so the stored header column is checked apart from what
        // loadBill makes of it.
        QCOMPARE(scalar(QStringLiteral("SELECT f_amount FROM m_orders WHERE id=%1").arg(bill)), QStringLiteral("450"));
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
        // The log follows the result of the draft, not its steps: the oil is the one added line,
        // the foot massage the one changed line, and the fee that came and went leaves no entry.
        QCOMPARE(testutil::logCount(QStringLiteral("添加明细")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("修改明细")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("整单优惠")), 1);
        QCOMPARE(testutil::logCount(QStringLiteral("编辑记录")), 1);
    }

    // Another desk acts on the bill while the form is open: the save is refused, the draft is not written.
    void changedElsewhereRefusedOnSave_data()
    {
        // "meanwhile" picks what the other desk does, "message" is the exact refusal. The first
        // three rows share a wording that names the new status and the sum taken; an added line
        // has its own.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("paid")
            << "paid"
            << "该单据在别处已收款或状态已变为「已结账」（已收 ¥128），本次修改未保存；请关闭后重新打开再改";
        QTest::newRow("part paid")
            << "part"
            << "该单据在别处已收款或状态已变为「部分付款」（已收 ¥50），本次修改未保存；请关闭后重新打开再改";
        QTest::newRow("voided")
            << "void"
            << "该单据在别处已收款或状态已变为「已作废」（已收 ¥0），本次修改未保存；请关闭后重新打开再改";
        QTest::newRow("line added at the board")
            << "line"
            << "该单据在别处已修改（如房态看板加钟、加商品），本次修改未保存；请关闭后重新打开再改";
    }
    void changedElsewhereRefusedOnSave()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        const int bill = openFootBath();
        FormDialog form(findModule(QStringLiteral("orders")), bill, nullptr);
        form.show();
        // The draft is complete before the other desk acts, so the form is holding a state that
        // has since gone stale.
        editLines(form.billLines());
        PayInput pay;
        pay.billId = bill;
        // Either ¥50 of the ¥128 or all of it. The input is built for every row but used only by
        // the two paying ones.
        pay.payments = {Payment{QStringLiteral("微信"), meanwhile == QStringLiteral("part") ? 50.0 : 128.0, 0}};
        pay.partial = meanwhile == QStringLiteral("part");
        if (meanwhile == QStringLiteral("paid") || meanwhile == QStringLiteral("part"))
            QVERIFY(payBill(pay).outcome.ok());
        if (meanwhile == QStringLiteral("void"))
            QVERIFY(voidBill(bill, QStringLiteral("顾客离开")).ok());
        // A product from the tile a second later, so the header's stamp moves.
        if (meanwhile == QStringLiteral("line")) {
            setNowForTests(QDateTime::currentDateTime().addSecs(5));
            QVERIFY(addLine(bill, product(QStringLiteral("花茶"))).ok());
            setNowForTests(QDateTime());
        }
        // Taken after the other desk's change, so the comparison below proves that the refused
        // save neither adds to that change nor undoes it.
        const QString after = snapshot();
        ModalAnswerer answers;
        form.doSave();
        QVERIFY(answers.idle());
        QCOMPARE(answers.seen.value(0).text, message);
        // The refusal leaves the form open with the draft still in it.
        QVERIFY(form.isVisible());
        QCOMPARE(snapshot(), after);
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
    }

private:
    // Held as a member so the database file outlives init() and lasts until cleanup() has closed
    // it.
    std::unique_ptr<QTemporaryDir> dir;
};

// The form and its widgets need a QApplication, which QTEST_MAIN supplies in a build with Qt
// Widgets.
QTEST_MAIN(TestBillFormDraft)
#include "test_billformdraft.moc"
