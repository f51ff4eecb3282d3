// The report centre's choice of one row a report is narrowed to: the monthly statement offers 全部技师 and each
// technician beside the range, runs for the one chosen, and prints and saves with that name in its title; a report
// without a choice shows none.
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "tests/testutil.h"
#include "ui/reports/reportpage.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

using testutil::buttonWithText;

namespace {

// Only the second report has a pick, so the two rows of the list show the choice hidden and shown.
// Its statement reads 0 as everybody, through :tech=0 OR s.id=:tech, and groups by id as well as
// name, which keeps two technicians of one name on separate rows.
const char *fixture = R"({
  "app": {"id": "rk", "name": "报表选择"},
  "modules": [{"id": "staff", "name": "员工", "fields": [{"k": "name"}, {"k": "job_no"}]},
              {"id": "work", "name": "业绩", "fields": [{"k": "staff_id", "t": "num"}, {"k": "amount", "t": "money"}]}],
  "reports": [
    {"n": "全店", "sql": "SELECT 1 AS 数量"},
    {"n": "技师业绩", "sql": "SELECT s.f_name AS 技师, SUM(w.f_amount) AS 业绩 FROM m_work w JOIN m_staff s ON s.id=w.f_staff_id WHERE :tech=0 OR s.id=:tech GROUP BY s.id, s.f_name ORDER BY s.id",
     "pick": {"k": "tech", "n": "技师", "all": "全部技师", "sql": "SELECT id, f_name||'（'||f_job_no||'）' FROM m_staff ORDER BY id"}}
  ]
})";

} // namespace

class TestReportPick : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Keeps the event loop turning until the page stops running, for at most ten seconds. Results
    // may be read only after it.
    static void settle(const ReportPage &page) { QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 10000); }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // In the fresh database these get ids 1, 2 and 3. The first two share a name, so only the
        // job number in the label tells them apart.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_staff(f_name,f_job_no) VALUES('王芳','YG1'),('王芳','YG2'),"
                                       "('李静','YG3')")));
        // Technician 2 has two entries, 40 + 2 = 42, which shows that the report sums them.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_work(f_staff_id,f_amount) VALUES(1,100),(2,40),(2,2),(3,7)")));
        setCfg(QStringLiteral("shop_name"), QStringLiteral("澜庭店"));
    }
    void cleanup()
    {
        // The hook set by the test captures its locals by reference, so it must not outlive that
        // test.
        setFileDialogHook({});
        testutil::closeDatabase();
    }

    void runsForTheOneChosen_data()
    {
        // choice is an index into the box. The entries are ordered by id after the leading 全部技师,
        // so here index 2 is also staff id 2.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("title");
        QTest::newRow("all") << 0 << QString::fromUtf8("王芳 100|王芳 42|李静 7").split(QLatin1Char('|')) << QString();
        QTest::newRow("the second of one name")
            << 2 << QStringList{QStringLiteral("王芳 42")} << QStringLiteral(" · 技师：王芳（YG2）");
        QTest::newRow("another") << 3 << QStringList{QStringLiteral("李静 7")}
                                 << QStringLiteral(" · 技师：李静（YG3）");
    }
    void runsForTheOneChosen()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, rows);
        QFETCH(QString, title);
        // The saved file's notice, and anything unexpected, answered.
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ReportPage page(nullptr);
        settle(page);
        auto *box = page.findChild<QComboBox *>(QStringLiteral("reportPick"));
        QVERIFY(box);
        // The page is never shown, so isVisible() would be false either way; isHidden() tells
        // whether the box itself was hidden.
        QVERIFY(box->isHidden());
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(1);
        QVERIFY(!box->isHidden());
        // Three staff and the entry for all.
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->itemText(0), QStringLiteral("全部技师"));
        QCOMPARE(box->itemText(2), QStringLiteral("王芳（YG2）"));
        box->setCurrentIndex(choice);
        buttonWithText(&page, QStringLiteral("生成报表"))->click();
        settle(page);
        QStringList got;
        for (const QStringList &row : page.resultRows())
            got << row.join(QLatin1Char(' '));
        QCOMPARE(got, rows);

        QString suggested;
        // Stands in for the save dialog: it notes the proposed file name and answers with a path
        // in the test's own directory.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &name, const QString &) {
            suggested = name;
            return dir->filePath(QStringLiteral("statement.pdf"));
        });
        buttonWithText(&page, QStringLiteral("PDF"))->click();
        // Only the start is compared, up to the underscore. For 全部技师 the title is empty, so the
        // underscore must follow the report name directly, which proves that no choice is named.
        QVERIFY2(suggested.startsWith(QStringLiteral("澜庭店 · 技师业绩") + title + QLatin1Char('_')),
                 qPrintable(suggested));
        QVERIFY(QFile(dir->filePath(QStringLiteral("statement.pdf"))).size() > 0);

        // Going back to the report without a pick must hide the box again.
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(0);
        QVERIFY(box->isHidden());
    }
};

QTEST_MAIN(TestReportPick)
#include "test_reportpick.moc"
