#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// Small pieces the settings tabs share, so each tab looks and asks the same way.
namespace settings {

// Asks a yes/no question; true when the user agrees.
bool confirmed(const QString &title, const QString &text, QWidget *parent);
// A push button; an empty object name leaves the default look.
QPushButton *button(const QString &text, const QString &objectName, QWidget *parent);
// A read-only list with the given column captions.
QTableWidget *listTable(const QStringList &captions, const QString &objectName, QWidget *parent);
// The grey explanatory text under a tab's controls.
QLabel *hintLabel(const QString &text, QWidget *parent);

} // namespace settings
