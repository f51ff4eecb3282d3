#pragma once
// Print preview of a table, laid out as its PDF is.

#include "engine/output/tableoutput.h"

class QWidget;

// True when the preview printed (it closes with its print command); false when it was closed without printing.
bool printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
// The same over rows read a piece at a time, again for every time the preview paints.
bool printTableFrom(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent);
