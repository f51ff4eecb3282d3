#pragma once
// A table's export from a page: the file asked for, the engine's export run with a progress dialog, and
// what it did shown.

#include "engine/output/tableoutput.h"
#include "engine/output/xlsxoutput.h"

class QWidget;

// True only when a file was written (not when the choice was cancelled, the writing stopped or failed).
// With `logged`, the export is logged naming it.
bool exportTableCsv(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent,
                    const QString &logged = QString());
// The same with an Excel workbook offered beside CSV (the one first as asked); the name chosen decides.
bool exportTable(const QStringList &headers, const TableSource &source, const QString &title, const SheetLayout &layout,
                 QWidget *parent, const QString &logged = QString(), bool excelFirst = false);
bool exportTablePdf(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent);
