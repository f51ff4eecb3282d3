/*
 * Edits the title kept under software_title and puts it on the main window. Saving and restoring
 * take the same path: write the setting together with a log text, stop with a warning if that
 * fails, and otherwise let applyTitle() read the title back through softwareTitle(). Restoring
 * writes an empty title and shows what softwareTitle() then returns.
 */
#include "ui/settings/titletab.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/appinfo.h"
#include "engine/schema/schemareader.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using settings::button;
using settings::confirmed;
using settings::hintLabel;

namespace {

// Limits both the input field and the check in saveTitle(). The warning there spells out 24, so
// the two have to change together.
const int titleLimit = 24;

// The name from the schema counts when the schema is marked as named; otherwise APP_NAME() is
// used. Here it only feeds the hint text.
QString productDefaultName()
{
    const AppDef &app = schemaDef().app;
    return app.named ? app.name : APP_NAME();
}

} // namespace

// mainWindow is a plain pointer that the tab does not own: it may be null, but otherwise it has to
// outlive the tab.
TitleTab::TitleTab(QWidget *mainWindow, QWidget *parent) : QWidget(parent), mainWindow(mainWindow)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(22, 22, 22, 22);
    box->setSpacing(14);

    auto *group = new QGroupBox(QStringLiteral("软件标题（登录界面、窗口标题栏与主窗口左上角显示）"), this);
    auto *form = new QFormLayout(group);
    form->setSpacing(16);
    form->setContentsMargins(20, 24, 20, 18);
    titleEdit = new QLineEdit(softwareTitle(), group);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setMinimumHeight(36);
    titleEdit->setPlaceholderText(QStringLiteral("例如：XX门店管理系统"));
    titleEdit->setMaxLength(titleLimit);
    form->addRow(QStringLiteral("软件标题"), titleEdit);
    box->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *save = button(QStringLiteral("保存标题"), QStringLiteral("primary"), this);
    save->setMaximumWidth(140);
    auto *restore = button(QStringLiteral("恢复默认"), QString(), this);
    restore->setMaximumWidth(120);
    buttons->addWidget(save);
    buttons->addWidget(restore);
    buttons->addStretch();
    box->addLayout(buttons);

    box->addSpacing(8);
    box->addWidget(
        hintLabel(QStringLiteral(
                      "说明：\n· 修改后主窗口标题栏与左上角名称立即生效；重新登录或重启软件后，登录界面也显示新名称。\n"
                      "· 仅改变显示名称，不影响数据库、业务功能与已保存数据。\n"
                      "· 系统设置里的「门店名称」用于小票与打印抬头，与此处的软件标题互相独立。\n"
                      "· 产品默认名称：") +
                      productDefaultName(),
                  this));
    box->addStretch();

    // Trimmed here and not in saveTitle(): a field with only spaces arrives there empty and is
    // refused. Another caller has to trim for itself.
    connect(save, &QPushButton::clicked, this, [this] { saveTitle(titleEdit->text().trimmed()); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreDefaultTitle(); });
}

void TitleTab::saveTitle(const QString &title)
{
    if (title.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"), QStringLiteral("软件标题不能为空，请输入名称。"),
                this);
        return;
    }
    // The field already stops at the limit, but saveTitle() is public and can be called with other
    // text. size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (title.size() > titleLimit) {
        niceMsg(NiceDialog::Warning, QStringLiteral("格式错误"),
                QStringLiteral("软件标题建议不超过 24 个字，请精简后重试。"), this);
        return;
    }
    // On failure the method ends before applyTitle(), so the window keeps the title it had.
    if (!setCfgLogged({{QStringLiteral("software_title"), title}}, QStringLiteral("修改软件标题"), title)) {
        niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"),
                failureMessage(QStringLiteral("数据库写入失败，标题未做改动")), this);
        return;
    }
    applyTitle();
    niceMsg(NiceDialog::Info, QStringLiteral("已保存"),
            QStringLiteral("软件标题已更新为「") + title +
                QStringLiteral("」。\n主窗口标题栏与左上角名称已立即生效；重新登录或重启后，登录界面也会显示新名称。"),
            this);
}

void TitleTab::restoreDefaultTitle()
{
    if (!confirmed(QStringLiteral("恢复默认"), QStringLiteral("确定恢复为产品默认名称吗？"), this))
        return;
    if (!setCfgLogged({{QStringLiteral("software_title"), QString()}}, QStringLiteral("恢复默认软件标题"), QString())) {
        niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"),
                failureMessage(QStringLiteral("数据库写入失败，标题未做改动")), this);
        return;
    }
    // The field is filled from softwareTitle() because the stored text is empty at this point.
    titleEdit->setText(softwareTitle());
    applyTitle();
    niceMsg(NiceDialog::Info, QStringLiteral("已恢复"),
            QStringLiteral("软件标题已恢复为默认名称「") + softwareTitle() + QStringLiteral("」。"), this);
}

void TitleTab::applyTitle()
{
    if (!mainWindow)
        return;
    const QString title = softwareTitle();
    mainWindow->setWindowTitle(title + QStringLiteral("  —  ") + cfg(QStringLiteral("shop_name"), QString()));
    // The label is found by its object name, and a window without one is skipped. Its text is cut
    // with "…" at 420 pixels in the label's own font, while the title bar gets the full title.
    if (auto *label = mainWindow->findChild<QLabel *>(QStringLiteral("appTitle")))
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, 420));
}
