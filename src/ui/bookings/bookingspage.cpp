/*
 * Shows the bookings of one day by technician or by room, or seven days of one technician, and
 * carries out what the user does on the grid. reload is the centre: it reads the date and mode
 * controls, asks the engine for bookings, and refills the columns, blocks, summary and side lists.
 * The grid reports gestures as signals with a column number, which createAt and moveTo translate
 * through the columns list that reload stored last, so that list must match what the grid
 * displays. Changes go through the engine or a dialog, followed by another reload, rather than
 * being patched into the grid.
 */
#include "ui/bookings/bookingspage.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/bookings/bookings.h"
#include "ui/bookings/bookingdialog.h"
#include "ui/bookings/daygrid.h"
#include "ui/bookings/reminderdialog.h"
#include "ui/widgets/bookingcommands.h"
#include "ui/widgets/nicedialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

BookingsPage::BookingsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookingsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("预约日历"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    bar->addWidget(title);
    auto *previous = new QPushButton(QStringLiteral("‹"), this);
    previous->setToolTip(QStringLiteral("前一天（PgUp）"));
    date = new QDateEdit(todayDate(), this);
    date->setObjectName(QStringLiteral("calendarDate"));
    date->setCalendarPopup(true);
    date->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd ddd"));
    auto *next = new QPushButton(QStringLiteral("›"), this);
    next->setToolTip(QStringLiteral("后一天（PgDn）"));
    auto *today = new QPushButton(QStringLiteral("今天"), this);
    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("calendarMode"));
    mode->addItems({QStringLiteral("按技师"), QStringLiteral("按包间"), QStringLiteral("技师周视图")});
    weekTech = new QComboBox(this);
    weekTech->setObjectName(QStringLiteral("weekTech"));
    // Only the week view needs a technician chosen; the handler of mode shows and hides this box.
    weekTech->setVisible(false);
    auto *remind = new QPushButton(QStringLiteral("提醒列表"), this);
    remind->setObjectName(QStringLiteral("reminders"));
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setToolTip(QStringLiteral("F5"));
    for (QWidget *w : std::initializer_list<QWidget *>{previous, date, next, today, mode, weekTech, remind, refresh})
        bar->addWidget(w);
    bar->addStretch();
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("calendarSummary"));
    bar->addWidget(summary);
    layout->addLayout(bar);

    auto *body = new QHBoxLayout;
    auto *scroll = new QScrollArea(this);
    dayGrid = new DayGrid(scroll);
    scroll->setWidget(dayGrid);
    scroll->setWidgetResizable(true);
    body->addWidget(scroll, 1);
    auto *side = new QVBoxLayout;
    auto *lateTitle = new QLabel(QStringLiteral("迟到未到店"), this);
    lateTitle->setObjectName(QStringLiteral("sectionTitle"));
    late = new QListWidget(this);
    late->setObjectName(QStringLiteral("lateList"));
    late->setMaximumWidth(230);
    late->setWordWrap(true);
    unreadable = new QLabel(this);
    unreadable->setObjectName(QStringLiteral("unreadableSlots"));
    unreadable->setWordWrap(true);
    unreadable->setMaximumWidth(230);
    auto *keys = new QLabel(QStringLiteral("双击或拖动空白处预约；拖动预约改时间或换人，拖下边缘改时长。\n"
                                           "方向键移动，Enter 预约/操作，Ctrl+方向键移动预约，Shift+↑↓ 改时长。"),
                            this);
    keys->setWordWrap(true);
    keys->setMaximumWidth(230);
    keys->setObjectName(QStringLiteral("hint"));
    side->addWidget(lateTitle);
    side->addWidget(late, 1);
    side->addWidget(unreadable);
    side->addWidget(keys);
    body->addLayout(side);
    layout->addLayout(body, 1);

    // The step follows the view, a week or a day. Only the date is changed here; dateChanged then
    // triggers the reload.
    connect(previous, &QPushButton::clicked, this,
            [this] { date->setDate(date->date().addDays(weekView() ? -7 : -1)); });
    connect(next, &QPushButton::clicked, this, [this] { date->setDate(date->date().addDays(weekView() ? 7 : 1)); });
    connect(today, &QPushButton::clicked, this, [this] { date->setDate(todayDate()); });
    connect(date, &QDateEdit::dateChanged, this, [this] { reload(); });
    connect(mode, &QComboBox::currentIndexChanged, this, [this] {
        // weekView already reflects the new index when this runs, so the box and the reloaded grid
        // agree.
        weekTech->setVisible(weekView());
        reload();
    });
    // Outside the week view this box has no effect on the grid, so its changes are ignored.
    connect(weekTech, &QComboBox::currentIndexChanged, this, [this] {
        if (weekView())
            reload();
    });
    connect(remind, &QPushButton::clicked, this, [this] { showReminders(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { reload(); });
    auto *pageUp = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    // The keys click the buttons, so they share the day or week step.
    connect(pageUp, &QShortcut::activated, previous, &QPushButton::click);
    auto *pageDown = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(pageDown, &QShortcut::activated, next, &QPushButton::click);
    connect(dayGrid, &DayGrid::createRequested, this,
            [this](int column, const QDateTime &start, const QDateTime &end) { createAt(column, start, end); });
    connect(
        dayGrid, &DayGrid::moveRequested, this,
        [this](int id, int column, const QDateTime &start, const QDateTime &end) { moveTo(id, column, start, end); });
    connect(dayGrid, &DayGrid::openRequested, this, [this](int id) { openBooking(id); });
    // The first load comes last because reload uses nearly all the widgets created above.
    reload();
}

// These indexes follow the order of the items added to mode: 0 is by technician, 1 by room, 2 the
// week view. Reordering the items means changing both functions.
bool BookingsPage::byRoom() const
{
    return mode->currentIndex() == 1;
}

bool BookingsPage::weekView() const
{
    return mode->currentIndex() == 2;
}

// Rebuilds the whole page from the engine's data and keeps no blocks from the previous state. Both
// branches must fill columns and days with the same number of entries, as the grid receives them
// as a pair.
void BookingsPage::reload()
{
    const QDate day = date->date();
    const BookingRules rules = bookingRules();
    dayGrid->setHours(rules.openFrom, rules.openTo);
    QList<GridBlock> blocks;
    QList<QDate> days;
    // Counts the shown bookings whose status is still 预约, the ones the summary calls yet to
    // arrive.
    int live = 0;
    // Shared by both views; only the column differs, as it is a day offset in one and a list
    // position in the other.
    const auto blockOf = [](const BookingView &v, int column) {
        GridBlock b;
        b.id = v.id;
        b.column = column;
        b.start = v.start;
        b.end = v.end;
        b.title = v.customer;
        b.detail = v.service + (v.deposit > 0 ? QStringLiteral(" · 定金") : QString());
        b.status = v.status;
        b.late = v.late;
        return b;
    };
    if (weekView()) {
        // Filled only while empty, so the chosen technician survives later reloads.
        if (weekTech->count() == 0) {
            // Adding the first items moves the current index from -1 to 0. Without the blocker
            // that signal would call reload again from inside this one.
            const QSignalBlocker blocker(weekTech);
            weekTech->addItems(calendarTechs(day));
        }
        columns.clear();
        // The seven columns begin at the chosen date, not at a Monday: with a Wednesday chosen
        // they run from Wednesday to Tuesday.
        for (int i = 0; i < 7; ++i) {
            columns << QLocale(QLocale::Chinese, QLocale::China).toString(day.addDays(i), QStringLiteral("MM-dd ddd"));
            days << day.addDays(i);
        }
        for (const BookingView &v : bookingsOfWeek(weekTech->currentText(), day)) {
            // The column is the number of days from the first one, so a booking two days after the
            // chosen date lands in column 2.
            blocks << blockOf(v, static_cast<int>(day.daysTo(v.start.date())));
            live += v.status == QStringLiteral("预约") ? 1 : 0;
        }
    } else {
        columns = byRoom() ? calendarRooms() : calendarTechs(day);
        // In the day views all columns share the same date.
        for (int i = 0; i < columns.size(); ++i)
            days << day;
        for (const BookingView &v : bookingsOfDay(day)) {
            // indexOf gives -1 when the booking's technician or room has no column. Such a
            // booking, like one without a valid start, is neither drawn nor counted in the
            // summary.
            const int column = static_cast<int>(columns.indexOf(byRoom() ? v.room : v.tech));
            if (column < 0 || !v.start.isValid())
                continue;
            blocks << blockOf(v, column);
            live += v.status == QStringLiteral("预约") ? 1 : 0;
        }
    }
    dayGrid->setColumns(columns, days);
    dayGrid->setBlocks(blocks);
    summary->setText(QStringLiteral("共 %1 个预约，待到店 %2 个").arg(blocks.size()).arg(live));
    late->clear();
    // The call takes no date, so this list does not depend on the day or view selected above.
    for (const BookingView &v : lateBookings())
        late->addItem(QStringLiteral("%1 %2 · %3 · %4")
                          .arg(v.start.toString(QStringLiteral("HH:mm")), v.customer,
                               v.tech.isEmpty() ? v.room : v.tech, v.phone));
    const QList<BookingView> unread = unreadableSlots();
    unreadable->setText(
        unread.isEmpty()
            ? QString()
            : QStringLiteral("有 %1 条旧预约的时段无法识别，仍按文字保存，请在预约列表中核对。").arg(unread.size()));
    unreadable->setVisible(!unread.isEmpty());
}

// Turns the grid column into the dialog's starting values. In the week view a column is a day, so
// the technician comes from the box; in the day views the column names either a room or a
// technician and the other stays empty.
void BookingsPage::createAt(int column, const QDateTime &start, const QDateTime &end)
{
    QString tech, room;
    if (weekView())
        tech = weekTech->currentText();
    else if (byRoom())
        room = columns.value(column);
    else
        tech = columns.value(column);
    BookingDialog dialog(start, end, tech, room, this);
    if (dialog.exec() == QDialog::Accepted)
        reload();
}

// Handles a booking dragged or resized on the grid. The stored technician and room are the
// starting point, and only the one shown as columns is replaced, so moving between rooms keeps the
// technician and the reverse.
void BookingsPage::moveTo(int id, int column, const QDateTime &start, const QDateTime &end)
{
    const BookingView stored = loadBooking(id);
    QString tech = stored.tech, room = stored.room;
    QDateTime from = start, to = end;
    if (weekView()) {
        // Here the column is a day offset and the technician stays the same. The date is rebuilt
        // from the column and the length kept: column 2 with 14:00 to 15:30 becomes the chosen
        // date plus two days, still 90 minutes long.
        const QDate day = date->date().addDays(column);
        from = QDateTime(day, start.time());
        to = from.addSecs(start.secsTo(end));
    } else if (byRoom()) {
        // The second argument keeps the stored room if the column is out of range; the technician
        // branch does the same.
        room = columns.value(column, room);
    } else {
        tech = columns.value(column, tech);
    }
    BookingOutcome outcome = rescheduleBooking(id, from, to, tech, room);
    // The move is tried without consent first and repeated with the final true only if the user
    // agrees. Declining leaves the outcome at Ask, which the next check passes over, so no refusal
    // message follows.
    if (outcome.kind == BookingOutcome::Ask && askBookingQuestion(outcome.text, this))
        outcome = rescheduleBooking(id, from, to, tech, room, true);
    if (!outcome.ok() && outcome.kind != BookingOutcome::Ask)
        niceMsg(NiceDialog::Warning, QStringLiteral("无法改期"), outcome.text, this);
    // Runs after a refusal too, so the grid shows the stored times again instead of the attempted
    // ones.
    reload();
}

// Shows one booking with its possible actions. The buttons only record a command and close the
// dialog; the command itself runs after exec has returned.
void BookingsPage::openBooking(int id)
{
    const BookingView v = loadBooking(id);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("bookingActions"));
    dialog.setWindowTitle(QStringLiteral("预约 ") + v.no);
    auto *layout = new QVBoxLayout(&dialog);
    // The values go into one multi-argument arg call, which fills all places in a single pass: a
    // "%1" inside a customer's name is not taken for a placeholder.
    auto *text =
        new QLabel(QStringLiteral("%1–%2  %3  %4\n%5 · 技师 %6 · 包间 %7\n状态：%8%9　定金：%10　%11")
                       .arg(v.start.toString(QStringLiteral("MM-dd HH:mm")), v.end.toString(QStringLiteral("HH:mm")),
                            v.customer, v.phone, v.service, v.tech.isEmpty() ? QStringLiteral("—") : v.tech,
                            v.room.isEmpty() ? QStringLiteral("—") : v.room, v.status,
                            v.late ? QStringLiteral("（迟到）") : QString(),
                            v.deposit > 0 ? QStringLiteral("¥%1 %2").arg(v.deposit, 0, 'f', 2).arg(v.depositState)
                                          : QStringLiteral("无"),
                            v.reminded),
                   &dialog);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    const QList<QPair<QString, QString>> commands = {{QStringLiteral("确认到店"), QStringLiteral("booking_arrive")},
                                                     {QStringLiteral("标记爽约"), QStringLiteral("booking_noshow")},
                                                     {QStringLiteral("取消预约"), QStringLiteral("booking_cancel")},
                                                     {QStringLiteral("已提醒"), QStringLiteral("booking_remind")}};
    QString chosen;
    for (const auto &command : commands) {
        auto *button = new QPushButton(command.first, &dialog);
        // The actions apply only to a booking still in status 预约; for others the dialog just shows
        // the details.
        button->setEnabled(v.status == QStringLiteral("预约"));
        buttons->addWidget(button);
        // chosen is captured by reference and outlives exec, while command is a loop variable and
        // is therefore copied.
        connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, command] {
            chosen = command.second;
            dialog.accept();
        });
    }
    auto *close = new QPushButton(QStringLiteral("关闭"), &dialog);
    buttons->addWidget(close);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addLayout(buttons);
    // Reload follows only if a command was chosen and runBookingCommand returned true; closing the
    // dialog changes nothing.
    if (dialog.exec() == QDialog::Accepted && !chosen.isEmpty() && runBookingCommand(chosen, id, this))
        reload();
}

void BookingsPage::showReminders()
{
    ReminderDialog dialog(this);
    dialog.exec();
    // Reloads however the dialog was closed, as its result is not looked at.
    reload();
}
