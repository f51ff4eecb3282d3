#pragma once
// The print preview of a long table: its page count known at once, only the pages scrolled into view read
// and painted, printed or written to PDF from there with progress and cancel.

#include "engine/output/tablepages.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPageLayout>

class QComboBox;
class QLabel;
class QPrinter;
class QSpinBox;

// The pages one under another, each painted when it first comes into view; a few are kept.
class TablePreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // `paper` gives the sheet's size and where the printable area sits on it.
    TablePreview(const TablePages &pages, const QPageLayout &paper, QWidget *parent);

    int pageCount() const { return pages.pageCount(); }
    // The page at the top part of the view, from 0.
    int currentPage() const;
    void showPage(int index);
    // 1 is a sheet at 96 dpi.
    qreal zoom() const { return scale; }
    void setZoom(qreal factor);
    void fitWidth();
    void fitPage();
    // The pages painted since the preview opened, in order (each once while it stays kept).
    const QList<int> &paintedPages() const { return painted; }

signals:
    void currentPageChanged(int index);
    void zoomChanged(qreal factor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Fit
    {
        None,
        Width,
        Page
    };
    QSizeF sheetSize() const;
    int slotHeight() const;
    void applyZoom(qreal factor);
    void updateBars();
    const QImage &pageImage(int index);

    const TablePages &pages;
    QPageLayout paper;
    qreal scale = 1;
    Fit fit = Fit::Width;
    int lastCurrent = -1;
    QHash<int, QImage> kept;
    QList<int> keptOrder;
    QList<int> painted;
};

// The preview's window: zoom, the page number, 打印 and 导出PDF.
class TablePreviewDialog : public QDialog
{
    Q_OBJECT
public:
    TablePreviewDialog(QPrinter *printer, const QStringList &headers, const TableSource &source, const QString &title,
                       QWidget *parent);
    ~TablePreviewDialog() override;

    TablePreview *preview() const { return view; }
    const TablePages &tablePages() const { return pages; }
    QPrinter *printer() const { return target; }

private:
    QWidget *makeBar();
    void printPages();
    void showZoom(qreal factor);

    QPrinter *target;
    QStringList headers;
    TableSource source;
    QString title;
    TablePages pages;
    TablePreview *view = nullptr;
    QComboBox *zoomBox = nullptr;
    QSpinBox *pageBox = nullptr;
};
