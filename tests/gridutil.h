#pragma once
// Reading and choosing cells of an item view through its model, as the module page's grid is read.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QBrush>
#include <QModelIndex>
#include <QString>
#include <QTableView>

namespace testutil {

inline QModelIndex cell(const QAbstractItemView *view, int row, int column)
{
    return view->model()->index(row, column);
}

inline QString cellText(const QAbstractItemView *view, int row, int column)
{
    return cell(view, row, column).data().toString();
}

inline QBrush cellBrush(const QAbstractItemView *view, int row, int column, int role)
{
    return cell(view, row, column).data(role).value<QBrush>();
}

inline int rowCount(const QAbstractItemView *view)
{
    return view->model()->rowCount();
}

// (-1, -1) leaves no current row.
inline void setCurrentCell(QAbstractItemView *view, int row, int column)
{
    view->setCurrentIndex(cell(view, row, column));
}

} // namespace testutil
