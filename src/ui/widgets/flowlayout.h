#pragma once

#include <QLayout>
#include <QList>
#include <QSet>

// Lays its widgets out left to right and starts a new line when the next one does not fit, so a toolbar
// on a narrow screen wraps instead of letting its buttons overlap. A widget added with addRightWidget
// sits at the right end of its line.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 17, int verticalSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    void addRightWidget(QWidget *widget);
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items;
    QSet<QLayoutItem *> rightItems;
    int hSpace;
    int vSpace;
};
