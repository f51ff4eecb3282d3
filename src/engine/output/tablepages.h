#pragma once
// A table laid out on pages as its HTML document looks (title, shop line, the header row on every page,
// shaded rows, the record count, "第 n / m 页"): printed, written to PDF, or shown one page at a time.

#include "engine/base/progress.h"
#include "engine/output/tablesource.h"

#include <QSizeF>
#include <memory>

class QPagedPaintDevice;
class QPainter;

// Up to this many rows every row's height is measured and a long cell wraps onto more lines. A longer table
// gives every row one line (a cell too long for its column ends in "…"): its pages follow from the row count
// alone, and any page is painted from its own rows without reading those before it.
constexpr qint64 kMeasuredTableRows = 5000;

class TablePages
{
public:
    // Laid out for a printable area of `page`, in pixels of a 96 dpi page. A short table is read whole here
    // to measure it; a long one only for its first rows, which set the columns' widths.
    TablePages(const QSizeF &page, const QStringList &headers, const TableSource &source, const QString &title);
    ~TablePages();
    TablePages(const TablePages &) = delete;
    TablePages &operator=(const TablePages &) = delete;

    int pageCount() const;
    qint64 rowCount() const;
    // Every row one line tall (a long table).
    bool oneLineRows() const;
    // The rows page `index` (from 0) shows: the first one's place and how many.
    qint64 firstRow(int index) const;
    int rowsOn(int index) const;
    // Its rows, read through the source's `at`.
    TableRows pageRows(int index) const;
    // Paints page `index` with `rows` (pageRows); the painter's unit is a 96 dpi pixel from the printable
    // area's corner.
    void paintPage(QPainter &painter, int index, const TableRows &rows) const;

private:
    struct Plan;
    std::unique_ptr<Plan> plan;
};

// The printable area of `device` in pixels of a 96 dpi page.
QSizeF tablePageSize(QPagedPaintDevice *device);

// Paints every page onto the device in order, reading the source once from its first row, in time linear
// in the rows. `progress` is told the pages done; false stops. Returns the pages, -1 when stopped.
int paintTable(QPagedPaintDevice *device, const QStringList &headers, const TableSource &source, const QString &title,
               const WorkProgress &progress = {});
