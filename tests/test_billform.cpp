// The order form's lines: a product and a fee added from the add row, a quantity changed in place, typed text
// that is no number refused, a line removed, the bill discount under the shop's limit, the totals live, and
// the header saved with the lines' figures (the lines written with it).
#include "engine/base/config.h"
#include "engine/bill/bill.h"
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

// Works the order form's line grid through its child widgets, found by object name, and compares
// what the grid shows with what the database holds. Edits in the grid change its rows and totals
// at once, while m_orders stays as it was until doSave writes the form. Each test opens its own
// bill in a new temporary database, as a cashier. ModalAnswerer handles the dialogs and keeps
// their texts, which is how refusal messages are checked.
int openFootBath()
{
    OpenBillInput open;
    open.member = QStringLiteral("张美玲");
    open.memberId = memberId();
    open.lines << service(QStringLiteral("足疗"), QStringLiteral("王芳"));
    return openBill(open).id;
}

QString bills()
{
    // Gives one amount/discount pair per order in id order, for example 128/0. %g drops trailing
    // zeros and COALESCE shows a missing discount as 0, so the text can be compared exactly.
    return scalar(
        QStringLiteral("SELECT group_concat(a) FROM (SELECT printf('%g/%g',f_amount,COALESCE(f_discount,0)) a "
                       "FROM m_orders ORDER BY id)"));
}

} // namespace

class TestBillForm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        // The login must not be an administrator, or the row about the shop's discount limit would
        // not be refused.
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        seedShop();
    }
    void cleanup()
    {
        // The database is closed first, because dropping the QTemporaryDir deletes the folder its
        // file lives in.
        testutil::closeDatabase();
        dir.reset();
    }

    void linesEditedThroughTheEngine()
    {
        const int bill = openFootBath();
        FormDialog form(findModule(QStringLiteral("orders")), bill, nullptr);
        BillLinesGrid *lines = form.billLines();
        QVERIFY(lines);
        QCOMPARE(lines->table()->rowCount(), 1);
        // A product picked from the catalogue.
        lines->findChild<QComboBox *>(QStringLiteral("lineKind"))->setCurrentText(QStringLiteral("产品"));
        auto *product = lines->findChild<LookupEdit *>(QStringLiteral("lineProduct"));
        product->setText(QStringLiteral("精油"));
        // The matches are listed for the typed text and the first one is picked, so the line gets
        // a catalogue product and not just a name.
        product->showMatches();
        product->pickRow(0);
        lines->findChild<QLineEdit *>(QStringLiteral("lineQty"))->setText(QStringLiteral("2"));
        lines->findChild<QPushButton *>(QStringLiteral("addLine"))->click();
        QCOMPARE(lines->table()->rowCount(), 2);
        // 128 + 2 × 68 = 264, with nothing discounted or paid.
        QCOMPARE(lines->totalsText(), QStringLiteral("明细合计 ¥264.00 · 整单优惠 ¥0.00 · 应收 ¥264.00 · 已收 ¥0.00 · "
                                                     "待收 ¥264.00"));
        // The header's amount editor follows, so saving the form keeps the lines' total.
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("edit_amount"))->text(), QStringLiteral("264.00"));
        // The quantity in place; the bill itself changes only with 保存.
        lines->table()->item(1, 4)->setText(QStringLiteral("3"));
        QCOMPARE(bills(), QStringLiteral("128/0"));
        // Three units now: 128 + 3 × 68 = 332.
        QVERIFY(lines->totalsText().startsWith(QStringLiteral("明细合计 ¥332.00")));
        // A fee.
        lines->findChild<QComboBox *>(QStringLiteral("lineKind"))->setCurrentText(QStringLiteral("费用"));
        lines->findChild<QLineEdit *>(QStringLiteral("lineFee"))->setText(QStringLiteral("包间费"));
        lines->findChild<QLineEdit *>(QStringLiteral("linePrice"))->setText(QStringLiteral("20"));
        lines->findChild<QPushButton *>(QStringLiteral("addLine"))->click();
        QVERIFY(lines->totalsText().startsWith(QStringLiteral("明细合计 ¥352.00")));
        // Removed, asked first.
        ModalAnswerer answers;
        // The answer is queued before removeSelected, since the question is modal and would
        // otherwise block the test.
        answers.accept();
        // Row 2 is the fee, the third line, so the total falls from 352 back to 332.
        lines->table()->setCurrentCell(2, 0);
        QVERIFY(lines->removeSelected());
        QVERIFY(lines->totalsText().startsWith(QStringLiteral("明细合计 ¥332.00")));
        QCOMPARE(bills(), QStringLiteral("128/0"));
        form.doSave();
        // Entry 0 is the question about the removal; an entry 1 would be a dialog raised by the
        // save, and its text explains the failure.
        QVERIFY2(answers.idle(), qPrintable(answers.seen.value(1).text));
        // Only now does the order carry the new amount, with the lines' changes behind it.
        QCOMPARE(bills(), QStringLiteral("332/0"));
    }

    // What the engine refuses is shown and nothing changes.
    void refusalsShownNothingChanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("qty");
        // A trailing exclamation mark is a signal to the test to fill in a reason as well; it is
        // removed before the discount is typed.
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("message");
        QTest::newRow("grouped digits") << "费用"
                                        << "1,2"
                                        << ""
                                        << "数量请填写数字（例如 1 或 2.5），不要用逗号";
        QTest::newRow("zero quantity") << "费用"
                                       << "0"
                                       << ""
                                       << "数量必须大于0";
        QTest::newRow("negative quantity") << "费用"
                                           << "-1"
                                           << ""
                                           << "数量必须大于0";
        // 30 is above the line's 20 and also lacks a reason. The message shows that the amount is
        // checked before the reason.
        QTest::newRow("discount above the line") << "费用"
                                                 << "1"
                                                 << "30"
                                                 << "优惠（¥30）不能超过本行金额（¥20）";
        // 5 is above the shop's limit of 4 too, yet the missing reason is reported, so that check
        // comes before the limit.
        QTest::newRow("discount without a reason") << "费用"
                                                   << "1"
                                                   << "5"
                                                   << "请填写优惠原因";
        QTest::newRow("product not picked") << "产品"
                                            << "1"
                                            << ""
                                            << "该商品不在耗材与产品库存中，请从商品库选择";
        // The limit is 20 percent of the line's 20, which is 4. The discount of 10 fits within the
        // line and has a reason, so only the limit is left to refuse it.
        QTest::newRow("discount above the shop's limit") << "费用"
                                                         << "1"
                                                         << "10!"
                                                         << "优惠 ¥10 超过金额的 20%（¥4），需由管理员操作";
    }
    void refusalsShownNothingChanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, qty);
        QFETCH(QString, discount);
        QFETCH(QString, message);
        setCfg(QStringLiteral("discount_admin_limit"), QStringLiteral("20"));
        const int bill = openFootBath();
        FormDialog form(findModule(QStringLiteral("orders")), bill, nullptr);
        BillLinesGrid *lines = form.billLines();
        lines->findChild<QComboBox *>(QStringLiteral("lineKind"))->setCurrentText(kind);
        // The fee name and price are filled in for each row, including the 产品 one, where the
        // missing product is still what gets reported.
        lines->findChild<QLineEdit *>(QStringLiteral("lineFee"))->setText(QStringLiteral("包间费"));
        lines->findChild<QLineEdit *>(QStringLiteral("linePrice"))->setText(QStringLiteral("20"));
        lines->findChild<QLineEdit *>(QStringLiteral("lineQty"))->setText(qty);
        const bool reasoned = discount.endsWith(QLatin1Char('!'));
        lines->findChild<QLineEdit *>(QStringLiteral("lineDiscount"))
            ->setText(QString(discount).remove(QLatin1Char('!')));
        if (reasoned)
            lines->findChild<QLineEdit *>(QStringLiteral("lineReason"))->setText(QStringLiteral("熟客"));
        const QString before = bills();
        // This has to exist before addFromRow runs, because the refusal opens a modal dialog
        // inside that call.
        ModalAnswerer answers;
        QVERIFY(!lines->addFromRow());
        QCOMPARE(answers.seen.value(0).text, message);
        QCOMPARE(bills(), before);
        // The grid still shows only the 足疗 line, so the refused line isn't left in the draft
        // either.
        QCOMPARE(lines->table()->rowCount(), 1);
    }

private:
    // Held by pointer so that init can give each test an empty folder and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestBillForm)
#include "test_billform.moc"
