#include "ui/shell/mainwindow.h"

#include "engine/config.h"
#include "engine/globals.h"
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/sql.h"
#include "ui/accounts/logindialog.h"
#include "ui/modules/modulepage.h"
#include "ui/reports/reportpage.h"
#include "ui/settings/settingspage.h"
#include "ui/shell/dashboard.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel *newLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QString clockText()
{
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss  ddd"));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(softwareTitle() + QStringLiteral("  —  ") + cfg(QStringLiteral("shop_name")));
    setMinimumSize(1180, 720);
    resize(1440, 900);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar(central));

    auto *body = new QWidget(central);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar(body));
    content = new QStackedWidget(body);
    content->setObjectName(QStringLiteral("content"));
    row->addWidget(content, 1);
    column->addWidget(body, 1);
    setCentralWidget(central);
    buildStatusBar();

    buildNav();
    connect(nav, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
        if (!current)
            return;
        bool ok = false;
        const int index = current->data(0, Qt::UserRole).toInt(&ok);
        if (ok)
            switchPage(index);
    });

    auto *timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { clock->setText(clockText()); });
    clock->setText(clockText());
    timer->start();

    switchPage(0);
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::buildTopBar(QWidget *parent)
{
    const QJsonObject app = appInfo();
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topbar"));
    bar->setFixedHeight(66);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 8, 20, 8);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    QLabel *title = newLabel(QString(), QStringLiteral("appTitle"), bar);
    title->setFixedWidth(420);
    // A custom title can be wider than the label: elide it in the label's style-sheet font, as the settings
    // page does when the title changes, rather than cutting it off mid-character.
    title->ensurePolished();
    title->setText(title->fontMetrics().elidedText(softwareTitle(), Qt::ElideRight, 420));
    titles->addWidget(title);
    shopName = newLabel(cfg(QStringLiteral("shop_name")) + QStringLiteral("   ·   v") +
                            S(app.value(QStringLiteral("version"))),
                        QStringLiteral("shopName"), bar);
    titles->addWidget(shopName);
    row->addLayout(titles);
    row->addSpacing(18);
    // Chips keep their own height instead of filling the bar.
    row->addWidget(
        newLabel(S(app.value(QStringLiteral("edition")), QStringLiteral("专业版")), QStringLiteral("badge"), bar), 0,
        Qt::AlignVCenter);
    row->addStretch();

    clock = newLabel(QString(), QStringLiteral("clock"), bar);
    row->addWidget(clock);
    const QJsonObject &user = CUR_USER();
    userChip = newLabel(QStringLiteral("  %1  [%2]  ")
                            .arg(S(user.value(QStringLiteral("name"))), S(user.value(QStringLiteral("role")))),
                        QStringLiteral("userChip"), bar);
    row->addWidget(userChip, 0, Qt::AlignVCenter);

    auto *passwordButton = new QPushButton(QStringLiteral("修改密码"), bar);
    auto *switchButton = new QPushButton(QStringLiteral("切换用户"), bar);
    auto *quitButton = new QPushButton(QStringLiteral("退出"), bar);
    row->addWidget(passwordButton);
    row->addWidget(switchButton);
    row->addWidget(quitButton);
    connect(passwordButton, &QPushButton::clicked, this, [this] { changePassword(); });
    connect(switchButton, &QPushButton::clicked, this, [this] { switchUser(); });
    connect(quitButton, &QPushButton::clicked, this, [this] { quitApp(); });
    return bar;
}

QWidget *MainWindow::buildSidebar(QWidget *parent)
{
    auto *sidebar = new QWidget(parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(216);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *brand = new QWidget(sidebar);
    brand->setObjectName(QStringLiteral("brandArea"));
    brand->setFixedHeight(66);
    auto *brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(18, 10, 12, 10);
    brandColumn->addWidget(newLabel(QStringLiteral("功能导航"), QStringLiteral("brandText"), brand));
    brandColumn->addWidget(
        newLabel(vendorName() + QStringLiteral(" · 门店管理平台"), QStringLiteral("brandSub"), brand));
    column->addWidget(brand);

    nav = new QTreeWidget(sidebar);
    nav->setObjectName(QStringLiteral("nav"));
    nav->setHeaderHidden(true);
    nav->setIndentation(12);
    nav->setRootIsDecorated(false);
    nav->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(nav, 1);

    auto *footer = new QLabel(QStringLiteral("  数据本地存储 · 安全可靠"), sidebar);
    footer->setStyleSheet(QStringLiteral("color:#6D82A5;font-size:8pt;padding:10px;"));
    column->addWidget(footer);
    return sidebar;
}

void MainWindow::buildStatusBar()
{
    auto *icon = new QLabel(statusBar());
    QPixmap pixmap;
    pixmap.loadFromData(appIconPng(), "PNG");
    icon->setPixmap(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setContentsMargins(6, 0, 0, 0);
    statusBar()->addWidget(icon);
    const QString text =
        QStringLiteral("  数据库: %1/%2.db      当前用户: %3      模块: %4 个")
            .arg(DATA_DIR(), APP_ID(), S(CUR_USER().value(QStringLiteral("name"))), QString::number(modules().size()));
    statusBar()->addWidget(new QLabel(text, statusBar()), 1);
}

QTreeWidgetItem *MainWindow::addTopItem(const QString &text, int index)
{
    auto *item = new QTreeWidgetItem(nav);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, index);
    item->setSizeHint(0, QSize(0, 38));
    QFont font = item->font(0);
    font.setWeight(QFont::Bold);
    font.setPointSize(10);
    item->setFont(0, font);
    return item;
}

void MainWindow::buildNav()
{
    pages.insert(0, nullptr);
    addTopItem(QStringLiteral("  ⌂   工作台概览"), 0);
    int next = 1;

    const QJsonArray groups = SCHEMA().value(QStringLiteral("groups")).toArray();
    const QJsonArray mods = modules();
    QStringList groupIds;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        const QString id = S(group.value(QStringLiteral("id")));
        groupIds.append(id);
        QTreeWidgetItem *header =
            addTopItem(QStringLiteral("  ▦   ") + S(group.value(QStringLiteral("name")), QStringLiteral("分组")), -1);
        QFont font = header->font(0);
        font.setWeight(QFont::Bold);
        font.setPointSize(9);
        header->setFont(0, font);
        header->setForeground(0, QColor(QStringLiteral("#8FA3C4")));
        for (const QJsonValue &m : mods) {
            const QJsonObject module = m.toObject();
            if (S(module.value(QStringLiteral("group"))) != id)
                continue;
            auto *item = new QTreeWidgetItem(header);
            item->setText(0,
                          QStringLiteral("      · ") + S(module.value(QStringLiteral("name")), QStringLiteral("模块")));
            item->setData(0, Qt::UserRole, next);
            item->setSizeHint(0, QSize(0, 32));
            navModules.append(module);
            pages.insert(next++, nullptr);
        }
    }
    for (const QJsonValue &m : mods) {
        const QJsonObject module = m.toObject();
        if (groupIds.contains(S(module.value(QStringLiteral("group")))))
            continue;
        addTopItem(QStringLiteral("      · ") + S(module.value(QStringLiteral("name")), QStringLiteral("模块")), next);
        navModules.append(module);
        pages.insert(next++, nullptr);
    }

    addTopItem(QStringLiteral("  ▤   统计报表中心"), next);
    pages.insert(next, nullptr);
    addTopItem(QStringLiteral("  ⚙   系统设置"), next + 1);
    pages.insert(next + 1, nullptr);
    nav->expandAll();
    setProperty("reportIdx", next);
}

QString MainWindow::pageTitle(int index) const
{
    const int reportIdx = property("reportIdx").toInt();
    if (index == 0)
        return QStringLiteral("工作台概览");
    if (index == reportIdx)
        return QStringLiteral("统计报表中心");
    if (index == reportIdx + 1)
        return QStringLiteral("系统设置");
    if (index >= 1 && index <= navModules.size())
        return S(navModules.at(index - 1).value(QStringLiteral("name")));
    return QString();
}

void MainWindow::switchPage(int index)
{
    if (index < 0 || !pages.contains(index))
        return;
    const int reportIdx = property("reportIdx").toInt();
    QWidget *page = pages.value(index);
    if (!page) {
        if (index == 0)
            page = new Dashboard(content);
        else if (index == reportIdx)
            page = new ReportPage(content);
        else if (index == reportIdx + 1)
            page = new SettingsPage(this, content);
        else if (index >= 1 && index <= navModules.size())
            page = new ModulePage(navModules.at(index - 1), content);
        else
            return;
        pages.insert(index, page);
        content->addWidget(page);
    }
    content->setCurrentWidget(page);
    setWindowTitle(softwareTitle() + QStringLiteral("  —  ") + pageTitle(index));
    if (auto *dashboard = qobject_cast<Dashboard *>(page))
        dashboard->reload();
}

void MainWindow::changePassword()
{
    bool ok = false;
    const QString oldPassword = askPassword(this, QStringLiteral("修改密码"), QStringLiteral("原密码"), &ok);
    if (!ok)
        return;
    const QString id = QString::number(CUR_USER().value(QStringLiteral("id")).toInt());
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_pwd FROM sys_users WHERE id=%1").arg(id));
    if (rows.isEmpty() || S(rows.first().value(QStringLiteral("f_pwd"))) != sha256(oldPassword)) {
        niceMsg(NiceDialog::Warning, QStringLiteral("验证失败"), QStringLiteral("原密码不正确"), this);
        return;
    }
    const QString newPassword = askPassword(this, QStringLiteral("修改密码"), QStringLiteral("新密码（至少6位）"), &ok);
    if (!ok)
        return;
    if (newPassword.size() < 6) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("新密码至少6位"), this);
        return;
    }
    execSql(QStringLiteral("UPDATE sys_users SET f_pwd=%1 WHERE id=%2").arg(q(sha256(newPassword)), id));
    logAct(QStringLiteral("修改密码"));
    niceMsg(NiceDialog::Info, QStringLiteral("修改成功"), QStringLiteral("密码已更新，请牢记新密码。"), this);
}

void MainWindow::switchUser()
{
    NiceDialog confirm(NiceDialog::Question, QStringLiteral("切换用户"), QStringLiteral("将返回登录界面，确定继续吗？"),
                       this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    logAct(QStringLiteral("切换用户"));
    hide();
    LoginDialog login;
    if (login.exec() == QDialog::Accepted) {
        auto *window = new MainWindow;
        window->show();
        deleteLater();
    } else {
        show();
    }
}

void MainWindow::quitApp()
{
    NiceDialog confirm(NiceDialog::Question, QStringLiteral("退出系统"),
                       QStringLiteral("确定要退出 ") + softwareTitle() + QStringLiteral(" 吗？"), this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    logAct(QStringLiteral("退出系统"));
    QCoreApplication::quit();
}
