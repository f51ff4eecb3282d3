// Random work at the desk, through the engine alone: bills opened and changed, paid in parts, split, put on
// account, voided, refunded whole or by lines, balances topped up and taken from. Afterwards every bill's lines,
// payments, ledger rows and cash lines agree, and every balance and times card equals its ledger.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/datafile/demodata.h"

#include <QRandomGenerator>

#include <memory>

using namespace billtest;

namespace {

// Works like a busy desk: step() draws one known bill and one action and calls the engine.
// Outcomes are dropped except openBill's, because a refusal is a normal result here; the caller
// judges the database afterwards. One seeded generator feeds all choices, so a seed repeats its
// sequence, and adding or removing a draw changes what comes after it.
class Desk
{
public:
    explicit Desk(quint32 seed) : random(seed) {}

    // The result runs from 0 to n-1, so a quantity adds 1, and a list must have been checked for
    // being empty before its size is passed in.
    int pick(int n) { return int(random.bounded(n)); }

    LineInput someLine()
    {
        switch (pick(4)) {
        case 0:
            return service(QStringLiteral("足疗"), QString(), 1 + pick(2));
        case 1:
            return service(QStringLiteral("推拿"), QString());
        case 2:
            return product(QStringLiteral("精油"), 1 + pick(3));
        default:
            return product(QStringLiteral("花茶"), 1 + pick(2));
        }
    }

    void openOne()
    {
        QList<LineInput> lines;
        for (int i = 0, n = 1 + pick(4); i < n; ++i) {
            LineInput l = someLine();
            if (pick(5) == 0) {
                l.discount = 5;
                l.discountReason = QStringLiteral("随机优惠");
            }
            lines << l;
        }
        const BillOutcome o = openBill(visit(lines, pick(4) != 0));
        if (o.ok())
            bills << o.id;
    }

    // Gives 0 while no bill has been opened, and the engine is then called with that 0. Voided and
    // refunded bills stay in the list, so later steps also try to change bills that are finished.
    int someBill() { return bills.isEmpty() ? 0 : bills.at(pick(int(bills.size()))); }

    // Parts that come to the due: some from the balance, maybe a times card, the rest split over money types.
    void payOne(int bill, bool partial)
    {
        const Bill b = loadBill(bill);
        double rest = b.header.due();
        PayInput in;
        in.billId = bill;
        in.partial = partial;
        // A part payment is 20 to 60 percent of the due in steps of ten: of 200, between 40 and
        // 120.
        if (partial)
            rest = toCents(rest * (0.2 + 0.1 * pick(5)));
        // The card's payment line carries 0, and what it covers comes off the rest here: a due of
        // 200 with 120 covered leaves 80 for the other types.
        if (!partial && pick(3) == 0) {
            const double cover = timesCardCover(bill);
            if (cover > 0) {
                in.payments << Payment{QStringLiteral("次卡"), 0, 0};
                rest = toCents(rest - cover);
            }
        }
        const QStringList types = {QStringLiteral("会员卡余额"), QStringLiteral("微信"), QStringLiteral("现金"),
                                   QStringLiteral("支付宝")};
        const int parts = 1 + pick(3);
        for (int i = 0; i < parts && rest > 0; ++i) {
            // The draw is new for each part, so adding i does not rule out repeats; the loop below
            // finds a type already used.
            const QString type = types.at((pick(4) + i) % 4);
            bool dup = false;
            for (const Payment &p : std::as_const(in.payments))
                dup = dup || p.payType == type;
            // A skipped part leaves its share in rest. If it was the last part, some of the due is
            // still open after the loop.
            if (dup)
                continue;
            // Each part but the last takes half of what is left: 100 in three parts goes 50, 25,
            // 25.
            const double amount = i == parts - 1 ? rest : toCents(rest / 2);
            in.payments << Payment{type, amount, 0};
            rest = toCents(rest - amount);
        }
        // What is still open goes on account about half the time; otherwise the payment is sent
        // short and the engine decides.
        if (!partial && rest > 0 && pick(2) == 0)
            in.payments << Payment{QStringLiteral("挂账"), rest, 0};
        payBill(in);
    }

    void step()
    {
        const int bill = someBill();
        switch (pick(12)) {
        case 0:
        case 1:
            openOne();
            break;
        case 2:
            addLine(bill, someLine());
            break;
        case 3: {
            const Bill b = loadBill(bill);
            if (!b.lines.isEmpty())
                changeLineQty(b.lines.at(pick(int(b.lines.size()))).id, 1 + pick(3));
            break;
        }
        case 4: {
            const Bill b = loadBill(bill);
            if (!b.lines.isEmpty())
                removeLine(b.lines.at(pick(int(b.lines.size()))).id);
            break;
        }
        case 5:
            setBillDiscount(bill, pick(3) * 3, QStringLiteral("抹零"));
            break;
        case 6:
        case 7:
            payOne(bill, false);
            break;
        case 8:
            payOne(bill, true);
            break;
        case 9:
            if (pick(2) == 0)
                voidBill(bill, QStringLiteral("随机作废"));
            else
                refundBill(bill, QStringLiteral("随机退款"));
            break;
        case 10: {
            const Bill b = loadBill(bill);
            // The id list limits the refund to that one line; without it, as in case 9, the whole
            // bill is meant.
            if (!b.lines.isEmpty())
                refundBill(bill, QStringLiteral("退一项"), {b.lines.at(pick(int(b.lines.size()))).id});
            break;
        }
        default:
            if (pick(2) == 0)
                topUpBalance(memberId(), 100 + pick(5) * 50, QStringLiteral("微信"));
            else
                deductBalance(memberId(), 10 + pick(50));
            break;
        }
    }

    QList<int> bills;

private:
    QRandomGenerator random;
};

} // namespace

class TestBillRandom : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    // Runs before every data row, so each seed and each sabotage starts from its own Shop.
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void everyBillStaysWhole_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 23") << 23u;
        QTest::newRow("seed 407") << 407u;
    }
    void everyBillStaysWhole()
    {
        QFETCH(quint32, seed);
        execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                                 "f_service,f_member_id) VALUES('CK1','张美玲','足疗20次',20,0,20,'有效','足疗',?)"),
                  {memberId()});
        Desk desk(seed);
        for (int i = 0; i < 400; ++i)
            desk.step();
        // Two of twelve draws open a bill, so 400 steps try about 67; asking for more than 40
        // leaves room for chance.
        QVERIFY(desk.bills.size() > 40);
        // The work did what a day does: split, part-paid, on account, voided and refunded bills, card uses.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_pay_type='组合支付'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_state='已退款'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_status='已作废'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_pay_type='次卡'")) > 0);
        const QStringList faults = billFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The checker sees a fault of each kind it looks for.
    void checkerSeesFaults_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::newRow("line amount") << "UPDATE m_order_lines SET f_amount=f_amount+1 WHERE id=1";
        QTest::newRow("bill amount") << "UPDATE m_orders SET f_amount=f_amount+1";
        QTest::newRow("balance") << "UPDATE m_customers SET f_balance=f_balance+1";
        QTest::newRow("paid bill lost a cash line") << "DELETE FROM m_cashflow WHERE f_pay_type='微信'";
        QTest::newRow("ledger row lost") << "DELETE FROM m_fx_balance_log WHERE f_kind='消费'";
        // Used and left still add up to the total here, so the card's own row looks right and only
        // its recorded uses give it away.
        QTest::newRow("times card use") << "UPDATE m_fx_times_card SET f_used=0, f_left=f_total";
    }
    void checkerSeesFaults()
    {
        QFETCH(QString, sabotage);
        execBound(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_status,"
                                 "f_service,f_member_id) VALUES('CK1','张美玲','足疗20次',20,0,20,'有效','足疗',?)"),
                  {memberId()});
        const int bill =
            openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳")), product(QStringLiteral("花茶"))}))
                .id;
        // Pays by three types so that the cash line, the ledger row and the card use that the
        // sabotages touch are all there.
        QVERIFY(payBill(PayInput{bill,
                                 {Payment{QStringLiteral("次卡"), 0, 0}, Payment{QStringLiteral("会员卡余额"), 10, 0},
                                  Payment{QStringLiteral("微信"), 20, 0}},
                                 0,
                                 false})
                    .outcome.ok());
        // Without this, a fault present before the sabotage would let the last check pass for the
        // wrong reason.
        QCOMPARE(billFaults(), QStringList());
        execSql(sabotage);
        QVERIFY(!billFaults().isEmpty());
    }

    void demoShopIsWhole()
    {
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // init() has already opened a Shop; it has to go before the demo data gets a database of
        // its own.
        shop.reset();
        testutil::useShippedSchema();
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        seedDemoData();
        const QStringList faults = billFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Closed while dir still exists, since its destructor removes the folder with the
        // database.
        testutil::closeDatabase();
    }
};

QTEST_GUILESS_MAIN(TestBillRandom)
#include "test_billrandom.moc"
