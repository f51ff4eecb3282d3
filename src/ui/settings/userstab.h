#pragma once

#include <QString>
#include <QWidget>

class QTableWidget;

// The accounts: list, add, reset password, enable/disable, change role and delete (administrators only).
class UsersTab : public QWidget
{
public:
    explicit UsersTab(QWidget *parent = nullptr);

    void reloadUsers();

private:
    // The id of the selected account, or 0 after telling the user to select one.
    int selectedUserId();
    void addUser();
    void resetPassword();
    void toggleUser();
    void changeRole();
    void deleteUser();

    QTableWidget *userTable = nullptr;
};
