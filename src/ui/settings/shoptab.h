#pragma once

#include <QWidget>

class QLineEdit;

// The shop's name, phone, address and receipt footer used on receipts, reports and print headers.
class ShopTab : public QWidget
{
public:
    explicit ShopTab(QWidget *parent = nullptr);

private:
    void saveShop();

    QLineEdit *shopNameEdit = nullptr;
    QLineEdit *shopTelEdit = nullptr;
    QLineEdit *shopAddrEdit = nullptr;
    QLineEdit *receiptFooterEdit = nullptr;
};
