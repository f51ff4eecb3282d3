#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSettings;

// Checks an account against sys_users, fills CUR_USER() and remembers the last login name.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    void doLogin();

private:
    void showForgotPassword();

    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    QCheckBox *rememberBox;
    QSettings *settings;
};
