#include "ui/widgets/sellcarddialog.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/members/memberview.h"
#include "ui/widgets/clockwarning.h"
#include "ui/widgets/numbervalidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

double typedAmount(const QLineEdit *edit)
{
    double value = 0;
    return edit && parseAmountText(edit->text(), &value) ? value : 0;
}

} // namespace

SellCardDialog::SellCardDialog(int memberId, QWidget *parent)
    : QDialog(parent), member(memberId), services(cardSaleServices())
{
    setObjectName(QStringLiteral("sellCardDialog"));
    const MemberSummary m = memberSummary(memberId);
    setWindowTitle(QStringLiteral("售卡 · ") + m.name);
    setMinimumWidth(600);
    auto *layout = new QVBoxLayout(this);
    if (QLabel *warning = clockWarningLabel(this))
        layout->addWidget(warning);
    auto *head = new QLabel(QStringLiteral("<b>%1</b>　卡号：%2　等级：%3　余额：%4　状态：%5")
                                .arg(m.name.toHtmlEscaped(), m.cardNo.toHtmlEscaped(), m.level.toHtmlEscaped(),
                                     yuanText(m.balance), m.status.toHtmlEscaped()),
                            this);
    layout->addWidget(head);
    auto *form = new QFormLayout;
    buildCard(form);
    layout->addLayout(form);
    buildPayments(layout);
    figures = new QLabel(this);
    figures->setObjectName(QStringLiteral("sellCardFigures"));
    layout->addWidget(figures);
    refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("sellCardRefusal"));
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color:#C62828;"));
    layout->addWidget(refusal);
    auto *buttons = new QDialogButtonBox(this);
    confirmButton = buttons->addButton(QStringLiteral("确认售卡"), QDialogButtonBox::AcceptRole);
    confirmButton->setObjectName(QStringLiteral("sellCardConfirm"));
    confirmButton->setAutoDefault(false);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(confirmButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    serviceChosen();
}

void SellCardDialog::buildCard(QFormLayout *form)
{
    service = new QComboBox(this);
    service->setObjectName(QStringLiteral("sellCardService"));
    for (const CardService &s : std::as_const(services))
        service->addItem(QStringLiteral("%1（%2 %3）").arg(s.name, s.category, yuanText(s.price)), s.id);
    connect(service, &QComboBox::currentIndexChanged, this, [this] { serviceChosen(); });
    form->addRow(QStringLiteral("适用项目"), service);
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("sellCardName"));
    form->addRow(QStringLiteral("卡项名称"), name);
    count = new QLineEdit(QStringLiteral("10"), this);
    count->setObjectName(QStringLiteral("sellCardCount"));
    connect(count, &QLineEdit::textEdited, this, [this] { serviceChosen(); });
    form->addRow(QStringLiteral("次数"), count);
    auto *validity = new QHBoxLayout;
    until = new QDateEdit(todayDate().addYears(1), this);
    until->setObjectName(QStringLiteral("sellCardUntil"));
    until->setCalendarPopup(true);
    until->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    noEnd = new QCheckBox(QStringLiteral("不限期"), this);
    noEnd->setObjectName(QStringLiteral("sellCardNoEnd"));
    connect(noEnd, &QCheckBox::toggled, until, &QWidget::setDisabled);
    connect(noEnd, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(until, &QDateEdit::dateChanged, this, [this] { refresh(); });
    validity->addWidget(until, 1);
    validity->addWidget(noEnd);
    form->addRow(QStringLiteral("有效期至"), validity);
    price = new QLineEdit(this);
    price->setObjectName(QStringLiteral("sellCardPrice"));
    setMoneyValidator(price, 1e9);
    connect(price, &QLineEdit::textChanged, this, [this] { priceChanged(); });
    form->addRow(QStringLiteral("售价"), price);
    form->addRow(QStringLiteral("经办人"), new QLabel(currentUserName(), this));
}

void SellCardDialog::buildPayments(QVBoxLayout *layout)
{
    auto *grid = new QGridLayout;
    int r = 0;
    for (const QString &type : cardSalePayTypes()) {
        Row row;
        row.payType = type;
        row.amount = new QLineEdit(this);
        row.amount->setObjectName(QStringLiteral("sellPay_") + type);
        row.amount->setPlaceholderText(QStringLiteral("0.00"));
        setMoneyValidator(row.amount, 1e9);
        connect(row.amount, &QLineEdit::textEdited, this, [this] { amountsTyped = true; });
        connect(row.amount, &QLineEdit::textChanged, this, [this] { refresh(); });
        // Three pay types a row, so the dialog fits a small screen.
        const int column = (rows.size() % 3) * 2;
        grid->addWidget(new QLabel(type, this), r, column);
        grid->addWidget(row.amount, r, column + 1);
        rows << row;
        if (column == 4)
            ++r;
    }
    for (int c = 1; c < 6; c += 2)
        grid->setColumnStretch(c, 1);
    layout->addWidget(new QLabel(QStringLiteral("收款（可多种方式组合）"), this));
    layout->addLayout(grid);
}

void SellCardDialog::serviceChosen()
{
    const int i = service->currentIndex();
    if (i < 0 || i >= services.size())
        return;
    const CardService &s = services.at(i);
    int times = 0;
    const bool whole = !count->text().trimmed().isEmpty() && (times = count->text().trimmed().toInt()) > 0;
    name->setText(whole ? QStringLiteral("%1%2次卡").arg(s.name).arg(times) : s.name + QStringLiteral("次卡"));
    price->setText(whole ? QString::number(toCents(s.price * times), 'f', 2) : QString());
}

void SellCardDialog::priceChanged()
{
    // Until the cashier types an amount of their own, the first pay type takes the whole price.
    if (!amountsTyped && !rows.isEmpty()) {
        const QSignalBlocker block(rows.first().amount);
        for (const Row &row : std::as_const(rows))
            row.amount->clear();
        rows.first().amount->setText(price->text());
    }
    refresh();
}

CardSaleText SellCardDialog::typed() const
{
    CardSaleText t;
    t.memberId = member;
    t.name = name->text();
    t.serviceId = service->currentData().toInt();
    t.count = count->text();
    t.price = price->text();
    t.validUntil = noEnd->isChecked() ? QDate() : until->date();
    for (const Row &row : rows)
        t.parts << qMakePair(row.payType, row.amount->text());
    return t;
}

void SellCardDialog::refresh()
{
    double sum = 0;
    for (const Row &row : std::as_const(rows))
        sum += typedAmount(row.amount);
    // A price that is no amount shows as none, so nobody reads it as 0.
    const bool priced = parseAmountText(price->text(), nullptr);
    QString text = QStringLiteral("<b>售价 %1</b>　收款合计 %2")
                       .arg(priced ? yuanText(typedAmount(price)) : QStringLiteral("—"), yuanText(sum));
    if (priced && toCents(sum) + 0.005 < toCents(typedAmount(price)))
        text += QStringLiteral("　还差 <b>%1</b>").arg(yuanText(toCents(typedAmount(price) - sum)));
    figures->setText(text);
    refusal->clear();
    confirmButton->setText(priced ? QStringLiteral("确认售卡 %1").arg(yuanText(typedAmount(price)))
                                  : QStringLiteral("确认售卡"));
}

void SellCardDialog::accept()
{
    sold = sellTypedCard(typed());
    if (!sold.ok()) {
        refusal->setText(sold.text);
        return;
    }
    QDialog::accept();
}

void SellCardDialog::setService(const QString &wanted)
{
    for (int i = 0; i < services.size(); ++i) {
        if (services.at(i).name == wanted)
            service->setCurrentIndex(i);
    }
}

void SellCardDialog::setCount(const QString &text)
{
    count->setText(text);
}

void SellCardDialog::setPrice(const QString &text)
{
    price->setText(text);
}

void SellCardDialog::setAmount(const QString &payType, const QString &text)
{
    amountsTyped = true;
    for (const Row &row : std::as_const(rows)) {
        if (row.payType == payType)
            row.amount->setText(text);
    }
}

void SellCardDialog::setValidUntil(const QDate &date)
{
    noEnd->setChecked(!date.isValid());
    if (date.isValid())
        until->setDate(date);
}

void SellCardDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
