/*
 * Builds the desk dialogs for starting a clock, adding time, changing the technician and taking
 * payment. deskDialogFrame gives each one its heading, form and buttons, and the constructor then
 * fills the form. The dialogs write nothing themselves: the caller reads the choices through
 * accessors such as bill(), minutes() or payType(). The confirm button is found again by its
 * object name "primary", so that name must stay for the quote and checkout code to work.
 */
#include "ui/desk/clockdialogs.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/desk/actions.h"
#include "engine/desk/memberstanding.h"
#include "engine/desk/receipt.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/checkoutsummary.h"
#include "ui/widgets/clockwarning.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/numbervalidator.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Offers the technicians marked 空闲, in queue order, leaving out one name. The box is editable, so
// another name can be typed. Qt selects the first item added, so a caller that wants an empty box
// must clear it.
QComboBox *freeTechs(QWidget *parent, const QString &except)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setObjectName(QStringLiteral("tech"));
    const QList<QueueEntry> queue = techQueue();
    for (const QueueEntry &e : queue) {
        if (e.state == QStringLiteral("空闲") && e.name != except)
            box->addItem(e.name);
    }
    box->setMinimumHeight(30);
    return box;
}

QString money(double v)
{
    return QStringLiteral("¥ ") + QString::number(v, 'f', 2);
}

} // namespace

// Returns the empty form for the caller to fill. It already sits above the buttons, so rows added
// later appear in the right place.
QFormLayout *deskDialogFrame(QDialog *dialog, const QString &title, const QString &heading, const QString &confirm,
                             bool clockWarning)
{
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(420);
    auto *box = new QVBoxLayout(dialog);
    auto *label = new QLabel(heading, dialog);
    label->setObjectName(QStringLiteral("cardTitle"));
    label->setWordWrap(true);
    box->addWidget(label);
    // Null either because the caller wants no warning or because clockWarningLabel has none to
    // give.
    if (QLabel *warning = clockWarning ? clockWarningLabel(dialog) : nullptr)
        box->addWidget(warning);
    auto *form = new QFormLayout();
    box->addLayout(form);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    auto *ok = new QPushButton(confirm, dialog);
    ok->setObjectName(QStringLiteral("primary"));
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    box->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // accept is virtual, so a subclass such as StartClockDialog can check the input and keep the
    // dialog open.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setStyleSheet(appStyle());
    return form;
}

StartClockDialog::StartClockDialog(const QString &roomName, QWidget *parent) : QDialog(parent), room(roomName)
{
    QFormLayout *form = deskDialogFrame(this, QStringLiteral("起钟"), roomName + QStringLiteral(" · 起钟开单"),
                                        QStringLiteral("起  钟"));
    const ClockSetup setup = clockSetup();

    // The order form's own pickers: members by name, phone or card; services fill price and duration.
    auto linked = [&setup](const QString &key) {
        // A field the order module does not have gives an empty LookupRef. setup is captured by
        // reference, so this lambda must not outlive the constructor.
        const FieldDef *field = moduleDefOf(setup.orders).field(key);
        return field ? lookupRef(*field) : LookupRef();
    };
    member = new LookupEdit(linked(QStringLiteral("member")), this);
    member->setObjectName(QStringLiteral("member"));
    member->setPlaceholderText(QStringLiteral("输入姓名、手机号或卡号查找，也可直接填写"));
    phone = new QLineEdit(this);
    phone->setObjectName(QStringLiteral("phone"));
    connect(member, &LookupEdit::picked, this, [this](const QJsonObject &record) {
        phone->setText(S(record.value(QStringLiteral("f_phone"))));
        memberId = static_cast<int>(numberValue(record.value(QStringLiteral("id"))));
    });
    // A name typed over the pick is someone else.
    connect(member, &QLineEdit::textEdited, this, [this] { memberId = 0; });
    service = new LookupEdit(linked(QStringLiteral("service")), this);
    service->setObjectName(QStringLiteral("service"));
    service->setPlaceholderText(QStringLiteral("输入项目名称查找"));
    // textEdited fires for typing but not for setText, so filling the box from code keeps the id.
    // Typing drops the id but leaves the price and minutes as they were.
    connect(service, &QLineEdit::textEdited, this, [this] { serviceId = 0; });
    // Picking a service overwrites the price, but the minutes only when the record has a duration
    // above 0. The spin box limits it to 600. price and minutes are created further down, which
    // works because this runs only on a later pick.
    connect(service, &LookupEdit::picked, this, [this](const QJsonObject &record) {
        serviceId = static_cast<int>(numberValue(record.value(QStringLiteral("id"))));
        price->setText(QString::number(record.value(QStringLiteral("f_price")).toDouble(), 'f', 2));
        const int duration = static_cast<int>(record.value(QStringLiteral("f_duration")).toDouble());
        if (duration > 0)
            minutes->setValue(duration);
    });
    price = new QLineEdit(this);
    price->setObjectName(QStringLiteral("price"));
    setMoneyValidator(price, 1e6);
    minutes = new QSpinBox(this);
    minutes->setObjectName(QStringLiteral("minutes"));
    minutes->setRange(1, 600);
    minutes->setSingleStep(15);
    minutes->setValue(60);
    minutes->setSuffix(QStringLiteral(" 分钟"));

    // Read once, so the hint keeps naming this technician while the dialog is open.
    head = queueHead();
    tech = freeTechs(this, QString());
    pointed = new QCheckBox(QStringLiteral("顾客点钟"), this);
    pointed->setObjectName(QStringLiteral("pointed"));
    typeHint = new QLabel(this);
    typeHint->setObjectName(QStringLiteral("hint"));

    for (QWidget *w : {static_cast<QWidget *>(member), static_cast<QWidget *>(phone), static_cast<QWidget *>(service),
                       static_cast<QWidget *>(price), static_cast<QWidget *>(minutes)})
        w->setMinimumHeight(30);
    form->addRow(QStringLiteral("* 客户/会员"), member);
    form->addRow(QStringLiteral("联系电话"), phone);
    form->addRow(QStringLiteral("* 项目/服务"), service);
    form->addRow(QStringLiteral("单价"), price);
    form->addRow(QStringLiteral("时长"), minutes);
    form->addRow(QStringLiteral("* 技师"), tech);
    form->addRow(QString(), pointed);
    form->addRow(QString(), typeHint);
    // Two customers in a double room, or a second pair of hands: one more line, each with its technician.
    if (billsEnabled()) {
        auto *more = new QPushButton(QStringLiteral("＋ 再加一位技师/项目"), this);
        more->setObjectName(QStringLiteral("addLine"));
        more->setAutoDefault(false);
        form->addRow(QString(), more);
        // The button's position is looked up at each click, because every added row pushes it
        // down. New rows therefore land directly above it, in order.
        connect(more, &QPushButton::clicked, this, [this, form, more] { addLineRow(form, form->indexOf(more)); });
    }

    connect(tech, &QComboBox::currentTextChanged, this, [this] { techChosen(); });
    connect(pointed, &QCheckBox::toggled, this, [this] { techChosen(); });
    // The box was filled before the signals were connected, so the first hint has to be set by
    // hand.
    techChosen();
    member->setFocus();
}

// Chooses between three hints. If A is next in the queue, choosing A without the tick reads as 轮钟;
// ticking the box or naming B reads as 点钟, and B's hint also says that A is next. Only the text
// changes here: request() passes the checkbox on as it stands.
void StartClockDialog::techChosen()
{
    const QString name = tech->currentText().trimmed();
    if (name.isEmpty())
        typeHint->setText(head.isEmpty() ? QStringLiteral("当前没有空闲的排班技师，可直接填写技师姓名")
                                         : QStringLiteral("轮到：") + head);
    else if (!pointed->isChecked() && name == head)
        typeHint->setText(QStringLiteral("轮钟 · 轮到 %1").arg(head));
    else
        typeHint->setText(QStringLiteral("点钟 · %1").arg(name) +
                          (head.isEmpty() || name == head ? QString() : QStringLiteral("（轮到 %1）").arg(head)));
}

// An empty price is accepted, and bill() then sets none. A rejected price returns without calling
// the base method, which is what keeps the dialog open.
void StartClockDialog::accept()
{
    // A text the editor did not take as typed (pasted or filled in) is refused, never read some other way.
    if (!price->text().trimmed().isEmpty() && !price->hasAcceptableInput()) {
        showMessage(MessageKind::Warning, QStringLiteral("单价有误"),
                    QStringLiteral("单价请填写数字，最多两位小数，不要用逗号分隔（例如 1200 或 128.50）"), this);
        price->setFocus();
        price->selectAll();
        return;
    }
    QDialog::accept();
}

void StartClockDialog::addLineRow(QFormLayout *form, int beforeItem)
{
    int row = 0;
    QFormLayout::ItemRole role;
    // beforeItem is an item index, while insertRow needs a row number.
    form->getItemPosition(beforeItem, &row, &role);
    ExtraLine extra;
    extra.service = new LookupEdit(service->lookup(), this);
    // The main row counts as the first, so the first extra row is named service2. The visible
    // label is built after the append and therefore adds 1 instead of 2.
    extra.service->setObjectName(QStringLiteral("service%1").arg(extras.size() + 2));
    extra.service->setPlaceholderText(QStringLiteral("项目（按价目表的价格与时长）"));
    extra.service->setMinimumHeight(30);
    extra.tech = freeTechs(this, tech->currentText());
    extra.tech->setObjectName(QStringLiteral("tech%1").arg(extras.size() + 2));
    // Clears the preselected technician, since a row left entirely blank must be skipped by
    // bill().
    extra.tech->setCurrentIndex(-1);
    extra.pointed = new QCheckBox(QStringLiteral("点钟"), this);
    auto *box = new QHBoxLayout;
    box->addWidget(extra.service, 3);
    box->addWidget(extra.tech, 2);
    box->addWidget(extra.pointed);
    // The slots keep an index rather than a reference because appending can move the list's
    // elements. It stays right as long as rows are only appended.
    const int index = int(extras.size());
    connect(extra.service, &QLineEdit::textEdited, this, [this, index] { extras[index].serviceId = 0; });
    connect(extra.service, &LookupEdit::picked, this, [this, index](const QJsonObject &record) {
        extras[index].serviceId = static_cast<int>(numberValue(record.value(QStringLiteral("id"))));
    });
    extras.append(extra);
    form->insertRow(row, QStringLiteral("第 %1 位").arg(extras.size() + 1), box);
    extra.service->setFocus();
}

// Combines the main row, taken from request(), with the extra rows. The main line is present even
// when its fields are empty.
StartBill StartClockDialog::bill() const
{
    const StartRequest first = request();
    StartBill b;
    b.room = first.room;
    b.member = first.member;
    b.memberId = memberId;
    b.phone = first.phone;
    StartLine line;
    line.serviceId = serviceId;
    line.service = first.service;
    line.tech = first.tech;
    line.pointed = first.pointed;
    line.minutes = first.minutes;
    // A blank price box leaves the price as StartLine initialises it, instead of storing what
    // toNum makes of an empty text.
    if (!price->text().trimmed().isEmpty())
        line.price = first.price;
    b.lines << line;
    for (const ExtraLine &extra : extras) {
        // A row is dropped only when both service and technician are blank; a half-filled one is
        // passed on. Extra lines set no price or minutes of their own.
        if (extra.service->text().trimmed().isEmpty() && extra.tech->currentText().trimmed().isEmpty())
            continue;
        StartLine more;
        more.serviceId = extra.serviceId;
        more.service = extra.service->text();
        more.tech = extra.tech->currentText().trimmed();
        more.pointed = extra.pointed->isChecked();
        b.lines << more;
    }
    return b;
}

// Reads the main row only. A caller that needs the added technicians has to use bill().
StartRequest StartClockDialog::request() const
{
    StartRequest r;
    r.room = room;
    r.member = member->text().trimmed();
    r.phone = phone->text().trimmed();
    r.service = service->text().trimmed();
    r.price = toNum(price->text());
    r.minutes = minutes->value();
    r.tech = tech->currentText().trimmed();
    r.pointed = pointed->isChecked();
    r.serviceId = serviceId;
    r.memberId = memberId;
    return r;
}

namespace {

// The running lines of a room to choose from: technician, service and when its clock ends.
QComboBox *lineChoice(QWidget *parent, const QList<BillLine> &lines, bool waitingToo)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("line"));
    box->setMinimumHeight(30);
    for (const BillLine &line : lines) {
        // Lines that isUnservedExtra picks out are offered only when the caller asks for them with
        // waitingToo.
        if (!waitingToo && isUnservedExtra(line))
            continue;
        // The line's id travels as item data, which is what the lineId() methods read back.
        box->addItem(QStringLiteral("%1 · %2（%3）· 剩 %4 分钟")
                         .arg(line.tech, line.item, line.clockType)
                         .arg(minutesLeft(line)),
                     line.id);
    }
    // Preselects the last line: index 2 of three, or -1 when the box is empty.
    box->setCurrentIndex(box->count() - 1);
    return box;
}

} // namespace

AddClockDialog::AddClockDialog(const RoomView &room, QWidget *parent) : QDialog(parent)
{
    QFormLayout *form =
        deskDialogFrame(this, QStringLiteral("加钟"),
                        QStringLiteral("%1 · %2 · 预计 %3 下钟")
                            .arg(room.name, room.service, room.planEnd().toString(QStringLiteral("HH:mm"))),
                        QStringLiteral("加  钟"));
    const QList<BillLine> lines = runningLinesOfRoom(room.name);
    // The picker appears even for a single line, so that lineId() has an id to quote. Without
    // running lines there is no picker and lineId() gives 0.
    if (!lines.isEmpty()) {
        line = lineChoice(this, lines, true);
        form->addRow(QStringLiteral("* 为哪一位加钟"), line);
    }
    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("mode"));
    mode->addItems({QStringLiteral("按项目时长加一个钟"), QStringLiteral("自定义分钟")});
    custom = new QSpinBox(this);
    custom->setObjectName(QStringLiteral("minutes"));
    custom->setRange(5, 600);
    custom->setSingleStep(15);
    custom->setValue(30);
    custom->setSuffix(QStringLiteral(" 分钟"));
    // Matches the first mode, which is the one selected at the start.
    custom->setEnabled(false);
    mode->setMinimumHeight(30);
    custom->setMinimumHeight(30);
    form->addRow(QStringLiteral("加钟方式"), mode);
    form->addRow(QStringLiteral("时长"), custom);
    form->addRow(QStringLiteral("当前金额"), new QLabel(money(room.amount), this));
    // What is added, before it is added.
    quote = new QLabel(this);
    quote->setObjectName(QStringLiteral("quote"));
    quote->setStyleSheet(QStringLiteral("font-weight:700;color:#B45309;"));
    form->addRow(QStringLiteral("本次加钟"), quote);
    // Connected after the boxes are filled and quote exists, because showQuote() writes to that
    // label. The call at the end of the constructor shows the first quote.
    connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        custom->setEnabled(i == 1);
        showQuote();
    });
    connect(custom, qOverload<int>(&QSpinBox::valueChanged), this, [this] { showQuote(); });
    if (line)
        connect(line, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { showQuote(); });
    showQuote();
}

int AddClockDialog::lineId() const
{
    return line ? line->currentData().toInt() : 0;
}

// Asks for a fresh quote for the chosen line and minutes. Without a line there is only a general
// text and the button is left alone. A refusal is shown in place of the quote and disables the
// button, and the next valid quote enables it again.
void AddClockDialog::showQuote()
{
    auto *ok = findChild<QPushButton *>(QStringLiteral("primary"));
    if (lineId() <= 0) {
        quote->setText(QStringLiteral("按单价与时长计算"));
        return;
    }
    const ClockQuote q = quoteExtraClock(lineId(), minutes());
    if (!q.refusal.isEmpty()) {
        quote->setText(q.refusal);
        ok->setEnabled(false);
        return;
    }
    quote->setText(
        QStringLiteral("%1 · %2 分钟 · %3–%4 · %5")
            .arg(money(q.amount))
            .arg(q.minutes)
            .arg(q.start.toString(QStringLiteral("HH:mm")), q.end.toString(QStringLiteral("HH:mm")), q.tech));
    ok->setText(QStringLiteral("加钟 ") + money(q.amount));
    ok->setEnabled(true);
}

int AddClockDialog::minutes() const
{
    // 0 means one clock of the service's own length. It cannot be confused with typed minutes,
    // since the spin box starts at 5.
    return mode->currentIndex() == 1 ? custom->value() : 0;
}

ChangeTechDialog::ChangeTechDialog(const RoomView &room, QWidget *parent) : QDialog(parent)
{
    const QStringList current = room.techs();
    QFormLayout *form =
        deskDialogFrame(this, QStringLiteral("换技师"),
                        QStringLiteral("%1 · 当前技师 %2").arg(room.name, current.join(QStringLiteral("、"))),
                        QStringLiteral("换  技  师"));
    const QList<BillLine> lines = runningLinesOfRoom(room.name);
    // With one running line or none there is nothing to choose, and lineId() returns 0.
    if (lines.size() > 1) {
        line = lineChoice(this, lines, false);
        // Replaces the last-line choice made by lineChoice with the first line.
        line->setCurrentIndex(0);
        form->addRow(QStringLiteral("* 换哪一位"), line);
    }
    // Leaves out the first current technician; value(0) gives an empty name when the room has
    // none.
    techBox = freeTechs(this, current.value(0));
    pointed = new QCheckBox(QStringLiteral("顾客点钟"), this);
    pointed->setObjectName(QStringLiteral("pointed"));
    form->addRow(QStringLiteral("* 新技师"), techBox);
    form->addRow(QString(), pointed);
    auto *note = new QLabel(QStringLiteral("已服务的时间记在原技师名下，剩余时间由新技师完成"), this);
    note->setObjectName(QStringLiteral("hint"));
    form->addRow(QString(), note);
}

int ChangeTechDialog::lineId() const
{
    return line ? line->currentData().toInt() : 0;
}

QString ChangeTechDialog::tech() const
{
    return techBox->currentText().trimmed();
}

bool ChangeTechDialog::isPointed() const
{
    return pointed->isChecked();
}

CheckoutDialog::CheckoutDialog(const RoomView &room, const QStringList &payTypes, QWidget *parent) : QDialog(parent)
{
    QFormLayout *form = deskDialogFrame(this, QStringLiteral("结账"), room.name + QStringLiteral(" · 收款结账"),
                                        QStringLiteral("收  款"));
    form->addRow(QStringLiteral("单号"), new QLabel(room.orderNo, this));
    form->addRow(QStringLiteral("客户/会员"), new QLabel(room.member, this));
    form->addRow(QStringLiteral("项目/服务"), new QLabel(room.service, this));
    // Clocks still running end first: an added clock that has not begun by then is not charged. Part paid
    // before: only the rest is taken now.
    double paid = 0;
    // Adds up what the order has already received, so that the summary can work out the rest.
    for (const auto &taking : orderTakings(room.orderId))
        paid += taking.second;
    summary = new CheckoutSummary(room.amountIfEndedAt(nowTime()), paid, memberStandingOfBill(room.orderId), this);
    form->addRow(summary);
    // The member's card when it covers the bill, otherwise a pay type the cashier chooses.
    pay = new QComboBox(this);
    pay->setObjectName(QStringLiteral("pay_type"));
    pay->addItems(payTypes);
    pay->setPlaceholderText(QStringLiteral("请选择支付方式"));
    // When the preferred type is not in the list, indexOf gives -1. That shows the placeholder and
    // keeps the confirm button disabled until the cashier chooses.
    pay->setCurrentIndex(static_cast<int>(payTypes.indexOf(checkoutPreferredPayType(room.orderId))));
    pay->setMinimumHeight(30);
    form->addRow(QStringLiteral("* 支付方式"), pay);
    // Cash handed over: the change is shown before anything is taken.
    tendered = new QLineEdit(this);
    tendered->setObjectName(QStringLiteral("tendered"));
    tendered->setPlaceholderText(QStringLiteral("顾客付现金额，可不填"));
    tendered->setMinimumHeight(30);
    setMoneyValidator(tendered, 1e6);
    form->addRow(QStringLiteral("实收现金"), tendered);
    // No Return pays: the button names the amount and the pay type, and waits for a pay type.
    auto *take = findChild<QPushButton *>(QStringLiteral("primary"));
    // deskDialogFrame made this the default button. Both flags have to go, because an auto-default
    // button in a QDialog can still answer Return.
    take->setDefault(false);
    take->setAutoDefault(false);
    // With 300 paid against an amount of 260, the button names the 40 to refund and every input is
    // disabled.
    if (summary->overpaid()) {
        // Nothing to take: the button says why instead of naming a negative amount.
        take->setText(QStringLiteral("已多收 %1，请先退款").arg(yuanText(paid - room.amountIfEndedAt(nowTime()))));
        take->setEnabled(false);
        pay->setEnabled(false);
        tendered->setEnabled(false);
    } else {
        const QString owed = yuanText(summary->owed());
        // Runs on each change of pay type or cash and brings the summary and button up to date.
        // With 128 owed in cash and 200 typed, setCash receives 128 and 200; an empty or invalid
        // entry is passed as -1, and another pay type as 0 and -1. The button needs both a chosen
        // type and a true result from setCash.
        const auto name = [this, take, owed] {
            const bool chosen = pay->currentIndex() >= 0;
            const bool cash = pay->currentText() == QStringLiteral("现金");
            tendered->setEnabled(cash);
            const QString typed = tendered->text().trimmed();
            const bool covered =
                summary->setCash(cash ? summary->owed() : 0,
                                 cash && !typed.isEmpty() && tendered->hasAcceptableInput() ? toNum(typed) : -1);
            take->setText(QStringLiteral("确认收款 ") + owed +
                          (chosen ? QStringLiteral(" · ") + pay->currentText() : QString()));
            take->setEnabled(chosen && covered);
        };
        connect(pay, &QComboBox::currentIndexChanged, take, name);
        connect(tendered, &QLineEdit::textChanged, take, name);
        // Sets the starting state, since the pay type was chosen before the signals were
        // connected.
        name();
        pay->setFocus();
    }
    // This only adds a note; the confirm button is not disabled by it.
    if (room.busy()) {
        auto *note = new QLabel(QStringLiteral("尚有进行中的钟，收款前先为其下钟"), this);
        note->setObjectName(QStringLiteral("hint"));
        form->addRow(QString(), note);
    }
}

QString CheckoutDialog::payType() const
{
    // Empty while no pay type is chosen, because the placeholder does not count as text.
    return pay->currentText();
}
