#pragma once
// The cashier's shift handover and the administrator's day close and reopen.

#include "engine/desk/handover.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

// Shows what the cashier's shift took per pay type (with the cashiers sharing the drawer, when ticked), asks for
// the counted cash, stores the handover and prints its slip.
class HandoverDialog : public QDialog
{
public:
    explicit HandoverDialog(QWidget *parent = nullptr);
    // The stored row of the settle module, 0 until saved.
    int savedId() const { return rowId; }

private:
    void refresh();
    void updateDifference();
    void confirm();

    Takings takings;
    QList<QCheckBox *> sharing;
    QLabel *periodLabel = nullptr;
    QTableWidget *grid = nullptr;
    QComboBox *shiftBox = nullptr;
    QLineEdit *floatEdit = nullptr;
    QLineEdit *countedEdit = nullptr;
    QLabel *expectedLabel = nullptr;
    QLabel *differenceLabel = nullptr;
    int rowId = 0;
};

// Closes a day, or reopens a closed one with a reason.
class DayCloseDialog : public QDialog
{
public:
    DayCloseDialog(bool reopen, QWidget *parent = nullptr);

private:
    void updateSummary();
    void confirm();

    bool reopening = false;
    QDateEdit *dayEdit = nullptr;
    QLineEdit *reasonEdit = nullptr;
    QLabel *summaryLabel = nullptr;
};
