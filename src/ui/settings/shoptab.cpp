/*
 * Edits the shop's settings and hands them to saveShopSettings() as one list of key and value
 * pairs. The constructor fills the widgets from the stored values; the desk group and the booking
 * rules are built only when clockSetup().live and bookingsLive() allow them, and their pointers
 * stay null otherwise. saveShop() tests those pointers before it reads the optional widgets. An
 * edit in these fields counts only after 保存设置, which is why the drawer button first compares the
 * printer field with the stored target.
 */
#include "ui/settings/shoptab.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/bill/discountrule.h"
#include "engine/bill/points.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/clockalert.h"
#include "engine/desk/escpos.h"
#include "engine/desk/serviceclock.h"
#include "engine/desk/shopsettings.h"
#include "ui/settings/bookingrulesbox.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/receiptprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using settings::button;
using settings::hintLabel;

ShopTab::ShopTab(QWidget *parent) : QWidget(parent)
{
    // The groups scroll when the window is short (1366 x 768) rather than squeezing their rows.
    auto *outer = new QVBoxLayout(this);
    // The outer layout has no margins, so the scroll bar sits at the tab's edge; the inner layout
    // supplies the 22 pixels around the groups.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shopScroll"));
    // Lets the inner widget follow the width of the scroll area. Without it the groups would keep
    // their own size when the window grows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(22, 22, 22, 22);

    // The groups start as children of the tab; once their layout belongs to the inner widget, Qt
    // makes them its children, and so they scroll.
    auto *group = new QGroupBox(QStringLiteral("门店基础信息（用于小票、报表与打印抬头）"), this);
    auto *form = new QFormLayout(group);
    form->setSpacing(14);
    form->setContentsMargins(20, 24, 20, 18);
    // The key serves twice, as the setting that is read and as the object name of the field.
    // saveShop() spells the same keys again, so a renamed key has to change in both places.
    const auto addRow = [group, form](const QString &key, const QString &label) {
        auto *edit = new QLineEdit(cfg(key, QString()), group);
        edit->setObjectName(key);
        edit->setMinimumHeight(34);
        form->addRow(label, edit);
        return edit;
    };
    shopNameEdit = addRow(QStringLiteral("shop_name"), QStringLiteral("门店名称"));
    shopTelEdit = addRow(QStringLiteral("shop_tel"), QStringLiteral("联系电话"));
    shopAddrEdit = addRow(QStringLiteral("shop_addr"), QStringLiteral("门店地址"));
    receiptFooterEdit = addRow(QStringLiteral("receipt_footer"), QStringLiteral("小票/报表页脚"));
    receiptModeBox = new QComboBox(group);
    receiptModeBox->setObjectName(QStringLiteral("receipt_mode"));
    receiptModeBox->setMinimumHeight(34);
    receiptModeBox->addItems(receiptModes());
    // The box is not editable, so a stored mode that is not in the list leaves the first entry
    // selected.
    receiptModeBox->setCurrentText(receiptMode());
    form->addRow(QStringLiteral("结账后小票"), receiptModeBox);
    // The printer used when printing at once; the first entry is the system's default printer.
    receiptPrinterBox = new QComboBox(group);
    receiptPrinterBox->setObjectName(QStringLiteral("receipt_printer"));
    receiptPrinterBox->setMinimumHeight(34);
    // The empty item data stands for the default printer. saveShop() stores the data and not the
    // caption, so the caption can be reworded freely.
    receiptPrinterBox->addItem(QStringLiteral("系统默认打印机"), QString());
    for (const QString &name : installedPrinters())
        receiptPrinterBox->addItem(name, name);
    // findData() gives -1 when the stored printer is not among the installed ones; the box then
    // shows entry 0, the system default.
    const int chosen = receiptPrinterBox->findData(cfg(QStringLiteral("receipt_printer")));
    receiptPrinterBox->setCurrentIndex(chosen < 0 ? 0 : chosen);
    form->addRow(QStringLiteral("小票打印机"), receiptPrinterBox);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    // The stretch factors 3 and 2 give the basic data about three fifths of the width and the
    // thermal group the rest.
    columns->addWidget(group, 3);
    columns->addWidget(buildThermalGroup(), 2);
    box->addLayout(columns);

    // The five widgets of this block are created together or not at all. saveShop() tests
    // pointToEndBox alone for all of them, so a widget moved out of here needs its own test there.
    if (clockSetup().live) {
        auto *desk = new QGroupBox(QStringLiteral("技师轮牌与包间"), this);
        auto *deskForm = new QFormLayout(desk);
        deskForm->setSpacing(14);
        deskForm->setContentsMargins(20, 24, 20, 18);
        pointToEndBox = new QCheckBox(QStringLiteral("技师做完点钟后排到轮牌队尾（不勾选则回到原来的位置）"), desk);
        pointToEndBox->setObjectName(QStringLiteral("queue_point_to_end"));
        pointToEndBox->setChecked(pointClockMovesToEnd());
        deskForm->addRow(QStringLiteral("点钟与轮牌"), pointToEndBox);
        openHoursBox = new QSpinBox(desk);
        openHoursBox->setObjectName(QStringLiteral("open_hours"));
        openHoursBox->setRange(1, 24);
        openHoursBox->setSuffix(QStringLiteral(" 小时"));
        openHoursBox->setMinimumHeight(34);
        // toInt() gives 0 for text that is not a number, so such text shows 12 hours, as do zero
        // and negative values. A stored 30 is cut to 24 by the range.
        const int hours = cfg(QStringLiteral("open_hours"), QStringLiteral("12")).toInt();
        openHoursBox->setValue(hours > 0 ? hours : 12);
        deskForm->addRow(QStringLiteral("每日营业时长"), openHoursBox);
        alertSoundBox = new QCheckBox(QStringLiteral("钟到钟或超时时发出提示音（提醒条总会显示）"), desk);
        alertSoundBox->setObjectName(QStringLiteral("clock_alert_sound"));
        alertSoundBox->setChecked(clockAlertSounds());
        deskForm->addRow(QStringLiteral("到钟提醒"), alertSoundBox);
        discountLimitBox = new QSpinBox(desk);
        discountLimitBox->setObjectName(QStringLiteral("discount_admin_limit"));
        // The range is set before the value: a QSpinBox starts with 0 to 99, so a limit of 100 set
        // first would be cut to 99.
        discountLimitBox->setRange(0, 100);
        discountLimitBox->setSuffix(QStringLiteral(" %"));
        // Shown in place of the number at the minimum, so 0 reads 不限 and not "0 %".
        discountLimitBox->setSpecialValueText(QStringLiteral("不限"));
        discountLimitBox->setMinimumHeight(34);
        // The box holds whole percents; the cast drops a fraction, so 12.5 would show as 12.
        discountLimitBox->setValue(static_cast<int>(discountAdminLimit()));
        deskForm->addRow(QStringLiteral("收银员手工优惠上限"), discountLimitBox);
        // Points past it expire at the day close and at the start, the oldest first.
        pointsValidBox = new QSpinBox(desk);
        pointsValidBox->setObjectName(QStringLiteral("points_valid_months"));
        // As with the discount limit, the range has to come first, or 120 months would be cut to
        // 99.
        pointsValidBox->setRange(0, 120);
        pointsValidBox->setSuffix(QStringLiteral(" 个月"));
        // 0 is the minimum and reads 永久有效; saveShop() writes it as a plain 0.
        pointsValidBox->setSpecialValueText(QStringLiteral("永久有效"));
        pointsValidBox->setMinimumHeight(34);
        pointsValidBox->setValue(pointsValidMonths());
        deskForm->addRow(QStringLiteral("会员积分有效期"), pointsValidBox);
        box->addWidget(desk);
    }

    // Independent of the desk group: either one can be present without the other.
    if (bookingsLive()) {
        bookingRulesBox = new BookingRulesBox(this);
        box->addWidget(bookingRulesBox);
    }

    auto *save = button(QStringLiteral("保存设置"), QStringLiteral("primary"), this);
    save->setMaximumWidth(140);
    box->addWidget(save);
    box->addSpacing(16);
    box->addWidget(
        hintLabel(QStringLiteral("提示：软件数据全部保存在本机 data 目录，不上传云端，保障门店经营数据安全。"), this));
    box->addStretch();

    connect(save, &QPushButton::clicked, this, [this] { saveShop(); });
}

// Called once while the constructor lays out the top row. It sets rawPrinterBox, drawerOnCashBox
// and documentTargets, which saveShop() reads without a null test, so the group has to be built in
// each setup.
QGroupBox *ShopTab::buildThermalGroup()
{
    auto *group = new QGroupBox(QStringLiteral("热敏打印机与钱箱（ESC/POS）"), this);
    auto *form = new QFormLayout(group);
    form->setSpacing(14);
    form->setContentsMargins(20, 24, 20, 18);
    rawPrinterBox = new QComboBox(group);
    rawPrinterBox->setObjectName(QStringLiteral("raw_printer"));
    // Editable, so a target outside the candidates can be typed and a stored one still shows when
    // it is not listed. It must be set before lineEdit() is used below, which is null for a box
    // that is not editable.
    rawPrinterBox->setEditable(true);
    rawPrinterBox->setMinimumHeight(34);
    rawPrinterBox->addItems(rawPrinterCandidates());
    rawPrinterBox->setCurrentText(rawPrinterTarget());
    rawPrinterBox->lineEdit()->setPlaceholderText(QStringLiteral("/dev/usb/lp0 或 cups:队列名"));
    auto *drawerButton = button(QStringLiteral("钱箱"), QString(), group);
    drawerButton->setToolTip(QStringLiteral("手动打开钱箱（仅管理员，记入操作日志）"));
    auto *printerRow = new QHBoxLayout;
    printerRow->addWidget(rawPrinterBox, 1);
    printerRow->addWidget(drawerButton);
    form->addRow(QStringLiteral("热敏打印机"), printerRow);
    // One box for each printed document. The item data, false or true, says whether it goes to the
    // thermal printer, and documentTargets keeps the document name beside its box for saveShop().
    for (const QString &doc : printedDocuments()) {
        auto *choice = new QComboBox(group);
        choice->setObjectName(QStringLiteral("print_to_") + doc);
        choice->setMinimumHeight(34);
        choice->addItem(QStringLiteral("系统打印机"), false);
        choice->addItem(QStringLiteral("热敏打印机"), true);
        // The setting is a list of document names joined by commas. With "A,B" stored, the boxes
        // of A and B start at index 1, the thermal printer, and the others at 0. Whole names are
        // compared after the split, so a name must not contain a comma itself.
        choice->setCurrentIndex(
            cfg(QStringLiteral("raw_print_docs")).split(QLatin1Char(','), Qt::SkipEmptyParts).contains(doc) ? 1 : 0);
        form->addRow(doc, choice);
        documentTargets.append({doc, choice});
    }
    drawerOnCashBox = new QCheckBox(QStringLiteral("现金结账后打开钱箱"), group);
    drawerOnCashBox->setObjectName(QStringLiteral("drawer_on_cash"));
    drawerOnCashBox->setChecked(drawerOpensOnCash());
    form->addRow(QStringLiteral("钱箱"), drawerOnCashBox);
    connect(drawerButton, &QPushButton::clicked, this, [this] {
        // openCashDrawerByHand() is given no printer, so a target that is typed but not saved
        // would not reach it. The text is trimmed as in saveShop(), so a stray space at the end
        // does not count as a change.
        if (rawPrinterBox->currentText().trimmed() != rawPrinterTarget()) {
            niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先保存热敏打印机设置"), this);
            return;
        }
        showOutcome(openCashDrawerByHand(), this);
    });
    return group;
}

// Gathers the widgets into pairs in three steps: the fields that exist in each setup, the desk
// group and the booking rules. The optional keys are left out of the list when their widgets do
// not exist, so no made-up values are passed for them.
void ShopTab::saveShop()
{
    QList<QPair<QString, QString>> values = {
        {QStringLiteral("shop_name"), shopNameEdit->text()},
        {QStringLiteral("shop_tel"), shopTelEdit->text()},
        {QStringLiteral("shop_addr"), shopAddrEdit->text()},
        {QStringLiteral("receipt_footer"), receiptFooterEdit->text()},
        {QStringLiteral("receipt_mode"), receiptModeBox->currentText()},
        {QStringLiteral("receipt_printer"), receiptPrinterBox->currentData().toString()},
        {QStringLiteral("raw_printer"), rawPrinterBox->currentText().trimmed()},
        {QStringLiteral("drawer_on_cash"), drawerOnCashBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // Rebuilds the list from the boxes on each save. With no document on the thermal printer the
    // joined text is empty, and the constructor reads that back as no entries, because it skips
    // empty parts.
    QStringList raw;
    // as_const keeps the loop from detaching the shared QList, which would copy it.
    for (const auto &target : std::as_const(documentTargets)) {
        if (target.second->currentData().toBool())
            raw.append(target.first);
    }
    values.append({QStringLiteral("raw_print_docs"), raw.join(QLatin1Char(','))});
    // Stands for the whole desk group, see the constructor.
    if (pointToEndBox) {
        values.append({QStringLiteral("queue_point_to_end"),
                       pointToEndBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
        values.append({QStringLiteral("open_hours"), QString::number(openHoursBox->value())});
        values.append({QStringLiteral("discount_admin_limit"), QString::number(discountLimitBox->value())});
        values.append({QStringLiteral("points_valid_months"), QString::number(pointsValidBox->value())});
        values.append({QStringLiteral("clock_alert_sound"),
                       alertSoundBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
    }
    if (bookingRulesBox)
        values.append(bookingRulesBox->values());
    // One call carries all the pairs, and its single outcome is shown to the user.
    showOutcome(saveShopSettings(values), this);
}
