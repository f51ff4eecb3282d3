/*
 * Shows what a checkout is about before money moves. The constructor picks one of three heads from
 * amount and paid (nothing paid yet, part paid, paid too much), adds the member's rows through
 * addMember and ends with a change row that stays hidden until setCash has cash to compare.
 * memberPanel runs the same addMember on a bare widget, so both show the same member rows. The
 * bill's two figures are fixed at construction.
 */
#include "ui/widgets/checkoutsummary.h"

#include "engine/base/sql.h"
#include "ui/widgets/memberpagedialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString money(double v)
{
    return QStringLiteral("¥ ") + QString::number(v, 'f', 2);
}

// Plain text keeps markup characters in a name or status as written; the object name lets style
// sheets and lookups find the label.
QLabel *named(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString cardLine(const TimesCardView &card)
{
    QString line = QStringLiteral("%1 剩 %2 次").arg(card.name.isEmpty() ? card.no : card.name, numText(card.left));
    if (!card.service.isEmpty())
        line += QStringLiteral(" · 适用 ") + card.service;
    if (!card.endDate.isEmpty())
        line += QStringLiteral(" · 至 ") + card.endDate;
    // An unusable card whose status is still 有效 says 不可用 instead, as 有效 in the brackets would
    // contradict it.
    if (!card.usable)
        line += QStringLiteral("（") +
                (card.status == QStringLiteral("有效") ? QStringLiteral("不可用") : card.status) + QStringLiteral("）");
    return line;
}

} // namespace

CheckoutSummary::CheckoutSummary(double billAmount, double paidBefore, const MemberStanding &member, QWidget *parent)
    : QWidget(parent), amount(billAmount), paid(paidBefore)
{
    setObjectName(QStringLiteral("checkoutSummary"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // Less than half a cent counts as nothing paid. For a bill of 300, paid 0 shows 应收 300, paid
    // 100 shows 待收 200 and paid 320 shows 多收 20.
    const bool partPaid = paid >= 0.005;
    if (!partPaid) {
        form->addRow(QStringLiteral("应收金额"), named(money(amount), QStringLiteral("bigNum"), this));
    } else {
        form->addRow(QStringLiteral("单据金额"), named(money(amount), QStringLiteral("billAmount"), this));
        form->addRow(QStringLiteral("已收金额"), named(money(paid), QStringLiteral("paid"), this));
        if (overpaid()) {
            form->addRow(QStringLiteral("多收金额"), named(money(paid - amount), QStringLiteral("overpaid"), this));
            form->addRow(QString(), named(QStringLiteral("已收金额超过单据金额，请先核对金额或办理退款"),
                                          QStringLiteral("hint"), this));
        } else {
            // Only the rest is taken now: that is the figure the cashier asks for.
            auto *owedLabel = named(money(owed()), QStringLiteral("owed"), this);
            owedLabel->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:700;color:#B45309;"));
            form->addRow(QStringLiteral("待收金额"), owedLabel);
        }
    }
    addMember(this, member);
    change = named(QString(), QStringLiteral("change"), this);
    form->addRow(QStringLiteral("找零"), change);
    change->setVisible(false);
    // The row's caption is a widget of its own and would stay on screen alone if only the field
    // were hidden.
    form->labelForField(change)->setVisible(false);
}

QWidget *CheckoutSummary::memberPanel(const MemberStanding &member, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("memberPanel"));
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    addMember(panel, member);
    return panel;
}

void CheckoutSummary::addMember(QWidget *owner, const MemberStanding &member)
{
    if (!member.found())
        return;
    // The cast is unchecked: owner must already have a QFormLayout, which both callers set up
    // before they call.
    auto *form = static_cast<QFormLayout *>(owner->layout());
    auto *balance = named(money(member.balance), QStringLiteral("memberBalance"), owner);
    form->addRow(QStringLiteral("会员余额"), balance);
    auto *status =
        named(member.status.isEmpty() ? QStringLiteral("—") : member.status, QStringLiteral("memberStatus"), owner);
    if (!member.cardUsable())
        status->setStyleSheet(QStringLiteral("color:#DC2626;font-weight:700;"));
    form->addRow(QStringLiteral("会员卡状态"), status);
    QStringList cards;
    for (const TimesCardView &card : member.cards)
        cards << cardLine(card);
    form->addRow(QStringLiteral("次卡"), named(cards.isEmpty() ? QStringLiteral("无") : cards.join(QLatin1Char('\n')),
                                               QStringLiteral("timesCards"), owner));
    // The member's ledger, visits and points, read only, without leaving the checkout.
    auto *page = new QPushButton(QStringLiteral("会员主页"), owner);
    page->setObjectName(QStringLiteral("memberPageButton"));
    page->setAutoDefault(false);
    // The id is copied for the lambda, because member is a reference that may be gone by the time
    // of the click.
    const int memberId = member.memberId;
    QObject::connect(page, &QPushButton::clicked, owner, [owner, memberId] {
        MemberPageDialog dialog(memberId, owner->window());
        dialog.exec();
    });
    form->addRow(QString(), page);
}

double CheckoutSummary::owed() const
{
    return overpaid() ? 0.0 : toCents(amount - paid);
}

// Half a cent of slack again: 300.003 paid on 300 is not overpaid, 300.01 is.
bool CheckoutSummary::overpaid() const
{
    return amount - paid <= -0.005;
}

// For a cash part of 80, 100 handed over shows 20 and returns true; 50 shows 还差 30 and returns
// false. With no cash part, or nothing typed, the row is hidden and the answer is true, as there
// is nothing to cover.
bool CheckoutSummary::setCash(double cashPart, double tendered)
{
    auto *form = static_cast<QFormLayout *>(layout());
    const bool shown = cashPart > 0 && tendered >= 0;
    change->setVisible(shown);
    form->labelForField(change)->setVisible(shown);
    if (!shown) {
        change->clear();
        return true;
    }
    const double rest = toCents(tendered - cashPart);
    if (rest < 0) {
        change->setText(QStringLiteral("还差 ") + money(-rest));
        change->setStyleSheet(QStringLiteral("color:#DC2626;font-weight:700;"));
        return false;
    }
    change->setText(money(rest));
    change->setStyleSheet(QStringLiteral("color:#15803D;font-weight:700;font-size:14pt;"));
    return true;
}

// isVisibleTo asks whether the row would show along with this widget, so the text can be read
// before the window is on screen.
QString CheckoutSummary::changeText() const
{
    return change->isVisibleTo(this) ? change->text() : QString();
}
