/*
 * Shows one member's header and four paged tables, and sells a card from the same window. The
 * constructor builds the tabs from the pages list and reads just the first; the others are read
 * when they are first shown. All table reading goes through showPage, which fetches one page of
 * rows, fills the table and sets the pager. After a sale the header and the tabs already read are
 * loaded again, and then changed() tells the listeners.
 */
#include "ui/widgets/memberpagedialog.h"

#include "engine/base/sql.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/sellcarddialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

MemberPageDialog::MemberPageDialog(int memberId, QWidget *parent) : QDialog(parent), member(memberId)
{
    setObjectName(QStringLiteral("memberPage"));
    resize(1100, 640);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    header = new QLabel(this);
    header->setObjectName(QStringLiteral("memberHeader"));
    header->setTextFormat(Qt::RichText);
    top->addWidget(header, 1);
    auto *sell = new QPushButton(QStringLiteral("售卡"), this);
    sell->setObjectName(QStringLiteral("memberSellCard"));
    sell->setAutoDefault(false);
    connect(sell, &QPushButton::clicked, this, [this] { sellCard(); });
    top->addWidget(sell);
    layout->addLayout(top);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("memberTabs"));
    // The order here is the order of the tabs: the currentChanged handler uses the tab's index
    // directly as an index into pages, so both must be filled in the same sequence.
    for (MemberTab kind : {MemberTab::Ledger, MemberTab::Bills, MemberTab::Cards, MemberTab::Points})
        pages << Tab{kind};
    for (Tab &tab : pages)
        tabs->addTab(buildTab(tab), memberTabTitle(tab.kind));
    // A tab reads its rows the first time it is shown.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) {
        // Connected after the tabs were added, so the signal that addTab sends for the first tab
        // is not seen here. The loaded flag keeps a tab on its current page when the user comes
        // back to it.
        if (i >= 0 && i < pages.size() && !pages.at(i).loaded)
            showPage(pages.at(i).kind, 0);
    });
    layout->addWidget(tabs, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    refreshHeader();
    // The first tab is already current and sends no further signal, so its rows are read
    // explicitly.
    showPage(MemberTab::Ledger, 0);
}

// Fills the widget pointers of the given list entry and returns the page for the tab widget. The
// table stays empty until showPage runs for this kind.
QWidget *MemberPageDialog::buildTab(Tab &tab)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    tab.table = new QTableWidget(box);
    tab.table->setObjectName(QStringLiteral("memberTable_") + memberTabTitle(tab.kind));
    tab.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tab.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    tab.table->verticalHeader()->hide();
    tab.table->setWordWrap(true);
    layout->addWidget(tab.table, 1);
    auto *bar = new QHBoxLayout;
    tab.pager = new QLabel(box);
    tab.previous = new QPushButton(QStringLiteral("上一页"), box);
    tab.next = new QPushButton(QStringLiteral("下一页"), box);
    tab.previous->setAutoDefault(false);
    tab.next->setAutoDefault(false);
    // The buttons keep the kind, not the Tab reference, and ask for the current page at each
    // click, so they don't depend on where the entry lies in the list.
    const MemberTab kind = tab.kind;
    connect(tab.previous, &QPushButton::clicked, this, [this, kind] { showPage(kind, page(kind) - 1); });
    connect(tab.next, &QPushButton::clicked, this, [this, kind] { showPage(kind, page(kind) + 1); });
    bar->addWidget(tab.pager);
    bar->addStretch();
    bar->addWidget(tab.previous);
    bar->addWidget(tab.next);
    layout->addLayout(bar);
    return box;
}

QTableWidget *MemberPageDialog::table(MemberTab kind) const
{
    for (const Tab &tab : pages) {
        if (tab.kind == kind)
            return tab.table;
    }
    return nullptr;
}

int MemberPageDialog::page(MemberTab kind) const
{
    for (const Tab &tab : pages) {
        if (tab.kind == kind)
            return tab.page;
    }
    return 0;
}

// Reads one page of the given tab and shows it. A negative page counts as 0, and a page past the
// end is replaced by the last one.
void MemberPageDialog::showPage(MemberTab kind, int wanted)
{
    for (Tab &tab : pages) {
        if (tab.kind != kind)
            continue;
        // Page 2 skips 2 * 50 = 100 rows and reads at most the next 50.
        const MemberRows rows = memberRows(member, kind, qMax(0, wanted) * kPageRows, kPageRows);
        // Pages count from 0: 100 rows give 99 / 50 = 1, so two pages, and 101 rows give 100 / 50
        // = 2, so three. Without rows the last page is 0.
        const int last = qMax(0, (rows.total - 1) / kPageRows);
        // A page past the end (rows gone meanwhile) shows the last one.
        if (wanted > last && rows.total > 0) {
            // The rows just read lie past the end, so the last page needs a read of its own.
            showPage(kind, last);
            return;
        }
        tab.page = qBound(0, wanted, last);
        tab.total = rows.total;
        tab.loaded = true;
        // clear() also removes the header labels, so they are set again below, once the column
        // count fits the new rows.
        tab.table->clear();
        tab.table->setColumnCount(int(rows.columns.size()));
        tab.table->setHorizontalHeaderLabels(rows.columns);
        tab.table->setRowCount(int(rows.rows.size()));
        for (int r = 0; r < rows.rows.size(); ++r) {
            for (int c = 0; c < rows.rows.at(r).size(); ++c)
                tab.table->setItem(r, c, new QTableWidgetItem(rows.rows.at(r).at(c)));
        }
        tab.table->resizeColumnsToContents();
        tab.table->horizontalHeader()->setStretchLastSection(true);
        tab.pager->setText(
            rows.total == 0 ? QStringLiteral("暂无记录")
                            : QStringLiteral("第 %1/%2 页 · 共 %3 条").arg(tab.page + 1).arg(last + 1).arg(rows.total));
        tab.previous->setEnabled(tab.page > 0);
        tab.next->setEnabled(tab.page < last);
    }
}

void MemberPageDialog::refreshHeader()
{
    const MemberSummary m = memberSummary(member);
    setWindowTitle(QStringLiteral("会员主页 · ") + m.name);
    // Green is for the status 正常 alone; every other text, an empty one included, shows red.
    const QString statusColor =
        m.status == QStringLiteral("正常") ? QStringLiteral("#2E7D32") : QStringLiteral("#C62828");
    // The label renders rich text, so the member's texts are escaped. All values go into a single
    // arg() call: a "%2" inside a name is then left as it is and not taken for a placeholder.
    header->setText(QStringLiteral("<span style='font-size:16pt;font-weight:bold'>%1</span>　%2　卡号 %3<br>"
                                   "等级 <b>%4</b>　余额 <b>%5</b>　积分 <b>%6</b>　状态 <b style='color:%7'>%8</b>")
                        .arg(m.name.toHtmlEscaped(), m.phone.toHtmlEscaped(), m.cardNo.toHtmlEscaped(),
                             m.level.toHtmlEscaped(), yuanText(m.balance), numText(m.points), statusColor,
                             m.status.toHtmlEscaped()));
}

void MemberPageDialog::reloadAll()
{
    refreshHeader();
    // Tabs not yet shown are skipped, since they read fresh rows when first opened. The others
    // stay on their page, or move to the last one if it no longer exists.
    for (Tab &tab : pages) {
        if (tab.loaded)
            showPage(tab.kind, tab.page);
    }
}

void MemberPageDialog::sellCard()
{
    // Asked before the sale dialog opens, so a refused sale costs the user no input.
    const QString refusal = cardSalePrecheck(member);
    if (!refusal.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("无法执行"), refusal, this);
        return;
    }
    SellCardDialog dialog(member, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    niceMsg(NiceDialog::Info, QStringLiteral("操作成功"), dialog.result().text, this);
    // This window is up to date before changed() reaches the listeners. A cancelled sale returns
    // earlier and sends nothing.
    reloadAll();
    emit changed();
}
