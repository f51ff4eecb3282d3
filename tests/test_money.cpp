// Money moved by the shipped actions, through the engine alone: checkout, top-up, deduction and balance
// adjustment, with their ledger rows, cash-flow rows and refusals that change nothing.
#include "tests/enginetestutil.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/desk/handover.h"
#include "engine/import/csvimport.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// clearTables empties these tables and snapshot compares them, so a table left out would be
// neither reset nor watched. With sys_logs among them, a refusal that wrote a log entry would show
// as a change. The table sys_users is not listed, so tests that alter accounts put them back
// themselves.
const QString kTables[] = {QStringLiteral("m_orders"),        QStringLiteral("m_customers"),
                           QStringLiteral("m_cashflow"),      QStringLiteral("m_fx_balance_log"),
                           QStringLiteral("m_fx_times_card"), QStringLiteral("m_rooms"),
                           QStringLiteral("sys_logs")};

// Every row of every table an action may touch, as one text.
QString snapshot()
{
    // Rows are read in id order and a QJsonObject iterates its keys sorted, so equal contents give
    // equal text. Two snapshots can then be compared with one QCOMPARE, and a difference in a
    // single column is enough to fail it.
    QString all;
    for (const QString &table : kTables) {
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                all += it.key() + QLatin1Char('=') + it.value().toVariant().toString() + QLatin1Char(';');
            all += QLatin1Char('\n');
        }
    }
    return all;
}

// Offsets count from the engine's own date, so day(0) matches the date an action books and day(-1)
// is a card that ran out yesterday.
QString day(int offset)
{
    return todayDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

} // namespace

// Tests follow one pattern: seed rebuilds the tables, an action runs through the engine, and the
// outcome is checked against the tables. For a refusal the snapshot from before must equal the one
// after; for a success the balance, its ledger lines and the cash-flow lines must agree with each
// other. The database and the signed-in user are shared, so a test that changes accounts, the
// clock or the schema of a table undoes that before its assertions.
class TestMoney : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Rows go but accounts in sys_users stay. Tests look ids up afresh through orderId and
    // memberId rather than assume that numbering starts again.
    void clearTables()
    {
        for (const QString &table : kTables)
            execSql(QStringLiteral("DELETE FROM %1").arg(table));
    }

    // One member 张美玲 (card HY001) with her order DJ001 of 88.00 in room A01, which is in use.
    void seed(const QString &orderStatus, double balance, const QString &cardStatus)
    {
        clearTables();
        // The balance is written with two decimals, so 87.99 reaches the table as that amount and
        // the short-by-a-cent case really is one cent short.
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) "
                               "VALUES('HY001','张美玲','13800000001',%1,0,%2)")
                    .arg(QString::number(balance, 'f', 2), q(cardStatus)));
        // A namesake with another phone must not be charged.
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) "
                               "VALUES('HY002','张美玲','13900000002',5000,'正常')"));
        // The order names its member by name and phone, with no f_member_id. Two members share the
        // name, so a balance payment has to find HY001 by the phone. The operator is left empty
        // for checkout to show whose name goes on the income line.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_operator,"
                               "f_service,f_room) VALUES('DJ001',%1,'张美玲','13800000001',88,%2,'','足疗','A01')")
                    .arg(q(day(0)), q(orderStatus)));
        // A02 is in use as well, so a checkout that changed more rooms than the order's own would
        // be noticed.
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('A01','使用中'),('A02','使用中')"));
    }

    // Needs seed to have run, because the card is linked through memberId(). Used is 10 minus
    // left, so the two counters start out adding up to 10, which reverseOrder checks again at the
    // end. The number is made of the count and the first character of the status: 3 and 有效 give
    // CK3有.
    void addTimesCard(const QString &member, int left, const QString &status, const QString &endDate)
    {
        // The card is HY001's by its link, for the order's service.
        execSql(
            QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,"
                           "f_end_date,f_status,f_service,f_member_id) VALUES('CK%1',%2,'足疗10次卡',10,%3,%4,%5,%6,"
                           "'足疗',%7)")
                .arg(QString::number(left) + status.left(1), q(member), QString::number(10 - left),
                     QString::number(left), q(endDate), q(status), QString::number(memberId())));
    }

    // countSql serves here, as in other places below, to read one whole number and not just to
    // count. The lookup is by DJ001, so it follows the order through any change but that of its
    // number.
    int orderId() { return countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='DJ001'")); }
    int memberId() { return countSql(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='HY001'")); }
    double balance() { return number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")); }
    int rows(const QString &table) { return countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)); }

    // The action always runs on HY001, whatever order is seeded; parameters are passed as the
    // texts a dialog would send.
    ActionOutcome runCustomerAction(const QString &name, const QJsonObject &params)
    {
        const QJsonObject module = findModule(QStringLiteral("customers"));
        return executeAction(module, findAction(module, name), memberId(), params);
    }

    ActionOutcome runOrderAction(const QString &name, const QJsonObject &params = QJsonObject())
    {
        const QJsonObject module = findModule(QStringLiteral("orders"));
        const QJsonObject action = findAction(module, name);
        if (action.isEmpty())
            return ActionOutcome();
        // A void or refund is asked for its reason.
        QJsonObject given = params;
        // A reason given by the caller is kept; the default is filled in for these two actions
        // alone, so other actions get their parameters exactly as passed.
        if ((name == QStringLiteral("单据作废") || name == QStringLiteral("单据退款")) &&
            !given.contains(QStringLiteral("p_reason")))
            given.insert(QStringLiteral("p_reason"), QStringLiteral("顾客取消"));
        return executeAction(module, action, orderId(), given);
    }
    // The amount stays text on its way to the engine, which lets the data rows send "0" and "abc"
    // as typed.
    ActionOutcome payPart(const QString &amount, const QString &payType)
    {
        return runOrderAction(QStringLiteral("部分收款"),
                              QJsonObject{{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_pay_type"), payType}});
    }
    // The order's cash-flow lines, "收入 微信 30" each, in booking order.
    QString orderLines()
    {
        // numText leaves whole amounts bare and gives others two decimals: 88 stays 88 and 40.5
        // becomes 40.50. The expected lines in the data rows are written that way.
        QStringList lines;
        for (const QJsonObject &row : queryRows(QStringLiteral(
                 "SELECT f_type, f_pay_type, f_amount FROM m_cashflow WHERE f_related='DJ001' ORDER BY id")))
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(row.value(QStringLiteral("f_type")).toString(),
                                  row.value(QStringLiteral("f_pay_type")).toString(),
                                  numText(row.value(QStringLiteral("f_amount")).toDouble())));
        return lines.join(QStringLiteral(", "));
    }
    // What the member's ledger says the balance moved by.
    double ledgerSum()
    {
        // The ledger names its member as name and card number together, so lines of the namesake
        // HY002 do not count here. With no lines the sum is 0, not null, and the comparison with
        // the starting balance still works.
        return number(
            QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member='张美玲 / HY001'"));
    }

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    // Runs before each test and each data row. Several tests sign in as a cashier or another
    // account, and without this the next one would run under that login.
    void init()
    {
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    // The database is closed while its folder still exists; the folder goes with dir when the test
    // object is destroyed.
    void cleanupTestCase() { testutil::closeDatabase(); }

    void checkout_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("payType");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("cardStatus");
        // Times card of the member: "" none, else left/status/end-date offset in days.
        QTest::addColumn<int>("cardLeft");
        QTest::addColumn<QString>("timesStatus");
        QTest::addColumn<int>("cardEnds");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("balanceAfter");
        // A count of -1 stands for no times card: with it in cardLeft none is added, and with it
        // here none is looked up.
        QTest::addColumn<int>("cardLeftAfter");

        const QString again = QStringLiteral("该单据已结账或已作废，不能重复收款");
        QTest::newRow("待付款 微信") << "待付款"
                                     << "微信" << 100.0 << "正常" << -1 << "" << 0 << "" << 100.0 << -1;
        // The status alone says part paid; no cash-flow line exists. Checkout therefore still
        // books the whole 88, as the common check on the income line expects.
        QTest::newRow("部分付款 现金") << "部分付款"
                                       << "现金" << 100.0 << "正常" << -1 << "" << 0 << "" << 100.0 << -1;
        QTest::newRow("挂账 支付宝") << "挂账"
                                     << "支付宝" << 100.0 << "正常" << -1 << "" << 0 << "" << 100.0 << -1;
        QTest::newRow("已结账 again") << "已结账"
                                      << "微信" << 100.0 << "正常" << -1 << "" << 0 << again << 100.0 << -1;
        QTest::newRow("已作废") << "已作废"
                                << "现金" << 100.0 << "正常" << -1 << "" << 0 << again << 100.0 << -1;
        QTest::newRow("已退款") << "已退款"
                                << "会员卡余额" << 100.0 << "正常" << -1 << "" << 0 << again << 100.0 << -1;
        // 100 less the order's 88 leaves 12. The next two rows sit on the limit: 88.00 is enough
        // and empties the card, 87.99 is refused.
        QTest::newRow("balance enough") << "待付款"
                                        << "会员卡余额" << 100.0 << "正常" << -1 << "" << 0 << "" << 12.0 << -1;
        QTest::newRow("balance exactly the amount")
            << "待付款"
            << "会员卡余额" << 88.0 << "正常" << -1 << "" << 0 << "" << 0.0 << -1;
        QTest::newRow("balance short by a cent") << "待付款"
                                                 << "会员卡余额" << 87.99 << "正常" << -1 << "" << 0
                                                 << "会员卡余额不足，不能使用会员卡余额支付" << 87.99 << -1;
        // The balance of 500 would cover the order, so the card's status alone causes the refusal.
        // The lost card shows the same from an order on account.
        QTest::newRow("frozen card") << "待付款"
                                     << "会员卡余额" << 500.0 << "冻结" << -1 << "" << 0
                                     << "该会员卡不是正常状态，不能使用会员卡余额支付" << 500.0 << -1;
        QTest::newRow("lost card") << "挂账"
                                   << "会员卡余额" << 500.0 << "挂失" << -1 << "" << 0
                                   << "该会员卡不是正常状态，不能使用会员卡余额支付" << 500.0 << -1;
        QTest::newRow("times card left") << "待付款"
                                         << "次卡" << 100.0 << "正常" << 3 << "有效" << 30 << "" << 100.0 << 2;
        // The end date is today, offset 0, and the card still counts as valid. Its last use brings
        // it to 0, which the test later expects to turn the status into 已用完.
        QTest::newRow("times card last time") << "待付款"
                                              << "次卡" << 100.0 << "正常" << 1 << "有效" << 0 << "" << 100.0 << 0;
        // A card with 0 left is still added, since 0 is not the -1 for none, yet the member hears
        // the same refusal as one without a card.
        QTest::newRow("times card used up") << "待付款"
                                            << "次卡" << 100.0 << "正常" << 0 << "已用完" << 30
                                            << "该会员没有剩余次数的次卡，不能使用次卡支付" << 100.0 << 0;
        QTest::newRow("no times card") << "待付款"
                                       << "次卡" << 100.0 << "正常" << -1 << "" << 0
                                       << "该会员没有剩余次数的次卡，不能使用次卡支付" << 100.0 << -1;
        // Five uses are left but the card ended yesterday. This refusal has its own text, apart
        // from that for no uses left.
        QTest::newRow("times card expired")
            << "待付款"
            << "次卡" << 100.0 << "正常" << 5 << "有效" << -1 << "该会员的次卡已过期，不能使用次卡支付" << 100.0 << 5;
        // A frozen card with uses left is treated like no usable card and keeps its five.
        QTest::newRow("times card frozen") << "待付款"
                                           << "次卡" << 100.0 << "正常" << 5 << "已冻结" << 30
                                           << "该会员没有剩余次数的次卡，不能使用次卡支付" << 100.0 << 5;
    }
    void checkout()
    {
        QFETCH(QString, status);
        QFETCH(QString, payType);
        QFETCH(double, balance);
        QFETCH(QString, cardStatus);
        QFETCH(int, cardLeft);
        QFETCH(QString, timesStatus);
        QFETCH(int, cardEnds);
        QFETCH(QString, refusal);
        QFETCH(double, balanceAfter);
        QFETCH(int, cardLeftAfter);
        seed(status, balance, cardStatus);
        if (cardLeft >= 0)
            addTimesCard(QStringLiteral("张美玲"), cardLeft, timesStatus, day(cardEnds));
        // Taken after the times card is added, so that the only thing between the two snapshots is
        // the checkout.
        const QString before = snapshot();

        // Without this check an SQL error on the way could pass unnoticed behind an outcome that
        // looks right.
        testutil::WarningCatcher catcher;
        const ActionOutcome result = checkoutOrder(orderId(), payType);
        QCOMPARE(catcher.sqlErrors(), 0);
        // The fetched column named balance hides the method of that name, hence this->. The check
        // stands before the branch because it holds for refused and successful rows alike.
        QCOMPARE(this->balance(), balanceAfter);
        // The namesake's balance is never touched.
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY002'")), 5000.0);
        if (cardLeftAfter >= 0)
            QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card")), cardLeftAfter);
        // A refusal must be a Refused outcome with the exact text, and it must leave no trace in
        // the tables, the log included. What follows the return is for successful checkouts.
        if (!refusal.isEmpty()) {
            QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        QCOMPARE(result.text, QStringLiteral("结账成功，已自动登记收入流水"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")),
                 QStringLiteral("已结账/") + payType);
        // One income line with the order's number; the empty operator is filled with who checked out.
        QCOMPARE(rows(QStringLiteral("m_cashflow")), 1);
        // The concatenated amount reads 88.0 because the column holds a real number. The whole
        // line is compared at once, from the type down to the date, so one wrong column fails it.
        QCOMPARE(
            scalar(QStringLiteral("SELECT f_type||'/'||f_item||'/'||f_amount||'/'||f_pay_type||'/'||f_related||'/'||"
                                  "f_operator||'/'||f_date FROM m_cashflow")),
            QStringLiteral("收入/营业收款/88.0/%1/DJ001/系统管理员/%2").arg(payType, day(0)));
        // Balance payments leave a ledger line with the balance after.
        if (payType == QStringLiteral("会员卡余额")) {
            QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 1);
            // Ledger amounts are signed: spending is -88.0, and the balance beside it is the one
            // after payment, 12.0 when the member began with 100.
            QCOMPARE(scalar(QStringLiteral("SELECT f_kind||'/'||f_amount||'/'||f_balance||'/'||f_member||'/'||"
                                           "f_remark||'/'||f_operator FROM m_fx_balance_log")),
                     QStringLiteral("消费/-88.0/%1/张美玲 / HY001/收银单 DJ001/系统管理员")
                         .arg(QString::number(balanceAfter, 'f', 1)));
            QVERIFY(scalar(QStringLiteral("SELECT f_no FROM m_fx_balance_log")).startsWith(QStringLiteral("YE")));
        } else {
            QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 0);
        }
        // The status is looked at when the last use is gone; cards with uses left are checked by
        // their count above.
        if (payType == QStringLiteral("次卡") && cardLeftAfter == 0)
            QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_fx_times_card")), QStringLiteral("已用完"));
        // The room is to be cleaned; the other room stays as it was.
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='A01'")),
                 QStringLiteral("清洁中"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='A02'")),
                 QStringLiteral("使用中"));
        // seed emptied the log, so exactly one entry means that this checkout was logged once.
        QCOMPARE(testutil::logCount(QStringLiteral("收款结账")), 1);

        // A second checkout of the same order is refused and books nothing.
        const QString settled = snapshot();
        const ActionOutcome again = checkoutOrder(orderId(), payType);
        QCOMPARE(int(again.kind), int(ActionOutcome::Refused));
        QCOMPARE(snapshot(), settled);
    }

    // Paying the order (a part, then the rest, or all at checkout), then voiding or refunding it: what was
    // taken goes back the way it came, nothing else moves.
    void reverseOrder_data()
    {
        QTest::addColumn<QString>("status");
        // Payments before the reversal: "pay type" for a checkout, "pay type:amount" for a part payment.
        QTest::addColumn<QStringList>("payments");
        // The action is the name given to runOrderAction and, after a success, also the name its
        // log entry is counted under.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("balanceAfter");
        QTest::addColumn<int>("timesLeftAfter");
        QTest::addColumn<QString>("lines");

        // The trailing underscore is needed because void is a C++ keyword.
        const QString void_ = QStringLiteral("单据作废");
        const QString refund = QStringLiteral("单据退款");
        // Nothing was taken, so voiding changes the status and books no line; the same goes for an
        // order on account.
        QTest::newRow("void unpaid") << "待付款" << QStringList() << void_ << "" << 100.0 << 3 << "";
        QTest::newRow("void owed") << "挂账" << QStringList() << void_ << "" << 100.0 << 3 << "";
        // The income line stays and an expense line of the same amount and pay type is set against
        // it, so the cash flow keeps both events.
        QTest::newRow("void settled by 微信") << "待付款" << QStringList{QStringLiteral("微信")} << void_ << "" << 100.0
                                              << 3 << "收入 微信 88, 支出 微信 88";
        QTest::newRow("void settled by balance") << "待付款" << QStringList{QStringLiteral("会员卡余额")} << void_ << ""
                                                 << 100.0 << 3 << "收入 会员卡余额 88, 支出 会员卡余额 88";
        // The card goes from 3 to 2 at checkout and back to 3. Its 88 is booked in and out as
        // well, while the balance of 100 does not move.
        QTest::newRow("void settled by times card") << "待付款" << QStringList{QStringLiteral("次卡")} << void_ << ""
                                                    << 100.0 << 3 << "收入 次卡 88, 支出 次卡 88";
        // 30 from the balance and 8 in cash make 38 of the 88. Each part is given back by its own
        // pay type and in the order it was taken, not as one sum.
        QTest::newRow("void part paid") << "待付款"
                                        << QStringList{QStringLiteral("会员卡余额:30"), QStringLiteral("现金:8")}
                                        << void_ << "" << 100.0 << 3
                                        << "收入 会员卡余额 30, 收入 现金 8, 支出 会员卡余额 30, 支出 现金 8";
        // The checkout takes what the part payment left, 88 - 60 = 28, and the reversal gives back
        // 60 and 28.
        QTest::newRow("void balance and cash")
            << "待付款" << QStringList{QStringLiteral("会员卡余额:60"), QStringLiteral("现金")} << void_ << "" << 100.0
            << 3 << "收入 会员卡余额 60, 收入 现金 28, 支出 会员卡余额 60, 支出 现金 28";
        QTest::newRow("refund settled by balance") << "待付款" << QStringList{QStringLiteral("会员卡余额")} << refund
                                                   << "" << 100.0 << 3 << "收入 会员卡余额 88, 支出 会员卡余额 88";
        QTest::newRow("refund settled by times card") << "待付款" << QStringList{QStringLiteral("次卡")} << refund << ""
                                                      << 100.0 << 3 << "收入 次卡 88, 支出 次卡 88";
        // A refund needs money taken; the text sends the desk to the void action instead.
        QTest::newRow("refund unpaid") << "待付款" << QStringList() << refund
                                       << "该单据尚未收款，不能退款；未收款的单据请使用单据作废" << 100.0 << 3 << "";
        // These last rows start in the final status with no payments, so the refusal comes from
        // the status alone, each with its own wording.
        QTest::newRow("void voided") << "已作废" << QStringList() << void_ << "该单据已作废，不能重复作废" << 100.0 << 3
                                     << "";
        QTest::newRow("void refunded") << "已退款" << QStringList() << void_ << "该单据已退款，不能再作废" << 100.0 << 3
                                       << "";
        QTest::newRow("refund refunded") << "已退款" << QStringList() << refund << "该单据已退款，不能再退款" << 100.0
                                         << 3 << "";
    }
    void reverseOrder()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, payments);
        QFETCH(QString, action);
        QFETCH(QString, refusal);
        QFETCH(double, balanceAfter);
        QFETCH(int, timesLeftAfter);
        QFETCH(QString, lines);
        seed(status, 100, QStringLiteral("正常"));
        addTimesCard(QStringLiteral("张美玲"), 3, QStringLiteral("有效"), day(30));
        for (const QString &payment : std::as_const(payments)) {
            // An entry such as "会员卡余额:30" splits into pay type and amount. Without a colon the
            // second section is empty, and the entry means a checkout of all that is still owed.
            const QString payType = payment.section(QLatin1Char(':'), 0, 0);
            const QString amount = payment.section(QLatin1Char(':'), 1);
            const ActionOutcome paid = amount.isEmpty() ? checkoutOrder(orderId(), payType) : payPart(amount, payType);
            QVERIFY2(paid.ok(), qPrintable(payment + QLatin1Char(' ') + paid.text));
        }
        // The payments have to be inside this snapshot, because a refused reversal must leave them
        // in place.
        const QString before = snapshot();

        testutil::WarningCatcher catcher;
        const ActionOutcome result = runOrderAction(action);
        QCOMPARE(catcher.sqlErrors(), 0);
        if (!refusal.isEmpty()) {
            QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")),
                 action == QStringLiteral("单据退款") ? QStringLiteral("已退款") : QStringLiteral("已作废"));
        QCOMPARE(balance(), balanceAfter);
        // Ties the stored balance to the starting 100 plus the ledger, so a balance put back
        // without a ledger line would fail even if the amount were right.
        QCOMPARE(balance(), 100.0 + ledgerSum());
        QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card")), timesLeftAfter);
        // Giving a use back has to move both counters. If only the uses left rose from 2 to 3, the
        // sum would be 11.
        QCOMPARE(countSql(QStringLiteral("SELECT f_used + f_left FROM m_fx_times_card")), 10);
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_fx_times_card")), QStringLiteral("有效"));
        QCOMPARE(orderLines(), lines);
        // The ledger's last balance is the member's balance.
        if (rows(QStringLiteral("m_fx_balance_log")) > 0)
            QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_fx_balance_log ORDER BY id DESC LIMIT 1")),
                     balanceAfter);
        // One reversal, one entry in the log under the action's name.
        QCOMPARE(testutil::logCount(action), 1);

        // Once reversed, nothing more can be reversed or taken.
        const QString reversed = snapshot();
        // Both reversals are tried after either one, as is a fresh payment; the single snapshot
        // then shows that none of the three changed a row.
        QCOMPARE(int(runOrderAction(QStringLiteral("单据作废")).kind), int(ActionOutcome::Refused));
        QCOMPARE(int(runOrderAction(QStringLiteral("单据退款")).kind), int(ActionOutcome::Refused));
        QCOMPARE(int(checkoutOrder(orderId(), QStringLiteral("现金")).kind), int(ActionOutcome::Refused));
        QCOMPARE(snapshot(), reversed);
    }

    // A balance payment whose member cannot be found again, or a times card that is gone, is not voided
    // halfway.
    void reversalThatCannotGiveBackIsRefused()
    {
        // Once HY001 is deleted there is no card to credit. The reversal has to notice this before
        // it writes, or the order would be voided with the money not returned.
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        execSql(QStringLiteral("DELETE FROM m_customers WHERE f_card_no='HY001'"));
        QString before = snapshot();
        ActionOutcome result = runOrderAction(QStringLiteral("单据作废"));
        QCOMPARE(result.text, QStringLiteral("找不到该单据扣款的会员档案，不能退回会员卡余额"));
        QCOMPARE(snapshot(), before);

        // Paid from two cards (the order's member changed in between): which balance gets what back is
        // for a person to decide.
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(payPart(QStringLiteral("30"), QStringLiteral("会员卡余额")).ok());
        // The order now points to HY002 by card number and by id, so the checkout takes the
        // remaining 58 from that card while the first 30 came from HY001.
        execSql(QStringLiteral("UPDATE m_orders SET f_member='HY002', f_member_id=(SELECT id FROM m_customers WHERE "
                               "f_card_no='HY002')"));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        before = snapshot();
        result = runOrderAction(QStringLiteral("单据作废"));
        QCOMPARE(result.text, QStringLiteral("该单据由多张会员卡的余额支付，不能自动退回，请用余额调整逐一退回"));
        QCOMPARE(snapshot(), before);

        // The same rule for a times card: the checkout used one of its uses, and with the card
        // deleted there is nowhere to put it back.
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        addTimesCard(QStringLiteral("张美玲"), 3, QStringLiteral("有效"), day(30));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("次卡")).ok());
        execSql(QStringLiteral("DELETE FROM m_fx_times_card"));
        before = snapshot();
        result = runOrderAction(QStringLiteral("单据退款"));
        QCOMPARE(result.text, QStringLiteral("找不到该单据使用的次卡，不能退回次数"));
        QCOMPARE(snapshot(), before);
    }

    // A part now and the rest at checkout: the order is taken once in all.
    void partPayment_data()
    {
        // Each row has two stages, a part payment and then a checkout, and either may be refused.
        // An empty refusal text means that the stage goes through.
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("partPay");
        QTest::addColumn<QString>("partAmount");
        QTest::addColumn<QString>("partRefusal");
        QTest::addColumn<QString>("checkoutPay");
        QTest::addColumn<QString>("checkoutRefusal");
        QTest::addColumn<double>("balanceAfter");
        QTest::addColumn<QString>("lines");

        // The checkout asks for the rest, 88 - 30 = 58, not for the full amount.
        QTest::newRow("微信 then 现金") << 100.0 << "微信"
                                        << "30"
                                        << ""
                                        << "现金"
                                        << "" << 100.0 << "收入 微信 30, 收入 现金 58";
        // A part payment may use up the balance to the last cent; cash covers the remaining 38.
        QTest::newRow("what the balance has, then 现金") << 50.0 << "会员卡余额"
                                                         << "50"
                                                         << ""
                                                         << "现金"
                                                         << "" << 0.0 << "收入 会员卡余额 50, 收入 现金 38";
        // 40.50 in cash leaves 47.50 for the card, and 100 - 47.50 gives 52.50.
        QTest::newRow("rest by balance") << 100.0 << "现金"
                                         << "40.5"
                                         << ""
                                         << "会员卡余额"
                                         << "" << 52.5 << "收入 现金 40.50, 收入 会员卡余额 47.50";
        // 68 is still owed and the card holds 60, so the checkout is refused. The 20 in cash stays
        // booked, as the part was a completed payment of its own.
        QTest::newRow("balance short of the rest")
            << 60.0 << "现金"
            << "20"
            << ""
            << "会员卡余额"
            << "会员卡余额不足，不能使用会员卡余额支付" << 60.0 << "收入 现金 20";
        // After a part in money a times card is no longer accepted for the rest, although the
        // member has one with uses left.
        QTest::newRow("rest by times card") << 100.0 << "现金"
                                            << "20"
                                            << ""
                                            << "次卡"
                                            << "该单据已部分收款，不能再使用次卡支付" << 100.0 << "收入 现金 20";
        // The refused part leaves no line, so the checkout afterwards takes the full 88 in cash.
        QTest::newRow("part above the balance") << 20.0 << "会员卡余额"
                                                << "30"
                                                << "会员卡余额不足，不能使用会员卡余额支付"
                                                << "现金"
                                                << "" << 20.0 << "收入 现金 88";
        // A part has to be below what is owed. 88 of 88 is turned away, with a text that points to
        // the checkout.
        QTest::newRow("part of all of it") << 100.0 << "现金"
                                           << "88"
                                           << "收款金额须小于待收金额，付清请使用收款结账"
                                           << "现金"
                                           << "" << 100.0 << "收入 现金 88";
        QTest::newRow("part of nothing") << 100.0 << "现金"
                                         << "0"
                                         << "收款金额必须大于0"
                                         << "微信"
                                         << "" << 100.0 << "收入 微信 88";
        // Text that is no number gets the same refusal as 0, so it cannot be booked as an empty
        // payment.
        QTest::newRow("part of text") << 100.0 << "现金"
                                      << "abc"
                                      << "收款金额必须大于0"
                                      << "微信"
                                      << "" << 100.0 << "收入 微信 88";
    }
    void partPayment()
    {
        QFETCH(double, balance);
        QFETCH(QString, partPay);
        QFETCH(QString, partAmount);
        QFETCH(QString, partRefusal);
        QFETCH(QString, checkoutPay);
        QFETCH(QString, checkoutRefusal);
        QFETCH(double, balanceAfter);
        QFETCH(QString, lines);
        seed(QStringLiteral("待付款"), balance, QStringLiteral("正常"));
        // A usable times card is present in each row, so the refusal in that case cannot come from
        // a lack of one.
        addTimesCard(QStringLiteral("张美玲"), 3, QStringLiteral("有效"), day(30));
        QString before = snapshot();
        testutil::WarningCatcher catcher;
        const ActionOutcome part = payPart(partAmount, partPay);
        if (!partRefusal.isEmpty()) {
            QCOMPARE(int(part.kind), int(ActionOutcome::Refused));
            QCOMPARE(part.text, partRefusal);
            QCOMPARE(snapshot(), before);
        } else {
            QVERIFY2(part.ok(), qPrintable(part.text));
            QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("部分付款"));
        }
        // Taken anew, because a successful part has changed the tables and a refused checkout is
        // measured against that state.
        before = snapshot();
        const ActionOutcome checkout = checkoutOrder(orderId(), checkoutPay);
        QCOMPARE(catcher.sqlErrors(), 0);
        if (!checkoutRefusal.isEmpty()) {
            QCOMPARE(int(checkout.kind), int(ActionOutcome::Refused));
            QCOMPARE(checkout.text, checkoutRefusal);
            QCOMPARE(snapshot(), before);
        } else {
            QVERIFY2(checkout.ok(), qPrintable(checkout.text));
            QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("已结账"));
            // Whatever the split, the lines of a settled order add up to its 88.
            QCOMPARE(number(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_related='DJ001'")), 88.0);
        }
        QCOMPARE(orderLines(), lines);
        QCOMPARE(this->balance(), balanceAfter);
        // The local balance is the amount at the start of the row; the method reads the amount
        // now. The difference must be what the ledger says.
        QCOMPARE(this->balance(), balance + ledgerSum());
        // No row of this table may use up the card, not even the one that asks to pay with it.
        QCOMPARE(countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card")), 3);
    }

    // An amount lowered below what was already taken is not settled as if nothing were amiss.
    void checkoutOfAnOverpaidOrderIsRefused()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(payPart(QStringLiteral("60"), QStringLiteral("现金")).ok());
        // Written straight to the table, since the edit form refuses a new amount once part of it
        // is paid. Now 60 has been taken for an order of 50.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=50"));
        const QString before = snapshot();
        QCOMPARE(checkoutOrder(orderId(), QStringLiteral("现金")).text,
                 QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款"));
        QCOMPARE(snapshot(), before);
        // Refunding gives back what was taken, not what the order now says.
        QVERIFY(runOrderAction(QStringLiteral("单据退款")).ok());
        // The refund follows the cash-flow lines: 60 goes back, not the 50 on the order.
        QCOMPARE(orderLines(), QStringLiteral("收入 现金 60, 支出 现金 60"));
    }

    // The dialogs tell the desk what is still owed.
    void dialogsShowWhatIsOwed()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(payPart(QStringLiteral("30.5"), QStringLiteral("微信")).ok());
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        for (const QString &name :
             {QStringLiteral("收款结账"), QStringLiteral("部分收款"), QStringLiteral("单据退款")}) {
            // The info comes as pairs of label and value; keyed by label, the lines can be checked
            // without relying on their order.
            QHash<QString, QString> info;
            for (const auto &line : actionInfo(findAction(orders, name), orderId()))
                info.insert(line.first, line.second);
            // 88.00 due less 30.50 taken leaves 57.50, written with two decimals as the dialog
            // shows them.
            QCOMPARE(info.value(QStringLiteral("应收金额")), QStringLiteral("88.00"));
            QCOMPARE(info.value(QStringLiteral("已收金额")), QStringLiteral("30.50"));
            // A refund gives back what was taken; what is owed is the checkout's concern.
            if (name != QStringLiteral("单据退款"))
                QCOMPARE(info.value(QStringLiteral("待收金额")), QStringLiteral("57.50"));
        }
    }

    // An order put back to 待付款 by hand after it was paid is not taken a second time.
    void paidOrderReopenedByHandIsNotTakenTwice()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        execSql(QStringLiteral("UPDATE m_orders SET f_status='待付款'"));
        // This checkout succeeds and takes nothing: the lines already hold 88 of 88, so 0 is owed
        // in spite of the status. The balance stays at 12 and the ledger at one line; a second
        // charge would show in both.
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        QCOMPARE(orderLines(), QStringLiteral("收入 会员卡余额 88"));
        QCOMPARE(balance(), 12.0);
        QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 1);
    }

    // A long day at the desk: after every step the balance is what its ledger says, and what the order
    // lines say was taken is what the orders are worth.
    void balanceFollowsItsLedger()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        // The two QVERIFY2 inside leave just the lambda when they fail. The failure is recorded
        // with the step's name, and the steps after it still run.
        const auto check = [this](const char *step) {
            // Amounts such as 0.1 and 33.33 have no exact binary form, so the sums are compared
            // within a tenth of a cent.
            QVERIFY2(qAbs(balance() - (100.0 + ledgerSum())) < 0.001, step);
            if (rows(QStringLiteral("m_fx_balance_log")) > 0)
                QVERIFY2(
                    qAbs(number(QStringLiteral("SELECT f_balance FROM m_fx_balance_log ORDER BY id DESC LIMIT 1")) -
                         balance()) < 0.001,
                    step);
        };
        // Such an order names its member by card number alone, with no phone or room. The id is
        // returned because orderId() knows DJ001 only.
        const auto order = [](const QString &no, double amount) {
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service) "
                                   "VALUES(%1,%2,'HY001','',%3,'待付款','足疗')")
                        .arg(q(no), q(day(0)), QString::number(amount)));
            return countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
        };
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        // 100 + 500.10 is 600.10. The deduction of 0.10 and the adjustment of 33.33 then bring it
        // to 566.67, the level the order steps start from.
        QVERIFY(runCustomerAction(QStringLiteral("会员充值"), {{QStringLiteral("p_amt"), QStringLiteral("500.10")},
                                                               {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        check("top-up");
        QVERIFY(runCustomerAction(QStringLiteral("余额扣款"), {{QStringLiteral("p_amt"), QStringLiteral("0.1")},
                                                               {QStringLiteral("p_note"), QString()}})
                    .ok());
        check("deduction");
        QVERIFY(runCustomerAction(QStringLiteral("余额调整"), {{QStringLiteral("p_dir"), QStringLiteral("减少")},
                                                               {QStringLiteral("p_amt"), QStringLiteral("33.33")},
                                                               {QStringLiteral("p_reason"), QStringLiteral("冲正")}})
                    .ok());
        check("adjustment");
        // 566.67 - 128.80 leaves 437.87. The second order takes 50 and then 49.99, down to 337.88.
        const int a = order(QStringLiteral("DJ101"), 128.8);
        QVERIFY(checkoutOrder(a, QStringLiteral("会员卡余额")).ok());
        check("checkout");
        const int b = order(QStringLiteral("DJ102"), 99.99);
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), b,
                              {{QStringLiteral("p_amt"), QStringLiteral("50")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("会员卡余额")}})
                    .ok());
        check("part");
        QVERIFY(checkoutOrder(b, QStringLiteral("会员卡余额")).ok());
        check("rest");
        // Voiding gives back 128.80, for 466.68. The refund below returns both parts of the other
        // order, 99.99 together.
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("单据作废")), a,
                              {{QStringLiteral("p_reason"), QStringLiteral("顾客取消")}})
                    .ok());
        check("void");
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("单据退款")), b,
                              {{QStringLiteral("p_reason"), QStringLiteral("顾客取消")}})
                    .ok());
        check("refund");
        // With both orders reversed the balance is where the adjustment left it: 600.10 - 0.10 -
        // 33.33.
        QCOMPARE(balance(), 566.67);
        // Voided and refunded: each order's lines come to nothing.
        QCOMPARE(number(QStringLiteral("SELECT IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),0) "
                                       "FROM m_cashflow WHERE f_related IN ('DJ101','DJ102')")),
                 0.0);
    }

    // The handover reads the reversal lines: a void in the shift after gives the money back there, a void
    // in the same shift nets to nothing, and nothing is given back twice.
    void reversalsAddUpInTheHandover()
    {
        // 500 covers the second order of 50, which is paid from the card; the first, of 88, is
        // paid in cash.
        seed(QStringLiteral("待付款"), 500, QStringLiteral("正常"));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service) "
                               "VALUES('DJ002',%1,'HY001','',50,'待付款','足疗')")
                    .arg(q(day(0))));
        const int second = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='DJ002'"));
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        const QDate today = todayDate();
        // The engine's clock is set by hand so that each payment and reversal falls into a chosen
        // shift: payments at 10:00, the void at 11:00, the refund at 14:00.
        setNowForTests(QDateTime(today, QTime(10, 0)));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("现金")).ok());
        QVERIFY(checkoutOrder(second, QStringLiteral("会员卡余额")).ok());
        setNowForTests(QDateTime(today, QTime(11, 0)));
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("单据作废")), second,
                              {{QStringLiteral("p_reason"), QStringLiteral("顾客取消")}})
                    .ok());
        setNowForTests(QDateTime(today, QTime(14, 0)));
        QVERIFY(runOrderAction(QStringLiteral("单据退款")).ok());
        // Both shifts are computed after the last reversal, so the morning figures also have to
        // hold when looked at later in the day.
        const Takings morning = computeTakings(QDateTime(today, QTime(9, 0)), QDateTime(today, QTime(12, 0)));
        const Takings afternoon = computeTakings(QDateTime(today, QTime(12, 0)), QDateTime(today, QTime(18, 0)));
        // The clock is released before the first comparison. A failing QCOMPARE returns at once
        // and would otherwise leave the time fixed for the tests that follow.
        setNowForTests(QDateTime());
        QCOMPARE(takingsOf(morning, QStringLiteral("现金")), 88.0);
        // The card paid no money in, and its giving back none out.
        QCOMPARE(takingsOf(morning, QStringLiteral("会员卡余额")), 50.0);
        // The total counts the 88 in cash and not the 50 paid from the card.
        QCOMPARE(morning.total, 88.0);
        // The void at 11:00 undid a payment of the same shift, so it is not counted as a reversal
        // there. By the time of computing, both orders are reversed, and the morning lists none.
        QCOMPARE(morning.voided, 0);
        QCOMPARE(morning.orders, 0);
        QCOMPARE(takingsOf(afternoon, QStringLiteral("现金")), 0.0);
        // The refund of the morning's order belongs to the afternoon: one reversal of 88, which
        // makes that shift's cash and total negative while its takings in cash stay at 0.
        QCOMPARE(afternoon.voided, 1);
        QCOMPARE(afternoon.voidedAmount, 88.0);
        QCOMPARE(afternoon.cash, -88.0);
        QCOMPARE(afternoon.total, -88.0);
        // The card paid 50 and got it back once; a second return would give 550.
        QCOMPARE(balance(), 500.0);
    }

    // 挂账 puts the order on account: owed, nothing taken, listed as 挂账 until money comes in.
    void checkoutOnAccount()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        QVERIFY(payPart(QStringLiteral("30"), QStringLiteral("微信")).ok());
        // 挂账 goes in as a pay type but takes no money. The 58 still owed stays open, and status
        // and pay type both read 挂账.
        const ActionOutcome owed = checkoutOrder(orderId(), QStringLiteral("挂账"));
        QVERIFY2(owed.ok(), qPrintable(owed.text));
        QCOMPARE(owed.text, QStringLiteral("已挂账，未登记收入；收回欠款时再次收款结账"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")), QStringLiteral("挂账/挂账"));
        QCOMPARE(orderLines(), QStringLiteral("收入 微信 30"));
        // The customer has left: the room is to be cleaned.
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='A01'")),
                 QStringLiteral("清洁中"));

        // An order already on account cannot be put there again; the text asks for a real pay
        // type, and nothing changes.
        const QString before = snapshot();
        const ActionOutcome again = checkoutOrder(orderId(), QStringLiteral("挂账"));
        QCOMPARE(again.text, QStringLiteral("该单据已挂账，收回欠款请选择实际的支付方式"));
        QCOMPARE(snapshot(), before);

        // Collecting the debt is an ordinary checkout for what is left, 88 - 30 = 58, and it
        // replaces the pay type 挂账 with the one used.
        const ActionOutcome collected = checkoutOrder(orderId(), QStringLiteral("现金"));
        QCOMPARE(collected.text, QStringLiteral("结账成功，已自动登记收入流水"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")),
                 QStringLiteral("已结账/现金"));
        QCOMPARE(orderLines(), QStringLiteral("收入 微信 30, 收入 现金 58"));
    }

    // An order on account with part paid can be refunded; one with nothing paid can only be voided.
    void refundOfAnOrderOnAccount()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        // Putting the order on account books no line, so the refund that follows has nothing to
        // give back and is refused.
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("挂账")).ok());
        QCOMPARE(runOrderAction(QStringLiteral("单据退款")).text,
                 QStringLiteral("该单据尚未收款，不能退款；未收款的单据请使用单据作废"));
        // A part payment moves an order on account to 部分付款. It is then put on account again, so
        // the refund is tried from the same status as before, this time with 20 to return.
        QVERIFY(payPart(QStringLiteral("20"), QStringLiteral("会员卡余额")).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders")), QStringLiteral("部分付款"));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("挂账")).ok());
        QVERIFY(runOrderAction(QStringLiteral("单据退款")).ok());
        QCOMPARE(orderLines(), QStringLiteral("收入 会员卡余额 20, 支出 会员卡余额 20"));
        QCOMPARE(balance(), 100.0);
    }

    // The success text of a run may follow what was done (`msgs`); without them it is `msg`.
    void successTextFollowsTheRun_data()
    {
        // msgs is a JSON array of conditions with a text each; they are tried in order and the
        // first that holds gives the result's text.
        QTest::addColumn<QString>("msgs");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        // With an empty string nothing is inserted into the action, and its own text is used.
        QTest::newRow("none") << ""
                              << "10"
                              << "扣款成功";
        QTest::newRow("first that holds") << "[{\"sql\":\"SELECT CAST(:p_amt AS REAL)>5\",\"msg\":\"大额\"},"
                                             "{\"sql\":\"SELECT 1\",\"msg\":\"其他\"}]"
                                          << "10"
                                          << "大额";
        // 1 is not above 5, so the first condition fails and the second, which is constantly true,
        // supplies the text.
        QTest::newRow("a later one") << "[{\"sql\":\"SELECT CAST(:p_amt AS REAL)>5\",\"msg\":\"大额\"},"
                                        "{\"sql\":\"SELECT 1\",\"msg\":\"其他\"}]"
                                     << "1"
                                     << "其他";
        // A list in which no condition holds falls back to the same text as having no list.
        QTest::newRow("none holds") << "[{\"sql\":\"SELECT 0\",\"msg\":\"不会\"}]"
                                    << "10"
                                    << "扣款成功";
        // The condition is evaluated after the deduction: 100 - 100 is 0, which would not hold for
        // the balance before it.
        QTest::newRow("reads the balance after") << "[{\"sql\":\"SELECT f_balance=0 FROM m_customers WHERE id=:id\","
                                                    "\"msg\":\"余额已用完\"}]"
                                                 << "100"
                                                 << "余额已用完";
    }
    void successTextFollowsTheRun()
    {
        QFETCH(QString, msgs);
        QFETCH(QString, amount);
        QFETCH(QString, text);
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        const QJsonObject module = findModule(QStringLiteral("customers"));
        // A local copy of the shipped action is changed, so the added texts last for this data row
        // and the loaded schema keeps its own.
        QJsonObject action = findAction(module, QStringLiteral("余额扣款"));
        if (!msgs.isEmpty())
            action.insert(QStringLiteral("msgs"), QJsonDocument::fromJson(msgs.toUtf8()).array());
        const ActionOutcome result = executeAction(
            module, action, memberId(), {{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_note"), QString()}});
        QVERIFY(result.ok());
        QCOMPARE(result.text, text);
    }

    void checkoutOfUnknownMemberByBalanceRefused()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        // Three attempts on one order: a name that matches no member, a name that matches two, and
        // a card number that matches one. Just the last may charge, and 100 - 88 leaves 12.
        execSql(QStringLiteral("UPDATE m_orders SET f_member='路人甲', f_phone=''"));
        const QString before = snapshot();
        const ActionOutcome result = checkoutOrder(orderId(), QStringLiteral("会员卡余额"));
        QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
        QVERIFY(result.text.startsWith(QStringLiteral("未找到该单据对应的会员档案")));
        QCOMPARE(snapshot(), before);
        // Two members of that name and no phone on the order: which one to charge is unknown.
        execSql(QStringLiteral("UPDATE m_orders SET f_member='张美玲', f_phone=''"));
        QCOMPARE(int(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).kind), int(ActionOutcome::Refused));
        // By card number it is clear.
        execSql(QStringLiteral("UPDATE m_orders SET f_member='HY001'"));
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        QCOMPARE(balance(), 12.0);
    }

    void checkoutInsideCallersTransactionRollsBackWithIt()
    {
        // The transaction here is opened on the local driver, which a run against a test server
        // does not share; the test means nothing there.
        if (!testutil::testServer().isEmpty())
            QSKIP("a transaction begun on the driver itself is not seen by the server's guards");
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        const QString before = snapshot();
        // The checkout has to join the transaction that is already open. Had it committed by
        // itself, the rollback would come too late and the snapshot would still show the payment.
        QVERIFY(DB().transaction());
        QVERIFY(checkoutOrder(orderId(), QStringLiteral("会员卡余额")).ok());
        // Read inside the open transaction, so the payment is visible here although it is not yet
        // final.
        QCOMPARE(balance(), 12.0);
        QVERIFY(DB().rollback());
        QCOMPARE(snapshot(), before);
    }

    void topUp_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("balanceAfter");
        // Empty refusal texts mark successes: 99999 + 500 is 100499. A single cent is also
        // accepted, so the limit lies right above zero.
        QTest::newRow("500 onto 99999") << "500"
                                        << "" << 100499.0;
        QTest::newRow("one cent") << "0.01"
                                  << "" << 99999.01;
        QTest::newRow("zero") << "0"
                              << "充值金额必须大于0" << 99999.0;
        // An empty field and a text that is no number are refused just like 0, and the balance
        // stays.
        QTest::newRow("empty") << ""
                               << "充值金额必须大于0" << 99999.0;
        QTest::newRow("not a number") << "abc"
                                      << "充值金额必须大于0" << 99999.0;
    }
    void topUp()
    {
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        QFETCH(double, balanceAfter);
        seed(QStringLiteral("待付款"), 99999, QStringLiteral("正常"));
        const QString before = snapshot();
        const ActionOutcome result = runCustomerAction(
            QStringLiteral("会员充值"),
            QJsonObject{{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        // Checked for both outcomes: a refused amount leaves 99999 and an accepted one adds
        // itself.
        QCOMPARE(balance(), balanceAfter);
        if (!refusal.isEmpty()) {
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        // Money put on the card earns no points by itself.
        QCOMPARE(number(QStringLiteral("SELECT f_points FROM m_customers WHERE f_card_no='HY001'")), 0.0);
        // value(0) yields an empty object when there is no row; the count on the next line then
        // fails instead of an access out of range.
        const QJsonObject log = queryRows(QStringLiteral("SELECT * FROM m_fx_balance_log")).value(0);
        QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 1);
        QCOMPARE(log.value(QStringLiteral("f_kind")).toString(), QStringLiteral("充值"));
        QCOMPARE(log.value(QStringLiteral("f_amount")).toDouble(), toNum(amount));
        QCOMPARE(log.value(QStringLiteral("f_balance")).toDouble(), balanceAfter);
        QCOMPARE(log.value(QStringLiteral("f_pay_type")).toString(), QStringLiteral("现金"));
        QCOMPARE(log.value(QStringLiteral("f_operator")).toString(), QStringLiteral("系统管理员"));
        const QJsonObject cash = queryRows(QStringLiteral("SELECT * FROM m_cashflow")).value(0);
        QCOMPARE(rows(QStringLiteral("m_cashflow")), 1);
        QCOMPARE(cash.value(QStringLiteral("f_type")).toString(), QStringLiteral("收入"));
        QCOMPARE(cash.value(QStringLiteral("f_item")).toString(), QStringLiteral("会员充值"));
        QCOMPARE(cash.value(QStringLiteral("f_amount")).toDouble(), toNum(amount));
        QCOMPARE(cash.value(QStringLiteral("f_pay_type")).toString(), QStringLiteral("现金"));
        // The income line points at its ledger line.
        QCOMPARE(cash.value(QStringLiteral("f_related")), log.value(QStringLiteral("f_no")));
    }

    void deduction_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("cardStatus");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("balanceAfter");
        // Deductions may go down to zero and no further: 200000 from 99999 is refused, while 99999
        // from 99999 leaves 0.
        QTest::newRow("above the balance") << 99999.0 << "正常"
                                           << "200000"
                                           << "余额不足，不能扣款" << 99999.0;
        QTest::newRow("the whole balance") << 99999.0 << "正常"
                                           << "99999"
                                           << "" << 0.0;
        QTest::newRow("part") << 100.0 << "正常"
                              << "50.5"
                              << "" << 49.5;
        // The amount would be covered ten times over, so the refusal is for the card's status. The
        // returned card gets the same text.
        QTest::newRow("frozen card") << 100.0 << "冻结"
                                     << "10"
                                     << "该会员卡不是正常状态，不能扣款" << 100.0;
        QTest::newRow("returned card") << 100.0 << "已退卡"
                                       << "10"
                                       << "该会员卡不是正常状态，不能扣款" << 100.0;
        QTest::newRow("zero") << 100.0 << "正常"
                              << "0"
                              << "扣款金额必须大于0" << 100.0;
        QTest::newRow("empty") << 100.0 << "正常"
                               << ""
                               << "扣款金额必须大于0" << 100.0;
    }
    void deduction()
    {
        QFETCH(double, balance);
        QFETCH(QString, cardStatus);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        QFETCH(double, balanceAfter);
        seed(QStringLiteral("待付款"), balance, cardStatus);
        const QString before = snapshot();
        const ActionOutcome result = runCustomerAction(
            QStringLiteral("余额扣款"),
            QJsonObject{{QStringLiteral("p_amt"), amount}, {QStringLiteral("p_note"), QStringLiteral("补差价")}});
        // Compared ahead of the branch, since each row names the balance it expects, refused or
        // not; this-> reaches past the local of the same name.
        QCOMPARE(this->balance(), balanceAfter);
        if (!refusal.isEmpty()) {
            QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        // The ledger holds the amount with a minus and the balance after it: 50.5 off 100 is
        // written as -50.5 and 49.5.
        QCOMPARE(scalar(QStringLiteral("SELECT f_kind||'/'||f_amount||'/'||f_balance||'/'||f_pay_type||'/'||f_remark "
                                       "FROM m_fx_balance_log")),
                 QStringLiteral("消费/%1/%2/会员卡余额/补差价")
                     .arg(QString::number(-toNum(amount), 'f', 1), QString::number(balanceAfter, 'f', 1)));
        // The cash-flow line carries the same amount without the minus, booked as 收入 with the pay
        // type 会员卡余额.
        QCOMPARE(scalar(QStringLiteral("SELECT f_type||'/'||f_item||'/'||f_amount||'/'||f_pay_type FROM m_cashflow")),
                 QStringLiteral("收入/余额扣款/%1/会员卡余额").arg(QString::number(toNum(amount), 'f', 1)));
    }

    void adjustment_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("balanceAfter");
        // The amount is typed without a sign and the direction supplies it: 增加 20 gives 120, 减少
        // 100 gives exactly 0, which is still allowed.
        QTest::newRow("raise") << "增加"
                               << "20"
                               << "系统迁移补录"
                               << "" << 120.0;
        QTest::newRow("lower") << "减少"
                               << "100"
                               << "重复充值冲正"
                               << "" << 0.0;
        // 100 - 100.01 would be -0.01, so the check is on the balance after the change and not on
        // the amount.
        QTest::newRow("below zero") << "减少"
                                    << "100.01"
                                    << "冲正"
                                    << "调整后余额不能为负数" << 100.0;
        // Two spaces do not count as a reason.
        QTest::newRow("no reason") << "增加"
                                   << "20"
                                   << "  "
                                   << "请填写调整原因" << 100.0;
        QTest::newRow("zero") << "增加"
                              << "0"
                              << "冲正"
                              << "调整金额必须大于0" << 100.0;
    }
    void adjustment()
    {
        QFETCH(QString, direction);
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        QFETCH(double, balanceAfter);
        // The card is frozen on purpose: a deduction would be refused here, but an adjustment goes
        // through.
        seed(QStringLiteral("待付款"), 100, QStringLiteral("冻结"));
        const QString before = snapshot();
        const ActionOutcome result =
            runCustomerAction(QStringLiteral("余额调整"), QJsonObject{{QStringLiteral("p_dir"), direction},
                                                                      {QStringLiteral("p_amt"), amount},
                                                                      {QStringLiteral("p_reason"), reason}});
        QCOMPARE(balance(), balanceAfter);
        if (!refusal.isEmpty()) {
            QCOMPARE(result.text, refusal);
            QCOMPARE(snapshot(), before);
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.text));
        // The expected sign comes from the direction, as the ledger must show -100.0 for a
        // lowering by 100.
        const double delta = direction == QStringLiteral("减少") ? -toNum(amount) : toNum(amount);
        QCOMPARE(scalar(QStringLiteral("SELECT f_kind||'/'||f_amount||'/'||f_balance||'/'||f_remark FROM "
                                       "m_fx_balance_log")),
                 QStringLiteral("调整/%1/%2/%3")
                     .arg(QString::number(delta, 'f', 1), QString::number(balanceAfter, 'f', 1), reason));
        // A correction is no income or expense.
        QCOMPARE(rows(QStringLiteral("m_cashflow")), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("余额调整")), 1);
    }

    // Account 1 is the administrator and 2 the cashier; 99 has no row at all. The row's role and
    // status are set apart from what the session holds, so the two can disagree.
    void adjustmentOnlyForAnEnabledAdministratorNow_data()
    {
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("roleNow");
        QTest::addColumn<QString>("statusNow");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << 1 << "管理员"
                                       << "启用" << true;
        QTest::newRow("cashier") << 2 << "收银员"
                                 << "启用" << false;
        QTest::newRow("demoted since login") << 1 << "收银员"
                                             << "启用" << false;
        QTest::newRow("disabled since login") << 1 << "管理员"
                                              << "停用" << false;
        QTest::newRow("account deleted") << 99 << ""
                                         << "" << false;
    }
    void adjustmentOnlyForAnEnabledAdministratorNow()
    {
        QFETCH(int, account);
        QFETCH(QString, roleNow);
        QFETCH(QString, statusNow);
        QFETCH(bool, allowed);
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        // Whatever the session remembers, the account's row decides.
        testutil::loginAs(account, QStringLiteral("someone"), QStringLiteral("某人"), QStringLiteral("管理员"));
        // Runs after the login, which makes it a change behind the session's back. For account 99
        // it matches no row.
        execSql(QStringLiteral("UPDATE sys_users SET f_role=%1, f_status=%2 WHERE id=%3")
                    .arg(q(roleNow), q(statusNow), QString::number(account)));
        QCOMPARE(isEnabledAdminNow(), allowed);
        const QString before = snapshot();
        const ActionOutcome result = runCustomerAction(
            QStringLiteral("余额调整"), QJsonObject{{QStringLiteral("p_dir"), QStringLiteral("增加")},
                                                    {QStringLiteral("p_amt"), QStringLiteral("5")},
                                                    {QStringLiteral("p_reason"), QStringLiteral("补录")}});
        // Both accounts are restored before the comparisons, because a failing one returns at
        // once. seed does not touch sys_users, so a demoted administrator would carry over into
        // later tests.
        execSql(QStringLiteral("UPDATE sys_users SET f_role='管理员', f_status='启用' WHERE id=1"));
        execSql(QStringLiteral("UPDATE sys_users SET f_role='收银员', f_status='启用' WHERE id=2"));
        QCOMPARE(result.ok(), allowed);
        if (!allowed) {
            // The refusal is told by its title, and 100 + 5 must not have been booked.
            QCOMPARE(result.title, QStringLiteral("权限不足"));
            QCOMPARE(snapshot(), before);
        } else {
            QCOMPARE(balance(), 105.0);
        }
        // Top-up and deduction stay open to every role.
        QVERIFY(runCustomerAction(QStringLiteral("会员充值"),
                                  QJsonObject{{QStringLiteral("p_amt"), QStringLiteral("1")},
                                              {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
    }

    void precheckRefusesBeforeAnythingIsAsked()
    {
        // An order already settled and a frozen card: each gives one precheck a ground to refuse
        // that needs no typed value.
        seed(QStringLiteral("已结账"), 100, QStringLiteral("冻结"));
        const QString before = snapshot();
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        const ActionOutcome settled = precheckAction(findAction(orders, QStringLiteral("收款结账")), orderId());
        QCOMPARE(settled.text, QStringLiteral("该单据已结账或已作废，不能重复收款"));
        // A frozen card is refused a deduction before the amount is asked; a top-up has nothing to say yet.
        QCOMPARE(precheckAction(findAction(customers, QStringLiteral("余额扣款")), memberId()).text,
                 QStringLiteral("该会员卡不是正常状态，不能扣款"));
        // With no amount known, the top-up's check for one above 0 must wait. A precheck that ran
        // it now would refuse before the dialog could ask.
        QVERIFY(precheckAction(findAction(customers, QStringLiteral("会员充值")), memberId()).ok());
        // A check on a value computed from the parameters (the adjusted balance) waits for them too.
        QVERIFY(precheckAction(findAction(customers, QStringLiteral("余额调整")), memberId()).ok());
        // An open order passes the same precheck. The status is then set back, because the last
        // snapshot is compared with one taken while the order was settled.
        execSql(QStringLiteral("UPDATE m_orders SET f_status='待付款'"));
        QVERIFY(precheckAction(findAction(orders, QStringLiteral("收款结账")), orderId()).ok());
        execSql(QStringLiteral("UPDATE m_orders SET f_status='已结账'"));
        // The role is part of the precheck too, so a cashier is turned away before typing an
        // amount and a reason.
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        QCOMPARE(precheckAction(findAction(customers, QStringLiteral("余额调整")), memberId()).title,
                 QStringLiteral("权限不足"));
        QCOMPARE(snapshot(), before);
    }

    void failingStatementRollsBackChecksAndAll()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        const QJsonObject module = findModule(QStringLiteral("customers"));
        // A statement action (the money actions run engine operations, whose failures test_billmoney sees).
        QJsonObject action = findAction(module, QStringLiteral("挂失冻结"));
        // The faulty statement goes to the end of the list, so the action's own statements run
        // first and there is something to roll back. The table it names does not exist.
        QJsonArray statements = action.value(QStringLiteral("sql")).toArray();
        statements.append(QStringLiteral("INSERT INTO m_missing(f_x) VALUES(1)"));
        action.insert(QStringLiteral("sql"), statements);
        const QString before = snapshot();
        testutil::WarningCatcher catcher;
        const ActionOutcome result =
            executeAction(module, action, memberId(), {{QStringLiteral("p_amt"), QStringLiteral("10")}});
        // Failed is kept apart from Refused: no check said no, a statement broke. Exactly one SQL
        // error is expected, so nothing more was run after it, and the snapshot shows that the
        // earlier statements were undone.
        QCOMPARE(int(result.kind), int(ActionOutcome::Failed));
        QCOMPARE(result.title, QStringLiteral("操作失败"));
        QCOMPARE(catcher.sqlErrors(), 1);
        QCOMPARE(snapshot(), before);
    }

    // The order as the form sends it back: every field's text as the form showed it.
    QJsonObject formOfOrder()
    {
        // This stands among the private slots but is not run as a test, since Qt Test takes slots
        // that return void and have no parameters. Keys are the schema's plain field names, and
        // recVal supplies the text, so saving the result unchanged should count as no edit.
        const QJsonObject module = findModule(QStringLiteral("orders"));
        const QJsonObject stored = loadRecord(module, orderId());
        QJsonObject record;
        for (const QJsonValue &value : fields(module)) {
            const QJsonObject field = value.toObject();
            record.insert(S(field.value(QStringLiteral("k"))), recVal(stored, field));
        }
        return record;
    }

    void paidOrderKeepsWhatMadeItsAmount_data()
    {
        // paid names how the order got its state: checkout, part, void, line, none or account. The
        // test body turns each into the steps that lead there, and none leaves the order as
        // seeded.
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        const QString checkout = QStringLiteral("checkout");
        const QString part = QStringLiteral("part");
        // The fields refused in this group are the amount, what it is computed from, and what ties
        // the payment to its member and number. A remark touches none of these and may change.
        QTest::newRow("settled: amount") << checkout << "amount"
                                         << "1" << true;
        QTest::newRow("settled: price") << checkout << "price"
                                        << "10" << true;
        QTest::newRow("settled: quantity") << checkout << "qty"
                                           << "3" << true;
        QTest::newRow("settled: clocks") << checkout << "hours"
                                         << "2" << true;
        QTest::newRow("settled: member") << checkout << "member"
                                         << "李四" << true;
        QTest::newRow("settled: phone") << checkout << "phone"
                                        << "13900000002" << true;
        QTest::newRow("settled: number") << checkout << "no"
                                         << "DJ999" << true;
        QTest::newRow("settled: remark") << checkout << "remark"
                                         << "加钟" << false;
        // 88.00 is the amount the order already has, so sending it back is no change and the save
        // goes through.
        QTest::newRow("settled: nothing changed") << checkout << "amount"
                                                  << "88.00" << false;
        QTest::newRow("part paid: amount") << part << "amount"
                                           << "60" << true;
        QTest::newRow("part paid: remark") << part << "remark"
                                           << "改约" << false;
        // Money taken and given back: the lines stay, so what they were taken for stays too.
        QTest::newRow("voided after checkout: amount") << "void"
                                                       << "amount"
                                                       << "1" << true;
        // The status typed back by hand does not free an order that has its income line.
        QTest::newRow("income line, status 待付款") << "line"
                                                    << "amount"
                                                    << "1" << true;
        QTest::newRow("unpaid: amount") << "none"
                                        << "amount"
                                        << "99.00" << false;
        // Nothing has been taken yet, but the debt of 88 is recorded, so its amount is held like
        // that of a paid order.
        QTest::newRow("on account: amount") << "account"
                                            << "amount"
                                            << "99.00" << true;
    }
    void paidOrderKeepsWhatMadeItsAmount()
    {
        QFETCH(QString, paid);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, refused);
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        const QJsonObject pay{{QStringLiteral("p_pay_type"), QStringLiteral("微信")}};
        // Three cases begin with a full checkout. One is voided afterwards, and one has its status
        // typed back, which leaves an order that looks unpaid but has its income line.
        if (paid == QStringLiteral("checkout") || paid == QStringLiteral("void") || paid == QStringLiteral("line"))
            QVERIFY(runOrderAction(QStringLiteral("收款结账"), pay).ok());
        if (paid == QStringLiteral("void"))
            QVERIFY(runOrderAction(QStringLiteral("单据作废")).ok());
        if (paid == QStringLiteral("line"))
            execSql(QStringLiteral("UPDATE m_orders SET f_status='待付款'"));
        if (paid == QStringLiteral("part"))
            QVERIFY(payPart(QStringLiteral("30"), QStringLiteral("现金")).ok());
        if (paid == QStringLiteral("account"))
            QVERIFY(runOrderAction(QStringLiteral("收款结账"), {{QStringLiteral("p_pay_type"), QStringLiteral("挂账")}})
                        .ok());
        // The whole form is sent with a single field altered, so a refusal can be traced to that
        // field and not to one left out.
        QJsonObject record = formOfOrder();
        record.insert(key, value);
        const QString before = snapshot();
        const QJsonObject module = findModule(QStringLiteral("orders"));
        const QString error =
            saveRecordLogged(module, record, orderId(), QStringLiteral("编辑记录"), QStringLiteral("服务收银单"));
        if (refused) {
            // Just the beginning of the text is fixed; qPrintable shows the rest if it differs.
            QVERIFY2(error.startsWith(QStringLiteral("该单据已收款")), qPrintable(error));
            QCOMPARE(snapshot(), before);
        } else {
            QCOMPARE(error, QString());
            // The saved value is read back through the same text form, which is why the expected
            // amount is written as 99.00 and not 99.
            QCOMPARE(recVal(loadRecord(module, orderId()), findField(module, key)), record.value(key).toString());
        }
    }

    // Gives an empty object for an unknown key. Having parameters keeps it from being run as a
    // test.
    static QJsonObject findField(const QJsonObject &module, const QString &key)
    {
        for (const QJsonValue &value : fields(module)) {
            if (S(value.toObject().value(QStringLiteral("k"))) == key)
                return value.toObject();
        }
        return QJsonObject();
    }

    // The money is counted against whoever took it, not whoever wrote the order.
    void incomeLineNamesTheCashier()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        // The order gets another operator than the signed-in cashier, so a line that copied the
        // order's name would be caught.
        execSql(QStringLiteral("UPDATE m_orders SET f_operator='陈思雨'"));
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        QVERIFY(payPart(QStringLiteral("30"), QStringLiteral("现金")).ok());
        QVERIFY(
            runOrderAction(QStringLiteral("收款结账"), {{QStringLiteral("p_pay_type"), QStringLiteral("微信")}}).ok());
        const QList<QJsonObject> lines = queryRows(
            QStringLiteral("SELECT f_operator, sys_operator FROM m_cashflow WHERE f_related='DJ001' ORDER BY id"));
        // One line for the part of 30 and one for the remaining 58; both payments have to name the
        // cashier.
        QCOMPARE(lines.size(), 2);
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value(QStringLiteral("f_operator")).toString(), QStringLiteral("收银员"));
            QCOMPARE(line.value(QStringLiteral("sys_operator")).toString(), QStringLiteral("收银员"));
        }
        // The order keeps its own 经办人.
        QCOMPARE(scalar(QStringLiteral("SELECT f_operator FROM m_orders WHERE f_no='DJ001'")),
                 QStringLiteral("陈思雨"));
    }

    // Takes the bytes as they are, so callers encode them as UTF-8 themselves. The same path is
    // used each time.
    CsvImportResult importMembers(const QByteArray &csv)
    {
        const QString path = dir.filePath(QStringLiteral("members.csv"));
        QFile file(path);
        // Truncate matters because the file may be left from a longer import; old lines at the end
        // would be read as further members.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(csv);
        // Written bytes may still be in the buffer until the file is closed, and the importer
        // opens it by its path.
        file.close();
        return importCsvFile(findModule(QStringLiteral("customers")), path);
    }

    // Balances brought over from another system start the card's ledger.
    void importedBalanceOpensTheLedger()
    {
        // Emptied without seeding, so the members and ledger rows counted below come from the file
        // alone.
        clearTables();
        const CsvImportResult result = importMembers(QStringLiteral("会员卡号,姓名,手机号,账户余额,累计积分,状态\n"
                                                                    "HY9001,Anna,13900000001,\"1,200.50\",300,正常\n"
                                                                    "HY9002,Bo,13900000002,0,10,正常\n"
                                                                    "HY9003,Cai,13900000003,,,正常\n"
                                                                    "HY9004,Dai,13900000004,-20,,正常\n")
                                                         .toUtf8());
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Done));
        // All four members are taken in, but the ledger gets two rows: 0 and an empty balance open
        // none.
        QCOMPARE(result.imported, 4);
        const QList<QJsonObject> ledger =
            queryRows(QStringLiteral("SELECT f_member, f_kind, f_amount, f_balance, f_operator, f_date, f_no FROM "
                                     "m_fx_balance_log ORDER BY id"));
        QCOMPARE(ledger.size(), 2);
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_member")).toString(), QStringLiteral("Anna / HY9001"));
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_kind")).toString(), QStringLiteral("期初"));
        // "1,200.50" is quoted in the file because of its comma, and the comma is then read as a
        // thousands separator.
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_amount")).toDouble(), 1200.5);
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_balance")).toDouble(), 1200.5);
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_operator")).toString(), QStringLiteral("系统管理员"));
        QCOMPARE(ledger.at(0).value(QStringLiteral("f_date")).toString(), day(0));
        QVERIFY(!ledger.at(0).value(QStringLiteral("f_no")).toString().isEmpty());
        QCOMPARE(ledger.at(1).value(QStringLiteral("f_member")).toString(), QStringLiteral("Dai / HY9004"));
        // A negative balance is brought over as it is and opens the ledger with -20.
        QCOMPARE(ledger.at(1).value(QStringLiteral("f_amount")).toDouble(), -20.0);
        // Every card's balance is what its ledger adds up to; no income is booked for money taken elsewhere.
        QCOMPARE(
            countSql(QStringLiteral(
                "SELECT COUNT(*) FROM m_customers c WHERE ROUND(IFNULL(c.f_balance,0),2) <> ROUND((SELECT "
                "IFNULL(SUM(f_amount),0) FROM m_fx_balance_log l WHERE l.f_member=c.f_name||' / '||c.f_card_no),2)")),
            0);
        // Opening balances are no takings of this shop's desk, and the import as a whole leaves
        // one log entry, not one for each member.
        QCOMPARE(rows(QStringLiteral("m_cashflow")), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 1);
    }

    void importIntoLedgeredModuleOnlyForAnEnabledAdministrator_data()
    {
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("roleNow");
        QTest::addColumn<QString>("statusNow");
        // Each row lacks either the role or the enabled status in sys_users, while the login in
        // the test body claims the administrator's role.
        QTest::newRow("cashier") << 2 << "收银员"
                                 << "启用";
        QTest::newRow("demoted since login") << 1 << "收银员"
                                             << "启用";
        QTest::newRow("disabled since login") << 1 << "管理员"
                                              << "停用";
    }
    void importIntoLedgeredModuleOnlyForAnEnabledAdministrator()
    {
        QFETCH(int, account);
        QFETCH(QString, roleNow);
        QFETCH(QString, statusNow);
        clearTables();
        testutil::loginAs(account, QStringLiteral("someone"), QStringLiteral("某人"), QStringLiteral("管理员"));
        // The account's row is changed after the login, so the import has to look at the table and
        // not at the session.
        execSql(QStringLiteral("UPDATE sys_users SET f_role=%1, f_status=%2 WHERE id=%3")
                    .arg(q(roleNow), q(statusNow), QString::number(account)));
        const QString before = snapshot();
        // Even a file without a balance column: the module takes money, so the rule is the module's.
        const CsvImportResult withBalance =
            importMembers(QStringLiteral("会员卡号,姓名,账户余额\nHY9001,Anna,500\n").toUtf8());
        const CsvImportResult without = importMembers(QStringLiteral("会员卡号,姓名\nHY9002,Bo\n").toUtf8());
        // A new member typed with a balance is refused the same way.
        const QString typed = saveRecord(findModule(QStringLiteral("customers")),
                                         QJsonObject{{QStringLiteral("card_no"), QStringLiteral("HY9003")},
                                                     {QStringLiteral("name"), QStringLiteral("Cai")},
                                                     {QStringLiteral("balance"), QStringLiteral("50")}},
                                         0);
        // Results are already held in variables, so both accounts can be put right before the
        // first comparison that might return early.
        execSql(QStringLiteral("UPDATE sys_users SET f_role='管理员', f_status='启用' WHERE id=1"));
        execSql(QStringLiteral("UPDATE sys_users SET f_role='收银员', f_status='启用' WHERE id=2"));
        QCOMPARE(int(withBalance.status), int(CsvImportResult::Status::Failed));
        QCOMPARE(withBalance.error, importAdminRefusal(findModule(QStringLiteral("customers"))));
        QCOMPARE(int(without.status), int(CsvImportResult::Status::Failed));
        // The typed member has its own refusal text, while the imports use the one that
        // importAdminRefusal gives for the module.
        QCOMPARE(typed, QStringLiteral("仅管理员可录入期初余额"));
        // Covers the three attempts at once: no member, ledger row or log entry may remain from
        // any of them.
        QCOMPARE(snapshot(), before);
        // Other modules import for every role as before.
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        // The rule belongs to the members' module. An orders file with an amount column is
        // imported by a cashier, one row of one.
        const QString path = dir.filePath(QStringLiteral("orders.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("单号,金额\nDJ777,10\n").toUtf8());
        file.close();
        QCOMPARE(importCsvFile(findModule(QStringLiteral("orders")), path).imported, 1);
    }

    // A member typed by an administrator with a balance gets the same opening row, in the save's transaction.
    void typedBalanceOfANewMemberOpensTheLedger()
    {
        clearTables();
        const QJsonObject module = findModule(QStringLiteral("customers"));
        // The id 0 means a new record, and an empty string as the result means that the save went
        // through.
        QCOMPARE(saveRecordLogged(module,
                                  QJsonObject{{QStringLiteral("card_no"), QStringLiteral("HY9005")},
                                              {QStringLiteral("name"), QStringLiteral("Eva")},
                                              {QStringLiteral("balance"), QStringLiteral("88.8")}},
                                  0, QStringLiteral("新增记录"), QStringLiteral("会员/顾客档案")),
                 QString());
        // The ledger row is found by name and card number with the kind 期初, the same form that an
        // imported balance gets.
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_fx_balance_log WHERE f_member='Eva / HY9005' AND "
                                       "f_kind='期初'")),
                 88.8);
        // Without a balance no ledger row is written.
        QCOMPARE(saveRecord(module,
                            QJsonObject{{QStringLiteral("card_no"), QStringLiteral("HY9006")},
                                        {QStringLiteral("name"), QStringLiteral("Fan")},
                                        {QStringLiteral("balance"), QStringLiteral("0")}},
                            0),
                 QString());
        // Still the one row of the first member; the second, saved with 0, adds none.
        QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 1);
    }

    // A ledger row that cannot be written takes its record and the whole import with it.
    void failingOpeningRowUndoesTheImport()
    {
        clearTables();
        // The trigger refuses opening rows and lets other ledger rows pass. In SQLite, RAISE(FAIL)
        // neither undoes earlier changes nor ends the transaction, so the undoing seen below has
        // to come from the import itself.
        execSql(QStringLiteral("CREATE TRIGGER no_opening BEFORE INSERT ON m_fx_balance_log WHEN NEW.f_kind='期初' "
                               "BEGIN SELECT RAISE(FAIL, 'disk gone'); END"));
        testutil::WarningCatcher catcher;
        // The first member has balance 0 and needs no opening row, so she is written before the
        // second one fails. An import that rolled back just the failing record would leave her in
        // the table.
        const CsvImportResult result =
            importMembers(QStringLiteral("会员卡号,姓名,账户余额\nHY9001,Anna,0\nHY9002,Bo,500\n").toUtf8());
        // Dropped ahead of the comparisons, or a failure here would leave later opening balances
        // in this database blocked.
        execSql(QStringLiteral("DROP TRIGGER no_opening"));
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Failed));
        QCOMPARE(rows(QStringLiteral("m_customers")), 0);
        QCOMPARE(rows(QStringLiteral("m_fx_balance_log")), 0);
        // An import that came to nothing is not logged as one.
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), 0);
    }

    // A var holding a negative amount, after a minus sign: the statement must keep its WHERE.
    void negativeVarAfterMinusSign()
    {
        seed(QStringLiteral("待付款"), 100, QStringLiteral("正常"));
        const QJsonObject module = findModule(QStringLiteral("customers"));
        // The var's query yields -5. Put as bare text behind the minus sign it would read
        // f_balance--5, and two dashes start a comment in SQL, which would cut off the rest with
        // its WHERE.
        const QJsonObject var{{QStringLiteral("k"), QStringLiteral("amt")},
                              {QStringLiteral("sql"), QStringLiteral("SELECT -5")}};
        const QJsonObject action{{QStringLiteral("n"), QStringLiteral("退回")},
                                 {QStringLiteral("vars"), QJsonArray{var}},
                                 {QStringLiteral("sql"),
                                  QStringLiteral("UPDATE m_customers SET f_points=f_points+1, f_balance=f_balance-:amt "
                                                 "WHERE id=:id")}};
        QVERIFY(executeAction(module, action, memberId(), {}).ok());
        // Subtracting -5 adds five: 100 - (-5) is 105.
        QCOMPARE(balance(), 105.0);
        // Without the WHERE the points of both members would go up by one, even if the balance
        // were left as it is. The namesake's points show that, and her balance must be unchanged
        // as well.
        QCOMPARE(number(QStringLiteral("SELECT f_points FROM m_customers WHERE f_card_no='HY002'")), 0.0);
        QCOMPARE(number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY002'")), 5000.0);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code is included below, after
// the class is complete.
QTEST_MAIN(TestMoney)
#include "test_money.moc"
