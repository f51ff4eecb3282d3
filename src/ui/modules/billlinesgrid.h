#pragma once

#include "engine/bill/billdraft.h"
#include "engine/bill/billtypes.h"

#include <QJsonObject>
#include <QWidget>

class LookupEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The lines of a bill under its header in the order form: each line with its amount, a row to add a service,
// product or fee (picked from the catalogue), its quantity changed in place, a line removed, the bill discount,
// and the totals as they stand. The changes are a draft: each is tried through the bill's engine operations at
// once (what they refuse is shown and the draft stays as it was) and the form writes them all with 保存.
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
    // The changes not saved yet, in order, and the bill as the form opened it.
    QList<BillEdit> edits() const { return draft; }
    BillSeen seen() const { return seenAtOpen; }

signals:
    // The header's row as the draft leaves it: the form shows its figures.
    void billChanged(const QJsonObject &row);

private:
    QWidget *buildAddRow();
    void kindChosen();
    bool report(const BillOutcome &outcome);
    void showView(const DraftView &view);
    // Shows the bill as `edits` leave it and keeps them; refused, the draft stays and the reason is shown.
    bool tryDraft(const QList<BillEdit> &edits);
    // The draft's Add edit that made the line in row, -1 for a stored line.
    int addedEditOf(int row) const;
    void askBillDiscount();

    int billId = 0;
    Bill bill;
    QList<BillEdit> draft;
    QList<int> added; // per Add edit of the draft, its line's id in `bill`
    BillSeen seenAtOpen;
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
