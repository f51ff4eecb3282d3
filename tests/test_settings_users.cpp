// Settings page: the users and permissions tab and the operation log tab.
#include "tests/testutil.h"
#include "ui/settings/settingspage.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using testutil::buttonWithText;

namespace {

// One module with one field is schema enough here: the checks below look at sys_users and
// sys_logs, not at module records.
const char *fixture =
    R"({"app": {"id": "su", "name": "用户测试"}, "modules": [{"id": "a", "name": "甲", "fields": [{"k": "x"}]}]})";

// Fills the add-user form and accepts it.
testutil::ModalAnswerer::Action fillAccount(const QString &login, const QString &name, const QString &password,
                                            const QString &role = QString())
{
    // Captures by value, because the action is queued first and runs later, inside the click that
    // opens the form. The object names must match those in the dialog: the results of findChild
    // are used without a check.
    return [=](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("newUser"))->setText(login);
        d->findChild<QLineEdit *>(QStringLiteral("newName"))->setText(name);
        d->findChild<QLineEdit *>(QStringLiteral("newPassword"))->setText(password);
        d->findChild<QLineEdit *>(QStringLiteral("newPhone"))->setText(QStringLiteral("138"));
        // An empty role leaves the combo box at its preselected entry, which addAccounts relies on
        // to see the default role.
        if (!role.isEmpty())
            d->findChild<QComboBox *>(QStringLiteral("newRole"))->setCurrentText(role);
        d->accept();
    };
}

// Answers a text prompt. The dialog has to be a QInputDialog, since qobject_cast gives null for
// another type and the result is used at once.
testutil::ModalAnswerer::Action enterText(const QString &text)
{
    return [=](QDialog *d) {
        qobject_cast<QInputDialog *>(d)->setTextValue(text);
        d->accept();
    };
}

// Reads one column of the account with this exact login. The column goes into the SQL as it
// stands, so pass a plain column name; the login is quoted by q(), blanks included.
QString userValue(const QString &login, const QString &column)
{
    return scalar(QStringLiteral("SELECT %1 FROM sys_users WHERE f_user=%2").arg(column, q(login)));
}

} // namespace

// Drives SettingsPage through its buttons and compares the message boxes, the tables, sys_users
// and sys_logs. A click that opens a modal dialog returns after the dialog closes, so answers are
// queued on the ModalAnswerer before the click. Its `seen` list then holds the dialogs in the
// order they appeared, a form and the message that follows it as two entries.
class TestSettingsUsers : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // Finds the row by the id shown in column 0 and makes it current, which is how the page knows
    // the account to act on. An id that is not listed leaves the current row as it was.
    void selectRowOf(QTableWidget *table, int id)
    {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->text() == QString::number(id))
                table->setCurrentCell(r, 1);
        }
    }

private slots:
    // Qt Test runs this before each test function and each data row, so they start from a new
    // database with two accounts, logged in as account 1. The file dialog hook is cleared here
    // too, because a failed check returns early and would skip the reset at the end of a test.
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setFileDialogHook({});
    }

    // Three roles below administrator, and a role that is no string at all.
    void othersAreRefusedBeforeSelection_data()
    {
        QTest::addColumn<QJsonValue>("role");
        QTest::newRow("店长") << QJsonValue(QStringLiteral("店长"));
        QTest::newRow("收银员") << QJsonValue(QStringLiteral("收银员"));
        QTest::newRow("普通员工") << QJsonValue(QStringLiteral("普通员工"));
        // A JSON number: toString() on it gives an empty string, so the role matches no role name.
        QTest::newRow("not text") << QJsonValue(1);
    }
    // No row is selected on purpose. An administrator would be told to select a user first, as
    // adminNeedsASelection shows, so getting the rights message instead proves that rights are
    // checked before the selection.
    void othersAreRefusedBeforeSelection()
    {
        QFETCH(QJsonValue, role);
        // The role that counts is the account's in the database.
        execSql(QStringLiteral("UPDATE sys_users SET f_role=%1 WHERE id=1")
                    .arg(role.isString() ? q(role.toString()) : QString::number(role.toInt())));
        // The session gets the same role as the database row, so the two agree and neither says
        // administrator.
        CUR_USER().insert(QStringLiteral("role"), role);
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        // The list itself is still filled for these roles; the commands are what is refused.
        QCOMPARE(table->rowCount(), 2);
        for (const QString &command :
             {QStringLiteral("＋ 新增用户"), QStringLiteral("重置密码"), QStringLiteral("启用/停用"),
              QStringLiteral("修改角色"), QStringLiteral("删除用户"), QStringLiteral("清空日志")}) {
            // One answer per click. A command that opened a second dialog would upset the count of
            // six below.
            answerer.accept();
            buttonWithText(&page, command)->click();
        }
        QCOMPARE(answerer.seen.size(), 6);
        // The first five commands manage users and share one message. The sixth, at index 5,
        // clears the log and has its own wording.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(answerer.seen.at(i).title, QStringLiteral("权限不足"));
            QCOMPARE(answerer.seen.at(i).text, QStringLiteral("仅管理员可管理用户"));
        }
        QCOMPARE(answerer.seen.at(5).text, QStringLiteral("仅管理员可清空日志"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_status='启用'")), 2);
        // A refused command leaves no log entry either.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), 0);
    }

    // A new page has no current row, so the four commands that act on an account stop with a
    // message. Adding a user and clearing the log need no selection and are left out.
    void adminNeedsASelection()
    {
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        for (const QString &command : {QStringLiteral("重置密码"), QStringLiteral("启用/停用"),
                                       QStringLiteral("修改角色"), QStringLiteral("删除用户")}) {
            answerer.accept();
            buttonWithText(&page, command)->click();
        }
        QCOMPARE(answerer.seen.size(), 4);
        for (const auto &seen : std::as_const(answerer.seen))
            QCOMPARE(seen.text, QStringLiteral("请先选中用户"));
    }

    // Three refused forms and a cancelled one come first, then accounts that are accepted. A
    // refused form adds two entries to `seen`, the form at an even index and its message at the
    // odd one after it: 0 and 1 for the duplicate, 2 and 3 for the empty login, 4 and 5 for the
    // empty password.
    void addAccounts()
    {
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        QPushButton *add = buttonWithText(&page, QStringLiteral("＋ 新增用户"));

        answerer.push(fillAccount(QStringLiteral("admin"), QStringLiteral("重名"), QStringLiteral("x")));
        answerer.accept();
        add->click();
        answerer.push(fillAccount(QString(), QStringLiteral("无名"), QStringLiteral("x")));
        answerer.accept();
        add->click();
        answerer.push(fillAccount(QStringLiteral("nopwd"), QStringLiteral("无密码"), QString()));
        answerer.accept();
        add->click();
        // Cancelling adds just the form, as entry 6, and no message.
        answerer.reject();
        add->click();
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("该登录账号已存在"));
        QCOMPARE(answerer.seen.at(3).text, QStringLiteral("账号与密码必填"));
        QCOMPARE(answerer.seen.at(5).text, QStringLiteral("账号与密码必填"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);

        // Surrounding blanks make another name; the display name is optional; any password length will do.
        answerer.push(fillAccount(QStringLiteral(" admin "), QString(), QStringLiteral("1"), QStringLiteral("店长")));
        add->click();
        // Seven entries so far plus this form make eight: a successful add shows no message box.
        QCOMPARE(answerer.seen.size(), 8);
        QCOMPARE(userValue(QStringLiteral(" admin "), QStringLiteral("f_role")), QStringLiteral("店长"));
        QCOMPARE(userValue(QStringLiteral(" admin "), QStringLiteral("f_status")), QStringLiteral("启用"));
        // The stored value is checked through verifyPassword instead of being compared with the
        // typed text.
        QVERIFY(verifyPassword(QStringLiteral("1"), userValue(QStringLiteral(" admin "), QStringLiteral("f_pwd"))));
        QCOMPARE(userValue(QStringLiteral(" admin "), QStringLiteral("f_phone")), QStringLiteral("138"));
        QCOMPARE(table->rowCount(), 3);
        // Row 2 is the third row, after the two accounts that were there from the start. The page
        // refreshed its table without being built again.
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral(" admin "));
        QCOMPARE(table->item(2, 5)->data(Qt::UserRole).toInt(), 3);
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='新增用户' AND f_detail=' admin '")),
            1);

        // The least rights are preselected; more must be chosen.
        answerer.push(fillAccount(QStringLiteral("clerk"), QStringLiteral("店员"), QStringLiteral("pw")));
        add->click();
        QCOMPARE(userValue(QStringLiteral("clerk"), QStringLiteral("f_role")), QStringLiteral("收银员"));
        answerer.push(fillAccount(QStringLiteral("boss"), QStringLiteral("老板"), QStringLiteral("pw"),
                                  QStringLiteral("管理员")));
        add->click();
        QCOMPARE(userValue(QStringLiteral("boss"), QStringLiteral("f_role")), QStringLiteral("管理员"));
    }

    // Tries one character below the minimum of six, then exactly six.
    void resetPassword()
    {
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        selectRowOf(table, 2);
        const QString before = userValue(QStringLiteral("user"), QStringLiteral("f_pwd"));
        answerer.push(enterText(QStringLiteral("12345")));
        answerer.accept();
        buttonWithText(&page, QStringLiteral("重置密码"))->click();
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("密码至少6位"));
        // The refused password must leave the stored one untouched, hence the value read
        // beforehand.
        QCOMPARE(userValue(QStringLiteral("user"), QStringLiteral("f_pwd")), before);

        // Five digits and a blank make six characters. The blank counts towards the length and is
        // stored, so the password is not trimmed. The row is not selected again, as the refused
        // reset left the selection in place.
        answerer.push(enterText(QStringLiteral("12345 ")));
        answerer.accept();
        buttonWithText(&page, QStringLiteral("重置密码"))->click();
        QCOMPARE(answerer.seen.at(3).title, QStringLiteral("已完成"));
        QCOMPARE(answerer.seen.at(3).text, QStringLiteral("密码已重置"));
        QVERIFY(verifyPassword(QStringLiteral("12345 "), userValue(QStringLiteral("user"), QStringLiteral("f_pwd"))));
        // The log names the account by id and does not hold the new password.
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='重置密码' AND f_detail='用户#2'")),
            1);
    }

    void resetPromptUsesChineseButtons()
    {
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        selectRowOf(page.findChild<QTableWidget *>(QStringLiteral("userTable")), 2);
        QStringList buttons;
        // Capturing `buttons` by reference is fine because the action runs inside the click below.
        // A failed check in here leaves just the lambda; the list then stays empty and the
        // comparison at the end fails as well.
        answerer.push([&buttons](QDialog *d) {
            auto *input = qobject_cast<QInputDialog *>(d);
            QVERIFY(input);
            QCOMPARE(input->textEchoMode(), QLineEdit::Password);
            buttons << input->okButtonText() << input->cancelButtonText();
            input->reject();
        });
        buttonWithText(&page, QStringLiteral("重置密码"))->click();
        QVERIFY(answerer.idle());
        QCOMPARE(buttons, QStringList({QStringLiteral("确定"), QStringLiteral("取消")}));
    }

    // An empty status counts as not enabled, so the first click turns '' into 启用 and the second
    // turns 启用 into 停用.
    void toggleStatus()
    {
        testutil::ModalAnswerer answerer;
        // Set before the page is built, so that the table loads the empty status.
        execSql(QStringLiteral("UPDATE sys_users SET f_status='' WHERE id=2"));
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        QPushButton *toggle = buttonWithText(&page, QStringLiteral("启用/停用"));
        selectRowOf(table, 2);
        toggle->click();
        QCOMPARE(userValue(QStringLiteral("user"), QStringLiteral("f_status")), QStringLiteral("启用"));
        // Selected again, so that the second click does not depend on the selection surviving the
        // first.
        selectRowOf(table, 2);
        toggle->click();
        QCOMPARE(userValue(QStringLiteral("user"), QStringLiteral("f_status")), QStringLiteral("停用"));
        QCOMPARE(table->item(1, 5)->text(), QStringLiteral("停用"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='切换用户状态'")), 2);
        // Toggling asks for no confirmation.
        QVERIFY(answerer.seen.isEmpty());
    }

    // The logged-in account cannot be deleted, a cancelled confirmation keeps the account, and an
    // accepted one removes it from the database and the table.
    void deleteAccounts()
    {
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        QPushButton *remove = buttonWithText(&page, QStringLiteral("删除用户"));
        selectRowOf(table, 1);
        answerer.accept();
        remove->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("不允许"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("不能删除当前登录账号"));

        selectRowOf(table, 2);
        answerer.reject();
        remove->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("确认删除"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 2);

        selectRowOf(table, 2);
        answerer.accept();
        remove->click();
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 1);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='删除用户' AND f_detail='用户#2'")),
            1);
    }

    // Id 9 goes in before id 5, and by login a5 would come before admin, so neither insertion
    // order nor login order gives the expected 1, 2, 5, 9.
    void listIsOrderedById()
    {
        execSql(QStringLiteral("INSERT INTO sys_users(id,f_user,f_role,f_status) VALUES(9,'z9',NULL,'停用')"));
        execSql(QStringLiteral("INSERT INTO sys_users(id,f_user,f_role,f_status) VALUES(5,'a5','店长','启用')"));
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("userTable"));
        QStringList ids;
        for (int r = 0; r < table->rowCount(); ++r)
            ids.append(table->item(r, 0)->text());
        QCOMPARE(ids,
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("9")}));
        // Row 3 is account 9, whose NULL role shows as empty text.
        QCOMPARE(table->item(3, 3)->text(), QString());
        QCOMPARE(table->rowHeight(0), 32);
    }

    void logShowsTheNewest500AndExportsAll()
    {
        // Writes 600 entries with the same time, numbered 1 to 600 in f_detail. The time cannot
        // tell them apart, so newest first has to follow from the order of insertion.
        execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600) "
                               "INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) "
                               "SELECT '2024-01-01 00:00:00','u','r','act',i FROM n"));
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("logTable"));
        QCOMPARE(table->rowCount(), 500);
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("600"));
        // 500 rows down from 600 end at 600 - 499 = 101.
        QCOMPARE(table->item(499, 4)->text(), QStringLiteral("101"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("act"));

        // Changes the role in the session and leaves the database alone; the export goes ahead all
        // the same.
        CUR_USER().insert(QStringLiteral("role"), QStringLiteral("收银员"));
        const QString path = dir->filePath(QStringLiteral("log.csv"));
        QString suggested;
        // Stands in for the file dialog: it notes the suggested name and returns the path to
        // write.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &name, const QString &) {
            suggested = name;
            return path;
        });
        answerer.accept();
        buttonWithText(&page, QStringLiteral("导出日志"))->click();
        // The hook refers to local variables, so it must be gone before they are.
        setFileDialogHook({});
        QVERIFY(suggested.startsWith(QStringLiteral("操作日志_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The file starts with the UTF-8 byte order mark. peek() leaves it in the stream, and
        // fromUtf8() drops it, so the header compares equal below.
        QVERIFY(file.peek(3) == "\xEF\xBB\xBF");
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A header and 600 entries: the export is not cut at the 500 rows on screen.
        QCOMPARE(lines.size(), 601);
        QCOMPARE(lines.at(0), QStringLiteral("时间,操作人,角色,操作,详情"));
        // The last line holds detail 1, the oldest entry, so the file runs newest first like the
        // table. Values are quoted, the header is not.
        QCOMPARE(lines.at(600), QStringLiteral("\"2024-01-01 00:00:00\",\"u\",\"r\",\"act\",\"1\""));
    }

    // The count is 1 both before and after clearing, so the cells of the remaining row are what
    // show that the old entry went and the clearing was logged.
    void clearingLeavesOneEntry()
    {
        logAct(QStringLiteral("登录系统"), QStringLiteral("admin"));
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("logTable"));
        answerer.reject();
        buttonWithText(&page, QStringLiteral("清空日志"))->click();
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), 1);

        answerer.accept();
        buttonWithText(&page, QStringLiteral("清空日志"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("确认"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("清空全部操作日志？"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("系统管理员"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("清空日志"));
        QCOMPARE(table->item(0, 4)->text(), QString());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), 1);
    }
};

// Supplies main(). The moc file is included below because a class with Q_OBJECT is declared in
// this source file.
QTEST_MAIN(TestSettingsUsers)
#include "test_settings_users.moc"
