/*
 * Lays out the home page once in the constructor and fills it again from the database in reload().
 * The build functions create the widgets and keep each figure's label or chart with its SQL text.
 * reload() binds that text and passes it with a callback to compute(), which runs it at once or
 * queues it, and startBackground() sends the queue to the background reader. A result can arrive
 * after its row has been rebuilt, so the callbacks hold their widgets through QPointer. A stamp of
 * database state and day lets reload() skip the figures when nothing has changed.
 */
#include "ui/shell/dashboard.h"

#include "engine/accounts/accounts.h"
#include "engine/base/background.h"
#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/serviceclock.h"
#include "engine/lists/overview.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"
#include "ui/desk/roomboard.h"
#include "ui/widgets/chartwidget.h"
#include "ui/widgets/roomtile.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Takes every item out of a layout; widgets go at the next turn of the event loop.
void clearLayoutLater(QLayout *layout)
{
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete the
    // widget it manages, so the two are released separately. Without the deleteLater() the old
    // widgets would stay on the page as children of their parent.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // Spacers and stretches have no widget and end here alone.
        delete item;
    }
    // A grid does not recompute its size when items are taken out; without this an emptied room board
    // would keep the height of its last tiles.
    layout->invalidate();
}

QFrame *newCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    return card;
}

QLabel *newLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Titles, shop and user names and log lines are typed by users: shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A chart row: the first member (in key order) is the label, the second the value.
QPair<QString, double> chartPoint(const QJsonObject &row)
{
    // The row must not be empty, as begin() would then equal end(); reload() drops empty rows
    // before calling. QJsonObject sorts its keys, so a statement decides label and value by its
    // column names: for columns a='一月' and b=12 the point is ("一月", 12).
    auto it = row.begin();
    const QJsonValue first = it.value();
    const QString label = first.isDouble() ? numText(first.toDouble()) : first.toVariant().toString();
    if (row.size() < 2)
        return {label, 0.0};
    const QJsonValue second = (++it).value();
    const double value = second.isDouble() ? second.toDouble() : toNum(second.toVariant().toString());
    return {label, value};
}

} // namespace

Dashboard::Dashboard(QWidget *parent) : QWidget(parent)
{
    // Set before the cards are built, because buildRoomCard() passes it on to the live board.
    roomBoard = schemaDef().roomBoard.json;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#F2F5F9;border:none;}"));
    outer->addWidget(scroll);

    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(14);
    // The build functions also set the members that reload() writes to without a null check, such
    // as headerDesc and passwordNotice, so all of them run before the first reload().
    column->addWidget(buildHeader(body));
    column->addWidget(buildPasswordNotice(body));
    column->addWidget(buildQuickBar(body));
    column->addWidget(buildKpiGrid(body));
    if (!schemaDef().roomBoard.module.isEmpty())
        column->addWidget(buildRoomCard(body));

    // Stretch factors 3 and 2 give the charts three fifths of the row; without a chart card the
    // to-do card takes the whole width.
    auto *chartRow = new QHBoxLayout;
    chartRow->setSpacing(14);
    if (!schemaDef().charts.isEmpty())
        chartRow->addWidget(buildChartCard(body), 3);
    QLabel *recentLabel = nullptr;
    chartRow->addWidget(buildTodoCard(body, &recentLabel), 2);
    column->addLayout(chartRow);
    column->addWidget(buildStatCard(body));
    scroll->setWidget(body);

    // Needed before reload(), since loadRecent() writes to recentOps directly.
    recentOps = recentLabel;
    reload();
    // The recent operations and the shop name follow what is logged and saved elsewhere.
    auto *follower = new LogFollower;
    // The parent makes this page own the follower, so it ends together with the page it reports
    // to.
    follower->setParent(this);
    connect(follower, &LogFollower::logChanged, this, [this] { loadRecent(); });
    // Other terminals' work shows in the figures within a second.
    auto *serverFollower = new ServerFollower;
    serverFollower->setParent(this);
    connect(serverFollower, &ServerFollower::changed, this, [this] {
        // A hidden page skips the work. It does not miss the change, because the main window calls
        // reload() when it switches back here and the stamp differs by then.
        if (isVisible())
            reload();
    });
    connect(DataEvents::instance(), &DataEvents::configChanged, this, [this](const QString &key) {
        if (key == QStringLiteral("shop_name"))
            headerDesc->setText(headerText());
    });
}

QWidget *Dashboard::buildHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->addWidget(newLabel(QStringLiteral("工作台概览 · 经营统计"), QStringLiteral("pageTitle"), header));
    headerDesc = newLabel(headerText(), QStringLiteral("pageDesc"), header);
    // Wrapped, so a long shop name cannot make the page wider than the window.
    headerDesc->setWordWrap(true);
    titles->addWidget(headerDesc);
    row->addLayout(titles, 1);
    auto *refresh = new QPushButton(QStringLiteral("刷新数据"), header);
    refresh->setObjectName(QStringLiteral("primary"));
    // The button goes through the same stamp check as the other callers, so with unchanged data
    // and day it refreshes the header, the password notice and the rooms only.
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    row->addWidget(refresh);
    return header;
}

QString Dashboard::headerText() const
{
    // The C locale gives English day names whatever the system language is, for example
    // "2024年05月06日 Monday".
    const QString today = QLocale::c().toString(todayDate(), QStringLiteral("yyyy年MM月dd日 dddd"));
    return cfg(QStringLiteral("shop_name")) + QStringLiteral(" · ") + today + QStringLiteral(" · 欢迎回来，") +
           S(CUR_USER().value(QStringLiteral("name")));
}

void Dashboard::loadRecent()
{
    // Read directly instead of through compute(), so the log follower can refresh these lines
    // alone, without touching the stamp or the other figures.
    QString recent;
    const QList<QJsonObject> logs =
        queryRows(QStringLiteral("SELECT f_time,f_user,f_action FROM sys_logs ORDER BY id DESC LIMIT 6"));
    // Newest entry first. mid(5, 11) drops the year and the seconds: "2024-05-06 14:30:00" becomes
    // "05-06 14:30".
    for (const QJsonObject &log : logs)
        recent += S(log.value(QStringLiteral("f_time"))).mid(5, 11) + QStringLiteral("  ") +
                  S(log.value(QStringLiteral("f_user"))) + QStringLiteral("  ") +
                  S(log.value(QStringLiteral("f_action"))) + QLatin1Char('\n');
    recentOps->setText(recent.isEmpty() ? QStringLiteral("暂无操作记录") : recent);
}

QWidget *Dashboard::buildPasswordNotice(QWidget *parent)
{
    passwordNotice = new QFrame(parent);
    passwordNotice->setObjectName(QStringLiteral("passwordNotice"));
    // QLabel is itself a QFrame, so the rule names the object; a plain QFrame rule would also draw
    // the border and background around the text inside.
    passwordNotice->setStyleSheet(
        QStringLiteral("QFrame#passwordNotice{background:#FFF7E6;border:1px solid #F5C26B;border-radius:8px;}"));
    auto *row = new QHBoxLayout(passwordNotice);
    row->setContentsMargins(16, 10, 16, 10);
    auto *text = new QLabel(QStringLiteral("⚠  当前账号仍在使用初始密码，知道初始密码的人都能以此账号登录。"
                                           "为了门店数据安全，请尽快修改密码。"),
                            passwordNotice);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#8A5300;background:transparent;border:none;"));
    row->addWidget(text, 1);
    auto *change = new QPushButton(QStringLiteral("立即修改密码"), passwordNotice);
    change->setObjectName(QStringLiteral("primary"));
    change->setCursor(Qt::PointingHandCursor);
    connect(change, &QPushButton::clicked, this, [this] { emit changePasswordRequested(); });
    row->addWidget(change);
    // Sets the first visibility at once. passwordNotice is assigned at the top of this function,
    // so the call finds it.
    updatePasswordNotice();
    return passwordNotice;
}

void Dashboard::updatePasswordNotice()
{
    passwordNotice->setVisible(currentPasswordIsInitial());
}

QWidget *Dashboard::buildQuickBar(QWidget *parent)
{
    // Today's figures compare with the local date (":today"), as the orders are stamped in local time.
    // Voided and refunded orders are no turnover, where the orders have a status at all.
    const QString turnover = countSql(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('m_orders') "
                                                     "WHERE name='f_status'")) > 0
                                 ? QStringLiteral(" AND IFNULL(f_status,'') NOT IN ('已作废','已退款')")
                                 : QString();
    // The placeholders stay in the stored text and are bound at each reload(), so the figures move
    // on to the new day or month while the page stays open. substr(f_date,1,7) turns '2024-05-06'
    // into '2024-05'. The status condition applies to the two sums only; both counts include
    // voided and refunded orders. Its IFNULL keeps orders without a status, as NULL NOT IN (...)
    // is not true in SQL.
    const QList<QPair<QString, QString>> figures{
        {QStringLiteral("今日单据"), QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_date=:today")},
        {QStringLiteral("今日营收"),
         QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE f_date=:today") + turnover},
        {QStringLiteral("本月营收"),
         QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE substr(f_date,1,7)=:month") +
             turnover},
        {QStringLiteral("累计业务单据"), QStringLiteral("SELECT COUNT(*) FROM m_orders")}};

    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("quickBar"));
    bar->setMinimumHeight(88);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(10);
    for (int i = 0; i < figures.size(); ++i) {
        // The line goes before each block except the first, so four figures get three separators.
        if (i > 0) {
            auto *separator = new QWidget(bar);
            separator->setFixedWidth(1);
            separator->setStyleSheet(QStringLiteral("background:rgba(255,255,255,55);"));
            row->addWidget(separator);
        }
        auto *block = new QVBoxLayout;
        block->setSpacing(2);
        block->addWidget(newLabel(figures.at(i).first, QStringLiteral("quickLabel"), bar));
        QLabel *value = newLabel(QStringLiteral("0"), QStringLiteral("quickNum"), bar);
        block->addWidget(value);
        row->addLayout(block);
        // This pairing is what connects the label to its statement; reload() walks the list and
        // knows nothing else about the bar.
        quickLabels.append({value, figures.at(i).second});
    }
    return bar;
}

QWidget *Dashboard::buildKpiGrid(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *grid = new QGridLayout(holder);
    grid->setSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<CardDef> cards = schemaDef().cards;
    for (int i = 0; i < cards.size(); ++i) {
        const CardDef &kpi = cards.at(i);
        // A card without a colour of its own takes the theme colour, for both the number and the
        // stripe below it.
        const QString color = kpi.color.value_or(THEME());
        auto *card = newCard(holder);
        card->setMinimumHeight(104);
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(16, 14, 16, 14);
        box->setSpacing(4);
        box->addWidget(newLabel(kpi.name, QStringLiteral("kpiLabel"), card));
        QLabel *value = newLabel(QStringLiteral("0"), QStringLiteral("bigNum"), card);
        value->setStyleSheet(QStringLiteral("color:%1;").arg(color));
        box->addWidget(value);
        box->addStretch();
        auto *stripe = new QFrame(card);
        stripe->setFixedHeight(3);
        stripe->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(color));
        box->addWidget(stripe);
        // Four cards a row: the sixth card (i = 5) lands in row 1, column 1, counted from 0.
        grid->addWidget(card, i / 4, i % 4);
        kpiLabels.append({value, kpi.sql});
    }
    return holder;
}

QWidget *Dashboard::buildRoomCard(QWidget *parent)
{
    // With clock records the desk's live board takes the card's place.
    if (clockSetup().live) {
        // On this path roomGrid and roomHint stay null, and loadRooms() forwards to the live board
        // instead of drawing tiles.
        liveBoard = new RoomBoard(roomBoard, parent);
        return liveBoard;
    }
    auto *card = newCard(parent);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(10);
    box->addWidget(newLabel(schemaDef().roomBoard.title, QStringLiteral("cardTitle"), card));

    auto *legend = new QHBoxLayout;
    legend->setSpacing(8);
    // Each entry holds background, text colour and caption, in that order; the loop below reads
    // them by position.
    const QList<QStringList> chips{
        {THEME(), QStringLiteral("#FFFFFF"), QStringLiteral("亮色 · 使用中")},
        {QStringLiteral("#E9EEF5"), QStringLiteral("#3B4A63"), QStringLiteral("灰色 · 空闲/清洁中")},
        {QStringLiteral("#2C3A52"), QStringLiteral("#E6EDF7"), QStringLiteral("暗色 · 预订/维修")}};
    for (const QStringList &chip : chips) {
        QLabel *label =
            newLabel(QStringLiteral("  ●  ") + chip.at(2) + QStringLiteral("  "), QStringLiteral("legendChip"), card);
        label->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:5px;padding:3px 10px;font-size:9pt;")
                                 .arg(chip.at(0), chip.at(1)));
        legend->addWidget(label);
    }
    legend->addStretch();
    // Empty until loadRooms() writes the counts into it.
    roomHint = newLabel(QString(), QStringLiteral("hint"), card);
    legend->addWidget(roomHint);
    box->addLayout(legend);

    auto *tiles = new QWidget(card);
    // The grid belongs to its own widget, so loadRooms() can get the parent for new tiles from
    // roomGrid->parentWidget().
    roomGrid = new QGridLayout(tiles);
    roomGrid->setSpacing(10);
    roomGrid->setContentsMargins(0, 0, 0, 0);
    box->addWidget(tiles);
    return card;
}

QWidget *Dashboard::buildChartCard(QWidget *parent)
{
    auto *card = newCard(parent);
    card->setMinimumWidth(430);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(10, 10, 10, 10);
    const QList<ChartDef> chartList = schemaDef().charts;
    // At most two charts are shown; further ones in the schema are ignored here.
    for (int i = 0; i < chartList.size() && i < 2; ++i) {
        const ChartDef &entry = chartList.at(i);
        auto *chart = new ChartWidget(entry.type, entry.name, card);
        chart->setMinimumHeight(230);
        // The statement travels with the widget as a dynamic property, and reload() reads it back
        // under the same name.
        chart->setProperty("sql", entry.sql);
        box->addWidget(chart);
        charts.append(chart);
    }
    return card;
}

QWidget *Dashboard::buildTodoCard(QWidget *parent, QLabel **recentLabel)
{
    auto *card = newCard(parent);
    card->setMinimumWidth(250);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(16, 14, 16, 14);
    box->addWidget(newLabel(QStringLiteral("待办与提醒"), QStringLiteral("cardTitle"), card));
    todoBox = new QVBoxLayout;
    box->addLayout(todoBox);
    // An empty statement means there are no timed bookings to list. nextBookings then stays null,
    // which loadTodos() checks.
    if (!nextBookingsStatement(5).isEmpty()) {
        box->addSpacing(8);
        box->addWidget(newLabel(QStringLiteral("接下来的预约"), QStringLiteral("cardTitle"), card));
        nextBookings = newLabel(QStringLiteral("…"), QStringLiteral("hint"), card);
        nextBookings->setObjectName(QStringLiteral("nextBookings"));
        nextBookings->setWordWrap(true);
        box->addWidget(nextBookings);
    }
    box->addSpacing(8);
    box->addWidget(newLabel(QStringLiteral("最近操作"), QStringLiteral("cardTitle"), card));
    QLabel *recent = newLabel(QString(), QStringLiteral("hint"), card);
    recent->setWordWrap(true);
    *recentLabel = recent;
    box->addWidget(recent);
    box->addStretch();
    return card;
}

QWidget *Dashboard::buildStatCard(QWidget *parent)
{
    auto *card = newCard(parent);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(16, 14, 16, 14);
    box->addWidget(newLabel(QStringLiteral("业务数据统计（各模块记录数）"), QStringLiteral("cardTitle"), card));
    // Holds one grid at a time, which loadStats() throws away and builds anew.
    statBox = new QVBoxLayout;
    box->addLayout(statBox);
    return card;
}

void Dashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The counts are rebuilt only when the column number changes, not at each step of a drag. From
    // 900 pixels on there are four columns, at 899 three. The rebuild runs outside the stamp
    // check, so it reads the counts again even if the data is unchanged.
    const int columns = width() >= 900 ? 4 : 3;
    if (columns != statColumns) {
        statColumns = columns;
        loadStats();
    }
}

Dashboard::~Dashboard()
{
    // Comes before the members and child widgets are torn down, because the callbacks connected in
    // startBackground() use both.
    waitForBackgroundWork();
}

void Dashboard::compute(const QString &sql, const Show &show)
{
    // Over the kept figures a statement reads their rows, however it is written: their number says where.
    const QString kept = keptFiguresForm(sql);
    // keptFiguresForm() returns the text unchanged when it has no other form for it, and the
    // statement then goes through indexFriendly().
    const QString statement = kept != sql ? kept : indexFriendly(sql);
    // Each form has its own test for running at once: the kept form by its row number, where 20000
    // still runs here and 20001 is queued, any other by readsManyRows(). An immediate run calls
    // show before compute() returns, so callers must have their widgets ready.
    if (kept != sql ? keptFiguresRows(kept) <= 20000 : !readsManyRows(statement)) {
        show(queryRows(statement));
        return;
    }
    // The two lists must grow together, as a result is matched to its callback by position. Queued
    // work does not start until startBackground() is called.
    slowStatements.append(statement);
    slowShows.append(show);
}

void Dashboard::startBackground()
{
    if (slowStatements.isEmpty())
        return;
    // Added up rather than set, because a resize can send a second batch while the first is still
    // out: with 3 open and 2 new ones, "busy" ends after the fifth result.
    pending += int(slowStatements.size());
    setProperty("busy", true);
    // A copy for the lambda, since slowShows is emptied below and may already hold the next batch
    // when results arrive. The index counts within this batch.
    const QList<Show> shows = slowShows;
    connect(readInBackground(slowStatements), &BackgroundReader::rowsRead, this,
            [this, shows](int index, const QList<QJsonObject> &rows) {
                shows.at(index)(rows);
                if (--pending == 0)
                    setProperty("busy", false);
            });
    // Emptied after the hand-over, so that the next batch counts from 0 again and no statement
    // runs twice.
    slowStatements.clear();
    slowShows.clear();
}

// A value on its way: the label says so until it arrives, and keeps an earlier value meanwhile.
static void markBusy(QLabel *label)
{
    if (!label->property("computed").toBool())
        label->setText(QStringLiteral("…"));
    label->setProperty("busy", true);
}

static void showValue(QLabel *label, const QString &text)
{
    // Marks the label as computed, after which markBusy() leaves its number standing during later
    // reloads.
    label->setText(text);
    label->setProperty("busy", false);
    label->setProperty("computed", true);
}

void Dashboard::reload()
{
    headerDesc->setText(headerText());
    updatePasswordNotice();
    // The day is part of the stamp because figures bound to today or this month change at midnight
    // even when the database does not.
    const QString stamp = dataStamp() + QLatin1Char('/') + dayStr();
    // With an equal stamp only the rooms are read again; charts, to-dos, counts and the recent
    // operations keep what they show.
    if (stamp == lastStamp) {
        loadRooms();
        return;
    }
    lastStamp = stamp;
    loadRecent();
    for (const auto &pairs : {kpiLabels, quickLabels}) {
        for (const auto &pair : pairs) {
            QPointer<QLabel> label = pair.first;
            markBusy(label);
            // A statement that returns no rows shows "0". Binding happens here, at each run, so
            // the current date goes in.
            compute(bindVars(pair.second, QJsonObject()), [label](const QList<QJsonObject> &rows) {
                if (label)
                    showValue(label, scalarOf(rows, QStringLiteral("0")));
            });
        }
    }

    for (ChartWidget *chart : std::as_const(charts)) {
        QPointer<ChartWidget> target = chart;
        compute(bindVars(chart->property("sql").toString(), QJsonObject()), [target](const QList<QJsonObject> &rows) {
            if (!target)
                return;
            ChartWidget::Points points;
            for (const QJsonObject &row : rows) {
                // chartPoint() needs at least one member, so empty rows are left out.
                if (!row.isEmpty())
                    points.append(chartPoint(row));
            }
            target->setData(points);
        });
    }

    loadTodos();
    loadRooms();
    loadStats();
    // loadStats() has already sent whatever was queued up to that point, including the figures and
    // charts above. This call returns at once on an empty queue and covers the case where
    // loadStats() left early.
    startBackground();
}

void Dashboard::loadTodos()
{
    if (nextBookings) {
        QPointer<QLabel> label = nextBookings;
        compute(bindVars(nextBookingsStatement(5), QJsonObject()), [label](const QList<QJsonObject> &rows) {
            QStringList lines;
            for (const QJsonObject &row : rows)
                lines << S(row.value(QStringLiteral("line")));
            if (label)
                label->setText(lines.isEmpty() ? QStringLiteral("暂无待到店的预约") : lines.join(QLatin1Char('\n')));
        });
    }
    // The rows are built anew at each call. A late result for an old row finds its QPointers null
    // once the row is gone and does nothing.
    clearLayoutLater(todoBox);
    QWidget *card = todoBox->parentWidget();
    const QList<TodoDef> todos = schemaDef().todos;
    for (const TodoDef &todo : todos) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("todoRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 6, 6, 6);
        auto *dot = new QLabel(QStringLiteral("●"), row);
        line->addWidget(dot);
        auto *caption = new QLabel(todo.name, row);
        caption->setStyleSheet(QStringLiteral("color:#3A4A63;"));
        line->addWidget(caption);
        line->addStretch();
        QLabel *badge = newLabel(QStringLiteral("…"), QStringLiteral("badge"), row);
        line->addWidget(badge);
        todoBox->addWidget(row);
        QPointer<QLabel> dotLabel = dot;
        QPointer<QLabel> badgeLabel = badge;
        compute(bindVars(todo.sql, QJsonObject()), [dotLabel, badgeLabel](const QList<QJsonObject> &rows) {
            // One result drives both labels: with n = 0 the dot turns green, with n = 3 it turns
            // amber and the badge reads 3.
            const int n = countOf(rows);
            if (dotLabel)
                dotLabel->setStyleSheet(
                    QStringLiteral("color:%1;").arg(n > 0 ? QStringLiteral("#F59E0B") : QStringLiteral("#16A34A")));
            if (badgeLabel)
                badgeLabel->setText(QString::number(n));
        });
    }
    // The stretch was taken out together with the old rows and has to be added again to keep the
    // new ones at the top.
    todoBox->addStretch();
}

void Dashboard::loadStats()
{
    if (!statBox)
        return;
    // The box holds a nested grid, so its cells are emptied first: deleting a layout leaves its
    // widgets alive. For a nested layout, item and old are the same object, hence the single
    // delete at the end. The widgets go immediately, which also clears the QPointers of results
    // still on their way.
    while (QLayoutItem *item = statBox->takeAt(0)) {
        if (QLayout *old = item->layout()) {
            while (QLayoutItem *cell = old->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item;
    }

    QWidget *card = statBox->parentWidget();
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const QList<ModuleDef> &mods = schemaDef().modules;
    // The first twelve modules are shown, which makes three rows of four or four rows of three.
    for (int i = 0; i < mods.size() && i < 12; ++i) {
        const ModuleDef &module = mods.at(i);
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("statRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto *name = new QLabel(QStringLiteral("◆  ") + (module.named ? module.name : QStringLiteral("模块")), row);
        name->setStyleSheet(QStringLiteral("color:#3A4A63;"));
        line->addWidget(name);
        line->addStretch();
        QLabel *badge = newLabel(QStringLiteral("… 条"), QStringLiteral("badge"), row);
        line->addWidget(badge);
        // The place depends on the current column number: i = 5 is row 1, column 1 with four
        // columns, and row 1, column 2 with three.
        grid->addWidget(row, i / statColumns, i % statColumns);
        QPointer<QLabel> count = badge;
        // A table name cannot be a bound parameter in SQL, so the module id from the schema is put
        // into the text.
        compute(QStringLiteral("SELECT COUNT(*) FROM m_%1").arg(module.id), [count](const QList<QJsonObject> &rows) {
            if (count)
                count->setText(QString::number(countOf(rows)) + QStringLiteral(" 条"));
        });
    }
    statBox->addLayout(grid);
    // resizeEvent() calls this function on its own, and without this line the counts queued then
    // would wait for a later reload().
    startBackground();
}

void Dashboard::loadRooms()
{
    if (liveBoard) {
        liveBoard->reload();
        return;
    }
    if (!roomGrid)
        return;
    // Old tiles leave before the schema is checked, so a board without a module ends up empty.
    clearLayoutLater(roomGrid);
    const RoomBoardDef &board = schemaDef().roomBoard;
    const QString mod = board.module;
    const QString label = board.label;
    const QString nameColumn = QStringLiteral("f_") + board.field;
    const QString statusColumn = QStringLiteral("f_") + board.status;
    if (mod.isEmpty())
        return;

    // Up to 24 rooms in id order, four rows of six. The counts in the hint below cover the rows
    // read here.
    const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT * FROM m_%1 ORDER BY id LIMIT 24").arg(mod));
    QWidget *holder = roomGrid->parentWidget();
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject &row = rows.at(i);
        // The fallback name is numbered from 1, so the first row becomes the board's label
        // followed by "-1"; a missing status falls back to 空闲.
        const QString name = S(row.value(nameColumn), label + QStringLiteral("-") + QString::number(i + 1));
        const QString status = S(row.value(statusColumn), QStringLiteral("空闲"));
        const QString roomType = S(row.value(QStringLiteral("f_room_type")));
        // The state is used as an index into counts, so stateOf() must stay within 0 to 2; a
        // further state needs a larger array.
        const int state = RoomTile::stateOf(status);
        ++counts[state];
        roomGrid->addWidget(new RoomTile(name, status, roomType, state, holder), i / 6, i % 6);
    }
    // The five values go in through one arg() call, which replaces the markers in a single pass,
    // so a "%" in the schema's label is not taken for a marker.
    if (roomHint)
        roomHint->setText(QStringLiteral("共 %1 个%2　使用中 %3　空闲/清洁 %4　预订/维修 %5")
                              .arg(QString::number(rows.size()), label, QString::number(counts[RoomTile::InUse]),
                                   QString::number(counts[RoomTile::Free]), QString::number(counts[RoomTile::Other])));
}
