/*
 * Limits what can be typed into amount and number editors.
 */
#include "ui/widgets/numbervalidator.h"

#include "engine/base/valuetext.h"
#include "ui/widgets/typedtext.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

namespace {

// True when shorter is longer with one run of characters taken out.
bool isDeletionOf(const QString &shorter, const QString &longer)
{
    // Counts the equal characters at the front; the rest of shorter must then end longer. For "12"
    // and "1952" one character matches, and the remaining "2" ends "1952", so "95" was taken out.
    // Texts of equal length are no deletion.
    if (shorter.size() >= longer.size())
        return false;
    qsizetype head = 0;
    while (head < shorter.size() && shorter.at(head) == longer.at(head))
        ++head;
    return longer.endsWith(QStringView(shorter).mid(head));
}

} // namespace

void setMoneyValidator(QLineEdit *edit, double max)
{
    auto *validator = new QDoubleValidator(0, max, 2, edit);
    // Standard notation keeps out exponents such as "1e3". The C locale makes the decimal sign a
    // point whatever the system's language.
    validator->setNotation(QDoubleValidator::StandardNotation);
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(plain);
    edit->setValidator(validator);
}

NumberValidator::NumberValidator(QLineEdit *edit, bool negativeAllowed)
    : QValidator(edit), current(edit->text()), negativeAllowed(negativeAllowed)
{
    // Follows each change of the text, so validate can compare the new input with what stood there
    // before.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { current = text; });
    edit->setValidator(this);
}

QValidator::State NumberValidator::validate(QString &input, int &pos) const
{
    pos = dropControlCharacters(input, pos);
    // Comes before the other checks: Intermediate lets the deletion through, where Invalid would
    // undo it.
    if (isDeletionOf(input, current))
        return isNumberInput(input) ? Acceptable : Intermediate;
    if (!negativeAllowed && input.startsWith(QLatin1Char('-')))
        return Invalid;
    if (isNumberInput(input))
        return Acceptable;
    if (isNumberInputStart(input))
        return Intermediate;
    return Invalid;
}
