/*
 * Writes a table to a CSV or PDF file, builds its HTML document and reports an export as an
 * Outcome. Rows come from a TableSource in pieces, so a long table need not be in memory at once;
 * the forms taking TableRows wrap them in a source and use the same writers. Both writers fill a
 * ".partial" file beside the target and rename it once it is whole, removing it after a stop or a
 * failure. The export functions run a writer inside exportOutcome, which tells a stop from a
 * failure and does the logging.
 */
#include "engine/output/tableoutput.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/valuetext.h"
#include "engine/output/tablepages.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <algorithm>

namespace {

// Leading apostrophes are skipped, so a formula already marked with one still counts. This keeps
// escaping reversible: '=A1 gains a second apostrophe, and unescapeFormulaCell takes just one off
// again. A cell that is empty or holds only apostrophes is no formula.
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
    // Plus and minus also begin ordinary numbers, so a cell that isNumberText accepts gets no
    // apostrophe and stays a number in the spreadsheet.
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
    // One apostrophe goes, and only when a formula start follows the apostrophes, so text such as
    // 'tis keeps its own.
    return cell.startsWith(QLatin1Char('\'')) && startsFormula(cell) ? cell.mid(1) : cell;
}

bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows)
{
    // The empty WorkProgress is never asked, so this form runs to its end unless writing fails.
    return writeCsvFileFrom(path, headers, tableSource(rows), WorkProgress());
}

bool writeCsvFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                      const WorkProgress &progress)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile file(partial);
    // Text mode turns each line feed into the platform's line end, which is CRLF on Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding; without it
    // Chinese text may be read in a local code page.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += headers.join(QLatin1Char(',')).toUtf8() + '\n';
    bool written = file.write(bytes) == bytes.size();
    qint64 done = 0;
    // The source may have been read before, so it goes back to its first row where it offers a way
    // to.
    if (source.rewind)
        source.rewind();
    while (written) {
        // Asked before each piece, the first time with 0 rows done. A false answer clears written,
        // which skips the rename and has the working file removed below.
        if (progress && !progress(done, source.rows)) {
            written = false;
            break;
        }
        const TableRows rows = source.next(2000);
        // One text for the whole piece, turned into UTF-8 once.
        QString text;
        // An estimate of 128 characters a row saves repeated regrowth; longer rows still fit, as
        // the text grows when needed.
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
        // A piece shorter than asked for is the last one. With exactly 4000 rows the second piece
        // is still full, so a third, empty read ends the loop.
        if (rows.size() < 2000)
            break;
    }
    // Bytes may still sit in the buffer, and an error such as a full disk can show only now, so
    // the flush counts as part of writing.
    written = written && file.flush();
    file.close();
    if (written) {
        // QFile::rename doesn't replace an existing file, so the old one has to go first, which
        // waits until the new one is fully written.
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
        // The inner block closes the probe before QPdfWriter opens the same path. The probe also
        // leaves the file empty, which the size test further down relies on.
        QFile probe(partial);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    bool stopped = false;
    {
        // The block destroys the writer before the file is measured and renamed, so its output is
        // finished and the file closed by then.
        QPdfWriter writer(partial);
        // paintTable scales its 96 dpi layout to this resolution, so the value sets how finely
        // things are placed, not how large the table looks.
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("velmar"));
        stopped = paintTable(&writer, headers, source, title, progress) < 0;
    }
    // A file still at size 0 got nothing from the writer and counts as not written.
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
    // A slash in the title would be read as a folder separator. The suffix brings its own dot:
    // title A/B with .csv gives A_B_, the day and .csv.
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base + QLatin1Char('_') + todayDate().toString(QStringLiteral("yyyy-MM-dd")) + suffix;
}

Outcome exportOutcome(const std::function<bool(const WorkProgress &)> &write, const WorkProgress &progress,
                      const QString &logged, const QString &doneText)
{
    // The writers return false for a stop and for a failure alike, so the stop is noted here. Once
    // set, the flag stays set and progress isn't asked again.
    bool stopped = false;
    const WorkProgress watched = [&progress, &stopped](qint64 done, qint64 total) {
        stopped = stopped || (progress && !progress(done, total));
        return !stopped;
    };
    const bool written = write(watched);
    // Tested before written, or a stop by the user would be reported as a failed export.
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

// The done text is put together before the writing starts and takes its number from source.rows,
// so that count has to match the rows the source gives.
Outcome exportCsvTo(const QString &path, const QStringList &headers, const TableSource &source,
                    const WorkProgress &progress, const QString &logged)
{
    return exportOutcome([&](const WorkProgress &watched) { return writeCsvFileFrom(path, headers, source, watched); },
                         progress, logged, exportedRowsText(source.rows, path));
}

// The log text passed on is empty, so a PDF export adds no entry of its own.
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
    // Fonts, paddings and colours here are repeated as constants in tablepages.cpp, which paints
    // the same look without HTML; a change of style has to be made in both. The header is the
    // table's first row, so the shading of even rows starts with the first data row.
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
