/*
 * Lists upcoming bookings one row per visit, prints the table and marks the selected visit as
 * reminded. reload() fills the table and ids together, so ids.at(r) belongs to table row r, and
 * the mark button depends on that match. A successful mark reloads the list, which brings in the
 * new state.
 */
#include "ui/bookings/reminderdialog.h"

#include "engine/base/clock.h"
#include "engine/bookings/bookings.h"
#include "ui/widgets/bookingcommands.h"
#include "ui/widgets/tableprint.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The table, the printout and the cells built in reload() share this column order, so a column has
// to be added in both places.
const QStringList kHeaders = {QStringLiteral("时间"),      QStringLiteral("客户"), QStringLiteral("电话"),
                              QStringLiteral("项目/服务"), QStringLiteral("技师"), QStringLiteral("包间"),
                              QStringLiteral("定金"),      QStringLiteral("提醒")};

} // namespace

ReminderDialog::ReminderDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("reminderDialog"));
    setWindowTitle(QStringLiteral("预约提醒列表（今日剩余与明日）"));
    auto *layout = new QVBoxLayout(this);
    rows = new QTableWidget(0, static_cast<int>(kHeaders.size()), this);
    rows->setObjectName(QStringLiteral("reminderRows"));
    rows->setHorizontalHeaderLabels(kHeaders);
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    rows->verticalHeader()->setVisible(false);
    rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(rows);
    auto *buttons = new QHBoxLayout;
    auto *mark = new QPushButton(QStringLiteral("标记已提醒"), this);
    mark->setObjectName(QStringLiteral("markReminded"));
    auto *print = new QPushButton(QStringLiteral("打印"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(mark);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(mark, &QPushButton::clicked, this, [this] {
        const int row = rows->currentRow();
        // currentRow() is -1 when nothing is selected. The list is rebuilt only when the command
        // reports success.
        if (row >= 0 && row < ids.size() && runBookingCommand(QStringLiteral("booking_remind"), ids.at(row), this))
            reload();
    });
    connect(print, &QPushButton::clicked, this, [this] {
        TableRows lines;
        for (int r = 0; r < rows->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows->columnCount(); ++c)
                cells << rows->item(r, c)->text();
            lines << cells;
        }
        printTable(kHeaders, lines, QStringLiteral("预约提醒列表"), this);
    });
    resize(900, 520);
    reload();
}

void ReminderDialog::reload()
{
    // Both are emptied together so that the row numbers and ids start level again.
    ids.clear();
    rows->setRowCount(0);
    for (const BookingView &v : upcomingBookings(nowTime())) {
        // A visit shows once, its services together.
        if (v.partyId != v.id && ids.contains(v.partyId))
            continue;
        QStringList services, techs;
        // Services keep their repeats while each technician is named once. Customer, phone, room,
        // deposit and mark come from the first booking met for the visit.
        for (const BookingView &part : visitOf(v.id)) {
            services << part.service;
            if (!part.tech.isEmpty() && !techs.contains(part.tech))
                techs << part.tech;
        }
        const int r = rows->rowCount();
        rows->insertRow(r);
        const QStringList cells = {v.start.toString(QStringLiteral("MM-dd HH:mm")),
                                   v.customer,
                                   v.phone,
                                   services.join(QStringLiteral("、")),
                                   techs.join(QStringLiteral("、")),
                                   v.room,
                                   v.deposit > 0 ? QStringLiteral("¥%1").arg(v.deposit, 0, 'f', 2) : QString(),
                                   v.reminded};
        for (int c = 0; c < cells.size(); ++c)
            rows->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        // Stores the visit's id rather than the booking's own. The duplicate test above looks for
        // it, and the remind command receives it.
        ids << v.partyId;
    }
}
