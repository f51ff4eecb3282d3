/*
 * Keeps the kind it is given, sets the window title and leaves mouse handling to QDialog; niceMsg
 * shows one such dialog modally and returns once it is closed.
 */
#include "nicedialog.h"

#include <QMouseEvent>

NiceDialog::NiceDialog(Kind kind, const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent), kind(kind)
{
    setWindowTitle(title);
    Q_UNUSED(text);
}

NiceDialog::~NiceDialog() = default;

void NiceDialog::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
}

void NiceDialog::mouseMoveEvent(QMouseEvent *event)
{
    QDialog::mouseMoveEvent(event);
}

void niceMsg(NiceDialog::Kind kind, const QString &title, const QString &text, QWidget *parent)
{
    NiceDialog dialog(kind, title, text, parent);
    dialog.exec();
}
