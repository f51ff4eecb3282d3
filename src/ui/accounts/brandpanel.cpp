/*
 * Draws everything with one QPainter in paintEvent, without child widgets or a layout: each
 * position is worked out from the widget's current width and height. The order of the calls is the
 * stacking order, so the gradient goes down first, the circles over it, and the texts last. Title,
 * slogan, version and vendor are read again on every paint, so nothing is kept between paints.
 */
#include "ui/accounts/brandpanel.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/appinfo.h"
#include "engine/schema/schemareader.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

BrandPanel::BrandPanel(QWidget *parent) : QWidget(parent) {}

void BrandPanel::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const AppDef &app = schemaDef().app;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(THEME()));
    gradient.setColorAt(1, QColor(QStringLiteral("#16233A")));
    p.fillRect(QRect(0, 0, w, h), gradient);

    p.setPen(QColor(255, 255, 255, 26));
    p.setBrush(QColor(255, 255, 255, 20));
    // The rectangle starts 150 left of the right edge and is 300 wide, so the centre lies on that
    // edge and half the circle is clipped.
    p.drawEllipse(QRect(w - 150, -90, 300, 300));
    p.drawEllipse(QRect(-110, h - 160, 260, 260));
    p.setBrush(Qt::NoBrush);

    // The largest title size from 26 points down to 11 that fits; elided when even 11 is too wide.
    const QString title = softwareTitle();
    // 38 pixels are kept free on each side: a panel 340 wide leaves 264 for the title.
    const int textWidth = w - 76;
    QFont font = p.font();
    font.setPointSize(26);
    font.setWeight(QFont::Bold);
    while (font.pointSize() > 11 && QFontMetrics(font).horizontalAdvance(title) > textWidth)
        font.setPointSize(font.pointSize() - 1);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(38, h / 2 - 150, textWidth, 46), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(title, Qt::ElideRight, textWidth));

    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 190));
    const QString slogan = app.slogan;
    p.drawText(QRect(40, h / 2 - 94, textWidth, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(slogan, Qt::ElideRight, textWidth));

    p.setPen(QColor(255, 255, 255, 120));
    font.setPointSize(9);
    p.setFont(font);
    const QStringList features{QStringLiteral("业务全流程管理"), QStringLiteral("数据本地安全存储"),
                               QStringLiteral("报表统计与打印导出"), QStringLiteral("多角色权限控制")};
    // Lines are 30 pixels apart from just above the middle: with a height of 440 they start at y
    // 194, 224, 254 and 284.
    for (int i = 0; i < features.size(); ++i)
        p.drawText(QRect(40, h / 2 - 26 + 30 * i, w - 60, 26), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("◆  ") + features.at(i));

    const QString version = app.version;
    // Without a version the footer is the vendor alone, with no "v" or separator.
    const QString footer =
        version.isEmpty() ? vendorName() : QStringLiteral("v") + version + QStringLiteral("  ·  ") + vendorName();
    font.setPointSize(8);
    p.setFont(font);
    p.drawText(QRect(40, h - 44, w - 60, 24), Qt::AlignLeft | Qt::AlignVCenter, footer);
}
