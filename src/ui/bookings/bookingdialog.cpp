/*
 * Collects one customer and a table of services for a single day and turns them into a
 * BookingRequest. The constructor loads the choices, builds the form and adds the first row from
 * the slot it was given; further rows come from addService, which chains each one to the end of
 * the row before. The table holds widgets rather than items, so book reads every value back
 * through cellWidget and a cast to the widget type addService placed there. The engine's answer
 * decides whether a question is asked, a refusal is shown, or the dialog closes with the new id in
 * booked.
 */
#include "ui/bookings/bookingdialog.h"

#include "engine/base/sql.h"
#include "engine/bookings/bookings.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "ui/widgets/bookingcommands.h"
#include "ui/widgets/lookupedit.h"
#include "ui/widgets/nicedialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor, and each column must keep the
// widget type that book casts to: combo boxes for the first three, then a QTimeEdit and a
// QSpinBox.
enum Column
{
    ServiceColumn,
    TechColumn,
    RoomColumn,
    StartColumn,
    MinutesColumn
};

QJsonObject customerField()
{
    return fieldObject(findModule(QStringLiteral("bookings")), QStringLiteral("customer"));
}

} // namespace

BookingDialog::BookingDialog(const QDateTime &start, const QDateTime &end, const QString &tech, const QString &room,
                             QWidget *parent)
    : QDialog(parent), day(start.date())
{
    setObjectName(QStringLiteral("bookingDialog"));
    setWindowTitle(QStringLiteral("新增预约 · ") + start.toString(QStringLiteral("yyyy-MM-dd")));
    for (const ServiceChoice &service : serviceChoices()) {
        serviceNames << service.name;
        // Prices are keyed by name, so if two services shared a name the later price would apply
        // to both.
        prices.insert(service.name, service.price);
    }
    // The empty first entry lets a row be left without a technician or room.
    techNames = QStringList{QString()} + calendarTechs(day);
    roomNames = QStringList{QString()} + calendarRooms();

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    customer = new LookupEdit(lookupRef(customerField()), this);
    customer->setObjectName(QStringLiteral("customer"));
    customer->setPlaceholderText(QStringLiteral("姓名、手机号或会员卡号"));
    phone = new QLineEdit(this);
    phone->setObjectName(QStringLiteral("phone"));
    connect(customer, &LookupEdit::picked, this, [this](const QJsonObject &record) {
        // Picking a record ties the booking to that member and fills in the phone number.
        memberId = static_cast<int>(numberValue(record.value(QStringLiteral("id"))));
        phone->setText(S(record.value(QStringLiteral("f_phone"))));
    });
    // textEdited fires for typing but not for setText, so changing the name by hand drops the
    // member link, while text set by code does not.
    connect(customer, &QLineEdit::textEdited, this, [this] { memberId = 0; });
    form->addRow(QStringLiteral("客户/会员"), customer);
    form->addRow(QStringLiteral("联系电话"), phone);
    layout->addLayout(form);

    services = new QTableWidget(0, 5, this);
    services->setObjectName(QStringLiteral("services"));
    services->setHorizontalHeaderLabels({QStringLiteral("项目/服务"), QStringLiteral("技师"), QStringLiteral("包间"),
                                         QStringLiteral("开始"), QStringLiteral("时长(分钟)")});
    services->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    services->verticalHeader()->setVisible(false);
    services->setMinimumHeight(150);
    layout->addWidget(services);
    auto *rowButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("＋ 添加服务"), this);
    auto *remove = new QPushButton(QStringLiteral("删除服务"), this);
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    layout->addLayout(rowButtons);
    connect(add, &QPushButton::clicked, this, [this] { addService(); });
    // At least one row stays, as addService and book rely on rows with widgets. With no current
    // row, currentRow is -1 and the last row goes.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (services->rowCount() > 1)
            services->removeRow(services->currentRow() >= 0 ? services->currentRow() : services->rowCount() - 1);
    });

    auto *money = new QFormLayout;
    deposit = new QLineEdit(this);
    deposit->setObjectName(QStringLiteral("deposit"));
    deposit->setPlaceholderText(QStringLiteral("0 表示不收定金"));
    depositPay = choice({QString(), QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"),
                         QStringLiteral("银行卡"), QStringLiteral("POS刷卡"), QStringLiteral("转账"),
                         QStringLiteral("会员卡余额")},
                        QString(), false);
    depositPay->setObjectName(QStringLiteral("depositPay"));
    remark = new QLineEdit(this);
    money->addRow(QStringLiteral("定金"), deposit);
    money->addRow(QStringLiteral("定金支付方式"), depositPay);
    money->addRow(QStringLiteral("备注"), remark);
    layout->addLayout(money);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *ok = new QPushButton(QStringLiteral("确定预约"), this);
    ok->setObjectName(QStringLiteral("primary"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] { book(); });

    // The length comes from the given slot, with a floor of 15 minutes: 10:00 to 10:05 gives 300 /
    // 60 = 5, raised to 15.
    addService(tech, room, static_cast<int>(std::max<qint64>(15, start.secsTo(end) / 60)));
    // addService gives a first row 10:00, so the real start is set afterwards.
    if (auto *edit = qobject_cast<QTimeEdit *>(services->cellWidget(0, StartColumn)))
        edit->setTime(start.time());
    resize(720, 480);
}

QComboBox *BookingDialog::choice(const QStringList &items, const QString &current, bool editable)
{
    auto *box = new QComboBox(this);
    box->addItems(items);
    box->setEditable(editable);
    // In an editable box this text is shown even when the list lacks it, so a technician or room
    // passed in is kept. A fixed box only selects an existing entry.
    box->setCurrentText(current);
    return box;
}

void BookingDialog::addService(const QString &tech, const QString &room, int minutes)
{
    const int row = services->rowCount();
    QTime start(10, 0);
    QString lastTech = tech, lastRoom = room;
    if (row > 0) {
        const auto *edit = qobject_cast<QTimeEdit *>(services->cellWidget(row - 1, StartColumn));
        const auto *length = qobject_cast<QSpinBox *>(services->cellWidget(row - 1, MinutesColumn));
        // The new row starts when the previous one ends: 14:00 with 90 minutes gives 15:30.
        start = edit->time().addSecs(length->value() * 60);
        // An empty room is taken over from the previous row; the technician is not, so a row added
        // by the button starts without one.
        if (lastRoom.isEmpty())
            lastRoom = qobject_cast<QComboBox *>(services->cellWidget(row - 1, RoomColumn))->currentText();
    }
    services->insertRow(row);
    services->setCellWidget(row, ServiceColumn, choice(serviceNames, serviceNames.value(0), true));
    services->setCellWidget(row, TechColumn, choice(techNames, lastTech, true));
    services->setCellWidget(row, RoomColumn, choice(roomNames, lastRoom, true));
    auto *time = new QTimeEdit(start, this);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    services->setCellWidget(row, StartColumn, time);
    auto *length = new QSpinBox(this);
    // The range is set before the value, because a QSpinBox clamps to its current limits and its
    // default maximum is 99; a value of 120 would otherwise be cut.
    length->setRange(15, 720);
    length->setSingleStep(15);
    // Zero, the default argument, means no length was given and becomes 60 minutes.
    length->setValue(minutes > 0 ? minutes : 60);
    services->setCellWidget(row, MinutesColumn, length);
}

void BookingDialog::book()
{
    BookingRequest request;
    request.customer = customer->text();
    request.phone = phone->text();
    request.memberId = memberId;
    request.remark = remark->text();
    bool numberOk = true;
    // A blank deposit counts as 0 and leaves numberOk true; other text must convert completely, so
    // "50元" is refused before the engine is called.
    request.deposit = deposit->text().trimmed().isEmpty() ? 0 : deposit->text().trimmed().toDouble(&numberOk);
    if (!numberOk) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("【定金】不是数字"), this);
        return;
    }
    request.depositPay = depositPay->currentText();
    for (int row = 0; row < services->rowCount(); ++row) {
        BookingItem item;
        item.service = qobject_cast<QComboBox *>(services->cellWidget(row, ServiceColumn))->currentText();
        item.tech = qobject_cast<QComboBox *>(services->cellWidget(row, TechColumn))->currentText();
        item.room = qobject_cast<QComboBox *>(services->cellWidget(row, RoomColumn))->currentText();
        // Every row is placed on the dialog's one day; only the time of day can be edited.
        item.start = QDateTime(day, qobject_cast<QTimeEdit *>(services->cellWidget(row, StartColumn))->time());
        item.end =
            item.start.addSecs(60LL * qobject_cast<QSpinBox *>(services->cellWidget(row, MinutesColumn))->value());
        // A service name typed by hand that is not in the list gets a price of 0.
        item.price = prices.value(item.service);
        request.items << item;
    }
    BookingOutcome outcome = createBooking(request);
    if (outcome.kind == BookingOutcome::Ask) {
        if (!askBookingQuestion(outcome.text, this))
            return;
        // The same request is sent again with the user's consent. Declining returns earlier, with
        // the dialog open and its input intact.
        request.agreed = true;
        outcome = createBooking(request);
    }
    if (!outcome.ok()) {
        niceMsg(outcome.kind == BookingOutcome::Failed ? NiceDialog::Error : NiceDialog::Warning,
                QStringLiteral("无法预约"), outcome.text, this);
        return;
    }
    // Set only on success, so bookedId stays 0 after a cancelled dialog.
    booked = outcome.id;
    accept();
}
