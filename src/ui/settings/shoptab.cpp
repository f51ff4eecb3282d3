#include "ui/settings/shoptab.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/desk/serviceclock.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/receiptprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using settings::button;
using settings::hintLabel;

ShopTab::ShopTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(22, 22, 22, 22);

    auto *group = new QGroupBox(QStringLiteral("门店基础信息（用于小票、报表与打印抬头）"), this);
    auto *form = new QFormLayout(group);
    form->setSpacing(14);
    form->setContentsMargins(20, 24, 20, 18);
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
    receiptModeBox->setCurrentText(receiptMode());
    form->addRow(QStringLiteral("结账后小票"), receiptModeBox);
    // The printer used when printing at once; the first entry is the system's default printer.
    receiptPrinterBox = new QComboBox(group);
    receiptPrinterBox->setObjectName(QStringLiteral("receipt_printer"));
    receiptPrinterBox->setMinimumHeight(34);
    receiptPrinterBox->addItem(QStringLiteral("系统默认打印机"), QString());
    for (const QString &name : installedPrinters())
        receiptPrinterBox->addItem(name, name);
    const int chosen = receiptPrinterBox->findData(cfg(QStringLiteral("receipt_printer")));
    receiptPrinterBox->setCurrentIndex(chosen < 0 ? 0 : chosen);
    form->addRow(QStringLiteral("小票打印机"), receiptPrinterBox);
    box->addWidget(group);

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
        const int hours = cfg(QStringLiteral("open_hours"), QStringLiteral("12")).toInt();
        openHoursBox->setValue(hours > 0 ? hours : 12);
        deskForm->addRow(QStringLiteral("每日营业时长"), openHoursBox);
        box->addWidget(desk);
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

void ShopTab::saveShop()
{
    QList<QPair<QString, QString>> values = {
        {QStringLiteral("shop_name"), shopNameEdit->text()},
        {QStringLiteral("shop_tel"), shopTelEdit->text()},
        {QStringLiteral("shop_addr"), shopAddrEdit->text()},
        {QStringLiteral("receipt_footer"), receiptFooterEdit->text()},
        {QStringLiteral("receipt_mode"), receiptModeBox->currentText()},
        {QStringLiteral("receipt_printer"), receiptPrinterBox->currentData().toString()},
    };
    if (pointToEndBox) {
        values.append({QStringLiteral("queue_point_to_end"),
                       pointToEndBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
        values.append({QStringLiteral("open_hours"), QString::number(openHoursBox->value())});
    }
    if (!setCfgLogged(values, QStringLiteral("修改门店设置"), QString())) {
        niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"),
                failureMessage(QStringLiteral("数据库写入失败，设置未做改动")), this);
        return;
    }
    niceMsg(NiceDialog::Info, QStringLiteral("已保存"), QStringLiteral("门店信息已保存，打印与小票将使用新信息。"),
            this);
}
