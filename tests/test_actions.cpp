// One-click actions: selection, parameter dialog, confirmation, one transaction per run.
#include "tests/modulefixture.h"

#include "ui/modules/actionparamdialog.h"

#include <QDateEdit>
#include <QFormLayout>

using namespace fixture;

namespace {

// The card number is "HY-" plus the name, so two customers of one name would also share a card
// number. Points start at 0, which later checks build on. The balance goes into the SQL as plain
// number text, and QString::number keeps six significant digits by default, so use small amounts
// such as 10 here.
int addCustomer(const QString &name, double balance)
{
    return insertRow(
        QStringLiteral("m_customers"), QStringLiteral("f_card_no,f_name,f_balance,f_points"),
        QStringLiteral("%1,%2,%3,0").arg(q(QStringLiteral("HY-") + name), q(name), QString::number(balance)));
}

// Reads the stored value from the database rather than the grid, so a check on it doesn't depend
// on the page having refreshed.
double balanceOf(int id)
{
    return toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(id)));
}

// Counts the whole table without a filter. That works because init() gives each test its own
// database, so a line found here was written by the test itself.
int cashflowLines()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow"));
}

// Goes from the editor to its label: key "amt" finds the widget "param_amt", and the form layout
// then gives the label of that row. The key must name a field the dialog shows, since neither
// lookup is checked before use.
QString rowLabel(QDialog *d, const QString &key)
{
    auto *form = d->findChild<QFormLayout *>();
    return qobject_cast<QLabel *>(form->labelForField(d->findChild<QWidget *>(QStringLiteral("param_") + key)))->text();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, so the tests share no rows
// and can run singly or in a different order.
class TestActions : public QObject
{
    Q_OBJECT

private:
    // Owns the database of the running test. Helpers such as addCustomer() and balanceOf() don't
    // take it as an argument; they rely on it being alive.
    std::unique_ptr<FixtureDatabase> database;

private slots:
    void init() { database = std::make_unique<FixtureDatabase>(); }
    // Dropping the database here matters for the next init(): make_unique builds the new object
    // before the assignment would release an old one, so without this two fixtures would exist for
    // a moment.
    void cleanup() { database.reset(); }

    void selectionRequired()
    {
        // With a row in the grid, the refusal below comes from the missing selection and not from
        // an empty table.
        addCustomer(QStringLiteral("张三"), 10);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        // Row and column -1 clear the current cell, in case the page selected a row by itself when
        // it loaded.
        testutil::setCurrentCell(grid(&page), -1, -1);
        testutil::ModalAnswerer answerer;
        // Answers are queued before the click, because the message opens and has to be dismissed
        // while click() is still running.
        answerer.accept();
        button(&page, QStringLiteral("会员充值"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("提示"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("请先选中一条记录再执行【会员充值】"));
        QCOMPARE(cashflowLines(), 0);

        // An action that needs no selection runs without one.
        execSql(QStringLiteral("UPDATE m_customers SET f_points=9"));
        answerer.accept();
        button(&page, QStringLiteral("全部积分清零"))->click();
        // The list of seen dialogs keeps growing within a test: index 0 is still the refusal from
        // above, index 1 belongs to this second click.
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("操作成功"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("操作已完成"));
        // addCustomer() starts with 0 points, so the update to 9 above is what makes this 0 prove
        // that the action ran.
        QCOMPARE(countSql(QStringLiteral("SELECT SUM(f_points) FROM m_customers")), 0);
        // With no record selected, the log entry names the module with record number 0.
        QCOMPARE(logCount(QStringLiteral("全部积分清零"), QStringLiteral("会员/顾客档案 #0")), 1);
    }

    void parameterDialogShowsDefaults()
    {
        // The dialog is built straight from the action's JSON, without a page or a selected row,
        // so this test covers what the definition alone produces.
        const QJsonObject action = actionByName(moduleById(QStringLiteral("customers")), QStringLiteral("会员充值"));
        ActionParamDialog dialog(action, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("会员充值"));
        QVERIFY(dialog.minimumWidth() >= 420);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("为会员账户充值"));
        QCOMPARE(rowLabel(&dialog, QStringLiteral("amt")), QStringLiteral("* 充值金额"));
        QCOMPARE(rowLabel(&dialog, QStringLiteral("pay_type")), QStringLiteral("支付方式"));
        auto *amount = dialog.findChild<QLineEdit *>(QStringLiteral("param_amt"));
        QCOMPARE(amount->text(), QStringLiteral("0"));
        QVERIFY(amount->validator());
        auto *pay = dialog.findChild<QComboBox *>(QStringLiteral("param_pay_type"));
        QCOMPARE(pay->count(), 9);
        QCOMPARE(pay->itemText(0), QStringLiteral("现金"));
        // The preselected entry differs from the first item in the list, so it can't come from the
        // combo box simply starting at index 0.
        QCOMPARE(pay->currentText(), QStringLiteral("微信"));
        QCOMPARE(button(&dialog, QStringLiteral("确定执行"))->objectName(), QStringLiteral("primary"));
        // The keys change their prefix on the way out: the widget "param_amt" delivers its value
        // as "p_amt". Values are text, so the amount is "0" and not the number 0.
        QCOMPARE(dialog.values(), (QJsonObject{{QStringLiteral("p_amt"), QStringLiteral("0")},
                                               {QStringLiteral("p_pay_type"), QStringLiteral("微信")}}));

        const QJsonObject note = actionByName(moduleById(QStringLiteral("customers")), QStringLiteral("写备注"));
        ActionParamDialog second(note, nullptr);
        QCOMPARE(second.windowTitle(), QStringLiteral("写备注"));
        QCOMPARE(second.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("请填写操作信息"));
        // A date parameter starts on the current day, whereas the text parameter below starts
        // empty.
        QCOMPARE(second.findChild<QDateEdit *>(QStringLiteral("param_day"))->date(), QDate::currentDate());
        QCOMPARE(second.findChild<QLineEdit *>(QStringLiteral("param_note"))->text(), QString());
    }

    void returnInParameterConfirmsIt()
    {
        const QJsonObject action = actionByName(moduleById(QStringLiteral("customers")), QStringLiteral("会员充值"));
        ActionParamDialog dialog(action, nullptr);
        dialog.show();
        // The key press needs a focused editor, and focus can be given reliably once the window is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *amount = dialog.findChild<QLineEdit *>(QStringLiteral("param_amt"));
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_Return);
        // Return is pressed with the amount still at its default, so accepting the dialog needs no
        // prior edit. The cast is there because result() is an int and QCOMPARE wants both sides
        // to have the same type.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void topUpRunsBothStatementsInOneTransaction()
    {
        const int id = addCustomer(QStringLiteral("张三"), 10);
        // A second customer who isn't touched: their 5 shows up in the total at the end and makes
        // sure the row has to be picked by name.
        addCustomer(QStringLiteral("李四"), 5);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        selectRowWithText(&page, 1, QStringLiteral("张三"));
        // Checked before the action runs, so that a wrong selection fails here and not later as a
        // puzzling balance.
        QCOMPARE(page.selectedId(), id);
        testutil::ModalAnswerer answerer;
        // The first answer fills in the parameter dialog and presses its button; the plain
        // accept() queued after it dismisses the success message. The order of the queue has to
        // match the order in which the dialogs open.
        answerer.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("param_amt"))->setText(QStringLiteral("100"));
            d->findChild<QComboBox *>(QStringLiteral("param_pay_type"))->setCurrentText(QStringLiteral("现金"));
            button(d, QStringLiteral("确定执行"))->click();
        });
        answerer.accept();
        button(&page, QStringLiteral("会员充值"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("会员充值"));
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("操作成功"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("充值成功，余额与积分已同步更新"));
        // The top-up adds to the balance: 10 + 100 = 110. The points below go from 0 to 100 with
        // the same run.
        QCOMPARE(balanceOf(id), 110.0);
        QCOMPARE(scalar(QStringLiteral("SELECT f_points FROM m_customers WHERE id=%1").arg(id)), QStringLiteral("100"));
        const QList<QJsonObject> lines = queryRows(QStringLiteral("SELECT * FROM m_cashflow"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().value(QStringLiteral("f_amount")).toDouble(), 100.0);
        QCOMPARE(lines.first().value(QStringLiteral("f_pay_type")).toString(), QStringLiteral("现金"));
        // The operator is not among the parameters entered above; the run supplies it, as it does
        // the date.
        QCOMPARE(lines.first().value(QStringLiteral("f_operator")).toString(), QStringLiteral("系统管理员"));
        QCOMPARE(lines.first().value(QStringLiteral("f_date")).toString(), dayStr());
        QCOMPARE(logCount(QStringLiteral("会员充值"), QStringLiteral("会员/顾客档案 #%1").arg(id)), 1);
        // The grid shows the change at once and the sum covers it.
        QCOMPARE(sumText(&page), QStringLiteral("账户余额合计: ¥ 115.00"));
        // The run's transaction is closed: a new one can begin.
        QVERIFY(DB().transaction());
        // Ends the probe transaction, so that it doesn't stay open when cleanup() drops the
        // database.
        QVERIFY(DB().rollback());
    }

    void failingSecondStatementRollsBack()
    {
        const int id = addCustomer(QStringLiteral("张三"), 10);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        testutil::setCurrentCell(grid(&page), 0, 0);
        // Set up before the click so that the database error raised during the run is counted.
        testutil::WarningCatcher warnings;
        testutil::ModalAnswerer answerer;
        // The parameters stay at their defaults; the failure asserted below doesn't depend on what
        // is entered.
        answerer.push([](QDialog *d) { button(d, QStringLiteral("确定执行"))->click(); });
        answerer.accept();
        button(&page, QStringLiteral("充值失败演示"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("操作失败"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("数据库执行失败，请检查输入数据是否合法或记录状态是否正确"));
        QCOMPARE(warnings.sqlErrors(), 1);
        // The starting balance of 10 is back, and there is no log entry below either: a failed run
        // leaves neither a partial change nor a trace claiming it happened.
        QCOMPARE(balanceOf(id), 10.0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='充值失败演示'")), 0);
        // The connection is out of the transaction again: a later write is kept.
        QVERIFY(execSql(QStringLiteral("UPDATE m_customers SET f_balance=20 WHERE id=%1").arg(id)));
        QCOMPARE(balanceOf(id), 20.0);
    }

    void confirmationComesAfterParameters()
    {
        const int id = addCustomer(QStringLiteral("张三"), 10);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        testutil::setCurrentCell(grid(&page), 0, 0);
        testutil::ModalAnswerer answerer;
        // The text holds a single quote, double quotes, a semicolon and a comment marker, so it
        // would break or extend the statement if it were pasted into the SQL unescaped.
        const QString note = QStringLiteral("O'Neil 说 \"好\"; DROP TABLE m_customers; --");
        answerer.push([note](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("param_note"))->setText(note);
            d->findChild<QDateEdit *>(QStringLiteral("param_day"))->setDate(QDate(2024, 5, 17));
            button(d, QStringLiteral("确定执行"))->click();
        });
        // Answers the second dialog, the confirmation. By then the parameters have been accepted,
        // so this shows that declining afterwards still stops the run.
        answerer.reject();
        button(&page, QStringLiteral("写备注"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("写备注"));
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("操作确认"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("确定写入备注吗？"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_customers WHERE id=%1").arg(id)), QString());

        // Accepted this time: the quote and the rest are stored literally.
        answerer.push([note](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("param_note"))->setText(note);
            d->findChild<QDateEdit *>(QStringLiteral("param_day"))->setDate(QDate(2024, 5, 17));
            button(d, QStringLiteral("确定执行"))->click();
        });
        // Two accepts follow the parameter dialog this time: one for the confirmation and one for
        // the success message.
        answerer.accept();
        answerer.accept();
        button(&page, QStringLiteral("写备注"))->click();
        // Two dialogs from the declined run plus three from this one: parameters, confirmation and
        // success. The success message is therefore at index 4.
        QCOMPARE(answerer.seen.size(), 5);
        QCOMPARE(answerer.seen.at(4).title, QStringLiteral("操作成功"));
        // Both parameters end up in one column: the note, then " @" and the date in ISO form.
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_customers WHERE id=%1").arg(id)),
                 note + QStringLiteral(" @2024-05-17"));
    }

    void cancelledParametersRunNothing()
    {
        const int id = addCustomer(QStringLiteral("张三"), 10);
        ModulePage page(moduleById(QStringLiteral("customers")), nullptr);
        testutil::setCurrentCell(grid(&page), 0, 0);
        testutil::ModalAnswerer answerer;
        answerer.reject();
        button(&page, QStringLiteral("会员充值"))->click();
        // One dialog in total: cancelling the parameters leads to neither a confirmation nor a
        // message.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(balanceOf(id), 10.0);
        QCOMPARE(cashflowLines(), 0);
    }

    void statusChangeShowsInGrid()
    {
        insertOrders(3);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The middle one of three orders is chosen, so that a neighbouring row can show that the
        // change stayed with the selected record.
        testutil::setCurrentCell(grid(&page), 1, 0);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        answerer.accept();
        button(&page, QStringLiteral("作废单据"))->click();
        // This action has no parameters, so the confirmation is the first dialog and the result
        // message the second.
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("操作确认"));
        QCOMPARE(answerer.seen.at(0).text, QStringLiteral("确定作废该单据吗？"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("单据已作废"));
        // Read from the grid without reloading the page by hand, so the page itself must have
        // refreshed after the action. The status is in column 6.
        QCOMPARE(testutil::cellText(grid(&page), 1, 6), QStringLiteral("已作废"));
        QCOMPARE(testutil::cellText(grid(&page), 0, 6), QStringLiteral("待付款"));
    }
};

QTEST_MAIN(TestActions)
#include "test_actions.moc"
