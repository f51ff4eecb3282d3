#pragma once
// Print preview of a table, laid out as its PDF is.

#include "engine/tableoutput.h"

class QWidget;

void printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
// The same over rows read a piece at a time, again for every time the preview paints.
void printTableFrom(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent);
