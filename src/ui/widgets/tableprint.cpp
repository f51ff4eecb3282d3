/*
 * Shows a landscape print preview of a table. Rows held in memory are wrapped as a source first,
 * so both entry points share one painting path.
 */
#include "ui/widgets/tableprint.h"

#include "engine/prompts.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

void printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent)
{
    printTableFrom(headers, tableSource(rows), title, parent);
}

void printTableFrom(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + title);
    preview.resize(1000, 720);
    // Capturing by reference works because exec() blocks until the preview closes, so the headers,
    // source and title outlive each painting.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        // Long tables take a while to lay out: show how far the pages have got.
        const WorkProgress progress =
            startProgress(QStringLiteral("打印"), QStringLiteral("正在排版打印页..."), false, &preview);
        paintTable(target, headers, source, title, progress);
    });
    preview.exec();
}
