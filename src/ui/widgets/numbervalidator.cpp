#include "ui/widgets/numbervalidator.h"

#include "engine/valuetext.h"

#include <QLineEdit>

namespace {

// True when shorter is longer with one run of characters taken out.
bool isDeletionOf(const QString &shorter, const QString &longer)
{
    if (shorter.size() >= longer.size())
        return false;
    qsizetype head = 0;
    while (head < shorter.size() && shorter.at(head) == longer.at(head))
        ++head;
    return longer.endsWith(QStringView(shorter).mid(head));
}

} // namespace

NumberValidator::NumberValidator(QLineEdit *edit) : QValidator(edit), current(edit->text())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { current = text; });
    edit->setValidator(this);
}

QValidator::State NumberValidator::validate(QString &input, int &) const
{
    if (isNumberInput(input))
        return Acceptable;
    if (isNumberInputStart(input) || isDeletionOf(input, current))
        return Intermediate;
    return Invalid;
}
