#include "ui/settings/userstab.h"

#include "engine/config.h"
#include "engine/globals.h"
#include "engine/sql.h"
#include "ui/settings/adduserdialog.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using settings::button;
using settings::confirmed;
using settings::hintLabel;
using settings::listTable;
using settings::requireAdmin;

UsersTab::UsersTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(10);

    auto *buttons = new QHBoxLayout;
    auto *add = button(QStringLiteral("＋ 新增用户"), QStringLiteral("primary"), this);
    auto *reset = button(QStringLiteral("重置密码"), QString(), this);
    auto *toggle = button(QStringLiteral("启用/停用"), QString(), this);
    auto *remove = button(QStringLiteral("删除用户"), QStringLiteral("danger"), this);
    auto *refresh = button(QStringLiteral("刷新"), QString(), this);
    buttons->addWidget(add);
    buttons->addWidget(reset);
    buttons->addWidget(toggle);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(refresh);
    box->addLayout(buttons);

    userTable = listTable({QStringLiteral("ID"), QStringLiteral("登录账号"), QStringLiteral("姓名"),
                           QStringLiteral("角色"), QStringLiteral("手机号"), QStringLiteral("状态")},
                          QStringLiteral("userTable"), this);
    userTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    box->addWidget(userTable, 1);
    box->addWidget(hintLabel(
        QStringLiteral(
            "角色说明：管理员拥有全部权限；店长可管理业务与报表；收银员可进行日常开单与收费（不可删除数据）。"),
        this));

    connect(add, &QPushButton::clicked, this, [this] { addUser(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetPassword(); });
    connect(toggle, &QPushButton::clicked, this, [this] { toggleUser(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteUser(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reloadUsers(); });
    reloadUsers();
}

void UsersTab::reloadUsers()
{
    const QList<QJsonObject> users =
        queryRows(QStringLiteral("SELECT id,f_user,f_name,f_role,f_phone,f_status FROM sys_users ORDER BY id"));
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
            item->setData(Qt::UserRole, id);
            userTable->setItem(r, c, item);
        }
        userTable->setRowHeight(r, 32);
    }
}

int UsersTab::selectedUserId()
{
    const int row = userTable->currentRow();
    const QTableWidgetItem *cell = row >= 0 ? userTable->item(row, 0) : nullptr;
    const int id = cell ? cell->data(Qt::UserRole).toInt() : 0;
    if (id == 0)
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中用户"), this);
    return id;
}

void UsersTab::addUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    AddUserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString login = dialog.loginName();
    const QString password = dialog.password();
    if (login.isEmpty() || password.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("填写不完整"), QStringLiteral("账号与密码必填"), this);
        return;
    }
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_user=%1").arg(q(login))) > 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("已存在"), QStringLiteral("该登录账号已存在"), this);
        return;
    }
    execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_phone,f_status,f_ctime) "
                           "VALUES(%1,%2,%3,%4,%5,'启用',%6)")
                .arg(q(login), q(dialog.displayName()), q(sha256(password)), q(dialog.role()), q(dialog.phone()),
                     q(nowStr())));
    logAct(QStringLiteral("新增用户"), login);
    reloadUsers();
}

void UsersTab::resetPassword()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    bool ok = false;
    const QString password =
        askPassword(this, QStringLiteral("重置密码"), QStringLiteral("输入新密码（至少6位）"), &ok);
    if (!ok)
        return;
    if (password.size() < 6) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("密码至少6位"), this);
        return;
    }
    execSql(QStringLiteral("UPDATE sys_users SET f_pwd=%1 WHERE id=%2").arg(q(sha256(password)), QString::number(id)));
    logAct(QStringLiteral("重置密码"), QStringLiteral("用户#") + QString::number(id));
    niceMsg(NiceDialog::Info, QStringLiteral("已完成"), QStringLiteral("密码已重置"), this);
}

void UsersTab::toggleUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    execSql(QStringLiteral("UPDATE sys_users SET f_status=CASE WHEN f_status='启用' THEN '停用' ELSE '启用' END "
                           "WHERE id=%1")
                .arg(id));
    logAct(QStringLiteral("切换用户状态"), QStringLiteral("用户#") + QString::number(id));
    reloadUsers();
}

void UsersTab::deleteUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户"), this))
        return;
    const int id = selectedUserId();
    if (id == 0)
        return;
    if (id == CUR_USER().value(QStringLiteral("id")).toInt()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不允许"), QStringLiteral("不能删除当前登录账号"), this);
        return;
    }
    if (!confirmed(QStringLiteral("确认删除"), QStringLiteral("确定删除该用户吗？"), this))
        return;
    execSql(QStringLiteral("DELETE FROM sys_users WHERE id=%1").arg(id));
    logAct(QStringLiteral("删除用户"), QStringLiteral("用户#") + QString::number(id));
    reloadUsers();
}
