/*
 * Holds one page of records as plain text, colour and alignment values and serves them to a table
 * view on request. The view passes each new list of rows to its model, which swaps it in inside a
 * reset; painting and the cell lookups then read through the same data call. Row and column
 * numbers are positions in the rows now held, while the record id travels with its row under the
 * user role.
 */
#include "ui/modules/modulegrid.h"

#include <QColor>

ModuleGridModel::ModuleGridModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), captions(headers)
{
}

void ModuleGridModel::setRows(QList<GridRow> rows)
{
    // The swap has to sit between the two reset calls, because the view drops its old indexes and
    // selection on them.
    beginResetModel();
    shown = std::move(rows);
    endResetModel();
}

int ModuleGridModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent gets 0 here and in columnCount.
    return parent.isValid() ? 0 : int(shown.size());
}

int ModuleGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(captions.size());
}

QVariant ModuleGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown.size())
        return QVariant();
    const GridRow &row = shown.at(index.row());
    // A row may carry fewer cells than there are captions; the missing ones stay empty.
    if (index.column() >= row.cells.size())
        return QVariant();
    const GridCell &cell = row.cells.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::UserRole:
        return row.id;
    case Qt::TextAlignmentRole:
        return cell.rightAligned ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ForegroundRole:
        return cell.color.isEmpty() ? QVariant() : QVariant::fromValue(QBrush(QColor(cell.color)));
    case Qt::BackgroundRole: {
        if (cell.color.isEmpty())
            return QVariant();
        // The status colour, faint, behind the text.
        QColor tint(cell.color);
        // Alpha runs from 0 to 255, so 26 is about a tenth opaque.
        tint.setAlpha(26);
        return QVariant::fromValue(QBrush(tint));
    }
    default:
        return QVariant();
    }
}

QVariant ModuleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < captions.size())
        return captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

ModuleGrid::ModuleGrid(const QStringList &headers, QWidget *parent)
    : QTableView(parent), rowsModel(new ModuleGridModel(headers, this))
{
    setModel(rowsModel);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { emit cellDoubleClicked(index.row(), index.column()); });
}

void ModuleGrid::setRows(QList<GridRow> rows)
{
    // The current cell stays where it was, as it did when the rows were refilled item by item.
    const QModelIndex current = currentIndex();
    // The reset clears the current index, which is why it was read before. Current row 25 is set
    // again if the new page has 26 rows or more; otherwise currentRow gives -1.
    rowsModel->setRows(std::move(rows));
    if (current.isValid() && current.row() < rowsModel->rowCount())
        setCurrentIndex(rowsModel->index(current.row(), current.column()));
}

int ModuleGrid::rowCount() const
{
    return rowsModel->rowCount();
}

int ModuleGrid::columnCount() const
{
    return rowsModel->columnCount();
}

int ModuleGrid::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void ModuleGrid::setCurrentCell(int row, int column)
{
    setCurrentIndex(rowsModel->index(row, column));
}

ModuleGrid::Cell ModuleGrid::item(int row, int column) const
{
    return Cell(rowsModel->index(row, column));
}
