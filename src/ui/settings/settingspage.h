#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableWidget;

// The system settings: shop details, software title, accounts, operation log, data maintenance and about.
class SettingsPage : public QWidget
{
public:
    SettingsPage(QWidget *mainWindow, QWidget *parent = nullptr);

    QWidget *titleTab();
    void saveTitle(const QString &title);
    void applyTitle();
    QWidget *shopTab();
    QWidget *userTab();
    void reloadUsers();
    QWidget *logTab();
    void reloadLog();
    QWidget *dataTab();
    void refreshDatabaseInfo();
    QWidget *aboutTab();

private:
    void restoreDefaultTitle();
    void saveShop();

    // True for "管理员"; otherwise shows the refusal and returns false.
    bool requireAdmin(const QString &refusal);
    // The id of the selected account, or 0 after telling the user to select one.
    int selectedUserId();
    void addUser();
    void resetPassword();
    void toggleUser();
    void deleteUser();

    void exportLog();
    void clearLog();

    void backupNow();
    void exportAllData();
    void restoreBackup();
    void optimize();
    void clearDemo();

    QWidget *mainWindow;
    QLineEdit *shopNameEdit = nullptr;
    QLineEdit *shopTelEdit = nullptr;
    QLineEdit *shopAddrEdit = nullptr;
    QLineEdit *receiptFooterEdit = nullptr;
    QLineEdit *titleEdit = nullptr;
    QTableWidget *userTable = nullptr;
    QTableWidget *logTable = nullptr;
    QLabel *databaseInfo = nullptr;
};
