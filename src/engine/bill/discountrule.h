#pragma once
// A discount typed by hand, on a line or on the whole bill: it needs its reason, and above the share of the
// amount the shop sets (sys_config "discount_admin_limit", percent; 0 or unset: no limit) an administrator.

#include <QString>

// Why `discount` on `base` cannot be given now, empty when it can.
QString manualDiscountRefusal(double discount, double base, const QString &reason);
// The shop's limit in percent, 0 when none.
double discountAdminLimit();
