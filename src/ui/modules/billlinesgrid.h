#pragma once

#include "engine/bill/billtypes.h"

#include <QWidget>

class LookupEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The lines of a bill under its header in the order form: each line with its amount, a row to add a service,
// product or fee (picked from the catalogue), its quantity changed in place, a line removed, the bill discount,
// and the totals as they stand. Every change goes through the bill's engine operations at once; what they
// refuse is shown and nothing changes.
class BillLinesGrid : public QWidget
{
    Q_OBJECT
public:
    BillLinesGrid(int billId, QWidget *parent = nullptr);

    void reload();
    QTableWidget *table() const { return grid; }
    QString totalsText() const;
    // Adds the line the add row describes; false when refused (the reason shown).
    bool addFromRow();
    bool removeSelected();
    bool changeQty(int row, const QString &typed);

signals:
    // The header's figures after a change: the form shows them.
    void billChanged(const BillHeader &header);

private:
    QWidget *buildAddRow();
    void kindChosen();
    bool report(const BillOutcome &outcome);
    void askBillDiscount();

    int billId = 0;
    Bill bill;
    QTableWidget *grid = nullptr;
    QLabel *totals = nullptr;
    QComboBox *kind = nullptr;
    LookupEdit *serviceItem = nullptr;
    LookupEdit *productItem = nullptr;
    QLineEdit *feeItem = nullptr;
    QComboBox *tech = nullptr;
    QLineEdit *qty = nullptr;
    QLineEdit *price = nullptr;
    QLineEdit *discount = nullptr;
    QLineEdit *reason = nullptr;
    int pickedService = 0;
    int pickedProduct = 0;
    bool filling = false;
};
