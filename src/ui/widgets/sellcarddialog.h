#pragma once
// 售卡 from the member: the service the card pays, its name, count, validity and price, and the money by one or
// several pay types (each its own income line). The engine sells it when the cashier confirms (sellTypedCard);
// a refusal is shown in the dialog, nothing sold.

#include "engine/bill/sellcard.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class SellCardDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SellCardDialog(int memberId, QWidget *parent = nullptr);

    // For tests and the desk: what a cashier types.
    void setService(const QString &name);
    void setCount(const QString &text);
    void setPrice(const QString &text);
    void setAmount(const QString &payType, const QString &text);
    void setValidUntil(const QDate &date); // invalid: no end
    // The card sold (outcome Done, its id the card) once the dialog was accepted.
    BillOutcome result() const { return sold; }

    // Accepting sells: the dialog closes accepted only once the engine sold the card.
    void accept() override;

protected:
    // Return in a field neither sells nor closes the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Row
    {
        QString payType;
        QLineEdit *amount = nullptr;
    };
    void buildCard(class QFormLayout *form);
    void buildPayments(class QVBoxLayout *layout);
    CardSaleText typed() const;
    void serviceChosen();
    void priceChanged();
    void refresh();

    int member = 0;
    QList<CardService> services;
    QComboBox *service = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *count = nullptr;
    QLineEdit *price = nullptr;
    QDateEdit *until = nullptr;
    QCheckBox *noEnd = nullptr;
    QList<Row> rows;
    bool amountsTyped = false; // the cashier typed an amount: the price no longer fills the first pay type
    QLabel *figures = nullptr;
    QLabel *refusal = nullptr;
    QPushButton *confirmButton = nullptr;
    BillOutcome sold;
};
