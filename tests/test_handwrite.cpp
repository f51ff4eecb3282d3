// Modules whose rows are an administrator's to write by hand (what a times card holds, what commission is
// paid at): for anyone else the page refuses 新增, 导入 and 删除 before anything is asked, and the form shows
// the record without letting it change; a commission line's 结算状态 alone is held, its remark stays open.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/gridutil.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString kAdmin = QStringLiteral("管理员");
const QString kCashier = QStringLiteral("收银员");

void logInAs(const QString &role)
{
    if (role == kAdmin)
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), kAdmin);
    else
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), kCashier);
}

// One stored row of each module, a times card that has paid once among them.
int storedRow(const QString &moduleId)
{
    if (moduleId == QStringLiteral("fx_times_card")) {
        execSql(
            QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_end_date,"
                           "f_status,f_service) VALUES('CK001','张三','足疗10次',10,1,9,'2026-05-01','有效','足疗')"));
    } else if (moduleId == QStringLiteral("commission_rule")) {
        execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) "
                               "VALUES('轮钟','轮钟提成',10,0,'启用')"));
    } else {
        execSql(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_item,f_amount,f_rate,f_commission,f_settle,"
                               "f_clock_type) VALUES('2026-06-01','T1','足疗',200,10,20,'未结算','轮钟')"));
    }
    return countSql(QStringLiteral("SELECT MAX(id) FROM m_%1").arg(moduleId));
}

bool locked(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->isReadOnly();
    if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        return text->isReadOnly() || !text->isEnabled();
    return !editor->isEnabled();
}

} // namespace

class TestHandWrite : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;

private slots:
    void initTestCase() { testutil::useShippedSchema(); }
    void init()
    {
        dir = new QTemporaryDir();
        testutil::openDatabase(*dir);
        logInAs(kAdmin);
    }
    void cleanup()
    {
        setFileDialogHook(nullptr);
        testutil::closeDatabase();
        delete dir;
    }

    // For a cashier the page says no before a form opens, a file is chosen or a deletion is asked; an
    // administrator gets the form, the file dialog and the question.
    void pageRefusesUpFront_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("role");
        for (const QString &m : {QStringLiteral("fx_times_card"), QStringLiteral("commission_rule")}) {
            for (const QString &role : {kAdmin, kCashier})
                QTest::newRow(qPrintable(m + QLatin1Char('/') + role)) << m << role;
        }
        QTest::newRow("tech_comm/收银员") << QStringLiteral("tech_comm") << kCashier;
    }
    void pageRefusesUpFront()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, role);
        const bool admin = role == kAdmin;
        // An unused row, so that nothing but the role stands in the way of deleting it.
        if (moduleId == QStringLiteral("fx_times_card"))
            execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_card_name,f_total,f_used,f_left) "
                                   "VALUES('CK002','卡',5,0,5)"));
        else
            storedRow(moduleId);
        logInAs(role);
        const QJsonObject module = findModule(moduleId);
        int filesAsked = 0;
        setFileDialogHook([&filesAsked](FileDialogKind, const QString &, const QString &, const QString &) {
            ++filesAsked;
            return QString();
        });
        ModulePage page(module, nullptr);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        QVERIFY(grid && testutil::rowCount(grid) == 1);
        testutil::setCurrentCell(grid, 0, 0);
        testutil::ModalAnswerer answerer;
        answerer.reject(); // the form, or the refusal
        answerer.reject(); // the question, or the refusal
        testutil::buttonWithText(&page, QStringLiteral("＋ 新增"))->click();
        page.delRec();
        page.importCsv();
        if (admin) {
            QCOMPARE(answerer.seen.size(), 2);
            QCOMPARE(answerer.seen.at(1).title, QStringLiteral("确认删除"));
            QCOMPARE(filesAsked, 1);
        } else {
            const QString refusal = handWriteRefusal(module, 0);
            QVERIFY(!refusal.isEmpty());
            QCOMPARE(answerer.seen.size(), 3);
            QCOMPARE(answerer.seen.at(0).title, QStringLiteral("不能新增"));
            QCOMPARE(answerer.seen.at(0).text, refusal);
            // A commission line's remark is the desk's: the page refuses the role before it would ask.
            QCOMPARE(answerer.seen.at(1).title,
                     moduleId == QStringLiteral("tech_comm") ? QStringLiteral("权限不足") : QStringLiteral("不能删除"));
            QCOMPARE(answerer.seen.last().title, QStringLiteral("不能导入"));
            QCOMPARE(answerer.seen.last().text, refusal);
            QCOMPARE(filesAsked, 0);
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(moduleId)), 1);
        }
    }

    // The form of a stored row as each role sees it: which editors take input, and whether 保  存 does.
    void formShowsWhatTheRoleMayWrite_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("open");   // editors that take input
        QTest::addColumn<QStringList>("closed"); // editors that do not
        QTest::addColumn<bool>("saves");
        QTest::newRow("rule, cashier") << QStringLiteral("commission_rule") << kCashier << QStringList()
                                       << QStringList{QStringLiteral("rate"), QStringLiteral("status"),
                                                      QStringLiteral("remark")}
                                       << false;
        QTest::newRow("rule, administrator")
            << QStringLiteral("commission_rule") << kAdmin
            << QStringList{QStringLiteral("rate"), QStringLiteral("status"), QStringLiteral("remark")} << QStringList()
            << true;
        QTest::newRow("card, cashier") << QStringLiteral("fx_times_card") << kCashier << QStringList()
                                       << QStringList{QStringLiteral("end_date"), QStringLiteral("card_name"),
                                                      QStringLiteral("remark")}
                                       << false;
        // A card that has paid: its date is the administrator's still, what it paid for nobody's.
        QTest::newRow("used card, administrator")
            << QStringLiteral("fx_times_card") << kAdmin
            << QStringList{QStringLiteral("end_date"), QStringLiteral("card_name"), QStringLiteral("remark")}
            << QStringList{QStringLiteral("total"), QStringLiteral("service")} << true;
        QTest::newRow("commission line, cashier")
            << QStringLiteral("tech_comm") << kCashier << QStringList{QStringLiteral("remark")}
            << QStringList{QStringLiteral("settle"), QStringLiteral("commission")} << true;
        QTest::newRow("commission line, administrator")
            << QStringLiteral("tech_comm") << kAdmin << QStringList{QStringLiteral("settle"), QStringLiteral("remark")}
            << QStringList{QStringLiteral("commission")} << true;
    }
    void formShowsWhatTheRoleMayWrite()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, role);
        QFETCH(QStringList, open);
        QFETCH(QStringList, closed);
        QFETCH(bool, saves);
        const int id = storedRow(moduleId);
        logInAs(role);
        FormDialog form(findModule(moduleId), id, nullptr);
        for (const QString &key : open) {
            auto *editor = form.findChild<QWidget *>(QStringLiteral("edit_") + key);
            QVERIFY2(editor && !locked(editor), qPrintable(key));
        }
        for (const QString &key : closed) {
            auto *editor = form.findChild<QWidget *>(QStringLiteral("edit_") + key);
            QVERIFY2(editor && locked(editor), qPrintable(key));
        }
        QPushButton *save = testutil::buttonWithText(&form, QStringLiteral("保  存"));
        QVERIFY(save);
        QCOMPARE(save->isEnabled(), saves);
    }

    // A cashier's form of a commission line saves the remark and leaves 结算状态 as it was, even when the
    // editor is written to behind the form's back.
    void cashierSavesTheRemarkOnly()
    {
        const int id = storedRow(QStringLiteral("tech_comm"));
        logInAs(kCashier);
        FormDialog form(findModule(QStringLiteral("tech_comm")), id, nullptr);
        auto *settle = form.findChild<QComboBox *>(QStringLiteral("edit_settle"));
        QVERIFY(settle);
        settle->setCurrentText(QStringLiteral("已结算"));
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("保存失败"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_settle FROM m_tech_comm WHERE id=%1").arg(id)),
                 QStringLiteral("未结算"));

        FormDialog again(findModule(QStringLiteral("tech_comm")), id, nullptr);
        auto *remark = again.findChild<QPlainTextEdit *>(QStringLiteral("edit_remark"));
        QVERIFY(remark);
        remark->setPlainText(QStringLiteral("顾客表扬"));
        again.doSave();
        QCOMPARE(again.result(), int(QDialog::Accepted));
        QCOMPARE(scalar(QStringLiteral("SELECT f_remark||'/'||f_settle FROM m_tech_comm WHERE id=%1").arg(id)),
                 QStringLiteral("顾客表扬/未结算"));
    }
};

QTEST_MAIN(TestHandWrite)
#include "test_handwrite.moc"
