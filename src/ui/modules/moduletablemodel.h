#pragma once
// The rows of one page of a module's list as the grid shows them: the display text, status colour and
// alignment of every cell come from the list fields' definitions. The rows are held as plain values,
// formatted once when they arrive (no object per cell).

#include "engine/schema/definitions.h"

#include <QAbstractTableModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

class ModuleTableModel : public QAbstractTableModel
{
public:
    // `columns`: the module's list fields, in their order.
    ModuleTableModel(const QList<FieldDef> &columns, QObject *parent);

    void setRows(const QList<QJsonObject> &rows);
    // The record id of a row (Qt::UserRole of any of its cells); 0 for none.
    int idAt(int row) const;
    QStringList headers() const;

    // The display text of a stored value for a field type: money as "¥ 0.00", whole numbers bare.
    static QString displayText(const QString &value, const QString &type);
    // One record's cells as output (export, print) shows them.
    static QStringList rowTexts(const QJsonObject &row, const QList<FieldDef> &columns);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Cell
    {
        QString text;
        // The stored value's status colour, empty for none.
        QString color;
        bool rightAligned = false;
    };
    struct Row
    {
        int id = 0;
        QList<Cell> cells;
    };

    QList<FieldDef> columns;
    QStringList captions;
    QList<Row> shown;
};
