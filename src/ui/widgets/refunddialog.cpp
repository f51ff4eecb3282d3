/*
 * Lets the cashier pick which lines of one bill are given back, state a reason and confirm. The
 * constructor loads the bill once, and buildLines turns it into table rows whose first cell
 * carries the line's id and tick. Changes to a tick or to the reason run refresh, which collects
 * the ticks through chosenLines, asks previewRefund for the amount and a possible refusal, and
 * sets the total, the message and the button from them. confirm collects the ticks again, calls
 * refundBill and closes the dialog only when the outcome is ok.
 */
#include "ui/widgets/refunddialog.h"

#include "engine/base/sql.h"
#include "ui/widgets/clockwarning.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A line's id, kept on its first cell; 0 for a bill read as one line from its header (the whole bill).
constexpr int kLineRole = Qt::UserRole + 1;

// Service lines count in 钟, so a quantity of 2 gets that unit before the × and the price; other
// kinds show the bare number.
QString quantityText(const BillLine &l)
{
    return numText(l.qty) + (l.kind == LineKind::Service ? QStringLiteral("钟") : QString()) + QStringLiteral(" × ") +
           yuanText(l.price);
}

} // namespace

// refresh writes to total, refusal and confirmButton, so the signals that lead to it are connected
// after these widgets exist. The closing refresh gives the dialog its first amount and leaves the
// button disabled until a reason is typed.
BillRefundDialog::BillRefundDialog(int billId, QWidget *parent) : QDialog(parent), bill(loadBill(billId))
{
    setObjectName(QStringLiteral("refundDialog"));
    setWindowTitle(QStringLiteral("单据退款 · ") + bill.header.no);
    setMinimumWidth(620);
    auto *layout = new QVBoxLayout(this);
    if (QLabel *warning = clockWarningLabel(this))
        layout->addWidget(warning);
    const BillHeader &h = bill.header;
    // The label shows rich text, so the bill number and the member's name are escaped; a "<" in a
    // name would otherwise be read as markup.
    layout->addWidget(
        new QLabel(QStringLiteral("<b>%1</b>　客户：%2　应收 %3　已收 %4")
                       .arg(h.no.toHtmlEscaped(), h.member.toHtmlEscaped(), yuanText(h.total), yuanText(h.paid)),
                   this));
    auto *hint = new QLabel(QStringLiteral("勾选要退的明细；已退款或已作废的明细不能再选"), this);
    hint->setObjectName(QStringLiteral("hint"));
    layout->addWidget(hint);
    table = new QTableWidget(0, 5, this);
    table->setObjectName(QStringLiteral("refundLines"));
    table->setHorizontalHeaderLabels({QStringLiteral("明细"), QStringLiteral("技师"), QStringLiteral("数量 × 单价"),
                                      QStringLiteral("金额"), QStringLiteral("状态")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(table, 1);
    buildLines();
    auto *reasonRow = new QHBoxLayout;
    reasonRow->addWidget(new QLabel(QStringLiteral("* 退款原因"), this));
    reason = new QLineEdit(this);
    reason->setObjectName(QStringLiteral("refundReason"));
    reason->setPlaceholderText(QStringLiteral("必填，如：顾客不满意、重复收款"));
    reason->setMinimumHeight(30);
    reasonRow->addWidget(reason, 1);
    layout->addLayout(reasonRow);
    total = new QLabel(this);
    total->setObjectName(QStringLiteral("refundTotal"));
    layout->addWidget(total);
    refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("refundRefusal"));
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color:#C62828;"));
    layout->addWidget(refusal);
    auto *buttons = new QDialogButtonBox(this);
    // The box's accepted signal stays unconnected: confirm has to decide whether the dialog
    // closes, since a refused refund keeps it open.
    confirmButton = buttons->addButton(QStringLiteral("确认退款"), QDialogButtonBox::AcceptRole);
    confirmButton->setObjectName(QStringLiteral("refundConfirm"));
    // This alone does not keep Return away from the button, because a button box without a default
    // makes its first accept button the default when shown; keyPressEvent stops the key itself.
    confirmButton->setAutoDefault(false);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(table, &QTableWidget::itemChanged, this, [this] { refresh(); });
    connect(reason, &QLineEdit::textChanged, this, [this] { refresh(); });
    reason->setFocus();
    refresh();
}

// Lines in force start ticked. The others get no ItemIsUserCheckable flag, and that flag is what
// chosenLines and setLineChosen test to leave them out.
void BillRefundDialog::buildLines()
{
    const QSignalBlocker quiet(table);
    table->setRowCount(int(bill.lines.size()));
    for (int r = 0; r < bill.lines.size(); ++r) {
        const BillLine &l = bill.lines.at(r);
        auto *what = new QTableWidgetItem(
            l.item + (l.clockType.isEmpty() ? QString() : QStringLiteral("（%1）").arg(l.clockType)));
        what->setData(kLineRole, l.id);
        if (l.inForce()) {
            what->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            what->setCheckState(Qt::Checked);
        } else {
            what->setFlags(Qt::NoItemFlags);
        }
        // These fill table columns 1 to 4, so index 2 below is the amount in column 3. A line in
        // force leaves its state cell blank.
        const QStringList cells{l.tech, quantityText(l), yuanText(l.amount), l.inForce() ? QString() : l.state};
        table->setItem(r, 0, what);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setFlags(l.inForce() ? Qt::ItemIsEnabled : Qt::NoItemFlags);
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c + 1, item);
        }
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// An id that is not in the table changes nothing. A changed tick raises itemChanged, so the amount
// and the button follow without a call to refresh.
void BillRefundDialog::setLineChosen(int lineId, bool chosen)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *item = table->item(r, 0);
        if (item->data(kLineRole).toInt() == lineId && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
}

void BillRefundDialog::setReason(const QString &text)
{
    reason->setText(text);
}

QList<int> BillRefundDialog::chosenLines() const
{
    QList<int> ids;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *item = table->item(r, 0);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            ids << item->data(kLineRole).toInt();
    }
    return ids;
}

void BillRefundDialog::refresh()
{
    // Nothing ticked is caught before the engine is asked, because an empty list is how the whole
    // bill is passed on: ids {0} become {}, while {12, 15} go through as they are.
    const QList<int> ids = chosenLines();
    // A bill read from its header alone has one line without an id: ticked, it is the whole bill.
    const RefundPreview preview = ids.isEmpty() ? RefundPreview{QStringLiteral("请勾选要退款的明细"), 0}
                                                : previewRefund(bill.header.id, ids.contains(0) ? QList<int>() : ids);
    total->setText(QStringLiteral("退款合计 <b>%1</b>（%2 项）").arg(yuanText(preview.amount)).arg(ids.size()));
    // One message is shown at a time: the missing ticks or the engine's refusal first, the missing
    // reason after them. The amount stays visible while the reason is still empty.
    QString why = preview.refusal;
    if (why.isEmpty() && reason->text().trimmed().isEmpty())
        why = QStringLiteral("请填写退款原因");
    refusal->setText(why);
    confirmButton->setEnabled(why.isEmpty());
    confirmButton->setText(QStringLiteral("确认退款 %1").arg(yuanText(preview.amount)));
}

void BillRefundDialog::confirm()
{
    const QList<int> ids = chosenLines();
    // Without this return an empty choice would reach refundBill as a refund of the whole bill.
    if (ids.isEmpty())
        return;
    // The outcome is kept even when it is a refusal, so result() tells of a refund only after the
    // dialog was accepted.
    done = refundBill(bill.header.id, reason->text(), ids.contains(0) ? QList<int>() : ids);
    if (!done.ok()) {
        refusal->setText(done.text);
        return;
    }
    accept();
}

// A line edit passes Return on to the dialog, where QDialog would click the default button. Other
// keys keep their usual effect, so Escape still cancels.
void BillRefundDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
