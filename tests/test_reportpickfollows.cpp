// The report centre's technician choice follows staff saved while the report stays chosen: a technician added
// is offered, one renamed shows the new name, one deleted goes, and the choice made stays while it is offered.
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/testutil.h"
#include "ui/reports/reportpage.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// The second report's pick lists staff by id after 全部技师, so the expected lists below have a fixed
// order. The first report has no pick and is there to be switched away from.
const char *fixture = R"({
  "app": {"id": "rf", "name": "报表选择跟随"},
  "modules": [{"id": "staff", "name": "员工", "fields": [{"k": "name"}, {"k": "job_no"}]}],
  "reports": [
    {"n": "全店", "sql": "SELECT 1 AS 数量"},
    {"n": "技师业绩", "sql": "SELECT f_name AS 技师 FROM m_staff WHERE :tech=0 OR id=:tech ORDER BY id",
     "pick": {"k": "tech", "n": "技师", "all": "全部技师", "sql": "SELECT id, f_name FROM m_staff ORDER BY id"}}
  ]
})";

// The texts of all entries in box order, so that one comparison covers additions, removals, names
// and order.
QStringList offered(const QComboBox *box)
{
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

} // namespace

class TestReportPickFollows : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        // init() runs before each data row, so the change made by one row is never seen by the
        // next.
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // 王芳 gets id 1 and 李静 id 2; the rename and the deletion below rely on that 2.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_staff(f_name,f_job_no) VALUES('王芳','YG1'),('李静','YG2')")));
    }
    void cleanup() { testutil::closeDatabase(); }

    void choicesFollowStaffSaved_data()
    {
        // change selects the branch taken in the test, expected is the whole list afterwards, and
        // stillChosen is the text that must then be current.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("stillChosen");
        QTest::newRow("added") << "add"
                               << QStringList{QStringLiteral("全部技师"), QStringLiteral("王芳"),
                                              QStringLiteral("李静"), QStringLiteral("黄志强")}
                               << QStringLiteral("李静");
        // The choice belongs to the person and not to the text: 李静 was chosen, and the same record
        // under its new name stays chosen.
        QTest::newRow("renamed") << "rename"
                                 << QStringList{QStringLiteral("全部技师"), QStringLiteral("王芳"),
                                                QStringLiteral("李静雯")}
                                 << QStringLiteral("李静雯");
        // The chosen technician is gone, so the choice falls back to the first entry, which stands
        // for all.
        QTest::newRow("deleted") << "delete" << QStringList{QStringLiteral("全部技师"), QStringLiteral("王芳")}
                                 << QStringLiteral("全部技师");
    }
    void choicesFollowStaffSaved()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        QFETCH(QString, stillChosen);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        ReportPage page(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 10000);
        auto *box = page.findChild<QComboBox *>(QStringLiteral("reportPick"));
        QVERIFY(box);
        page.findChild<QListWidget *>(QStringLiteral("reportList"))->setCurrentRow(1);
        QCOMPARE(offered(box),
                 (QStringList{QStringLiteral("全部技师"), QStringLiteral("王芳"), QStringLiteral("李静")}));
        // Index 2 is 李静, after 全部技师 and 王芳. This is the record that two of the three changes
        // touch.
        box->setCurrentIndex(2);

        const QJsonObject staff = findModule(QStringLiteral("staff"));
        // The number after the values is the record id: 0 adds a record, 2 changes that one. An
        // empty string returned means that it was saved.
        if (change == QStringLiteral("add"))
            QCOMPARE(saveRecordLogged(staff,
                                      {{QStringLiteral("name"), QStringLiteral("黄志强")},
                                       {QStringLiteral("job_no"), QStringLiteral("YG3")}},
                                      0, QStringLiteral("新增记录"), QStringLiteral("员工 黄志强")),
                     QString());
        else if (change == QStringLiteral("rename"))
            QCOMPARE(saveRecordLogged(staff,
                                      {{QStringLiteral("name"), QStringLiteral("李静雯")},
                                       {QStringLiteral("job_no"), QStringLiteral("YG2")}},
                                      2, QStringLiteral("修改记录"), QStringLiteral("员工 李静雯")),
                     QString());
        else
            QVERIFY(deleteRecordLogged(staff, 2, QStringLiteral("员工 李静")).ok());
        // The report is not selected again and the page is not told of the change. The comparison
        // is repeated while events are processed, for up to five seconds, so the box may follow a
        // little later.
        QTRY_COMPARE_WITH_TIMEOUT(offered(box), expected, 5000);
        // Checked only once the list has its final content, as the choice could still move while
        // the entries are being replaced.
        QCOMPARE(box->currentText(), stillChosen);
    }
};

QTEST_MAIN(TestReportPickFollows)
#include "test_reportpickfollows.moc"
