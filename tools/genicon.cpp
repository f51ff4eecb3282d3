// Writes the generated images into a folder: genicon <resources folder>
#include "tools/iconart.h"

#include <QString>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: genicon <resources folder>\n");
        return 2;
    }
    // Paths only, no text: painting needs no application object and gives the same pixels everywhere.
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const auto images = generatedImages();
    for (const auto &image : images) {
        if (!image.second.save(dir + QLatin1Char('/') + image.first, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(image.first));
            return 1;
        }
    }
    return 0;
}
