#pragma once

#include "engine/accounts/accounts.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTimer;

// Checks an account against sys_users (through the engine), remembers the last login name and, after
// repeated failures, shows how long the account waits before it is answered again.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    void doLogin();

private:
    void showForgotPassword();
    // The login's steps, the password check on a thread of its own; returns once it is answered.
    LoginResult checkWhileAnswering(const QString &user, const QString &password);
    void setChecking(bool checking);
    // Shows the wait of the account named (and counts it down), or clears it and answers a login asked
    // for during the wait.
    void showWait();

    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    QCheckBox *rememberBox;
    QSettings *settings;
    QPushButton *loginButton = nullptr;
    QLabel *hint = nullptr;
    QLabel *waitLabel = nullptr;
    QTimer *waitTimer = nullptr;
    bool answerWhenReady = false;
    bool checkingNow = false;
};
