/*
 * Draws bookings on a time grid and turns mouse and keyboard input into requests to create, move
 * or open one. The setters store columns, hours and blocks; cellRect and blockRect turn them into
 * pixels, and columnAt, rowAt and blockAt go the other way, so both directions must stay in step.
 * A press records where and on what a drag began, each move repaints a preview, and the release
 * emits a signal. The stored blocks change only in setBlocks, so a request becomes visible only
 * once the owner supplies a new list.
 */
#include "ui/bookings/daygrid.h"

#include "engine/base/clock.h"
#include "engine/schema/statuscolor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kHeader = 30;
constexpr int kAxis = 52;
constexpr int kRowHeight = 18;
constexpr int kMinColumn = 96;
// One row stands for one slot, so 54 pixels are 3 rows or 45 minutes. setHours rounds to 15
// minutes by its own arithmetic, so a different slot length has to be changed there as well.
constexpr int kSlotSeconds = 15 * 60;

// Lateness wins over the status. Three statuses have their colour here, the others ask
// statusColor, and an empty answer falls back to grey.
QColor blockColour(const GridBlock &block)
{
    if (block.late)
        return QColor(QStringLiteral("#DC2626"));
    if (block.status == QStringLiteral("预约"))
        return QColor(QStringLiteral("#2563EB"));
    if (block.status == QStringLiteral("已到店"))
        return QColor(QStringLiteral("#16A34A"));
    if (block.status == QStringLiteral("爽约"))
        return QColor(QStringLiteral("#7C3AED"));
    const QString known = statusColor(block.status);
    return QColor(known.isEmpty() ? QStringLiteral("#94A3B8") : known);
}

} // namespace

DayGrid::DayGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dayGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the hover shapes in
    // mouseMoveEvent would not appear.
    setMouseTracking(true);
}

void DayGrid::setColumns(const QStringList &columnNames, const QList<QDate> &columnDays)
{
    names = columnNames;
    days = columnDays;
    // The old cursor may lie beyond the new columns. With no columns the upper bound would be -1,
    // and std::clamp needs it to be no lower than 0, hence the inner max.
    cursorColumn = std::clamp(cursorColumn, 0, std::max(0, columnCount() - 1));
    updateGeometry();
    adjustSize();
    update();
}

void DayGrid::setHours(const QTime &open, const QTime &close)
{
    // Opening is rounded down to a quarter, so 10:20 becomes 10:15. A closing time at or before
    // opening means the end of the day. Both must be set before the cursor is clamped, because
    // rows() reads them.
    from = QTime(open.hour(), open.minute() / 15 * 15);
    to = close <= open ? QTime(23, 59) : close;
    cursorRow = std::clamp(cursorRow, 0, rows() - 1);
    updateGeometry();
    adjustSize();
    update();
}

void DayGrid::setBlocks(const QList<GridBlock> &list)
{
    blocks = list;
    update();
}

int DayGrid::rows() const
{
    // Rounds up, so a partial last slot still gets a row: 10:00 to 22:10 is 43800 seconds and
    // gives 49 rows. There is at least one row, which keeps the cursor clamps valid.
    return std::max(1, (from.secsTo(to) + kSlotSeconds - 1) / kSlotSeconds);
}

QSize DayGrid::sizeHint() const
{
    return {kAxis + std::max(1, columnCount()) * kMinColumn, kHeader + rows() * kRowHeight + 1};
}

QDateTime DayGrid::rowTime(int column, int row) const
{
    // Row 5 from 10:00 is 11:15. The row is not checked against rows(), and finishDrag relies on
    // that when it asks for the end of the last row.
    const QDate day = days.value(column, todayDate());
    return QDateTime(day, from).addSecs(static_cast<qint64>(row) * kSlotSeconds);
}

QRect DayGrid::cellRect(int column, int row) const
{
    // Columns share the width equally but never shrink below kMinColumn. The division drops the
    // remainder: 1000 pixels and 7 columns give 135 each, with 3 pixels left at the right.
    const int width = std::max(kMinColumn, (this->width() - kAxis) / std::max(1, columnCount()));
    return {kAxis + column * width, kHeader + row * kRowHeight, width, kRowHeight};
}

QRect DayGrid::blockRect(const GridBlock &block) const
{
    // Offsets count from opening time on the block's own start date, so an end after midnight
    // still lies below its start. With opening at 10:00, a booking from 10:30 to 11:30 runs from y
    // 66 to 138 and is drawn 70 pixels high after the gaps. Very short bookings keep 6 pixels.
    const QDateTime top = QDateTime(block.start.date(), from);
    const double startRow = top.secsTo(block.start) / static_cast<double>(kSlotSeconds);
    const double endRow = top.secsTo(block.end) / static_cast<double>(kSlotSeconds);
    const QRect cell = cellRect(block.column, 0);
    const int y1 = kHeader + static_cast<int>(startRow * kRowHeight);
    const int y2 = kHeader + static_cast<int>(endRow * kRowHeight);
    return {cell.left() + 2, y1 + 1, cell.width() - 4, std::max(6, y2 - y1 - 2)};
}

int DayGrid::columnAt(int x) const
{
    if (x < kAxis)
        return -1;
    const int column = (x - kAxis) / cellRect(0, 0).width();
    return column < columnCount() ? column : -1;
}

int DayGrid::rowAt(int y) const
{
    if (y < kHeader)
        return -1;
    const int row = (y - kHeader) / kRowHeight;
    return row < rows() ? row : -1;
}

int DayGrid::blockAt(const QPoint &pos) const
{
    // Walks backwards because later blocks are painted over earlier ones, so the topmost block
    // under the pointer is found.
    for (int i = static_cast<int>(blocks.size()) - 1; i >= 0; --i) {
        if (blockRect(blocks.at(i)).contains(pos))
            return i;
    }
    return -1;
}

int DayGrid::cursorBlock() const
{
    const QDateTime t = rowTime(cursorColumn, cursorRow);
    for (const GridBlock &b : blocks) {
        // The end is exclusive: where one booking ends at 11:00 and the next starts then, the
        // 11:00 row belongs to the second. The date counts too, so a block must sit in a column
        // showing its own day.
        if (b.column == cursorColumn && b.start <= t && t < b.end)
            return b.id;
    }
    return 0;
}

void DayGrid::placeCursor(int column, int row)
{
    cursorColumn = std::clamp(column, 0, std::max(0, columnCount() - 1));
    cursorRow = std::clamp(row, 0, rows() - 1);
    update();
}

void DayGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#FFFFFF")));
    const int n = rows();
    const QDateTime now = nowTime();
    // Runs to n inclusive to draw the closing line, which gets no hour label.
    for (int r = 0; r <= n; ++r) {
        const QTime t = from.addSecs(r * kSlotSeconds);
        const bool hour = t.minute() == 0;
        painter.setPen(QColor(hour ? QStringLiteral("#CBD5E1") : QStringLiteral("#EEF2F7")));
        painter.drawLine(kAxis, kHeader + r * kRowHeight, width(), kHeader + r * kRowHeight);
        if (hour && r < n) {
            painter.setPen(QColor(QStringLiteral("#475569")));
            painter.drawText(QRect(0, kHeader + r * kRowHeight - 2, kAxis - 6, kRowHeight),
                             Qt::AlignRight | Qt::AlignTop, t.toString(QStringLiteral("HH:mm")));
        }
    }
    for (int c = 0; c < columnCount(); ++c) {
        // Turns the first cell into the header above it: the top moves up by kHeader and the
        // bottom by one row.
        const QRect head = cellRect(c, 0).adjusted(0, -kHeader, 0, -kRowHeight);
        painter.fillRect(head, QColor(QStringLiteral("#F1F5F9")));
        painter.setPen(QColor(QStringLiteral("#CBD5E1")));
        painter.drawLine(head.left(), 0, head.left(), kHeader + n * kRowHeight);
        painter.setPen(QColor(QStringLiteral("#0F172A")));
        painter.drawText(head, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(names.at(c), Qt::ElideRight, head.width() - 6));
    }
    // Now, on today's columns.
    for (int c = 0; c < columnCount(); ++c) {
        if (days.value(c) != now.date())
            continue;
        // Multiplying before dividing keeps the position between rows: 11:10 with opening at 10:00
        // is 4200 seconds, 84 pixels below the header.
        const int y = kHeader + static_cast<int>(QDateTime(now.date(), from).secsTo(now) * kRowHeight / kSlotSeconds);
        if (y > kHeader && y < kHeader + n * kRowHeight) {
            painter.setPen(QPen(QColor(QStringLiteral("#EF4444")), 2));
            const QRect cell = cellRect(c, 0);
            painter.drawLine(cell.left(), y, cell.right(), y);
        }
    }
    paintBlocks(painter);
    if (drag == Drag::Choose) {
        const int column = columnAt(pressAt.x());
        const int r1 = rowAt(pressAt.y()), r2 = rowAt(dragAt.y());
        if (column >= 0 && r1 >= 0 && r2 >= 0) {
            const QRect span = cellRect(column, std::min(r1, r2)).united(cellRect(column, std::max(r1, r2)));
            painter.fillRect(span, QColor(37, 99, 235, 50));
        }
    }
    if (hasFocus() && columnCount() > 0) {
        painter.setPen(QPen(QColor(QStringLiteral("#F59E0B")), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cellRect(cursorColumn, cursorRow).adjusted(1, 1, -1, -1));
    }
}

void DayGrid::paintBlocks(QPainter &painter)
{
    for (int i = 0; i < blocks.size(); ++i) {
        // A copy, so the drag preview shifts what is painted and leaves the stored booking alone.
        GridBlock block = blocks.at(i);
        if (i == dragIndex && (drag == Drag::Move || drag == Drag::Stretch)) {
            // Whole rows only, rounded towards zero, so up to 17 pixels either way count as no
            // movement. finishDrag uses the same arithmetic, and the preview must match what it
            // requests.
            const int moveRows = (dragAt.y() - pressAt.y()) / kRowHeight;
            if (drag == Drag::Move) {
                block.start = block.start.addSecs(static_cast<qint64>(moveRows) * kSlotSeconds);
                block.end = block.end.addSecs(static_cast<qint64>(moveRows) * kSlotSeconds);
                const int column = columnAt(dragAt.x());
                if (column >= 0)
                    block.column = column;
            } else {
                block.end = std::max(block.start.addSecs(kSlotSeconds),
                                     block.end.addSecs(static_cast<qint64>(moveRows) * kSlotSeconds));
            }
        }
        const QRect r = blockRect(block);
        const QColor colour = blockColour(block);
        painter.setPen(colour.darker(120));
        QColor fill = colour;
        fill.setAlpha(block.status == QStringLiteral("已取消") ? 90 : 215);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, 4, 4);
        painter.setPen(Qt::white);
        const QString text = block.start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" ") + block.title +
                             (block.late ? QStringLiteral(" 迟到") : QString()) + QStringLiteral("\n") + block.detail;
        painter.drawText(r.adjusted(4, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
}

void DayGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    pressAt = dragAt = event->pos();
    dragIndex = blockAt(event->pos());
    if (event->button() != Qt::LeftButton)
        return;
    if (dragIndex >= 0) {
        const QRect r = blockRect(blocks.at(dragIndex));
        // The lowest 6 pixels of a block stretch it and the rest moves it. mouseMoveEvent tests
        // the same edge for the pointer shape.
        drag = event->pos().y() >= r.bottom() - 5 ? Drag::Stretch : Drag::Move;
    } else if (columnAt(event->pos().x()) >= 0 && rowAt(event->pos().y()) >= 0) {
        drag = Drag::Choose;
        placeCursor(columnAt(event->pos().x()), rowAt(event->pos().y()));
    }
}

void DayGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (drag == Drag::None) {
        const int i = blockAt(event->pos());
        const bool edge = i >= 0 && event->pos().y() >= blockRect(blocks.at(i)).bottom() - 5;
        setCursor(edge ? Qt::SizeVerCursor : i >= 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    dragAt = event->pos();
    update();
}

void DayGrid::mouseReleaseEvent(QMouseEvent *event)
{
    finishDrag(event->pos());
}

void DayGrid::finishDrag(const QPoint &pos)
{
    const Drag was = drag;
    // Cleared before any signal goes out, so a slot that runs at once finds no drag in progress.
    // The block is copied below for the same reason: the slot may replace the list.
    drag = Drag::None;
    update();
    const int moveRows = (pos.y() - pressAt.y()) / kRowHeight;
    if ((was == Drag::Move || was == Drag::Stretch) && dragIndex >= 0) {
        const GridBlock b = blocks.at(dragIndex);
        const int column = was == Drag::Move && columnAt(pos.x()) >= 0 ? columnAt(pos.x()) : b.column;
        // A plain click on a block ends here without a request.
        if (moveRows == 0 && column == b.column)
            return;
        const qint64 shift = static_cast<qint64>(moveRows) * kSlotSeconds;
        if (was == Drag::Move)
            emit moveRequested(b.id, column, b.start.addSecs(shift), b.end.addSecs(shift));
        else
            emit moveRequested(b.id, b.column, b.start, std::max(b.start.addSecs(kSlotSeconds), b.end.addSecs(shift)));
        return;
    }
    if (was == Drag::Choose) {
        const int column = columnAt(pressAt.x());
        const int r1 = rowAt(pressAt.y()), r2 = rowAt(pos.y());
        // A click within one row only places the cursor. The later row is included: dragging from
        // row 4 to row 7 with opening at 10:00 asks for 11:00 to 12:00, in either direction.
        if (column >= 0 && r1 >= 0 && r2 >= 0 && r1 != r2)
            emit createRequested(column, rowTime(column, std::min(r1, r2)), rowTime(column, std::max(r1, r2) + 1));
    }
}

void DayGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends another release after the double-click; with the drag cleared, finishDrag ignores
    // it.
    drag = Drag::None;
    const int i = blockAt(event->pos());
    if (i >= 0) {
        emit openRequested(blocks.at(i).id);
        return;
    }
    const int column = columnAt(event->pos().x()), row = rowAt(event->pos().y());
    if (column >= 0 && row >= 0)
        emit createRequested(column, rowTime(column, row), rowTime(column, row).addSecs(3600));
}

void DayGrid::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int id = cursorBlock();
    const auto blockOf = [this](int blockId) {
        for (const GridBlock &b : std::as_const(blocks)) {
            if (b.id == blockId)
                return b;
        }
        return GridBlock();
    };
    int dc = 0, dr = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dc = -1;
        break;
    case Qt::Key_Right:
        dc = 1;
        break;
    case Qt::Key_Up:
        dr = -1;
        break;
    case Qt::Key_Down:
        dr = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (id > 0)
            emit openRequested(id);
        else if (columnCount() > 0)
            emit createRequested(cursorColumn, rowTime(cursorColumn, cursorRow),
                                 rowTime(cursorColumn, cursorRow).addSecs(3600));
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With a modifier held over a booking, the arrows change the booking. Over free time they fall
    // through and move only the cursor.
    if (id > 0 && (ctrl || shift)) {
        const GridBlock b = blockOf(id);
        const qint64 step = static_cast<qint64>(dr) * kSlotSeconds;
        // Shortening stops at one slot. Sideways moves are requested only when the target column
        // exists, while vertical ones have dc at 0 and need no such check.
        if (shift && dr != 0)
            emit moveRequested(id, b.column, b.start, std::max(b.start.addSecs(kSlotSeconds), b.end.addSecs(step)));
        else if (ctrl && (dr != 0 || (b.column + dc >= 0 && b.column + dc < columnCount())))
            emit moveRequested(id, b.column + dc, b.start.addSecs(step), b.end.addSecs(step));
        // The cursor follows a Ctrl move, so pressing again acts on the same booking once the new
        // blocks arrive.
        placeCursor(cursorColumn + (ctrl ? dc : 0), cursorRow + (ctrl ? dr : 0));
        return;
    }
    placeCursor(cursorColumn + dc, cursorRow + dr);
}
