/*
 * Saves the shop's settings in one logged write, first asking for an administrator when a money
 * setting would differ from the value in force.
 */
#include "engine/desk/shopsettings.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"

namespace {

// What each money setting is when the shop never set it.
QString inForce(const QString &key)
{
    // An unset drawer_on_cash counts as "1" and the other keys as "0", so saving those values over
    // unset keys needs no administrator.
    const QString unset = key == QStringLiteral("drawer_on_cash") ? QStringLiteral("1") : QStringLiteral("0");
    return cfg(key, unset);
}

} // namespace

QStringList moneySettingKeys()
{
    return {QStringLiteral("discount_admin_limit"), QStringLiteral("points_valid_months"),
            QStringLiteral("drawer_on_cash")};
}

Outcome saveShopSettings(const QList<QPair<QString, QString>> &values)
{
    const QString title = QStringLiteral("保存失败");
    for (const auto &value : values) {
        if (!moneySettingKeys().contains(value.first) || inForce(value.first) == value.second)
            continue;
        const Outcome admin =
            adminCheck(QStringLiteral("仅管理员可修改收银员手工优惠上限、会员积分有效期与现金结账开钱箱"));
        if (!admin.ok())
            return admin;
        // One check covers the whole save, so the first changed money setting settles it.
        break;
    }
    if (!setCfgLogged(values, QStringLiteral("修改门店设置"), QString()))
        return Outcome::failed(title, failureMessage(QStringLiteral("数据库写入失败，设置未做改动")));
    return Outcome::done(QStringLiteral("已保存"), QStringLiteral("门店信息已保存，打印与小票将使用新信息。"));
}
