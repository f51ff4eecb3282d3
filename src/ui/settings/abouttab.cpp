/*
 * Fills the page once, in the constructor, with labels stacked in one vertical layout. The figures
 * and module names are read from schemaDef() at that moment and are not refreshed afterwards, and
 * no method here changes a label later.
 */
#include "ui/settings/abouttab.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/schema/appinfo.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "ui/settings/settingshelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>

using settings::hintLabel;

AboutTab::AboutTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(28, 28, 28, 24);
    box->setSpacing(10);

    auto *icon = new QLabel(this);
    QPixmap pixmap;
    pixmap.loadFromData(appIconPng());
    // Bytes that do not decode leave the pixmap null, so the label is still added but stays empty.
    if (!pixmap.isNull())
        icon->setPixmap(pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box->addWidget(icon);

    auto *title = new QLabel(softwareTitle(), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    // A label guesses its format by default, so a title holding markup characters could otherwise
    // be drawn as rich text.
    title->setTextFormat(Qt::PlainText);
    box->addWidget(title);

    const SchemaDef &schema = schemaDef();
    qsizetype fieldTotal = 0;
    QStringList names;
    // One pass gathers both the field sum and the names: two modules with 8 and 5 fields give 13,
    // and a field present in both counts twice.
    for (const ModuleDef &module : schema.modules) {
        fieldTotal += module.fields.size();
        names.append(module.name);
    }
    // Each line's markers are filled by a single arg() call, so a version text that itself held %2
    // would not be replaced again.
    const QStringList lines{QStringLiteral("版本：v%1   发布：%2").arg(schema.app.version, schema.app.edition),
                            QStringLiteral("功能：业务模块 %1 个，业务字段 %2 项，统计报表 %3 张")
                                .arg(QString::number(schema.modules.size()), QString::number(fieldTotal),
                                     QString::number(schema.reports.size())),
                            QStringLiteral("技术：Qt 6 Widgets 桌面界面 + SQLite 本地数据库（WAL 事务日志）"),
                            QStringLiteral("数据：全部保存在本机，无需联网，支持备份/恢复/导出"),
                            QStringLiteral("适用：单店直接使用，支持多角色账号与操作日志审计")};
    for (const QString &line : lines) {
        auto *label = new QLabel(QStringLiteral("◆  ") + line, this);
        label->setObjectName(QStringLiteral("aboutLine"));
        label->setStyleSheet(QStringLiteral("color:#3A4A63;"));
        label->setWordWrap(true);
        box->addWidget(label);
    }

    box->addSpacing(10);
    auto *section = new QLabel(QStringLiteral("功能模块清单"), this);
    section->setObjectName(QStringLiteral("sectionTitle"));
    box->addWidget(section);
    auto *moduleList = hintLabel(names.join(QStringLiteral(" · ")), this);
    moduleList->setProperty("moduleList", true);
    box->addWidget(moduleList);
    // The stretch takes the spare height and so keeps the vendor line at the bottom.
    box->addStretch();

    auto *vendor = hintLabel(QStringLiteral("© ") + vendorName(), this);
    vendor->setProperty("vendorLine", true);
    box->addWidget(vendor);
}
