// Numbers no keyboard gives but a caller of the bill operations may pass (not a number, endless): each is refused
// with nothing stored, so that no line, bill or payment is worth a figure nobody typed.
#include "tests/billfixture.h"

#include "engine/bill/billaudit.h"

#include <limits>
#include <memory>

using namespace billtest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TestRedteam2Numbers : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // Opens a bill with a single service line and gives its id, or 0 when the opening was refused.
    // Callers check for an id above 0 first, so a failed setup isn't mistaken for a refusal under
    // test.
    int footBill()
    {
        const BillOutcome o = openBill(visit({service(QStringLiteral("足疗"), QStringLiteral("王芳"))}));
        return o.ok() ? o.id : 0;
    }

private slots:
    // Qt Test runs init and cleanup around each data row, so a bill opened for one row is gone
    // before the next.
    void init() { shop = std::make_unique<Shop>(); }
    void cleanup() { shop.reset(); }

    void strangeLineFiguresAreRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("value");
        QTest::newRow("price not a number") << QStringLiteral("price") << kNaN;
        QTest::newRow("price endless") << QStringLiteral("price") << kInf;
        QTest::newRow("discount not a number") << QStringLiteral("discount") << kNaN;
        QTest::newRow("discount endless") << QStringLiteral("discount") << kInf;
        QTest::newRow("quantity not a number") << QStringLiteral("qty") << kNaN;
        QTest::newRow("quantity endless") << QStringLiteral("qty") << kInf;
    }
    void strangeLineFiguresAreRefused()
    {
        QFETCH(QString, what);
        QFETCH(double, value);
        const int bill = footBill();
        QVERIFY(bill > 0);
        LineInput line = product(QStringLiteral("精油"));
        // One figure is made strange per row and the others keep what product() gave them. The
        // discount comes with a reason, so that a missing reason can't be what gets the line
        // refused.
        if (what == QStringLiteral("price"))
            line.price = value;
        else if (what == QStringLiteral("discount"))
            line.discount = value, line.discountReason = QStringLiteral("熟客");
        else
            line.qty = value;
        // Taken after the bill is opened, so the later comparison shows only what the refused
        // calls did.
        const QString before = snapshot();
        QVERIFY(!lineRefusal(line, bill).isEmpty());
        QCOMPARE(int(addLine(bill, line).kind), int(BillOutcome::Refused));
        const int first = loadBill(bill).lines.first().id;
        // The same figures go onto the line already stored, since changing a line is another way
        // in than adding one.
        LineInput changed = service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        changed.price = line.price;
        changed.discount = line.discount;
        changed.discountReason = line.discountReason;
        changed.qty = line.qty;
        QCOMPARE(int(changeLine(first, changed).kind), int(BillOutcome::Refused));
        QCOMPARE(snapshot(), before);
        // The service line alone makes 128; a strange product line let in or a changed service
        // line would show here.
        QCOMPARE(loadBill(bill).header.total, 128.0);
    }

    void strangeBillFiguresAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("not a number") << kNaN;
        QTest::newRow("endless") << kInf;
    }
    void strangeBillFiguresAreRefused()
    {
        QFETCH(double, value);
        const int bill = footBill();
        QVERIFY(bill > 0);
        const QString before = snapshot();
        QCOMPARE(int(setBillDiscount(bill, value, QStringLiteral("熟客")).kind), int(BillOutcome::Refused));
        // This call takes a bare quantity instead of a LineInput, so it needs its own check
        // against the same values.
        QCOMPARE(int(changeLineQty(loadBill(bill).lines.first().id, value).kind), int(BillOutcome::Refused));
        QCOMPARE(snapshot(), before);
        QCOMPARE(loadBill(bill).header.total, 128.0);
        QVERIFY(billFaults().isEmpty());
    }
    // What such a figure became once stored (SQLite keeps it as no value) is told by the bills' checker.
    void checkerTellsALineWithoutAFigure_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("price") << QStringLiteral("f_price");
        QTest::newRow("discount") << QStringLiteral("f_discount");
        QTest::newRow("amount") << QStringLiteral("f_amount");
        QTest::newRow("quantity") << QStringLiteral("f_qty");
    }
    void checkerTellsALineWithoutAFigure()
    {
        QFETCH(QString, column);
        const int bill = footBill();
        QVERIFY(bill > 0);
        QVERIFY(addLine(bill, product(QStringLiteral("精油"))).ok());
        // The checker must be silent before the column is emptied; otherwise the fault expected
        // below could come from something else.
        QVERIFY(billFaults().isEmpty());
        const int line = loadBill(bill).lines.last().id;
        // Written by direct SQL because the bill operations refuse such figures. The column name
        // is put into the text, as SQL can't bind a name as a parameter.
        QVERIFY(execSql(QStringLiteral("UPDATE m_order_lines SET %1=NULL WHERE id=%2").arg(column).arg(line)));
        QVERIFY2(!billFaults().isEmpty(), qPrintable(column));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRedteam2Numbers)
#include "test_redteam2_numbers.moc"
