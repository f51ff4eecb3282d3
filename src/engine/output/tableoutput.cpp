#include "engine/output/tableoutput.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/valuetext.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace {

bool startsFormula(const QString &cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell.at(i) == QLatin1Char('\''))
        ++i;
    if (i >= cell.size())
        return false;
    const QChar c = cell.at(i);
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// Appends the cell quoted, its quotes doubled and a formula made plain text.
void appendCsvCell(QString &line, const QString &cell)
{
    line += QLatin1Char('"');
    if (startsFormula(cell) && !isNumberText(cell))
        line += QLatin1Char('\'');
    if (cell.contains(QLatin1Char('"'))) {
        QString doubled = cell;
        doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += doubled;
    } else {
        line += cell;
    }
    line += QLatin1Char('"');
}

} // namespace

QString escapeFormulaCell(const QString &cell)
{
    return startsFormula(cell) && !isNumberText(cell) ? QLatin1Char('\'') + cell : cell;
}

QString unescapeFormulaCell(const QString &cell)
{
    return cell.startsWith(QLatin1Char('\'')) && startsFormula(cell) ? cell.mid(1) : cell;
}

bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows)
{
    return writeCsvFileFrom(path, headers, tableSource(rows), WorkProgress());
}

bool writeCsvFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                      const WorkProgress &progress)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += headers.join(QLatin1Char(',')).toUtf8() + '\n';
    bool written = file.write(bytes) == bytes.size();
    qint64 done = 0;
    if (source.rewind)
        source.rewind();
    while (written) {
        if (progress && !progress(done, source.rows)) {
            written = false;
            break;
        }
        const TableRows rows = source.next(2000);
        // One text for the whole piece, turned into UTF-8 once.
        QString text;
        text.reserve(rows.size() * 128);
        for (const QStringList &row : rows) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                if (i > 0)
                    text += QLatin1Char(',');
                appendCsvCell(text, row.at(i));
            }
            text += QLatin1Char('\n');
        }
        bytes = text.toUtf8();
        written = file.write(bytes) == bytes.size();
        done += rows.size();
        if (rows.size() < 2000)
            break;
    }
    written = written && file.flush();
    file.close();
    if (written) {
        QFile::remove(path);
        written = QFile::rename(partial, path);
    }
    if (!written)
        QFile::remove(partial);
    if (written && progress)
        progress(done, done);
    return written;
}

bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title,
                  const WorkProgress &progress)
{
    return writePdfFileFrom(path, headers, tableSource(rows), title, progress);
}

bool writePdfFileFrom(const QString &path, const QStringList &headers, const TableSource &source, const QString &title,
                      const WorkProgress &progress)
{
    // The writer opens the file itself and reports no failure of its own: check first that the place can
    // be written, and write under a working name that takes the real one only when the document is whole.
    const QString partial = path + QStringLiteral(".partial");
    {
        QFile probe(partial);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    bool stopped = false;
    {
        QPdfWriter writer(partial);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("velmar"));
        stopped = paintTable(&writer, headers, source, title, progress) < 0;
    }
    if (stopped || QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

QString exportFileName(const QString &title, const QString &suffix)
{
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base + QLatin1Char('_') + todayDate().toString(QStringLiteral("yyyy-MM-dd")) + suffix;
}

Outcome exportOutcome(const std::function<bool(const WorkProgress &)> &write, const WorkProgress &progress,
                      const QString &logged, const QString &doneText)
{
    bool stopped = false;
    const WorkProgress watched = [&progress, &stopped](qint64 done, qint64 total) {
        stopped = stopped || (progress && !progress(done, total));
        return !stopped;
    };
    const bool written = write(watched);
    if (stopped)
        return Outcome::refused(QString(), QString());
    if (!written)
        return Outcome::failed(QStringLiteral("导出失败"), QStringLiteral("无法写入文件"));
    // Only what reached a file is logged as exported.
    if (!logged.isEmpty())
        logAct(QStringLiteral("导出数据"), logged);
    return Outcome::done(QStringLiteral("导出成功"), doneText);
}

QString exportedRowsText(qint64 rows, const QString &path)
{
    return QStringLiteral("已导出 ") + QString::number(rows) + QStringLiteral(" 条记录到：\n") +
           QFileInfo(path).absoluteFilePath();
}

Outcome exportCsvTo(const QString &path, const QStringList &headers, const TableSource &source,
                    const WorkProgress &progress, const QString &logged)
{
    return exportOutcome([&](const WorkProgress &watched) { return writeCsvFileFrom(path, headers, source, watched); },
                         progress, logged, exportedRowsText(source.rows, path));
}

Outcome exportPdfTo(const QString &path, const QStringList &headers, const TableSource &source, const QString &title,
                    const WorkProgress &progress)
{
    // A folder without write access or a file held open by a viewer leaves no PDF behind; saying
    // "saved" then would send the user looking for a file that does not exist. Stopped, the pages went to a
    // working file that is gone; a PDF already at the path stays as it was.
    return exportOutcome(
        [&](const WorkProgress &watched) { return writePdfFileFrom(path, headers, source, title, watched); }, progress,
        QString(), QStringLiteral("PDF 已保存到：\n") + path);
}

bool notePrinted(const QString &what)
{
    return logAct(QStringLiteral("打印数据"), what);
}

QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title)
{
    QString html = QStringLiteral(
        "<html><head><meta charset='utf-8'><style>body{font-family:'Microsoft YaHei',sans-serif;color:#1F2937;}"
        "h2{text-align:center;margin:8px 0 4px 0;font-size:18px;}"
        ".sub{text-align:center;color:#64748B;font-size:10px;margin-bottom:12px;}"
        "table{border-collapse:collapse;width:100%;font-size:10px;}"
        "th{background:#1E6F5C;color:#fff;padding:6px 4px;border:1px solid #CBD5E1;text-align:left;}"
        "td{padding:5px 4px;border:1px solid #E2E8F0;}tr:nth-child(even) td{background:#F8FAFC;}"
        ".foot{margin-top:14px;text-align:right;color:#64748B;font-size:10px;}</style></head><body>");
    html += QStringLiteral("<h2>") + title.toHtmlEscaped() + QStringLiteral("</h2>");
    // Shop and user names are typed by users, so they are escaped like every other inserted text.
    html += QStringLiteral("<div class='sub'>") + cfg(QStringLiteral("shop_name"), QString()).toHtmlEscaped() +
            QStringLiteral(" &nbsp; 打印人：") + currentUserName().toHtmlEscaped() + QStringLiteral(" &nbsp; 时间：") +
            nowStr() + QStringLiteral("</div>");
    html += QStringLiteral("<table><tr>");
    for (const QString &header : headers)
        html += QStringLiteral("<th>") + header.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><div class='foot'>共 ") + QString::number(rows.size()) +
            QStringLiteral(" 条记录 &nbsp; ") + cfg(QStringLiteral("receipt_footer"), QString()).toHtmlEscaped() +
            QStringLiteral("</div></body></html>");
    return html;
}

TableSource tableSource(const TableRows &rows)
{
    auto at = std::make_shared<qint64>(0);
    TableSource source;
    source.rows = rows.size();
    source.rewind = [at] { *at = 0; };
    source.next = [rows, at](int count) {
        const TableRows piece = rows.mid(*at, count);
        *at += piece.size();
        return piece;
    };
    return source;
}

namespace {

// The look of tableHtml, in the pixels of a 96 dpi page.
struct TableLook
{
    QFont title;
    QFont small;
    QFont cell;
    QFont head;
    static constexpr qreal cellPadX = 4;
    static constexpr qreal cellPadY = 5;
    static constexpr qreal headPadY = 6;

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

const int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

qreal cellHeight(const QFontMetricsF &metrics, const QStringList &cells, const QList<qreal> &widths, qreal padY)
{
    qreal height = metrics.height();
    for (int j = 0; j < cells.size() && j < widths.size(); ++j) {
        const qreal room = widths.at(j) - 2 * TableLook::cellPadX;
        const QString &text = cells.at(j);
        if (metrics.horizontalAdvance(text) <= room && !text.contains(QLatin1Char('\n')))
            continue;
        height = std::max(height, metrics.boundingRect(QRectF(0, 0, room, 1e6), kWrap, text).height());
    }
    return height + 2 * padY;
}

// Where a page's parts go: the fonts, the page's size and the columns' widths.
struct TableLayout
{
    TableLook look;
    qreal scale = 1;
    QSizeF page;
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
            if (j >= widths.size())
                widths.append(0);
            widths[j] =
                std::max(widths.at(j), layout.cellMetrics.horizontalAdvance(row.at(j)) + 2 * TableLook::cellPadX + 2);
        }
    }
    qreal natural = 0;
    for (const qreal w : std::as_const(widths))
        natural += w;
    if (natural > 0) {
        for (qreal &w : widths)
            w = w * layout.page.width() / natural;
    }
    return widths;
}

TableLayout tableLayout(QPagedPaintDevice *device, const QStringList &headers, const TableRows &sample)
{
    TableLayout layout;
    layout.scale = device->logicalDpiX() / 96.0;
    layout.page = device->pageLayout().paintRectPixels(device->logicalDpiX()).size() / layout.scale;
    layout.bodyHeight = layout.page.height() - TableLayout::footer;
    layout.widths = columnWidths(layout, headers, sample);
    layout.titleBlock = 8 + layout.titleMetrics.height() + 4;
    layout.subBlock = layout.smallMetrics.height() + 12;
    layout.headHeight = cellHeight(layout.headMetrics, headers, layout.widths, TableLook::headPadY);
    layout.footBlock = 14 + layout.smallMetrics.height();
    return layout;
}

// Every row's height and where the pages break, so every page can carry "n / m".
struct TablePages
{
    QList<qint64> starts{0};
    QList<float> heights;
    qint64 rowCount = 0;
    bool footOnNewPage = false;
    int pages = 0;
};

TablePages measurePages(const TableLayout &layout, const TableSource &source, const TableRows &sample)
{
    TablePages pages;
    pages.heights.reserve(int(std::min<qint64>(source.rows, 1 << 24)));
    qreal y = layout.titleBlock + layout.subBlock + layout.headHeight;
    auto measure = [&](const TableRows &rows) {
        for (const QStringList &row : rows) {
            const qreal h = cellHeight(layout.cellMetrics, row, layout.widths, TableLook::cellPadY);
            if (y + h > layout.bodyHeight && y > layout.headHeight + 1) {
                pages.starts.append(pages.rowCount);
                y = layout.headHeight;
            }
            y += h;
            pages.heights.append(float(h));
            ++pages.rowCount;
        }
    };
    measure(sample);
    for (TableRows rows = sample.size() < 500 ? TableRows() : source.next(2000); !rows.isEmpty();
         rows = rows.size() < 2000 ? TableRows() : source.next(2000))
        measure(rows);
    pages.footOnNewPage = y + layout.footBlock > layout.bodyHeight;
    pages.pages = int(pages.starts.size()) + (pages.footOnNewPage ? 1 : 0);
    return pages;
}

// Paints the parts of the pages once they are measured.
class TablePainter
{
public:
    TablePainter(QPagedPaintDevice *device, const TableLayout &layout, const TablePages &pages)
        : painter_(device), layout_(layout), pages_(pages)
    {
        painter_.scale(layout.scale, layout.scale);
    }

    void row(const QStringList &cells, qreal top, qreal h, bool isHead, bool shaded)
    {
        painter_.setFont(isHead ? layout_.look.head : layout_.look.cell);
        qreal x = 0;
        for (int j = 0; j < layout_.widths.size(); ++j) {
            const QRectF box(x, top, layout_.widths.at(j), h);
            if (isHead || shaded)
                painter_.fillRect(box, isHead ? headBack_ : shade_);
            painter_.setPen(QPen(isHead ? headLine_ : cellLine_, 1));
            painter_.drawRect(box);
            if (j < cells.size()) {
                painter_.setPen(isHead ? QColor(Qt::white) : text_);
                const qreal padY = isHead ? TableLook::headPadY : TableLook::cellPadY;
                painter_.drawText(box.adjusted(TableLook::cellPadX, padY, -TableLook::cellPadX, -padY),
                                  int(Qt::AlignLeft | Qt::AlignTop) | kWrap, cells.at(j));
            }
            x += layout_.widths.at(j);
        }
    }

    // The title and the line under it (shop, who prints, when) on the first page; returns where they end.
    qreal heading(const QString &title)
    {
        const qreal width = layout_.page.width();
        painter_.setFont(layout_.look.title);
        painter_.setPen(text_);
        painter_.drawText(QRectF(0, 8, width, layout_.titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, title);
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        painter_.drawText(QRectF(0, layout_.titleBlock, width, layout_.smallMetrics.height()),
                          Qt::AlignHCenter | Qt::AlignTop,
                          cfg(QStringLiteral("shop_name"), QString()) + QStringLiteral("   打印人：") +
                              currentUserName() + QStringLiteral("   时间：") + nowStr());
        return layout_.titleBlock + layout_.subBlock;
    }

    // The count of records under the table.
    void count(qreal top)
    {
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        painter_.drawText(QRectF(0, top, layout_.page.width(), layout_.smallMetrics.height()),
                          Qt::AlignRight | Qt::AlignTop,
                          QStringLiteral("共 %1 条记录   %2")
                              .arg(pages_.rowCount)
                              .arg(cfg(QStringLiteral("receipt_footer"), QString())));
    }

    void pageNumber(int index)
    {
        painter_.setFont(layout_.look.small);
        painter_.setPen(grey_);
        painter_.drawText(QRectF(0, layout_.bodyHeight, layout_.page.width(), TableLayout::footer), Qt::AlignCenter,
                          QStringLiteral("第 %1 / %2 页").arg(index + 1).arg(pages_.pages));
    }

private:
    QPainter painter_;
    const TableLayout &layout_;
    const TablePages &pages_;
    const QColor text_{QStringLiteral("#1F2937")};
    const QColor grey_{QStringLiteral("#64748B")};
    const QColor headBack_{QStringLiteral("#1E6F5C")};
    const QColor headLine_{QStringLiteral("#CBD5E1")};
    const QColor cellLine_{QStringLiteral("#E2E8F0")};
    const QColor shade_{QStringLiteral("#F8FAFC")};
};

} // namespace

int paintTable(QPagedPaintDevice *device, const QStringList &headers, const TableSource &source, const QString &title,
               const WorkProgress &progress)
{
    if (source.rewind)
        source.rewind();
    const TableRows sample = source.next(500);
    const TableLayout layout = tableLayout(device, headers, sample);
    const TablePages pages = measurePages(layout, source, sample);

    TablePainter paint(device, layout, pages);
    if (source.rewind)
        source.rewind();
    TableRows buffer;
    qsizetype bufferAt = 0;
    qint64 row = 0;
    for (int p = 0; p < int(pages.starts.size()); ++p) {
        if (progress && !progress(p, pages.pages))
            return -1;
        if (p > 0)
            device->newPage();
        qreal y = p == 0 ? paint.heading(title) : 0;
        paint.row(headers, y, layout.headHeight, true, false);
        y += layout.headHeight;
        const qint64 end = p + 1 < pages.starts.size() ? pages.starts.at(p + 1) : pages.rowCount;
        for (; row < end; ++row) {
            if (bufferAt >= buffer.size()) {
                buffer = source.next(2000);
                bufferAt = 0;
                if (buffer.isEmpty())
                    break;
            }
            const qreal h = pages.heights.at(int(row));
            // The first data row is the table's second, and even rows are shaded.
            paint.row(buffer.at(bufferAt++), y, h, false, row % 2 == 0);
            y += h;
        }
        if (p + 1 == pages.starts.size() && !pages.footOnNewPage)
            paint.count(y + 14);
        paint.pageNumber(p);
    }
    if (pages.footOnNewPage) {
        if (progress && !progress(pages.pages - 1, pages.pages))
            return -1;
        device->newPage();
        paint.count(14);
        paint.pageNumber(pages.pages - 1);
    }
    if (progress && !progress(pages.pages, pages.pages))
        return -1;
    return pages.pages;
}
