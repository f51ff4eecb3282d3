/*
 * Paints a titled chart from a list of label and value pairs. setData stores the list and
 * schedules a repaint; paintEvent then draws the frame and hands the plot area to the pie painter
 * or, for every other type, to the one shared by bars and lines. The painters only read the data
 * and work out every position from the current widget size, so a resize needs no extra
 * bookkeeping. Negative values take no area or height but keep their printed number.
 */
#include "ui/widgets/chartwidget.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <algorithm>

ChartWidget::ChartWidget(const QString &type, const QString &title, QWidget *parent)
    : QWidget(parent), type(type), title(title)
{
}

void ChartWidget::setData(const Points &points)
{
    data = points;
    update();
}

// The eight colours repeat: index 8 gets the colour of index 0 again. The index must not be
// negative.
QColor ChartWidget::seriesColor(int i)
{
    static const QList<QColor> palette{QColor(QStringLiteral("#1E6F5C")), QColor(QStringLiteral("#3B82F6")),
                                       QColor(QStringLiteral("#F59E0B")), QColor(QStringLiteral("#8B5CF6")),
                                       QColor(QStringLiteral("#EC4899")), QColor(QStringLiteral("#06B6D4")),
                                       QColor(QStringLiteral("#EF4444")), QColor(QStringLiteral("#84CC16"))};
    return palette.at(i % palette.size());
}

QString ChartWidget::shortLabel(const QString &label)
{
    // A day shows as month and day: the year is the same under every bar and would crowd out the rest.
    static const QRegularExpression day(QStringLiteral("^\\d{4}-(\\d\\d-\\d\\d)$"));
    // The day test comes first because a full date has 10 characters and would otherwise be cut:
    // "2024-03-15" gives "03-15", while "2024-03" does not match and is short enough to stay
    // whole.
    const QRegularExpressionMatch match = day.match(label);
    if (match.hasMatch())
        return match.captured(1);
    return label.size() > 8 ? label.left(7) + QStringLiteral("…") : label;
}

void ChartWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), Qt::white);

    QFont font = p.font();
    font.setWeight(QFont::Bold);
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(QColor(QStringLiteral("#16233A")));
    p.drawText(QRect(14, 10, w - 28, 24), Qt::AlignLeft | Qt::AlignVCenter, title);

    // These margins and the sizes in both painters belong together: right - left + 1 is w - 36 and
    // bottom - top + 1 is h - 62. Change one and the others must follow.
    const int left = 18;
    const int top = 42;
    const int right = w - 19;
    const int bottom = h - 21;

    if (data.isEmpty()) {
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(QColor(QStringLiteral("#9AA8BC")));
        // Inclusive edges: the plot area is (right - left + 1) wide.
        p.drawText(QRect(QPoint(left, top), QPoint(right, bottom)), Qt::AlignCenter, QStringLiteral("暂无数据"));
        return;
    }

    p.setPen(QColor(QStringLiteral("#E4EAF3")));
    p.drawLine(left, bottom, right, bottom);
    p.setPen(QColor(QStringLiteral("#C8D3E2")));
    p.drawLine(left, top, left, bottom);

    font.setWeight(QFont::Normal);
    font.setPointSize(8);
    p.setFont(font);
    if (type == QStringLiteral("pie"))
        paintPie(p, left, top, right, bottom);
    else
        paintBarsOrLine(p, left, top, right, bottom);
}

void ChartWidget::paintPie(QPainter &p, int left, int top, int right, int bottom) const
{
    const int pw = width() - 36;
    const int ph = height() - 62;
    double total = 0;
    for (const auto &point : data)
        total += std::max(point.second, 0.0);
    // With no positive value every span is 0; the 1 only avoids a division by zero.
    if (total <= 0)
        total = 1;

    // The 16 pixels keep the circle off the edges of the plot area: 300 by 200 gives a radius of
    // 84.
    const int r = std::min(pw, ph) / 2 - 16;
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2 + 4;
    // drawPie counts in sixteenths of a degree from three o'clock, so 1440 is 90 degrees, the top.
    // The negative span below makes the slices run clockwise.
    double start = 1440;
    for (int i = 0; i < data.size(); ++i) {
        // Values 1 and 3 give spans of 1440 and 4320: the first slice runs from twelve to three
        // o'clock, the second fills the rest.
        const double span = std::max(data.at(i).second, 0.0) * 360 / total * 16;
        p.setBrush(seriesColor(i));
        p.setPen(Qt::white);
        p.drawPie(QRect(cx - r, cy - r, 2 * r, 2 * r), int(start), int(-span));
        start -= span;
    }

    // The legend stops at eight entries, as many as there are distinct colours; later slices are
    // drawn without one.
    const int legendCount = std::min<int>(data.size(), 8);
    for (int i = 0; i < legendCount; ++i) {
        const int y = top + 10 + 18 * i;
        p.setPen(Qt::NoPen);
        p.setBrush(seriesColor(i));
        p.drawRoundedRect(QRect(left + 8, y + 3, 10, 10), 2, 2);
        // Text is drawn with the pen, so the NoPen used for the colour square has to be replaced
        // first.
        p.setPen(QColor(QStringLiteral("#5B6B84")));
        p.setBrush(Qt::NoBrush);
        const QString text = data.at(i).first + QStringLiteral("  ") + QString::number(data.at(i).second, 'f', 0);
        p.drawText(QRect(left + 24, y, pw / 2 - 24, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void ChartWidget::paintBarsOrLine(QPainter &p, int left, int top, int right, int bottom) const
{
    Q_UNUSED(right);
    Q_UNUSED(top);
    const int pw = width() - 36;
    const int ph = height() - 62;
    const int n = data.size();
    const double slot = double(pw) / std::max(n, 1);
    // Starts just above zero so that a series of zeros or negative values can still be divided by
    // it.
    double maxV = 1e-9;
    for (const auto &point : data)
        maxV = std::max(maxV, point.second);

    const QColor color = seriesColor(0);
    QPolygonF linePoints;
    for (int i = 0; i < n; ++i) {
        const double x0 = left + i * slot;
        // The largest value gets ph - 24 pixels, which leaves room for the number above its bar.
        // With ph = 200 and a maximum of 50, a value of 25 gets 88 pixels.
        const int bh = int((ph - 24) * std::max(data.at(i).second, 0.0) / maxV);
        linePoints.append(QPointF(x0 + 0.5 * slot, bottom - bh));
        // A line chart needs only the points here; they are drawn after the loop, so the dots lie
        // on top of the line.
        if (type == QStringLiteral("line"))
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // A bar fills the middle 56% of its slot and is at least 2 pixels high, so a zero still
        // leaves a mark.
        p.drawRoundedRect(QRectF(x0 + 0.22 * slot, bottom - bh, 0.56 * slot, std::max(bh, 2)), 3, 3);
        p.setPen(QColor(QStringLiteral("#5B6B84")));
        p.setBrush(Qt::NoBrush);
        p.drawText(QRectF(x0, bottom - bh - 18, slot, 16), Qt::AlignCenter, QString::number(data.at(i).second, 'f', 0));
    }

    if (type == QStringLiteral("line")) {
        p.setPen(QPen(color, 2, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        // A single point has no line to draw and shows as a dot.
        if (n >= 2)
            p.drawPolyline(linePoints);
        p.setBrush(color);
        p.setPen(Qt::white);
        for (const QPointF &pt : linePoints)
            p.drawEllipse(QRectF(pt.x() - 4, pt.y() - 4, 8, 8));
    }

    p.setPen(QColor(QStringLiteral("#8493AA")));
    p.setBrush(Qt::NoBrush);
    // Up to 15 points are all labelled; beyond that labels are skipped: 30 points give a step of 3
    // and 10 labels. The step is never 0, since n / 8 is used only from 16 on.
    const int step = n < 16 ? 1 : n / 8;
    // The text is clipped to its slot, so a label wider than the slot is elided rather than cut on both sides.
    const QFontMetricsF metrics(p.font());
    for (int i = 0; i < n; i += step) {
        p.drawText(QRectF(left + i * slot, bottom + 4, slot, 18), Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(shortLabel(data.at(i).first), Qt::ElideRight, slot));
    }
}
