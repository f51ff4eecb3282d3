// A cashier's day of bent work on the bills: paying twice, refunding a line twice or after a part payment,
// changing what is paid, discounts above the line, times cards and the balance mixed. After it, every stored
// figure equals its ledger: bills, balances, stock and points, and no pay type gave back more than it took.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/points.h"
#include "engine/bill/stock.h"

#include <QRandomGenerator>

#include <memory>

using namespace billtest;

namespace {

// Runs seeded random work on bills, lines, payments, refunds and the member balance, then compares
// the stored figures with their ledgers. Cashier holds the generator and the ids of the bills it
// opened; step() draws a bill and a kind of work, and the other methods build its input. Refusals
// are mostly ignored, because the state left at the end is what counts. The test then joins the
// fault texts of four checks and expects none. The opening stock has to be in the stock ledger
// before the first step, or the stock could not be compared with it.
class Cashier
{
public:
    explicit Cashier(quint32 seed) : random(seed) {}

    // Gives 0 to n - 1, so n must be above zero; the callers that pick from a list test for an
    // empty one first.
    int pick(int n) { return int(random.bounded(n)); }

    LineInput someLine()
    {
        LineInput l = pick(2) == 0
                          ? service(pick(2) == 0 ? QStringLiteral("足疗") : QStringLiteral("推拿"), QString())
                          : product(pick(2) == 0 ? QStringLiteral("精油") : QStringLiteral("花茶"), 1 + pick(3));
        if (pick(4) == 0) {
            // 0 to 290 in tens, drawn without looking at the line's price.
            l.discount = 10 * pick(30);
            l.discountReason = QStringLiteral("熟客");
        }
        return l;
    }

    // Gives 0 until a bill is open. step() does not test for that, so early steps also work on a
    // bill id that is not there.
    int someBill() { return bills.isEmpty() ? 0 : bills.at(pick(int(bills.size()))); }

    int someLineOf(int bill)
    {
        // Loaded afresh, since earlier steps may have added or changed lines; 0 means the bill has
        // none.
        const Bill b = loadBill(bill);
        return b.lines.isEmpty() ? 0 : b.lines.at(pick(int(b.lines.size()))).id;
    }

    void pay(int bill, bool partial)
    {
        // A due of 454 gives a partial target of 181.60. A full payment aims at 454, or one time
        // in five at 454.01 to 456.00.
        const double due = loadBill(bill).header.due();
        const QStringList types = {QStringLiteral("会员卡余额"), QStringLiteral("微信"), QStringLiteral("现金"),
                                   QStringLiteral("次卡"), QStringLiteral("挂账")};
        PayInput in;
        in.billId = bill;
        in.partial = partial;
        // Sometimes the right sum, sometimes a cent over or a whole bill more: the engine sorts them out.
        const double target = partial ? toCents(due * 0.4) : due + (pick(5) == 0 ? 0.01 * (1 + pick(200)) : 0);
        const QString first = types.at(pick(int(types.size())));
        const QString second = types.at(pick(int(types.size())));
        // Two equal types would not be a split, so they become one payment. In a split each half
        // goes through toCents by itself, so an odd cent can make the halves differ from the
        // target.
        if (first == second || pick(2) == 0)
            in.payments << Payment{pick(2) == 0 ? first : QStringLiteral("微信"), target, 0};
        else
            in.payments << Payment{first, toCents(target / 2), 0} << Payment{second, toCents(target / 2), 0};
        in.cashTendered = pick(3) == 0 ? target + 50 : 0;
        // The third draw happens only after a successful payment. The repeat sends the same input,
        // and its outcome is dropped.
        if (payBill(in).outcome.ok() && pick(3) == 0)
            payBill(in); // the second window's click
    }

    void step()
    {
        const int bill = someBill();
        // Two of the eleven values open a bill, so the pool keeps growing; the value 10 falls to
        // default.
        switch (pick(11)) {
        case 0:
        case 1: {
            const BillOutcome o = openBill(visit({someLine(), someLine()}, pick(4) != 0));
            // Only bills that were really opened join the pool for later steps.
            if (o.ok())
                bills << o.id;
            break;
        }
        case 2:
            addLine(bill, someLine());
            break;
        case 3:
            changeLine(someLineOf(bill), someLine());
            break;
        case 4:
            // 0 to 3, so a quantity of zero is asked for too.
            changeLineQty(someLineOf(bill), pick(4));
            break;
        case 5:
            setBillDiscount(bill, 20 * pick(20), QStringLiteral("抹零"));
            break;
        case 6:
            pay(bill, false);
            break;
        case 7:
            pay(bill, true);
            break;
        case 8: {
            // Drawn once, so that the doubled id and the second refund all aim at the same line.
            const int line = someLineOf(bill);
            refundBill(bill, QStringLiteral("退一项"), {line, line});
            refundBill(bill, QStringLiteral("再退一次"), {line});
            break;
        }
        case 9:
            if (pick(2) == 0)
                voidBill(bill, QStringLiteral("作废"));
            else
                refundBill(bill, QStringLiteral("整单退"));
            break;
        default:
            if (pick(2) == 0)
                topUpBalance(memberId(), 50 * (1 + pick(6)), QStringLiteral("现金"));
            else
                deductBalance(memberId(), 1 + pick(300));
            break;
        }
    }

    // Voided and refunded bills stay in the list, so later steps also hit closed bills.
    QList<int> bills;

private:
    QRandomGenerator random;
};

// Each bill's net money by pay type, and each line's give-back against the line: a refund never pays out a
// type more than it took, nor a line more than it was worth.
QStringList overPaidBack()
{
    QStringList out;
    // With 100 taken and 60 and 50 given back, the net is -10 and the row is listed. Rounding
    // keeps tiny floating-point remainders from counting as negative.
    for (const QJsonObject &r : queryRows(QStringLiteral(
             "SELECT f_order_id AS b, f_pay_type AS t, ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE "
             "-f_amount END),2) AS net FROM m_cashflow WHERE f_order_id>0 GROUP BY f_order_id, f_pay_type HAVING "
             "ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),2)<0")))
        out << QStringLiteral("bill %1 %2 %3")
                   .arg(r.value(QStringLiteral("b")).toInt())
                   .arg(r.value(QStringLiteral("t")).toString())
                   .arg(r.value(QStringLiteral("net")).toDouble());
    for (const QJsonObject &r : queryRows(QStringLiteral(
             "SELECT l.id AS l, l.f_amount AS a, ROUND(SUM(c.f_amount),2) AS back FROM m_order_lines l JOIN m_cashflow "
             "c ON c.f_line_id=l.id AND c.f_type='支出' GROUP BY l.id, l.f_amount HAVING ROUND(SUM(c.f_amount),2)>"
             "ROUND(l.f_amount,2)")))
        out << QStringLiteral("line %1 worth %2 gave back %3")
                   .arg(r.value(QStringLiteral("l")).toInt())
                   .arg(r.value(QStringLiteral("a")).toDouble())
                   .arg(r.value(QStringLiteral("back")).toDouble());
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE ROUND(f_balance,2)<0")) > 0)
        out << QStringLiteral("a balance below zero");
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_products WHERE f_stock<0")) > 0)
        out << QStringLiteral("stock below zero");
    return out;
}

} // namespace

class TestRedteam2Random : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                                 "f_service,f_member_id) VALUES('CK1','张美玲','足疗10次',10,0,10,'有效','足疗',?)"),
                  {memberId()});
        // The shop's opening stock as its ledger's first rows.
        execSql(QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,f_product_id) "
                               "SELECT '2026-01-01',f_name,'期初',f_stock,f_stock,id FROM m_products"));
    }
    void cleanup() { shop.reset(); }

    void everyFigureEqualsItsLedger_data()
    {
        QTest::addColumn<quint32>("seed");
        // The u suffix matters: the streamed value must have the column's type, quint32.
        for (quint32 seed : {3u, 71u, 555u, 9001u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void everyFigureEqualsItsLedger()
    {
        QFETCH(quint32, seed);
        // Shows that the stock agrees before any work, so a later mismatch comes from the steps.
        QCOMPARE(stockMismatches(), QStringList());
        Cashier cashier(seed);
        for (int i = 0; i < 300; ++i)
            cashier.step();
        // About 300 × 2 / 11, or 54, openings are tried. This and the next two checks keep a run
        // that did almost nothing from passing.
        QVERIFY(cashier.bills.size() > 20);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_state='已退款'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_status='已结账'")) > 0);
        QStringList faults = billFaults() + stockMismatches() + pointsMismatches() + overPaidBack();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestRedteam2Random)
#include "test_redteam2_random.moc"
