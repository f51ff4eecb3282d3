/*
 * Places the room board and a panel of unpaid bills side by side in a scroll area and keeps the
 * two in step. reload() refreshes the board first and the bills after it, because loadBills()
 * takes the ids of the unpaid orders from the views the board has just read. A timer compares the
 * data stamp with the one remembered at the last load and reads the bills again when they differ.
 * Activating a bill leads back to the board, which focuses the room's tile and opens its menu.
 */
#include "ui/desk/deskpage.h"

#include "engine/base/datastamp.h"
#include "engine/base/sql.h"
#include "ui/desk/roomboard.h"
#include "ui/widgets/roomtile.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

DeskPage::DeskPage(const QJsonObject &boardConfig, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deskPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#F2F5F9;border:none;}"));
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 10, 12, 10);
    roomBoard = new RoomBoard(boardConfig, body);
    // buildBillPanel() also creates the table and the hint that loadBills() fills, so it has to
    // run before the first reload() below.
    roomBoard->addSidePanel(buildBillPanel());
    column->addWidget(roomBoard, 1);
    scroll->setWidget(body);

    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on this page or a widget inside it, and leaves other pages
    // alone.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { reload(); });
    // The bills follow the board: whatever changed the rooms changed them too.
    auto *watch = new QTimer(this);
    watch->setInterval(2000);
    connect(watch, &QTimer::timeout, this, [this] {
        // A hidden page skips the query; showEvent() reads everything again when it comes back.
        if (isVisible() && dataStamp() != lastMark)
            loadBills();
    });
    watch->start();
    reload();
}

QWidget *DeskPage::buildBillPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("openBills"));
    panel->setFixedWidth(204);
    panel->setStyleSheet(QStringLiteral("#openBills{background:#F6F8FC;border:1px solid #E4EAF3;border-radius:8px;}"));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(10, 8, 10, 8);
    box->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("今日未结账单"), panel);
    title->setObjectName(QStringLiteral("sectionTitle"));
    box->addWidget(title);
    billHint = new QLabel(panel);
    billHint->setObjectName(QStringLiteral("hint"));
    billHint->setWordWrap(true);
    box->addWidget(billHint);
    bills = new QTableWidget(0, 3, panel);
    bills->setObjectName(QStringLiteral("openBillTable"));
    bills->setHorizontalHeaderLabels({QStringLiteral("包间"), QStringLiteral("客户"), QStringLiteral("待收")});
    bills->verticalHeader()->hide();
    bills->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    bills->setSelectionBehavior(QAbstractItemView::SelectRows);
    bills->setSelectionMode(QAbstractItemView::SingleSelection);
    bills->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bills->setMinimumHeight(160);
    box->addWidget(bills, 1);
    connect(bills, &QTableWidget::cellActivated, this, [this](int row, int) { openBillRoom(row); });
    return panel;
}

void DeskPage::reload()
{
    roomBoard->reload();
    loadBills();
}

void DeskPage::loadBills()
{
    QList<int> waiting;
    for (const RoomView &view : roomBoard->roomViews()) {
        if (view.unpaid())
            waiting << view.orderId;
    }
    // The rows are kept in table order, so a table row number is also an index into this list for
    // openBillRoom().
    rows = openBillsOfDay(waiting);
    lastMark = dataStamp();
    bills->setRowCount(int(rows.size()));
    double owed = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const OpenBillRow &bill = rows.at(i);
        owed += bill.due();
        const QStringList cells{bill.room.isEmpty() ? QStringLiteral("—") : bill.room, bill.member,
                                numText(bill.due())};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setToolTip(QStringLiteral("%1 · %2 · 金额 ¥%3").arg(bill.no, bill.status, numText(bill.amount)));
            if (c == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            bills->setItem(i, c, item);
        }
    }
    billHint->setText(
        rows.isEmpty()
            ? QStringLiteral("没有待结账的单据")
            : QStringLiteral("%1 单 · 待收 ¥%2 · 回车打开包间操作").arg(QString::number(rows.size()), numText(owed)));
}

void DeskPage::openBillRoom(int row)
{
    // A bill with no room, shown as —, or with a room that has no tile on the board finds no tile
    // below, and nothing opens.
    if (row < 0 || row >= rows.size())
        return;
    const int tile = roomBoard->tileOfRoom(rows.at(row).room);
    if (tile < 0)
        return;
    roomBoard->focusTile(tile);
    roomBoard->openMenu(tile);
}

void DeskPage::focusBoard()
{
    const QList<RoomTile *> tiles = roomBoard->tileList();
    // Tile 0 is the fallback when no clock has run out; on an empty board focusTile() refuses it.
    int at = 0;
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles.at(i)->phase() != RoomTile::Running && !tiles.at(i)->countdownText().isEmpty()) {
            at = i;
            break;
        }
    }
    roomBoard->focusTile(at);
}

void DeskPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The reload comes before the focus is set, since it may replace the tiles. Focus already
    // inside the page stays put, so returning does not pull the user away from a bill.
    reload();
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        focusBoard();
}
