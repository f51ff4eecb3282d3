#include "ui/widgets/tableprint.h"

#include "engine/output/tablepages.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tablepreview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

bool printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent)
{
    return printTableFrom(headers, tableSource(rows), title, parent);
}

bool printTableFrom(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (source.rows > kMeasuredTableRows) {
        // Qt's preview lays out every page before it shows one: a long table gets ours, painting as it scrolls.
        TablePreviewDialog pages(&printer, headers, source, title, parent);
        return pages.exec() == QDialog::Accepted;
    }
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + title);
    preview.resize(1000, 720);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        // Long tables take a while to lay out: show how far the pages have got.
        const WorkProgress progress =
            startProgress(QStringLiteral("打印"), QStringLiteral("正在排版打印页..."), false, &preview, true);
        paintTable(target, headers, source, title, progress);
    });
    // The preview closes accepted after its print command. Without a printer it writes a PDF instead; a
    // preview that closes accepted with no file chosen has printed nothing.
    if (preview.exec() != QDialog::Accepted)
        return false;
    return printer.outputFormat() == QPrinter::NativeFormat || !printer.outputFileName().isEmpty();
}
