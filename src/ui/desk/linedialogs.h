#pragma once
// The tile's dialogs for bills with lines: 换房, a product on the room's bill, and 取消加钟.

#include "engine/bill/billtypes.h"
#include "engine/desk/serviceclock.h"

#include <QDialog>

class LookupEdit;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

// 换房: a free or booked room for the bill's running lines.
class MoveRoomDialog : public QDialog
{
    Q_OBJECT
public:
    MoveRoomDialog(const RoomView &room, const QList<RoomView> &rooms, QWidget *parent = nullptr);
    QString target() const;

private:
    QComboBox *to = nullptr;
};

// A product of the catalogue, picked by name, code or bar code, with its quantity.
class AddProductDialog : public QDialog
{
    Q_OBJECT
public:
    AddProductDialog(const RoomView &room, QWidget *parent = nullptr);
    int productId() const { return picked; }
    double quantity() const;
    void accept() override;

private:
    void showAmount();

    LookupEdit *product = nullptr;
    QDoubleSpinBox *qty = nullptr;
    QLabel *amount = nullptr;
    int picked = 0;
    double price = 0;
};

// 取消加钟: which 加钟 not begun yet leaves the bill.
class CancelExtraDialog : public QDialog
{
    Q_OBJECT
public:
    CancelExtraDialog(const RoomView &room, const QList<BillLine> &waiting, QWidget *parent = nullptr);
    int lineId() const;

private:
    QComboBox *line = nullptr;
};
