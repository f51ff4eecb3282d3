#pragma once
// Table output: CSV files, PDF files, and the HTML document behind PDF and print.

#include <QString>
#include <QStringList>

class QObject;
class QPagedPaintDevice;

using TableRows = QList<QStringList>;

void exportCsv(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
void exportPdf(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent);
QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title);
// Lays the document out page by page on a printer or PDF writer.
void paintTableDocument(const QString &html, QPagedPaintDevice *device);

// The file-writing halves, used by the functions above once a path is chosen; true on success.
bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows);
bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title);
