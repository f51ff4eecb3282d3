#pragma once
// Tables written as Excel workbooks (libxlsxwriter): numbers as numbers, dates as dates, a bold frozen header
// under the title lines, and the export command that writes CSV or Excel by the name chosen.

#include "engine/output/tableoutput.h"
#include "engine/schema/definitions.h"

#include <QList>
#include <QString>
#include <QStringList>

// How a column's cells are written. `Guess` (a report's columns, whose statement names no types) writes
// what reads as a number or a date as such, except in columns named like codes and phone numbers.
enum class SheetCellKind
{
    Text,
    Number,
    Date,
    DateTime,
    Guess
};

struct SheetLayout
{
    // Lines above the header row (the title, the period); empty ones are left out.
    QStringList titleLines;
    // Per column; a column without one is `Guess`.
    QList<SheetCellKind> kinds;
    // Per column, in pixels as the page shows them; a column without one is sized from its header.
    QList<int> widths;
    // The source's last row is a totals row (bold).
    bool lastRowIsTotals = false;
};

// Writes one sheet under a working name and takes `path` only when complete; a stopped `progress` leaves no file.
bool writeXlsxFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                       const SheetLayout &layout, const WorkProgress &progress = {});
// The kind a field of the schema writes as: money and numbers as numbers, dates and date-times as dates.
SheetCellKind sheetKindOf(FieldType type);

// Writes the table to `path` as CSV or, for a name ending in .xlsx, as an Excel workbook laid out as asked; the
// outcomes of exportCsvTo, the same "导出数据" entry with `logged`.
Outcome exportTableTo(const QString &path, const QStringList &headers, const TableSource &source,
                      const SheetLayout &layout, const WorkProgress &progress = {}, const QString &logged = QString());
