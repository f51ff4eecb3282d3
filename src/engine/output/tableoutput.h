#pragma once
// Table output: CSV files, PDF files, and the HTML document behind PDF and print.

#include "engine/base/prompts.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QPagedPaintDevice;

using TableRows = QList<QStringList>;

// Rows handed out from the first, a piece at a time, as often as asked: output that reads through a source
// never holds a whole large table.
struct TableSource
{
    qint64 rows = 0;
    // Starts again at the first row.
    std::function<void()> rewind;
    // The next rows, at most `count`; fewer at the end.
    std::function<TableRows(int count)> next;
};
// A source over rows already in memory.
TableSource tableSource(const TableRows &rows);

// Paints the table as its HTML document looks (title, shop line, the header row on every page, shaded
// rows, the record count) straight onto the device, page by page, in time linear in the rows; every page
// carries "第 n / m 页". `progress` is told the pages done; false stops. Returns the pages, -1 when stopped.
int paintTable(QPagedPaintDevice *device, const QStringList &headers, const TableSource &source, const QString &title,
               const WorkProgress &progress = {});
bool writePdfFileFrom(const QString &path, const QStringList &headers, const TableSource &source, const QString &title,
                      const WorkProgress &progress = {});
// Writes under a working name and takes `path` only when complete; a stopped `progress` leaves no file.
bool writeCsvFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                      const WorkProgress &progress);
// Ask for a file and write it; true only when a file was written (not when the choice was cancelled, the
// writing stopped or failed).
bool exportCsvFrom(const QStringList &headers, const TableSource &source, const QString &title, QObject *parent);
bool exportPdfFrom(const QStringList &headers, const TableSource &source, const QString &title, QObject *parent);

bool exportCsv(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
bool exportPdf(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title);

// The file-writing halves, used by the functions above once a path is chosen; true on success.
bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows);
// A stopped `progress` removes the unfinished file and returns false.
bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title,
                  const WorkProgress &progress = {});

// What a spreadsheet would run as a formula, written with a leading apostrophe, and back.
QString escapeFormulaCell(const QString &cell);
QString unescapeFormulaCell(const QString &cell);
