/*
 * Shows the rooms as a grid of tiles with the technician queue beside it, and runs the commands of
 * a tile's menu. reload() reads the rooms into views, updates or rebuilds the tiles, refills the
 * queue and remembers the data stamp that poll() compares later. tiles and views run in parallel,
 * so one index names a room in both. A click or key opens the menu built by actionsFor(), and the
 * chosen text goes to runAction(), which asks, calls the engine and reloads. Engine calls answer
 * with a refusal text, empty on success, which report() turns into a message and a bool.
 */
#include "ui/desk/roomboard.h"

#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/desk/actions.h"
#include "engine/desk/clockcheck.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/memberstanding.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "ui/desk/clockdialogs.h"
#include "ui/desk/linedialogs.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/checkoutsummary.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/receiptprint.h"
#include "ui/widgets/roomtile.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Brings the bill operations to the same convention as the plain clock calls: an empty text means
// done, so report() can take either.
QString outcomeText(const BillOutcome &outcome)
{
    return outcome.ok() ? QString() : outcome.text;
}

const QString kSmallButton =
    QStringLiteral("QPushButton{padding:0px;font-size:8pt;color:#3A4A63;background:#FFFFFF;border:1px solid #D5DEEA;"
                   "border-radius:4px;}QPushButton:hover{border-color:#9AA8BD;}");

QLabel *newLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QLabel *chip(const QString &background, const QString &foreground, const QString &text, QWidget *parent)
{
    QLabel *label =
        newLabel(QStringLiteral("  ●  ") + text + QStringLiteral("  "), QStringLiteral("legendChip"), parent);
    label->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:5px;padding:3px 10px;font-size:9pt;")
                             .arg(background, foreground));
    return label;
}

// A running clock comes before an unpaid bill: a room with both shows the clock. A room with
// neither gets an empty face, which also replaces what its tile showed before.
RoomTile::Clock faceOf(const RoomView &view)
{
    RoomTile::Clock face;
    if (view.busy()) {
        face.member = view.member;
        face.service = view.service;
        face.techs = view.techs().join(QStringLiteral("、"));
        face.planEnd = view.nextEnd();
    } else if (view.unpaid()) {
        face.note = QStringLiteral("待结账 ¥%1 · %2").arg(numText(view.amount), view.member);
    }
    return face;
}

// The choices come from the order module's own pay_type field; the three fixed ones serve when it
// has no such field.
QStringList payTypes(const ClockSetup &setup)
{
    if (const FieldDef *field = moduleDefOf(setup.orders).field(QStringLiteral("pay_type")))
        return field->opts;
    return {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝")};
}

} // namespace

RoomBoard::RoomBoard(const QJsonObject &boardConfig, QWidget *parent) : QFrame(parent), config(boardConfig)
{
    setObjectName(QStringLiteral("card"));
    const RoomBoardDef board = readRoomBoard(config);
    label = board.label;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(10);
    // The counts beside the title, so the legend's row stays narrow enough for a small screen.
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(newLabel(board.title, QStringLiteral("cardTitle"), this));
    titleRow->addStretch();
    hint = newLabel(QString(), QStringLiteral("hint"), this);
    titleRow->addWidget(hint);
    box->addLayout(titleRow);

    // The legend wraps onto a second line on a narrow page, as the tiles do.
    auto *legendHolder = new QWidget(this);
    legend = new QGridLayout(legendHolder);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(6);
    // The legend's width hint is ignored, so it cannot force the page wider. The resize events
    // caught by the filter then decide how many chips go on a line.
    legendHolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    legendHolder->installEventFilter(this);
    chips = {
        chip(THEME(), QStringLiteral("#FFFFFF"), QStringLiteral("亮色 · 使用中"), legendHolder),
        chip(QStringLiteral("#E9EEF5"), QStringLiteral("#3B4A63"), QStringLiteral("灰色 · 空闲/清洁中"), legendHolder),
        chip(QStringLiteral("#2C3A52"), QStringLiteral("#E6EDF7"), QStringLiteral("暗色 · 预订/维修"), legendHolder),
        chip(QStringLiteral("#F59E0B"), QStringLiteral("#FFFFFF"), QStringLiteral("琥珀 · 到钟"), legendHolder),
        chip(QStringLiteral("#DC2626"), QStringLiteral("#FFFFFF"), QStringLiteral("红色 · 超时"), legendHolder)};
    // Starts with all the chips on one line; the first resize wraps them if the width is too
    // small.
    placeChips(int(chips.size()));
    box->addWidget(legendHolder);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    auto *tilesHolder = new QWidget(this);
    grid = new QGridLayout(tilesHolder);
    grid->setSpacing(10);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setAlignment(Qt::AlignTop);
    // The width is the board's to give; the tiles wrap into fewer columns rather than widen the page.
    tilesHolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tilesHolder->installEventFilter(this);
    body->addWidget(tilesHolder, 1);

    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("queueStrip"));
    strip->setFixedWidth(204);
    strip->setStyleSheet(QStringLiteral("#queueStrip{background:#F6F8FC;border:1px solid #E4EAF3;border-radius:8px;}"));
    auto *stripBox = new QVBoxLayout(strip);
    stripBox->setContentsMargins(10, 8, 10, 8);
    stripBox->setSpacing(4);
    stripBox->addWidget(newLabel(QStringLiteral("技师轮牌"), QStringLiteral("sectionTitle"), strip));
    queueHint = newLabel(QString(), QStringLiteral("hint"), strip);
    queueHint->setWordWrap(true);
    stripBox->addWidget(queueHint);
    queueBox = new QVBoxLayout;
    queueBox->setSpacing(2);
    stripBox->addLayout(queueBox);
    stripBox->addStretch();
    // The strip is hidden when the queue is switched off. It is still built, because loadQueue()
    // fills it without checking.
    strip->setVisible(clockSetup().queue);
    side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(strip);
    // This closing stretch keeps the panels at the top; addSidePanel() relies on it being the last
    // item.
    side->addStretch();
    body->addLayout(side);
    box->addLayout(body);

    // The countdown moves every second from the times already read; nothing is queried for it.
    tick.setInterval(1000);
    connect(&tick, &QTimer::timeout, this, [this] {
        const QDateTime now = nowTime();
        for (RoomTile *tile : std::as_const(tiles))
            tile->setNow(now);
    });
    tick.start();
    watch.setInterval(2000);
    // A hidden board is left as it is. Its stamp stays old, so the first poll after it is shown
    // again still sees the change.
    connect(&watch, &QTimer::timeout, this, [this] {
        if (isVisible())
            poll();
    });
    watch.start();
    // On a server, another terminal's change is shown as soon as the server tells of it.
    connect(DataEvents::instance(), &DataEvents::serverChanged, this, [this] {
        if (isVisible())
            poll();
    });
}

// Comparing stamps spares a full read of rooms and queue when nothing has changed. Both the timer
// and the server's notice come through here, and whichever is second finds the stamp already up to
// date.
void RoomBoard::poll()
{
    if (dataStamp() != lastMark)
        reload();
}

void RoomBoard::reload()
{
    const QList<RoomView> fresh = loadBoard();
    // The tiles are reused when the same room ids come back in the same order, which keeps the
    // keyboard focus and avoids flicker. A room added, removed or moved makes the comparison fail
    // and the tiles are built anew. The comparison needs the old views, so they are replaced after
    // it.
    bool sameRooms = fresh.size() == views.size() && fresh.size() == tiles.size();
    for (int i = 0; sameRooms && i < fresh.size(); ++i)
        sameRooms = fresh.at(i).id == views.at(i).id;
    views = fresh;
    if (sameRooms) {
        for (int i = 0; i < views.size(); ++i) {
            const RoomView &v = views.at(i);
            tiles.at(i)->setRoom(v.name, v.status, v.roomType, RoomTile::stateOf(v.status));
            tiles.at(i)->setClock(faceOf(v));
        }
    } else {
        rebuildTiles();
    }
    // The tile state is the index into this array, so the states must stay within 0 to 2; a
    // further state needs a larger array.
    int counts[3] = {0, 0, 0};
    for (const RoomView &v : std::as_const(views))
        ++counts[RoomTile::stateOf(v.status)];
    hint->setText(QStringLiteral("共 %1 个%2　使用中 %3　空闲/清洁 %4　预订/维修 %5")
                      .arg(QString::number(views.size()), label, QString::number(counts[RoomTile::InUse]),
                           QString::number(counts[RoomTile::Free]), QString::number(counts[RoomTile::Other])));
    loadQueue();
    // Remembers the stamp of what is now on screen; without this, the next poll would reload
    // again.
    lastMark = dataStamp();
}

// Replaces the tiles after the set of rooms has changed. The old ones are hidden at once and
// deleted later, because this can run from inside a tile's own click handler, where a direct
// delete would destroy the object still in use.
void RoomBoard::rebuildTiles()
{
    for (RoomTile *tile : std::as_const(tiles)) {
        grid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    tiles.clear();
    grid->invalidate();
    QWidget *holder = grid->parentWidget();
    for (int i = 0; i < views.size(); ++i) {
        const RoomView &v = views.at(i);
        auto *tile = new RoomTile(v.name, v.status, v.roomType, RoomTile::stateOf(v.status), holder);
        tile->setObjectName(QStringLiteral("roomTile"));
        tile->setClock(faceOf(v));
        // The index is captured by value. It stays right because a change in the rooms or their
        // order builds new tiles with new handlers.
        tile->setOnClick([this, i] { openMenu(i); });
        // Lets the arrow keys pressed on a tile reach eventFilter().
        tile->installEventFilter(this);
        tiles.append(tile);
    }
    placeTiles();
}

// Lays the existing tiles out again row by row. With 4 columns tile 6 goes to row 6 / 4 = 1,
// column 6 % 4 = 2. They are taken out of the grid first, so that none keeps its former cell.
void RoomBoard::placeTiles()
{
    for (RoomTile *tile : std::as_const(tiles))
        grid->removeWidget(tile);
    for (int i = 0; i < tiles.size(); ++i)
        grid->addWidget(tiles.at(i), i / columns, i % columns);
}

void RoomBoard::placeChips(int perRow)
{
    for (QWidget *c : std::as_const(chips))
        legend->removeWidget(c);
    for (int i = 0; i < chips.size(); ++i)
        legend->addWidget(chips.at(i), i / perRow, i % perRow);
    // The stretch sits in the column after the last one a chip can take, since perRow never
    // exceeds the number of chips. It absorbs the spare width and keeps the chips to the left.
    legend->setColumnStretch(int(chips.size()), 1);
    chipsPerRow = perRow;
}

// Puts the panel before the closing stretch: with the strip and the stretch present, count() is 2
// and the panel goes in at 1, below the strip. The board becomes its parent and so its owner.
void RoomBoard::addSidePanel(QWidget *panel)
{
    panel->setParent(this);
    side->insertWidget(side->count() - 1, panel);
}

// An index outside the grid changes nothing and gives false, so callers may pass 0 on an empty
// board.
bool RoomBoard::focusTile(int index)
{
    if (index < 0 || index >= tiles.size())
        return false;
    tiles.at(index)->setFocus(Qt::OtherFocusReason);
    return true;
}

// Gives the index of the first view with this name, which is also its tile index, or -1 when there
// is none.
int RoomBoard::tileOfRoom(const QString &room) const
{
    for (int i = 0; i < views.size(); ++i) {
        if (views.at(i).name == room)
            return i;
    }
    return -1;
}

// Arrow keys walk the grid as it is laid out now.
bool RoomBoard::moveFocus(RoomTile *from, int key)
{
    const int at = int(tiles.indexOf(from));
    int to = at;
    if (key == Qt::Key_Left)
        to = at - 1;
    else if (key == Qt::Key_Right)
        to = at + 1;
    else if (key == Qt::Key_Up)
        to = at - columns;
    else if (key == Qt::Key_Down)
        to = at + columns;
    else if (key == Qt::Key_Home)
        to = 0;
    else if (key == Qt::Key_End)
        to = int(tiles.size()) - 1;
    else
        return false;
    // A step past either end stops at the first or last tile instead of wrapping. With 10 tiles in
    // 4 columns, Down from tile 7 aims at 11 and lands on 9; Up from tile 2 aims at -2 and lands
    // on 0.
    focusTile(qBound(0, to, int(tiles.size()) - 1));
    return true;
}

// One filter serves three kinds of widget: the tiles for key presses, and the holders of legend
// and grid for their resizes. Just the handled navigation keys are swallowed; the rest goes on to
// its widget.
bool RoomBoard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // The contains() test leaves out tiles already replaced and waiting for deletion. A
        // handled arrow key ends here, so it doesn't scroll the page as well.
        auto *tile = qobject_cast<RoomTile *>(watched);
        if (tile && tiles.contains(tile) && moveFocus(tile, static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    if (event->type() == QEvent::Resize && watched == legend->parentWidget()) {
        // As many chips a line as fit, the widest setting the step so the columns line up.
        int step = 0;
        for (QWidget *c : std::as_const(chips))
            step = qMax(step, c->sizeHint().width() + legend->horizontalSpacing());
        // The last chip needs no gap after it, so one spacing is added to the width before
        // dividing. With a holder of 500, a step of 120 and a spacing of 8 this gives 508 / 120 =
        // 4. The inner qMax guards against division by zero.
        const int fit = qBound(1, (legend->parentWidget()->width() + legend->horizontalSpacing()) / qMax(1, step),
                               int(chips.size()));
        // All in one line when they fit side by side at their own widths.
        int oneLine = -legend->horizontalSpacing();
        for (QWidget *c : std::as_const(chips))
            oneLine += c->sizeHint().width() + legend->horizontalSpacing();
        // Chips of uneven width may fit on one line although the common step says otherwise. Four
        // of 100 and one of 180 with gaps of 8 need 612: in a holder of 620 the step of 188 allows
        // 3 a line, yet all five fit.
        const int perRow = oneLine <= legend->parentWidget()->width() ? int(chips.size()) : fit;
        // Placing the chips can change the holder's height and bring another resize; comparing the
        // counts first ends that round.
        if (perRow != chipsPerRow)
            placeChips(perRow);
    }
    if (event->type() == QEvent::Resize && watched == grid->parentWidget()) {
        // The step is a tile's minimum width plus the gap, with 142 standing in while there are no
        // tiles. A holder of 700 with a gap of 10 gives 710 / 152 = 4 columns. The result is kept
        // between 1 and 6, so placeTiles() never divides by zero.
        const int step = (tiles.isEmpty() ? 142 : tiles.first()->minimumWidth()) + grid->horizontalSpacing();
        const int fit = qBound(1, (grid->parentWidget()->width() + grid->horizontalSpacing()) / step, 6);
        if (fit != columns) {
            columns = fit;
            placeTiles();
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Builds the queue strip anew from techQueue(): one row a technician, with a number, the state and
// the buttons that state allows, followed by a line naming the booking for one held out of turn.
void RoomBoard::loadQueue()
{
    while (QLayoutItem *item = queueBox->takeAt(0)) {
        // Hidden at once: inside a dialog's event loop the deletion waits until the dialog closes.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over, so it is freed here; the widget it held is separate
        // and has its own deletion above.
        delete item;
    }
    const QList<QueueEntry> queue = techQueue();
    QWidget *strip = queueBox->parentWidget();
    int free = 0;
    for (const QueueEntry &e : queue)
        free += e.state == QStringLiteral("空闲") ? 1 : 0;
    queueHint->setText(queue.isEmpty() ? QStringLiteral("今日没有排班的技师")
                                       : QStringLiteral("在岗 %1 人 · 空闲 %2 人").arg(queue.size()).arg(free));
    int position = 0;
    for (const QueueEntry &e : queue) {
        auto *row = new QWidget(strip);
        row->setObjectName(QStringLiteral("queueRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(2, 2, 2, 2);
        line->setSpacing(4);
        const bool isFree = e.state == QStringLiteral("空闲");
        // Free technicians are numbered and the others get a dot, without using up a number. Free,
        // working, free reads 1, ·, 2.
        auto *number = new QLabel(isFree ? QString::number(++position) : QStringLiteral("·"), row);
        number->setFixedWidth(16);
        number->setStyleSheet(QStringLiteral("color:#7A879C;"));
        line->addWidget(number);
        auto *name = new QLabel(e.name, row);
        name->setObjectName(QStringLiteral("queueName"));
        // The first free technician is set in bold. position stays at 1 for busy rows that follow,
        // so the test for a free one is needed too.
        name->setStyleSheet(position == 1 && isFree ? QStringLiteral("color:#16233A;font-weight:700;")
                                                    : QStringLiteral("color:#3A4A63;"));
        name->setToolTip(e.since.isValid()
                             ? QStringLiteral("上次下钟/置尾 ") + e.since.toString(QStringLiteral("HH:mm"))
                             : QStringLiteral("今日尚未上钟"));
        line->addWidget(name, 1);
        // A booking soon holds a free technician out of turn: the strip says whose.
        const bool held = isFree && !e.hold.isEmpty();
        // The order of the tests matters: a held technician is also free, and would show green if
        // the hold were not tested first.
        const QString color = held                                ? QStringLiteral("#F59E0B")
                              : isFree                            ? QStringLiteral("#16A34A")
                              : e.state == QStringLiteral("上钟") ? THEME()
                                                                  : QStringLiteral("#94A3B8");
        auto *state = new QLabel(held ? QStringLiteral("预约") : e.state, row);
        if (held)
            state->setToolTip(e.hold);
        state->setObjectName(QStringLiteral("queueState"));
        state->setStyleSheet(
            QStringLiteral("color:#FFFFFF;background:%1;border-radius:4px;padding:1px 5px;font-size:8pt;").arg(color));
        line->addWidget(state);
        // The handlers run long after this loop and its list are gone, so they capture their own
        // copy of the name.
        const QString tech = e.name;
        if (isFree) {
            auto *tail = new QPushButton(QStringLiteral("置尾"), row);
            tail->setObjectName(QStringLiteral("flat"));
            tail->setFixedSize(34, 22);
            tail->setStyleSheet(kSmallButton);
            connect(tail, &QPushButton::clicked, this, [this, tech] { queueAction(tech, QStringLiteral("置尾")); });
            line->addWidget(tail);
        }
        // A technician at work gets no buttons. Otherwise the button's text is also the command
        // given to queueAction(), so the two must stay the same.
        if (e.state != QStringLiteral("上钟")) {
            const QString action = isFree ? QStringLiteral("停牌") : QStringLiteral("复牌");
            auto *pause = new QPushButton(action, row);
            pause->setObjectName(QStringLiteral("flat"));
            pause->setFixedSize(34, 22);
            pause->setStyleSheet(kSmallButton);
            connect(pause, &QPushButton::clicked, this, [this, tech, action] { queueAction(tech, action); });
            line->addWidget(pause);
        }
        queueBox->addWidget(row);
        if (held) {
            auto *why = new QLabel(QStringLiteral("不参与轮牌：") + e.hold, strip);
            why->setObjectName(QStringLiteral("queueHold"));
            why->setStyleSheet(QStringLiteral("color:#B45309;font-size:8pt;padding-left:22px;"));
            queueBox->addWidget(why);
        }
    }
}

// Runs one queue command; a text other than the first two is taken as 复牌. The strip is read again
// after a refusal too, since a refusal can mean that the rows shown are out of date. The reload
// removes the very button that was clicked, which is why loadQueue() uses deleteLater().
void RoomBoard::queueAction(const QString &tech, const QString &action)
{
    QString refusal;
    if (action == QStringLiteral("置尾"))
        refusal = moveToQueueEnd(tech);
    else if (action == QStringLiteral("停牌"))
        refusal = pauseTech(tech);
    else
        refusal = resumeTech(tech);
    report(refusal);
    reload();
}

// Returns true when there was no refusal, so callers can chain on it; otherwise the text is shown
// and the caller gets false.
bool RoomBoard::report(const QString &refusal)
{
    if (refusal.isEmpty())
        return true;
    showMessage(MessageKind::Warning, QStringLiteral("操作未完成"), refusal, this);
    return false;
}

// Lists the commands a room allows now, from its running clock, its status and its unpaid bill.
// The texts are both the menu's labels and the keys that runAction() compares, so a text changed
// here must be changed there as well. The order counts too: the first entry is the one preselected
// in the menu.
QStringList RoomBoard::actionsFor(int index) const
{
    if (index < 0 || index >= views.size())
        return {};
    const RoomView &v = views.at(index);
    QStringList actions;
    const bool lines = billsEnabled();
    if (v.busy()) {
        actions << QStringLiteral("加钟") << QStringLiteral("换技师") << QStringLiteral("下钟");
        if (lines) {
            // 取消加钟 is offered when at least one running line is an added clock not begun yet;
            // otherwise its dialog would have nothing to list.
            const QList<BillLine> running = runningLinesOfRoom(v.name);
            if (std::any_of(running.begin(), running.end(), [](const BillLine &l) { return isUnservedExtra(l); }))
                actions << QStringLiteral("取消加钟");
            // Another customer or technician joins the room's bill.
            actions << QStringLiteral("起钟") << QStringLiteral("换房");
        }
    } else if (v.status == QStringLiteral("空闲") || v.status == QStringLiteral("预订")) {
        // A room marked 使用中 without a running clock still gets 下钟, which is its way out of that
        // status.
        actions << QStringLiteral("起钟");
    } else if (v.status == QStringLiteral("使用中")) {
        actions << QStringLiteral("下钟");
    } else if (v.status == QStringLiteral("清洁中")) {
        actions << QStringLiteral("清洁完成");
    }
    // Payment depends on the bill and not on the room's status, so a room already being cleaned
    // can still be settled. The product and split payment entries need bills with lines.
    if (v.unpaid() && lines)
        actions << QStringLiteral("加商品");
    if (v.unpaid())
        actions << QStringLiteral("结账");
    // Several pay types in one step: the bill's split-payment checkout.
    if (v.unpaid() && lines)
        actions << QStringLiteral("组合支付");
    // Booking and repair are out of reach while a clock runs. A room that is 使用中 without one
    // matches none of these cases and gets no such entry.
    if (!v.busy()) {
        if (v.status == QStringLiteral("空闲"))
            actions << QStringLiteral("预订") << QStringLiteral("维修");
        else if (v.status == QStringLiteral("清洁中"))
            actions << QStringLiteral("维修");
        else if (v.status == QStringLiteral("预订"))
            actions << QStringLiteral("取消预订") << QStringLiteral("维修");
        else if (v.status == QStringLiteral("维修"))
            actions << QStringLiteral("取消维修");
    }
    return actions;
}

void RoomBoard::openMenu(int index)
{
    const QStringList actions = actionsFor(index);
    // Stops here for an unknown index or a room without commands, so the menu below has a first
    // action to select.
    if (actions.isEmpty() || index >= tiles.size())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("tileMenu"));
    for (const QString &a : actions)
        menu.addAction(a);
    // Opened from the keyboard too: the first command is chosen, the arrows move, Enter runs it.
    menu.setActiveAction(menu.actions().constFirst());
    RoomTile *tile = tiles.at(index);
    // exec() runs its own event loop, so the timers go on and a reload may replace the tiles
    // meanwhile. After it, the tile is looked up again by index instead of through the old
    // pointer.
    QAction *chosen = menu.exec(menuPlace(tile, menu.sizeHint()));
    if (chosen)
        runAction(index, chosen->text());
    if (index < tiles.size())
        tiles.at(index)->setFocus(Qt::OtherFocusReason);
}

// Below the tile while the menu stays above the window's status bar (or its bottom edge), above it otherwise.
QPoint RoomBoard::menuPlace(const QWidget *tile, const QSize &menuSize) const
{
    // The menu overlaps the tile's lower edge by 6 pixels and is indented by 8. If its top is at
    // 700, its height 200 and the limit 860, it would end at 900, so it goes above the tile.
    const QPoint below = tile->mapToGlobal(QPoint(8, tile->height() - 6));
    const QWidget *top = window();
    int limit = top->mapToGlobal(QPoint(0, top->height())).y();
    for (const QStatusBar *bar : top->findChildren<QStatusBar *>()) {
        if (bar->isVisible())
            limit = std::min(limit, bar->mapToGlobal(QPoint(0, 0)).y());
    }
    if (below.y() + menuSize.height() <= limit)
        return below;
    return tile->mapToGlobal(QPoint(8, 6 - menuSize.height()));
}

// What an early 下钟 leaves: the time still planned, and the 加钟 not begun that will not be charged.
QString RoomBoard::earlyEndText(const RoomView &view) const
{
    QStringList lines;
    const QDateTime now = nowTime();
    const QDateTime end = view.planEnd();
    // Seconds are rounded up to whole minutes: 60 s gives 119 / 60 = 1 and 61 s gives 120 / 60 =
    // 2, so a clock still running never reads 0 minutes. An end already past adds no line.
    if (end.isValid() && end > now)
        lines << QStringLiteral("还剩 %1 分钟（预计 %2 下钟）")
                     .arg((now.secsTo(end) + 59) / 60)
                     .arg(end.toString(QStringLiteral("HH:mm")));
    for (const BillLine &line : runningLinesOfRoom(view.name)) {
        if (isUnservedExtra(line))
            lines << QStringLiteral("未开始的加钟 %1 %2 分钟 ¥%3 不收费（也可先取消加钟）")
                         .arg(line.tech)
                         .arg(line.minutes)
                         .arg(numText(line.amount));
    }
    // The text begins with a blank line because it is appended to a question; with nothing to
    // report it is empty and the question stays as it was.
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

// The operations only bills with lines have; false for any other.
bool RoomBoard::runLineAction(const RoomView &view, const QString &action)
{
    // A recognised command gives true even when its dialog was cancelled or the engine refused, so
    // runAction() reloads and does not try it a second time.
    if (action == QStringLiteral("换房")) {
        MoveRoomDialog dialog(view, views, this);
        if (dialog.exec() == QDialog::Accepted)
            report(outcomeText(moveBillRoom(view.name, dialog.target())));
    } else if (action == QStringLiteral("加商品")) {
        AddProductDialog dialog(view, this);
        if (dialog.exec() == QDialog::Accepted)
            report(outcomeText(addProductToRoom(view.name, dialog.productId(), dialog.quantity())));
    } else if (action == QStringLiteral("取消加钟")) {
        // The lines are read afresh instead of being carried over from the menu, as one may have
        // begun in the meantime. If none is left, the dialog isn't shown.
        QList<BillLine> waiting;
        for (const BillLine &line : runningLinesOfRoom(view.name)) {
            if (isUnservedExtra(line))
                waiting << line;
        }
        CancelExtraDialog dialog(view, waiting, this);
        if (!waiting.isEmpty() && dialog.exec() == QDialog::Accepted)
            report(outcomeText(cancelExtraClock(dialog.lineId())));
    } else if (action == QStringLiteral("组合支付") || (action == QStringLiteral("结账") && billsEnabled())) {
        // 结账 comes here when bills have lines. Without them it gives false below and is handled by
        // the simpler dialog in runAction().
        checkoutBill(view, action);
    } else {
        return false;
    }
    return true;
}

// The clocks still running end first (after asking), so the dialog shows the bill as it will be paid; the member's
// standing sits above the payment rows. 结账 puts what is owed on the pay type the bill would take by itself.
void RoomBoard::checkoutBill(const RoomView &view, const QString &action)
{
    if (view.busy()) {
        const QString text = QStringLiteral("%1 尚有进行中的钟，先下钟再收款？").arg(view.name) + earlyEndText(view);
        // Declining the question, or a refusal while ending the clocks, stops the checkout before
        // its dialog opens. The order of the tests matters: no clock is ended before the user has
        // agreed.
        if (!showMessage(MessageKind::Question, action, text, this) || !report(endClocks(view.name)))
            return;
    }
    BillCheckoutDialog dialog(view.orderId, this);
    dialog.setDetails(CheckoutSummary::memberPanel(memberStandingOfBill(view.orderId)));
    // 组合支付 skips this step and leaves the division among pay types to the user.
    if (action == QStringLiteral("结账"))
        dialog.payAllBy(checkoutPreferredPayType(view.orderId));
    // Closing with acceptance is not enough; the bill's outcome must be good as well before a
    // receipt is offered. The board is reloaded first, so it already shows the new state behind
    // the receipt prompt.
    const bool paid = dialog.exec() == QDialog::Accepted && dialog.result().outcome.ok();
    reload();
    if (paid)
        offerReceiptAfterCheckout(view.orderId, this, dialog.tendered());
}

void RoomBoard::runAction(int index, const QString &action)
{
    if (index < 0 || index >= views.size())
        return;
    // A copy, not a reference: reload() replaces views, while the room and its order id are still
    // needed after it, for instance for the receipt.
    const RoomView view = views.at(index);
    const QString room = view.name;
    if (runLineAction(view, action)) {
        reload();
        return;
    }
    if (action == QStringLiteral("起钟")) {
        StartClockDialog dialog(room, this);
        // The dialog is created once and shown again after a refusal, so what was entered is kept
        // and can be corrected. The loop ends on success or when the user cancels.
        while (dialog.exec() == QDialog::Accepted) {
            if (report(billsEnabled() ? outcomeText(startLines(dialog.bill())) : startClock(dialog.request())))
                break;
        }
    } else if (action == QStringLiteral("加钟")) {
        // A line id above 0 means a bill with lines, and the operation goes to that line; 0 falls
        // back to the room's single clock. 换技师 below makes the same choice.
        AddClockDialog dialog(view, this);
        if (dialog.exec() == QDialog::Accepted)
            report(dialog.lineId() > 0 ? outcomeText(addExtraClock(dialog.lineId(), dialog.minutes()))
                                       : addClock(room, dialog.minutes()));
    } else if (action == QStringLiteral("换技师")) {
        ChangeTechDialog dialog(view, this);
        if (dialog.exec() == QDialog::Accepted)
            report(dialog.lineId() > 0 ? outcomeText(changeLineTech(dialog.lineId(), dialog.tech(), dialog.isPointed()))
                                       : changeTech(room, dialog.tech(), dialog.isPointed()));
    } else if (action == QStringLiteral("下钟")) {
        // The question names what will end: technicians, member and service for a running clock,
        // or just the room's release when none runs. A warning about the computer's clock is added
        // when there is one, before the end time is taken.
        QString text = view.busy()
                           ? QStringLiteral("为 %1 下钟？\n技师：%2\n%3 · %4")
                                     .arg(room, view.techs().join(QStringLiteral("、")), view.member, view.service) +
                                 earlyEndText(view)
                           : QStringLiteral("%1 没有进行中的钟，结束占用并转为清洁中？").arg(room);
        const QString behind = clockBehindWarning();
        if (!behind.isEmpty())
            text += QStringLiteral("\n\n") + behind;
        if (showMessage(MessageKind::Question, QStringLiteral("下钟"), text, this))
            report(endClocks(room));
    } else if (action == QStringLiteral("结账")) {
        CheckoutDialog dialog(view, payTypes(clockSetup()), this);
        if (dialog.exec() == QDialog::Accepted) {
            // The receipt is offered after the reload and only when the payment went through. The
            // return avoids a second reload; a cancelled dialog goes on to the one at the end.
            const bool ok = report(checkoutRoom(room, view.orderId, dialog.payType()));
            reload();
            if (ok)
                offerReceiptAfterCheckout(view.orderId, this);
            return;
        }
    } else if (action == QStringLiteral("清洁完成")) {
        report(finishCleaning(room));
    } else if (action == QStringLiteral("维修") || action == QStringLiteral("预订")) {
        // Setting a hold asks first. Lifting one does not, and puts the room back to 空闲 whichever
        // hold it had.
        if (showMessage(MessageKind::Question, action, QStringLiteral("将 %1 设为「%2」？").arg(room, action), this))
            report(setRoomHold(room, action));
    } else if (action == QStringLiteral("取消维修") || action == QStringLiteral("取消预订")) {
        report(setRoomHold(room, QStringLiteral("空闲")));
    }
    // Runs after refused and cancelled commands as well, so the tiles show what is stored and not
    // what was attempted.
    reload();
}
