#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class BookingRulesBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

// The shop's name, phone, address and receipt footer used on receipts, reports and print headers, and how
// receipts are printed after a checkout; with the live room board also the queue rule, the opening hours,
// whether the clock alert sounds and the share of an amount a cashier may give off by hand; with bookings the
// booking rules.
class ShopTab : public QWidget
{
public:
    explicit ShopTab(QWidget *parent = nullptr);

private:
    void saveShop();
    // The thermal printer, which documents go to it, the drawer on cash and 钱箱 by hand.
    QGroupBox *buildThermalGroup();

    QLineEdit *shopNameEdit = nullptr;
    QLineEdit *shopTelEdit = nullptr;
    QLineEdit *shopAddrEdit = nullptr;
    QLineEdit *receiptFooterEdit = nullptr;
    QComboBox *receiptModeBox = nullptr;
    QComboBox *receiptPrinterBox = nullptr;
    QCheckBox *pointToEndBox = nullptr; // null without the live room board
    QSpinBox *openHoursBox = nullptr;
    QComboBox *rawPrinterBox = nullptr;
    QCheckBox *drawerOnCashBox = nullptr;
    QList<QPair<QString, QComboBox *>> documentTargets;
    BookingRulesBox *bookingRulesBox = nullptr; // with bookings that carry times
    QCheckBox *alertSoundBox = nullptr;
    QSpinBox *discountLimitBox = nullptr;
    QSpinBox *pointsValidBox = nullptr;
};
