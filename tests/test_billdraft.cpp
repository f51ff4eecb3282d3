// The order form's draft of a bill's lines in the engine: tried edits write nothing and show the bill as they
// leave it; a save writes the edits and the header together, and any refusal among them, or a bill changed
// since the form saw it, writes nothing at all.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"
#include "engine/bill/billdraft.h"
#include "engine/bill/billmoney.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <memory>

using namespace billtest;

namespace {

// Builds lists of BillEdit and passes them either to tryBillEdits, which returns the bill as it
// would become, or to saveBillForm, which stores the edits together with the header record. A save
// also takes the BillSeen read earlier, so that a bill changed in between can be recognised. init
// opens one bill with a single 足疗 line of 128 for each test. snapshot() before and after proves
// that a try or a refused save left the data alone.
BillEdit added(const LineInput &line)
{
    // The kind keeps its default, which is treated as adding the line.
    BillEdit e;
    e.line = line;
    return e;
}

BillEdit quantity(int lineId, double qty)
{
    BillEdit e;
    e.kind = BillEdit::Quantity;
    e.lineId = lineId;
    e.value = qty;
    return e;
}

BillEdit discount(double value, const QString &reason)
{
    BillEdit e;
    e.kind = BillEdit::Discount;
    e.value = value;
    e.reason = reason;
    return e;
}

} // namespace

class TestBillDraft : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;
    int bill = 0;

    QJsonObject header() const { return loadRecord(findModule(QStringLiteral("orders")), bill); }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        bill = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))})).id;
    }
    void cleanup() { shop.reset(); }

    void triedEditsWriteNothing()
    {
        const QString before = snapshot();
        const int foot = loadBill(bill).lines.first().id;
        const DraftView view = tryBillEdits(
            bill, {added(product(QStringLiteral("精油"), 2)), quantity(foot, 2), discount(20, QStringLiteral("熟客"))});
        QVERIFY2(view.outcome.ok(), qPrintable(view.outcome.text));
        // 2 × 68 for the oil plus 2 × 128 for the service is 392, less the discount of 20.
        QCOMPARE(view.bill.header.total, 372.0);
        QCOMPARE(view.bill.lines.size(), 2);
        QCOMPARE(view.added.size(), 1);
        // The added line already has an id in the tried bill, and view.added reports it so that a
        // caller can tell new lines from stored ones.
        QCOMPARE(view.added.first(), view.bill.lines.last().id);
        QCOMPARE(view.row.value(QStringLiteral("f_amount")).toVariant().toDouble(), 372.0);
        QCOMPARE(snapshot(), before);
    }

    // The first refusal stops the edits: the try shows the bill as stored, the save writes none of them.
    void oneRefusalWritesNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("stale");
        QTest::newRow("quantity 0") << QStringLiteral("数量必须大于0") << false;
        QTest::newRow("discount above the lines")
            << QStringLiteral("整单优惠（¥999）不能超过明细合计（¥264）") << false;
        QTest::newRow("paid since") << QStringLiteral(
                                           "该单据在别处已收款或状态已变为「已结账」（已收 ¥128），本次修改未保存；"
                                           "请关闭后重新打开再改")
                                    << true;
    }
    void oneRefusalWritesNothing()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, stale);
        // This must be read before the payment below; read afterwards, it would match the paid
        // bill and the save would have nothing to object to.
        const BillSeen seen = billSeen(bill);
        const int foot = loadBill(bill).lines.first().id;
        QList<BillEdit> edits{added(product(QStringLiteral("精油"), 2))};
        // The expected text chooses the bad edit. The stale row gets none, so only the payment
        // made in between can cause its refusal.
        if (refusal.startsWith(QStringLiteral("数量")))
            edits << quantity(foot, 0);
        else if (!stale)
            edits << discount(999, QStringLiteral("试试"));
        if (stale) {
            PayInput in;
            in.billId = bill;
            // 128 settles the bill in full, which moves its status to 已结账.
            in.payments = {Payment{QStringLiteral("微信"), 128, 0}};
            QVERIFY(payBill(in).outcome.ok());
        } else {
            const DraftView view = tryBillEdits(bill, edits);
            QCOMPARE(view.outcome.text, refusal);
            // The oil edit was valid on its own, yet the total is the stored 128 and no added line
            // is reported: one refusal discards the whole try.
            QCOMPARE(view.bill.header.total, 128.0);
            QVERIFY(view.added.isEmpty());
        }
        // Taken after the payment, so the snapshot holds the payment and only the save can make it
        // differ.
        const QString before = snapshot();
        QJsonObject record = header();
        record.insert(QStringLiteral("remark"), QStringLiteral("改过"));
        const BillOutcome saved =
            saveBillForm(bill, edits, seen, findModule(QStringLiteral("orders")), record, QStringLiteral("测试"));
        QCOMPARE(saved.text, refusal);
        QCOMPARE(int(saved.kind), int(BillOutcome::Refused));
        QCOMPARE(snapshot(), before);
    }

    void saveWritesEditsAndHeader()
    {
        const BillSeen seen = billSeen(bill);
        QJsonObject record;
        const QJsonObject stored = header();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            // Stored columns carry an f_ prefix and the form's record doesn't: f_remark becomes
            // remark. Keys without the prefix, such as the id, are left out.
            if (it.key().startsWith(QStringLiteral("f_")))
                record.insert(it.key().mid(2), it.value().toVariant().toString());
        }
        record.insert(QStringLiteral("remark"), QStringLiteral("加精油"));
        const QList<BillEdit> edits{added(product(QStringLiteral("精油"), 2))};
        // The amount comes from the tried bill, so the header is saved with 264, the same figure
        // its lines add up to.
        record.insert(QStringLiteral("amount"),
                      tryBillEdits(bill, edits).row.value(QStringLiteral("f_amount")).toVariant().toString());
        const BillOutcome saved =
            saveBillForm(bill, edits, seen, findModule(QStringLiteral("orders")), record, QStringLiteral("测试"));
        QVERIFY2(saved.ok(), qPrintable(saved.text));
        QCOMPARE(loadBill(bill).header.total, 264.0);
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark FROM m_orders WHERE id=%1").arg(bill)),
                 QStringLiteral("加精油"));
        // The saved lines and header must also pass the engine's own audit of bills.
        QVERIFY2(billFaults().isEmpty(), qPrintable(billFaults().join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestBillDraft)
#include "test_billdraft.moc"
