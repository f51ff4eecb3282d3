// Charts and room tiles painted into images: colours where bars, slices, legends and tiles stand.
#include "tests/testutil.h"
#include "ui/widgets/chartwidget.h"
#include "ui/widgets/roomtile.h"

#include <QImage>
#include <QtTest>

namespace {

// Paints chart and room tile widgets into images and compares single pixels or areas with the
// colours expected there. render() turns a widget into an image, near() compares colours with a
// tolerance for smoothed edges, mix() computes gradient colours and countNonWhite() measures how
// much was drawn in an area. The coordinates in the tests follow from the image size and the
// widgets' margins, so a change of margin, bar height or legend spacing means working them out
// again.
QImage render(QWidget &widget, int w, int h)
{
    widget.resize(w, h);
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The tolerance holds for each channel by itself, not for the sum: with 6, a colour may be off by
// 6 in red, green and blue at once and still pass.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Linear mix per channel: t = 0 gives a and t = 1 gives b. Callers keep t between 0 and 1, as
// fromRgbF() expects channels in that range.
QColor mix(QColor a, QColor b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

int countNonWhite(const QImage &img, const QRect &area)
{
    int n = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The match with white is exact, so even the faintest smoothed pixel counts as
    // drawn.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    return n;
}

// Equal values give each point the same share, so n points make pie slices of 360 / n degrees and
// the tests can compute where each one lies.
ChartWidget::Points equalPoints(int n)
{
    ChartWidget::Points points;
    for (int i = 0; i < n; ++i)
        points.append({QStringLiteral("p%1").arg(i), 1.0});
    return points;
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    // Tiles in use are painted in the theme colour, so it is fixed here to the same value that the
    // tile rows below expect.
    void initTestCase() { THEME() = QStringLiteral("#7C3AED"); }

    void barsStandWhereTheValuesAre()
    {
        ChartWidget chart(QStringLiteral("bar"), QStringLiteral("营收"));
        chart.setData({{QStringLiteral("a"), 10}, {QStringLiteral("b"), 5}, {QStringLiteral("c"), 0}});
        // 400 x 300: plot 18..381 x 42..279, three slots of 121.33 px, the tallest bar 214 px high.
        const QImage img = render(chart, 400, 300);
        const QColor bar = ChartWidget::seriesColor(0);
        // Slot 0 is centred at 18 + 121.33 / 2, about 78, and slot 1 at 200. The second value is
        // half of the first, so its bar is 107 px high and starts at 279 - 107 = 172; y 130 above
        // it must be blank.
        QVERIFY(near(img.pixelColor(78, 100), bar));  // slot 0, full height
        QVERIFY(near(img.pixelColor(200, 250), bar)); // slot 1, half height (from y 172)
        QCOMPARE(img.pixelColor(200, 130), QColor(Qt::white));
        // Slot 2: value 0 still shows a bar of 2 px, from the base line down.
        QVERIFY(near(img.pixelColor(300, 280), bar));
        QCOMPARE(img.pixelColor(300, 240), QColor(Qt::white));
        // Both axis lines.
        QVERIFY(near(img.pixelColor(300, 279), QColor(QStringLiteral("#E4EAF3")), 12) ||
                near(img.pixelColor(300, 279), bar));
        QVERIFY(near(img.pixelColor(18, 60), QColor(QStringLiteral("#C8D3E2")), 30));
    }

    void lineHasPointsButNoBars()
    {
        ChartWidget chart(QStringLiteral("line"), QStringLiteral("走势"));
        chart.setData({{QStringLiteral("a"), 10}, {QStringLiteral("b"), 5}});
        // Two slots of 182 px; point 0 at (109, 65), point 1 at (291, 172).
        const QImage img = render(chart, 400, 300);
        const QColor color = ChartWidget::seriesColor(0);
        // The wide tolerance allows for smoothing and for whatever the marker blends with at its
        // centre. The two white checks below matter as much: they are what tells a line from bars.
        QVERIFY(near(img.pixelColor(109, 65), color, 40));
        QVERIFY(near(img.pixelColor(291, 172), color, 40));
        QCOMPARE(img.pixelColor(109, 200), QColor(Qt::white)); // where a bar would stand
        QCOMPARE(img.pixelColor(291, 250), QColor(Qt::white));
    }

    void emptyStateHasTextAndNoAxes_data()
    {
        // The test function of the same name runs once for each row added here, and QFETCH finds
        // the value by the column's name.
        QTest::addColumn<QString>("type");
        QTest::newRow("bar") << QStringLiteral("bar");
        QTest::newRow("line") << QStringLiteral("line");
        QTest::newRow("pie") << QStringLiteral("pie");
    }

    void emptyStateHasTextAndNoAxes()
    {
        QFETCH(QString, type);
        ChartWidget chart(type, QStringLiteral("空图"));
        const QImage img = render(chart, 400, 300);
        // No setData() call was made, so both axis lines must be missing. Sampling in steps of 7
        // px is enough, because an axis would run along the whole row or column.
        for (int x = 18; x <= 381; x += 7)
            QCOMPARE(img.pixelColor(x, 279), QColor(Qt::white));
        for (int y = 42; y <= 279; y += 7)
            QCOMPARE(img.pixelColor(18, y), QColor(Qt::white));
        // The text sits in the middle of the plot area, drawn in #9AA8BC at full coverage.
        const QRect middle(120, 130, 160, 60);
        QVERIFY(countNonWhite(img, middle) > 30);
        // Smoothing mixes the glyph edges with white, so most text pixels are lighter than the
        // pen. The darkest pixel comes closest to the pen colour and is the one compared.
        QColor darkest(Qt::white);
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                if (img.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = img.pixelColor(x, y);
        QVERIFY2(near(darkest, QColor(QStringLiteral("#9AA8BC")), 10), qPrintable(darkest.name()));
        QCOMPARE(countNonWhite(img, QRect(20, 200, 90, 70)), 0);
    }

    void pieListsEightButDrawsAllSlices()
    {
        ChartWidget chart(QStringLiteral("pie"), QStringLiteral("占比"));
        chart.setData(equalPoints(10));
        // 600 x 300: radius 103 around (299, 164); ten slices of 36 degrees clockwise from twelve o'clock.
        const QImage img = render(chart, 600, 300);
        // Legend rows stand 18 px apart from y 60, so the eighth is at 186. Rows nine and ten
        // would be at 204 and 222 and must stay blank. The disc starts at x 196, well clear of the
        // markers at x 31.
        for (int i = 0; i < 8; ++i)
            QVERIFY2(near(img.pixelColor(31, 60 + 18 * i), ChartWidget::seriesColor(i)),
                     qPrintable(QString::number(i)));
        QCOMPARE(img.pixelColor(31, 60 + 18 * 8), QColor(Qt::white));
        QCOMPARE(img.pixelColor(31, 60 + 18 * 9), QColor(Qt::white));
        // The probes lie at half the radius on the middle of a slice. Slice 8 covers 288 to 324
        // degrees, middle 306: x = 299 - 51.5 * 0.81 = 257 and y = 164 - 51.5 * 0.59 = 134.
        QVERIFY(near(img.pixelColor(257, 134), ChartWidget::seriesColor(0))); // slice 8 (colour index 0 again)
        QVERIFY(near(img.pixelColor(283, 115), ChartWidget::seriesColor(1))); // slice 9
        QVERIFY(near(img.pixelColor(315, 115), ChartWidget::seriesColor(0))); // slice 0
    }

    void pieOfZerosDrawsOnlyLegendAndAxes()
    {
        ChartWidget chart(QStringLiteral("pie"), QString());
        // A zero and a negative value leave no positive total to share out, so no slice may appear
        // where the disc would be, yet both entries stay in the legend.
        chart.setData({{QStringLiteral("a"), 0}, {QStringLiteral("b"), -3}});
        const QImage img = render(chart, 600, 300);
        QCOMPARE(countNonWhite(img, QRect(200, 70, 200, 190)), 0);
        QVERIFY(near(img.pixelColor(31, 60), ChartWidget::seriesColor(0)));
        QVERIFY(near(img.pixelColor(31, 78), ChartWidget::seriesColor(1)));
    }

    void paletteRepeatsAfterEight()
    {
        QCOMPARE(ChartWidget::seriesColor(0), QColor(QStringLiteral("#1E6F5C")));
        QCOMPARE(ChartWidget::seriesColor(7), QColor(QStringLiteral("#84CC16")));
        // Index 9 wraps to 9 - 8 = 1, the second colour.
        QCOMPARE(ChartWidget::seriesColor(9), QColor(QStringLiteral("#3B82F6")));
    }

    void axisLabelsAreShortened_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("drawn");
        // Up to eight characters are kept. Longer texts become seven characters and an ellipsis,
        // eight in all, except a full date, which loses its year instead. One extra character, as
        // in the last row, makes it an ordinary long text again.
        QTest::newRow("8 chars whole") << QStringLiteral("12345678") << QStringLiteral("12345678");
        QTest::newRow("9 chars cut") << QStringLiteral("123456789") << QStringLiteral("1234567…");
        QTest::newRow("chinese 9") << QStringLiteral("一二三四五六七八九") << QStringLiteral("一二三四五六七…");
        QTest::newRow("short") << QStringLiteral("03-07") << QStringLiteral("03-07");
        QTest::newRow("day") << QStringLiteral("2026-12-07") << QStringLiteral("12-07");
        QTest::newRow("month") << QStringLiteral("2026-12") << QStringLiteral("2026-12");
        QTest::newRow("not a day") << QStringLiteral("2026-12-07x") << QStringLiteral("2026-12…");
    }

    void axisLabelsAreShortened()
    {
        QFETCH(QString, label);
        QFETCH(QString, drawn);
        QCOMPARE(ChartWidget::shortLabel(label), drawn);
    }

    void twentyPointsLabelEveryOther()
    {
        // 20 points over 364 px: slots of 18.2 px; labels only under even points.
        ChartWidget chart(QStringLiteral("line"), QString());
        ChartWidget::Points points;
        for (int i = 0; i < 20; ++i)
            points.append({QStringLiteral("8"), 0});
        chart.setData(points);
        const QImage img = render(chart, 400, 300);
        // Just the top and height of this rectangle are used; slotInk() supplies the x position
        // and width.
        const QRect labelRow(0, 283, 0, 16);
        auto slotInk = [&](int i) {
            // The probe begins 3 px into the slot and is 12 px wide, so it ends before the slot's
            // 18.2 px are over and takes in no neighbour. For slot 1 that is x 39 to 50.
            return countNonWhite(img, QRect(int(18 + i * 18.2) + 3, labelRow.top(), 12, labelRow.height()));
        };
        QVERIFY(slotInk(0) > 0);
        QVERIFY(slotInk(2) > 0);
        QCOMPARE(slotInk(1), 0);
        QCOMPARE(slotInk(3), 0);
    }

    void longLabelsStayInsideTheirSlots()
    {
        // Ten slots of 36 px: "2026-12…" is wider than a slot, so it is elided and leaves the slot edges blank
        // instead of being cut off on both sides.
        ChartWidget chart(QStringLiteral("line"), QString());
        ChartWidget::Points points;
        for (int i = 0; i < 10; ++i)
            points.append({QStringLiteral("2026-12-%1").arg(10 + i), 0});
        chart.setData(points);
        const QImage img = render(chart, 396, 300);
        // Both sums are needed: blank edges would prove nothing if no label had been drawn at all.
        int labelInk = 0;
        int edgeInk = 0;
        for (int i = 0; i < 10; ++i) {
            const int x0 = 18 + 36 * i;
            labelInk += countNonWhite(img, QRect(x0, 284, 36, 16));
            edgeInk += countNonWhite(img, QRect(x0, 284, 1, 16)) + countNonWhite(img, QRect(x0 + 35, 284, 1, 16));
        }
        QVERIFY(labelInk > 0);
        QCOMPARE(edgeInk, 0);
    }

    void tileColoursFollowTheState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("c0");
        QTest::addColumn<QColor>("c1");
        QTest::addColumn<QColor>("dot");
        // This must be the colour set in initTestCase(), as the tile takes its own from there
        // while the row states it again.
        const QColor theme(QStringLiteral("#7C3AED"));
        QTest::newRow("in use") << QStringLiteral("使用中") << 0 << theme << theme.lighter(138) << QColor(Qt::white);
        QTest::newRow("free") << QStringLiteral("空闲") << 1 << QColor(QStringLiteral("#EFF3F9"))
                              << QColor(QStringLiteral("#DDE5F0")) << QColor(QStringLiteral("#94A3B8"));
        QTest::newRow("cleaning") << QStringLiteral("清洁中") << 1 << QColor(QStringLiteral("#EFF3F9"))
                                  << QColor(QStringLiteral("#DDE5F0")) << QColor(QStringLiteral("#94A3B8"));
        QTest::newRow("booked") << QStringLiteral("预订") << 2 << QColor(QStringLiteral("#35445F"))
                                << QColor(QStringLiteral("#24324A")) << QColor(Qt::white);
        QTest::newRow("empty text") << QString() << 2 << QColor(QStringLiteral("#35445F"))
                                    << QColor(QStringLiteral("#24324A")) << QColor(Qt::white);
    }

    void tileColoursFollowTheState()
    {
        QFETCH(QString, status);
        QFETCH(int, state);
        QFETCH(QColor, c0);
        QFETCH(QColor, c1);
        QFETCH(QColor, dot);
        QCOMPARE(RoomTile::stateOf(status), state);
        RoomTile tile(QStringLiteral("A01"), status, QString(), state);
        // Read before render() resizes the tile, so 98 is the height the tile gave itself.
        QCOMPARE(tile.height(), 98);
        QCOMPARE(tile.minimumWidth(), 142);
        const QImage img = render(tile, 160, 98);
        // The gradient runs from (2, 2) to (158, 96); (6, 50) and (150, 90) lie left of and below the texts.
        auto at = [&](int x, int y) {
            // Projects the point onto the gradient's diagonal. For (6, 50) that is (4 * 156 + 48 *
            // 94) / (156 * 156 + 94 * 94) = 0.15, near c0; for (150, 90) it is 0.95, near c1.
            const double dx = 156, dy = 94;
            return mix(c0, c1, ((x - 2) * dx + (y - 2) * dy) / (dx * dx + dy * dy));
        };
        QVERIFY2(near(img.pixelColor(6, 50), at(6, 50), 4), qPrintable(img.pixelColor(6, 50).name()));
        QVERIFY2(near(img.pixelColor(150, 90), at(150, 90), 4), qPrintable(img.pixelColor(150, 90).name()));
        QVERIFY(near(img.pixelColor(160 - 18, 18), dot, 10));
    }

    void roomTypeLineOnlyWhenPresent()
    {
        RoomTile plain(QStringLiteral("A01"), QStringLiteral("空闲"), QString(), RoomTile::Free);
        RoomTile typed(QStringLiteral("A01"), QStringLiteral("空闲"), QStringLiteral("双人间"), RoomTile::Free);
        const QImage a = render(plain, 160, 98);
        const QImage b = render(typed, 160, 98);
        const QRect typeLine(12, 80, 100, 12);
        int differing = 0;
        for (int y = typeLine.top(); y <= typeLine.bottom(); ++y)
            for (int x = typeLine.left(); x <= typeLine.right(); ++x)
                differing += a.pixelColor(x, y) != b.pixelColor(x, y) ? 1 : 0;
        QVERIFY(differing > 10);
        // The first 76 rows must match pixel for pixel: a room type adds its line at the bottom
        // and may not move the texts above it.
        QCOMPARE(a.copy(0, 0, 160, 76), b.copy(0, 0, 160, 76));
    }
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
