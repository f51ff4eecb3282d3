#pragma once
// One run of a schema report over a date range, as the report centre shows and prints it.

#include "engine/base/background.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

struct ReportTable
{
    // The report's `cols` when it has them, else the statement's column names, in the statement's order.
    QStringList headers;
    // Every row's cells in the statement's order: numbers with ".00" dropped, NULL empty.
    QList<QStringList> rows;
    // "合计" and the sums of the number columns; empty when there is nothing to add up or only one row.
    QStringList totals;
};

// `picked`: the id of the report's `pick` chosen, 0 for all.
ReportTable runReportTable(const QJsonObject &report, const QDate &from, const QDate &to, int picked = 0);
// The choices of a report's `pick` (id, caption) in the statement's order; empty without one.
QList<QPair<int, QString>> reportPickChoices(const QJsonObject &report);
// Whether a column of numbers is worth adding up: rates, averages, prices and ranks are not.
bool isSummableColumn(const QString &name);
// The printed title: "<shop> · <name>（<from> 至 <to>）· <pick>：<choice>"; the shop part only when one is set, the
// period only when the statement uses the range, the choice only when one row was picked.
QString reportPrintTitle(const QJsonObject &report, const QString &name, const QDate &from, const QDate &to,
                         const QString &pickedCaption = QString());

// What one run of a report left: its rows, in the statement's order, in a scratch database file of their own,
// with the column names, headers and totals. Filled on any thread; empty (no file) when the report failed
// or returned no row.
struct ReportFill
{
    QString file;
    QStringList names;
    QStringList heads;
    QStringList sums;
    qint64 count = 0;
};
Q_DECLARE_METATYPE(ReportFill)

// A report result kept on disk instead of in memory: the statement's rows are stored once, in its order, and
// read back a chunk at a time, so a year of orders costs no more memory than a day. The statement reads the
// shop's database on a connection of its own, so it may run on a worker thread (runReportInBackground).
// Columns, texts and totals are those of runReportTable.
class ReportResult
{
public:
    ReportResult();
    ~ReportResult();
    ReportResult(const ReportResult &) = delete;
    ReportResult &operator=(const ReportResult &) = delete;

    // Runs the report on this thread; false, and empty, when it failed or returned no row.
    bool run(const QJsonObject &report, const QDate &from, const QDate &to, int picked = 0);
    // Takes over a run's rows (a fill from runReportInBackground), letting go of the ones held before.
    void adopt(const ReportFill &fill);
    void clear();

    const QStringList &headers() const { return heads; }
    const QStringList &totals() const { return sums; }
    qint64 rowCount() const { return count; }
    // Rows first .. first + n - 1 (from 0), cells as text; read on the thread that holds the result.
    QList<QStringList> rows(qint64 first, int n) const;

private:
    QString file;
    QString reader; // the connection that reads `file`, opened when first asked
    QStringList heads;
    QStringList names;
    QStringList sums;
    qint64 count = 0;
};

// The "生成报表" entry for a report whose rows were shown.
bool noteReportShown(const QString &name);

// Runs the report on a thread of its own; the fill (a ReportFill in the QVariant) comes through the returned
// task, and a fill nobody is connected for any more is removed.
BackgroundTask *runReportInBackground(const QJsonObject &report, const QDate &from, const QDate &to, int picked = 0);
