/*
 * Lists the accounts of sys_users and changes them through the account functions. An action on an
 * existing account checks for an administrator, takes the id from the selected row, asks for what
 * it needs, makes the change and shows the outcome. The id travels in the Qt::UserRole data of the
 * cells, where reloadUsers() puts it and selectedUserId() reads it; 0 means that no user is
 * selected.
 */
#include "ui/settings/userstab.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "ui/settings/adduserdialog.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"
#include "ui/widgets/prompts.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using settings::button;
using settings::confirmed;
using settings::hintLabel;
using settings::listTable;

UsersTab::UsersTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(10);

    auto *buttons = new QHBoxLayout;
    auto *add = button(QStringLiteral("＋ 新增用户"), QStringLiteral("primary"), this);
    auto *reset = button(QStringLiteral("重置密码"), QString(), this);
    auto *toggle = button(QStringLiteral("启用/停用"), QString(), this);
    auto *role = button(QStringLiteral("修改角色"), QString(), this);
    auto *remove = button(QStringLiteral("删除用户"), QStringLiteral("danger"), this);
    auto *refresh = button(QStringLiteral("刷新"), QString(), this);
    buttons->addWidget(add);
    buttons->addWidget(reset);
    buttons->addWidget(toggle);
    buttons->addWidget(role);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(refresh);
    box->addLayout(buttons);

    userTable = listTable({QStringLiteral("ID"), QStringLiteral("登录账号"), QStringLiteral("姓名"),
                           QStringLiteral("角色"), QStringLiteral("手机号"), QStringLiteral("状态")},
                          QStringLiteral("userTable"), this);
    // A click on any cell marks the whole row, which shows whom the buttons will act on.
    userTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    box->addWidget(userTable, 1);
    box->addWidget(hintLabel(
        QStringLiteral(
            "角色说明：管理员拥有全部权限；店长可管理业务与报表；收银员可进行日常开单与收费（不可删除数据）。"),
        this));

    connect(add, &QPushButton::clicked, this, [this] { addUser(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetPassword(); });
    connect(toggle, &QPushButton::clicked, this, [this] { toggleUser(); });
    connect(role, &QPushButton::clicked, this, [this] { changeRole(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteUser(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reloadUsers(); });
    reloadUsers();
}

void UsersTab::reloadUsers()
{
    const QList<QJsonObject> users =
        queryRows(QStringLiteral("SELECT id,f_user,f_name,f_role,f_phone,f_status FROM sys_users ORDER BY id"));
    // The fields after the ID, in the order of the captions. changeRole() reads the role from
    // column 3, so a field moved or inserted before f_role changes that number too.
    static const QStringList columns{QStringLiteral("f_user"), QStringLiteral("f_name"), QStringLiteral("f_role"),
                                     QStringLiteral("f_phone"), QStringLiteral("f_status")};
    userTable->setRowCount(users.size());
    for (int r = 0; r < users.size(); ++r) {
        const QJsonObject &user = users.at(r);
        const int id = user.value(QStringLiteral("id")).toInt();
        QStringList cells{QString::number(id)};
        for (const QString &column : columns)
            cells.append(S(user.value(column)));
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Stored as data in each cell of the row, so the actions do not have to parse the text
            // that is shown.
            item->setData(Qt::UserRole, id);
            userTable->setItem(r, c, item);
        }
        userTable->setRowHeight(r, 32);
    }
}

// Returns the id of the current row, or 0 after it has told the user to select someone. Callers
// therefore just return on 0 and show no message of their own.
int UsersTab::selectedUserId()
{
    // currentRow() is -1 when no cell is current, for example in an empty table; item() is then
    // not called.
    const int row = userTable->currentRow();
    const QTableWidgetItem *cell = row >= 0 ? userTable->item(row, 0) : nullptr;
    const int id = cell ? cell->data(Qt::UserRole).toInt() : 0;
    if (id == 0)
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中用户"), this);
    return id;
}

void UsersTab::addUser()
{
    // The rights are checked before the dialog opens, so nobody fills in a form that would be
    // refused for that reason.
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    AddUserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The values go in a fixed order: login name, display name, password, role, phone. The table
    // is reloaded only when showOutcome() reports success, as a refused account adds no row.
    if (showOutcome(
            addAccount({dialog.loginName(), dialog.displayName(), dialog.password(), dialog.role(), dialog.phone()}),
            this))
        reloadUsers();
}

void UsersTab::resetPassword()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    // Starts as false and is set through askPassword(). It is tested before the password is used,
    // so a prompt that was not confirmed changes nothing.
    bool ok = false;
    const QString password =
        askPassword(this, QStringLiteral("重置密码"), QStringLiteral("输入新密码（至少6位）"), &ok);
    // The order of the two tests matters: the reset runs only if ok is true, and the message
    // appears only if the reset succeeded. No reload is needed, since the table shows no password.
    if (ok && showOutcome(resetAccountPassword(id, password), this))
        niceMsg(NiceDialog::Info, QStringLiteral("已完成"), QStringLiteral("密码已重置"), this);
}

void UsersTab::toggleUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    // Disabling oneself ends the session at once; that deserves a question.
    if (id == currentAccountId() && !isLastEnabledAdmin(id) &&
        !confirmed(QStringLiteral("停用当前账号"), QStringLiteral("停用当前登录账号后将立即退出登录，确定继续吗？"),
                   this))
        return;
    // The same call enables or disables, depending on the account's present status. The last
    // enabled administrator arrives here without the question above, and the outcome says what
    // happened.
    showOutcome(toggleAccountStatus(id), this);
    reloadUsers();
}

void UsersTab::changeRole()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    // Column 3 is the role: ID, login name, name, role. The current row is valid here because
    // selectedUserId() has just returned an id from it.
    const QString current = userTable->item(userTable->currentRow(), 3)->text();
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("修改角色"));
    dialog.setLabelText(QStringLiteral("选择新的角色"));
    dialog.setComboBoxItems(accountRoles());
    dialog.setComboBoxEditable(false);
    // Preselects the present role, so confirming at once keeps it. A role that is not in
    // accountRoles() starts at 收银员.
    dialog.setTextValue(accountRoles().contains(current) ? current : QStringLiteral("收银员"));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    showOutcome(setAccountRole(id, dialog.textValue()), this);
    reloadUsers();
}

void UsersTab::deleteUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    // The user's own account is refused before the question, so nobody confirms a deletion that
    // will not take place.
    if (id == currentAccountId()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不允许"), QStringLiteral("不能删除当前登录账号"), this);
        return;
    }
    if (!confirmed(QStringLiteral("确认删除"), QStringLiteral("确定删除该用户吗？"), this))
        return;
    showOutcome(deleteAccount(id), this);
    // Runs after a failure too, so the list shows the accounts as they are stored now.
    reloadUsers();
}
