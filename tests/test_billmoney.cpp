// The bill's money through the engine alone: split payment with change, times cards paying their service lines,
// part payment, 挂账, void, refund of chosen lines, and the member's balance; refusals write nothing.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billcommands.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/desk/handover.h"
#include "engine/desk/receipt.h"
#include "engine/schema/modules.h"
#include "engine/schema/statementvars.h"

#include <memory>

using namespace billtest;

namespace {

// For queries that give one row and one column; the text goes through toNum so that tests can
// compare it with plain doubles.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

// The amount may stay at 0 for 次卡: the engine works out what the card covers, as
// timesCardPaysTheServiceItCovers shows with a booked 128.
Payment pay(const QString &type, double amount = 0, int card = 0)
{
    return Payment{type, amount, card};
}

// Input for settling a bill in full. A tendered amount of 0 means none was given: a cash part of
// 166 passes with it, whereas 100 tendered against 154 is refused.
PayInput checkout(int bill, const QList<Payment> &parts, double tendered = 0)
{
    PayInput in;
    in.billId = bill;
    in.payments = parts;
    in.cashTendered = tendered;
    return in;
}

// The same input marked as partial. The parts must then stay below the amount due, and a bill paid
// this way stands at 部分付款.
PayInput partPay(int bill, const QList<Payment> &parts)
{
    PayInput in = checkout(bill, parts);
    in.partial = true;
    return in;
}

// The balance as stored on the member HY001, which starts at 500 in every test here. It is
// compared with ledgerSum(), its independent counterpart.
double balance()
{
    return number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'"));
}

// Adds up the member's ledger rows, opening amount included: after a ¥200 payment the sum is 300
// and not -200. Each change of the balance therefore has to write a ledger row of the same size,
// or the two drift apart.
double ledgerSum()
{
    return number(
        QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member_id=%1").arg(memberId()));
}

// The bill's cash-flow lines, "收入 微信 88" each, in booking order, with "#line" when one names a line.
QString cashLines(int bill)
{
    QStringList out;
    for (const QJsonObject &r :
         queryRows(QStringLiteral("SELECT f_type, f_pay_type, f_amount, COALESCE(f_line_id,0) AS l "
                                  "FROM m_cashflow WHERE f_order_id=%1 ORDER BY id")
                       .arg(bill))) {
        QString line =
            QStringLiteral("%1 %2 %3")
                .arg(r.value(QStringLiteral("f_type")).toString(), r.value(QStringLiteral("f_pay_type")).toString(),
                     numText(r.value(QStringLiteral("f_amount")).toDouble()));
        // A line id of NULL was turned into 0 by the query, so payments for the bill as a whole
        // get no suffix.
        if (r.value(QStringLiteral("l")).toInt() > 0)
            line += QStringLiteral(" #") + QString::number(r.value(QStringLiteral("l")).toInt());
        out << line;
    }
    return out.join(QStringLiteral(", "));
}

// Puts a ten-times card of the member straight into the table. The used count is derived from what
// is left, so 3 left means 7 used. The status stays 有效 unless given, even with 0 left.
void addTimesCard(const QString &service, int left, const QString &status = QStringLiteral("有效"))
{
    execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                             "f_service,f_member_id) VALUES(?,'张美玲','10次卡',10,?,?,?,?,?)"),
              {QStringLiteral("CK-") + service + QString::number(left), 10 - left, left, status, service, memberId()});
}

// Looks the card up by its service alone, so a test should hold no more than one card per service.
int cardLeft(const QString &service)
{
    return countSql(QStringLiteral("SELECT f_left FROM m_fx_times_card WHERE f_service=%1").arg(q(service)));
}

} // namespace

// The tests call the engine directly and check four records against each other: the bill, its
// cash-flow lines, the member's ledger and the times card. Refusals and failures are checked with
// snapshot() before and after.
class TestBillMoney : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // 足疗 (王芳) 128 + 推拿 (李静) 198 + 精油 68 + 花茶 2 × 30 = 454.
    int fourLineBill()
    {
        // The order of the lines matters to the tests, which pick them by index: 0 is 足疗, 1 is 推拿,
        // 2 is 精油 and 3 is 花茶.
        const BillOutcome o = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")),
                                              service(QStringLiteral("推拿"), QStringLiteral("李静")),
                                              product(QStringLiteral("精油")), product(QStringLiteral("花茶"), 2)}));
        // An id of 0 stands for a bill that could not be opened.
        return o.ok() ? o.id : 0;
    }

private slots:
    // A new shop for each test, so balances, cards and log counts always start from the same
    // figures.
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void splitPaymentWithChange()
    {
        const int bill = fourLineBill();
        QVERIFY(bill > 0);
        // The parts 200 + 88 + 166 make exactly the 454 due. The 200 tendered concerns the cash
        // part only, so the change is 200 - 166 = 34.
        const PayResult paid = payBill(checkout(
            bill,
            {pay(QStringLiteral("会员卡余额"), 200), pay(QStringLiteral("微信"), 88), pay(QStringLiteral("现金"), 166)},
            200));
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(paid.change, 34.0);
        QCOMPARE(paid.status, QStringLiteral("已结账"));
        // One cash-flow line for each part, in the order the parts were given.
        QCOMPARE(paid.cashIds.size(), 3);
        QCOMPARE(cashLines(bill), QStringLiteral("收入 会员卡余额 200, 收入 微信 88, 收入 现金 166"));
        QCOMPARE(balance(), 300.0);
        QCOMPARE(ledgerSum(), balance());
        // Spending is booked in the ledger as a negative amount of kind 消费 that names the bill.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_order_id=%1 AND f_amount=-200 AND "
                                    "f_kind='消费'")
                         .arg(bill)),
            1);
        const BillHeader h = loadBill(bill).header;
        QCOMPARE(h.status, QStringLiteral("已结账"));
        // With several pay types the header cannot name one of them and says 组合支付; the detail is
        // in the cash-flow lines.
        QCOMPARE(h.payType, QStringLiteral("组合支付"));
        QCOMPARE(h.paid, 454.0);
        QCOMPARE(testutil::logCount(QStringLiteral("收款结账")), 1);
        // Settling the bill also moves its room on to cleaning.
        QCOMPARE(scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room='A01'")),
                 QStringLiteral("清洁中"));
    }

    void receiptListsLinesPaymentsAndChange()
    {
        const int bill = fourLineBill();
        const int tea = loadBill(bill).lines.last().id;
        // changeLine takes a whole LineInput, so the stored line is the starting point; product,
        // quantity and price stay as they were and only the discount differs.
        LineInput cheaper = inputOf(loadLine(tea));
        cheaper.discount = 10;
        cheaper.discountReason = QStringLiteral("会员日");
        QVERIFY(changeLine(tea, cheaper).ok());
        // 454 less 10 on the tea and 4 on the bill leaves 440, which the parts 200 + 88 + 152
        // below meet exactly.
        QVERIFY(setBillDiscount(bill, 4, QStringLiteral("抹零")).ok());
        QVERIFY(payBill(checkout(bill,
                                 {pay(QStringLiteral("会员卡余额"), 200), pay(QStringLiteral("微信"), 88),
                                  pay(QStringLiteral("现金"), 152)},
                                 200))
                    .outcome.ok());
        // The cash tendered is passed in again for the receipt, which gives 200 - 152 = 48 as
        // change.
        const Receipt r = orderReceipt(findModule(QStringLiteral("orders")), bill, 200);
        QStringList items;
        for (const ReceiptItem &i : r.items)
            items << i.name + QLatin1Char('|') + i.detail + QLatin1Char('|') + i.amount;
        // Services show their technician and count in 钟, products show a bare quantity. The tea's
        // own discount is inside its amount, 2 × 30 - 10 = 50, while the bill discount comes last
        // as an item of its own with a minus sign.
        QCOMPARE(items, QStringList({QStringLiteral("足疗（轮钟）|技师 王芳  1钟 × ¥128.00|¥128.00"),
                                     QStringLiteral("推拿（轮钟）|技师 李静  1钟 × ¥198.00|¥198.00"),
                                     QStringLiteral("精油|1 × ¥68.00|¥68.00"),
                                     QStringLiteral("花茶|2 × ¥30.00  优惠 ¥10.00（会员日）|¥50.00"),
                                     QStringLiteral("整单优惠|抹零|-¥4.00")}));
        QStringList totals;
        for (const auto &t : r.totals)
            totals << t.first + QLatin1Char('=') + t.second;
        // Only the presence of these rows is checked; their order, and further rows on the
        // receipt, are left open.
        for (const QString &expected :
             {QStringLiteral("合计=¥440.00"), QStringLiteral("支付方式=组合支付"),
              QStringLiteral("收款 会员卡余额=¥200.00"), QStringLiteral("收款 微信=¥88.00"),
              QStringLiteral("收款 现金=¥152.00"), QStringLiteral("实收现金=¥200.00"), QStringLiteral("找零=¥48.00")})
            QVERIFY2(totals.contains(expected), qPrintable(totals.join(QLatin1Char(','))));
    }

    void handoverAndDayCloseCountEachPart_data()
    {
        // The same bill is counted by both routes, which must agree on every figure.
        QTest::addColumn<bool>("shift");
        QTest::newRow("shift handover") << true;
        QTest::newRow("day close") << false;
    }
    void handoverAndDayCloseCountEachPart()
    {
        QFETCH(bool, shift);
        const int bill = fourLineBill();
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("会员卡余额"), 200), pay(QStringLiteral("微信"), 88),
                                        pay(QStringLiteral("现金"), 166)}))
                    .outcome.ok());
        const QDateTime dayStart(todayDate(), QTime(0, 0));
        // The shift route takes no period, while the day close is given today from midnight to the
        // next midnight.
        const Takings t = shift ? shiftTakings() : computeTakings(dayStart, dayStart.addDays(1));
        QCOMPARE(takingsOf(t, QStringLiteral("微信")), 88.0);
        QCOMPARE(takingsOf(t, QStringLiteral("现金")), 166.0);
        QCOMPARE(takingsOf(t, QStringLiteral("会员卡余额")), 200.0);
        // The total holds only real money, 88 + 166 = 254. The 200 from the member's balance is
        // kept apart in nonMoney.
        QCOMPARE(t.total, 254.0);
        QCOMPARE(t.cash, 166.0);
        QCOMPARE(t.nonMoney, 200.0);
        // Three payment parts still count as one order.
        QCOMPARE(t.orders, 1);
    }

    void turnoverByItemAndTechnician()
    {
        const int bill = fourLineBill();
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("微信"), 454)})).outcome.ok());
        // The oil is refunded from a paid bill, so one line has to drop out of the report while
        // its neighbours stay.
        QVERIFY(refundBill(bill, QStringLiteral("过敏"), {loadBill(bill).lines.at(2).id}).ok());
        // If the voided bill were counted, 王芳's foot massage would read 3 clocks and ¥384 instead
        // of 1 and ¥128.
        const int voided = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"), 2)})).id;
        QVERIFY(voidBill(voided, QStringLiteral("开错")).ok());
        QString sql;
        for (const QJsonValue &r : reports()) {
            if (r.toObject().value(QStringLiteral("n")).toString() == QStringLiteral("项目与技师营业额"))
                sql = r.toObject().value(QStringLiteral("sql")).toString();
        }
        // Without this check a renamed report would only show up as a puzzling difference in the
        // rows.
        QVERIFY(!sql.isEmpty());
        QStringList rows;
        // The report's period variables are filled with today at both ends, so both ends must be
        // included for the rows to appear.
        for (const QJsonArray &row :
             queryTable(bindVars(sql, {{QStringLiteral("from"), dayStr()}, {QStringLiteral("to"), dayStr()}})).rows) {
            QStringList cells;
            for (const QJsonValue &v : row)
                cells << v.toVariant().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // The refunded oil and the voided bill are both absent. A product has no technician and
        // shows a dash, and the tea's two units make 60.
        QCOMPARE(rows, QStringList({QStringLiteral("服务|推拿|李静|1|1|198"), QStringLiteral("服务|足疗|王芳|1|1|128"),
                                    QStringLiteral("产品|花茶|—|2|1|60")}));
    }

    void timesCardPaysTheServiceItCovers()
    {
        addTimesCard(QStringLiteral("足疗"), 3);
        const int bill = fourLineBill();
        const int foot = loadBill(bill).lines.first().id;
        // The times card is offered because the member holds one that fits a line of this bill.
        QCOMPARE(memberPayTypes(bill), QStringList({QStringLiteral("会员卡余额"), QStringLiteral("次卡")}));
        // Only the foot massage is covered, so the card is worth that line's 128 and 326 remains
        // for the other part.
        QCOMPARE(timesCardCover(bill), 128.0);
        const PayResult paid = payBill(checkout(bill, {pay(QStringLiteral("次卡")), pay(QStringLiteral("微信"), 326)}));
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        // The card's payment names the line it paid, which lets a later refund of that line find
        // its way back to the card. The WeChat part belongs to the whole bill and names none.
        QCOMPARE(cashLines(bill), QStringLiteral("收入 次卡 128 #%1, 收入 微信 326").arg(foot));
        // One clock of the service costs one time, from 3 down to 2.
        QCOMPARE(cardLeft(QStringLiteral("足疗")), 2);
        // The cash-flow line also keeps the card's id, not just the pay type.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_pay_type='次卡' AND f_card_id>0")),
                 1);
    }

    void partPaymentThenCheckout()
    {
        const int bill = fourLineBill();
        // 100 + 54 = 154 is taken, leaving 300 of the 454 due.
        const PayResult part =
            payBill(partPay(bill, {pay(QStringLiteral("微信"), 100), pay(QStringLiteral("现金"), 54)}));
        QVERIFY2(part.outcome.ok(), qPrintable(part.outcome.text));
        QCOMPARE(part.status, QStringLiteral("部分付款"));
        QCOMPARE(part.due, 300.0);
        QCOMPARE(loadBill(bill).header.due(), 300.0);
        // The final checkout is measured against what is still due, not the bill's total, so 300
        // settles it.
        const PayResult rest = payBill(checkout(bill, {pay(QStringLiteral("会员卡余额"), 300)}));
        QVERIFY2(rest.outcome.ok(), qPrintable(rest.outcome.text));
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已结账"));
        // Paid adds up over both payments, 154 + 300.
        QCOMPARE(loadBill(bill).header.paid, 454.0);
        QCOMPARE(balance(), 200.0);
    }

    void onAccountTakesTheRest()
    {
        const int bill = fourLineBill();
        // Both parts together must reach the 454 due, but only the 54 is money; the 400 is a debt.
        const PayResult paid =
            payBill(checkout(bill, {pay(QStringLiteral("微信"), 54), pay(QStringLiteral("挂账"), 400)}));
        QVERIFY2(paid.outcome.ok(), qPrintable(paid.outcome.text));
        QCOMPARE(paid.status, QStringLiteral("挂账"));
        // The part on account gets no cash-flow line, so the bill still owes 400 and the takings
        // are not overstated.
        QCOMPARE(cashLines(bill), QStringLiteral("收入 微信 54"));
        QCOMPARE(loadBill(bill).header.due(), 400.0);
        // The debt is collected later by real money.
        QCOMPARE(payBill(checkout(bill, {pay(QStringLiteral("挂账"), 400)})).outcome.kind, BillOutcome::Refused);
        // The refused attempt to put the debt on account again left the bill payable, and real
        // cash now closes it.
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("现金"), 400)})).outcome.ok());
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已结账"));
    }

    void refusesAndWritesNothing_data()
    {
        // "setup" selects what the test spoils, "refusal" is the full text expected, so a refusal
        // for the wrong reason fails too.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("already paid") << "paid"
                                      << "该单据已结账或已作废，不能重复收款";
        QTest::newRow("not enough balance") << "short"
                                            << "会员卡余额不足，不能使用会员卡余额支付";
        QTest::newRow("frozen card") << "frozen"
                                     << "该会员卡不是正常状态，不能使用会员卡余额支付";
        QTest::newRow("frozen card, times card") << "frozen-times"
                                                 << "该会员卡不是正常状态，不能使用次卡支付";
        QTest::newRow("sum below due") << "below"
                                       << "收款合计 ¥400 少于待收金额 ¥454，请补足；或使用部分收款、挂账";
        QTest::newRow("sum above due") << "above"
                                       << "收款合计 ¥500 超过待收金额 ¥454";
        QTest::newRow("pay type twice") << "twice"
                                        << "支付方式「微信」只能出现一次";
        QTest::newRow("unknown pay type") << "unknown"
                                          << "请选择支付方式";
        QTest::newRow("negative part") << "negative"
                                       << "收款金额不能为负数";
        QTest::newRow("running clock") << "clock"
                                       << "该单据还有进行中的钟，请先在房态看板为其下钟";
        QTest::newRow("cash tendered short") << "tendered"
                                             << "收到现金 ¥100 少于现金部分 ¥154";
        QTest::newRow("no card for the service") << "card-other"
                                                 << "该会员的次卡不适用于本单的项目/服务，不能使用次卡支付";
        QTest::newRow("card without service") << "card-unset"
                                              << "该会员的次卡未填写适用项目，请先在次卡/计次卡与核销中填写适用项目";
        QTest::newRow("no times left") << "card-empty"
                                       << "该会员没有剩余次数的次卡，不能使用次卡支付";
        QTest::newRow("part payment up to the due") << "part-all"
                                                    << "收款金额须小于待收金额，付清请使用收款结账";
        QTest::newRow("part payment by times card") << "part-times"
                                                    << "部分收款不能使用次卡支付";
        QTest::newRow("walk-in pays from a balance")
            << "walk-in"
            << "未找到该单据对应的会员档案（按客户姓名与联系电话），不能使用会员卡余额或次卡支付";
    }
    void refusesAndWritesNothing()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        // Not const, because the walk-in case replaces the bill.
        int bill = fourLineBill();
        // The input starts out correct, 300 + 154 = 454, and each case changes just enough to
        // bring out its own refusal. The "paid" case uses it once with success and then submits it
        // again.
        PayInput in = checkout(bill, {pay(QStringLiteral("微信"), 300), pay(QStringLiteral("现金"), 154)});
        if (setup == QStringLiteral("paid"))
            QVERIFY(payBill(in).outcome.ok());
        // Lowered from 500 to 400, so that a payment of 454 exceeds the balance.
        if (setup == QStringLiteral("short"))
            execSql(QStringLiteral("UPDATE m_customers SET f_balance=400"));
        if (setup == QStringLiteral("short"))
            in.payments = {pay(QStringLiteral("会员卡余额"), 454)};
        // Both cases freeze the member. For the times card the parts would otherwise fit, 128
        // covered and 326 in cash, so the state of the member is the only obstacle.
        if (setup == QStringLiteral("frozen") || setup == QStringLiteral("frozen-times")) {
            execSql(QStringLiteral("UPDATE m_customers SET f_status='冻结'"));
            addTimesCard(QStringLiteral("足疗"), 3);
            in.payments = {
                pay(setup == QStringLiteral("frozen") ? QStringLiteral("会员卡余额") : QStringLiteral("次卡")),
                pay(QStringLiteral("现金"), 326)};
            // The balance case gets amounts of its own, 100 + 354 = 454, so the sum is right here
            // as well.
            if (setup == QStringLiteral("frozen"))
                in.payments = {pay(QStringLiteral("会员卡余额"), 100), pay(QStringLiteral("现金"), 354)};
        }
        if (setup == QStringLiteral("below"))
            in.payments = {pay(QStringLiteral("微信"), 400)};
        if (setup == QStringLiteral("above"))
            in.payments = {pay(QStringLiteral("微信"), 500)};
        // 400 + 54 meets the amount due, which leaves the repeated pay type as the only fault.
        if (setup == QStringLiteral("twice"))
            in.payments = {pay(QStringLiteral("微信"), 400), pay(QStringLiteral("微信"), 54)};
        if (setup == QStringLiteral("unknown"))
            in.payments = {pay(QStringLiteral("比特币"), 454)};
        // 500 - 46 is again 454; a check of the sum alone would let this through.
        if (setup == QStringLiteral("negative"))
            in.payments = {pay(QStringLiteral("微信"), 500), pay(QStringLiteral("现金"), -46)};
        // The clock is written directly to the table as still running for this bill, without going
        // through the room board.
        if (setup == QStringLiteral("clock"))
            execBound(QStringLiteral(
                          "INSERT INTO m_clock_log(f_order_id,f_room,f_tech,f_state) VALUES(?,'A01','王芳','进行中')"),
                      {bill});
        // Compared with the cash part of 154, not with the whole bill.
        if (setup == QStringLiteral("tendered"))
            in.cashTendered = 100;
        // Three cards that cannot pay: one for 采耳, which is not on the bill, one with no service
        // filled in, and one with 0 times left whose status still says 有效, so the count has to
        // decide.
        if (setup.startsWith(QStringLiteral("card-"))) {
            addTimesCard(setup == QStringLiteral("card-unset") ? QString() : QStringLiteral("采耳"),
                         setup == QStringLiteral("card-empty") ? 0 : 3);
            in.payments = {pay(QStringLiteral("次卡")), pay(QStringLiteral("现金"), 326)};
        }
        // Equal to the amount due already counts as too much for a part payment.
        if (setup == QStringLiteral("part-all"))
            in = partPay(bill, {pay(QStringLiteral("微信"), 454)});
        if (setup == QStringLiteral("part-times")) {
            addTimesCard(QStringLiteral("足疗"), 3);
            in = partPay(bill, {pay(QStringLiteral("次卡"))});
        }
        // The second argument of visit() opens the bill without the member, so there is no balance
        // to draw on.
        if (setup == QStringLiteral("walk-in")) {
            bill = openBill(visit({product(QStringLiteral("花茶"))}, false)).id;
            in = checkout(bill, {pay(QStringLiteral("会员卡余额"), 30)});
        }
        // Taken after the setup, whose own writes must not count as a difference.
        const QString before = snapshot();
        // payRefusal() answers the question without paying, and payBill() must come to the same
        // text; a screen that asks first then never promises what the payment refuses.
        QCOMPARE(payRefusal(in), refusal);
        const PayResult result = payBill(in);
        QCOMPARE(result.outcome.kind, BillOutcome::Refused);
        QCOMPARE(result.outcome.text, refusal);
        QCOMPARE(snapshot(), before);
    }

    void failedWriteKeepsNothing_data()
    {
        // The two tables are written by the same payment, so a failure in either one must take the
        // other's rows back with it.
        QTest::addColumn<QString>("table");
        QTest::newRow("cash line") << QStringLiteral("m_cashflow");
        QTest::newRow("ledger row") << QStringLiteral("m_fx_balance_log");
    }
    void failedWriteKeepsNothing()
    {
        QFETCH(QString, table);
        const int bill = fourLineBill();
        // A first part from the balance gives voidBill something to return, so that it too must
        // write to both tables. It has to happen before the trigger exists.
        QVERIFY(payBill(partPay(bill, {pay(QStringLiteral("会员卡余额"), 54)})).outcome.ok());
        // The trigger aborts every insert into the chosen table, standing in for a disk error in
        // the middle of the work.
        execSql(QStringLiteral("CREATE TRIGGER t_fail BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT,'磁盘故障'); END")
                    .arg(table));
        const QString before = snapshot();
        // The SQL errors are expected here; the catcher collects them so that their number can be
        // checked at the end.
        testutil::WarningCatcher catcher;
        // 100 + 300 equals the 400 still due, so the input passes the checks and the failure comes
        // from the write.
        const PayResult paid =
            payBill(checkout(bill, {pay(QStringLiteral("现金"), 100), pay(QStringLiteral("会员卡余额"), 300)}));
        // Failed, unlike Refused, means the rules allowed the payment but the database did not
        // take it.
        QCOMPARE(paid.outcome.kind, BillOutcome::Failed);
        QCOMPARE(voidBill(bill, QStringLiteral("顾客取消")).kind, BillOutcome::Failed);
        QCOMPARE(snapshot(), before);
        // Proves that the trigger was really hit and the outcomes above come from SQL errors.
        QVERIFY(catcher.sqlErrors() > 0);
    }

    void typedAmountsAreDigits_data()
    {
        // The rows spread four spellings over four operations: a comma, a thousands separator, a
        // third decimal and full-width digits. None may be read as a nearby number, such as 1,200
        // as 1.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("amount");
        QTest::newRow("part payment, comma") << "bill_part_payment"
                                             << "1,2";
        QTest::newRow("top-up, thousands") << "member_top_up"
                                           << "1,200";
        QTest::newRow("deduction, three decimals") << "member_deduction"
                                                   << "12.345";
        QTest::newRow("adjustment, full-width") << "member_adjustment"
                                                << "１２";
    }
    void typedAmountsAreDigits()
    {
        QFETCH(QString, op);
        QFETCH(QString, amount);
        // 余额调整 is reserved for administrators; as a cashier that row would be refused for the
        // missing right before its amount mattered.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        const int bill = fourLineBill();
        const QString before = snapshot();
        // The operations whose name begins with "bill" act on the bill, the others on the member,
        // so the id is chosen by the prefix.
        const BillOutcome o = runBillOperation(op, op.startsWith(QStringLiteral("bill")) ? bill : memberId(),
                                               {{QStringLiteral("p_amt"), amount},
                                                {QStringLiteral("p_pay_type"), QStringLiteral("微信")},
                                                {QStringLiteral("p_reason"), QStringLiteral("核对")}});
        QCOMPARE(o.kind, BillOutcome::Refused);
        QCOMPARE(o.text, QStringLiteral("金额「%1」不是有效的数字（不能带千位分隔符，最多两位小数）").arg(amount));
        QCOMPARE(snapshot(), before);
    }

    // A cashier who took part of a bill cannot make the bill smaller than what it took, nor pay a time twice.
    void partPaidBillKeepsWhatItTook()
    {
        addTimesCard(QStringLiteral("足疗"), 3);
        const int bill = fourLineBill();
        QVERIFY(payBill(partPay(bill, {pay(QStringLiteral("现金"), 400)})).outcome.ok());
        const QList<BillLine> lines = loadBill(bill).lines;
        const QString before = snapshot();
        // Without the 推拿 the lines would come to 454 - 198 = 256, below the 400 already taken.
        QCOMPARE(removeLine(lines.at(1).id).text,
                 QStringLiteral("该单据已收 ¥400，明细合计不能低于已收金额；如需退回请办理单据退款"));
        // A quantity of 0 is refused by a rule of its own and is not a way to remove a line.
        QCOMPARE(changeLineQty(lines.at(0).id, 0).text, QStringLiteral("数量必须大于0"));
        // 454 - 100 = 354 is below 400 too, so the discount meets the same limit as removing a
        // line.
        QCOMPARE(setBillDiscount(bill, 100, QStringLiteral("熟客")).text,
                 QStringLiteral("该单据已收 ¥400，明细合计不能低于已收金额；如需退回请办理单据退款"));
        // Once money has been taken it cannot be told which line it paid for, so the card could
        // pay a service a second time.
        QCOMPARE(payBill(checkout(bill, {pay(QStringLiteral("次卡")), pay(QStringLiteral("现金"), 54)})).outcome.text,
                 QStringLiteral("该单据已部分收款，不能再使用次卡支付"));
        QCOMPARE(snapshot(), before);
        // Adding is fine: the bill owes more.
        QVERIFY(addLine(bill, product(QStringLiteral("花茶"))).ok());
        // 54 was still due, and the tea adds 30.
        QCOMPARE(loadBill(bill).header.due(), 84.0);
    }

    // A one-line bill whose header the old order form changed (its 金额, 单价, 数量) is paid as the header says, and
    // its line follows the header before the money is taken.
    void oneLineBillFollowsItsHeader()
    {
        const int bill = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))})).id;
        // Written past the engine, so the header says 100 while the line still says 128.
        execSql(QStringLiteral("UPDATE m_orders SET f_price=110, f_qty=1, f_amount=100 WHERE id=%1").arg(bill));
        // The header wins as soon as the bill is loaded, before any payment.
        QCOMPARE(loadBill(bill).header.due(), 100.0);
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("现金"), 100)})).outcome.ok());
        const BillLine line = loadBill(bill).lines.first();
        // The existing line is adjusted; no second line is added to make up the difference.
        QCOMPARE(loadBill(bill).lines.size(), 1);
        QCOMPARE(line.amount, 100.0);
        QCOMPARE(line.price, 110.0);
        // The discount is what remains between price and amount, 110 × 1 - 100 = 10.
        QCOMPARE(line.discount, 10.0);
        // Fields the header change did not touch stay on the line.
        QCOMPARE(line.tech, QStringLiteral("王芳"));
        QCOMPARE(billFaults(), QStringList());
    }

    void voidGivesEverythingBack()
    {
        // A card with a single time left, so that this payment uses it up and its status has to
        // change both ways.
        addTimesCard(QStringLiteral("足疗"), 1);
        const int bill = fourLineBill();
        const int foot = loadBill(bill).lines.first().id;
        // The card covers 128, and 126 + 200 makes up the rest of the 454.
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("次卡")), pay(QStringLiteral("会员卡余额"), 126),
                                        pay(QStringLiteral("现金"), 200)}))
                    .outcome.ok());
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_fx_times_card")), QStringLiteral("已用完"));
        // A commission row for the foot massage, 10 percent of 128, which the void must cancel as
        // well.
        execBound(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_item,f_amount,f_rate,f_commission,f_order_id,"
                                 "f_line_id) VALUES(?,'王芳','足疗',128,10,12.8,?,?)"),
                  {dayStr(), bill, foot});
        const QString before = snapshot();
        // A reason of spaces only counts as no reason.
        QCOMPARE(voidBill(bill, QStringLiteral("  ")).text, QStringLiteral("请填写作废原因"));
        QCOMPARE(snapshot(), before);
        const BillOutcome voided = voidBill(bill, QStringLiteral("顾客取消"));
        QVERIFY2(voided.ok(), qPrintable(voided.text));
        // The income lines stay and each gets an expense line of the same type, amount and line
        // reference, so the bill's cash flow nets to zero with its history kept.
        QCOMPARE(cashLines(bill),
                 QStringLiteral("收入 次卡 128 #%1, 收入 会员卡余额 126, 收入 现金 200, 支出 次卡 128 #%1, "
                                "支出 会员卡余额 126, 支出 现金 200")
                     .arg(foot));
        QCOMPARE(balance(), 500.0);
        QCOMPARE(ledgerSum(), balance());
        QCOMPARE(cardLeft(QStringLiteral("足疗")), 1);
        // Getting its time back also makes a used-up card valid again.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_fx_times_card")), QStringLiteral("有效"));
        // The bill's commission must come to nothing in total.
        QCOMPARE(number(QStringLiteral("SELECT SUM(f_commission) FROM m_tech_comm WHERE f_order_id=%1").arg(bill)),
                 0.0);
        // All four lines are marked as voided along with the header.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_order_id=%1 AND f_state='已作废'")
                              .arg(bill)),
                 4);
        QCOMPARE(loadBill(bill).header.status, QStringLiteral("已作废"));
        // A voided bill is final: voiding and refunding it are both refused, each with its own
        // message.
        QCOMPARE(voidBill(bill, QStringLiteral("再来")).text, QStringLiteral("该单据已作废，不能重复作废"));
        QCOMPARE(refundBill(bill, QStringLiteral("再来")).text, QStringLiteral("该单据已作废，不能重复退款"));
    }

    void refundOfChosenLines()
    {
        addTimesCard(QStringLiteral("足疗"), 3);
        const int bill = fourLineBill();
        const QList<BillLine> lines = loadBill(bill).lines;
        const int foot = lines.at(0).id, oil = lines.at(2).id;
        // With nothing paid there is nothing to give back, and the message points to voiding
        // instead.
        QCOMPARE(refundBill(bill, QStringLiteral("未收款"), {oil}).text,
                 QStringLiteral("该单据尚未收款，不能退款；未收款的单据请使用单据作废"));
        QVERIFY(payBill(checkout(bill, {pay(QStringLiteral("次卡")), pay(QStringLiteral("会员卡余额"), 126),
                                        pay(QStringLiteral("微信"), 200)}))
                    .outcome.ok());
        // The oil goes back from the money taken last.
        const BillOutcome back = refundBill(bill, QStringLiteral("过敏"), {oil});
        QVERIFY2(back.ok(), qPrintable(back.text));
        // The last payment was the 200 by WeChat, so the oil's 68 comes out of that, and the
        // expense line names the oil.
        QVERIFY(cashLines(bill).endsWith(QStringLiteral("支出 微信 68 #%1").arg(oil)));
        QCOMPARE(loadLine(oil).state, QStringLiteral("已退款"));
        Bill after = loadBill(bill);
        // Refunding one line leaves the bill settled; total and paid both fall by 68, from 454 to
        // 386, so nothing becomes due.
        QCOMPARE(after.header.status, QStringLiteral("已结账"));
        QCOMPARE(after.header.total, 386.0);
        QCOMPARE(after.header.paid, 386.0);
        const QString before = snapshot();
        // Neither a line already refunded nor an id that is not on this bill may be returned, and
        // neither attempt writes anything.
        QCOMPARE(refundBill(bill, QStringLiteral("再退"), {oil}).text,
                 QStringLiteral("明细「精油」已退款，不能重复退款"));
        QCOMPARE(refundBill(bill, QStringLiteral("别单"), {99999}).text, QStringLiteral("所选明细不属于本单"));
        QCOMPARE(snapshot(), before);
        // The foot massage gives its time back to the card.
        QVERIFY(refundBill(bill, QStringLiteral("技师失误"), {foot}).ok());
        // The checkout took one time, leaving 2, and the refund brings it back to 3.
        QCOMPARE(cardLeft(QStringLiteral("足疗")), 3);
        // The money follows the line: the card paid for the foot massage, so the refund is booked
        // as 次卡 and not taken from the WeChat money.
        QVERIFY(cashLines(bill).endsWith(QStringLiteral("支出 次卡 128 #%1").arg(foot)));
        // What is left goes back whole, and the bill is refunded.
        QVERIFY(refundBill(bill, QStringLiteral("全部退"), {lines.at(1).id, lines.at(3).id}).ok());
        // The last two lines are worth 198 + 60 = 258, which is what the payments still hold: 132
        // by WeChat and 126 from the balance.
        after = loadBill(bill);
        QCOMPARE(after.header.status, QStringLiteral("已退款"));
        QCOMPARE(after.header.paid, 0.0);
        // The 126 is back, and the ledger below must agree.
        QCOMPARE(balance(), 500.0);
        QCOMPARE(ledgerSum(), balance());
    }

    void memberBalance()
    {
        const int member = memberId();
        // 500 + 300 = 800; the deduction after it leaves 750, and both must appear in the ledger.
        QVERIFY(topUpBalance(member, 300, QStringLiteral("微信")).ok());
        QCOMPARE(balance(), 800.0);
        QVERIFY(deductBalance(member, 50, QStringLiteral("补差价")).ok());
        QCOMPARE(balance(), 750.0);
        QCOMPARE(ledgerSum(), balance());
        const QString before = snapshot();
        QCOMPARE(topUpBalance(member, 0, QStringLiteral("微信")).text, QStringLiteral("充值金额必须大于0"));
        // A top-up cannot be paid from the very balance it fills.
        QCOMPARE(topUpBalance(member, 100, QStringLiteral("会员卡余额")).text, QStringLiteral("请选择支付方式"));
        // One more than the 750 available, so the limit is tested right at its edge.
        QCOMPARE(deductBalance(member, 751).text, QStringLiteral("余额不足，不能扣款"));
        // The shop is logged in as a cashier, who may top up and deduct but not adjust.
        QCOMPARE(adjustBalance(member, -10, QStringLiteral("更正")).text, QStringLiteral("仅管理员可执行【余额调整】"));
        QCOMPARE(snapshot(), before);
        // One top-up and one deduction leave two cash-flow rows naming the member; the refused
        // calls add none.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_member_id=%1").arg(member)), 2);
    }
};

// No widgets are used, so the tests run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestBillMoney)
#include "test_billmoney.moc"
