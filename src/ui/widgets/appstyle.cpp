#include "ui/widgets/appstyle.h"

#include "engine/base/globals.h"
#include "engine/base/resources.h"

#include <QColor>

namespace {

QColor themeColor(const QString &theme)
{
    const QColor color(theme);
    // A broken theme still gets a usable pair of shades.
    return color.isValid() ? color : QColor(QStringLiteral("#1E6F5C"));
}

} // namespace

QString lightOf(const QString &theme)
{
    return themeColor(theme).lighter(124).name(QColor::HexRgb);
}

QString darkOf(const QString &theme)
{
    return themeColor(theme).darker(126).name(QColor::HexRgb);
}

QString themeLight()
{
    return lightOf(THEME());
}

QString themeDark()
{
    return darkOf(THEME());
}

QString fillStyleTemplate(const QString &templ, const QString &theme)
{
    QString sheet = templ;
    sheet.replace(QStringLiteral("%THEME_L%"), lightOf(theme));
    sheet.replace(QStringLiteral("%THEME_D%"), darkOf(theme));
    // Last, so the two longer placeholders are never cut short.
    sheet.replace(QStringLiteral("%THEME%"), theme);
    return sheet;
}

QString appStyle()
{
    return fillStyleTemplate(QString::fromUtf8(styleTemplate()), THEME());
}
