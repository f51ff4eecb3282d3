#include "engine/base/fonts.h"

#include <QDir>
#include <QFileInfo>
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

// Loads the fonts of folder; their families, or none when the folder holds no font.
QStringList loadBundledFonts(const QString &folder)
{
    QStringList families;
    if (folder.isEmpty())
        return families;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.ttc"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        if (id >= 0)
            families += QFontDatabase::applicationFontFamilies(id);
    }
    families.removeDuplicates();
    return families;
}

} // namespace

void setupFonts(const QString &bundledFolder)
{
    // Noto CJK maps some characters and their Kangxi radicals to one glyph, so Qt's PDF text layer
    // writes the radicals ("⾦" for "金"); WenQuanYi Micro Hei maps them apart. Printed and PDF output
    // ask for "Microsoft YaHei", the screen for "Microsoft YaHei UI" and may keep Noto.
    const QString noto = QStringLiteral("Noto Sans CJK SC");
    const QString wqy = QStringLiteral("WenQuanYi Micro Hei");
    const QString simsun = QStringLiteral("SimSun");
    QStringList forScreen{noto, wqy, simsun};
    QStringList forPaper{wqy, noto, simsun};
    const QString yahei = QStringLiteral("Microsoft YaHei");
    if (installed({yahei, QStringLiteral("Microsoft YaHei UI")}).isEmpty() && installed(forPaper).isEmpty()) {
        const QStringList bundled = loadBundledFonts(bundledFolder);
        forScreen += bundled;
        forPaper += bundled;
    }
    substituteWhenMissing(QStringLiteral("Microsoft YaHei UI"), forScreen);
    substituteWhenMissing(yahei, forPaper);
}
