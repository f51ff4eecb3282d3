#pragma once
// Table output: CSV files, PDF files, and the HTML document behind PDF and print.

#include "engine/prompts.h"

#include <QString>
#include <QStringList>

class QObject;
class QPagedPaintDevice;

using TableRows = QList<QStringList>;

void exportCsv(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
void exportPdf(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title);
// Lays the document out page by page on a printer or PDF writer: every page repeats the table's header
// row and carries "第 n / m 页" at its foot. `progress` is told the pages done; false stops the painting.
// Returns the number of pages, or -1 when stopped.
int paintTableDocument(const QString &html, QPagedPaintDevice *device, const WorkProgress &progress = {});

// The file-writing halves, used by the functions above once a path is chosen; true on success.
bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows);
// A stopped `progress` removes the unfinished file and returns false.
bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title,
                  const WorkProgress &progress = {});
