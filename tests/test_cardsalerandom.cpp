// Random work from the member: cards sold (some split over pay types, some from the balance, some refused as typed
// wrong), top-ups
// reaching a bonus rule or not, checkouts paid by the sold cards, the balance and money, voids and refunds.
// Afterwards every balance, times card and points figure equals its ledger, and the money of the sales is
// exactly their income lines.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/ledgercheck.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/sellcard.h"

#include <QRandomGenerator>

#include <memory>

using namespace billtest;

namespace {

class Counter
{
public:
    explicit Counter(quint32 seed) : random(seed) {}

    int pick(int n) { return int(random.bounded(n)); }

    void sellOne()
    {
        CardSaleText t;
        t.memberId = memberId();
        const bool foot = pick(2) == 0;
        t.serviceId = serviceId(foot ? QStringLiteral("足疗") : QStringLiteral("推拿"));
        t.name = foot ? QStringLiteral("足疗卡") : QStringLiteral("推拿卡");
        const int times = 1 + pick(5);
        t.count = QString::number(times);
        const int price = 100 * (1 + pick(9));
        t.price = QString::number(price);
        // A third typed with a thousands separator or a wrong sum: refused, nothing sold.
        const int how = pick(6);
        if (how == 0)
            t.price = QStringLiteral("1,%1").arg(price);
        if (how == 1 || how == 2)
            t.parts = {{QStringLiteral("微信"), QString::number(price - 40)},
                       {QStringLiteral("现金"), QStringLiteral("40")}};
        else if (how == 3)
            t.parts = {{QStringLiteral("支付宝"), QString::number(price + 1)}};
        else if (how == 4)
            t.parts = {{QStringLiteral("会员卡余额"), QString::number(price - 50)},
                       {QStringLiteral("微信"), QStringLiteral("50")}};
        else
            t.parts = {{QStringLiteral("现金"), QString::number(price)}};
        const BillOutcome o = sellTypedCard(t);
        if (o.ok())
            sold += price;
        else
            ++refused;
    }

    void checkoutOne()
    {
        const BillOutcome opened =
            openBill(visit({pick(2) == 0 ? service(QStringLiteral("足疗"), QStringLiteral("王芳"))
                                         : service(QStringLiteral("推拿"), QStringLiteral("李静")),
                            product(QStringLiteral("花茶"))}));
        if (!opened.ok())
            return;
        bills << opened.id;
        PayInput in;
        in.billId = opened.id;
        double rest = loadBill(opened.id).header.due();
        const double cover = timesCardCover(opened.id);
        if (cover > 0 && pick(3) != 0) {
            in.payments << Payment{QStringLiteral("次卡"), 0, 0};
            rest = toCents(rest - cover);
        }
        if (rest > 0)
            in.payments << Payment{pick(2) == 0 ? QStringLiteral("会员卡余额") : QStringLiteral("微信"), rest, 0};
        payBill(in);
    }

    void step()
    {
        switch (pick(8)) {
        case 0:
        case 1:
            sellOne();
            break;
        case 2:
        case 3:
            checkoutOne();
            break;
        case 4:
            topUpBalance(memberId(), 100 * (1 + pick(12)), QStringLiteral("现金"));
            break;
        case 5:
            if (!bills.isEmpty())
                voidBill(bills.at(pick(int(bills.size()))), QStringLiteral("随机作废"));
            break;
        case 6:
            if (!bills.isEmpty())
                refundBill(bills.at(pick(int(bills.size()))), QStringLiteral("随机退款"));
            break;
        default:
            // The desk freezes the card now and then and thaws it again: a frozen card buys nothing.
            execBound(QStringLiteral("UPDATE m_customers SET f_status=? WHERE id=?"),
                      {pick(2) == 0 ? QStringLiteral("冻结") : QStringLiteral("正常"), memberId()});
            break;
        }
    }

    QList<int> bills;
    double sold = 0;
    int refused = 0;

private:
    QRandomGenerator random;
};

} // namespace

class TestCardSaleRandom : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(15, 0)));
        shop = std::make_unique<Shop>();
        execSql(QStringLiteral("INSERT INTO m_recharge_rule(f_name,f_rtype,f_reward,f_amount,f_status) VALUES"
                               "('充500送50','充值赠送','赠送储值50元',500,'启用'),('充1000送200','充值赠送',"
                               "'赠送储值200元',1000,'启用')"));
        // The small shop's products come with their stock but no opening rows: give them theirs, so the stock
        // moved by the checkouts is checked against its ledger too.
        execSql(QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,f_product_id) "
                               "SELECT '2026-03-01',f_name,'期初',f_stock,f_stock,id FROM m_products"));
    }
    void cleanup()
    {
        shop.reset();
        setNowForTests(QDateTime());
    }

    void everyFigureEqualsItsLedger_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 5") << 5u;
        QTest::newRow("seed 88") << 88u;
        QTest::newRow("seed 1234") << 1234u;
    }
    void everyFigureEqualsItsLedger()
    {
        QFETCH(quint32, seed);
        Counter desk(seed);
        for (int i = 0; i < 300; ++i)
            desk.step();
        // The work did what the desk does: cards sold and refused, cards used, bonuses given.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card")) > 5);
        QVERIFY(desk.refused > 5);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_pay_type='次卡'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='充值赠送'")) > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_remark LIKE '售卡 %'")) > 0);
        const QStringList faults = billFaults() + ledgerProblems();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(toNum(scalar(QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_cashflow WHERE f_item='售卡'"))),
                 desk.sold);
        // Every sale's lines name its card, and no card was sold without its log entry.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item='售卡' AND f_card_id NOT IN "
                                         "(SELECT id FROM m_fx_times_card)")),
                 0);
        QCOMPARE(testutil::logCount(QStringLiteral("售卡")),
                 countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card")));
        // Each bonus row names a top-up of its member.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log b WHERE f_kind='充值赠送' AND NOT EXISTS "
                                    "(SELECT 1 FROM m_fx_balance_log t WHERE t.id=b.f_top_up_id AND t.f_kind='充值' "
                                    "AND t.f_member_id=b.f_member_id)")),
            0);
    }
};

QTEST_GUILESS_MAIN(TestCardSaleRandom)
#include "test_cardsalerandom.moc"
