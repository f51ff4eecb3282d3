#include "engine/base/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

QStringList installed(const QStringList &families)
{
    const QStringList available = QFontDatabase::families();
    QStringList result;
    for (const QString &family : families) {
        if (available.contains(family, Qt::CaseInsensitive))
            result.append(family);
    }
    return result;
}

void substituteWhenMissing(const QString &family, const QStringList &candidates)
{
    if (!installed({family}).isEmpty())
        return;
    const QStringList present = installed(candidates);
    if (!present.isEmpty())
        QFont::insertSubstitutions(family, present);
}

} // namespace

void setupFonts()
{
    // Noto CJK maps some characters and their Kangxi radicals to one glyph, so Qt's PDF text layer
    // writes the radicals ("⾦" for "金"); WenQuanYi Micro Hei maps them apart. Printed and PDF output
    // ask for "Microsoft YaHei", the screen for "Microsoft YaHei UI" and may keep Noto.
    const QString noto = QStringLiteral("Noto Sans CJK SC");
    const QString wqy = QStringLiteral("WenQuanYi Micro Hei");
    substituteWhenMissing(QStringLiteral("Microsoft YaHei UI"), {noto, wqy});
    substituteWhenMissing(QStringLiteral("Microsoft YaHei"), {wqy, noto});
}
