/*
 * Decides whether a hand-typed discount may be given; the reason is checked before the limit, so
 * an administrator needs one too.
 */
#include "engine/bill/discountrule.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"

double discountAdminLimit()
{
    // Text that is no number, a negative value or one above 100 counts as no limit.
    const double limit = cfg(QStringLiteral("discount_admin_limit"), QStringLiteral("0")).toDouble();
    return limit > 0 && limit <= 100 ? limit : 0;
}

QString manualDiscountRefusal(double discount, double base, const QString &reason)
{
    if (discount <= 0)
        return QString();
    if (reason.trimmed().isEmpty())
        return QStringLiteral("请填写优惠原因");
    const double limit = discountAdminLimit();
    // Half a cent absorbs floating-point error: on 199 at 10%, 19.90 passes and 19.91 needs an
    // administrator.
    if (limit > 0 && discount > toCents(base * limit / 100) + 0.005 && !isEnabledAdminNow())
        return QStringLiteral("优惠 ¥%1 超过金额的 %2%（¥%3），需由管理员操作")
            .arg(numText(discount), numText(limit), numText(toCents(base * limit / 100)));
    return QString();
}
