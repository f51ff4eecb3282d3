#include "ui/widgets/tablepreview.h"

#include "ui/widgets/prompts.h"
#include "ui/widgets/tableexport.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Screen pixels between the sheets and around them.
constexpr int kGap = 14;
// Sheets kept painted: those in view and a few around them.
constexpr int kKeptPages = 12;

QSizeF pointsToPixels(const QSizeF &points)
{
    return points * (96.0 / 72.0);
}

} // namespace

TablePreview::TablePreview(const TablePages &pages, const QPageLayout &paper, QWidget *parent)
    : QAbstractScrollArea(parent), pages(pages), paper(paper)
{
    setObjectName(QStringLiteral("tablePreview"));
    viewport()->setAutoFillBackground(true);
    QPalette shade = viewport()->palette();
    shade.setColor(QPalette::Window, QColor(QStringLiteral("#9CA3AF")));
    viewport()->setPalette(shade);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

QSizeF TablePreview::sheetSize() const
{
    return pointsToPixels(paper.fullRectPoints().size());
}

int TablePreview::slotHeight() const
{
    return int(std::ceil(sheetSize().height() * scale)) + kGap;
}

int TablePreview::currentPage() const
{
    const int at = verticalScrollBar()->value() + viewport()->height() / 3;
    return std::clamp(at / std::max(1, slotHeight()), 0, std::max(0, pageCount() - 1));
}

void TablePreview::showPage(int index)
{
    index = std::clamp(index, 0, std::max(0, pageCount() - 1));
    verticalScrollBar()->setValue(index * slotHeight());
    viewport()->update();
}

void TablePreview::setZoom(qreal factor)
{
    fit = Fit::None;
    applyZoom(factor);
}

void TablePreview::fitWidth()
{
    fit = Fit::Width;
    applyZoom((viewport()->width() - 2 * kGap) / sheetSize().width());
}

void TablePreview::fitPage()
{
    fit = Fit::Page;
    const QSizeF sheet = sheetSize();
    applyZoom(
        std::min((viewport()->width() - 2 * kGap) / sheet.width(), (viewport()->height() - 2 * kGap) / sheet.height()));
}

void TablePreview::applyZoom(qreal factor)
{
    factor = std::clamp(factor, 0.1, 5.0);
    // The same place stays at the top of the view at the new size.
    const double place = double(verticalScrollBar()->value()) / slotHeight();
    const bool changed = !qFuzzyCompare(factor, scale);
    scale = factor;
    if (changed) {
        kept.clear();
        keptOrder.clear();
    }
    updateBars();
    verticalScrollBar()->setValue(int(place * slotHeight()));
    viewport()->update();
    if (changed)
        emit zoomChanged(scale);
}

void TablePreview::updateBars()
{
    const int sheetWidth = int(std::ceil(sheetSize().width() * scale)) + 2 * kGap;
    const qint64 height = qint64(pageCount()) * slotHeight() + kGap;
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, sheetWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TablePreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (fit == Fit::Width)
        fitWidth();
    else if (fit == Fit::Page)
        fitPage();
    else
        updateBars();
}

void TablePreview::scrollContentsBy(int, int)
{
    viewport()->update();
    const int page = currentPage();
    if (page != lastCurrent) {
        lastCurrent = page;
        emit currentPageChanged(page);
    }
}

const QImage &TablePreview::pageImage(int index)
{
    const auto found = kept.constFind(index);
    if (found != kept.constEnd())
        return *found;
    const qreal ratio = devicePixelRatioF();
    const QSizeF sheet = sheetSize() * scale;
    QImage image((sheet * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.translate(paper.paintRectPoints().topLeft() * (96.0 / 72.0));
        pages.paintPage(painter, index, pages.pageRows(index));
    }
    painted.append(index);
    if (keptOrder.size() >= kKeptPages)
        kept.remove(keptOrder.takeFirst());
    keptOrder.append(index);
    return *kept.insert(index, image);
}

void TablePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int slot = slotHeight();
    const int top = verticalScrollBar()->value();
    const QSize sheet = (sheetSize() * scale).toSize();
    const int x = std::max(kGap, (viewport()->width() - sheet.width()) / 2) - horizontalScrollBar()->value();
    const int first = top / std::max(1, slot);
    const int last = std::min(pageCount() - 1, (top + viewport()->height()) / std::max(1, slot));
    for (int page = first; page <= last; ++page) {
        const int y = kGap + page * slot - top;
        painter.fillRect(QRect(x + 3, y + 3, sheet.width(), sheet.height()), QColor(0, 0, 0, 60));
        painter.drawImage(QPoint(x, y), pageImage(page));
    }
}

TablePreviewDialog::TablePreviewDialog(QPrinter *printer, const QStringList &headers, const TableSource &source,
                                       const QString &title, QWidget *parent)
    : QDialog(parent), target(printer), headers(headers), source(source), title(title),
      pages(tablePageSize(printer), headers, source, title)
{
    setObjectName(QStringLiteral("tablePreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览 - ") + title);
    resize(1000, 720);
    view = new TablePreview(pages, printer->pageLayout(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeBar());
    layout->addWidget(view, 1);
    connect(view, &TablePreview::currentPageChanged, this, [this](int page) {
        const QSignalBlocker quiet(pageBox);
        pageBox->setValue(page + 1);
    });
    connect(view, &TablePreview::zoomChanged, this, [this](qreal factor) { showZoom(factor); });
    view->fitWidth();
}

TablePreviewDialog::~TablePreviewDialog() = default;

QWidget *TablePreviewDialog::makeBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    auto *width = new QPushButton(QStringLiteral("适合宽度"), bar);
    auto *whole = new QPushButton(QStringLiteral("适合页面"), bar);
    zoomBox = new QComboBox(bar);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    zoomBox->setEditable(true);
    for (const int percent : {50, 75, 100, 125, 150, 200})
        zoomBox->addItem(QStringLiteral("%1%").arg(percent));
    pageBox = new QSpinBox(bar);
    pageBox->setObjectName(QStringLiteral("pageBox"));
    pageBox->setRange(1, std::max(1, pages.pageCount()));
    pageBox->setKeyboardTracking(false);
    auto *of = new QLabel(QStringLiteral("/ %1 页").arg(pages.pageCount()), bar);
    of->setObjectName(QStringLiteral("pageCount"));
    auto *print = new QPushButton(QStringLiteral("打印"), bar);
    auto *pdf = new QPushButton(QStringLiteral("导出PDF"), bar);
    auto *close = new QPushButton(QStringLiteral("关闭"), bar);
    for (QWidget *w : {static_cast<QWidget *>(width), static_cast<QWidget *>(whole), static_cast<QWidget *>(zoomBox)})
        row->addWidget(w);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("第"), bar));
    row->addWidget(pageBox);
    row->addWidget(of);
    row->addStretch(1);
    for (QPushButton *b : {print, pdf, close})
        row->addWidget(b);
    connect(width, &QPushButton::clicked, view, &TablePreview::fitWidth);
    connect(whole, &QPushButton::clicked, view, &TablePreview::fitPage);
    connect(zoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        QString text = zoomBox->currentText().trimmed();
        text.remove(QLatin1Char('%'));
        bool ok = false;
        const double percent = text.toDouble(&ok);
        if (ok && percent > 0)
            view->setZoom(percent / 100.0);
        showZoom(view->zoom());
    });
    connect(zoomBox, &QComboBox::textActivated, this,
            [this](const QString &) { zoomBox->lineEdit()->editingFinished(); });
    connect(pageBox, &QSpinBox::valueChanged, this, [this](int page) { view->showPage(page - 1); });
    connect(print, &QPushButton::clicked, this, [this] { printPages(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportTablePdf(headers, source, title, this); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    return bar;
}

void TablePreviewDialog::showZoom(qreal factor)
{
    const QSignalBlocker quiet(zoomBox);
    zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(factor * 100)));
}

void TablePreviewDialog::printPages()
{
    QPrintDialog ask(target, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const WorkProgress progress =
        startProgress(QStringLiteral("打印"), QStringLiteral("正在打印..."), true, this, true);
    bool stopped = false;
    const int printed = paintTable(target, headers, source, title, [&](qint64 done, qint64 total) {
        stopped = stopped || !progress(done, total);
        if (stopped)
            target->abort();
        return !stopped;
    });
    if (printed < 0) {
        // A print to a file that was stopped leaves no half document behind.
        if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
            QFile::remove(target->outputFileName());
        return;
    }
    accept();
}
