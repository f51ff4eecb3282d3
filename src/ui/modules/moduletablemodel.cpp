/*
 * Turns JSON records into a read-only Qt table. setRows() reads the listed fields of a record
 * through recVal, works out text, colour and alignment, and data() later answers the view from
 * that store without going back to the JSON. Captions and cells are built by walking the same
 * field list in the same order, so a column index means the same field in both. rowTexts() applies
 * the same formatting without needing a model.
 */
#include "ui/modules/moduletablemodel.h"

#include "engine/base/sql.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statuscolor.h"

#include <QBrush>
#include <QColor>
#include <QRegularExpression>

ModuleTableModel::ModuleTableModel(const QList<FieldDef> &columns, QObject *parent)
    : QAbstractTableModel(parent), columns(columns)
{
    // Here `columns` is the parameter, which hides the member of the same name; both hold the same
    // fields.
    for (const FieldDef &field : columns)
        captions.append(field.caption);
}

QString ModuleTableModel::displayText(const QString &value, const QString &type)
{
    // A type name that fieldTypeNamed() does not know is formatted as plain text.
    return fieldDisplayText(fieldTypeNamed(type).value_or(FieldType::Text), value);
}

QStringList ModuleTableModel::rowTexts(const QJsonObject &row, const QList<FieldDef> &columns)
{
    QStringList cells;
    cells.reserve(columns.size());
    for (const FieldDef &field : columns)
        cells.append(fieldDisplayText(field.type, recVal(row, field)));
    return cells;
}

QStringList ModuleTableModel::headers() const
{
    return captions;
}

void ModuleTableModel::setRows(const QList<QJsonObject> &rows)
{
    QList<Row> lines;
    lines.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        Row line;
        // A missing or non-numeric id becomes 0, the same value idAt() gives for a row out of
        // range.
        line.id = int(row.value(QStringLiteral("id")).toDouble());
        line.cells.reserve(columns.size());
        for (const FieldDef &field : columns) {
            const QString value = recVal(row, field);
            // The colour is looked up from the stored value, not from its formatted text.
            line.cells.append({fieldDisplayText(field.type, value), statusColor(value), field.isNumber()});
        }
        lines.append(line);
    }
    // The new rows are complete before the reset begins, so between the two calls there is just
    // the swap.
    beginResetModel();
    shown = std::move(lines);
    endResetModel();
}

int ModuleTableModel::idAt(int row) const
{
    return row >= 0 && row < shown.size() ? shown.at(row).id : 0;
}

int ModuleTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(shown.size());
}

int ModuleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(captions.size());
}

QVariant ModuleTableModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row or column, so the upper bounds are what is left to check.
    if (!index.isValid() || index.row() >= shown.size())
        return QVariant();
    const Row &row = shown.at(index.row());
    if (index.column() >= row.cells.size())
        return QVariant();
    const Cell &cell = row.cells.at(index.column());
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
        // 26 of 255 is about a tenth of full opacity.
        tint.setAlpha(26);
        return QVariant::fromValue(QBrush(tint));
    }
    default:
        return QVariant();
    }
}

QVariant ModuleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The rest, such as the row numbers of a vertical header, is left to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < captions.size())
        return captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
