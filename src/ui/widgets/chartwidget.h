#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

// A labelled series drawn as bars, a line or a pie; the owner fills the points and asks for a repaint.
class ChartWidget : public QWidget
{
    Q_OBJECT
public:
    using Points = QList<QPair<QString, double>>;

    ChartWidget(const QString &type, const QString &title, QWidget *parent = nullptr);

    // Replaces the whole series and repaints.
    void setData(const Points &points);
    const Points &points() const { return data; }
    QString chartType() const { return type; }
    QString chartTitle() const { return title; }

    static QColor seriesColor(int i);
    // Axis label as drawn: a day yyyy-MM-dd as MM-dd; other labels longer than 8 characters keep 7 and an ellipsis.
    static QString shortLabel(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPie(QPainter &p, int left, int top, int right, int bottom) const;
    void paintBarsOrLine(QPainter &p, int left, int top, int right, int bottom) const;

    QString type;
    QString title;
    Points data;
};
