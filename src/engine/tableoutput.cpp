/*
 * Turns a table of text cells into a CSV file or a paged PDF. exportCsv and exportPdf ask the user
 * for a path, call the matching write function and report the result. For a PDF, tableHtml builds
 * the page text, and paintTableDocument lays it out and paints it on whatever paged device it is
 * given. Progress flows the other way: a callback answering false makes the painting return -1,
 * writePdfFile deletes its file and returns false, and exportPdf ends without a message.
 */
#include "engine/tableoutput.h"

#include "engine/config.h"
#include "engine/csvimport.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "engine/sql.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// A slash would be read as a folder separator, so the title "A/B" becomes "A_B", followed by the
// current day and the suffix.
QString defaultFileName(const QString &title, const QString &suffix)
{
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base + QLatin1Char('_') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + suffix;
}

// The formula escape works on the raw text, before the quotes around the cell would hide its first
// character. Inner quotes are doubled, so 5" pipe becomes "5"" pipe"; commas and line breaks
// inside the quotes then stay part of the cell.
QString csvCell(const QString &cell)
{
    QString quoted = escapeFormulaCell(cell);
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The style sheet sizes text in pixels, so the document is laid out at screen resolution (96 dpi) and
// scaled to the device; laid out in device pixels the text would shrink to a fraction of a millimetre.
int paintTableDocument(const QString &html, QPagedPaintDevice *device, const WorkProgress &progress)
{
    QImage screenDevice(1, 1, QImage::Format_RGB32);
    // 3780 dots per metre are 96 dpi (3780 × 0.0254 ≈ 96). The one-pixel image is never painted
    // on; it only gives the layout its resolution.
    screenDevice.setDotsPerMeterX(3780);
    screenDevice.setDotsPerMeterY(3780);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&screenDevice);
    document.setHtml(html);
    // Qt's rich text ignores the style sheet's "table{width:100%}"; give the tables that width directly.
    // The first row is the header row, which the layout repeats at the top of every page.
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setHeaderRowCount(1);
            table->setFormat(format);
        }
    }
    // On a 1200 dpi writer the scale is 1200 / 96 = 12.5. Dividing the printable area by it gives
    // the page size in layout pixels, the unit of everything below.
    const qreal scale = device->logicalDpiX() / qreal(screenDevice.logicalDpiX());
    const QSizeF page = device->pageLayout().paintRectPixels(device->logicalDpiX()).size() / scale;
    // Room at the foot of each page for its number.
    const qreal footer = 22;
    // The text flows in pages shortened by the footer, so no line can run into the page number.
    // The page count is right only after this size is set.
    const QSizeF body(page.width(), page.height() - footer);
    document.setPageSize(body);
    const int pages = document.pageCount();

    QPainter painter(device);
    painter.scale(scale, scale);
    QFont footFont(QStringLiteral("Microsoft YaHei"));
    footFont.setPixelSize(10);
    for (int i = 0; i < pages; ++i) {
        // Asked before each page with the number of pages already finished; an empty callback
        // means nobody is watching and nothing can stop the work.
        if (progress && !progress(i, pages))
            return -1;
        if (i > 0)
            device->newPage();
        painter.save();
        // The document is one tall strip. With a body height of 700, the third page (i = 2) shows
        // the strip from 1400 to 2100, moved up by 1400 and clipped so that its neighbours do not
        // show.
        const QRectF view(0, i * body.height(), body.width(), body.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        document.documentLayout()->draw(&painter, context);
        // Drops the shift and the clip; the footer lies below the clipped area and would otherwise
        // not appear.
        painter.restore();
        painter.setFont(footFont);
        painter.setPen(QColor(QStringLiteral("#64748B")));
        painter.drawText(QRectF(0, body.height(), page.width(), footer), Qt::AlignCenter,
                         QStringLiteral("第 %1 / %2 页").arg(i + 1).arg(pages));
    }
    // A stop is still honoured after the last page, so a caller can get -1 although all pages were
    // painted.
    if (progress && !progress(pages, pages))
        return -1;
    return pages;
}

bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // The UTF-8 byte order mark tells spreadsheet programs the encoding; without it many misread
    // Chinese text.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += headers.join(QLatin1Char(',')).toUtf8() + '\n';
    for (const QStringList &row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString &cell : row)
            cells.append(csvCell(cell));
        bytes += cells.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    // A short write, as on a full disk, counts as a failure.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}

bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title,
                  const WorkProgress &progress)
{
    // The writer opens the file itself; check first that it can, since it reports no failure of its own.
    {
        // Opening with Truncate creates the file or empties an existing one, so its old content is
        // gone from here on even if the export is stopped.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    bool stopped = false;
    {
        // The inner block ends the writer's life before the file is removed or measured, so that
        // it is closed and fully written by then.
        QPdfWriter writer(path);
        // The resolution sets how finely positions are rounded, not the size of the text, since
        // paintTableDocument scales its layout to the device.
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("velmar"));
        stopped = paintTableDocument(tableHtml(headers, rows, title), &writer, progress) < 0;
    }
    // The pages written before the stop are no whole document.
    if (stopped) {
        QFile::remove(path);
        return false;
    }
    // The probe left a file of 0 bytes, so a size above 0 shows that the writer put something into
    // it.
    return QFileInfo(path).size() > 0;
}

void exportCsv(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent)
{
    const QString path =
        chooseSaveFile(parent, QStringLiteral("导出数据"), defaultFileName(title, QStringLiteral(".csv")),
                       QStringLiteral("CSV 文件 (*.csv)"));
    // An empty path means the user closed the dialog, which is no failure and gets no message.
    if (path.isEmpty())
        return;
    if (!writeCsvFile(path, headers, rows)) {
        showMessage(MessageKind::Warning, QStringLiteral("导出失败"), QStringLiteral("无法写入文件"), nullptr);
        return;
    }
    showMessage(MessageKind::Info, QStringLiteral("导出成功"),
                QStringLiteral("已导出 ") + QString::number(rows.size()) + QStringLiteral(" 条记录到：\n") +
                    QFileInfo(path).absoluteFilePath(),
                parent);
}

void exportPdf(const QStringList &headers, const TableRows &rows, const QString &title, QObject *parent)
{
    const QString path =
        chooseSaveFile(parent, QStringLiteral("导出PDF"), defaultFileName(title, QStringLiteral(".pdf")),
                       QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // A folder without write access or a file held open by a viewer leaves no PDF behind; saying
    // "saved" then would send the user looking for a file that does not exist.
    bool stopped = false;
    const WorkProgress display =
        startProgress(QStringLiteral("导出PDF"), QStringLiteral("正在生成 PDF..."), true, parent);
    // Once the display has answered false, the flag stays set and the display is not asked again.
    const WorkProgress progress = [&display, &stopped](qint64 done, qint64 total) {
        stopped = stopped || !display(done, total);
        return !stopped;
    };
    const bool written = writePdfFile(path, headers, rows, title, progress);
    // writePdfFile returns false both for a stop and for a failure; the flag tells them apart, so
    // a user who stopped the export sees no warning.
    if (stopped) {
        QFile::remove(path);
        return;
    }
    if (!written) {
        showMessage(MessageKind::Warning, QStringLiteral("导出失败"), QStringLiteral("无法写入文件"), parent);
        return;
    }
    showMessage(MessageKind::Info, QStringLiteral("导出成功"), QStringLiteral("PDF 已保存到：\n") + path, parent);
}

QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title)
{
    // Only what the rich text engine understands takes effect here; the table's full width is set
    // again in paintTableDocument. Its sizes in pixels count on the 96 dpi layout there.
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
    // The headers must form the first row, since paintTableDocument repeats exactly one row on
    // each page.
    html += QStringLiteral("<table><tr>");
    for (const QString &header : headers)
        html += QStringLiteral("<th>") + header.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        // Cells are written as they come, without filling up to the number of headers, so each row
        // should be as long as `headers`. Escaping keeps a less-than sign or an ampersand in a
        // cell from being read as markup.
        for (const QString &cell : row)
            html += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><div class='foot'>共 ") + QString::number(rows.size()) +
            QStringLiteral(" 条记录 &nbsp; ") + cfg(QStringLiteral("receipt_footer"), QString()).toHtmlEscaped() +
            QStringLiteral("</div></body></html>");
    return html;
}
