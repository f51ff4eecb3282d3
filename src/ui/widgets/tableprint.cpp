#include "ui/widgets/tableprint.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

void printTable(const QStringList &headers, const TableRows &rows, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + title);
    preview.resize(1000, 720);
    const QString html = tableHtml(headers, rows, title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [html](QPrinter *target) { paintTableDocument(html, target); });
    preview.exec();
}
