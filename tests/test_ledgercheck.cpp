// The data tab's 核对台账 on real widgets: it says the ledgers agree, and names the product, member or line whose
// stored figure differs from its rows.
#include "engine/base/sql.h"
#include "engine/bill/ledgercheck.h"
#include "tests/testutil.h"
#include "ui/settings/datatab.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testutil::ModalAnswerer;

// Starts each data row from the shipped schema with one product and one member whose stock and
// points are 0, changes stored figures by plain SQL, then presses the tab's check button and reads
// the message box. The same state is also put to ledgerProblems(), so the button and the engine
// have to agree.
class TestLedgerCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // What the button shows, the dialog answered.
    QString checked()
    {
        DataTab tab(nullptr);
        ModalAnswerer answers;
        answers.accept();
        // The answerer has to exist before the click, since a modal box would otherwise hold the
        // test inside this call. With no box shown the result is an empty string, which contains
        // none of the expected texts.
        tab.findChild<QPushButton *>(QStringLiteral("checkLedgers"))->click();
        return answers.seen.isEmpty() ? QString() : answers.seen.first().text;
    }

private slots:
    void init()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_stock) VALUES('SP1','精油',0)"));
        execSql(
            QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_points) VALUES('HY1','张美玲','1',0)"));
    }
    void cleanup()
    {
        testutil::closeDatabase();
        dir.reset();
    }

    void namesWhatDiffers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        QTest::newRow("all agree") << QString() << "一致";
        QTest::newRow("a stock moved without its row") << "UPDATE m_products SET f_stock=5"
                                                       << "精油：库存 5，台账 0";
        QTest::newRow("points without their row") << "UPDATE m_customers SET f_points=30"
                                                  << "张美玲（HY1）：积分 30";
        // The order line is the first in its table and so gets id 1, the id that f_line_id names
        // in the commission row.
        QTest::newRow("a voided line still paying")
            << "INSERT INTO m_order_lines(f_order_id,f_order_no,f_item,f_state) VALUES(1,'D1','足疗','已作废');"
               "INSERT INTO m_tech_comm(f_name,f_commission,f_order_id,f_line_id) VALUES('王芳',12.8,1,1)"
            << "D1 足疗 已作废或退款，提成仍有 12.8";
    }
    void namesWhatDiffers()
    {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        // Statements are run singly; no literal in the data holds a semicolon, so the split is
        // exact. An empty sql yields no parts and leaves the figures in agreement.
        for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY(execSql(statement));
        const QString text = checked();
        QVERIFY2(text.contains(named), qPrintable(text));
        // The problem list must be empty for the untouched data and for no other row.
        QCOMPARE(ledgerProblems().isEmpty(), sql.isEmpty());
    }
};

QTEST_MAIN(TestLedgerCheck)
#include "test_ledgercheck.moc"
