#pragma once

#include <QString>

// Registers font substitutions so that printed and PDF text uses a font whose text layer maps right. Where
// the system has none of the Chinese fonts asked for (a Windows without Microsoft YaHei and SimSun), the
// fonts shipped in bundledFolder (the program's fonts folder) are loaded and stand in for them.
void setupFonts(const QString &bundledFolder = QString());
