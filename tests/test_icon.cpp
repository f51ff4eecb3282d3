// The committed application icon is what the generator paints.
#include "engine/base/resources.h"
#include "tools/iconart.h"

#include <QImage>
#include <QTest>

// Holds the images in the source tree's resources folder, and the copies built into the program,
// to what the painting code yields now, pixel for pixel. The painted icon's look is then checked
// at a few sample points. The tests share no state, so their order does not matter.
class TestIcon : public QObject
{
    Q_OBJECT

private slots:
    void committedIconIsTheGeneratedOne()
    {
        QImage committed(QStringLiteral(SOURCE_DIR "/resources/icon.png"));
        QVERIFY(!committed.isNull());
        QCOMPARE(committed.size(), QSize(256, 256));
        QVERIFY(committed.hasAlphaChannel());
        // QImage equality also compares the format, so both sides must be ARGB32 before the
        // comparisons below.
        committed = committed.convertToFormat(QImage::Format_ARGB32);

        const QImage painted = paintAppIcon(256);
        QCOMPARE(painted.format(), QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x)
                differing += committed.pixel(x, y) != painted.pixel(x, y) ? 1 : 0;
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ; run genicon resources").arg(differing)));

        // The program shows the same picture.
        QCOMPARE(QImage::fromData(appIconPng(), "PNG").convertToFormat(QImage::Format_ARGB32), committed);
    }

    void committedArrowsAreTheGeneratedOnes()
    {
        const auto images = generatedImages();
        for (const auto &image : images) {
            // A file that cannot be read gives a null image, which stays null when converted and
            // so differs from any painted one.
            const QImage committed =
                QImage(QStringLiteral(SOURCE_DIR "/resources/") + image.first).convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(committed == image.second,
                     qPrintable(image.first + QStringLiteral(" differs; run genicon resources")));
            // The ":/" path reads the copy compiled into the binary, not the file on disk checked
            // above.
            const QImage compiled = QImage(QStringLiteral(":/") + image.first).convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(compiled == image.second, qPrintable(image.first));
        }
    }

    void iconIsARoundedTileOnTransparency()
    {
        const QImage icon = paintAppIcon(256);
        for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        QCOMPARE(qAlpha(icon.pixel(128, 20)), 255);
        // A white flower in the middle of a purple tile.
        const QColor petal = icon.pixelColor(128, 120);
        QVERIFY(petal.lightness() > 230);
        const QColor tile = icon.pixelColor(30, 128);
        QVERIFY(tile.blue() > tile.green() + 60 && tile.red() > tile.green());
        // Still a recognisable tile at window-icon size.
        const QImage small = icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // One pixel here covers 16 by 16 of the original: (8,7) spans x 128-143, y 112-127, around
        // the petal sample, and (2,8) starts at (32,128), beside the tile sample.
        QVERIFY(small.pixelColor(8, 7).lightness() > small.pixelColor(2, 8).lightness() + 60);
    }
};

QTEST_MAIN(TestIcon)
#include "test_icon.moc"
