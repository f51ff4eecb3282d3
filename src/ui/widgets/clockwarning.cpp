/*
 * Turns the engine's clock warning into a label for money dialogs; with no warning text no label
 * is made, so callers must test for null.
 */
#include "ui/widgets/clockwarning.h"

#include "engine/base/clock.h"
#include "engine/desk/clockcheck.h"

#include <QLabel>

QLabel *clockWarningLabel(QWidget *parent)
{
    const QString text = clockBehindWarning();
    if (text.isEmpty())
        return nullptr;
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("clockWarning"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:#DC2626;font-weight:bold;"));
    return label;
}
