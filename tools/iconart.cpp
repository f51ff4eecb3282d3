/*
 * Draws the icon and the arrow images from vector paths. paintAppIcon scales a fixed 256 unit grid
 * to the wanted size, fills the tile and lays the lotus over it; paintChevron works the same way
 * on a 10 by 6 grid. generatedImages calls both with fixed sizes and pairs each result with its
 * file name. Both paint on a premultiplied image and convert it at the end, after the painter has
 * finished.
 */
#include "tools/iconart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// One petal standing on (128, 182) in the 256 design grid, pointing up before rotation.
QPainterPath petal(double length, double width, double angle)
{
    const double baseY = 182;
    const double tipY = baseY - length;
    QPainterPath path;
    path.moveTo(128, baseY);
    // The left edge, which the next curve mirrors. For length 132 and width 46 the tip is at y 50
    // and the control points are (82, 142.4) and (95.8, 79.04).
    path.cubicTo(128 - width, baseY - length * 0.30, 128 - width * 0.70, tipY + length * 0.22, 128, tipY);
    path.cubicTo(128 + width * 0.70, tipY + length * 0.22, 128 + width, baseY - length * 0.30, 128, baseY);
    QTransform turn;
    // Points go through these calls last to first: foot to the origin, turn, back again. A
    // negative angle leans the petal to the left.
    turn.translate(128, baseY);
    turn.rotate(angle);
    turn.translate(-128, -baseY);
    return turn.map(path);
}

void paintTile(QPainter &p)
{
    const QRectF tile(8, 8, 240, 240);
    QPainterPath shape;
    shape.addRoundedRect(tile, 56, 56);

    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0xA7, 0x7B, 0xFF));
    fill.setColorAt(0.5, QColor(0x7C, 0x3A, 0xED));
    fill.setColorAt(1.0, QColor(0x4C, 0x1D, 0x95));
    p.fillPath(shape, fill);

    // Soft light from the top left gives the flat tile some depth.
    QRadialGradient glow(QPointF(70, 40), 190);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(shape, glow);
}

void paintLotus(QPainter &p)
{
    const QColor outline(0x6D, 0x2E, 0xD9);
    struct Petal
    {
        double length;
        double width;
        double angle;
        QColor color;
    };
    // Back to front: outer, middle, centre petal.
    const Petal petals[] = {
        {92, 34, -70, QColor(0xD9, 0xC6, 0xFF)},  {92, 34, 70, QColor(0xD9, 0xC6, 0xFF)},
        {112, 40, -36, QColor(0xEF, 0xE6, 0xFF)}, {112, 40, 36, QColor(0xEF, 0xE6, 0xFF)},
        {132, 46, 0, QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const Petal &leaf : petals) {
        const QPainterPath path = petal(leaf.length, leaf.width, leaf.angle);
        p.setPen(QPen(outline, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(leaf.color);
        p.drawPath(path);
    }

    // Water line below the flower.
    QPainterPath water;
    water.moveTo(58, 206);
    // The control point is not reached; the curve's lowest point is (128, 219).
    water.quadTo(128, 232, 198, 206);
    p.setPen(QPen(QColor(255, 255, 255, 235), 11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(water);
}

} // namespace

QImage paintAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    paintTile(p);
    paintLotus(p);
    // The painter must let go of the image before it is converted.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage paintChevron(bool up, int scale)
{
    QImage image(10 * scale, 6 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the conversion below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(QPen(QColor(0x6B, 0x7A, 0x90), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        // y grows downwards, so the up arrow has its ends at 4.8 and its middle at 1.2.
        path.moveTo(1.5, up ? 4.8 : 1.2);
        path.lineTo(5, up ? 1.2 : 4.8);
        path.lineTo(8.5, up ? 4.8 : 1.2);
        p.drawPath(path);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QList<QPair<QString, QImage>> generatedImages()
{
    return {{QStringLiteral("icon.png"), paintAppIcon(256)},
            {QStringLiteral("arrow-down.png"), paintChevron(false, 1)},
            {QStringLiteral("arrow-down@2x.png"), paintChevron(false, 2)},
            {QStringLiteral("arrow-up.png"), paintChevron(true, 1)},
            {QStringLiteral("arrow-up@2x.png"), paintChevron(true, 2)}};
}
