#pragma once
// Moving a shop between one computer's file and a PostgreSQL server: every row of the shop's tables copied into
// a database set up as a first start sets it up, in one transaction, and each side's row counts and money sums
// told so that whoever moves it sees them equal.

#include "engine/base/outcome.h"
#include "engine/datafile/serverlink.h"

#include <QList>
#include <QMap>
#include <QString>

// One table's rows and the sums of its money columns, to the cent.
struct TableFigures
{
    QString table;
    qint64 rows = 0;
    QMap<QString, double> sums;
    bool operator==(const TableFigures &other) const
    {
        return table == other.table && rows == other.rows && sums == other.sums;
    }
};

struct ShopCopy
{
    // Done when the copy landed and both sides' figures are equal; refused for a target that is not empty; failed
    // with the reason (nothing of the copy stays then).
    Outcome outcome;
    QList<TableFigures> from, to;
    // "表 m_orders：20 行 = 20 行；金额 f_amount 1234.00 = 1234.00" per table, the totals last.
    QString reportText() const;
};

// Copies the shop in the program's database file at `sourcePath` into the EMPTY database at `target` (no table
// there yet), which becomes the shop as a first start there would set it up. DB() stays what it was.
ShopCopy copyShopToServer(const QString &sourcePath, const ServerAddress &target);

// Writes the shop on the server DB() into a new database file at `targetPath` in the program's own format (its
// mark, version, tables, indexes and search index), which a restore takes and the program opens as a local shop.
ShopCopy copyServerToFile(const QString &targetPath);

// The rows and money sums of every shop table on `db` (the file's or the server's).
QList<TableFigures> shopFigures(const QSqlDatabase &db);
