#pragma once
// Print preview of a table, laid out as its PDF is.

#include "engine/tableoutput.h"

class QWidget;

void printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent);
