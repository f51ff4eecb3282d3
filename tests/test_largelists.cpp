// A list over a large table never searches on the window's thread: any keyword's page, count and sums come
// from a worker, the rows shown staying until the page arrives, and they are those of the plain statements.
#include "engine/base/sql.h"
#include "tests/modulefixture.h"
#include "tests/testutil.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <climits>

using namespace fixture;

// Fills an order table with 24000 rows in a fresh database, drives the orders page through its
// real search box, filter and buttons, and holds what it shows against SQL run directly on the
// same rows. The search test looks at the page twice: straight after the click, while the work
// must still be pending, and again once the busy flags have dropped. The two progress tests set
// the display delay to INT_MAX, so a dialog that waits for the delay cannot appear in time. That
// delay and the file dialog hook outlive a test function, so they are put back by hand.
class TestLargeLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<FixtureDatabase> database;

    static void fillLargeOrders()
    {
        // The counter i decides all that varies. Every seventh row is a 张三丰, which makes 3428
        // rows, and with the 现金 filter, which needs an even i as well, 1714. DJ00 begins the 9999
        // numbers up to DJ009999, DJ00012 the ten from DJ000120 to DJ000129. 23999 leaves 3 when
        // divided by 7, so that row is a 客户.
        QVERIFY(execSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<24000) "
            "INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
            "SELECT printf('DJ%06d',i),'2024-05-01',CASE WHEN i%7=0 THEN '张三丰'||i ELSE '客户'||i END,i%50+0.5,1,"
            "CASE WHEN i%2=0 THEN '现金' ELSE '微信' END,'待付款' FROM n")));
    }

private slots:
    void init() { database = std::make_unique<FixtureDatabase>(); }
    void cleanup() { database.reset(); }

    void everyKeywordSearchesOnAWorker_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("payType");
        QTest::newRow("many rows hold it") << QStringLiteral("张三丰") << QString();
        QTest::newRow("many rows, with a filter") << QStringLiteral("张三丰") << QStringLiteral("现金");
        QTest::newRow("an order-number prefix") << QStringLiteral("DJ00") << QString();
        QTest::newRow("few rows, all old") << QStringLiteral("DJ00012") << QString();
        QTest::newRow("one row") << QStringLiteral("客户23999") << QString();
        QTest::newRow("none") << QStringLiteral("无此客户") << QString();
    }
    void everyKeywordSearchesOnAWorker()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, payType);
        fillLargeOrders();
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // An empty payType leaves the filter as the page set it, and the SQL below then adds no
        // condition for it either.
        if (!payType.isEmpty())
            page.findChild<QComboBox *>(QStringLiteral("statusFilter"))->setCurrentText(payType);
        const QString firstBefore = testutil::cellText(grid(&page), 0, 0);
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(keyword);
        button(&page, QStringLiteral("查询"))->click();
        auto *badge = page.findChild<QLabel *>(QStringLiteral("badge"));
        // No event loop has run since the click, so a worker's answer cannot have been delivered
        // yet. A search made inside click() would already have changed the row compared next.
        QVERIFY(badge->property("busy").toBool());
        QCOMPARE(testutil::cellText(grid(&page), 0, 0), firstBefore);
        // The count badge and the sum label carry busy flags of their own, so both must drop
        // before any text is read. The macro keeps events running while it waits, which lets the
        // worker's results reach the page.
        QTRY_VERIFY_WITH_TIMEOUT(
            !badge->property("busy").toBool() &&
                !page.findChildren<QLabel *>(QStringLiteral("kpiLabel")).value(0)->property("busy").toBool(),
            10000);
        // One arg() call fills both places marked %1, so the number and the member are tested for
        // the same keyword.
        QString where =
            QStringLiteral(" FROM m_orders WHERE (f_no LIKE %1 ESCAPE '\\' OR f_member LIKE %1 ESCAPE '\\')")
                .arg(q(likeContains(keyword)));
        if (!payType.isEmpty())
            where += QStringLiteral(" AND f_pay_type=") + q(payType);
        const int expected = countSql(QStringLiteral("SELECT COUNT(*)") + where);
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected));
        // TOTAL gives 0.0 where SUM would give NULL, so the keyword that matches nothing expects
        // 0.00. Only the start is compared, as the label may go on after the amount.
        QVERIFY2(sumText(&page).startsWith(
                     QStringLiteral("金额合计: ¥ ") +
                     QString::number(toNum(scalar(QStringLiteral("SELECT TOTAL(f_amount)") + where)), 'f', 2)),
                 qPrintable(sumText(&page)));
        QStringList shown, plain;
        for (int r = 0; r < testutil::rowCount(grid(&page)); ++r)
            shown.append(testutil::cellText(grid(&page), r, 0));
        // Newest first and at most 60 rows: for DJ00 that is DJ009999 down to DJ009940, for
        // DJ00012 all ten.
        for (const QJsonObject &row :
             queryRows(QStringLiteral("SELECT f_no") + where + QStringLiteral(" ORDER BY id DESC LIMIT 60")))
            plain.append(S(row.value(QStringLiteral("f_no"))));
        QCOMPARE(shown, plain);
    }

    // However long the usual delay, an export or import of many rows shows its progress as it begins.
    void longWorkShowsItsDialogAtOnce_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("export") << QStringLiteral("导出");
        QTest::newRow("import") << QStringLiteral("导入");
    }
    void longWorkShowsItsDialogAtOnce()
    {
        QFETCH(QString, buttonText);
        fillLargeOrders();
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("orders.csv"));
        if (buttonText == QStringLiteral("导入")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes("单号,单据日期,客户/会员,金额,支付方式,状态\n");
            for (int i = 0; i < 3000; ++i)
                bytes += QStringLiteral("IM%1,2024-05-02,客户,%2,现金,已结账\n").arg(i).arg(i % 90).toUtf8();
            // The file is closed, and so flushed, when f leaves this block, before the import
            // opens it.
            f.write(bytes);
        }
        setFileDialogHook([path](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        setProgressDelay(INT_MAX);
        bool shown = false;
        QTimer watch;
        // The timer can fire only while the click's own work lets events through. Nothing waits
        // between the click and the check of shown, so the dialog has to be seen during the work
        // itself.
        watch.setInterval(1);
        connect(&watch, &QTimer::timeout, this, [&shown] {
            const auto dialogs = QApplication::topLevelWidgets();
            for (QWidget *w : dialogs)
                shown = shown || (w->objectName() == QStringLiteral("workProgress") && w->isVisible());
        });
        watch.start();
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        button(&page, buttonText)->click();
        // Put back before the checks, because a failing QVERIFY leaves the function at once and
        // the next test would inherit both settings.
        setProgressDelay(500);
        setFileDialogHook({});
        QVERIFY(shown);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(!answerer.seen.first().unexpected);
    }

    // The building of a large table's structures at start-up shows its progress as it begins.
    void theStartBuildShowsItsDialogAtOnce()
    {
        setProgressDelay(INT_MAX);
        // Kept in a named variable so that it lives until the widgets have been scanned; a
        // temporary would be gone at the end of this statement. No events are run, so the dialog
        // must be visible by the time the call returns.
        const WorkProgress progress = progressDisplay()(QStringLiteral("正在启动"), QStringLiteral("正在建立索引…"));
        bool shown = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown = shown || (w->objectName() == QStringLiteral("workProgress") && w->isVisible());
        setProgressDelay(500);
        QVERIFY(shown);
    }
};

QTEST_MAIN(TestLargeLists)
#include "test_largelists.moc"
