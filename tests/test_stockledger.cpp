// Stock moved by bills and stock documents: each change of a product's stock has its ledger row linked to the
// product and the bill, line or document; refusals store nothing; after random work the stock is its ledger.
#include "tests/billfixture.h"

#include "engine/base/config.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/stock.h"
#include "engine/datafile/ledgeropening.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace billtest;

namespace {

// Sells, refunds, voids, receives, counts and writes off products in a small shop, and checks that
// the stock kept on each product agrees with the ledger rows that explain it. The helpers put a
// bill or document into the database, the engine's own functions book it, and the tests read the
// stock back. Where a booking must be refused, a snapshot taken before it is compared with one
// taken after. Each case gets its own shop, and the stock ledger is opened before anything moves.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("nan")));
}

double stockOf(const QString &product)
{
    return number(QStringLiteral("SELECT f_stock FROM m_products WHERE f_name=%1").arg(q(product)));
}

// Pays the whole bill in cash. The amount due is read from the stored bill, so callers need not
// work out a price.
BillOutcome cashCheckout(int bill)
{
    PayInput in;
    in.billId = bill;
    in.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
    return payBill(in).outcome;
}

// Counts and losses need this login: without it the shop's own user stays, whom the refusal cases
// call a cashier.
void loginAdmin()
{
    testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
}

// Each product's stock equals its rows, and its newest row's balance is the stock.
void checkLedger()
{
    // A failed check here leaves only this helper. The failure is recorded, but the calling test
    // carries on.
    QCOMPARE(stockMismatches(), QStringList());
    // Asks the database directly, apart from the engine's own comparison. The newest row is the
    // one with the largest id, and rounding to three places keeps tiny floating-point differences
    // from counting.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_products p WHERE ROUND(p.f_stock,3)<>ROUND((SELECT "
                                     "l.f_balance FROM m_stock_ledger l WHERE l.f_product_id=p.id ORDER BY l.id DESC "
                                     "LIMIT 1),3)")),
             0);
}

// Writes a document straight into its table and returns its id. Columns and values must match in
// number and order. The table and column names become part of the statement, while the values are
// bound, so an empty QVariant is stored as NULL.
int document(const QString &table, const QString &columns, const QVariantList &values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    execBound(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, columns, marks.join(QLatin1Char(','))),
              values);
    // The row just inserted has the largest id, as nothing else writes in between.
    return countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(table));
}

} // namespace

class TestStockLedger : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // Opens a bill and returns its id, or 0 if it was refused. A quantity of 0 leaves that product
    // out. The service line is added each time, so even openProducts(0, 0) makes a bill with a
    // line in it.
    int openProducts(double oil, double tea)
    {
        QList<LineInput> lines;
        if (oil > 0)
            lines << product(QStringLiteral("精油"), oil);
        if (tea > 0)
            lines << product(QStringLiteral("花茶"), tea);
        lines << service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        const BillOutcome o = openBill(visit(lines));
        return o.ok() ? o.id : 0;
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        // Has to come before the first booking: checkLedger wants rows behind the whole stock,
        // including the 50 the oil starts with.
        QVERIFY(openStockLedger());
    }
    void cleanup() { shop.reset(); }

    void checkoutTakesAndReversalGivesBack()
    {
        const int bill = openProducts(2, 1);
        QVERIFY(bill > 0);
        // An open bill takes nothing yet; the stock moves when it is paid, 50-2 for the oil and
        // 80-1 for the tea.
        QCOMPARE(stockOf(QStringLiteral("精油")), 50.0);
        QVERIFY(cashCheckout(bill).ok());
        QCOMPARE(stockOf(QStringLiteral("精油")), 48.0);
        QCOMPARE(stockOf(QStringLiteral("花茶")), 79.0);
        // Two rows for three lines: the oil and the tea. The service sells no stock. Each row must
        // name a line of this same bill.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger WHERE f_order_id=%1 AND f_ltype='销售出库' "
                                    "AND f_line_id IN (SELECT id FROM m_order_lines WHERE f_order_id=%1)")
                         .arg(bill)),
            2);
        checkLedger();
        // The tea is refunded alone, then the rest of the bill is voided: each gives back once.
        const int tea =
            idOf(QStringLiteral("SELECT id FROM m_order_lines WHERE f_order_id=%1 AND f_item='花茶'").arg(bill));
        QVERIFY(refundBill(bill, QStringLiteral("不喜欢"), {tea}).ok());
        QCOMPARE(stockOf(QStringLiteral("花茶")), 80.0);
        QCOMPARE(stockOf(QStringLiteral("精油")), 48.0);
        QVERIFY(refundBill(bill, QStringLiteral("投诉")).ok());
        QCOMPARE(stockOf(QStringLiteral("精油")), 50.0);
        // The tea was already given back by the first refund; 81 here would mean the second one
        // returned it again.
        QCOMPARE(stockOf(QStringLiteral("花茶")), 80.0);
        checkLedger();
    }

    void shortStockIsRefusedUnlessTheShopAllows()
    {
        // One more than the 50 in stock. The bill may still be opened; it is the payment that is
        // refused.
        const int bill = openProducts(51, 0);
        QVERIFY(bill > 0);
        const QString before = snapshot();
        const BillOutcome refused = cashCheckout(bill);
        QCOMPARE(refused.kind, BillOutcome::Refused);
        QVERIFY2(refused.text.contains(QStringLiteral("精油")), qPrintable(refused.text));
        QCOMPARE(snapshot(), before);
        QCOMPARE(stockOf(QStringLiteral("精油")), 50.0);
        setCfg(QStringLiteral("stock_negative"), QStringLiteral("1"));
        QVERIFY(cashCheckout(bill).ok());
        // 50-51: once the setting is on, the same bill goes through and the ledger follows the
        // stock below zero.
        QCOMPARE(stockOf(QStringLiteral("精油")), -1.0);
        checkLedger();
    }

    void aServiceUsesItsConsumables()
    {
        // Each unit of the service uses 0.25 of the oil, so a bill for two units takes 0.5 and
        // leaves 49.5.
        execBound(QStringLiteral("UPDATE m_services SET f_consumable='精油', f_consumable_id=?, f_consumable_qty=0.25 "
                                 "WHERE f_service='足疗'"),
                  {productId(QStringLiteral("精油"))});
        const BillOutcome o = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"), 2)}));
        QVERIFY(o.ok());
        QVERIFY(cashCheckout(o.id).ok());
        QCOMPARE(stockOf(QStringLiteral("精油")), 49.5);
        QCOMPARE(scalar(QStringLiteral("SELECT f_ltype FROM m_stock_ledger WHERE f_order_id=%1").arg(o.id)),
                 QStringLiteral("服务耗用"));
        // What a served clock used stays used when the bill is voided.
        QVERIFY(voidBill(o.id, QStringLiteral("误开")).ok());
        QCOMPARE(stockOf(QStringLiteral("精油")), 49.5);
        checkLedger();
    }

    // The oil starts at 50. For receipts, losses and gains qty is the amount moved, so 12 received
    // makes 62. For a count it is the amount found, so 47 becomes the stock itself.
    void documentsMoveStock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("stock");
        QTest::newRow("到货入库") << "receive" << 12.0 << 62.0;
        QTest::newRow("报损") << "loss" << 5.0 << 45.0;
        QTest::newRow("报溢") << "gain" << 3.0 << 53.0;
        QTest::newRow("盘点：少了") << "count" << 47.0 << 47.0;
        QTest::newRow("盘点：多了") << "count" << 55.5 << 55.5;
    }
    void documentsMoveStock()
    {
        QFETCH(QString, kind);
        QFETCH(double, qty);
        QFETCH(double, stock);
        loginAdmin();
        const int oil = productId(QStringLiteral("精油"));
        BillOutcome done;
        QString link;
        int doc = 0;
        if (kind == QStringLiteral("receive")) {
            doc =
                document(QStringLiteral("m_purchase_in"), QStringLiteral("f_no,f_product,f_product_id,f_qty,f_status"),
                         {QStringLiteral("CG1"), QStringLiteral("精油"), oil, qty, QStringLiteral("已下单")});
            done = receiveStock(doc);
            link = QStringLiteral("f_purchase_in_id");
        } else if (kind == QStringLiteral("count")) {
            doc = document(QStringLiteral("m_stock_check"),
                           QStringLiteral("f_no,f_product,f_product_id,f_real_qty,f_status"),
                           {QStringLiteral("PD1"), QStringLiteral("精油"), oil, qty, QStringLiteral("已盘点")});
            done = applyStockCount(doc);
            link = QStringLiteral("f_stock_check_id");
        } else {
            // Losses and gains share one table, and both hold a positive quantity; f_direction
            // alone says which way the stock goes.
            doc = document(QStringLiteral("m_stock_loss"),
                           QStringLiteral("f_no,f_product,f_product_id,f_qty,f_direction,f_status"),
                           {QStringLiteral("BS1"), QStringLiteral("精油"), oil, qty,
                            kind == QStringLiteral("gain") ? QStringLiteral("报溢") : QStringLiteral("报损"),
                            QStringLiteral("待审核")});
            done = confirmStockLoss(doc);
            link = QStringLiteral("f_stock_loss_id");
        }
        QVERIFY2(done.ok(), qPrintable(done.text));
        QCOMPARE(stockOf(QStringLiteral("精油")), stock);
        // Exactly one row may carry this document's id in the column for its kind.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger WHERE %1=%2 AND f_product_id=%3")
                              .arg(link)
                              .arg(doc)
                              .arg(oil)),
                 1);
        checkLedger();
        // A document books once.
        const QString before = snapshot();
        const BillOutcome again = kind == QStringLiteral("receive") ? receiveStock(doc)
                                  : kind == QStringLiteral("count") ? applyStockCount(doc)
                                                                    : confirmStockLoss(doc);
        // The stock alone would not show a count booked twice, as setting it to 47 again changes
        // nothing; the refusal and the snapshot do.
        QCOMPARE(again.kind, BillOutcome::Refused);
        QCOMPARE(snapshot(), before);
        QCOMPARE(stockOf(QStringLiteral("精油")), stock);
    }

    // Each row has one thing wrong. The cashier's quantities are fine, so only the missing right
    // can refuse them, and the 60 lost is more than the 50 in stock.
    void badDocumentsAndRightsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("linked");
        QTest::newRow("a cashier's loss") << "loss" << false << 2.0 << true;
        QTest::newRow("a cashier's count") << "count" << false << 40.0 << true;
        QTest::newRow("a negative receipt") << "receive" << true << -5.0 << true;
        QTest::newRow("a negative loss") << "loss" << true << -5.0 << true;
        QTest::newRow("a negative count") << "count" << true << -1.0 << true;
        QTest::newRow("a loss above the stock") << "loss" << true << 60.0 << true;
        QTest::newRow("a product typed, not picked") << "receive" << true << 5.0 << false;
    }
    void badDocumentsAndRightsAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, admin);
        QFETCH(double, qty);
        QFETCH(bool, linked);
        if (admin)
            loginAdmin();
        // Left unlinked, the document still names the product but has NULL for its id, and the
        // name alone must not be enough.
        const QVariant oil = linked ? QVariant(productId(QStringLiteral("精油"))) : QVariant();
        int doc = 0;
        if (kind == QStringLiteral("receive"))
            doc =
                document(QStringLiteral("m_purchase_in"), QStringLiteral("f_no,f_product,f_product_id,f_qty,f_status"),
                         {QStringLiteral("CG1"), QStringLiteral("精油"), oil, qty, QStringLiteral("已下单")});
        else if (kind == QStringLiteral("count"))
            doc = document(QStringLiteral("m_stock_check"), QStringLiteral("f_no,f_product,f_product_id,f_real_qty"),
                           {QStringLiteral("PD1"), QStringLiteral("精油"), oil, qty});
        else
            doc = document(QStringLiteral("m_stock_loss"), QStringLiteral("f_no,f_product,f_product_id,f_qty,f_status"),
                           {QStringLiteral("BS1"), QStringLiteral("精油"), oil, qty, QStringLiteral("待审核")});
        // The ledger's quantities are added to the snapshot, so a row written by a refused
        // document would show as well.
        const QString before = snapshot() + scalar(QStringLiteral("SELECT group_concat(f_qty) FROM m_stock_ledger"));
        const BillOutcome o = kind == QStringLiteral("receive") ? receiveStock(doc)
                              : kind == QStringLiteral("count") ? applyStockCount(doc)
                                                                : confirmStockLoss(doc);
        QCOMPARE(o.kind, BillOutcome::Refused);
        QVERIFY(!o.text.isEmpty());
        QCOMPARE(snapshot() + scalar(QStringLiteral("SELECT group_concat(f_qty) FROM m_stock_ledger")), before);
        QCOMPARE(stockOf(QStringLiteral("精油")), 50.0);
    }

    void stockIsItsLedgerAfterRandomWork()
    {
        loginAdmin();
        // The fixed seed gives the same steps on each run, so a failure can be repeated.
        QRandomGenerator random(20260120);
        QList<int> bills;
        const int oil = productId(QStringLiteral("精油"));
        for (int step = 0; step < 120; ++step) {
            // Two of the six numbers lead to a sale, so that there are bills left to void and
            // refund. The outcomes of the other steps are ignored, since a refusal is as good as a
            // booking as long as the ledger still agrees at the end.
            switch (random.bounded(6)) {
            case 0:
            case 1: {
                const int bill = openProducts(random.bounded(4), random.bounded(3));
                // Only paid bills are kept. One refused for short stock stays open and is not
                // picked later.
                if (bill > 0 && cashCheckout(bill).ok())
                    bills << bill;
                break;
            }
            case 2:
                // takeAt also removes the bill from the list, so a voided one is not chosen again.
                if (!bills.isEmpty())
                    voidBill(bills.takeAt(random.bounded(bills.size())), QStringLiteral("随机作废"));
                break;
            case 3:
                if (!bills.isEmpty()) {
                    const Bill b = loadBill(bills.at(random.bounded(bills.size())));
                    // The bill stays in the list and may be drawn again, so the same line can be
                    // asked to be refunded twice. Products are added before the service, so the
                    // first line is a product if the bill has one.
                    refundBill(b.header.id, QStringLiteral("随机退款"), {b.lines.first().id});
                }
                break;
            case 4:
                receiveStock(document(QStringLiteral("m_purchase_in"),
                                      QStringLiteral("f_no,f_product,f_product_id,f_qty,f_status"),
                                      {QStringLiteral("CG%1").arg(step), QStringLiteral("精油"), oil,
                                       random.bounded(10), QStringLiteral("已下单")}));
                break;
            default:
                // Sets the oil to anything from 0 to 59, whatever the sales before it left, so
                // later sales may run short.
                applyStockCount(
                    document(QStringLiteral("m_stock_check"), QStringLiteral("f_no,f_product,f_product_id,f_real_qty"),
                             {QStringLiteral("PD%1").arg(step), QStringLiteral("精油"), oil, random.bounded(60)}));
            }
        }
        // Makes sure enough was really booked; with most steps refused, the final check would
        // prove little.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger")) > 60);
        checkLedger();
    }
};

QTEST_GUILESS_MAIN(TestStockLedger)
#include "test_stockledger.moc"
