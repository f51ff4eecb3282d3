#pragma once
// Computed fields: `calc` is arithmetic over other fields of the same record, e.g. "price*qty".

#include <QString>
#include <QStringList>
#include <functional>

// The field keys an expression reads, in order of first use.
QStringList calcInputs(const QString &expression);
// Evaluates numbers, field keys, + - * / and parentheses; value(key, &x) gives a key's number and
// returns false when it has none. False for a malformed expression, an unknown key or a division by 0.
bool evalCalc(const QString &expression, const std::function<bool(const QString &, double *)> &value, double *result);
