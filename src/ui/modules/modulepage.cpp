/*
 * Builds one module's list page and keeps it in step with the database. Choices made in the filter
 * bar, the footer and the column headers end in refresh(), which copies them into the query, reads
 * rows, count and sums, and shows them through showRows() and showCount(). A quick search is read
 * on the window's thread. A slow one goes to a background reader, whose deliveries are matched to
 * the latest refresh by countTicket. The record commands work on the id of the grid's current row.
 * Printing and export read the same query piece by piece through outputSource().
 */
#include "ui/modules/modulepage.h"

#include "engine/accounts/accounts.h"
#include "engine/base/changes.h"
#include "engine/base/config.h"
#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/import/csvimport.h"
#include "engine/import/importrun.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/overview.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/daylock.h"
#include "engine/schema/definitions.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/moduleactionrunner.h"
#include "ui/modules/modulefilterbar.h"
#include "ui/modules/moduletablemodel.h"
#include "ui/widgets/flowlayout.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tableexport.h"
#include "ui/widgets/tableprint.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kActionButtonStyle = QStringLiteral(
    "QPushButton{background:#FFF8EC;border:1px solid #F3DFC0;color:#B7791F;border-radius:6px;padding:6px 12px;} "
    "QPushButton:hover{background:#FDECCB;}");

} // namespace

// The build steps come before the first refresh(), which reads the filter bar and writes to the
// grid, the badge and the footer labels. Inside this body the parameter hides the member of the
// same name.
ModulePage::ModulePage(const QJsonObject &module, QWidget *parent)
    : QWidget(parent), module(module), listCols(listFieldDefs(module)), query(module)
{
    auto *pageBox = new QVBoxLayout(this);
    pageBox->setContentsMargins(20, 18, 20, 14);
    pageBox->setSpacing(12);
    actions = new ModuleActionRunner(module, this);
    // An action that reports a change reloads the list on the page the user is at.
    connect(actions, &ModuleActionRunner::changed, this, [this] { refresh(); });
    buildHeader(pageBox);
    buildToolbar(pageBox);
    buildGrid(pageBox);
    buildFooter(pageBox);
    // Filling the filters must not start a refresh per added item.
    filterBar->fill(query);
    refresh();
    // Another terminal's change to this list shows here within a second.
    auto *follower = new ServerFollower;
    // The page owns the follower, so the two end together.
    follower->setParent(this);
    // A hidden page ignores the news; showEvent() finds the change later by comparing stamps. The
    // lambda needs this->module because the plain name would mean the constructor's parameter,
    // which is not captured.
    connect(follower, &ServerFollower::changed, this, [this](const QSet<QString> &tables) {
        if (isVisible() && tables.contains(tableName(this->module)))
            refresh();
    });
}

ModulePage::~ModulePage() = default;

// The def text is used only when the module carries no name of its own. Callers pass a caption
// that suits the place, or an empty string where no caption is wanted.
QString ModulePage::moduleName(const QString &def) const
{
    // The local reference hides the member, hence this->module on the right.
    const ModuleDef &module = moduleDefOf(this->module);
    return module.named ? module.name : def;
}

void ModulePage::buildHeader(QLayout *pageBox)
{
    auto *header = new QWidget(this);
    auto *headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout();
    auto *title = new QLabel(moduleName(QStringLiteral("业务模块")), header);
    title->setObjectName(QStringLiteral("pageTitle"));
    auto *desc = new QLabel(moduleDefOf(module).desc, header);
    desc->setObjectName(QStringLiteral("pageDesc"));
    titles->addWidget(title);
    titles->addWidget(desc);
    headerBox->addLayout(titles);
    headerBox->addStretch();
    // A placeholder until the first refresh() writes the real count or the waiting text.
    countBadge = new QLabel(QStringLiteral("共 0 条"), header);
    countBadge->setObjectName(QStringLiteral("badge"));
    headerBox->addWidget(countBadge, 0, Qt::AlignVCenter);
    pageBox->addWidget(header);
}

void ModulePage::buildToolbar(QLayout *pageBox)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto *cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(14, 12, 14, 12);
    cardBox->setSpacing(10);
    // Four groups that wrap as a whole on a narrow screen, the output group staying at the right.
    auto *row = new FlowLayout();
    row->addWidget(buildRecordGroup(card));
    filterBar = new ModuleFilterBar(searchHint(), card);
    row->addWidget(filterBar);
    row->addWidget(filterBar->selectGroup());
    row->addRightWidget(buildOutputGroup(card));
    cardBox->addLayout(row);
    buildActionBar(card, cardBox);
    pageBox->addWidget(card);

    // Other conditions start at the first page, since the old page may not exist in the new
    // result. With 60 rows a page, the fifth page starts at row 241, while a filter that leaves 50
    // rows has one page only.
    connect(filterBar, &ModuleFilterBar::changed, this, [this] {
        pageIndex = 0;
        refresh();
    });
    auto *findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(findKey, &QShortcut::activated, filterBar, &ModuleFilterBar::focusKeyword);
}

// The key clicks the button instead of calling the command, so both take one path and a disabled
// button also turns its key off.
void ModulePage::bindKey(const QKeySequence &sequence, QPushButton *target)
{
    // Keys work wherever the focus is on this page; a hidden page's keys are inactive.
    auto *shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, target, &QPushButton::click);
}

QWidget *ModulePage::buildRecordGroup(QWidget *card)
{
    auto *group = new QWidget(card);
    QHBoxLayout *box = toolbarGroupLayout(group);
    QPushButton *addButton = toolbarButton(QStringLiteral("＋ 新增"), QStringLiteral("primary"),
                                           QStringLiteral("新增记录（Ctrl+N）"), group);
    QPushButton *editButton =
        toolbarButton(QStringLiteral("编辑"), QString(), QStringLiteral("编辑选中记录（Enter / F2）"), group);
    QPushButton *deleteButton = toolbarButton(QStringLiteral("删除"), QStringLiteral("danger"),
                                              QStringLiteral("删除选中记录（Delete）"), group);
    QPushButton *refreshButton =
        toolbarButton(QStringLiteral("刷新"), QString(), QStringLiteral("刷新列表（F5）"), group);
    for (QPushButton *b : {addButton, editButton, deleteButton, refreshButton})
        box->addWidget(b);
    // Enter and Delete, named in the tooltips above, are bound in buildGrid() because they depend
    // on the grid's focus.
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_N), addButton);
    bindKey(QKeySequence(Qt::Key_F2), editButton);
    bindKey(QKeySequence(Qt::Key_F5), refreshButton);
    connect(addButton, &QPushButton::clicked, this, [this] { openNewRecordForm(); });
    connect(editButton, &QPushButton::clicked, this, [this] { editRec(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { delRec(); });
    // This button goes back to the first page, while the reload after an edit or a deletion keeps
    // the current one.
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        pageIndex = 0;
        refresh();
    });
    return group;
}

QWidget *ModulePage::buildOutputGroup(QWidget *card)
{
    auto *group = new QWidget(card);
    QHBoxLayout *box = toolbarGroupLayout(group);
    QPushButton *exportButton =
        toolbarButton(QStringLiteral("导出"), QString(), QStringLiteral("导出为 CSV（Ctrl+E）"), group);
    QPushButton *printButton =
        toolbarButton(QStringLiteral("打印"), QString(), QStringLiteral("打印预览（Ctrl+P）"), group);
    // Kept as a member because runImport() turns the button off while a worker is writing.
    importButton = toolbarButton(QStringLiteral("导入"), QString(), QStringLiteral("从 CSV 文件导入"), group);
    for (QPushButton *b : {exportButton, printButton, importButton})
        box->addWidget(b);
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_E), exportButton);
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_P), printButton);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportData(); });
    connect(printButton, &QPushButton::clicked, this, [this] { printData(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importCsv(); });
    return group;
}

void ModulePage::buildActionBar(QWidget *card, QBoxLayout *cardBox)
{
    // The local list hides the runner of the same name; the buttons reach the runner through
    // runAction().
    const QList<ActionDef> actions = moduleDefOf(module).actions;
    if (actions.isEmpty())
        return;
    auto *actionBar = new QHBoxLayout();
    actionBar->setSpacing(7);
    auto *label = new QLabel(QStringLiteral("快捷业务："), card);
    label->setObjectName(QStringLiteral("sectionTitle"));
    actionBar->addWidget(label);
    for (const ActionDef &def : actions) {
        // Each button's handler captures its own copy of the action, as the list ends with this
        // function.
        const QJsonObject action = def.json;
        auto *b = new QPushButton(def.nameOr(QStringLiteral("操作")), card);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(kActionButtonStyle);
        connect(b, &QPushButton::clicked, this, [this, action] { runAction(action); });
        actionBar->addWidget(b);
    }
    actionBar->addStretch();
    cardBox->addLayout(actionBar);
}

void ModulePage::buildGrid(QLayout *pageBox)
{
    grid = new QTableView(this);
    // The model's columns follow listCols, so a column number means the same field here, in the
    // widths and in the output.
    rowsModel = new ModuleTableModel(listCols, grid);
    grid->setModel(rowsModel);
    grid->setObjectName(QStringLiteral("moduleGrid"));
    for (int i = 0; i < listCols.size(); ++i)
        grid->setColumnWidth(i, listCols.at(i).width);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(33);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The stretch argument belongs to the box layout, not to QLayout, so the caller must pass a
    // QVBoxLayout, as the constructor does. Stretch 1 gives the grid the spare height of the page.
    static_cast<QVBoxLayout *>(pageBox)->addWidget(grid, 1);

    // The index of the double click is not needed: the press has already made that row current,
    // and editRec() asks for the current row.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { editRec(); });
    // Enter and Delete act on the selected row only while the grid has the focus, so that they keep their
    // usual meaning in the search box.
    for (const QKeySequence &sequence : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt tells the main Return key from the keypad's Enter, so each gets a shortcut of its
        // own.
        auto *enter = new QShortcut(sequence, grid);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { editRec(); });
    }
    auto *remove = new QShortcut(QKeySequence(Qt::Key_Delete), grid);
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { delRec(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int i) { sortBy(i); });
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { showContextMenu(pos); });
}

void ModulePage::buildFooter(QLayout *pageBox)
{
    auto *footer = new QWidget(this);
    auto *footBox = new QHBoxLayout(footer);
    footBox->setContentsMargins(2, 0, 2, 0);
    sumLabel = new QLabel(footer);
    sumLabel->setObjectName(QStringLiteral("kpiLabel"));
    footBox->addWidget(sumLabel);
    // The totals end where the page size begins: "净额 ¥… 每页" would read as one phrase.
    footBox->addSpacing(16);
    footBox->addWidget(new QLabel(QStringLiteral("每页"), footer));
    auto *sizeBox = new QComboBox(footer);
    sizeBox->setObjectName(QStringLiteral("pageSizeBox"));
    sizeBox->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("100"), QStringLiteral("200")});
    // This must agree with the initial value of pageSize. The change signal is connected further
    // down, so setting the text here starts no refresh.
    sizeBox->setCurrentText(QStringLiteral("60"));
    sizeBox->setMaximumWidth(80);
    footBox->addWidget(sizeBox);
    footBox->addStretch();
    auto *first = new QPushButton(QStringLiteral("首页"), footer);
    auto *previous = new QPushButton(QStringLiteral("‹ 上一页"), footer);
    previous->setToolTip(QStringLiteral("上一页（PgUp）"));
    pageLabel = new QLabel(QStringLiteral("第 1 页"), footer);
    pageLabel->setObjectName(QStringLiteral("kpiLabel"));
    auto *next = new QPushButton(QStringLiteral("下一页 ›"), footer);
    auto *last = new QPushButton(QStringLiteral("末页"), footer);
    next->setToolTip(QStringLiteral("下一页（PgDn）"));
    auto *previousKey = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(previousKey, &QShortcut::activated, previous, &QPushButton::click);
    auto *nextKey = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(nextKey, &QShortcut::activated, next, &QPushButton::click);
    footBox->addWidget(first);
    footBox->addWidget(previous);
    footBox->addWidget(pageLabel);
    footBox->addWidget(next);
    footBox->addWidget(last);
    pageBox->addWidget(footer);

    connect(sizeBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // Text that is no number gives 0, and pageSize divides in showCount(), so it is held at 1
        // or more.
        pageSize = qMax(1, text.toInt());
        pageIndex = 0;
        refresh();
    });
    connect(first, &QPushButton::clicked, this, [this] {
        pageIndex = 0;
        refresh();
    });
    connect(previous, &QPushButton::clicked, this, [this] {
        if (pageIndex > 0) {
            --pageIndex;
            refresh();
        }
    });
    connect(next, &QPushButton::clicked, this, [this] {
        // A full page shown may be the last one: the next page waits for the count on its way.
        if (countPending) {
            // The click is remembered, not lost: the delivery of the figures in refresh() acts on
            // it. A refresh started before then clears it.
            nextPageWanted = true;
            return;
        }
        // True only when at least one row lies beyond the current page. On the second page of 60,
        // 121 rows allow a step (120 < 121) and 120 rows do not.
        if (pageSize * (pageIndex + 1) < totalCount) {
            ++pageIndex;
            refresh();
        }
    });
    connect(last, &QPushButton::clicked, this, [this] {
        // The last page waits for the count on its way.
        if (countPending) {
            lastPageWanted = true;
            return;
        }
        pageIndex = query.lastPage(totalCount);
        refresh();
    });
}

// Joins the captions of the searchable fields. A key that matches no field is left out, and a
// general word stands in when nothing remains.
QString ModulePage::searchHint() const
{
    QStringList names;
    const ModuleDef &def = moduleDefOf(module);
    for (const QJsonValue &key : searchFields(module)) {
        if (const FieldDef *field = def.field(S(key)))
            names.append(field->caption);
    }
    return names.isEmpty() ? QStringLiteral("关键词") : names.join(QStringLiteral(" / "));
}

// The query keeps its own copy of these choices, so the methods that read rows or conditions call
// this first. The sort order is not among them: sortBy() sets it in the query directly.
void ModulePage::applyChoices()
{
    query.setKeyword(filterBar->keyword());
    query.setStatus(filterBar->status());
    query.setCategory(filterBar->category());
    query.setPage(pageIndex, pageSize);
}

QString ModulePage::whereClause()
{
    applyChoices();
    return query.whereClause();
}

void ModulePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const QString left = hiddenStamp;
    // Cleared before the comparison, so that the next hide takes a fresh stamp. On the very first
    // show it is empty, and the rows the constructor read are not read again.
    hiddenStamp.clear();
    if (!left.isEmpty() && DB().isOpen() && dataStamp() != left)
        refresh();
}

void ModulePage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The first hide sets the stamp and a repeated one leaves it alone; otherwise a change made
    // between the two would go unnoticed.
    if (hiddenStamp.isEmpty() && DB().isOpen())
        hiddenStamp = dataStamp();
}

// Loads the page for the current choices. Callers set pageIndex and pageSize beforehand. When the
// search is slow this returns before the new rows are there, so code after a call must not count
// on them.
void ModulePage::refresh()
{
    applyChoices();
    // Makes the deliveries of earlier refreshes stale: they carry an older ticket and no longer
    // touch the screen.
    ++countTicket;
    lastPageWanted = false;
    nextPageWanted = false;
    countPending = query.searchTakesLong();
    if (!countPending) {
        // The count comes first because pageRows() takes it as an argument.
        const ModuleQuery::Figures now = query.figures();
        totalCount = now.count;
        showRows(query.pageRows(totalCount));
        showCount();
        sumLabel->setText(now.sumsText);
        sumLabel->setProperty("busy", false);
        return;
    }
    // A keyword on a large table takes long for the count and sums, and for the page too when it matches few
    // (or, through the trigram index, very many): the page, and the figures unless the same conditions gave
    // them since the last change, come from a worker thread; the rows shown stay until the new ones arrive.
    const QString key = query.countStatement() + QLatin1Char('\n') + dataStamp();
    // The key joins the count statement with the data stamp, so a change in either the conditions
    // or the data makes the stored figures unusable.
    const bool known = key == figures.key;
    if (known) {
        // With the count known, the next and last buttons work at once, even though the rows are
        // still on their way.
        countPending = false;
        totalCount = figures.count;
        showCount();
        sumLabel->setText(query.sumsTextOf(figures.sums));
        sumLabel->setProperty("busy", false);
    } else {
        // An ellipsis stands in for the unknown numbers, and the busy property marks the labels
        // until the figures arrive.
        countBadge->setText(QStringLiteral("共 … 条记录"));
        countBadge->setProperty("busy", true);
        pageLabel->setText(QStringLiteral("第 %1 / … 页").arg(pageIndex + 1));
        sumLabel->setText(QStringLiteral("…"));
        sumLabel->setProperty("busy", true);
    }
    pageArrived = false;
    bool reversed = false;
    // The newest rows first: a keyword many rows hold fills the page there at once.
    const QString newest = query.newestPageStatement();
    QStringList statements;
    if (!newest.isEmpty())
        statements.append(newest);
    // The deliveries are told apart by their place in the list. With a newest-first statement the
    // order is newest 0, page 1, figures 2, so pageAt is 1. Without it the page is 0 and the
    // figures, if asked for, are 1. A new statement must keep this order.
    const int pageAt = int(statements.size());
    // -1 is passed while the count is not known. The statement may fetch its rows in the opposite
    // order and says so through reversed; the delivery then turns them round.
    statements.append(query.pageStatement(known ? totalCount : -1, &reversed));
    if (!known)
        statements.append(query.figuresStatement());
    // The delivery gets copies of these values, because the members may have changed by the time
    // it runs.
    const int ticket = countTicket;
    const int sumCount = int(query.sumStatements().size());
    const int wanted = pageSize;
    // Queued: each delivery is an event of the page's own, taken after whatever the page is doing then.
    connect(
        readInBackground(statements), &BackgroundReader::rowsRead, this,
        [this, ticket, key, reversed, sumCount, pageAt, wanted](int index, const QList<QJsonObject> &found) {
            // An empty delivery gives an empty object here, without "n". The stored figures then
            // keep their old key, and the comparison further down notices it.
            if (index == pageAt + 1 && found.value(0).contains(QStringLiteral("n"))) {
                // Whichever refresh asked, the figures hold for these conditions until the data changes.
                const QJsonObject row = found.value(0);
                figures.key = key;
                figures.count = int(row.value(QStringLiteral("n")).toDouble());
                figures.sums.clear();
                for (int i = 0; i < sumCount; ++i) {
                    const QJsonValue value = row.value(QStringLiteral("s%1").arg(i));
                    // 17 significant digits carry a double through text without loss: 0.1 becomes
                    // 0.10000000000000001 and reads back as the same number. A sum that arrives as
                    // text is kept as it is, and a null or missing one counts as 0.
                    figures.sums.append(value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
                                                         : (value.isString() ? value.toString() : QStringLiteral("0")));
                }
            }
            // Placed after the figures are stored and before anything is shown. If ticket 4
            // delivers once refresh 5 has begun, its figures are kept for reuse, but rows, labels
            // and flags stay with refresh 5.
            if (ticket != countTicket)
                return;
            if (index < pageAt) {
                // Only a full page is taken from the newest rows. With 60 wanted, 60 found are
                // shown at once, while 12 are passed over and the page statement that follows
                // supplies the rows.
                if (found.size() >= wanted) {
                    showRows(found);
                    pageArrived = true;
                }
                return;
            }
            if (index == pageAt) {
                // The newest rows have already filled the page, so this second reading of it is
                // dropped.
                if (pageArrived)
                    return;
                QList<QJsonObject> rows = found;
                if (reversed)
                    std::reverse(rows.begin(), rows.end());
                showRows(rows);
                pageArrived = true;
                return;
            }
            // From here on the count is settled, either from the stored figures or by reading it
            // now, so the paging buttons need not wait any longer.
            countPending = false;
            if (figures.key != key) {
                // A reader that could not run (the file busy) leaves the work to this thread.
                totalCount = query.count();
                showRows(query.pageRows(totalCount));
                pageArrived = true;
                sumLabel->setText(query.sumsText());
            } else {
                totalCount = figures.count;
                sumLabel->setText(query.sumsTextOf(figures.sums));
            }
            showCount();
            sumLabel->setProperty("busy", false);
            // Carries out a click made while the count was missing; the last page wins if both
            // were asked for. The nested refresh() clears both flags, so a click is served once,
            // and it can reuse the figures just stored. Next moves only if a further page exists:
            // 60 rows at 60 a page leave the user on the first.
            if (lastPageWanted) {
                pageIndex = query.lastPage(totalCount);
                refresh();
            } else if (nextPageWanted && pageSize * (pageIndex + 1) < totalCount) {
                ++pageIndex;
                refresh();
            }
        },
        Qt::QueuedConnection);
}

void ModulePage::showRows(const QList<QJsonObject> &rows)
{
    // The current cell stays where it was when the rows are refilled.
    const QModelIndex current = grid->currentIndex();
    rowsModel->setRows(rows);
    // The place is restored by row number, not by record. After a reload the same row may hold
    // another record, and selectedId() then gives that one. If the new page is shorter than the
    // old row number, nothing is restored.
    if (current.isValid() && current.row() < rowsModel->rowCount())
        grid->setCurrentIndex(rowsModel->index(current.row(), current.column()));
}

void ModulePage::showCount()
{
    countBadge->setText(QStringLiteral("共 %1 条记录").arg(totalCount));
    countBadge->setProperty("busy", false);
    // Rounds up in whole numbers: at 60 a page, 120 rows give 119 / 60 + 1 = 2 pages and 121 give
    // 120 / 60 + 1 = 3. An empty list still counts as one page, so the label reads 1 / 1.
    const int pages = totalCount < 1 ? 1 : (totalCount - 1) / pageSize + 1;
    pageLabel->setText(QStringLiteral("第 %1 / %2 页").arg(pageIndex + 1).arg(pages));
}

void ModulePage::sortBy(int column)
{
    // When the query answers false, the page and its rows stay as they are.
    if (!query.sortByListColumn(column))
        return;
    pageIndex = 0;
    refresh();
}

QStringList ModulePage::headers() const
{
    return rowsModel->headers();
}

// Holds the whole result in memory as text, with the cells of each row in the order of listCols.
// Printing and export use outputSource() instead.
QList<QStringList> ModulePage::allRows()
{
    applyChoices();
    const QList<QJsonObject> rows = query.allRows();
    QList<QStringList> table;
    table.reserve(rows.size());
    for (const QJsonObject &row : rows)
        table.append(ModuleTableModel::rowTexts(row, listCols));
    return table;
}

// Gives 0 when no row is current; the record commands treat an id of 0 or less as no selection.
int ModulePage::selectedId() const
{
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? rowsModel->idAt(current.row()) : 0;
}

void ModulePage::showContextMenu(const QPoint &pos)
{
    QMenu menu(this);
    QAction *edit = menu.addAction(QStringLiteral("编辑选中记录"));
    QAction *remove = menu.addAction(QStringLiteral("删除选中记录"));
    menu.addSeparator();
    QAction *copy = menu.addAction(QStringLiteral("复制本行关键信息"));
    QAction *exportAll = menu.addAction(QStringLiteral("导出全部数据"));
    // The position arrives in the viewport's coordinates, so the viewport maps it to the screen. A
    // menu closed without a choice returns null, which matches none of the branches.
    QAction *chosen = menu.exec(grid->viewport()->mapToGlobal(pos));
    if (chosen == edit)
        editRec();
    else if (chosen == remove)
        delRec();
    else if (chosen == copy)
        copyRowSummary();
    else if (chosen == exportAll)
        exportData();
}

void ModulePage::copyRowSummary()
{
    const int id = selectedId();
    if (id <= 0)
        return;
    // The record is loaded again by its id, so the text comes from the stored record and not from
    // the grid's cells. The result reads like "caption: value  |  caption: value". Without a
    // selection the clipboard is left alone.
    const QJsonObject record = loadRecord(module, id);
    QStringList parts;
    for (const FieldDef &field : listCols)
        parts.append(QStringLiteral("%1: %2").arg(field.named ? field.caption : QString(), recVal(record, field)));
    QApplication::clipboard()->setText(parts.join(QStringLiteral("  |  ")));
}

void ModulePage::openNewRecordForm()
{
    // Id 0 stands for a record that does not exist yet, here and in the form. The append-only
    // reason comes first; the hand-writing rule is asked only if there is none, so the user sees a
    // single message.
    const QString appendOnly = appendOnlyRefusal(module, 0);
    const QString refusal = !appendOnly.isEmpty() ? appendOnly : handWriteRefusal(module, 0);
    if (!refusal.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不能新增"), refusal, this);
        return;
    }
    FormDialog form(module, 0, this);
    if (form.exec() == QDialog::Accepted) {
        // After a new record the list starts again at the first page; a cancelled form leaves it
        // untouched.
        pageIndex = 0;
        refresh();
    }
}

void ModulePage::editRec()
{
    const int id = selectedId();
    if (id <= 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中一条记录"), this);
        return;
    }
    FormDialog form(module, id, this);
    // Reloads only after the form was accepted, and stays on the same page.
    if (form.exec() == QDialog::Accepted)
        refresh();
}

void ModulePage::delRec()
{
    const int id = selectedId();
    if (id <= 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中一条记录"), this);
        return;
    }
    // Nobody is asked to confirm what their role may not do.
    const QString byHand = handWriteRefusal(module, id);
    if (!byHand.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不能删除"), byHand, this);
        return;
    }
    // Asked before the question too; the deletion checks the account again.
    if (!requireAdmin(QStringLiteral("仅管理员可执行删除操作"), this))
        return;
    NiceDialog question(NiceDialog::Question, QStringLiteral("确认删除"),
                        QStringLiteral("确定要删除选中的这条记录吗？删除后不可恢复。"), this);
    if (question.exec() != QDialog::Accepted)
        return;
    // The deletion is given a label made of the module's name and the id, ending in " #17" for
    // record 17. If showOutcome() answers false, the list is not reloaded.
    if (!showOutcome(deleteRecordLogged(module, id, moduleName(QString()) + QStringLiteral(" #") + QString::number(id)),
                     this))
        return;
    refresh();
}

void ModulePage::runAction(const QJsonObject &action)
{
    // The selection is not checked here: without a current row the runner gets 0. The reload
    // follows from the runner's changed signal, connected in the constructor.
    actions->run(action, selectedId());
}

void ModulePage::importCsv()
{
    // The refusals are settled before a file is asked for, so nobody picks a file for an import
    // they may not run.
    const QString appendOnly = appendOnlyRefusal(module, 0);
    const QString refusal = !appendOnly.isEmpty() ? appendOnly : handWriteRefusal(module, 0);
    if (!refusal.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不能导入"), refusal, this);
        return;
    }
    // Modules with an opening ledger need an administrator for an import, on top of the rules
    // above.
    if (hasOpeningLedger(module) && !requireAdmin(importAdminRefusal(module), this))
        return;
    const QString path = chooseOpenFile(this, QStringLiteral("导入CSV数据"), QString(),
                                        QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"));
    if (path.isEmpty())
        return;
    const CsvImportResult result = runImport(path);
    using Status = CsvImportResult::Status;
    // Done alone leaves the switch and goes on to the summary and the reload. A new status needs
    // its own return here, or it would be reported as a finished import.
    switch (result.status) {
    case Status::Unreadable:
        niceMsg(NiceDialog::Warning, QStringLiteral("导入失败"), QStringLiteral("无法读取文件"), this);
        return;
    case Status::NoDataLines:
        niceMsg(NiceDialog::Warning, QStringLiteral("导入失败"), QStringLiteral("文件没有数据行"), this);
        return;
    case Status::NotText:
        niceMsg(NiceDialog::Warning, QStringLiteral("导入失败"), QStringLiteral("文件不是文本格式的 CSV"), this);
        return;
    case Status::Cancelled:
        niceMsg(NiceDialog::Info, QStringLiteral("导入已取消"), QStringLiteral("未导入任何记录。"), this);
        return;
    case Status::Failed:
        niceMsg(NiceDialog::Warning, QStringLiteral("导入失败"), result.error, this);
        return;
    case Status::Done:
        break;
    }
    niceMsg(NiceDialog::Info, QStringLiteral("导入完成"), importSummary(result), this);
    refresh();
}

CsvImportResult ModulePage::runImport(const QString &path)
{
    // Large files take a while: the shared progress display, which can cancel the whole run.
    const WorkProgress progress =
        startProgress(QStringLiteral("导入CSV数据"), QStringLiteral("正在导入数据..."), true, this, true);
    // Without a worker the import runs on this thread, and the progress callback is handed to it
    // directly.
    if (!csvImportRunsOnWorker())
        return importCsvFile(module, path, progress);
    // The worker writes and commits; the window keeps answering and only shows how far it got. The dialog is
    // modal and the import button off, so nothing here writes meanwhile.
    const std::shared_ptr<CsvImportRun> run = startCsvImport(module, path);
    importButton->setEnabled(false);
    QEventLoop waiting;
    QTimer tick;
    tick.setInterval(20);
    // Looks at the worker's state every 20 ms. A cancel only raises a flag: the loop keeps waiting
    // until the worker reports finished, so the result is not read while the run is still going.
    // The captured references stay valid because exec() returns before these locals end.
    connect(&tick, &QTimer::timeout, &waiting, [&] {
        if (run->finished) {
            waiting.quit();
            return;
        }
        if (!progress(run->done, run->total))
            run->cancel = true;
    });
    tick.start();
    waiting.exec();
    importButton->setEnabled(true);
    return run->result;
}

TableSource ModulePage::outputSource()
{
    applyChoices();
    // The source is used after this function has returned, so the field types are copied into its
    // callback. The column number picks the type, which requires the source's columns to follow
    // listCols.
    QList<FieldType> types;
    for (const FieldDef &field : listCols)
        types.append(field.type);
    return query.listRowsSource(
        [types](int column, const QString &text) { return fieldDisplayText(types.at(column), text); });
}

void ModulePage::exportData()
{
    // Read from the database while the file is written, never all at once.
    const TableSource rows = outputSource();
    // The row count is asked before any layout work, so an empty list ends with a message and
    // writes no file.
    if (rows.rows == 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("没有可导出的数据"), this);
        return;
    }
    // Kinds and widths get one entry per list column, in the order of headers(). The widths are
    // those the grid has now, including what the user dragged.
    SheetLayout layout;
    layout.titleLines = {moduleName(QString())};
    for (int c = 0; c < listCols.size(); ++c) {
        layout.kinds.append(sheetKindOf(listCols.at(c).type));
        layout.widths.append(grid->columnWidth(c));
    }
    exportTable(headers(), rows, moduleName(QStringLiteral("数据")), layout, this, moduleName(QString()));
}

void ModulePage::printData()
{
    const TableSource rows = outputSource();
    if (rows.rows == 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("没有可打印的数据"), this);
        return;
    }
    // The print is noted only if printTableFrom() answers true.
    if (printTableFrom(headers(), rows, moduleName(QStringLiteral("数据报表")), this))
        notePrinted(moduleName(QString()));
}
