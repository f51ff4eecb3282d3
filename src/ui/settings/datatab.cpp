#include "ui/settings/datatab.h"

#include "engine/accounts/accounts.h"
#include "engine/base/changes.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/datafile/datafolder.h"
#include "engine/datafile/maintenance.h"
#include "engine/schema/modules.h"
#include "ui/settings/settingshelpers.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using settings::button;
using settings::confirmed;
using settings::hintLabel;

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

    auto *buttons = new QHBoxLayout;
    auto *backup = button(QStringLiteral("立即备份"), QStringLiteral("primary"), group);
    auto *openFolder = button(QStringLiteral("打开数据目录"), QString(), group);
    auto *exportAll = button(QStringLiteral("导出全部数据"), QString(), group);
    auto *exportExcel = button(QStringLiteral("导出 Excel"), QString(), group);
    exportExcel->setToolTip(QStringLiteral("每个数据表导出为一个 Excel 工作簿（.xlsx）"));
    auto *restore = button(QStringLiteral("恢复备份"), QStringLiteral("danger"), group);
    auto *vacuum = button(QStringLiteral("优化数据库"), QString(), group);
    auto *clearDemoButton = button(QStringLiteral("清空演示数据"), QStringLiteral("danger"), group);
    for (QPushButton *b : {backup, openFolder, exportAll, exportExcel, restore, vacuum, clearDemoButton})
        buttons->addWidget(b);
    buttons->addStretch();
    inner->addLayout(buttons);
    box->addWidget(group);
    box->addWidget(
        hintLabel(QStringLiteral("建议：每日营业结束后点击「立即备份」，或将 data/backup 目录同步到U盘/网盘。"), this));
    box->addStretch();

    connect(backup, &QPushButton::clicked, this, [this] { backupNow(); });
    connect(openFolder, &QPushButton::clicked, this, [] { showFolder(DATA_DIR()); });
    connect(exportAll, &QPushButton::clicked, this, [this] { exportAllData(TableFileFormat::Csv); });
    connect(exportExcel, &QPushButton::clicked, this, [this] { exportAllData(TableFileFormat::Xlsx); });
    connect(restore, &QPushButton::clicked, this, [this] { restoreBackup(); });
    connect(vacuum, &QPushButton::clicked, this, [this] { optimize(); });
    connect(clearDemoButton, &QPushButton::clicked, this, [this] { clearDemo(); });
    refreshDatabaseInfo();
    // The size and the log count change with every logged operation.
    auto *follower = new LogFollower;
    follower->setParent(this);
    connect(follower, &LogFollower::logChanged, this, [this] { refreshDatabaseInfo(); });
}

namespace {

// A progress display for one piece of work that remembers whether the user stopped it.
struct TrackedProgress
{
    TrackedProgress(const QString &title, const QString &label, bool cancellable, QWidget *parent)
        : display(startProgress(title, label, cancellable, parent))
    {
    }
    WorkProgress callback()
    {
        return [this](qint64 done, qint64 total) {
            if (!display(done, total))
                stopped = true;
            return !stopped;
        };
    }
    WorkProgress display;
    bool stopped = false;
};

} // namespace

// Which rule chose the folder: beside the program, the user's data location, or the command line.
static QString dataFolderKind()
{
    if (DATA_DIR() == EXE_DIR() + QStringLiteral("/data"))
        return QStringLiteral("便携方式：程序所在目录");
    if (DATA_DIR() == userDataHome() + QStringLiteral("/data"))
        return QStringLiteral("当前用户的数据目录");
    return QStringLiteral("启动参数 --data 指定");
}

void DataTab::refreshDatabaseInfo()
{
    const QString path = databasePath();
    const QString size = QString::number(databaseBytes() / 1024.0, 'f', 1);
    databaseInfo->setText(
        QStringLiteral("数据库文件：%1\n文件大小：%2 KB    业务模块：%3 个    操作日志：%4 条\n备份目录：%5")
            .arg(path, size, QString::number(modules().size()),
                 QString::number(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"))), backupFolder()) +
        QStringLiteral("\n数据目录：%1（%2）").arg(DATA_DIR(), dataFolderKind()));
}

void DataTab::backupNow()
{
    QDir().mkpath(backupFolder());
    const QString target = backupFilePath(QDateTime::currentDateTime());
    TrackedProgress progress(QStringLiteral("立即备份"), QStringLiteral("正在备份数据库..."), true, this);
    const bool done = backupDatabase(target, progress.callback());
    progress.display = {};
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

void DataTab::restoreBackup()
{
    if (!requireAdmin(QStringLiteral("仅管理员可恢复数据"), this))
        return;
    const QString source =
        chooseOpenFile(this, QStringLiteral("选择备份文件"), backupFolder(), QStringLiteral("数据库 (*.db)"));
    if (source.isEmpty())
        return;
    if (!confirmed(QStringLiteral("危险操作确认"),
                   QStringLiteral("恢复备份将覆盖当前全部数据，且不可撤销！\n建议先做一次备份。确定继续吗？"), this) ||
        !requireAdmin(QStringLiteral("仅管理员可恢复数据"), this))
        return;
    TrackedProgress progress(QStringLiteral("恢复备份"), QStringLiteral("正在恢复数据库..."), true, this);
    const RestoreResult result = restoreDatabaseFrom(source, progress.callback());
    progress.display = {};
    switch (result) {
    case RestoreResult::Cancelled:
        niceMsg(NiceDialog::Info, QStringLiteral("恢复已取消"), QStringLiteral("当前数据未做任何改动。"), this);
        return;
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
    }
}

void DataTab::optimize()
{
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
    refreshDatabaseInfo();
}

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
    refreshDatabaseInfo();
}
