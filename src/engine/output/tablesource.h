#pragma once
// Rows for output, read a piece at a time.

#include <QList>
#include <QStringList>
#include <functional>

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
    // When given: `count` rows from row `offset` on, leaving where next() stands alone, so that one page of a
    // long table is read without the rows before it.
    std::function<TableRows(qint64 offset, int count)> at;
};
// A source over rows already in memory.
TableSource tableSource(const TableRows &rows);
// `count` rows from `offset` on: through `at` when the source has it, else read from the first row.
TableRows tableRowsAt(const TableSource &source, qint64 offset, int count);
