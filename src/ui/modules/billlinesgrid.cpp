/*
 * Shows a bill's lines in a table and keeps the cashier's changes as an unsaved draft, a list of
 * BillEdit. Adding, removing, changing a quantity and discounting the whole bill all take one
 * path: copy the draft, alter the copy and hand it to tryDraft, which keeps it only when
 * tryBillEdits accepts it. The table and totals are then redrawn from the returned view, so a row
 * number is good only for the latest view. Nothing here stores the bill; the owner reads edits()
 * and seen() when it saves.
 */
#include "ui/modules/billlinesgrid.h"

#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/schema/modules.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared with the header labels in the constructor and the cells list in showView, so
// all three change together. KindCol is 0 and StateCol is 8, which gives the 9 columns the table
// is created with. showView also relies on QtyCol to AmountCol (4 to 7) being one unbroken run.
enum Column
{
    KindCol,
    ItemCol,
    TechCol,
    TypeCol,
    QtyCol,
    PriceCol,
    DiscountCol,
    AmountCol,
    StateCol
};

LookupRef catalogueRef(const QString &module, const QString &show, const QStringList &search, const QStringList &cols)
{
    LookupRef ref;
    ref.module = findModule(module);
    ref.show = show;
    ref.search = search;
    ref.cols = cols;
    return ref;
}

// Two fixed decimals, so 128.5 reads ¥128.50; the table cells use numText instead.
QString yuan(double v)
{
    return QStringLiteral("¥") + QString::number(v, 'f', 2);
}

} // namespace

// The table and the totals label must exist before reload runs, because showView writes to both.
BillLinesGrid::BillLinesGrid(int id, QWidget *parent) : QWidget(parent), billId(id)
{
    setObjectName(QStringLiteral("billLinesGrid"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("收银单明细"), this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    box->addWidget(title);
    grid = new QTableWidget(0, 9, this);
    grid->setObjectName(QStringLiteral("billLines"));
    grid->setHorizontalHeaderLabels({QStringLiteral("类型"), QStringLiteral("项目/商品"), QStringLiteral("技师"),
                                     QStringLiteral("钟类型"), QStringLiteral("数量"), QStringLiteral("单价"),
                                     QStringLiteral("优惠"), QStringLiteral("金额"), QStringLiteral("状态")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(ItemCol, QHeaderView::Stretch);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The triggers cover the whole table, but showView takes the editable flag off other cells, so
    // a double-click opens only the quantity of an eligible line.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grid->setMinimumHeight(150);
    box->addWidget(grid);
    // itemChanged comes for cells set by code as well as by typing. Without the filling check a
    // redraw would call changeQty and pile quantity edits onto the draft.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!filling && item->column() == QtyCol)
            changeQty(item->row(), item->text());
    });
    box->addWidget(buildAddRow());
    auto *actions = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("删除明细"), this);
    remove->setObjectName(QStringLiteral("removeLine"));
    // Inside a QDialog a push button is auto-default, so Return pressed in an editor could click
    // it and start a removal.
    remove->setAutoDefault(false);
    auto *wholeOff = new QPushButton(QStringLiteral("整单优惠…"), this);
    wholeOff->setObjectName(QStringLiteral("billDiscount"));
    wholeOff->setAutoDefault(false);
    totals = new QLabel(this);
    totals->setObjectName(QStringLiteral("billTotals"));
    totals->setStyleSheet(QStringLiteral("font-weight:700;color:#16233A;"));
    actions->addWidget(remove);
    actions->addWidget(wholeOff);
    actions->addStretch();
    actions->addWidget(totals);
    box->addLayout(actions);
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(wholeOff, &QPushButton::clicked, this, [this] { askBillDiscount(); });
    // Read once and left alone by reload and tryDraft, so seen() keeps describing the bill as it
    // was on opening, however many edits are tried later.
    seenAtOpen = billSeen(billId);
    reload();
}

// Creates the item editors for all three kinds side by side; kindChosen then shows the one that
// applies.
QWidget *BillLinesGrid::buildAddRow()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    kind = new QComboBox(row);
    kind->setObjectName(QStringLiteral("lineKind"));
    kind->addItems({QStringLiteral("服务"), QStringLiteral("产品"), QStringLiteral("费用")});
    serviceItem =
        new LookupEdit(catalogueRef(QStringLiteral("services"), QStringLiteral("service"), {QStringLiteral("service")},
                                    {QStringLiteral("price"), QStringLiteral("duration")}),
                       row);
    serviceItem->setObjectName(QStringLiteral("lineService"));
    serviceItem->setPlaceholderText(QStringLiteral("项目（从价目表选择）"));
    productItem =
        new LookupEdit(catalogueRef(QStringLiteral("products"), QStringLiteral("name"),
                                    {QStringLiteral("name"), QStringLiteral("code"), QStringLiteral("barcode")},
                                    {QStringLiteral("price"), QStringLiteral("stock")}),
                       row);
    productItem->setObjectName(QStringLiteral("lineProduct"));
    productItem->setPlaceholderText(QStringLiteral("商品（名称、编码或条码）"));
    feeItem = new QLineEdit(row);
    feeItem->setObjectName(QStringLiteral("lineFee"));
    feeItem->setPlaceholderText(QStringLiteral("费用项目"));
    tech = new QComboBox(row);
    tech->setObjectName(QStringLiteral("lineTech"));
    tech->setEditable(true);
    tech->addItem(QString());
    // A staff row without a status counts as 在职 and is listed. Without the COALESCE a null status
    // would make the comparison null and drop that person from the list.
    for (const QJsonObject &r :
         queryRows(QStringLiteral("SELECT f_name FROM %1 WHERE COALESCE(f_status,'在职')<>'已离职' "
                                  "AND COALESCE(f_name,'')<>'' ORDER BY id")
                       .arg(tableName(findModule(QStringLiteral("staff"))))))
        tech->addItem(S(r.value(QStringLiteral("f_name"))));
    const auto small = [row](const QString &name, const QString &placeholder, int width) {
        auto *edit = new QLineEdit(row);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(width);
        return edit;
    };
    qty = small(QStringLiteral("lineQty"), QStringLiteral("数量"), 56);
    qty->setText(QStringLiteral("1"));
    price = small(QStringLiteral("linePrice"), QStringLiteral("单价"), 70);
    discount = small(QStringLiteral("lineDiscount"), QStringLiteral("优惠"), 60);
    reason = small(QStringLiteral("lineReason"), QStringLiteral("优惠原因"), 90);
    auto *add = new QPushButton(QStringLiteral("添加"), row);
    add->setObjectName(QStringLiteral("addLine"));
    add->setAutoDefault(false);
    // One of the three item editors is visible at a time, so giving each a stretch of 1 lets the
    // visible one take the spare width.
    for (QWidget *w : std::initializer_list<QWidget *>{kind, serviceItem, productItem, feeItem, tech, qty, price,
                                                       discount, reason, add})
        line->addWidget(w, w == serviceItem || w == productItem || w == feeItem ? 1 : 0);
    connect(serviceItem, &LookupEdit::picked, this, [this](const QJsonObject &r) {
        pickedService = static_cast<int>(numberValue(r.value(QStringLiteral("id"))));
    });
    // textEdited fires for typing, not for setText or clear. Typing after a pick resets the id to
    // 0, so addFromRow cannot submit a service the text no longer names.
    connect(serviceItem, &QLineEdit::textEdited, this, [this] { pickedService = 0; });
    connect(productItem, &LookupEdit::picked, this, [this](const QJsonObject &r) {
        pickedProduct = static_cast<int>(numberValue(r.value(QStringLiteral("id"))));
    });
    connect(productItem, &QLineEdit::textEdited, this, [this] { pickedProduct = 0; });
    connect(kind, &QComboBox::currentIndexChanged, this, [this] { kindChosen(); });
    connect(add, &QPushButton::clicked, this, [this] { addFromRow(); });
    // addItems selected the first kind before the signal was connected, so the starting visibility
    // has to be set by hand.
    kindChosen();
    return row;
}

// Goes by position: 0, 1 and 2 follow the order of addItems in buildAddRow, so inserting a kind
// there shifts them.
void BillLinesGrid::kindChosen()
{
    const int k = kind->currentIndex();
    serviceItem->setVisible(k == 0);
    productItem->setVisible(k == 1);
    feeItem->setVisible(k == 2);
    tech->setVisible(k == 0);
}

// Redraws from the draft as last accepted, without reporting an outcome or emitting billChanged.
// changeQty uses it to put the old quantity back into a cell after a refusal.
void BillLinesGrid::reload()
{
    showView(tryBillEdits(billId, draft));
}

void BillLinesGrid::showView(const DraftView &view)
{
    // The bill and the added ids must come from the same view, because addedEditOf matches one
    // against the other.
    bill = view.bill;
    added = view.added;
    filling = true;
    grid->setRowCount(int(bill.lines.size()));
    for (int i = 0; i < bill.lines.size(); ++i) {
        const BillLine &l = bill.lines.at(i);
        const QStringList cells{
            lineKindText(l.kind), l.item, l.tech, l.clockType, numText(l.qty), numText(l.price), numText(l.discount),
            numText(l.amount),    l.state};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Only the quantity is changed in place; a line whose clock runs follows the board.
            if (c != QtyCol || l.clockId > 0 || !l.inForce())
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c >= QtyCol && c <= AmountCol)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setData(Qt::UserRole, l.id);
            grid->setItem(i, c, item);
        }
    }
    filling = false;
    const BillHeader &h = bill.header;
    totals->setText(QStringLiteral("明细合计 %1 · 整单优惠 %2 · 应收 %3 · 已收 %4 · 待收 %5")
                        .arg(yuan(h.linesTotal), yuan(h.discount), yuan(h.total), yuan(h.paid), yuan(h.due())));
}

QString BillLinesGrid::totalsText() const
{
    return totals->text();
}

// Passes the success flag through, so a caller can show a refusal and return false in one
// statement.
bool BillLinesGrid::report(const BillOutcome &outcome)
{
    if (!outcome.ok())
        showMessage(MessageKind::Warning, QStringLiteral("明细未保存"), outcome.text, this);
    return outcome.ok();
}

// The single place where the draft changes. A refusal touches neither the draft nor the table, so
// a caller whose cell already shows the typed text has to reload. On success billChanged goes out
// last, when the bill and the table already agree with the new draft.
bool BillLinesGrid::tryDraft(const QList<BillEdit> &edits)
{
    const DraftView view = tryBillEdits(billId, edits);
    if (!report(view.outcome))
        return false;
    draft = edits;
    showView(view);
    emit billChanged(view.row);
    return true;
}

// The position of the line's id in added tells which Add edit made it, counting Add edits alone.
// With added {41, 42} and a draft of Quantity, Add, Remove, Add, the row with id 42 has position
// 1; the walk counts the Add at index 1 as 0 and the one at index 3 as 1, so it returns 3. A row
// out of range gives -1 like a stored line.
int BillLinesGrid::addedEditOf(int row) const
{
    const int lineId = row >= 0 && row < bill.lines.size() ? bill.lines.at(row).id : 0;
    const int at = lineId > 0 ? int(added.indexOf(lineId)) : -1;
    if (at < 0)
        return -1;
    int adds = -1;
    for (int i = 0; i < draft.size(); ++i) {
        if (draft.at(i).kind == BillEdit::Add && ++adds == at)
            return i;
    }
    return -1;
}

bool BillLinesGrid::addFromRow()
{
    LineInput in;
    in.kind = lineKindFromText(kind->currentText());
    // Switching the kind does not clear an earlier pick, so only the id that fits the chosen kind
    // is passed on.
    in.serviceId = in.kind == LineKind::Service ? pickedService : 0;
    in.productId = in.kind == LineKind::Product ? pickedProduct : 0;
    in.item = feeItem->text().trimmed();
    if (in.kind == LineKind::Service)
        in.tech = tech->currentText().trimmed();
    double value = 0;
    // Typed amounts are read one way only: "1,2" is no number, never 12.
    if (!parseAmountText(qty->text().trimmed(), &value))
        return report(BillOutcome::refused(QStringLiteral("数量请填写数字（例如 1 或 2.5），不要用逗号")));
    in.qty = value;
    // A blank price leaves in.price as LineInput starts it, instead of counting as a typed 0.
    if (!price->text().trimmed().isEmpty()) {
        if (!parseAmountText(price->text().trimmed(), &value))
            return report(BillOutcome::refused(QStringLiteral("单价请填写数字，最多两位小数，不要用逗号分隔")));
        in.price = value;
    }
    if (!discount->text().trimmed().isEmpty()) {
        if (!parseAmountText(discount->text().trimmed(), &value))
            return report(BillOutcome::refused(QStringLiteral("优惠请填写数字，最多两位小数，不要用逗号分隔")));
        in.discount = value;
        in.discountReason = reason->text().trimmed();
    }
    // No kind is set, so this relies on BillEdit starting out as an Add.
    BillEdit add;
    add.line = in;
    QList<BillEdit> edits = draft;
    edits << add;
    if (!tryDraft(edits))
        return false;
    // Cleared only after acceptance, so a refused line stays typed in for correction. The kind and
    // technician stay chosen for the next line.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(serviceItem), static_cast<QLineEdit *>(productItem), feeItem,
                            price, discount, reason})
        edit->clear();
    qty->setText(QStringLiteral("1"));
    // clear() emits no textEdited, so without this the next line could carry the previous pick.
    pickedService = pickedProduct = 0;
    return true;
}

bool BillLinesGrid::removeSelected()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= bill.lines.size())
        return false;
    const BillLine &l = bill.lines.at(row);
    if (!showMessage(MessageKind::Question, QStringLiteral("删除明细"),
                     QStringLiteral("删除「%1 × %2 ¥%3」？").arg(l.item, numText(l.qty), numText(l.amount)), this))
        return false;
    QList<BillEdit> edits = draft;
    // A line that exists only in the draft is undone by taking its Add edit out; a stored line
    // gets a Remove edit naming its id.
    const int made = addedEditOf(row);
    if (made >= 0) {
        edits.removeAt(made);
    } else {
        BillEdit remove;
        remove.kind = BillEdit::Remove;
        remove.lineId = l.id;
        edits << remove;
    }
    return tryDraft(edits);
}

bool BillLinesGrid::changeQty(int row, const QString &typed)
{
    if (row < 0 || row >= bill.lines.size())
        return false;
    double value = 0;
    if (!parseAmountText(typed.trimmed(), &value)) {
        report(BillOutcome::refused(QStringLiteral("数量请填写数字（例如 1 或 2.5），不要用逗号")));
        reload();
        return false;
    }
    QList<BillEdit> edits = draft;
    const int made = addedEditOf(row);
    // An unsaved line has its Add edit rewritten: an Add with quantity 1 changed to 3 stays one
    // edit with quantity 3. Quantity edits therefore name stored lines only, and removing the Add
    // later leaves no edit pointing at a line that is gone.
    if (made >= 0) {
        edits[made].line.qty = value;
    } else {
        BillEdit qtyEdit;
        qtyEdit.kind = BillEdit::Quantity;
        qtyEdit.lineId = bill.lines.at(row).id;
        qtyEdit.value = value;
        edits << qtyEdit;
    }
    if (tryDraft(edits))
        return true;
    // The cell still holds the refused text, since tryDraft redraws only on success.
    reload();
    return false;
}

void BillLinesGrid::askBillDiscount()
{
    bool ok = false;
    const QString amount = QInputDialog::getText(this, QStringLiteral("整单优惠"), QStringLiteral("优惠金额（0 取消）"),
                                                 QLineEdit::Normal, numText(bill.header.discount), &ok);
    if (!ok)
        return;
    double value = 0;
    if (!parseAmountText(amount.trimmed(), &value)) {
        report(BillOutcome::refused(QStringLiteral("优惠请填写数字，最多两位小数，不要用逗号分隔")));
        return;
    }
    QString why;
    // An amount of 0 takes the discount off, so no reason is asked for and why stays empty.
    if (value > 0) {
        why = QInputDialog::getText(this, QStringLiteral("整单优惠"), QStringLiteral("优惠原因"), QLineEdit::Normal,
                                    bill.header.discountReason, &ok);
        if (!ok)
            return;
    }
    BillEdit off;
    off.kind = BillEdit::Discount;
    off.value = value;
    off.reason = why;
    QList<BillEdit> edits = draft;
    edits << off;
    tryDraft(edits);
}
