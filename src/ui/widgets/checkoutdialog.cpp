/*
 * Collects how one bill is paid and hands it to the engine in a single payBill call. The
 * constructor loads the bill and builds the lines, payment rows and labels; from then on a change
 * in a field runs refresh(), which adds up the fields, asks payRefusal about input() and enables
 * the confirm button only when there is no refusal text. confirm() builds input() again, so the
 * check and the payment read the same fields. The bill held here is a loaded copy, read anew only
 * after a refused payment.
 */
#include "ui/widgets/checkoutdialog.h"

#include "engine/base/sql.h"
#include "ui/widgets/clockwarning.h"
#include "ui/widgets/numbervalidator.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The payment rows in their order on screen. The texts are also keys: setAmount and fillRest match
// on them, input() passes them on, and the constructor and refresh() look for 会员卡余额 and 现金 by
// spelling. 次卡 is absent because it has a checkbox, not an amount.
const QStringList &moneyTypes()
{
    static const QStringList types = {QStringLiteral("会员卡余额"), QStringLiteral("微信"),   QStringLiteral("支付宝"),
                                      QStringLiteral("现金"),       QStringLiteral("银行卡"), QStringLiteral("POS刷卡"),
                                      QStringLiteral("转账"),       QStringLiteral("挂账")};
    return types;
}

// A text that does not parse counts as 0, and so does a null edit, so sums can be taken while the
// cashier is still typing.
double typed(const QLineEdit *edit)
{
    double value = 0;
    return edit && parseAmountText(edit->text(), &value) ? value : 0;
}

QString lineText(const BillLine &l)
{
    QString what = l.item;
    // Only a service names its tech and clock type; with both missing the brackets are left out.
    if (l.kind == LineKind::Service) {
        QStringList about;
        if (!l.tech.isEmpty())
            about << l.tech;
        if (!l.clockType.isEmpty())
            about << l.clockType;
        if (!about.isEmpty())
            what += QStringLiteral("（%1）").arg(about.join(QStringLiteral(" · ")));
    }
    QString text = QStringLiteral("%1    %2 × %3").arg(what, numText(l.qty), yuanText(l.price));
    if (l.discount > 0)
        text += QStringLiteral("  优惠 %1").arg(yuanText(l.discount));
    return text;
}

} // namespace

BillCheckoutDialog::BillCheckoutDialog(int billId, QWidget *parent) : QDialog(parent), bill(loadBill(billId))
{
    setObjectName(QStringLiteral("checkoutDialog"));
    setWindowTitle(QStringLiteral("收款结账 · ") + bill.header.no);
    setMinimumWidth(640);
    // Must be known before buildPayments, which makes the times card checkbox only when cover is
    // above 0.
    cover = timesCardCover(billId);
    auto *layout = new QVBoxLayout(this);
    if (QLabel *warning = clockWarningLabel(this))
        layout->addWidget(warning);
    buildLines(layout);
    detailsBox = new QVBoxLayout;
    layout->addLayout(detailsBox);
    buildPayments(layout);
    figures = new QLabel(this);
    figures->setObjectName(QStringLiteral("checkoutFigures"));
    figures->setWordWrap(true);
    layout->addWidget(figures);
    refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("checkoutRefusal"));
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color:#C62828;"));
    layout->addWidget(refusal);
    auto *buttons = new QDialogButtonBox(this);
    confirmButton = buttons->addButton(QStringLiteral("确认收款"), QDialogButtonBox::AcceptRole);
    confirmButton->setObjectName(QStringLiteral("checkoutConfirm"));
    // Return in an amount never takes the money.
    confirmButton->setAutoDefault(false);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The member's card is offered first when its balance pays what is owed.
    const double due = bill.header.due();
    const PayInput byCard{bill.header.id, {Payment{QStringLiteral("会员卡余额"), due, 0}}, 0, false};
    // The full amount is first tried on payRefusal alone. setAmount fires textChanged and so
    // refresh(), which is why this stands after the labels and the confirm button exist.
    if (due > 0 && payRefusal(byCard).isEmpty())
        setAmount(QStringLiteral("会员卡余额"), QString::number(due, 'f', 2));
    // When no amount was filled in above, refresh() has not run yet: the figures would be blank
    // and the button enabled without a check.
    refresh();
}

void BillCheckoutDialog::buildLines(QVBoxLayout *layout)
{
    const BillHeader &h = bill.header;
    // The head carries markup, so the bill's own texts are escaped before they go in.
    auto *head = new QLabel(QStringLiteral("<b>%1</b>　客户：%2　包间：%3")
                                .arg(h.no.toHtmlEscaped(), h.member.toHtmlEscaped(), h.room.toHtmlEscaped()),
                            this);
    layout->addWidget(head);
    auto *grid = new QGridLayout;
    int r = 0;
    for (const BillLine &l : bill.lines) {
        // Lines not in force are skipped without moving r on, so the grid keeps no gaps.
        if (!l.inForce())
            continue;
        auto *text = new QLabel(lineText(l), this);
        auto *amount = new QLabel(yuanText(l.amount), this);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(text, r, 0);
        grid->addWidget(amount, r, 1);
        ++r;
    }
    if (h.discount > 0) {
        grid->addWidget(new QLabel(QStringLiteral("整单优惠（%1）").arg(h.discountReason), this), r, 0);
        auto *d = new QLabel(QStringLiteral("-") + yuanText(h.discount), this);
        d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(d, r, 1);
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
}

void BillCheckoutDialog::buildPayments(QVBoxLayout *layout)
{
    auto *grid = new QGridLayout;
    int r = 0;
    if (cover > 0) {
        timesCard = new QCheckBox(QStringLiteral("次卡支付所含项目（%1）").arg(yuanText(cover)), this);
        timesCard->setObjectName(QStringLiteral("payTimesCard"));
        connect(timesCard, &QCheckBox::toggled, this, [this] { refresh(); });
        grid->addWidget(timesCard, r++, 0, 1, 6);
    }
    for (const QString &type : moneyTypes()) {
        Row row;
        row.payType = type;
        row.amount = new QLineEdit(this);
        row.amount->setObjectName(QStringLiteral("pay_") + type);
        row.amount->setPlaceholderText(QStringLiteral("0.00"));
        setMoneyValidator(row.amount, 1e9);
        auto *rest = new QPushButton(QStringLiteral("补齐"), this);
        rest->setAutoDefault(false);
        rest->setToolTip(QStringLiteral("把还差的金额填到") + type);
        // type is captured by value, because the loop's reference is gone by the time the button
        // is clicked.
        connect(rest, &QPushButton::clicked, this, [this, type] { fillRest(type); });
        connect(row.amount, &QLineEdit::textChanged, this, [this] { refresh(); });
        // Two pay types a row, so the dialog fits a small screen.
        const int column = (rows.size() % 2) * 3;
        grid->addWidget(new QLabel(type, this), r, column);
        grid->addWidget(row.amount, r, column + 1);
        grid->addWidget(rest, r, column + 2);
        rows << row;
        // With columns 0 and 3, r moves on after each second type. The list holds an even number
        // of types, so r ends on a fresh row for the cash field; an odd number would put that
        // field over the last type.
        if (column > 0)
            ++r;
    }
    cashTendered = new QLineEdit(this);
    cashTendered->setObjectName(QStringLiteral("cashTendered"));
    cashTendered->setPlaceholderText(QStringLiteral("顾客付现金额，找零用"));
    setMoneyValidator(cashTendered, 1e9);
    connect(cashTendered, &QLineEdit::textChanged, this, [this] { refresh(); });
    grid->addWidget(new QLabel(QStringLiteral("现金实收"), this), r, 0);
    grid->addWidget(cashTendered, r, 1, 1, 2);
    partial = new QCheckBox(QStringLiteral("部分收款（余款下次再收）"), this);
    partial->setObjectName(QStringLiteral("payPartial"));
    connect(partial, &QCheckBox::toggled, this, [this] { refresh(); });
    grid->addWidget(partial, r, 3, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
}

void BillCheckoutDialog::setDetails(QWidget *panel)
{
    // The dialog becomes the panel's owner and deletes it along with itself.
    panel->setParent(this);
    detailsBox->addWidget(panel);
}

// A pay type without a row changes nothing. A changed text reaches refresh() through textChanged.
void BillCheckoutDialog::setAmount(const QString &payType, const QString &text)
{
    for (const Row &row : std::as_const(rows)) {
        if (row.payType == payType)
            row.amount->setText(text);
    }
}

void BillCheckoutDialog::payAllBy(const QString &payType)
{
    // Unticked first, or the card's cover would be counted on top of the full amount.
    if (timesCard)
        timesCard->setChecked(false);
    // With an empty payType the work ends here, with the rows cleared and nothing filled in.
    for (const Row &row : std::as_const(rows))
        row.amount->clear();
    // Nothing left to take (paid in part up to the total): a zero on the pay type still closes the bill.
    if (!payType.isEmpty())
        setAmount(payType, QString::number(std::max(0.0, toCents(bill.header.due())), 'f', 2));
}

void BillCheckoutDialog::setTimesCard(bool use)
{
    if (timesCard)
        timesCard->setChecked(use);
}

void BillCheckoutDialog::setTendered(const QString &text)
{
    cashTendered->setText(text);
}

void BillCheckoutDialog::setPartial(bool on)
{
    partial->setChecked(on);
}

double BillCheckoutDialog::tendered() const
{
    return typed(cashTendered);
}

// A row counts by its text, not its value: 0.00 is sent as a payment of zero while a blank row is
// left out, and payAllBy relies on that. The times card goes in with amount 0; its cover appears
// only in the dialog's own sums and label.
PayInput BillCheckoutDialog::input() const
{
    PayInput in;
    in.billId = bill.header.id;
    in.partial = partial->isChecked();
    in.cashTendered = typed(cashTendered);
    if (timesCard && timesCard->isChecked())
        in.payments << Payment{QStringLiteral("次卡"), 0, 0};
    for (const Row &row : rows) {
        if (!row.amount->text().trimmed().isEmpty())
            in.payments << Payment{row.payType, typed(row.amount), 0};
    }
    return in;
}

double BillCheckoutDialog::typedSum() const
{
    // The card's part has to come from cover, since its payment in input() carries no amount.
    double sum = timesCard && timesCard->isChecked() ? cover : 0;
    for (const Row &row : rows)
        sum += typed(row.amount);
    return toCents(sum);
}

void BillCheckoutDialog::fillRest(const QString &payType)
{
    for (const Row &row : std::as_const(rows)) {
        if (row.payType != payType)
            continue;
        // The row's own amount is taken out of the sum first, so a second press gives the same
        // figure. Owed 300 with 100 on 微信 and 50 on 现金: filling 现金 gives 300 - (150 - 50) = 200.
        // With nothing left the row is emptied, which drops it from input().
        const double rest = toCents(bill.header.due() - (typedSum() - typed(row.amount)));
        row.amount->setText(rest > 0 ? QString::number(rest, 'f', 2) : QString());
    }
}

void BillCheckoutDialog::refresh()
{
    const BillHeader &h = bill.header;
    const double due = h.due();
    const double sum = typedSum();
    QString text =
        h.paid > 0
            ? QStringLiteral("应收 %1　已收 %2　<b>待收 %3</b>").arg(yuanText(h.total), yuanText(h.paid), yuanText(due))
            : QStringLiteral("<b>应收 %1</b>").arg(yuanText(due));
    // More taken than the bill now asks (lowered after a part payment): nothing to take, and what is over.
    if (h.paid > h.total + 0.005)
        text = QStringLiteral("应收 %1　已收 %2　<b>多收 %3</b>")
                   .arg(yuanText(h.total), yuanText(h.paid), yuanText(toCents(h.paid - h.total)));
    text += QStringLiteral("<br>本次合计 %1").arg(yuanText(sum));
    // The half cent keeps a rounding remainder from showing as a shortage: 100.00 typed against
    // 100.004 owed is not short, against 100.01 it is.
    if (sum + 0.005 < due)
        text += QStringLiteral("　还差 <b>%1</b>").arg(yuanText(toCents(due - sum)));
    double cash = 0;
    for (const Row &row : std::as_const(rows)) {
        if (row.payType == QStringLiteral("现金"))
            cash = typed(row.amount);
    }
    // Change needs a cash part: 180 on 现金 with 200 handed over shows 20, while cash handed over
    // with no amount on 现金 shows nothing.
    if (typed(cashTendered) > cash && cash > 0)
        text += QStringLiteral("　<b>找零 %1</b>").arg(yuanText(toCents(typed(cashTendered) - cash)));
    figures->setText(text);
    // An overpaid bill is refused here without asking payRefusal, so the button stays off whatever
    // is typed.
    refusal->setText(h.paid > h.total + 0.005 ? QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款")
                                              : payRefusal(input()));
    // The label's text doubles as the state: empty means the payment may be confirmed.
    confirmButton->setEnabled(refusal->text().isEmpty());
    confirmButton->setText(partial->isChecked() ? QStringLiteral("确认部分收款 %1").arg(yuanText(sum))
                                                : QStringLiteral("确认收款 %1").arg(yuanText(sum)));
}

void BillCheckoutDialog::confirm()
{
    paid = payBill(input());
    if (!paid.outcome.ok()) {
        refusal->setText(paid.outcome.text);
        // The dialog stays open with the typed amounts kept, and the next refresh() works from the
        // bill as it now stands.
        bill = loadBill(bill.header.id);
        return;
    }
    accept();
}

// Accepting the event ends it here; QDialog's own handler would click a default button. Other
// keys, Escape among them, still go to QDialog.
void BillCheckoutDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
