/*
 * Arranges items in wrapping lines, each at its size hint. Measuring and placing share one
 * routine, arrange: heightForWidth runs it without touching the items, setGeometry runs it again
 * and moves them, so the promised height and the real one agree. The list of items sets the order
 * and owns them; the set of right-hand items only marks some of the same pointers.
 */
#include "ui/widgets/flowlayout.h"

#include <QWidget>
#include <QWidgetItem>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpace(horizontalSpacing), vSpace(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items.append(item);
}

void FlowLayout::addRightWidget(QWidget *widget)
{
    // Gives the widget the layout's parent widget; building the item by hand skips what addWidget
    // would do.
    addChildWidget(widget);
    auto *item = new QWidgetItem(widget);
    items.append(item);
    rightItems.insert(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // value() yields null for an index out of range, which is how callers walking a layout find
    // its end.
    return items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items.size())
        return nullptr;
    QLayoutItem *item = items.takeAt(index);
    // The mark must go with the item, or the set would keep a pointer to an item the caller may
    // delete.
    rightItems.remove(item);
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// Wide enough for the largest single item, since everything else can wrap.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The preferred size puts all items on one line.
QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? hSpace : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height the items need within rect's width; places them when apply is set.
int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    QList<QLayoutItem *> line;
    int lineWidth = 0;
    int lineHeight = 0;
    auto flush = [&] {
        if (line.isEmpty())
            return;
        if (apply) {
            int x = area.x();
            for (QLayoutItem *item : std::as_const(line)) {
                const QSize size = item->sizeHint();
                // Pushed to the right edge unless the items before it already reach further.
                // right() is the last pixel inside, hence the + 1.
                if (rightItems.contains(item))
                    x = qMax(x, area.right() + 1 - size.width());
                // Lower items are centred on the height of their line.
                const int top = y + (lineHeight - size.height()) / 2;
                item->setGeometry(QRect(QPoint(x, top), size));
                x += size.width() + hSpace;
            }
        }
        y += lineHeight + vSpace;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem *item : items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        const int needed = lineWidth + (line.isEmpty() ? 0 : hSpace) + size.width();
        // With width 200 and spacing 10, two items of 90 need 190 and fit; a third would need 290
        // and starts a new line. An item wider than the area still gets a line of its own, because
        // an empty line is never flushed.
        if (!line.isEmpty() && needed > area.width())
            flush();
        lineWidth += (line.isEmpty() ? 0 : hSpace) + size.width();
        lineHeight = qMax(lineHeight, size.height());
        line.append(item);
    }
    flush();
    // Each flush adds a spacing below its line, so the last one is taken off: two lines of 20 with
    // spacing 8 move y by 56 and use 48.
    const int used = y - area.y() - (y > area.y() ? vSpace : 0);
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
