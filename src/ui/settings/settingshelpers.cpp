/*
 * Builds the dialogs, buttons, tables and labels that several settings tabs use. The widgets are
 * handed to the given parent, which deletes them, so callers keep plain pointers.
 */
#include "ui/settings/settingshelpers.h"

#include "engine/base/globals.h"
#include "ui/widgets/nicedialog.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace settings {

bool confirmed(const QString &title, const QString &text, QWidget *parent)
{
    NiceDialog dialog(NiceDialog::Question, title, text, parent);
    // Anything but Accepted counts as a no, so callers go ahead only after a clear agreement.
    return dialog.exec() == QDialog::Accepted;
}

QPushButton *button(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!objectName.isEmpty())
        b->setObjectName(objectName);
    return b;
}

QTableWidget *listTable(const QStringList &captions, const QString &objectName, QWidget *parent)
{
    // Starts with the columns but no rows; the tab sets the row count when it loads its data.
    auto *table = new QTableWidget(0, captions.size(), parent);
    table->setObjectName(objectName);
    table->setHorizontalHeaderLabels(captions);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    // Callers need widths only for the columns before the last.
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

} // namespace settings
