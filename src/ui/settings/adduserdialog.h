#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

// The form of a new login account: name, display name, password, role and phone, returned as typed.
class AddUserDialog : public QDialog
{
public:
    explicit AddUserDialog(QWidget *parent = nullptr);

    QString loginName() const;
    QString displayName() const;
    QString password() const;
    QString role() const;
    QString phone() const;

private:
    QLineEdit *loginEdit = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QComboBox *roleBox = nullptr;
    QLineEdit *phoneEdit = nullptr;
};
