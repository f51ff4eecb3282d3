#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

// The shop's name, phone, address and receipt footer used on receipts, reports and print headers, and how
// receipts are printed after a checkout.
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
    QComboBox *receiptModeBox = nullptr;
    QComboBox *receiptPrinterBox = nullptr;
};
