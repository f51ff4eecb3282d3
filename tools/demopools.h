#pragma once
// Sample texts and number ranges of the demo script. All names, shops, firms and numbers are invented.

#include <QString>
#include <QStringList>

// The texts of a pool such as "customer" or "coupon.name"; empty when there is none. A pool may
// name another one instead ("@staff").
QStringList demoPool(const QString &name);

struct NumberRange
{
    double low = 0;
    double high = 0;
    double step = 1;
    bool valid = false;
};

// The range of a number field, looked up as "module.key", then "key".
NumberRange demoRange(const QString &module, const QString &key);
