/*
 * Wraps a list in memory as a source and reads a stretch of rows from a source, directly or by
 * skipping forward from the start.
 */
#include "engine/output/tablesource.h"

#include <algorithm>
#include <memory>

TableSource tableSource(const TableRows &rows)
{
    // Shared by both lambdas, so rewinding moves the place `next` reads from, in copies of the
    // source too.
    auto at = std::make_shared<qint64>(0);
    TableSource source;
    source.rows = rows.size();
    source.rewind = [at] { *at = 0; };
    source.next = [rows, at](int count) {
        const TableRows piece = rows.mid(*at, count);
        *at += piece.size();
        return piece;
    };
    source.at = [rows](qint64 offset, int count) { return rows.mid(offset, count); };
    return source;
}

TableRows tableRowsAt(const TableSource &source, qint64 offset, int count)
{
    if (source.at)
        return source.at(offset, count);
    if (source.rewind)
        source.rewind();
    // Offset 4500 is skipped in pieces of 2000, 2000 and 500; a source that ends sooner gives no
    // rows.
    for (qint64 skipped = 0; skipped < offset;) {
        const TableRows piece = source.next(int(std::min<qint64>(offset - skipped, 2000)));
        if (piece.isEmpty())
            return {};
        skipped += piece.size();
    }
    return source.next(count);
}
