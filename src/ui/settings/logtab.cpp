/*
 * Shows the newest 500 rows of sys_logs in a read-only table, exports the whole log as CSV and
 * clears it for an administrator. The constructor builds the table and fills it once; after that
 * reloadLog() runs on 刷新, after a clear and whenever LogFollower emits logChanged. The table and
 * the export both take their cells in the order of logColumns, so that list, the captions and the
 * two queries have to change together.
 */
#include "ui/settings/logtab.h"

#include "engine/accounts/accounts.h"
#include "engine/base/changes.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/datafile/maintenance.h"
#include "engine/output/tableoutput.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/tableexport.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using settings::button;
using settings::confirmed;
using settings::listTable;

namespace {

// The position of a name here is its table column and its CSV field. Both SELECT statements must
// fetch each name, and both caption lists must keep this order.
const QStringList logColumns{QStringLiteral("f_time"), QStringLiteral("f_user"), QStringLiteral("f_role"),
                             QStringLiteral("f_action"), QStringLiteral("f_detail")};

} // namespace

LogTab::LogTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);

    auto *buttons = new QHBoxLayout;
    auto *refresh = button(QStringLiteral("刷新"), QString(), this);
    auto *exportButton = button(QStringLiteral("导出日志"), QString(), this);
    auto *clear = button(QStringLiteral("清空日志"), QStringLiteral("danger"), this);
    buttons->addWidget(refresh);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(clear);
    box->addLayout(buttons);

    logTable = listTable({QStringLiteral("时间"), QStringLiteral("操作人"), QStringLiteral("角色"),
                          QStringLiteral("操作"), QStringLiteral("详情")},
                         QStringLiteral("logTable"), this);
    // Wide enough for a whole "yyyy-MM-dd HH:mm:ss" and the longest action names.
    const int logWidths[] = {170, 120, 100, 150};
    // Four widths serve five columns: the last one, 详情, takes the remaining width because
    // listTable() stretches the last section.
    for (int c = 0; c < 4; ++c)
        logTable->setColumnWidth(c, logWidths[c]);
    box->addWidget(logTable, 1);

    connect(refresh, &QPushButton::clicked, this, [this] { reloadLog(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportLog(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearLog(); });
    reloadLog();
    // New entries appear while the tab is open, not only after 刷新.
    auto *follower = new LogFollower;
    // The follower is created without a parent, so this hands it to the tab, which deletes it with
    // itself.
    follower->setParent(this);
    connect(follower, &LogFollower::logChanged, this, [this] { reloadLog(); });
}

void LogTab::reloadLog()
{
    // Descending ids put the newest entry in row 0. With 1,200 entries the table holds the latest
    // 500; the other 700 are reached through the export.
    const QList<QJsonObject> entries = queryRows(
        QStringLiteral("SELECT f_time,f_user,f_role,f_action,f_detail FROM sys_logs ORDER BY id DESC LIMIT 500"));
    logTable->setRowCount(entries.size());
    for (int r = 0; r < entries.size(); ++r) {
        // The table owns its items and deletes the old one when setItem() replaces it, so repeated
        // reloads do not pile up cells.
        for (int c = 0; c < logColumns.size(); ++c)
            logTable->setItem(r, c, new QTableWidgetItem(S(entries.at(r).value(logColumns.at(c)))));
        logTable->setRowHeight(r, 30);
    }
}

void LogTab::exportLog()
{
    // The same query without the LIMIT: the export covers entries the table does not show.
    const QList<QJsonObject> entries =
        queryRows(QStringLiteral("SELECT f_time,f_user,f_role,f_action,f_detail FROM sys_logs ORDER BY id DESC"));
    TableRows rows;
    rows.reserve(entries.size());
    for (const QJsonObject &entry : entries) {
        QStringList cells;
        for (const QString &column : logColumns)
            cells.append(S(entry.value(column)));
        rows.append(cells);
    }
    exportTableCsv({QStringLiteral("时间"), QStringLiteral("操作人"), QStringLiteral("角色"), QStringLiteral("操作"),
                    QStringLiteral("详情")},
                   tableSource(rows), QStringLiteral("操作日志"), this);
}

void LogTab::clearLog()
{
    // Checked before the question, so a user without the rights is turned away without being asked
    // to confirm.
    if (!requireAdmin(QStringLiteral("仅管理员可清空日志"), this))
        return;
    // Asked again once the question is answered: the rights count at the moment of the change.
    if (!confirmed(QStringLiteral("确认"), QStringLiteral("清空全部操作日志？"), this) ||
        !requireAdmin(QStringLiteral("仅管理员可清空日志"), this))
        return;
    // The reload follows whatever the outcome was, so the table shows what the database now holds.
    showOutcome(clearOperationLog(), this);
    reloadLog();
}
