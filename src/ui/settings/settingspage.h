/*
 * Gives outside code one page widget through which it reaches the tabs, either by a getter or by a
 * short forwarding call.
 */
#pragma once

#include <QString>
#include <QWidget>

// Forward declarations are enough because only pointers are stored and returned here; code that
// calls into a pane must include that tab's own header.
class AboutTab;
class DataTab;
class LogTab;
class ShopTab;
class TitleTab;
class UsersTab;

// The system settings: one tab each for shop details, software title, accounts, operation log, data maintenance
// and about.
class SettingsPage : public QWidget
{
public:
    SettingsPage(QWidget *mainWindow, QWidget *parent = nullptr);

    TitleTab *titleTab() const { return titlePane; }
    ShopTab *shopTab() const { return shopPane; }
    UsersTab *usersTab() const { return usersPane; }
    LogTab *logTab() const { return logPane; }
    DataTab *dataTab() const { return dataPane; }
    AboutTab *aboutTab() const { return aboutPane; }

    void saveTitle(const QString &title);
    void applyTitle();
    void reloadUsers();
    void reloadLog();
    void refreshDatabaseInfo();

private:
    ShopTab *shopPane = nullptr;
    TitleTab *titlePane = nullptr;
    UsersTab *usersPane = nullptr;
    LogTab *logPane = nullptr;
    DataTab *dataPane = nullptr;
    AboutTab *aboutPane = nullptr;
};
