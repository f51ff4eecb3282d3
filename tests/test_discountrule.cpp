// A discount typed by hand needs its reason, and above the shop's limit an administrator; on a line and on the
// whole bill alike, nothing stored when refused.
#include "engine/base/config.h"
#include "engine/bill/bill.h"
#include "engine/bill/discountrule.h"
#include "tests/billfixture.h"

#include <QtTest>

using namespace billtest;

// Checks the rule for hand-typed discounts by sending the same discount, reason and user through
// addLine and setBillDiscount on a freshly opened bill. Each data row gives the shop's limit in
// percent, who is logged in and the message expected, where an empty message means both calls must
// succeed. On a refusal the stored lines and the bill's own discount are compared with their state
// before the attempts.
class TestDiscountRule : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        seedShop();
    }
    void cleanup()
    {
        testutil::closeDatabase();
        // The directory goes only after the database file in it has been closed.
        dir.reset();
    }

    void limitForCashiers_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // The limit is inclusive: 20% of the 128 bill is 25.60, so 25.60 passes and one cent more,
        // in the next row, is refused.
        QTest::newRow("within the limit") << "20" << false << 25.6 << "老顾客" << QString();
        QTest::newRow("above the limit") << "20" << false << 25.61 << "老顾客"
                                         << "优惠 ¥25.61 超过金额的 20%（¥25.60），需由管理员操作";
        QTest::newRow("administrator above it") << "20" << true << 60.0 << "店长批准" << QString();
        QTest::newRow("no limit set") << "0" << false << 100.0 << "活动" << QString();
        // Neither an administrator nor a limit of 0 lifts the need for a reason, and a reason of
        // spaces counts as none.
        QTest::newRow("no reason") << "0" << true << 10.0 << "  "
                                   << "请填写优惠原因";
    }
    void limitForCashiers()
    {
        QFETCH(QString, limit);
        QFETCH(bool, admin);
        QFETCH(double, discount);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        setCfg(QStringLiteral("discount_admin_limit"), limit);
        if (admin)
            testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        else
            testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        OpenBillInput open;
        open.member = QStringLiteral("张美玲");
        open.lines << service(QStringLiteral("足疗"), QString());
        const BillOutcome opened = openBill(open);
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        // Count and sum in one string, so that an added line and a changed amount both show up in
        // a single comparison.
        const QString before = scalar(QStringLiteral("SELECT COUNT(*)||'/'||SUM(f_amount) FROM m_order_lines"));
        // On a new line.
        LineInput line = service(QStringLiteral("足疗"), QString());
        line.discount = discount;
        line.discountReason = reason;
        const BillOutcome added = addLine(opened.id, line);
        QCOMPARE(added.ok() ? QString() : added.text, message);
        // On the whole bill (its lines are 128 before the new one).
        const BillOutcome whole = setBillDiscount(opened.id, discount, reason);
        if (message.isEmpty()) {
            QVERIFY2(whole.ok(), qPrintable(whole.text));
        } else {
            QCOMPARE(whole.text, message);
            // Checked after both refusals, so one snapshot covers the line and the whole bill.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*)||'/'||SUM(f_amount) FROM m_order_lines")), before);
            QCOMPARE(scalar(QStringLiteral("SELECT COALESCE(f_discount,0) FROM m_orders")), QStringLiteral("0"));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestDiscountRule)
#include "test_discountrule.moc"
