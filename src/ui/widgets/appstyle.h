#pragma once

#include <QString>

// The application style sheet for the current THEME().
QString appStyle();
// THEME() lightened by 124 and darkened by 126, as "#rrggbb".
QString themeLight();
QString themeDark();

// The same derivations for any theme text; a text that is no colour derives from the default theme.
QString lightOf(const QString &theme);
QString darkOf(const QString &theme);
// Fills the theme placeholders of a style sheet template.
QString fillStyleTemplate(const QString &templ, const QString &theme);
