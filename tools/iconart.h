#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

// The application icon: a purple rounded square with a white lotus, painted at size x size pixels
// (ARGB32, not premultiplied, so it survives a PNG round trip unchanged).
QImage paintAppIcon(int size = 256);
// A small chevron for combo and spin-box arrows, scale times 10 x 6 pixels (ARGB32, not premultiplied).
QImage paintChevron(bool up, int scale);
// The generated images as their resource file names, e.g. "icon.png", "arrow-down@2x.png".
QList<QPair<QString, QImage>> generatedImages();
