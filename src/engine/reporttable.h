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

// A report result kept in the database instead of in memory: the statement's rows are stored once, in its
// order, in a temporary table of the connection, and read back a chunk at a time, so a year of orders costs
// no more memory than a day. Columns, texts and totals are those of runReportTable.
class ReportResult
{
public:
    ReportResult();
    ~ReportResult();
    ReportResult(const ReportResult &) = delete;
    ReportResult &operator=(const ReportResult &) = delete;

    // Runs the report; false, and empty, when it failed or returned no row.
    bool run(const QJsonObject &report, const QDate &from, const QDate &to);
    void clear();

    const QStringList &headers() const { return heads; }
    const QStringList &totals() const { return sums; }
    qint64 rowCount() const { return count; }
    // Rows first .. first + n - 1 (from 0), cells as text.
    QList<QStringList> rows(qint64 first, int n) const;

private:
    bool store(const QString &statement);
    void computeTotals(const QJsonObject &report);

    QString table;
    QStringList heads;
    QStringList names;
    QStringList sums;
    qint64 count = 0;
};
