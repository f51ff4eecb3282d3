/*
 * Lets the user pick a report and a period, runs it in the background and shows, exports or prints
 * the result. run() starts the work under a numbered ticket, and showResult() puts the delivered
 * rows into the one ReportResult that the page owns. The table model and the outputs both read
 * from that object in pieces, so it must be filled before the model is reloaded. Exports and
 * prints therefore follow the last result shown, not the report or dates selected at the moment.
 */
#include "ui/reports/reportpage.h"

#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/lists/reporttable.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"
#include "engine/schema/statuscolor.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/tableexport.h"
#include "ui/widgets/tableprint.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QDateEdit *dateEditor(const QDate &date, QWidget *parent)
{
    auto *editor = new QDateEdit(date, parent);
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return editor;
}

} // namespace

// The result as the table shows it, read a chunk at a time: only the chunks near what is on screen are held.
class ReportModel : public QAbstractTableModel
{
public:
    // The result is borrowed, not owned, and the model gets no signal from it: whoever changes its
    // content must call reload().
    ReportModel(const ReportResult *result, QObject *parent) : QAbstractTableModel(parent), result(result) {}

    // Drops the cached chunks along with the reset. Without this, rows of the previous report
    // would be served under the new headers.
    void reload()
    {
        beginResetModel();
        chunks.clear();
        order.clear();
        endResetModel();
    }

    // The totals, if there are any, take one extra row at the end: 120 rows with totals make 121.
    // An empty result shows no rows at all, not even totals, and columnCount() then gives no
    // columns either.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid() || result->rowCount() == 0)
            return 0;
        return int(result->rowCount()) + (result->totals().isEmpty() ? 0 : 1);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || result->rowCount() == 0 ? 0 : int(result->headers().size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < result->headers().size())
            return result->headers().at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const int k = index.row();
        const int j = index.column();
        // Row numbers count from 0, so with 120 data rows index 120 is the totals row. It is
        // answered here because row() reads data rows alone.
        if (k >= result->rowCount()) {
            const QStringList &totals = result->totals();
            if (j >= totals.size())
                return QVariant();
            if (role == Qt::DisplayRole)
                return totals.at(j);
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            if (role == Qt::BackgroundRole)
                return QColor(QStringLiteral("#EEF3F9"));
            // The totals row gives nothing for Qt::UserRole, so it has no position in the result
            // to report.
            return QVariant();
        }
        const QStringList &cells = row(k);
        if (j >= cells.size())
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return cells.at(j);
        case Qt::UserRole:
            // The position of the row in the whole result, not within its chunk.
            return k;
        case Qt::ForegroundRole: {
            // The colour is chosen by the cell's own text, whatever column it is in.
            const QString color = statusColor(cells.at(j));
            return color.isEmpty() ? QVariant() : QVariant(QColor(color));
        }
        default:
            return QVariant();
        }
    }

private:
    // With 24 chunks of 256 rows, at most 6144 rows are held at a time, however long the report
    // is.
    static constexpr int chunkRows = 256;
    static constexpr int keptChunks = 24;

    // Finds a row through its chunk, reading the chunk if it is not held: row 600 is in chunk 2,
    // which starts at 512, so it is entry 88 there. The reference points into the cache and lasts
    // only while that chunk is held, so use it before asking for another row.
    const QStringList &row(int k) const
    {
        // Gives the function something lasting to refer to when a row is not there.
        static const QStringList none;
        const qint64 chunk = k / chunkRows;
        auto it = chunks.find(chunk);
        if (it == chunks.end()) {
            // The chunk that was read in first goes first, even if it was used a moment ago.
            // `order` and the hash must hold the same chunk numbers, or the limit would no longer
            // match what is held.
            if (order.size() >= keptChunks)
                chunks.remove(order.takeFirst());
            it = chunks.insert(chunk, result->rows(chunk * chunkRows, chunkRows));
            order.append(chunk);
        }
        const int at = int(k - chunk * chunkRows);
        // The last chunk is usually shorter than 256 rows. A row beyond its end yields the empty
        // list, and data() then returns a blank cell.
        return at < it->size() ? it->at(at) : none;
    }

    const ReportResult *result;
    // Mutable because data() is const in Qt's interface, yet reading a cell may load a chunk.
    mutable QHash<qint64, QList<QStringList>> chunks;
    mutable QList<qint64> order;
};

// Defined here, where ReportResult is a complete type, as destroying the unique_ptr to it
// requires.
ReportPage::~ReportPage() = default;

ReportPage::ReportPage(QWidget *parent) : QWidget(parent), result(std::make_unique<ReportResult>())
{
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(18, 16, 18, 14);
    page->setSpacing(14);
    page->addWidget(buildReportColumn());
    page->addWidget(buildResultColumn(), 1);

    // Connected after both columns are built, since offerPick() uses the list from one and the
    // pick box from the other.
    connect(reportList, &QListWidget::currentRowChanged, this, [this] { offerPick(); });
    // The pick's choices (技师 …) follow staff added, renamed or removed here (each is logged) or on another
    // terminal, without the report being chosen again.
    auto *follower = new LogFollower;
    follower->setParent(this);
    connect(follower, &LogFollower::logChanged, this, [this] { offerPick(); });
    auto *serverFollower = new ServerFollower;
    serverFollower->setParent(this);
    connect(serverFollower, &ServerFollower::changed, this, [this] { offerPick(); });
    if (reportList->count() > 0) {
        // Selecting the first row triggers offerPick(), so the choices are filled by the time
        // run() reads them. With no reports defined, nothing is selected or run.
        reportList->setCurrentRow(0);
        run();
    }
}

QWidget *ReportPage::buildReportColumn()
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    // Narrower when the window is at its least width, so that the range and output buttons keep their room.
    card->setMinimumWidth(200);
    card->setMaximumWidth(250);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(12, 12, 12, 12);

    auto *title = new QLabel(QStringLiteral("报表中心"), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    box->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("选择报表后点击「生成报表」"), card);
    hint->setObjectName(QStringLiteral("hint"));
    box->addWidget(hint);

    reportList = new QListWidget(card);
    reportList->setObjectName(QStringLiteral("reportList"));
    reportList->setStyleSheet(
        QStringLiteral("QListWidget{border:1px solid #E4EAF3;border-radius:6px;background:#FFF;} "
                       "QListWidget::item{padding:9px 8px;border-bottom:1px solid #F0F3F8;} "
                       "QListWidget::item:selected{background:#E7F3EF;color:#16233A;border-left:3px solid %1;}")
            .arg(THEME()));
    // The items are added in the order of the schema's reports. run() and offerPick() use the list
    // row directly as an index into those reports, so sorting or filtering this list would make
    // them pick the wrong one.
    for (const ReportDef &report : schemaDef().reports)
        reportList->addItem(report.nameOr(QStringLiteral("报表")));
    connect(reportList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { run(); });
    box->addWidget(reportList, 1);
    return card;
}

QWidget *ReportPage::buildResultColumn()
{
    auto *column = new QWidget(this);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("统计报表"), column);
    title->setObjectName(QStringLiteral("pageTitle"));
    box->addWidget(title);

    auto *toolbar = new QFrame(column);
    toolbar->setObjectName(QStringLiteral("card"));
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(14, 10, 14, 10);
    tools->setSpacing(8);
    const QDate today = todayDate();
    // Going back 29 days gives a period of 30 days, counting both the first day and today.
    fromDate = dateEditor(today.addDays(-29), toolbar);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    toDate = dateEditor(today, toolbar);
    toDate->setObjectName(QStringLiteral("toDate"));
    auto *runButton = new QPushButton(QStringLiteral("生成报表"), toolbar);
    runButton->setObjectName(QStringLiteral("primary"));
    auto *csvButton = new QPushButton(QStringLiteral("导出CSV"), toolbar);
    auto *printButton = new QPushButton(QStringLiteral("打印"), toolbar);
    auto *pdfButton = new QPushButton(QStringLiteral("PDF"), toolbar);
    tools->addWidget(new QLabel(QStringLiteral("统计区间"), toolbar));
    tools->addWidget(fromDate);
    tools->addWidget(new QLabel(QStringLiteral("至"), toolbar));
    tools->addWidget(toDate);
    pickLabel = new QLabel(toolbar);
    pickBox = new QComboBox(toolbar);
    pickBox->setObjectName(QStringLiteral("reportPick"));
    pickBox->setMinimumContentsLength(8);
    // Both stay hidden until offerPick() finds that the selected report has a pick.
    pickLabel->hide();
    pickBox->hide();
    tools->addWidget(pickLabel);
    tools->addWidget(pickBox);
    tools->addWidget(runButton);
    // The outputs stay apart from 生成报表 even when the stretch between them has no room left.
    tools->addSpacing(16);
    tools->addStretch();
    tools->addWidget(csvButton);
    tools->addWidget(printButton);
    tools->addWidget(pdfButton);
    box->addWidget(toolbar);

    table = new QTableView(column);
    table->setObjectName(QStringLiteral("reportTable"));
    // The table is the model's parent and so deletes it; setModel() alone would not take
    // ownership.
    model = new ReportModel(result.get(), table);
    table->setModel(model);
    table->verticalHeader()->hide();
    // Fixed heights: the view never asks a row it does not show for its size.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(32);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    box->addWidget(table, 1);

    info = new QLabel(QStringLiteral("请选择左侧报表并点击「生成报表」"), column);
    info->setObjectName(QStringLiteral("hint"));
    // A report's note can be longer than the page is wide: it wraps under the table instead of widening the page.
    info->setWordWrap(true);
    box->addWidget(info);

    runButton->setToolTip(QStringLiteral("生成报表（F5）"));
    csvButton->setToolTip(QStringLiteral("导出为 CSV 或 Excel（Ctrl+E）"));
    printButton->setToolTip(QStringLiteral("打印预览（Ctrl+P）"));
    pdfButton->setToolTip(QStringLiteral("保存为 PDF"));
    const QList<QPair<QKeySequence, QPushButton *>> keys{{QKeySequence(Qt::Key_F5), runButton},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_E), csvButton},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_P), printButton}};
    // A shortcut clicks its button instead of calling the action itself, so keyboard and mouse
    // take the same path.
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(key.first, this);
        connect(shortcut, &QShortcut::activated, key.second, &QPushButton::click);
    }
    connect(runButton, &QPushButton::clicked, this, [this] { run(); });
    // The file chooser offers an Excel workbook beside CSV; the name chosen decides.
    connect(csvButton, &QPushButton::clicked, this, [this] {
        // hasResult() tells the user when there is nothing to output, so the three output handlers
        // need no message of their own.
        if (hasResult())
            exportTable(result->headers(), outputSource(), QStringLiteral("报表"), sheetLayout(), this);
    });
    connect(printButton, &QPushButton::clicked, this, [this] {
        if (hasResult())
            printTableFrom(result->headers(), outputSource(), outputTitle(), this);
    });
    connect(pdfButton, &QPushButton::clicked, this, [this] {
        if (hasResult())
            exportTablePdf(result->headers(), outputSource(), outputTitle(), this);
    });
    return column;
}

// Starts the selected report and returns at once; showResult() does the rest when the rows arrive.
// Selection, dates and pick are copied into locals first, because the user can change them while
// the report runs and the result must be labelled with what was asked for.
void ReportPage::run()
{
    const QList<ReportDef> &all = schemaDef().reports;
    const int r = reportList->currentRow();
    if (r < 0 || r >= all.size())
        return;
    const QJsonObject report = all.at(r).json;
    const QString name = all.at(r).name;
    const QDate from = fromDate->date();
    const QDate to = toDate->date();
    const bool picking = all.at(r).pick && pickBox->count() > 0;
    // The value 0 stands for the entry that covers all choices. Its caption is left empty, so the
    // title is given no picked name in that case.
    const int picked = picking ? pickBox->currentData().toInt() : 0;
    const QString pickedCaption = picked > 0 ? pickBox->currentText() : QString();
    // The statement runs on a worker thread; what is shown stays until its rows are in.
    const int ticket = ++runTicket;
    info->setText(name + QStringLiteral("：正在生成…"));
    info->setProperty("busy", true);
    // With `this` as the context object the connection ends when the page is destroyed, so a late
    // delivery does not call into a page that is gone.
    connect(runReportInBackground(report, from, to, picked), &BackgroundTask::finished, this,
            [this, ticket, report, name, from, to, pickedCaption](const QVariant &delivered) {
                const ReportFill fill = delivered.value<ReportFill>();
                if (ticket != runTicket) {
                    // An outdated delivery is taken over by a local ReportResult that ends with
                    // this block, and the result on screen is left alone. The busy mark also
                    // stays, as the newer run is still to report.
                    ReportResult late;
                    late.adopt(fill);
                    return;
                }
                showResult(fill, report, name, from, to, pickedCaption);
            });
}

// Fills the pick box for the selected report, or hides it when the report has no pick. It runs on
// a new selection and also when data changes, so it must be able to refill the box without losing
// the user's choice.
void ReportPage::offerPick()
{
    const QList<ReportDef> &all = schemaDef().reports;
    const int r = reportList->currentRow();
    const bool has = r >= 0 && r < all.size() && all.at(r).pick;
    // Refilled for the same report, the choice made stays while it is still offered.
    const bool same = has && pickReport == r;
    // Must be read before clear(), which discards the current choice.
    const QVariant picked = pickBox->currentData();
    pickBox->clear();
    if (has) {
        pickLabel->setText(all.at(r).pick->caption);
        // The entry for all choices goes in first, so index 0 is the fallback used below.
        pickBox->addItem(all.at(r).pick->all, 0);
        for (const auto &choice : reportPickChoices(all.at(r).json))
            pickBox->addItem(choice.second, choice.first);
        // findData() returns -1 when the earlier choice is no longer offered, and max() turns that
        // into index 0, the entry for all.
        if (same)
            pickBox->setCurrentIndex(std::max(0, pickBox->findData(picked)));
    }
    // Remembers which report the box was filled for. The -1 keeps a later report from being taken
    // for the same one after a report without a pick.
    pickReport = has ? r : -1;
    pickLabel->setVisible(has);
    pickBox->setVisible(has);
}

// Puts a finished report on screen. The result is replaced first and the model reloaded next, so
// that the view reads its rows and headers from the new content.
void ReportPage::showResult(const ReportFill &fill, const QJsonObject &report, const QString &name, const QDate &from,
                            const QDate &to, const QString &picked)
{
    result->adopt(fill);
    model->reload();
    info->setProperty("busy", false);
    // For an empty result the earlier title and column widths are left as they are; the output
    // buttons do not use them, because hasResult() stops them.
    if (result->rowCount() == 0) {
        info->setText(name + QStringLiteral("：当前区间暂无数据"));
        return;
    }
    const ReportDef def = readReport(report);
    printTitle = reportPrintTitle(report, def.nameOr(QStringLiteral("统计报表")), from, to, picked);
    const QStringList &headers = result->headers();
    // The width grows with the length of the header but not below 110: 4 characters give 76 and so
    // 110, while 10 characters give 130.
    for (int j = 0; j < headers.size(); ++j)
        table->setColumnWidth(j, std::max<qsizetype>(110, 9 * headers.at(j).size() + 40));

    info->setText(QStringLiteral("%1 · 共 %2 行 · %3").arg(name, QString::number(result->rowCount()), def.note));
    noteReportShown(name);
}

// The state is kept as a property on the info label, set by run() and cleared by showResult().
// Before the first run the property is missing, which reads as false.
bool ReportPage::isRunning() const
{
    return info->property("busy").toBool();
}

// Reads the whole result into memory at once, without the totals row; outputSource() hands it out
// in pieces.
QList<QStringList> ReportPage::resultRows() const
{
    return result->rows(0, int(result->rowCount()));
}

TableSource ReportPage::outputSource() const
{
    // The rows are read back from where the result is kept, a piece at a time, then the totals row.
    const ReportResult *kept = result.get();
    // The read position is shared because `rewind` and `next` are separate functions that outlive
    // this call and must move the same counter. The result itself is borrowed, so the source is
    // usable only as long as the page keeps it.
    auto at = std::make_shared<qint64>(0);
    TableSource source;
    source.rows = kept->rowCount() + (kept->totals().isEmpty() ? 0 : 1);
    source.rewind = [at] { *at = 0; };
    source.next = [kept, at](int count) {
        TableRows rows = kept->rows(*at, count);
        *at += rows.size();
        // The totals go onto the first piece that comes back short at the end. With 100 rows read
        // 40 at a time, the pieces have 40, 40 and 21 rows; with 80 rows the third piece is the
        // totals alone. Counting the totals in the position moves it past the row count, so they
        // are not added a second time.
        if (rows.size() < count && *at == kept->rowCount() && !kept->totals().isEmpty()) {
            rows.append(kept->totals());
            ++*at;
        }
        return rows;
    };
    return source;
}

SheetLayout ReportPage::sheetLayout() const
{
    SheetLayout layout;
    layout.titleLines = {outputTitle()};
    // Matches the extra row that outputSource() adds under the same condition; change the two
    // together.
    layout.lastRowIsTotals = !result->totals().isEmpty();
    // The widths are read from the table as it stands, so columns the user has resized are passed
    // on at that size.
    for (int c = 0; c < result->headers().size(); ++c)
        layout.widths.append(table->columnWidth(c));
    return layout;
}

QString ReportPage::statusText() const
{
    return info->text();
}

// Besides answering, this shows the warning itself when there are no rows, so it suits a user's
// action and not a silent check.
bool ReportPage::hasResult()
{
    if (result->rowCount() > 0)
        return true;
    niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先生成报表"), this);
    return false;
}

QString ReportPage::outputTitle() const
{
    // The title belongs to the result being output, with the period it covers, whatever is selected now.
    return printTitle.isEmpty() ? QStringLiteral("统计报表") : printTitle;
}
