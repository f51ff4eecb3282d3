/*
 * Three small dialogs that collect the input for one change to a room's bill: another room, a
 * product with its quantity, or an added clock to drop. They write nothing themselves; the caller
 * runs exec() and, once accepted, reads the choice through the getters and passes it on.
 * deskDialogFrame() builds their common layout and returns the form they add their rows to. The
 * combo boxes show a readable text and carry the room name or line id as item data, which is what
 * the getters return.
 */
#include "ui/desk/linedialogs.h"

#include "engine/base/sql.h"
#include "engine/bill/billtypes.h"
#include "engine/schema/modules.h"
#include "ui/desk/clockdialogs.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Products are found by name, code or bar code, with price and stock as the extra columns.
LookupRef productRef()
{
    LookupRef ref;
    ref.module = findModule(QStringLiteral("products"));
    ref.show = QStringLiteral("name");
    ref.search = {QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("barcode")};
    ref.cols = {QStringLiteral("price"), QStringLiteral("stock")};
    return ref;
}

} // namespace

MoveRoomDialog::MoveRoomDialog(const RoomView &room, const QList<RoomView> &rooms, QWidget *parent) : QDialog(parent)
{
    QFormLayout *form = deskDialogFrame(
        this, QStringLiteral("换房"),
        QStringLiteral("%1 · 技师 %2 · 换到另一间").arg(room.name, room.techs().join(QStringLiteral("、"))),
        QStringLiteral("换  房"), false);
    to = new QComboBox(this);
    to->setObjectName(QStringLiteral("room"));
    to->setMinimumHeight(30);
    for (const RoomView &r : rooms) {
        // Offers rooms other than the present one that have no running clock and are free or
        // booked. A room 101 of type VIP reads 101（VIP） in the list, while its data stays the bare
        // 101 that target() returns.
        if (r.name != room.name && !r.busy() &&
            (r.status == QStringLiteral("空闲") || r.status == QStringLiteral("预订")))
            to->addItem(r.roomType.isEmpty() ? r.name
                                             : r.name + QStringLiteral("（") + r.roomType + QStringLiteral("）"),
                        r.name);
    }
    form->addRow(QStringLiteral("* 换到"), to);
    auto *note = new QLabel(QStringLiteral("进行中的钟照常计时，原包间转为清洁中"), this);
    note->setObjectName(QStringLiteral("hint"));
    form->addRow(QString(), note);
    // With no room to move to, the confirming button is disabled, so target() is not read for an
    // empty list. The button is found by the object name "primary", which the shared frame must
    // have given it.
    findChild<QPushButton *>(QStringLiteral("primary"))->setEnabled(to->count() > 0);
}

QString MoveRoomDialog::target() const
{
    return to->currentData().toString();
}

AddProductDialog::AddProductDialog(const RoomView &room, QWidget *parent) : QDialog(parent)
{
    QFormLayout *form = deskDialogFrame(this, QStringLiteral("加商品"),
                                        QStringLiteral("%1 · %2 · 记入本房账单").arg(room.name, room.orderNo),
                                        QStringLiteral("加入账单"), false);
    product = new LookupEdit(productRef(), this);
    product->setObjectName(QStringLiteral("product"));
    product->setPlaceholderText(QStringLiteral("输入商品名称、编码或条码查找"));
    product->setMinimumHeight(30);
    qty = new QDoubleSpinBox(this);
    qty->setObjectName(QStringLiteral("qty"));
    // Whole pieces from 1 to 999; zero and negative quantities cannot be entered.
    qty->setRange(1, 999);
    qty->setDecimals(0);
    qty->setValue(1);
    qty->setMinimumHeight(30);
    amount = new QLabel(this);
    amount->setObjectName(QStringLiteral("amount"));
    form->addRow(QStringLiteral("* 商品"), product);
    form->addRow(QStringLiteral("数量"), qty);
    form->addRow(QStringLiteral("金额"), amount);
    // Typing after a pick drops it, so the text on screen can't differ from the product that would
    // be added. textEdited is emitted for the user's typing and not for setText(), so filling the
    // field from code does not clear the pick.
    connect(product, &QLineEdit::textEdited, this, [this] {
        picked = 0;
        showAmount();
    });
    // The id and the price are taken from the same record; the price is used for the amount shown
    // here, and the caller receives just the id and the quantity.
    connect(product, &LookupEdit::picked, this, [this](const QJsonObject &record) {
        picked = static_cast<int>(numberValue(record.value(QStringLiteral("id"))));
        price = numberValue(record.value(QStringLiteral("f_price")));
        showAmount();
    });
    connect(qty, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { showAmount(); });
    showAmount();
}

double AddProductDialog::quantity() const
{
    return qty->value();
}

void AddProductDialog::showAmount()
{
    // A price left from an earlier pick does no harm, as picked is 0 by then and the prompt is
    // shown instead.
    amount->setText(picked > 0 ? QStringLiteral("¥ ") + QString::number(lineAmount(qty->value(), price, 0), 'f', 2)
                               : QStringLiteral("请从商品库选择"));
}

void AddProductDialog::accept()
{
    // Text that was typed but not picked from the list has no id. The dialog then stays open with
    // the focus back on the product field.
    if (picked <= 0) {
        showMessage(MessageKind::Warning, QStringLiteral("请选择商品"),
                    QStringLiteral("该商品不在耗材与产品库存中，请从商品库选择"), this);
        product->setFocus();
        return;
    }
    QDialog::accept();
}

CancelExtraDialog::CancelExtraDialog(const RoomView &room, const QList<BillLine> &waiting, QWidget *parent)
    : QDialog(parent)
{
    QFormLayout *form =
        deskDialogFrame(this, QStringLiteral("取消加钟"), QStringLiteral("%1 · 尚未开始的加钟不收费").arg(room.name),
                        QStringLiteral("取消加钟"), false);
    line = new QComboBox(this);
    line->setObjectName(QStringLiteral("line"));
    line->setMinimumHeight(30);
    // The caller has already filtered the lines; the line id travels as item data because two
    // lines may read the same.
    for (const BillLine &l : waiting)
        line->addItem(
            QStringLiteral("%1 · %2 · %3 分钟 · ¥%4").arg(l.tech, l.item).arg(l.minutes).arg(numText(l.amount)), l.id);
    form->addRow(QStringLiteral("* 加钟"), line);
}

int CancelExtraDialog::lineId() const
{
    return line->currentData().toInt();
}
