/*
 * Assembles the settings page from a heading and six tab panes and passes a few calls on to the
 * pane that does the work. The constructor makes the panes first and then adds them to the tab
 * widget, which becomes their parent. The forwarding methods use the stored pane pointers without
 * a check, which holds because the constructor sets them all.
 */
#include "ui/settings/settingspage.h"

#include "ui/settings/abouttab.h"
#include "ui/settings/datatab.h"
#include "ui/settings/logtab.h"
#include "ui/settings/shoptab.h"
#include "ui/settings/titletab.h"
#include "ui/settings/userstab.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget *mainWindow, QWidget *parent) : QWidget(parent)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(18, 16, 18, 14);
    auto *heading = new QLabel(QStringLiteral("系统设置"), this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    page->addWidget(heading);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    // Built in tab order, as before: each tab reads its data when it is made.
    shopPane = new ShopTab(this);
    titlePane = new TitleTab(mainWindow, this);
    usersPane = new UsersTab(this);
    logPane = new LogTab(this);
    dataPane = new DataTab(this);
    aboutPane = new AboutTab(this);

    // The order of these calls fixes the order the user sees; the captions are set only here.
    tabs->addTab(shopPane, QStringLiteral("门店信息"));
    tabs->addTab(titlePane, QStringLiteral("软件标题"));
    tabs->addTab(usersPane, QStringLiteral("用户与权限"));
    tabs->addTab(logPane, QStringLiteral("操作日志"));
    tabs->addTab(dataPane, QStringLiteral("数据维护"));
    tabs->addTab(aboutPane, QStringLiteral("关于软件"));
    // The stretch factor gives the tabs all the height the heading leaves.
    page->addWidget(tabs, 1);
}

void SettingsPage::saveTitle(const QString &text)
{
    titlePane->saveTitle(text);
}

void SettingsPage::applyTitle()
{
    titlePane->applyTitle();
}

void SettingsPage::reloadUsers()
{
    usersPane->reloadUsers();
}

void SettingsPage::reloadLog()
{
    logPane->reloadLog();
}

void SettingsPage::refreshDatabaseInfo()
{
    dataPane->refreshDatabaseInfo();
}
