#include "ui/settings/settingspage.h"

#include "engine/config.h"
#include "engine/database.h"
#include "engine/globals.h"
#include "engine/maintenance.h"
#include "engine/prompts.h"
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/sql.h"
#include "engine/tableoutput.h"
#include "ui/settings/adduserdialog.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const int titleLimit = 24;

bool confirmed(const QString &title, const QString &text, QWidget *parent)
{
    NiceDialog dialog(NiceDialog::Question, title, text, parent);
    return dialog.exec() == QDialog::Accepted;
}

QPushButton *button(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!objectName.isEmpty())
        b->setObjectName(objectName);
    return b;
}

QTableWidget *listTable(const QStringList &captions, const QString &objectName, QWidget *parent)
{
    auto *table = new QTableWidget(0, captions.size(), parent);
    table->setObjectName(objectName);
    table->setHorizontalHeaderLabels(captions);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

QString productDefaultName()
{
    return S(appInfo().value(QStringLiteral("name")), APP_NAME());
}

const QStringList logColumns{QStringLiteral("f_time"), QStringLiteral("f_user"), QStringLiteral("f_role"),
                             QStringLiteral("f_action"), QStringLiteral("f_detail")};

} // namespace

SettingsPage::SettingsPage(QWidget *mainWindow, QWidget *parent) : QWidget(parent), mainWindow(mainWindow)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(18, 16, 18, 14);
    auto *title = new QLabel(QStringLiteral("系统设置"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    page->addWidget(title);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    tabs->addTab(shopTab(), QStringLiteral("门店信息"));
    tabs->addTab(titleTab(), QStringLiteral("软件标题"));
    tabs->addTab(userTab(), QStringLiteral("用户与权限"));
    tabs->addTab(logTab(), QStringLiteral("操作日志"));
    tabs->addTab(dataTab(), QStringLiteral("数据维护"));
    tabs->addTab(aboutTab(), QStringLiteral("关于软件"));
    page->addWidget(tabs, 1);
}

// ---- Software title ----

QWidget *SettingsPage::titleTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(22, 22, 22, 22);
    box->setSpacing(14);

    auto *group = new QGroupBox(QStringLiteral("软件标题（登录界面、窗口标题栏与主窗口左上角显示）"), tab);
    auto *form = new QFormLayout(group);
    form->setSpacing(16);
    form->setContentsMargins(20, 24, 20, 18);
    titleEdit = new QLineEdit(softwareTitle(), group);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setMinimumHeight(36);
    titleEdit->setPlaceholderText(QStringLiteral("例如：XX门店管理系统"));
    titleEdit->setMaxLength(titleLimit);
    form->addRow(QStringLiteral("软件标题"), titleEdit);
    box->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *save = button(QStringLiteral("保存标题"), QStringLiteral("primary"), tab);
    save->setMaximumWidth(140);
    auto *restore = button(QStringLiteral("恢复默认"), QString(), tab);
    restore->setMaximumWidth(120);
    buttons->addWidget(save);
    buttons->addWidget(restore);
    buttons->addStretch();
    box->addLayout(buttons);

    box->addSpacing(8);
    box->addWidget(
        hintLabel(QStringLiteral(
                      "说明：\n· 修改后主窗口标题栏与左上角名称立即生效；重新登录或重启软件后，登录界面也显示新名称。\n"
                      "· 仅改变显示名称，不影响数据库、业务功能与已保存数据。\n"
                      "· 系统设置里的「门店名称」用于小票与打印抬头，与此处的软件标题互相独立。\n"
                      "· 产品默认名称：") +
                      productDefaultName(),
                  tab));
    box->addStretch();

    connect(save, &QPushButton::clicked, this, [this] { saveTitle(titleEdit->text().trimmed()); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreDefaultTitle(); });
    return tab;
}

void SettingsPage::saveTitle(const QString &title)
{
    if (title.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("软件标题不能为空，请输入名称。"),
                this);
        return;
    }
    if (title.size() > titleLimit) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"),
                QStringLiteral("软件标题建议不超过 24 个字，请精简后重试。"), this);
        return;
    }
    setCfg(QStringLiteral("software_title"), title);
    logAct(QStringLiteral("修改软件标题"), title);
    applyTitle();
    niceMsg(NiceDialog::Info, QStringLiteral("已保存"),
            QStringLiteral("软件标题已更新为「") + title +
                QStringLiteral("」。\n主窗口标题栏与左上角名称已立即生效；重新登录或重启后，登录界面也会显示新名称。"),
            this);
}

void SettingsPage::restoreDefaultTitle()
{
    if (!confirmed(QStringLiteral("恢复默认"), QStringLiteral("确定恢复为产品默认名称吗？"), this))
        return;
    setCfg(QStringLiteral("software_title"), QString());
    titleEdit->setText(softwareTitle());
    applyTitle();
    logAct(QStringLiteral("恢复默认软件标题"), QString());
    niceMsg(NiceDialog::Info, QStringLiteral("已恢复"),
            QStringLiteral("软件标题已恢复为默认名称「") + softwareTitle() + QStringLiteral("」。"), this);
}

void SettingsPage::applyTitle()
{
    if (!mainWindow)
        return;
    const QString title = softwareTitle();
    mainWindow->setWindowTitle(title + QStringLiteral("  —  ") + cfg(QStringLiteral("shop_name"), QString()));
    if (auto *label = mainWindow->findChild<QLabel *>(QStringLiteral("appTitle")))
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, 420));
}

// ---- Shop information ----

QWidget *SettingsPage::shopTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(22, 22, 22, 22);

    auto *group = new QGroupBox(QStringLiteral("门店基础信息（用于小票、报表与打印抬头）"), tab);
    auto *form = new QFormLayout(group);
    form->setSpacing(14);
    form->setContentsMargins(20, 24, 20, 18);
    const auto addRow = [group, form](const QString &key, const QString &label) {
        auto *edit = new QLineEdit(cfg(key, QString()), group);
        edit->setObjectName(key);
        edit->setMinimumHeight(34);
        form->addRow(label, edit);
        return edit;
    };
    shopNameEdit = addRow(QStringLiteral("shop_name"), QStringLiteral("门店名称"));
    shopTelEdit = addRow(QStringLiteral("shop_tel"), QStringLiteral("联系电话"));
    shopAddrEdit = addRow(QStringLiteral("shop_addr"), QStringLiteral("门店地址"));
    receiptFooterEdit = addRow(QStringLiteral("receipt_footer"), QStringLiteral("小票/报表页脚"));
    box->addWidget(group);

    auto *save = button(QStringLiteral("保存设置"), QStringLiteral("primary"), tab);
    save->setMaximumWidth(140);
    box->addWidget(save);
    box->addSpacing(16);
    box->addWidget(
        hintLabel(QStringLiteral("提示：软件数据全部保存在本机 data 目录，不上传云端，保障门店经营数据安全。"), tab));
    box->addStretch();

    connect(save, &QPushButton::clicked, this, [this] { saveShop(); });
    return tab;
}

void SettingsPage::saveShop()
{
    setCfg(QStringLiteral("shop_name"), shopNameEdit->text());
    setCfg(QStringLiteral("shop_tel"), shopTelEdit->text());
    setCfg(QStringLiteral("shop_addr"), shopAddrEdit->text());
    setCfg(QStringLiteral("receipt_footer"), receiptFooterEdit->text());
    logAct(QStringLiteral("修改门店设置"), QString());
    niceMsg(NiceDialog::Info, QStringLiteral("已保存"), QStringLiteral("门店信息已保存，打印与小票将使用新信息。"),
            this);
}

// ---- Users and permissions ----

QWidget *SettingsPage::userTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(10);

    auto *buttons = new QHBoxLayout;
    auto *add = button(QStringLiteral("＋ 新增用户"), QStringLiteral("primary"), tab);
    auto *reset = button(QStringLiteral("重置密码"), QString(), tab);
    auto *toggle = button(QStringLiteral("启用/停用"), QString(), tab);
    auto *remove = button(QStringLiteral("删除用户"), QStringLiteral("danger"), tab);
    auto *refresh = button(QStringLiteral("刷新"), QString(), tab);
    buttons->addWidget(add);
    buttons->addWidget(reset);
    buttons->addWidget(toggle);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(refresh);
    box->addLayout(buttons);

    userTable = listTable({QStringLiteral("ID"), QStringLiteral("登录账号"), QStringLiteral("姓名"),
                           QStringLiteral("角色"), QStringLiteral("手机号"), QStringLiteral("状态")},
                          QStringLiteral("userTable"), tab);
    userTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    box->addWidget(userTable, 1);
    box->addWidget(hintLabel(
        QStringLiteral(
            "角色说明：管理员拥有全部权限；店长可管理业务与报表；收银员可进行日常开单与收费（不可删除数据）。"),
        tab));

    connect(add, &QPushButton::clicked, this, [this] { addUser(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetPassword(); });
    connect(toggle, &QPushButton::clicked, this, [this] { toggleUser(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteUser(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reloadUsers(); });
    reloadUsers();
    return tab;
}

void SettingsPage::reloadUsers()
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

bool SettingsPage::requireAdmin(const QString &refusal)
{
    const QJsonValue role = CUR_USER().value(QStringLiteral("role"));
    if (role.isString() && role.toString() == QStringLiteral("管理员"))
        return true;
    niceMsg(NiceDialog::Warning, QStringLiteral("权限不足"), refusal, this);
    return false;
}

int SettingsPage::selectedUserId()
{
    const int row = userTable->currentRow();
    const QTableWidgetItem *cell = row >= 0 ? userTable->item(row, 0) : nullptr;
    const int id = cell ? cell->data(Qt::UserRole).toInt() : 0;
    if (id == 0)
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中用户"), this);
    return id;
}

void SettingsPage::addUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户")))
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

void SettingsPage::resetPassword()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户")))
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

void SettingsPage::toggleUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户")))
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

void SettingsPage::deleteUser()
{
    if (!requireAdmin(QStringLiteral("仅管理员可管理用户")))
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

// ---- Operation log ----

QWidget *SettingsPage::logTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(16, 14, 16, 14);

    auto *buttons = new QHBoxLayout;
    auto *refresh = button(QStringLiteral("刷新"), QString(), tab);
    auto *exportButton = button(QStringLiteral("导出日志"), QString(), tab);
    auto *clear = button(QStringLiteral("清空日志"), QStringLiteral("danger"), tab);
    buttons->addWidget(refresh);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(clear);
    box->addLayout(buttons);

    logTable = listTable({QStringLiteral("时间"), QStringLiteral("操作人"), QStringLiteral("角色"),
                          QStringLiteral("操作"), QStringLiteral("详情")},
                         QStringLiteral("logTable"), tab);
    // Wide enough for a whole "yyyy-MM-dd HH:mm:ss" and the longest action names.
    const int logWidths[] = {170, 120, 100, 150};
    for (int c = 0; c < 4; ++c)
        logTable->setColumnWidth(c, logWidths[c]);
    box->addWidget(logTable, 1);

    connect(refresh, &QPushButton::clicked, this, [this] { reloadLog(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportLog(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearLog(); });
    reloadLog();
    return tab;
}

void SettingsPage::reloadLog()
{
    const QList<QJsonObject> entries = queryRows(
        QStringLiteral("SELECT f_time,f_user,f_role,f_action,f_detail FROM sys_logs ORDER BY id DESC LIMIT 500"));
    logTable->setRowCount(entries.size());
    for (int r = 0; r < entries.size(); ++r) {
        for (int c = 0; c < logColumns.size(); ++c)
            logTable->setItem(r, c, new QTableWidgetItem(S(entries.at(r).value(logColumns.at(c)))));
        logTable->setRowHeight(r, 30);
    }
}

void SettingsPage::exportLog()
{
    const QList<QJsonObject> entries =
        queryRows(QStringLiteral("SELECT f_time,f_user,f_role,f_action,f_detail FROM sys_logs ORDER BY id DESC"));
    TableRows rows;
    rows.reserve(entries.size());
    for (const QJsonObject &entry : entries) {
        QStringList cells;
        for (const QString &column : logColumns)
            cells.append(S(entry.value(column)));
        rows.append(cells);
    }
    exportCsv({QStringLiteral("时间"), QStringLiteral("操作人"), QStringLiteral("角色"), QStringLiteral("操作"),
               QStringLiteral("详情")},
              rows, QStringLiteral("操作日志"), this);
}

void SettingsPage::clearLog()
{
    if (!requireAdmin(QStringLiteral("仅管理员可清空日志")))
        return;
    if (!confirmed(QStringLiteral("确认"), QStringLiteral("清空全部操作日志？"), this))
        return;
    execSql(QStringLiteral("DELETE FROM sys_logs"));
    logAct(QStringLiteral("清空日志"), QString());
    reloadLog();
}

// ---- Data maintenance ----

QWidget *SettingsPage::dataTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(22, 20, 22, 20);
    box->setSpacing(12);

    auto *group = new QGroupBox(QStringLiteral("数据库与备份"), tab);
    auto *inner = new QVBoxLayout(group);
    inner->setContentsMargins(18, 22, 18, 18);
    inner->setSpacing(10);
    databaseInfo = new QLabel(group);
    databaseInfo->setObjectName(QStringLiteral("databaseInfo"));
    databaseInfo->setWordWrap(true);
    inner->addWidget(databaseInfo);

    auto *buttons = new QHBoxLayout;
    auto *backup = button(QStringLiteral("立即备份"), QStringLiteral("primary"), group);
    auto *openFolder = button(QStringLiteral("打开数据目录"), QString(), group);
    auto *exportAll = button(QStringLiteral("导出全部数据"), QString(), group);
    auto *restore = button(QStringLiteral("恢复备份"), QStringLiteral("danger"), group);
    auto *vacuum = button(QStringLiteral("优化数据库"), QString(), group);
    auto *clearDemoButton = button(QStringLiteral("清空演示数据"), QStringLiteral("danger"), group);
    for (QPushButton *b : {backup, openFolder, exportAll, restore, vacuum, clearDemoButton})
        buttons->addWidget(b);
    buttons->addStretch();
    inner->addLayout(buttons);
    box->addWidget(group);
    box->addWidget(
        hintLabel(QStringLiteral("建议：每日营业结束后点击「立即备份」，或将 data/backup 目录同步到U盘/网盘。"), tab));
    box->addStretch();

    connect(backup, &QPushButton::clicked, this, [this] { backupNow(); });
    connect(openFolder, &QPushButton::clicked, this, [] { showFolder(DATA_DIR()); });
    connect(exportAll, &QPushButton::clicked, this, [this] { exportAllData(); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreBackup(); });
    connect(vacuum, &QPushButton::clicked, this, [this] { optimize(); });
    connect(clearDemoButton, &QPushButton::clicked, this, [this] { clearDemo(); });
    refreshDatabaseInfo();
    return tab;
}

void SettingsPage::refreshDatabaseInfo()
{
    const QString path = databasePath();
    const QString size = QString::number(databaseBytes() / 1024.0, 'f', 1);
    databaseInfo->setText(
        QStringLiteral("数据库文件：%1\n文件大小：%2 KB    业务模块：%3 个    操作日志：%4 条\n备份目录：%5")
            .arg(path, size, QString::number(modules().size()),
                 QString::number(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"))), backupFolder()));
}

void SettingsPage::backupNow()
{
    QDir().mkpath(backupFolder());
    const QString target = backupFilePath(QDateTime::currentDateTime());
    if (backupDatabase(target)) {
        logAct(QStringLiteral("数据备份"), target);
        niceMsg(NiceDialog::Info, QStringLiteral("备份成功"), QStringLiteral("已备份到：\n") + target, this);
    } else {
        niceMsg(NiceDialog::Warning, QStringLiteral("备份失败"), QStringLiteral("请检查磁盘空间或关闭其他占用程序"),
                this);
    }
    refreshDatabaseInfo();
}

void SettingsPage::exportAllData()
{
    const QString dir = chooseDirectory(this, QStringLiteral("选择导出目录"), EXE_DIR());
    if (dir.isEmpty())
        return;
    const int written = exportAllTables(dir);
    logAct(QStringLiteral("导出全部数据"), QString());
    niceMsg(NiceDialog::Info, QStringLiteral("导出完成"),
            QStringLiteral("已导出 %1 个数据表到：\n%2").arg(QString::number(written), dir), this);
}

void SettingsPage::restoreBackup()
{
    if (!requireAdmin(QStringLiteral("仅管理员可恢复数据")))
        return;
    const QString source =
        chooseOpenFile(this, QStringLiteral("选择备份文件"), backupFolder(), QStringLiteral("数据库 (*.db)"));
    if (source.isEmpty())
        return;
    if (!confirmed(QStringLiteral("危险操作确认"),
                   QStringLiteral("恢复备份将覆盖当前全部数据，且不可撤销！\n建议先做一次备份。确定继续吗？"), this))
        return;
    if (restoreDatabase(source))
        niceMsg(NiceDialog::Info, QStringLiteral("恢复完成"), QStringLiteral("数据已恢复，请重启软件以刷新所有页面。"),
                this);
    else
        niceMsg(NiceDialog::Warning, QStringLiteral("恢复失败"), QStringLiteral("无法写入数据库文件"), this);
}

void SettingsPage::optimize()
{
    if (optimizeDatabase()) {
        logAct(QStringLiteral("优化数据库"), QString());
        niceMsg(NiceDialog::Info, QStringLiteral("完成"), QStringLiteral("数据库已优化整理"), this);
    } else {
        niceMsg(NiceDialog::Warning, QStringLiteral("优化失败"),
                QStringLiteral("数据库正忙或磁盘空间不足，数据未做改动"), this);
    }
    refreshDatabaseInfo();
}

void SettingsPage::clearDemo()
{
    if (!requireAdmin(QStringLiteral("仅管理员可清空演示数据")))
        return;
    if (!confirmed(QStringLiteral("危险操作确认"),
                   QStringLiteral("将清空全部业务模块的演示数据（保留账号与系统设置），且不可撤销！\n"
                                  "建议先做一次备份。确定继续吗？"),
                   this))
        return;
    if (clearDemoData()) {
        logAct(QStringLiteral("清空演示数据"), QString());
        niceMsg(NiceDialog::Info, QStringLiteral("清空完成"),
                QStringLiteral("演示数据已全部清除，现在可以录入真实业务数据。\n请重启软件以刷新所有页面。"), this);
    } else {
        niceMsg(NiceDialog::Warning, QStringLiteral("清空失败"), QStringLiteral("数据库操作失败，数据未做任何改动"),
                this);
    }
    refreshDatabaseInfo();
}

// ---- About ----

QWidget *SettingsPage::aboutTab()
{
    auto *tab = new QWidget(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(28, 28, 28, 24);
    box->setSpacing(10);

    auto *icon = new QLabel(tab);
    QPixmap pixmap;
    pixmap.loadFromData(appIconPng());
    if (!pixmap.isNull())
        icon->setPixmap(pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box->addWidget(icon);

    auto *title = new QLabel(softwareTitle(), tab);
    title->setObjectName(QStringLiteral("pageTitle"));
    box->addWidget(title);

    const QJsonObject app = appInfo();
    const QJsonArray all = modules();
    qsizetype fieldTotal = 0;
    QStringList names;
    for (const QJsonValue &entry : all) {
        const QJsonObject module = entry.toObject();
        fieldTotal += fields(module).size();
        names.append(S(module.value(QStringLiteral("name"))));
    }
    const QStringList lines{
        QStringLiteral("版本：v%1   发布：%2")
            .arg(S(app.value(QStringLiteral("version"))),
                 S(app.value(QStringLiteral("edition")), QStringLiteral("专业版"))),
        QStringLiteral("功能：业务模块 %1 个，业务字段 %2 项，统计报表 %3 张")
            .arg(QString::number(all.size()), QString::number(fieldTotal), QString::number(reports().size())),
        QStringLiteral("技术：Qt 6 Widgets 桌面界面 + SQLite 本地数据库（WAL 事务日志）"),
        QStringLiteral("数据：全部保存在本机，无需联网，支持备份/恢复/导出"),
        QStringLiteral("适用：单店直接使用，支持多角色账号与操作日志审计")};
    for (const QString &line : lines) {
        auto *label = new QLabel(QStringLiteral("◆  ") + line, tab);
        label->setObjectName(QStringLiteral("aboutLine"));
        label->setStyleSheet(QStringLiteral("color:#3A4A63;"));
        label->setWordWrap(true);
        box->addWidget(label);
    }

    box->addSpacing(10);
    auto *section = new QLabel(QStringLiteral("功能模块清单"), tab);
    section->setObjectName(QStringLiteral("sectionTitle"));
    box->addWidget(section);
    auto *moduleList = hintLabel(names.join(QStringLiteral(" · ")), tab);
    moduleList->setProperty("moduleList", true);
    box->addWidget(moduleList);
    box->addStretch();

    auto *vendor = hintLabel(QStringLiteral("© ") + vendorName(), tab);
    vendor->setProperty("vendorLine", true);
    box->addWidget(vendor);
    return tab;
}
