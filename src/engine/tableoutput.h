#pragma once
// Table output: CSV files, PDF files, print preview, and the HTML document behind the last two.

#include <QString>
#include <QStringList>

class QWidget;

using TableRows = QList<QStringList>;

void exportCsv(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
void exportPdf(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
void printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title);

// The file-writing halves, used by the functions above once a path is chosen; true on success.
bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows);
bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title);
