#pragma once
// One run of a schema report over a date range, as the report centre shows and prints it.

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ReportTable
{
    // The report's `cols` when it has them, else the statement's column names, in the statement's order.
    QStringList headers;
    // Every row's cells in the statement's order: numbers with ".00" dropped, NULL empty.
    QList<QStringList> rows;
    // "合计" and the sums of the number columns; empty when there is nothing to add up or only one row.
    QStringList totals;
};

ReportTable runReportTable(const QJsonObject &report, const QDate &from, const QDate &to);
// Whether a column of numbers is worth adding up: rates, averages, prices and ranks are not.
bool isSummableColumn(const QString &name);
// The printed title: "<shop> · <name>（<from> 至 <to>）"; the shop part only when one is set, the period
// only when the statement uses the range.
QString reportPrintTitle(const QJsonObject &report, const QString &name, const QDate &from, const QDate &to);
