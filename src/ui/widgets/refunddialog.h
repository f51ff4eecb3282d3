#pragma once
// 单据退款 of chosen lines: the bill's lines to tick (those already given back or voided shown, not choosable),
// the amount going back as they are ticked, and the reason. The engine (refundBill) gives the money back when
// the cashier confirms; a refusal is shown in the dialog with nothing given back.

#include "engine/bill/billreversal.h"
#include "engine/bill/billstore.h"

#include <QDialog>
#include <QList>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class BillRefundDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BillRefundDialog(int billId, QWidget *parent = nullptr);

    // Ticks the line (for tests and callers that know it); a line not in force stays unticked.
    void setLineChosen(int lineId, bool chosen);
    void setReason(const QString &text);
    // The lines ticked now; every line in force by default.
    QList<int> chosenLines() const;
    // What the confirmed refund did once the dialog was accepted.
    BillOutcome result() const { return done; }

protected:
    // Return in the reason gives nothing back by itself.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLines();
    void refresh();
    void confirm();

    Bill bill;
    QTableWidget *table = nullptr;
    QLineEdit *reason = nullptr;
    QLabel *total = nullptr;
    QLabel *refusal = nullptr;
    QPushButton *confirmButton = nullptr;
    BillOutcome done;
};
