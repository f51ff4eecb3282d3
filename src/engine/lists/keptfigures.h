#pragma once
// A module's count and sums kept per value of its filter columns, in a small table beside it ("ap_fig_<table>",
// and "ap_day_<table>" by its date too) that triggers keep in step within the statement that writes a row, so in
// the same transaction. A list with no keyword reads its count and sums there in a few rows, whatever the table's
// size; the home overview's statements over the table read the one by date (engine/lists/overview.h).
//
// Each row holds one set of the grouped columns' values exactly as stored (NULL too, under a key that tells them
// apart), the row count n, and per summed column its sum of values (v_) and how many were not NULL (c_). A set
// no row holds any longer is removed, so grouping the kept rows gives the groups of the table's rows.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class KeptFigures
{
public:
    KeptFigures() = default;
    // Figures of `table` kept by the values of `groupColumns`, summing `sumColumns` ("f_" columns).
    KeptFigures(const QString &table, const QStringList &groupColumns, const QStringList &sumColumns,
                const QString &prefix = QStringLiteral("ap_fig_"));

    QString figureTable() const { return figures; }
    // The kept table's column for a grouped or summed column of the module's table.
    static QString groupColumn(const QString &column) { return QStringLiteral("g_") + column; }
    static QString sumColumn(const QString &column) { return QStringLiteral("v_") + column; }
    static QString countColumn(const QString &column) { return QStringLiteral("c_") + column; }
    QString sourceTable() const { return table; }
    QStringList groupColumns() const { return groups; }
    QStringList sumColumns() const { return sums; }

    // True when the table and its three triggers stand as defined now (never during a bulk insert).
    bool ready() const;
    // ready() as found once per opening of the database: a restored older file may not hold them. For readers.
    bool present() const;
    // Creates the table and its triggers when they are missing or differ, filled from the rows; true when
    // they stand afterwards. Runs in the caller's transaction.
    bool ensure() const;
    // A bulk insert sets the insert and delete upkeep aside; resuming counts every row above `lastIdBefore`
    // at once and puts the triggers back.
    void suspend() const;
    bool resume(qint64 lastIdBefore) const;

private:
    // name -> statement, the table first.
    QList<QPair<QString, QString>> definitions() const;
    QString addRows(const QString &where) const;

    QString table;
    QString figures;
    QStringList groups;
    QStringList sums;
};
