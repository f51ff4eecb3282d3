#include "ui/widgets/tableexport.h"

#include "ui/widgets/prompts.h"

bool exportTableCsv(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent,
                    const QString &logged)
{
    const QString path =
        chooseSaveFile(parent, QStringLiteral("导出数据"), exportFileName(title, QStringLiteral(".csv")),
                       QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    // A small table is written before a dialog could be read.
    const WorkProgress progress = source.rows > 20000 ? startProgress(QStringLiteral("导出数据"),
                                                                      QStringLiteral("正在导出..."), true, parent, true)
                                                      : WorkProgress();
    return showOutcome(exportCsvTo(path, headers, source, progress, logged), parent);
}

bool exportTable(const QStringList &headers, const TableSource &source, const QString &title, const SheetLayout &layout,
                 QWidget *parent, const QString &logged, bool excelFirst)
{
    const QString csv = QStringLiteral("CSV 文件 (*.csv)");
    const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
    const QString path =
        chooseSaveFile(parent, QStringLiteral("导出数据"),
                       exportFileName(title, excelFirst ? QStringLiteral(".xlsx") : QStringLiteral(".csv")),
                       excelFirst ? xlsx + QStringLiteral(";;") + csv : csv + QStringLiteral(";;") + xlsx);
    if (path.isEmpty())
        return false;
    const WorkProgress progress = source.rows > 20000 ? startProgress(QStringLiteral("导出数据"),
                                                                      QStringLiteral("正在导出..."), true, parent, true)
                                                      : WorkProgress();
    return showOutcome(exportTableTo(path, headers, source, layout, progress, logged), parent);
}

bool exportTablePdf(const QStringList &headers, const TableSource &source, const QString &title, QWidget *parent)
{
    const QString path =
        chooseSaveFile(parent, QStringLiteral("导出PDF"), exportFileName(title, QStringLiteral(".pdf")),
                       QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return false;
    const WorkProgress progress =
        startProgress(QStringLiteral("导出PDF"), QStringLiteral("正在生成 PDF..."), true, parent, true);
    return showOutcome(exportPdfTo(path, headers, source, title, progress), parent);
}
