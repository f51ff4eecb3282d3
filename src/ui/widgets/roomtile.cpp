#include "ui/widgets/roomtile.h"

#include "engine/globals.h"

#include <QLinearGradient>
#include <QPainter>

RoomTile::RoomTile(const QString &name, const QString &status, const QString &roomType, int state, QWidget *parent)
    : QWidget(parent), name(name), status(status), roomType(roomType), state(state)
{
    setFixedHeight(98);
    setMinimumWidth(142);
}

int RoomTile::stateOf(const QString &status)
{
    if (status == QStringLiteral("使用中"))
        return InUse;
    if (status == QStringLiteral("空闲") || status == QStringLiteral("清洁中"))
        return Free;
    return Other;
}

void RoomTile::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QColor c0, c1, c2, c3;
    if (state == InUse) {
        c0 = QColor(THEME());
        c1 = c0.lighter(138);
        c2 = QColor(QStringLiteral("#FFFFFF"));
        c3 = QColor(255, 255, 255, 220);
    } else if (state == Free) {
        c0 = QColor(QStringLiteral("#EFF3F9"));
        c1 = QColor(QStringLiteral("#DDE5F0"));
        c2 = QColor(QStringLiteral("#3B4A63"));
        c3 = QColor(QStringLiteral("#7A879C"));
    } else {
        c0 = QColor(QStringLiteral("#35445F"));
        c1 = QColor(QStringLiteral("#24324A"));
        c2 = QColor(QStringLiteral("#E8EEF7"));
        c3 = QColor(QStringLiteral("#AAB9CE"));
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect body(2, 2, w - 4, h - 4);
    QLinearGradient gradient(2, 2, w - 2, h - 2);
    gradient.setColorAt(0, c0);
    gradient.setColorAt(1, c1);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(body, 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(state == Free ? QColor(QStringLiteral("#C6D3E6")) : QColor(255, 255, 255, 55), 1));
    p.drawRoundedRect(body, 10, 10);

    // A small bed-and-door glyph.
    p.setPen(QPen(c3, 1.6));
    p.drawRoundedRect(QRect(12, 12, 26, 20), 3, 3);
    p.drawLine(20, 32, 20, 20);
    p.drawLine(20, 20, 28, 20);

    p.setPen(Qt::NoPen);
    p.setBrush(state == Free ? QColor(QStringLiteral("#94A3B8")) : QColor(QStringLiteral("#FFFFFF")));
    p.drawEllipse(QRect(w - 22, 14, 8, 8));
    p.setBrush(Qt::NoBrush);

    QFont font = p.font();
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(c2);
    p.drawText(QRect(12, 40, w - 24, 22), Qt::AlignLeft | Qt::AlignVCenter, name);

    font.setPointSize(9);
    font.setWeight(state == InUse ? QFont::Bold : QFont::Normal);
    p.setFont(font);
    p.setPen(state == InUse ? c2 : c3);
    QString statusLine = QStringLiteral("● ") + status;
    if (state == InUse)
        statusLine += QStringLiteral("（服务中）");
    p.drawText(QRect(12, 62, w - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, statusLine);

    if (!roomType.isEmpty()) {
        font.setPointSize(8);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(c3);
        p.drawText(QRect(12, 78, w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter, roomType);
    }
}
