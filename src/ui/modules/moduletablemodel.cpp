#include "ui/modules/moduletablemodel.h"

#include "engine/base/sql.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statuscolor.h"

#include <QBrush>
#include <QColor>
#include <QRegularExpression>

ModuleTableModel::ModuleTableModel(const QJsonArray &columns, QObject *parent)
    : QAbstractTableModel(parent), columns(columns)
{
    for (const QJsonValue &value : columns)
        captions.append(caption(value.toObject()));
}

QString ModuleTableModel::caption(const QJsonObject &field)
{
    const QJsonValue n = field.value(QStringLiteral("n"));
    return n.isString() ? n.toString() : S(field.value(QStringLiteral("k")));
}

QString ModuleTableModel::displayText(const QString &value, const QString &type)
{
    if (type == QStringLiteral("money")) {
        static const QRegularExpression notNumeric(QStringLiteral("[^0-9.\\-]"));
        QString digits = value;
        digits.remove(notNumeric);
        bool ok = false;
        double x = digits.toDouble(&ok);
        if (!ok)
            x = 0;
        return QStringLiteral("¥ ") + QString::number(x, 'f', 2);
    }
    if (type == QStringLiteral("num"))
        return ModuleQuery::wholeOrTwoDecimals(toNum(value));
    return value;
}

QStringList ModuleTableModel::rowTexts(const QJsonObject &row, const QJsonArray &columns)
{
    QStringList cells;
    cells.reserve(columns.size());
    for (const QJsonValue &value : columns) {
        const QJsonObject field = value.toObject();
        cells.append(displayText(recVal(row, field), fieldType(field)));
    }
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
        line.id = int(row.value(QStringLiteral("id")).toDouble());
        line.cells.reserve(columns.size());
        for (const QJsonValue &column : columns) {
            const QJsonObject field = column.toObject();
            const QString type = fieldType(field);
            const QString value = recVal(row, field);
            line.cells.append({displayText(value, type), statusColor(value),
                               type == QStringLiteral("money") || type == QStringLiteral("num")});
        }
        lines.append(line);
    }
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
    return parent.isValid() ? 0 : int(shown.size());
}

int ModuleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(captions.size());
}

QVariant ModuleTableModel::data(const QModelIndex &index, int role) const
{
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
        tint.setAlpha(26);
        return QVariant::fromValue(QBrush(tint));
    }
    default:
        return QVariant();
    }
}

QVariant ModuleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < captions.size())
        return captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
