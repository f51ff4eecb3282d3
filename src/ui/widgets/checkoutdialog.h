#pragma once
// One checkout for a bill: its lines and what is owed, then several pay types in one step (card balance, a
// times card for the services it covers, WeChat, cash with the change...), each its own payment. The money is
// taken by the engine (payBill) when the cashier confirms; a refusal is shown in the dialog, nothing taken.

#include "engine/bill/billmoney.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class BillCheckoutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BillCheckoutDialog(int billId, QWidget *parent = nullptr);

    // A panel of the caller's (the member's balance and cards, say), shown above the payment rows.
    void setDetails(QWidget *panel);
    // The amount typed for a pay type (for tests and the desk).
    void setAmount(const QString &payType, const QString &text);
    // The whole amount owed on one pay type, every other row cleared (the desk's plain checkout); the cashier may
    // still split it.
    void payAllBy(const QString &payType);
    void setTimesCard(bool use);
    void setTendered(const QString &text);
    void setPartial(bool partial);
    // What the confirmed payment did (outcome Done) once the dialog was accepted.
    PayResult result() const { return paid; }
    double tendered() const;

protected:
    // Return in an amount neither takes the money nor closes the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row
    {
        QString payType;
        QLineEdit *amount = nullptr;
    };
    void buildLines(QVBoxLayout *layout);
    void buildPayments(QVBoxLayout *layout);
    PayInput input() const;
    double typedSum() const;
    void fillRest(const QString &payType);
    void refresh();
    void confirm();

    Bill bill;
    double cover = 0; // what the member's times cards would pay
    QList<Row> rows;
    QCheckBox *timesCard = nullptr;
    QLineEdit *cashTendered = nullptr;
    QCheckBox *partial = nullptr;
    QLabel *figures = nullptr;
    QLabel *refusal = nullptr;
    QPushButton *confirmButton = nullptr;
    QVBoxLayout *detailsBox = nullptr;
    PayResult paid;
};
