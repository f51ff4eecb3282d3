#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Money from 0 to max with at most two decimals, typed without group separators: "1,200" would be read as
// 1200 and "1,2" as 12. The edit's hasAcceptableInput() then tells a complete amount.
void setMoneyValidator(QLineEdit *edit, double max);

// For money and number editors: typing lets in what the form's save takes (isNumberInput) and the
// beginnings of such numbers, nothing else; deleting is always allowed, so a stored text that is no
// number can still be corrected.
class NumberValidator : public QValidator
{
public:
    // Installs itself on the edit. The edit's text, set before, stays as it is.
    explicit NumberValidator(QLineEdit *edit, bool negativeAllowed = true);

    State validate(QString &input, int &pos) const override;

private:
    QString current;
    bool negativeAllowed = true;
};
