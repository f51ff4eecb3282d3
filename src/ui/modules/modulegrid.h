#pragma once
// The module page's record grid: a view over the rows of one page, held as plain values in a table model
// (no object per cell). The few table-widget calls the page and its tests use are kept by name.

#include <QAbstractTableModel>
#include <QBrush>
#include <QList>
#include <QStringList>
#include <QTableView>

struct GridCell
{
    QString text;
    // The stored value's status colour, empty for none.
    QString color;
    bool rightAligned = false;
};

struct GridRow
{
    int id = 0;
    QList<GridCell> cells;
};

class ModuleGridModel : public QAbstractTableModel
{
public:
    ModuleGridModel(const QStringList &headers, QObject *parent);
    void setRows(QList<GridRow> rows);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList captions;
    QList<GridRow> shown;
};

class ModuleGrid : public QTableView
{
    Q_OBJECT
public:
    ModuleGrid(const QStringList &headers, QWidget *parent);

    // One cell as the table widget's item showed it; false when there is no such cell.
    class Cell
    {
    public:
        Cell(const QModelIndex &index) : at(index) {}
        explicit operator bool() const { return at.isValid(); }
        const Cell *operator->() const { return this; }
        QString text() const { return at.data().toString(); }
        QVariant data(int role) const { return at.data(role); }
        QBrush foreground() const { return at.data(Qt::ForegroundRole).value<QBrush>(); }
        QBrush background() const { return at.data(Qt::BackgroundRole).value<QBrush>(); }
        int textAlignment() const { return at.data(Qt::TextAlignmentRole).toInt(); }
        QModelIndex index() const { return at; }

    private:
        QModelIndex at;
    };

    void setRows(QList<GridRow> rows);
    int rowCount() const;
    int columnCount() const;
    int currentRow() const;
    void setCurrentCell(int row, int column);
    Cell item(int row, int column) const;
    QRect visualItemRect(const Cell &cell) const { return visualRect(cell.index()); }

signals:
    void cellDoubleClicked(int row, int column);

private:
    ModuleGridModel *rowsModel;
};
