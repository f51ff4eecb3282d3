/*
 * Asks for an account and password and accepts only after the engine has answered Success. doLogin
 * reads the fields and hands them to checkWhileAnswering, which lets beginLogin settle what it can
 * at once, runs the password check on a background thread inside a local event loop, and passes
 * the outcome to finishLogin. Two flags steer re-entry: checkingNow blocks a second login while
 * that loop runs, and answerWhenReady marks a login put off by the account's wait. showWait
 * displays the countdown, driven by waitTimer, and starts the postponed login once the wait is
 * over.
 */
#include "ui/accounts/logindialog.h"

#include "engine/accounts/accounts.h"
#include "engine/base/background.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/desk/clockcheck.h"
#include "engine/schema/appinfo.h"
#include "ui/accounts/brandpanel.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/nicedialog.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("用户登录 - ") + softwareTitle());
    setFixedSize(760, 440);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setStyleSheet(appStyle());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *brand = new BrandPanel(this);
    brand->setFixedWidth(340);
    row->addWidget(brand);

    auto *form = new QWidget(this);
    form->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
    row->addWidget(form);
    auto *box = new QVBoxLayout(form);
    box->setContentsMargins(46, 46, 46, 36);
    box->setSpacing(12);
    box->addStretch(1);

    auto *title = new QLabel(QStringLiteral("欢迎回来"), form);
    title->setObjectName(QStringLiteral("pageTitle"));
    box->addWidget(title);
    auto *desc = new QLabel(QStringLiteral("请输入账号密码登录系统"), form);
    desc->setObjectName(QStringLiteral("pageDesc"));
    box->addWidget(desc);
    box->addSpacing(20);

    const QString captionStyle = QStringLiteral("color:#5B6B84;font-weight:bold;");
    auto *userCaption = new QLabel(QStringLiteral("账  号"), form);
    userCaption->setStyleSheet(captionStyle);
    box->addWidget(userCaption);
    userEdit = new QLineEdit(form);
    userEdit->setObjectName(QStringLiteral("loginUser"));
    userEdit->setPlaceholderText(QStringLiteral("请输入登录账号"));
    userEdit->setFixedHeight(38);
    box->addWidget(userEdit);

    auto *passwordCaption = new QLabel(QStringLiteral("密  码"), form);
    passwordCaption->setStyleSheet(captionStyle);
    box->addWidget(passwordCaption);
    passwordEdit = new QLineEdit(form);
    passwordEdit->setObjectName(QStringLiteral("loginPassword"));
    passwordEdit->setPlaceholderText(QStringLiteral("请输入登录密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFixedHeight(38);
    box->addWidget(passwordEdit);

    auto *options = new QHBoxLayout;
    rememberBox = new QCheckBox(QStringLiteral("记住账号"), form);
    options->addWidget(rememberBox);
    options->addStretch(1);
    auto *forgot = new QPushButton(QStringLiteral("忘记密码？"), form);
    forgot->setObjectName(QStringLiteral("ghost"));
    forgot->setCursor(Qt::PointingHandCursor);
    // Return belongs to the line edits, never to a default button.
    forgot->setAutoDefault(false);
    options->addWidget(forgot);
    box->addLayout(options);
    box->addSpacing(8);

    loginButton = new QPushButton(QStringLiteral("登  录"), form);
    loginButton->setObjectName(QStringLiteral("primary"));
    loginButton->setFixedHeight(44);
    loginButton->setCursor(Qt::PointingHandCursor);
    loginButton->setAutoDefault(false);
    const QString t = THEME();
    const QString d = themeDark();
    const QString l = themeLight();
    // The arguments are dark, theme, light for %1, %2, %3; %1 and %3 also serve the border, hover
    // and pressed states, so changing their order changes all of these.
    loginButton->setStyleSheet(
        QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:0.55 %2,stop:1 %3);"
                       "color:#FFFFFF;border:1px solid %1;border-radius:8px;font-weight:bold;font-size:11pt;"
                       "padding:9px 22px;}QPushButton:hover{background:%3;color:#FFFFFF;}"
                       "QPushButton:pressed{background:%1;}")
            .arg(d, t, l));
    box->addWidget(loginButton);
    box->addSpacing(14);

    hint = new QLabel(QStringLiteral("初始账号：管理员 admin　收银员 user"), form);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setAlignment(Qt::AlignCenter);
    box->addWidget(hint);
    // The wait takes the hint's place, so the fixed-size form keeps its layout.
    waitLabel = new QLabel(form);
    waitLabel->setObjectName(QStringLiteral("loginWait"));
    waitLabel->setAlignment(Qt::AlignCenter);
    waitLabel->setStyleSheet(QStringLiteral("color:#B45309;font-weight:bold;font-size:9pt;"));
    waitLabel->hide();
    box->addWidget(waitLabel);
    waitTimer = new QTimer(this);
    // Four ticks a second keep the displayed seconds at most about a quarter of a second behind;
    // showWait starts and stops the timer itself.
    waitTimer->setInterval(250);
    connect(waitTimer, &QTimer::timeout, this, [this] { showWait(); });
    box->addStretch(2);

    settings = new QSettings(configFilePath(), QSettings::IniFormat, this);
    rememberBox->setChecked(settings->value(QStringLiteral("remember"), false).toBool());
    // The "admin" default applies only while the key is absent. The textChanged handler is
    // connected further down, so filling the field here does not run it.
    userEdit->setText(settings->value(QStringLiteral("last_user"), QStringLiteral("admin")).toString());

    connect(forgot, &QPushButton::clicked, this, [this] { showForgotPassword(); });
    connect(loginButton, &QPushButton::clicked, this, [this] { doLogin(); });
    connect(passwordEdit, &QLineEdit::returnPressed, this, [this] { doLogin(); });
    connect(userEdit, &QLineEdit::returnPressed, this, [this] { passwordEdit->setFocus(); });
    // The wait belongs to the account named, so another name may be tried at once.
    connect(userEdit, &QLineEdit::textChanged, this, [this] {
        answerWhenReady = false;
        showWait();
    });

    // With a name already filled in, the cursor goes straight to the password.
    if (userEdit->text().isEmpty())
        userEdit->setFocus();
    else
        passwordEdit->setFocus();
    // An account that still has to wait when the dialog opens shows its countdown from the start.
    showWait();
}

void LoginDialog::showForgotPassword()
{
    niceMsg(NiceDialog::Info, QStringLiteral("找回密码"),
            QStringLiteral("请联系系统管理员在「系统设置 → 用户与权限」中重置密码。\n\n初始管理员账号：admin"), this);
}

// Reached from the button, from Return in the password field and from showWait when a wait ends.
// Each call reads the fields afresh, so a postponed login uses the text present at that moment.
void LoginDialog::doLogin()
{
    if (checkingNow)
        return;
    // Only the account is trimmed; spaces in a password count as typed.
    const QString user = userEdit->text().trimmed();
    const QString password = passwordEdit->text();
    if (user.isEmpty() || password.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请输入账号和密码"), this);
        return;
    }

    const LoginResult result = checkWhileAnswering(user, password);
    switch (result.outcome) {
    case LoginResult::Waiting:
        // Answered by itself once the wait is over, with whatever is typed then.
        answerWhenReady = true;
        showWait();
        return;
    // An unknown account or a wrong password may have started a wait, so both cases call showWait
    // after the message. Both clear the password, but only a wrong password sets the focus
    // explicitly.
    case LoginResult::UnknownAccount:
        niceMsg(NiceDialog::Warning, QStringLiteral("登录失败"), QStringLiteral("账号不存在，请检查后重试"), this);
        passwordEdit->clear();
        showWait();
        return;
    case LoginResult::WrongPassword:
        niceMsg(NiceDialog::Warning, QStringLiteral("登录失败"), QStringLiteral("密码错误，请重新输入"), this);
        passwordEdit->clear();
        passwordEdit->setFocus();
        showWait();
        return;
    case LoginResult::Disabled:
        niceMsg(NiceDialog::Warning, QStringLiteral("登录失败"), QStringLiteral("该账号已停用，请联系管理员"), this);
        return;
    case LoginResult::Success:
        break;
    }

    const bool remember = rememberBox->isChecked();
    settings->setValue(QStringLiteral("remember"), remember);
    // Without the tick an empty name is stored rather than the key left alone, so the next dialog
    // does not offer the previous account.
    settings->setValue(QStringLiteral("last_user"), remember ? user : QString());
    settings->sync();
    // A clock warning only informs: the login has already succeeded, and accept follows once the
    // message is closed.
    const QString behind = clockBehindWarning();
    if (!behind.isEmpty())
        niceMsg(NiceDialog::Warning, QStringLiteral("电脑时间可能不正确"), behind, this);
    accept();
}

LoginResult LoginDialog::checkWhileAnswering(const QString &user, const QString &password)
{
    const LoginStart start = beginLogin(user);
    // A result decided here needs no password check, so no thread is started and the fields are
    // not disabled.
    if (start.decided)
        return start.result;
    // The check takes about a quarter of a second: it runs on a thread of its own while the window goes on
    // painting and counting, its fields held still. A password stored in an older form is hashed anew there
    // too, which costs as much again.
    QEventLoop loop;
    bool matched = false;
    QString upgraded;
    setChecking(true);
    // Password and stored value are captured by copy, so the thread touches neither the widgets
    // nor this function's locals. The answer is a two-item list: whether it matched, then the
    // upgraded password, which stays empty without a match.
    BackgroundTask *task = runInBackground([password, stored = start.stored] {
        const bool match = checkLoginPassword(password, stored);
        return QVariant(QVariantList{match, match ? upgradedPassword(password, stored) : QString()});
    });
    // The locals are captured by reference, which holds because this function stays in exec until
    // quit is called here. With the loop as context object, the connection ends when the loop is
    // destroyed.
    connect(task, &BackgroundTask::finished, &loop, [&loop, &matched, &upgraded](const QVariant &result) {
        const QVariantList answer = result.toList();
        matched = answer.value(0).toBool();
        upgraded = answer.value(1).toString();
        loop.quit();
    });
    // Keyboard and mouse events are held back, but paint and timer events still arrive, which
    // keeps the window alive during the check.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    setChecking(false);
    return finishLogin(user, password, start, matched, upgraded);
}

void LoginDialog::setChecking(bool checking)
{
    // Timer events can reach showWait while the check runs, so this flag, and not the disabled
    // button alone, is what stops doLogin from starting a second check.
    checkingNow = checking;
    userEdit->setEnabled(!checking);
    passwordEdit->setEnabled(!checking);
    loginButton->setEnabled(!checking);
    loginButton->setText(checking ? QStringLiteral("正在验证…") : QStringLiteral("登  录"));
    if (!checking)
        passwordEdit->setFocus();
}

void LoginDialog::showWait()
{
    // Trimmed as in doLogin, so the wait shown belongs to the same account name that would be
    // logged in.
    const QString user = userEdit->text().trimmed();
    const int seconds = user.isEmpty() ? 0 : loginWaitSeconds(user);
    if (seconds <= 0) {
        waitTimer->stop();
        waitLabel->hide();
        hint->show();
        loginButton->setEnabled(true);
        if (answerWhenReady) {
            // Cleared before doLogin, because doLogin can call showWait again; a flag still set
            // would start another login from there. If the password field has been emptied
            // meanwhile, the postponed login is dropped.
            answerWhenReady = false;
            if (!passwordEdit->text().isEmpty())
                doLogin();
        }
        return;
    }
    waitLabel->setText(
        QStringLiteral("该账号已连续 %1 次登录失败，请等待 %2 秒后再试").arg(loginFailures(user)).arg(seconds));
    hint->hide();
    waitLabel->show();
    loginButton->setEnabled(false);
    // Starting an active QTimer restarts its interval, so it is started only when idle.
    if (!waitTimer->isActive())
        waitTimer->start();
}
