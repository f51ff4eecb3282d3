/*
 * Builds the data page of the settings and runs its commands on the database, its backups, the
 * exports and the saved server address. Backup, export, restore and optimizing each create a
 * TrackedProgress, pass its callback to the engine function, empty the display when that returns
 * and then report the outcome. A backup picked from a file dialog and one picked from the list
 * both end in restoreFrom(), which checks for an administrator and asks for confirmation. The info
 * label and the backup list are refilled by their refresh methods, both after operations and
 * whenever the log follower signals a change.
 */
#include "ui/settings/datatab.h"

#include "engine/accounts/accounts.h"
#include "engine/base/changes.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/ledgercheck.h"
#include "engine/datafile/autobackup.h"
#include "engine/datafile/database.h"
#include "engine/datafile/datafolder.h"
#include "engine/datafile/maintenance.h"
#include "engine/datafile/serverlink.h"
#include "engine/schema/modules.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using settings::button;
using settings::confirmed;
using settings::hintLabel;

// The order counts: refreshDatabaseInfo() needs the info label, and the log follower is connected
// last, when the label and the backup list both exist.
DataTab::DataTab(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(22, 20, 22, 20);
    box->setSpacing(12);

    auto *group = new QGroupBox(QStringLiteral("数据库与备份"), this);
    auto *inner = new QVBoxLayout(group);
    inner->setContentsMargins(18, 22, 18, 18);
    inner->setSpacing(10);
    databaseInfo = new QLabel(group);
    databaseInfo->setObjectName(QStringLiteral("databaseInfo"));
    // The folder may be one the user named on the command line.
    databaseInfo->setTextFormat(Qt::PlainText);
    databaseInfo->setWordWrap(true);
    inner->addWidget(databaseInfo);
    inner->addLayout(buildServerRow(group));

    auto *buttons = new QHBoxLayout;
    auto *backup = button(QStringLiteral("立即备份"), QStringLiteral("primary"), group);
    auto *openFolder = button(QStringLiteral("打开数据目录"), QString(), group);
    auto *exportAll = button(QStringLiteral("导出全部数据"), QString(), group);
    auto *exportExcel = button(QStringLiteral("导出 Excel"), QString(), group);
    exportExcel->setToolTip(QStringLiteral("每个数据表导出为一个 Excel 工作簿（.xlsx）"));
    auto *restore = button(QStringLiteral("恢复备份"), QStringLiteral("danger"), group);
    auto *vacuum = button(QStringLiteral("优化数据库"), QString(), group);
    auto *clearDemoButton = button(QStringLiteral("清空演示数据"), QStringLiteral("danger"), group);
    // The order in this list is the order of the buttons on screen.
    for (QPushButton *b : {backup, openFolder, exportAll, exportExcel, restore, vacuum, clearDemoButton})
        buttons->addWidget(b);
    buttons->addStretch();
    inner->addLayout(buttons);
    box->addWidget(group);
    auto *checkRow = new QHBoxLayout;
    auto *checkLedgers = button(QStringLiteral("核对台账"), QString(), this);
    checkLedgers->setObjectName(QStringLiteral("checkLedgers"));
    checkLedgers->setToolTip(QStringLiteral("核对商品库存、会员积分、技师提成是否等于各自流水的合计"));
    checkRow->addWidget(
        hintLabel(QStringLiteral("建议：每日营业结束后点击「立即备份」，或将 data/backup 目录同步到U盘/网盘。"), this),
        1);
    checkRow->addWidget(checkLedgers);
    box->addLayout(checkRow);
    connect(checkLedgers, &QPushButton::clicked, this, [this] {
        // Override cursors are stacked, so this call needs exactly one restore. That comes before
        // showOutcome(), which would otherwise show its message under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Outcome checked = ledgerCheck();
        QApplication::restoreOverrideCursor();
        showOutcome(checked, this);
    });
    // The stretch factor gives this group the spare height, so the backup list grows with the
    // window.
    box->addWidget(buildAutoBackupGroup(), 1);

    connect(backup, &QPushButton::clicked, this, [this] { backupNow(); });
    connect(openFolder, &QPushButton::clicked, this, [] { showFolder(DATA_DIR()); });
    // Both export buttons run the same method and differ only in the file format.
    connect(exportAll, &QPushButton::clicked, this, [this] { exportAllData(TableFileFormat::Csv); });
    connect(exportExcel, &QPushButton::clicked, this, [this] { exportAllData(TableFileFormat::Xlsx); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreBackup(); });
    connect(vacuum, &QPushButton::clicked, this, [this] { optimize(); });
    connect(clearDemoButton, &QPushButton::clicked, this, [this] { clearDemo(); });
    refreshDatabaseInfo();
    // The size and the log count change with every logged operation; a backup is logged too.
    auto *follower = new LogFollower;
    // The follower is created without a parent; this makes the tab own it, so it is deleted with
    // the tab.
    follower->setParent(this);
    connect(follower, &LogFollower::logChanged, this, [this] {
        refreshDatabaseInfo();
        refreshBackupList();
    });
}

// Settings in this group have no save button: each choice goes straight to saveBackupSetting().
// The list is filled at the end, once the widgets it needs have been created.
QGroupBox *DataTab::buildAutoBackupGroup()
{
    auto *group = new QGroupBox(QStringLiteral("自动备份（日结与关闭程序时，每小时最多一次）"), this);
    auto *inner = new QVBoxLayout(group);
    inner->setContentsMargins(18, 22, 18, 18);
    inner->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("保留天数"), group));
    keepDaysBox = new QComboBox(group);
    keepDaysBox->setObjectName(QStringLiteral("backup_keep_days"));
    QList<int> choices{7, 15, 30, 60, 90, 180, 365};
    // A configured number outside the usual choices is added, so that findData() below can select
    // it. With 45 stored, the sorted list reads 7, 15, 30, 45, 60 and so on.
    if (!choices.contains(backupKeepDays()))
        choices.append(backupKeepDays());
    std::sort(choices.begin(), choices.end());
    // The number is kept as item data beside the text, so neither selecting nor saving has to
    // parse the label.
    for (const int days : std::as_const(choices))
        keepDaysBox->addItem(QStringLiteral("%1 天").arg(days), days);
    keepDaysBox->setCurrentIndex(keepDaysBox->findData(backupKeepDays()));
    row->addWidget(keepDaysBox);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("第二备份目录（U盘）"), group));
    copyFolderLabel = new QLabel(group);
    copyFolderLabel->setObjectName(QStringLiteral("backup_copy_dir"));
    copyFolderLabel->setTextFormat(Qt::PlainText);
    row->addWidget(copyFolderLabel, 1);
    auto *chooseCopy = button(QStringLiteral("选择目录"), QString(), group);
    auto *clearCopy = button(QStringLiteral("不复制"), QString(), group);
    row->addWidget(chooseCopy);
    row->addWidget(clearCopy);
    inner->addLayout(row);
    backupList = settings::listTable({QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("文件")},
                                     QStringLiteral("backupList"), group);
    backupList->setColumnWidth(0, 190);
    backupList->setColumnWidth(1, 110);
    backupList->setSelectionBehavior(QAbstractItemView::SelectRows);
    backupList->setSelectionMode(QAbstractItemView::SingleSelection);
    inner->addWidget(backupList, 1);
    auto *restoreChosen = button(QStringLiteral("恢复所选备份"), QStringLiteral("danger"), group);
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addWidget(restoreChosen);
    restoreRow->addStretch();
    inner->addLayout(restoreRow);

    // The activated signal comes only from a choice by the user, so setting the index from code
    // does not write the setting.
    connect(keepDaysBox, &QComboBox::activated, this, [this] {
        saveBackupSetting(QStringLiteral("backup_keep_days"), QString::number(keepDaysBox->currentData().toInt()));
    });
    connect(chooseCopy, &QPushButton::clicked, this, [this] {
        const QString dir = chooseDirectory(this, QStringLiteral("选择第二备份目录"), backupCopyFolder());
        // An empty result means nothing was chosen and leaves the setting alone. Removing the
        // second folder is done by the other button, which stores an empty value.
        if (!dir.isEmpty())
            saveBackupSetting(QStringLiteral("backup_copy_dir"), QDir::toNativeSeparators(dir));
    });
    connect(clearCopy, &QPushButton::clicked, this,
            [this] { saveBackupSetting(QStringLiteral("backup_copy_dir"), QString()); });
    connect(restoreChosen, &QPushButton::clicked, this, [this] {
        const int row = backupList->currentRow();
        // The current row is -1 when no row is current, and a cell without an item gives null;
        // either would break the read below.
        if (row < 0 || !backupList->item(row, 2)) {
            niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先在列表中选择一个备份"), this);
            return;
        }
        // The path comes from the item data, since the visible text has been changed to native
        // separators.
        restoreFrom(backupList->item(row, 2)->data(Qt::UserRole).toString());
    });
    refreshBackupList();
    return group;
}

// An unchanged value returns early, so choosing the same setting again causes neither a write nor
// a log entry. After a write, failed or not, the list and the folder label are refilled from what
// the engine reports rather than from the value that was tried.
void DataTab::saveBackupSetting(const QString &key, const QString &value)
{
    if (cfg(key) == value)
        return;
    if (!setCfgLogged({{key, value}}, QStringLiteral("修改备份设置"), QStringLiteral("%1=%2").arg(key, value)))
        niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"),
                failureMessage(QStringLiteral("数据库写入失败，设置未做改动")), this);
    refreshBackupList();
}

void DataTab::refreshBackupList()
{
    // Guards a call made before the group is built. The folder label is created before the list,
    // so a list that exists means the label does too.
    if (!backupList)
        return;
    const QString copy = backupCopyFolder();
    copyFolderLabel->setText(copy.isEmpty() ? QStringLiteral("（未设置）") : copy);
    const QList<BackupFile> backups = listBackups();
    // Shrinking the count deletes surplus rows, and setItem() deletes the item it replaces, so
    // refilling leaves no old entries behind.
    backupList->setRowCount(int(backups.size()));
    for (int i = 0; i < backups.size(); ++i) {
        const BackupFile &b = backups.at(i);
        backupList->setItem(i, 0, new QTableWidgetItem(b.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        // Dividing by 1024.0 keeps the fraction: 1536 bytes show as 1.5 KB.
        auto *size = new QTableWidgetItem(QStringLiteral("%1 KB").arg(QString::number(b.bytes / 1024.0, 'f', 1)));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        backupList->setItem(i, 1, size);
        auto *file = new QTableWidgetItem(QDir::toNativeSeparators(b.path));
        // The path as the engine gave it, which restoring the chosen row reads back.
        file->setData(Qt::UserRole, b.path);
        backupList->setItem(i, 2, file);
    }
}

namespace {

// A progress display for one piece of work that remembers whether the user stopped it.
struct TrackedProgress
{
    // The display is started while the object is constructed, so create it just before the work
    // begins.
    TrackedProgress(const QString &title, const QString &label, bool cancellable, QWidget *parent)
        : display(startProgress(title, label, cancellable, parent))
    {
    }
    // The returned function holds a pointer to this object, so the object must stay in place and
    // alive until the work has returned.
    WorkProgress callback()
    {
        return [this](qint64 done, qint64 total) {
            // A stop is remembered: after the display has once returned false, each later call
            // returns false too, whatever the display then answers.
            if (!display(done, total))
                stopped = true;
            return !stopped;
        };
    }
    // Emptied by the caller when the work is over; the callback calls it and must not run after
    // that.
    WorkProgress display;
    // Lets the caller tell a stop by the user from a failure, which a plain false from the work
    // would not show.
    bool stopped = false;
};

} // namespace

// Which rule chose the folder: beside the program, the user's data location, or the command line.
static QString dataFolderKind()
{
    // The paths are compared as text and in this order, so a folder given on the command line that
    // equals one of the two defaults is described as that default. Whatever matches neither is put
    // down to the command line.
    if (DATA_DIR() == EXE_DIR() + QStringLiteral("/data"))
        return QStringLiteral("便携方式：程序所在目录");
    if (DATA_DIR() == userDataHome() + QStringLiteral("/data"))
        return QStringLiteral("当前用户的数据目录");
    return QStringLiteral("启动参数 --data 指定");
}

// Saving here does not switch the running program; the address is used from the next start, as the
// button says.
QHBoxLayout *DataTab::buildServerRow(QWidget *group)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("数据库服务器"), group));
    serverEdit = new QLineEdit(savedServerAddress(), group);
    serverEdit->setObjectName(QStringLiteral("serverAddress"));
    serverEdit->setPlaceholderText(QStringLiteral("留空使用本机数据库文件；多台终端共用时填 host=… dbname=… user=…"));
    row->addWidget(serverEdit, 1);
    auto *save = button(QStringLiteral("保存（下次启动生效）"), QString(), group);
    row->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] {
        // Input of blanks only becomes empty here. Empty skips the parsing and is saved as the
        // choice of the local database file.
        const QString text = serverEdit->text().trimmed();
        ServerAddress address;
        QString problem;
        if (!text.isEmpty() && !parseServerAddress(text, &address, &problem)) {
            niceMsg(NiceDialog::Warning, QStringLiteral("服务器地址有误"), problem, this);
            return;
        }
        if (!saveServerAddress(text)) {
            niceMsg(NiceDialog::Warning, QStringLiteral("保存失败"), QStringLiteral("无法写入 config.ini"), this);
            return;
        }
        // Reads the address back, so the field shows what is stored and not what was typed.
        serverEdit->setText(savedServerAddress());
        niceMsg(NiceDialog::Info, QStringLiteral("已保存"),
                text.isEmpty() ? QStringLiteral("下次启动使用本机数据库文件。密码不会保存。")
                               : QStringLiteral("下次启动连接该服务器。密码不会保存：请写入 ~/.pgpass，或启动时输入。"),
                this);
    });
    return row;
}

// Shared by the early check in restoreBackup() and the OnServer result in restoreFrom(), so both
// refusals read the same.
QString DataTab::serverRestoreText()
{
    return QStringLiteral(
        "门店数据在数据库服务器上，其他终端正在使用，不能用备份文件直接覆盖，数据未做任何改动。\n"
        "回到一台电脑：在该电脑上不带 --server 启动，再恢复「立即备份」写下的文件；\n"
        "把备份放回服务器：用 velmar --copy-to-server \"host=… dbname=… user=…\" 复制到一个新的空数据库。");
}

// Runs a count query on the log table at each call. With a server in use there is no local file to
// describe, so that branch leaves out the path and size and shows the server's label instead.
void DataTab::refreshDatabaseInfo()
{
    if (onServer()) {
        databaseInfo->setText(
            QStringLiteral("正在使用：%1\n业务模块：%2 个    操作日志：%3 条\n数据目录（本机设置与备份）：%4")
                .arg(serverAddressLabel(activeServerAddress()), QString::number(modules().size()),
                     QString::number(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"))), DATA_DIR()));
        return;
    }
    const QString path = databasePath();
    const QString size = QString::number(databaseBytes() / 1024.0, 'f', 1);
    // All five texts go into one arg() call, so a path that contains something like %2 is not
    // filled in again. The data folder line is a separate string with its own numbering from %1.
    databaseInfo->setText(QStringLiteral("正在使用：本机数据库文件\n数据库文件：%1\n文件大小：%2 KB    业务模块：%3 个 "
                                         "   操作日志：%4 条\n备份目录：%5")
                              .arg(path, size, QString::number(modules().size()),
                                   QString::number(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"))),
                                   backupFolder()) +
                          QStringLiteral("\n数据目录：%1（%2）").arg(DATA_DIR(), dataFolderKind()));
}

void DataTab::backupNow()
{
    // Creates missing parent folders as well and does nothing when the folder is already there.
    QDir().mkpath(backupFolder());
    const QString target = backupFilePath(nowTime());
    TrackedProgress progress(QStringLiteral("立即备份"), QStringLiteral("正在备份数据库..."), true, this);
    const bool done = backupDatabase(target, progress.callback());
    // Drops the progress display first, so that it does not linger beside the message box.
    progress.display = {};
    // Tested before the result, so that a cancelled backup is not reported as a failed one.
    if (progress.stopped) {
        niceMsg(NiceDialog::Info, QStringLiteral("备份已取消"), QStringLiteral("没有写入备份文件。"), this);
    } else if (done) {
        niceMsg(NiceDialog::Info, QStringLiteral("备份成功"), QStringLiteral("已备份到：\n") + target, this);
    } else {
        niceMsg(NiceDialog::Warning, QStringLiteral("备份失败"),
                failureMessage(QStringLiteral("请检查磁盘空间或关闭其他占用程序")), this);
    }
    refreshDatabaseInfo();
}

// Cancelling the folder dialog ends the method before any progress display appears. When the
// export itself is stopped, the message still gives the number of tables already written, since
// those files stay in the folder.
void DataTab::exportAllData(TableFileFormat format)
{
    const QString dir = chooseDirectory(this, QStringLiteral("选择导出目录"), EXE_DIR());
    if (dir.isEmpty())
        return;
    TrackedProgress progress(QStringLiteral("导出全部数据"), QStringLiteral("正在导出各数据表..."), true, this);
    const int written = exportAllTables(dir, progress.callback(), format);
    progress.display = {};
    if (progress.stopped)
        niceMsg(NiceDialog::Info, QStringLiteral("导出已取消"),
                QStringLiteral("已完整导出 %1 个数据表到：\n%2").arg(QString::number(written), dir), this);
    else
        niceMsg(NiceDialog::Info, QStringLiteral("导出完成"),
                QStringLiteral("已导出 %1 个数据表到：\n%2").arg(QString::number(written), dir), this);
}

// The rights and the server are checked before the file dialog opens, so nobody picks a file only
// to be refused. The rights are checked again in restoreFrom(), because the list's button goes
// there directly.
void DataTab::restoreBackup()
{
    if (!requireAdmin(QStringLiteral("仅管理员可恢复数据"), this))
        return;
    // Other terminals work on the server's shop: a file never replaces it from here.
    if (onServer()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("不能在此恢复"), serverRestoreText(), this);
        return;
    }
    const QString source =
        chooseOpenFile(this, QStringLiteral("选择备份文件"), backupFolder(), QStringLiteral("数据库 (*.db)"));
    if (!source.isEmpty())
        restoreFrom(source);
}

void DataTab::restoreFrom(const QString &source)
{
    if (!requireAdmin(QStringLiteral("仅管理员可恢复数据"), this))
        return;
    // The administrator check is repeated after the question because the account may change while
    // the box is open. Declining the question skips that second check, as the first condition
    // already ends the method.
    if (!confirmed(QStringLiteral("危险操作确认"),
                   QStringLiteral("恢复备份将覆盖当前全部数据，且不可撤销！\n建议先做一次备份。确定继续吗？"), this) ||
        !requireAdmin(QStringLiteral("仅管理员可恢复数据"), this))
        return;
    TrackedProgress progress(QStringLiteral("恢复备份"), QStringLiteral("正在恢复数据库..."), true, this);
    const RestoreResult result = restoreDatabaseFrom(source, progress.callback());
    progress.display = {};
    // Each result has its own case and there is no default, so a compiler that warns about
    // unhandled enum values can point here when one is added.
    switch (result) {
    case RestoreResult::Cancelled:
        niceMsg(NiceDialog::Info, QStringLiteral("恢复已取消"), QStringLiteral("当前数据未做任何改动。"), this);
        return;
    // The other open pages are not reloaded from here, hence the request to restart.
    case RestoreResult::Restored:
        niceMsg(NiceDialog::Info, QStringLiteral("恢复完成"), QStringLiteral("数据已恢复，请重启软件以刷新所有页面。"),
                this);
        return;
    case RestoreResult::NotABackup:
        niceMsg(NiceDialog::Warning, QStringLiteral("恢复失败"),
                QStringLiteral("所选文件不是本系统的有效备份，当前数据未做任何改动"), this);
        return;
    case RestoreResult::Busy:
        niceMsg(NiceDialog::Warning, QStringLiteral("恢复失败"), busyMessage(), this);
        return;
    case RestoreResult::WriteFailed:
        niceMsg(NiceDialog::Warning, QStringLiteral("恢复失败"), QStringLiteral("无法写入数据库文件"), this);
        return;
    case RestoreResult::NotAllowed:
        // Told as the question before it would have told it, ending the session of an account gone meanwhile.
        requireAdmin(QStringLiteral("仅管理员可恢复数据"), this);
        return;
    // Needed besides the check in restoreBackup(), since a restore started from the backup list
    // does not pass through it.
    case RestoreResult::OnServer:
        niceMsg(NiceDialog::Warning, QStringLiteral("不能在此恢复"), serverRestoreText(), this);
        return;
    }
}

void DataTab::optimize()
{
    // Passing false offers no way to cancel, which is why only the return value is looked at
    // afterwards and not the stopped flag.
    TrackedProgress progress(QStringLiteral("优化数据库"), QStringLiteral("正在优化整理数据库，请稍候..."), false,
                             this);
    const bool optimized = optimizeDatabase(progress.callback());
    progress.display = {};
    if (optimized) {
        niceMsg(NiceDialog::Info, QStringLiteral("完成"), QStringLiteral("数据库已优化整理"), this);
    } else {
        niceMsg(NiceDialog::Warning, QStringLiteral("优化失败"),
                failureMessage(QStringLiteral("数据库正忙或磁盘空间不足，数据未做改动")), this);
    }
    // Optimizing can change the file size shown in the label.
    refreshDatabaseInfo();
}

// Follows the same steps as restoreFrom(): administrator, confirmation, administrator again. The
// second check covers the time the question was open, and the outcome of the clearing is shown
// whether it succeeded or was refused.
void DataTab::clearDemo()
{
    if (!requireAdmin(QStringLiteral("仅管理员可清空演示数据"), this))
        return;
    if (!confirmed(QStringLiteral("危险操作确认"),
                   QStringLiteral("将清空全部业务模块的演示数据（保留账号与系统设置），且不可撤销！\n"
                                  "建议先做一次备份。确定继续吗？"),
                   this) ||
        !requireAdmin(QStringLiteral("仅管理员可清空演示数据"), this))
        return;
    // A refusal is told as the question before it would have told it, ending the session of an account gone
    // meanwhile.
    showOutcome(clearDemoData(), this);
    // Runs after a refusal too, which merely reads the same figures again.
    refreshDatabaseInfo();
}
