/*
 * Splits a table into pages and paints them in the look of tableHtml. The TablePages constructor
 * works out a Plan once: column widths from the first rows, then where each page's rows start. Up
 * to kMeasuredTableRows rows, each row is measured with its text wrapped; above that, rows are
 * held to one line, so the pages follow from arithmetic. Layout is done in 96 dpi pixels, and
 * paintTable scales the painter to the device. paintPage draws from the finished plan, so
 * measuring and painting must use the same paddings, fonts and wrap flags.
 */
#include "engine/output/tablepages.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace {

// The look of tableHtml, in the pixels of a 96 dpi page.
struct TableLook
{
    QFont title;
    QFont small;
    QFont cell;
    QFont head;
    // These match the cell paddings in tableHtml: 5 and 4 pixels for data cells, 6 and 4 for the
    // header.
    static constexpr qreal cellPadX = 4;
    static constexpr qreal cellPadY = 5;
    static constexpr qreal headPadY = 6;

    // Sizes are set in pixels, not points, so that they don't depend on the device's resolution.
    // The cell and header fonts are copied from the small one after its size is set, and bold
    // comes last so that it touches the header alone.
    TableLook()
    {
        const QString family = QStringLiteral("Microsoft YaHei");
        title = QFont(family);
        title.setPixelSize(18);
        title.setBold(true);
        small = QFont(family);
        small.setPixelSize(10);
        cell = small;
        head = small;
        head.setBold(true);
    }
};

// Lets a line break inside a word too, so a long number without spaces stays within its column.
// Measuring and painting share these flags; if they differed, text could need more lines than its
// row has room for.
const int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

qreal cellHeight(const QFontMetricsF &metrics, const QStringList &cells, const QList<qreal> &widths, qreal padY)
{
    qreal height = metrics.height();
    for (int j = 0; j < cells.size() && j < widths.size(); ++j) {
        const qreal room = widths.at(j) - 2 * TableLook::cellPadX;
        const QString &text = cells.at(j);
        // Text that fits on one line needs no wrapped measurement, which saves the costlier
        // boundingRect call for short cells.
        if (metrics.horizontalAdvance(text) <= room && !text.contains(QLatin1Char('\n')))
            continue;
        height = std::max(height, metrics.boundingRect(QRectF(0, 0, room, 1e6), kWrap, text).height());
    }
    return height + 2 * padY;
}

// Where a page's parts go: the fonts, the page's size and the columns' widths.
struct TableLayout
{
    // Must stay above the metrics: members are initialised in the order they are declared, and the
    // metrics are built from these fonts.
    TableLook look;
    QSizeF page;
    // The strip kept free under the body for the page number.
    static constexpr qreal footer = 22;
    qreal bodyHeight = 0;
    QFontMetricsF cellMetrics{look.cell};
    QFontMetricsF headMetrics{look.head};
    QFontMetricsF smallMetrics{look.small};
    QFontMetricsF titleMetrics{look.title};
    qreal titleBlock = 0;
    qreal subBlock = 0;
    qreal footBlock = 0;
    qreal headHeight = 0;
    QList<qreal> widths;
};

// Column widths: the widest text of each column among the header and the first rows, spread over the
// page's width as the HTML table's automatic layout does.
QList<qreal> columnWidths(const TableLayout &layout, const QStringList &headers, const TableRows &sample)
{
    QList<qreal> widths;
    for (const QString &h : headers)
        widths.append(layout.headMetrics.horizontalAdvance(h) + 2 * TableLook::cellPadX + 2);
    for (const QStringList &row : sample) {
        for (int j = 0; j < row.size(); ++j) {
            // A sample row longer than the header adds columns without a caption. A longer row
            // found only after the sample adds none, and its extra cells are not painted.
            if (j >= widths.size())
                widths.append(0);
            widths[j] =
                std::max(widths.at(j), layout.cellMetrics.horizontalAdvance(row.at(j)) + 2 * TableLook::cellPadX + 2);
        }
    }
    qreal natural = 0;
    for (const qreal w : std::as_const(widths))
        natural += w;
    // Widths are scaled in proportion, up or down, to fill the page: natural widths of 100 and 300
    // on a page 800 wide become 200 and 600. The test avoids dividing by zero when there are no
    // columns.
    if (natural > 0) {
        for (qreal &w : widths)
            w = w * layout.page.width() / natural;
    }
    return widths;
}

// The order matters: the widths need the page's size, and the header's height needs the widths,
// because a long caption may wrap. The fixed gaps of 8, 4, 12 and 14 are the margins tableHtml
// gives its title, sub line and foot.
void layOut(TableLayout &layout, const QSizeF &page, const QStringList &headers, const TableRows &sample)
{
    layout.page = page;
    layout.bodyHeight = layout.page.height() - TableLayout::footer;
    layout.widths = columnWidths(layout, headers, sample);
    layout.titleBlock = 8 + layout.titleMetrics.height() + 4;
    layout.subBlock = layout.smallMetrics.height() + 12;
    layout.headHeight = cellHeight(layout.headMetrics, headers, layout.widths, TableLook::headPadY);
    layout.footBlock = 14 + layout.smallMetrics.height();
}

// A row of height `h` starting at `y` goes on to the next page when it would cross the body's end, unless
// it is the first row of a page.
bool breaksBefore(const TableLayout &layout, qreal y, qreal h)
{
    // Later pages start their rows at headHeight, so the second test always accepts their first
    // row, however tall; without it such a row would be pushed on again and again. On page one the
    // rows start below the title, so even the first row may move to the next page.
    return y + h > layout.bodyHeight && y > layout.headHeight + 1;
}

// One-line rows of height `h` from `y` on that fit, at most `limit`.
int rowsFitting(const TableLayout &layout, qreal y, qreal h, qint64 limit)
{
    // Adds heights one at a time like measure does, so both ways of planning round alike.
    int n = 0;
    while (n < limit && !breaksBefore(layout, y, h)) {
        y += h;
        ++n;
    }
    return n;
}

} // namespace

struct TablePages::Plan
{
    TableLayout layout;
    QStringList headers;
    TableSource source;
    QString title;
    // Taken once, so that every page painted later tells the same moment.
    QString heading;
    QString footText;
    // In a measured table this counts up while measuring; in a one-line table it is taken from the
    // source.
    qint64 rows = 0;
    bool oneLine = false;
    // Measured: where each page's rows start and every row's height.
    QList<qint64> starts{0};
    // One entry for each measured row, held as float to halve the memory; it stays empty for
    // one-line tables.
    QList<float> heights;
    // One line each: the rows' height, how many the first page and the others hold.
    qreal lineHeight = 0;
    qint64 firstPageRows = 0;
    qint64 perPage = 1;
    int rowPages = 1;
    bool footOnNewPage = false;

    // The index in the whole table of a page's first row. With 20 rows on the first page and 25 on
    // the others, page 2 starts at 20 + 1 * 25 = 45. A page past the last gives the row count, so
    // it comes out empty.
    qint64 start(int page) const
    {
        if (!oneLine)
            return page < starts.size() ? starts.at(page) : rows;
        return page == 0 ? 0 : std::min(rows, firstPageRows + (page - 1) * perPage);
    }
    qint64 end(int page) const { return page + 1 < rowPages ? start(page + 1) : rows; }
    qreal height(qint64 row) const { return oneLine ? lineHeight : qreal(heights.at(int(row))); }

    void measure(const TableRows &sample);
    void countLines();
};

void TablePages::Plan::measure(const TableRows &sample)
{
    // The source's count only sizes the reservation, within a cap; the number of rows comes from
    // those really read.
    heights.reserve(int(std::min<qint64>(source.rows, 1 << 24)));
    qreal y = layout.titleBlock + layout.subBlock + layout.headHeight;
    auto measureRows = [&](const TableRows &piece) {
        for (const QStringList &row : piece) {
            const qreal h = cellHeight(layout.cellMetrics, row, layout.widths, TableLook::cellPadY);
            if (breaksBefore(layout, y, h)) {
                // rows has not yet been raised for this row, so it is the index of the row that
                // opens the new page.
                starts.append(rows);
                y = layout.headHeight;
            }
            y += h;
            heights.append(float(h));
            ++rows;
        }
    };
    measureRows(sample);
    // The sample has already been taken from the source, so reading goes on behind it and must not
    // rewind. A short piece means the source is used up: 3000 rows come as 500, 2000 and 500, and
    // 480 rows need no further read.
    for (TableRows piece = sample.size() < 500 ? TableRows() : source.next(2000); !piece.isEmpty();
         piece = piece.size() < 2000 ? TableRows() : source.next(2000))
        measureRows(piece);
    rowPages = int(starts.size());
    // When the record count doesn't fit under the last row, it gets a page of its own.
    footOnNewPage = y + layout.footBlock > layout.bodyHeight;
}

// Plans the pages without reading any row, from the source's count and one fixed height.
void TablePages::Plan::countLines()
{
    oneLine = true;
    rows = source.rows;
    lineHeight = layout.cellMetrics.height() + 2 * TableLook::cellPadY;
    const qreal top = layout.titleBlock + layout.subBlock + layout.headHeight;
    firstPageRows = rowsFitting(layout, top, lineHeight, rows);
    // At least 1, because the page count below divides by it.
    perPage = std::max(1, rowsFitting(layout, layout.headHeight, lineHeight, 1 << 20));
    const qint64 rest = rows - firstPageRows;
    // Rounds up: 1000 rows with 20 on the first page leave 980, and (980 + 24) / 25 = 40 more
    // pages make 41.
    rowPages = rest <= 0 ? 1 : int(1 + (rest + perPage - 1) / perPage);
    // Where the last page's rows end, added up as a measured table adds them.
    qreal y = rowPages == 1 ? top : layout.headHeight;
    for (qint64 row = start(rowPages - 1); row < rows; ++row)
        y += lineHeight;
    footOnNewPage = y + layout.footBlock > layout.bodyHeight;
}

TablePages::TablePages(const QSizeF &page, const QStringList &headers, const TableSource &source, const QString &title)
    : plan(std::make_unique<Plan>())
{
    plan->headers = headers;
    plan->source = source;
    plan->title = title;
    plan->heading = cfg(QStringLiteral("shop_name"), QString()) + QStringLiteral("   打印人：") + currentUserName() +
                    QStringLiteral("   时间：") + nowStr();
    plan->footText = cfg(QStringLiteral("receipt_footer"), QString());
    if (source.rows > kMeasuredTableRows) {
        // Only the first 500 rows are fetched here, to find the column widths; going through a
        // table this long just to measure it would be slow.
        layOut(plan->layout, page, headers, tableRowsAt(source, 0, 500));
        plan->countLines();
        return;
    }
    if (source.rewind)
        source.rewind();
    // Serves both for the column widths and as the first rows to measure, so these rows are read
    // once.
    const TableRows sample = source.next(500);
    layOut(plan->layout, page, headers, sample);
    plan->measure(sample);
}

// Defined here, where Plan is complete, because unique_ptr needs the full type to delete it.
TablePages::~TablePages() = default;

int TablePages::pageCount() const
{
    return plan->rowPages + (plan->footOnNewPage ? 1 : 0);
}

qint64 TablePages::rowCount() const
{
    return plan->rows;
}

bool TablePages::oneLineRows() const
{
    return plan->oneLine;
}

qint64 TablePages::firstRow(int index) const
{
    return plan->start(index);
}

int TablePages::rowsOn(int index) const
{
    // The page that carries only the record count lies past the pages of rows and has none.
    return index < plan->rowPages ? int(plan->end(index) - plan->start(index)) : 0;
}

// Fetches the rows by position, so a single page can be shown without reading those before it;
// paintTable reads in sequence instead.
TableRows TablePages::pageRows(int index) const
{
    const int n = rowsOn(index);
    return n > 0 ? tableRowsAt(plan->source, firstRow(index), n) : TableRows();
}

namespace {

// Paints the parts of one page.
class PagePainter
{
public:
    // Keeps references only, so the painter and the layout must outlive this object; paintPage
    // creates one for each page it draws.
    PagePainter(QPainter &painter, const TableLayout &layout, bool oneLine)
        : painter_(painter), layout_(layout), oneLine_(oneLine)
    {
    }

    void row(const QStringList &cells, qreal top, qreal h, bool isHead, bool shaded)
    {
        painter_.setFont(isHead ? layout_.look.head : layout_.look.cell);
        qreal x = 0;
        // Goes by the columns, not the cells, so a short row still gets its empty boxes and
        // surplus cells are left out.
        for (int j = 0; j < layout_.widths.size(); ++j) {
            const QRectF box(x, top, layout_.widths.at(j), h);
            // The background goes in before the border and the text, which it would otherwise
            // cover.
            if (isHead || shaded)
                painter_.fillRect(box, isHead ? headBack_ : shade_);
            painter_.setPen(QPen(isHead ? headLine_ : cellLine_, 1));
            painter_.drawRect(box);
            if (j < cells.size()) {
                painter_.setPen(isHead ? QColor(Qt::white) : text_);
                const qreal padY = isHead ? TableLook::headPadY : TableLook::cellPadY;
                const QRectF room = box.adjusted(TableLook::cellPadX, padY, -TableLook::cellPadX, -padY);
                // Only data rows are cut to one line; the header wraps in either mode, as its
                // height was measured that way.
                painter_.drawText(room, int(Qt::AlignLeft | Qt::AlignTop) | kWrap,
                                  oneLine_ && !isHead ? oneLineText(cells.at(j), room.width()) : cells.at(j));
            }
            x += layout_.widths.at(j);
        }
    }

    // The title and the line under it (shop, who prints, when) on the first page; returns where they end.
    qreal heading(const QString &title, const QString &line)
    {
        const qreal width = layout_.page.width();
        painter_.setFont(layout_.look.title);
        painter_.setPen(text_);
        painter_.drawText(QRectF(0, 8, width, layout_.titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, title);
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        painter_.drawText(QRectF(0, layout_.titleBlock, width, layout_.smallMetrics.height()),
                          Qt::AlignHCenter | Qt::AlignTop, line);
        // The same height at which measure and countLines begin the header, so the first page's
        // rows land where they were planned.
        return layout_.titleBlock + layout_.subBlock;
    }

    // The count of records under the table.
    void count(qreal top, qint64 rows, const QString &footText)
    {
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        painter_.drawText(QRectF(0, top, layout_.page.width(), layout_.smallMetrics.height()),
                          Qt::AlignRight | Qt::AlignTop, QStringLiteral("共 %1 条记录   %2").arg(rows).arg(footText));
    }

    void pageNumber(int index, int pages)
    {
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        // Drawn below bodyHeight, where breaksBefore places no ordinary row. The index counts from
        // zero, the number shown from one.
        painter_.drawText(QRectF(0, layout_.bodyHeight, layout_.page.width(), TableLayout::footer), Qt::AlignCenter,
                          QStringLiteral("第 %1 / %2 页").arg(index + 1).arg(pages));
    }

private:
    // A cell kept on its one line: line breaks read as spaces, and what does not fit ends in "…".
    QString oneLineText(QString text, qreal room) const
    {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        if (layout_.cellMetrics.horizontalAdvance(text) <= room)
            return text;
        return layout_.cellMetrics.elidedText(text, Qt::ElideRight, room);
    }

    QPainter &painter_;
    const TableLayout &layout_;
    const bool oneLine_;
    const QColor text_{QStringLiteral("#1F2937")};
    const QColor grey_{QStringLiteral("#64748B")};
    const QColor headBack_{QStringLiteral("#1E6F5C")};
    const QColor headLine_{QStringLiteral("#CBD5E1")};
    const QColor cellLine_{QStringLiteral("#E2E8F0")};
    const QColor shade_{QStringLiteral("#F8FAFC")};
};

} // namespace

void TablePages::paintPage(QPainter &painter, int index, const TableRows &rows) const
{
    const Plan &p = *plan;
    PagePainter paint(painter, p.layout, p.oneLine);
    const int pages = pageCount();
    if (index >= p.rowPages) {
        // The record count alone, when the last page of rows has no room left for it.
        paint.count(14, p.rows, p.footText);
        paint.pageNumber(index, pages);
        return;
    }
    qreal y = index == 0 ? paint.heading(p.title, p.heading) : 0;
    paint.row(p.headers, y, p.layout.headHeight, true, false);
    y += p.layout.headHeight;
    // The index runs through the whole table, so shading carries on across pages instead of
    // starting over: a page that opens with row 25 begins unshaded.
    qint64 row = p.start(index);
    // Fewer rows than planned may be handed in; painting then stops with the last one given.
    const qint64 end = std::min<qint64>(p.end(index), row + rows.size());
    for (const QStringList &cells : rows) {
        if (row >= end)
            break;
        const qreal h = p.height(row);
        // The first data row is the table's second, and even rows are shaded.
        paint.row(cells, y, h, false, row % 2 == 0);
        y += h;
        ++row;
    }
    // Stands under the last row, with the same gap of 14 that footBlock allowed for when the page
    // was planned.
    if (index + 1 == p.rowPages && !p.footOnNewPage)
        paint.count(y + 14, p.rows, p.footText);
    paint.pageNumber(index, pages);
}

// Converts the printable area from device dots to 96 dpi pixels. At 1200 dpi the scale is 12.5, so
// a width of 13200 dots becomes 1056. The horizontal resolution serves for both directions, as it
// does in paintTable.
QSizeF tablePageSize(QPagedPaintDevice *device)
{
    const qreal scale = device->logicalDpiX() / 96.0;
    return device->pageLayout().paintRectPixels(device->logicalDpiX()).size() / scale;
}

int paintTable(QPagedPaintDevice *device, const QStringList &headers, const TableSource &source, const QString &title,
               const WorkProgress &progress)
{
    // Planning may read the source to its end, which is why it is rewound before painting starts.
    const TablePages pages(tablePageSize(device), headers, source, title);
    QPainter painter(device);
    painter.scale(device->logicalDpiX() / 96.0, device->logicalDpiX() / 96.0);
    if (source.rewind)
        source.rewind();
    TableRows buffer;
    qsizetype bufferAt = 0;
    const int count = pages.pageCount();
    for (int p = 0; p < count; ++p) {
        // Asked before each page with the number already painted. A stop returns -1, on which
        // writePdfFileFrom removes its working file.
        if (progress && !progress(p, count))
            return -1;
        // The device starts out with its first page open, so a new one is needed only from the
        // second page on.
        if (p > 0)
            device->newPage();
        // The page's rows, taken from the rows read in order.
        TableRows rows;
        for (int n = pages.rowsOn(p); rows.size() < n;) {
            // The buffer outlives the page loop, because a piece of 2000 rows usually spans
            // several pages and the rest of it belongs to the next one.
            if (bufferAt >= buffer.size()) {
                buffer = source.next(2000);
                bufferAt = 0;
                // The source ended sooner than planned; the page is painted with the rows there
                // are, instead of looping for ever.
                if (buffer.isEmpty())
                    break;
            }
            rows.append(buffer.at(bufferAt++));
        }
        pages.paintPage(painter, p, rows);
    }
    // Reports the last page as done. A stop at this point still counts, so the caller drops the
    // finished document too.
    if (progress && !progress(count, count))
        return -1;
    return count;
}
