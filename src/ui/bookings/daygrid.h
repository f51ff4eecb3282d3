#pragma once
// The booking calendar's grid: a column per technician, room or day, 15-minute rows over the opening hours,
// bookings drawn as blocks in their status colour. Free time is booked by a double-click or a drag; a block is
// moved by dragging it and stretched by dragging its lower edge. The keyboard does the same: the arrows move the
// cursor, Enter books or opens, Ctrl+arrows move the booking under the cursor, Shift+Up/Down change its length.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

struct GridBlock
{
    int id = 0;
    int column = 0;
    QDateTime start, end;
    QString title, detail, status;
    bool late = false;
};

class DayGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DayGrid(QWidget *parent = nullptr);

    // The columns and, for each, the day it shows (a day view gives every column the same day).
    void setColumns(const QStringList &names, const QList<QDate> &days);
    void setHours(const QTime &from, const QTime &to);
    void setBlocks(const QList<GridBlock> &blocks);
    int columnCount() const { return static_cast<int>(names.size()); }
    // The time at the top of row `row`, the column of x and the row of y (-1 outside).
    QDateTime rowTime(int column, int row) const;
    QRect cellRect(int column, int row) const;
    QRect blockRect(const GridBlock &block) const;
    const QList<GridBlock> &shownBlocks() const { return blocks; }
    // The block under the keyboard cursor, 0 when none.
    int cursorBlock() const;
    void placeCursor(int column, int row);
    QSize sizeHint() const override;

signals:
    void createRequested(int column, const QDateTime &start, const QDateTime &end);
    void moveRequested(int id, int column, const QDateTime &start, const QDateTime &end);
    void openRequested(int id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int rows() const;
    int columnAt(int x) const;
    int rowAt(int y) const;
    int blockAt(const QPoint &pos) const;
    void paintBlocks(class QPainter &painter);
    void finishDrag(const QPoint &pos);

    QStringList names;
    QList<QDate> days;
    QTime from = QTime(10, 0), to = QTime(23, 0);
    QList<GridBlock> blocks;
    int cursorColumn = 0, cursorRow = 0;
    // A drag in progress: the block moved or stretched, or the free span being chosen.
    enum class Drag
    {
        None,
        Move,
        Stretch,
        Choose
    };
    Drag drag = Drag::None;
    int dragIndex = -1;
    QPoint pressAt, dragAt;
    int pressOffsetRows = 0;
};
