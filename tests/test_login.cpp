// The login dialog: every outcome with its message, the user record it fills and the remembered name.
#include "engine/base/clock.h"
#include "engine/schema/appinfo.h"
#include "tests/testutil.h"
#include "ui/accounts/brandpanel.h"
#include "ui/accounts/logindialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// This and the next helper find the inputs by object name, so renaming them in the dialog breaks
// the tests. The dialog keeps ownership, and the result is null when nothing matches.
QLineEdit *userEdit(LoginDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("loginUser"));
}

QLineEdit *passwordEdit(LoginDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("loginPassword"));
}

// Compares the whole caption, including the two spaces inside "登  录". A changed caption gives
// null, which the callers pass on without a check.
QPushButton *button(QWidget &w, const QString &text)
{
    const auto buttons = w.findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

int logCount(const QString &action, const QString &detail)
{
    return countSql(
        QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action=%1 AND f_detail=%2").arg(q(action), q(detail)));
}

} // namespace

// Each test gets a database of its own in a fresh folder, so failure counts, log entries and the
// remembered name do not carry over to the next one. The tests reach the inputs through the
// helpers above and judge a login by four traces: the message shown, the dialog result, CUR_USER()
// and the rows in sys_logs.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The clock stands still unless a test moves it, so the log time can be compared for
        // equality and the waiting time can be stepped through by hand.
        setNowForTests(QDateTime(QDate(2026, 3, 7), QTime(9, 30)));
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        // Four accounts join "admin" and "user", one for each special case: disabled, empty
        // status, a password with spaces around it, and NULL name and role. The column f_pwd takes
        // the SHA-256 of the password, with the spaces counted as part of it.
        execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_status) VALUES"
                               "('off','停用员工',%1,'店长','停用'),"
                               "('blank','空状态',%1,'店长',''),"
                               "('spaced','空格密码',%2,'店长','启用'),"
                               "('bare',NULL,%1,NULL,'启用')")
                    .arg(q(sha256(QStringLiteral("secret1"))), q(sha256(QStringLiteral(" pa ss ")))));
    }

    void cleanup() { setNowForTests(QDateTime()); }

    // The last column is what the password field holds afterwards. The text stays when the
    // password was not the problem, so for missing input or a disabled account, and is cleared
    // after an unknown name or a wrong password.
    void outcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("passwordAfter");
        const QString admin = initialAdminPassword();
        QTest::newRow("empty name") << QString() << admin << "提示"
                                    << "请输入账号和密码" << admin;
        // The name is trimmed before the check, so blanks count as no name at all.
        QTest::newRow("blank name") << QStringLiteral("   ") << admin << "提示"
                                    << "请输入账号和密码" << admin;
        QTest::newRow("empty password") << "admin" << QString() << "提示"
                                        << "请输入账号和密码" << QString();
        QTest::newRow("unknown") << "nobody"
                                 << "whatever"
                                 << "登录失败"
                                 << "账号不存在，请检查后重试" << QString();
        // Account names are compared with case, so "Admin" is a different and unknown account even
        // with the right password.
        QTest::newRow("case differs") << "Admin" << admin << "登录失败"
                                      << "账号不存在，请检查后重试" << QString();
        QTest::newRow("quote in name") << "x' OR '1'='1"
                                       << "y"
                                       << "登录失败"
                                       << "账号不存在，请检查后重试" << QString();
        QTest::newRow("wrong password") << "admin"
                                        << "nope"
                                        << "登录失败"
                                        << "密码错误，请重新输入" << QString();
        // The stored password has a space at both ends. Unlike the name, the password is not
        // trimmed, so leaving them out makes it wrong.
        QTest::newRow("password trimmed is wrong") << "spaced"
                                                   << "pa ss"
                                                   << "登录失败"
                                                   << "密码错误，请重新输入" << QString();
        QTest::newRow("disabled") << "off"
                                  << "secret1"
                                  << "登录失败"
                                  << "该账号已停用，请联系管理员"
                                  << "secret1";
        // An empty status is treated like a disabled account and not like an enabled one.
        QTest::newRow("empty status") << "blank"
                                      << "secret1"
                                      << "登录失败"
                                      << "该账号已停用，请联系管理员"
                                      << "secret1";
        // The password is checked before the status. Someone who does not know it learns only that
        // it was wrong, not that the account is disabled.
        QTest::newRow("disabled, wrong password") << "off"
                                                  << "bad"
                                                  << "登录失败"
                                                  << "密码错误，请重新输入" << QString();
    }

    void outcomes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, passwordAfter);
        // Somebody is logged in beforehand so that CUR_USER() is not empty. The comparison further
        // down can then tell a refused login that left the user alone from one that cleared the
        // record.
        testutil::loginAs(7, QStringLiteral("before"), QStringLiteral("之前"), QStringLiteral("店长"));
        const QJsonObject before = CUR_USER();
        const int logsBefore = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));

        LoginDialog dialog;
        dialog.show();
        userEdit(dialog)->setText(user);
        passwordEdit(dialog)->setText(password);
        // Has to be ready before the click, because a modal message box would otherwise keep
        // mouseClick() from returning.
        ModalAnswerer answerer;
        answerer.accept();
        QTest::mouseClick(button(dialog, QStringLiteral("登  录")), Qt::LeftButton);

        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, title);
        QCOMPARE(answerer.seen.first().text, text);
        QVERIFY(dialog.isVisible());
        // Rejected is also the result of a dialog nobody has answered, so this check means little
        // alone. Together with isVisible() it shows that the dialog is still open and waiting.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(passwordEdit(dialog)->text(), passwordAfter);
        QCOMPARE(CUR_USER(), before);
        // A refused account is logged under the typed name, with the time and never the password.
        const bool logged = title == QStringLiteral("登录失败");
        // Missing input is only prompted for and leaves no log entry. The rows titled "登录失败" add
        // exactly one.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), logsBefore + (logged ? 1 : 0));
        if (logged) {
            const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT * FROM sys_logs"));
            QCOMPARE(rows.last().value(QStringLiteral("f_action")).toString(), QStringLiteral("登录失败"));
            QCOMPARE(rows.last().value(QStringLiteral("f_user")).toString(), user.trimmed());
            QCOMPARE(rows.last().value(QStringLiteral("f_time")).toString(), nowStr());
            // Looks through each column of the entry, not just the detail. The logged cases all
            // have a password typed in, which the test needs: contains() is true for an empty
            // string and would fail it.
            for (auto it = rows.last().begin(); it != rows.last().end(); ++it)
                QVERIFY2(!it.value().toVariant().toString().contains(password), qPrintable(it.key()));
        }
        // The settings file must not appear after a refused login, so a mistyped name is not
        // remembered.
        QVERIFY(!QFile::exists(dir->path() + QStringLiteral("/config.ini")));
    }

    void wrongPasswordFocusesThePassword()
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        userEdit(dialog)->setText(QStringLiteral("admin"));
        // The focus is first put on the name field. Otherwise the password field might have had it
        // from the start, and the check would prove nothing.
        userEdit(dialog)->setFocus();
        passwordEdit(dialog)->setText(QStringLiteral("nope"));
        ModalAnswerer answerer;
        answerer.accept();
        dialog.doLogin();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(dialog.focusWidget(), passwordEdit(dialog));
    }

    void waitAfterFiveFailuresIsShownThenAnswered()
    {
        LoginDialog dialog;
        dialog.show();
        userEdit(dialog)->setText(QStringLiteral("admin"));
        auto *wait = dialog.findChild<QLabel *>(QStringLiteral("loginWait"));
        QPushButton *login = button(dialog, QStringLiteral("登  录"));
        ModalAnswerer answerer;
        // The wait label must stay hidden up to and including the start of the fifth try. The
        // clock moves 2 seconds after each of the first four failures but not after the fifth, so
        // the full 5 seconds are still ahead when the label is read.
        for (int i = 1; i <= 5; ++i) {
            QVERIFY(!wait->isVisible());
            passwordEdit(dialog)->setText(QStringLiteral("guess%1").arg(i));
            answerer.accept();
            dialog.doLogin();
            QCOMPARE(answerer.seen.size(), i);
            QCOMPARE(answerer.seen.last().text, QStringLiteral("密码错误，请重新输入"));
            if (i < 5)
                setNowForTests(nowTime().addSecs(2));
        }
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->text(), QStringLiteral("该账号已连续 5 次登录失败，请等待 5 秒后再试"));
        QVERIFY(!login->isEnabled());

        // The right password during the wait is not answered yet, and no message pops up.
        passwordEdit(dialog)->setText(initialAdminPassword());
        // Return is used because the button is disabled during the wait. The message count stays
        // at 5, so the attempt is neither refused nor accepted for now.
        QTest::keyClick(passwordEdit(dialog), Qt::Key_Return);
        QCOMPARE(answerer.seen.size(), 5);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Three of the five seconds pass, which leaves 2. The label catches up by itself a little
        // later, hence the retrying comparison.
        setNowForTests(nowTime().addSecs(3));
        QTRY_COMPARE(wait->text(), QStringLiteral("该账号已连续 5 次登录失败，请等待 2 秒后再试"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // Another account is not held up.
        userEdit(dialog)->setText(QStringLiteral("user"));
        QVERIFY(!wait->isVisible());
        QVERIFY(login->isEnabled());
        userEdit(dialog)->setText(QStringLiteral("admin"));
        QVERIFY(wait->isVisible());

        // Once the wait is over the login asked for during it is answered by itself.
        QTest::keyClick(passwordEdit(dialog), Qt::Key_Return);
        setNowForTests(nowTime().addSecs(2));
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(answerer.seen.size(), 5);
        QCOMPARE(CUR_USER().value(QStringLiteral("user")).toString(), QStringLiteral("admin"));
        // A successful login sets the count of failures back to zero, so the next mistake starts
        // from the beginning.
        QCOMPARE(loginFailures(QStringLiteral("admin")), 0);
    }

    // The first column is what gets typed and the third is the account it must lead to. They
    // differ where the name has blanks or a tab around it.
    void success_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::newRow("admin") << "admin" << initialAdminPassword() << "admin"
                               << "系统管理员"
                               << "管理员";
        QTest::newRow("cashier, name trimmed") << "  user \t" << initialCashierPassword() << "user"
                                               << "收银员"
                                               << "收银员";
        QTest::newRow("password with spaces") << "spaced"
                                              << " pa ss "
                                              << "spaced"
                                              << "空格密码"
                                              << "店长";
        // A NULL name falls back to the account name, and a NULL role to "收银员".
        QTest::newRow("NULL name and role") << "bare"
                                            << "secret1"
                                            << "bare"
                                            << "bare"
                                            << "收银员";
    }

    void success()
    {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, role);
        LoginDialog dialog;
        userEdit(dialog)->setText(typed);
        passwordEdit(dialog)->setText(password);
        ModalAnswerer answerer;
        // Return in the password field logs in.
        QTest::keyClick(passwordEdit(dialog), Qt::Key_Return);

        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const int id = countSql(QStringLiteral("SELECT id FROM sys_users WHERE f_user=%1").arg(q(user)));
        // The comparison covers the whole object, so an extra or missing key in CUR_USER() fails
        // too. The id is given as a double because JSON numbers are stored that way here, and the
        // next check makes sure it is not text.
        const QJsonObject expected{{QStringLiteral("id"), double(id)},
                                   {QStringLiteral("user"), user},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("role"), role}};
        QCOMPARE(CUR_USER(), expected);
        QVERIFY(CUR_USER().value(QStringLiteral("id")).isDouble());
        QCOMPARE(logCount(QStringLiteral("登录系统"), user), 1);
        // The entry is stamped with the new user.
        QCOMPARE(scalar(QStringLiteral("SELECT f_user||'/'||f_role FROM sys_logs WHERE f_action='登录系统'")),
                 name + QLatin1Char('/') + role);
    }

    void returnInNameFieldOnlyMovesFocus()
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        userEdit(dialog)->setText(QStringLiteral("admin"));
        passwordEdit(dialog)->setText(initialAdminPassword());
        // A QDialog normally passes Return on to its default button. Both fields are filled in, so
        // a login started by mistake would succeed and show up in the result.
        userEdit(dialog)->setFocus();
        ModalAnswerer answerer;
        QTest::keyClick(userEdit(dialog), Qt::Key_Return);
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QTRY_COMPARE(QApplication::focusWidget(), passwordEdit(dialog));
    }

    // Each dialog lives in its own block and is destroyed before the next one opens, as if the
    // program had been restarted. The settings file in the test folder is all that links them.
    void rememberAcrossDialogs()
    {
        {
            LoginDialog first;
            first.show();
            QVERIFY(QTest::qWaitForWindowActive(&first));
            // The very first start offers "admin" and waits for the password.
            QCOMPARE(userEdit(first)->text(), QStringLiteral("admin"));
            QCOMPARE(first.findChild<QCheckBox *>()->isChecked(), false);
            QTRY_COMPARE(QApplication::focusWidget(), passwordEdit(first));
            // The blanks show that the trimmed name is saved, not the typed one.
            userEdit(first)->setText(QStringLiteral(" user "));
            passwordEdit(first)->setText(initialCashierPassword());
            first.findChild<QCheckBox *>()->setChecked(true);
            first.doLogin();
            QCOMPARE(first.result(), int(QDialog::Accepted));
        }
        QSettings ini(dir->path() + QStringLiteral("/config.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("remember")).toBool(), true);
        QCOMPARE(ini.value(QStringLiteral("last_user")).toString(), QStringLiteral("user"));
        {
            LoginDialog second;
            second.show();
            QVERIFY(QTest::qWaitForWindowActive(&second));
            QCOMPARE(userEdit(second)->text(), QStringLiteral("user"));
            QVERIFY(second.findChild<QCheckBox *>()->isChecked());
            QTRY_COMPARE(QApplication::focusWidget(), passwordEdit(second));
            passwordEdit(second)->setText(initialCashierPassword());
            second.findChild<QCheckBox *>()->setChecked(false);
            second.doLogin();
            QCOMPARE(second.result(), int(QDialog::Accepted));
        }
        // The file was written again after this object had read it, so sync() is needed to pick up
        // the values of the second dialog.
        ini.sync();
        QCOMPARE(ini.value(QStringLiteral("remember")).toBool(), false);
        QCOMPARE(ini.value(QStringLiteral("last_user")).toString(), QString());
        {
            LoginDialog third;
            third.show();
            QVERIFY(QTest::qWaitForWindowActive(&third));
            // Unlike the very first start, which offers "admin", a login with the box cleared
            // leaves the name empty. The focus then goes to the name field, because there is no
            // name to go with a password yet.
            QCOMPARE(userEdit(third)->text(), QString());
            QVERIFY(!third.findChild<QCheckBox *>()->isChecked());
            QTRY_COMPARE(QApplication::focusWidget(), userEdit(third));
        }
    }

    void layoutAndCaptions()
    {
        LoginDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("用户登录 - ") + softwareTitle());
        QCOMPARE(dialog.size(), QSize(760, 440));
        QCOMPARE(userEdit(dialog)->placeholderText(), QStringLiteral("请输入登录账号"));
        QCOMPARE(passwordEdit(dialog)->placeholderText(), QStringLiteral("请输入登录密码"));
        QCOMPARE(passwordEdit(dialog)->echoMode(), QLineEdit::Password);
        QCOMPARE(button(dialog, QStringLiteral("登  录"))->objectName(), QStringLiteral("primary"));
        QCOMPARE(button(dialog, QStringLiteral("忘记密码？"))->objectName(), QStringLiteral("ghost"));
        const auto panels = dialog.findChildren<QWidget *>();
        int brandWidth = 0;
        // dynamic_cast goes by the real C++ type, so it works whether or not BrandPanel has a
        // meta-object of its own. If no panel is found, the width stays 0 and the comparison
        // fails.
        for (QWidget *w : panels)
            if (dynamic_cast<BrandPanel *>(w))
                brandWidth = w->minimumWidth();
        QCOMPARE(brandWidth, 340);
        // The hint names the accounts but no password.
        const auto labels = dialog.findChildren<QLabel *>(QStringLiteral("hint"));
        QCOMPARE(labels.size(), 1);
        QVERIFY(labels.first()->text().contains(QStringLiteral("admin")));
        QVERIFY(labels.first()->text().contains(QStringLiteral("user")));
        QVERIFY(!labels.first()->text().contains(initialAdminPassword()));
        QVERIFY(!labels.first()->text().contains(initialCashierPassword()));
    }

    void forgotPasswordShowsHowToReset()
    {
        LoginDialog dialog;
        dialog.show();
        ModalAnswerer answerer;
        answerer.accept();
        QTest::mouseClick(button(dialog, QStringLiteral("忘记密码？")), Qt::LeftButton);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("找回密码"));
        const QString text = answerer.seen.first().text;
        // The start of the text is compared in full, including the blank line after it. What
        // follows may change as long as it names "admin" and does not give away the password.
        QVERIFY(text.startsWith(QStringLiteral("请联系系统管理员在「系统设置 → 用户与权限」中重置密码。\n\n")));
        QVERIFY(text.contains(QStringLiteral("admin")));
        QVERIFY(!text.contains(initialAdminPassword()));
        QVERIFY(dialog.isVisible());
    }

    void brandPanelFooterShowsVersionAndVendor()
    {
        BrandPanel panel;
        panel.resize(340, 440);
        // grab() renders the panel without showing it. The coordinates below address image pixels
        // directly, so they match the widget's own coordinates at a device pixel ratio of 1.
        const QImage img = panel.grab().toImage();
        // The footer box (40, 396, 280, 24) holds light text over the dark end of the gradient.
        int light = 0;
        // Scans the left part of the footer box, 160 by 24 or 3840 pixels, and asks for more than
        // 40 light ones. That is low enough not to depend on the font or the exact text.
        for (int y = 396; y < 420; ++y)
            for (int x = 40; x < 200; ++x)
                light += img.pixelColor(x, y).lightness() > 120 ? 1 : 0;
        QVERIFY(light > 40);
        // The counter-check: the band just above the footer has no light pixel at all. So the
        // light ones counted before come from the text and not from a bright background.
        int above = 0;
        for (int y = 330; y < 390; ++y)
            for (int x = 40; x < 200; ++x)
                above += img.pixelColor(x, y).lightness() > 120 ? 1 : 0;
        QCOMPARE(above, 0);
    }

private:
    // init() replaces the folder for each test, which deletes the one before it. The last folder
    // goes together with the test object.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
