/*
 * Lays out the form of a new account and hands back what was entered through one getter for each
 * field. The two buttons only end the dialog with accept() or reject(); nothing is checked or
 * stored here, so the caller looks at the dialog's result before using the values. The getters
 * read the widgets directly and therefore need the dialog object to be alive.
 */
#include "ui/settings/adduserdialog.h"

#include "engine/accounts/accounts.h"
#include "ui/widgets/appstyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddUserDialog::AddUserDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("新增用户"));
    setMinimumWidth(380);
    setStyleSheet(appStyle());

    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    loginEdit = new QLineEdit(this);
    loginEdit->setObjectName(QStringLiteral("newUser"));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("newName"));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("newPassword"));
    // Masks the display only; password() still returns the plain text.
    passwordEdit->setEchoMode(QLineEdit::Password);
    roleBox = new QComboBox(this);
    roleBox->setObjectName(QStringLiteral("newRole"));
    // The box is not editable, so setCurrentText() ignores a text missing from this list and the
    // first role would stay selected.
    roleBox->addItems(accountRoles());
    // The least rights unless the administrator deliberately chooses more.
    roleBox->setCurrentText(QStringLiteral("收银员"));
    phoneEdit = new QLineEdit(this);
    phoneEdit->setObjectName(QStringLiteral("newPhone"));
    form->addRow(QStringLiteral("登录账号*"), loginEdit);
    form->addRow(QStringLiteral("姓名*"), nameEdit);
    form->addRow(QStringLiteral("登录密码*"), passwordEdit);
    form->addRow(QStringLiteral("角色"), roleBox);
    form->addRow(QStringLiteral("手机号"), phoneEdit);
    box->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("primary"));
    // Enter in a line edit presses this button.
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    box->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

// Returned as typed, with any spaces around it.
QString AddUserDialog::loginName() const
{
    return loginEdit->text();
}

QString AddUserDialog::displayName() const
{
    return nameEdit->text();
}

QString AddUserDialog::password() const
{
    return passwordEdit->text();
}

// One of the texts from accountRoles(), or empty if that list is empty.
QString AddUserDialog::role() const
{
    return roleBox->currentText();
}

QString AddUserDialog::phone() const
{
    return phoneEdit->text();
}
