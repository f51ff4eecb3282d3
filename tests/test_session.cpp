// An open window after the account changed underneath it: every administrator-only operation asks the
// database, a demoted account is refused, a disabled or deleted one goes back to the login. And the notice
// on the home page while the initial password is still in use.
#include "engine/accounts/accounts.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"
#include "ui/accounts/logindialog.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/prompts.h"

#include <QFrame>
#include <QInputDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using testutil::buttonWithText;
using testutil::ModalAnswerer;

namespace {

// Schema the tests run on: one module, one field, one administrator action. That action would
// overwrite f_x with 'changed', while init() stores 'one', so if it ran despite a refusal the
// difference would show up in state().
const char *fixture = R"({"app": {"id": "se", "name": "会话"},
 "modules": [{"id": "a", "name": "甲", "fields": [{"k": "x", "n": "名称"}],
              "actions": [{"n": "调整", "admin": 1, "sql": "UPDATE m_a SET f_x='changed' WHERE id=:id"}]}]})";

// What an administrator-only operation could change; the login's own log entries aside.
QString state()
{
    // IFNULL matters because || with a NULL operand yields NULL and group_concat skips NULLs, so
    // an account without a role or status would drop out of the snapshot. Login entries are left
    // out of the log count because the test itself logs in again between the two snapshots. Any
    // other new log entry makes them differ.
    return scalar(QStringLiteral("SELECT group_concat(id||f_user||IFNULL(f_role,'')||IFNULL(f_status,'')||f_pwd) FROM "
                                 "sys_users")) +
           QLatin1Char('|') + scalar(QStringLiteral("SELECT group_concat(id||f_x) FROM m_a")) + QLatin1Char('|') +
           scalar(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action NOT IN ('登录系统','登录失败')")) +
           QLatin1Char('|') + cfg(QStringLiteral("seed_v1"));
}

// Builds an answer for the login dialog. The returned function runs later, when the dialog is
// open, so it captures user and password by value. A failing QVERIFY inside it records the failure
// but leaves just the lambda, not the test function.
ModalAnswerer::Action logIn(const QString &user, const QString &password)
{
    return [user, password](QDialog *d) {
        QVERIFY(qobject_cast<LoginDialog *>(d));
        d->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(user);
        d->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(password);
        buttonWithText(d, QStringLiteral("登  录"))->click();
    };
}

ModalAnswerer::Action typeText(const QString &text)
{
    return [text](QDialog *d) {
        auto *input = qobject_cast<QInputDialog *>(d);
        QVERIFY(input);
        input->setTextValue(text);
        input->accept();
    };
}

// Finds main windows through the application rather than through a pointer held by the test,
// because after a new login the window on screen is one the test did not create. cleanup() uses
// the same list to delete whatever is left.
QList<MainWindow *> mainWindows()
{
    QList<MainWindow *> out;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *t : tops)
        if (auto *m = qobject_cast<MainWindow *>(t))
            out << m;
    return out;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        // No id is given here, yet loginAs() below and the SQL in the tests address this account
        // as id 3. That relies on exactly two accounts, such as admin and user, having been
        // created before it.
        execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES('boss','老板',%1,"
                               "'管理员','启用')")
                    .arg(q(hashPassword(QStringLiteral("secret1")))));
        execSql(QStringLiteral("INSERT INTO m_a(f_x) VALUES('one')"));
        testutil::loginAs(3, QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("管理员"));
        // Makes any request for a file a test failure. For the restore row this means the refusal
        // has to come before the user is asked to choose a backup.
        setFileDialogHook([](FileDialogKind, const QString &, const QString &, const QString &) {
            QTest::qFail("no file may be asked for", __FILE__, __LINE__);
            return QString();
        });
    }

    void cleanup()
    {
        setFileDialogHook({});
        // Covers windows made with new, including those opened after a second login. Windows on a
        // test's stack are already gone by now, so they are not deleted twice.
        qDeleteAll(mainWindows());
    }

    void rightsAreCheckedWhenTheOperationRuns_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("confirmFirst");
        QTest::addColumn<QString>("refusal");
        const QList<QPair<QString, QString>> changes{
            {QStringLiteral("disabled"), QStringLiteral("UPDATE sys_users SET f_status='停用' WHERE id=3")},
            {QStringLiteral("demoted"), QStringLiteral("UPDATE sys_users SET f_role='店长' WHERE id=3")},
            {QStringLiteral("deleted"), QStringLiteral("DELETE FROM sys_users WHERE id=3")}};
        struct Op
        {
            const char *name;
            const char *page;
            const char *command;
            bool confirmFirst;
            const char *refusal;
        };
        const Op ops[] = {
            {"delete record", "module", "删除", false, "仅管理员可执行删除操作"},
            {"admin action", "module", "调整", false, "仅管理员可执行【调整】"},
            {"add user", "settings", "＋ 新增用户", false, "仅管理员可管理用户"},
            {"reset password", "settings", "重置密码", false, "仅管理员可管理用户"},
            {"enable/disable", "settings", "启用/停用", false, "仅管理员可管理用户"},
            {"change role", "settings", "修改角色", false, "仅管理员可管理用户"},
            {"delete user", "settings", "删除用户", false, "仅管理员可管理用户"},
            {"clear log", "settings", "清空日志", false, "仅管理员可清空日志"},
            {"restore", "settings", "恢复备份", false, "仅管理员可恢复数据"},
            {"clear demo data", "settings", "清空演示数据", false, "仅管理员可清空演示数据"},
        };
        for (const auto &change : changes) {
            for (const Op &op : ops)
                QTest::addRow("%s, %s", qPrintable(change.first), op.name)
                    << change.second << QString::fromUtf8(op.page) << QString::fromUtf8(op.command) << op.confirmFirst
                    << QString::fromUtf8(op.refusal);
        }
    }

    void rightsAreCheckedWhenTheOperationRuns()
    {
        QFETCH(QString, change);
        QFETCH(QString, page);
        QFETCH(QString, command);
        QFETCH(bool, confirmFirst);
        QFETCH(QString, refusal);
        const bool demoted = change.contains(QStringLiteral("f_role"));

        QPointer<MainWindow> window = new MainWindow;
        window->show();
        // The pages are open before the account changes, as they would be during a working day.
        window->switchPage(1);
        auto *content = window->findChild<QStackedWidget *>(QStringLiteral("content"));
        QWidget *modulePage = content->currentWidget();
        window->switchPage(window->property("reportIdx").toInt() + 1);
        QWidget *settingsPage = content->currentWidget();
        QWidget *target = page == QStringLiteral("module") ? modulePage : settingsPage;
        if (auto *grid = modulePage->findChild<QTableView *>())
            testutil::setCurrentCell(grid, 0, 0);

        QVERIFY(execSql(change));
        const QString before = state();
        ModalAnswerer answerer;
        if (confirmFirst)
            answerer.accept();
        answerer.accept();
        if (!demoted)
            answerer.push(logIn(QStringLiteral("admin"), initialAdminPassword()));
        QPushButton *button = buttonWithText(target, command);
        QVERIFY2(button, qPrintable(command));
        button->click();
        QTRY_VERIFY(answerer.idle());

        const int first = confirmFirst ? 1 : 0;
        QCOMPARE(answerer.seen.size(), first + (demoted ? 1 : 2));
        QCOMPARE(state(), before);
        if (demoted) {
            QCOMPARE(answerer.seen.at(first).title, QStringLiteral("权限不足"));
            QCOMPARE(answerer.seen.at(first).text, refusal);
            QVERIFY(window && window->isVisible());
            return;
        }
        QCOMPARE(answerer.seen.at(first).title, QStringLiteral("登录已失效"));
        QCOMPARE(answerer.seen.at(first).text, QStringLiteral("当前账号已被停用或删除，请重新登录。"));
        QCOMPARE(answerer.seen.at(first + 1).title, QStringLiteral("用户登录 - 会话"));
        // The old window and its pages go; whoever logged in gets a fresh one.
        QTRY_VERIFY(!window);
        const QList<MainWindow *> windows = mainWindows();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        QCOMPARE(CUR_USER().value(QStringLiteral("user")).toString(), QStringLiteral("admin"));
        QCOMPARE(windows.first()->findChild<QLabel *>(QStringLiteral("userChip"))->text(),
                 QStringLiteral("  系统管理员  [管理员]  "));
    }

    // Here the operation is allowed and takes effect, unlike in the test above: the status is
    // stored as disabled, and the session ends because the account disabled is the one logged in.
    void disablingOneselfLogsOutAtOnce()
    {
        QPointer<MainWindow> window = new MainWindow;
        window->show();
        window->switchPage(window->property("reportIdx").toInt() + 1);
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("userTable"));
        // Looks the account up by the id in column 0, so the test does not depend on the order of
        // the rows.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == QStringLiteral("3"))
                table->setCurrentCell(r, 1);
        ModalAnswerer answerer;
        answerer.accept(); // the question
        answerer.accept(); // the session has ended
        answerer.push(logIn(QStringLiteral("admin"), initialAdminPassword()));
        buttonWithText(window, QStringLiteral("启用/停用"))->click();
        QTRY_VERIFY(answerer.idle());
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("停用当前账号"));
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("登录已失效"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM sys_users WHERE id=3")), QStringLiteral("停用"));
        QTRY_VERIFY(!window);
    }

    void noticeWhileTheInitialPasswordIsUsed_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("shown");
        QTest::newRow("admin, initial") << "admin" << initialAdminPassword() << true;
        QTest::newRow("cashier, initial") << "user" << initialCashierPassword() << true;
        QTest::newRow("own password") << "boss"
                                      << "secret1" << false;
    }

    void noticeWhileTheInitialPasswordIsUsed()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, shown);
        QCOMPARE(attemptLogin(user, password).outcome, LoginResult::Success);
        MainWindow window;
        window.show();
        auto *notice = window.findChild<QFrame *>(QStringLiteral("passwordNotice"));
        // The frame must exist even in the row where no notice is expected; there it is merely
        // hidden. isVisible() is also false while a parent is hidden, so the window has to be
        // shown first.
        QVERIFY(notice);
        QCOMPARE(notice->isVisible(), shown);
        if (!shown)
            return;
        // Not a blocking dialog: the overview is usable around it.
        QVERIFY(!QApplication::activeModalWidget());

        ModalAnswerer answerer;
        // Three dialogs follow the click: the current password, the new one, then the success
        // message.
        answerer.push(typeText(password));
        answerer.push(typeText(QStringLiteral("better-2026")));
        answerer.accept();
        buttonWithText(notice, QStringLiteral("立即修改密码"))->click();
        QTRY_VERIFY(answerer.idle());
        QCOMPARE(answerer.seen.last().title, QStringLiteral("修改成功"));
        QVERIFY(!notice->isVisible());
        QVERIFY(checkOwnPassword(QStringLiteral("better-2026")));
        // It stays away on later visits.
        window.switchPage(1);
        window.switchPage(0);
        QVERIFY(!notice->isVisible());
    }

    // Cancelling the first password prompt must leave the notice in place, since the initial
    // password is still in use.
    void noticeStaysWhenTheChangeIsCancelled()
    {
        QCOMPARE(attemptLogin(QStringLiteral("admin"), initialAdminPassword()).outcome, LoginResult::Success);
        MainWindow window;
        window.show();
        auto *notice = window.findChild<QFrame *>(QStringLiteral("passwordNotice"));
        ModalAnswerer answerer;
        answerer.reject();
        buttonWithText(notice, QStringLiteral("立即修改密码"))->click();
        QTRY_VERIFY(answerer.idle());
        QVERIFY(notice->isVisible());
    }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSession)
#include "test_session.moc"
