/*
 * Finds, writes, copies and prunes database backups, going by the time stamp in each file name and
 * not by the file's own date. autoBackup checks the newest stamp, has backupDatabase write a new
 * file, logs it, copies it to the second folder and prunes old files. Its outcome is meant for
 * autoBackupNotice, which remembers for the life of the process what it has told. backupReminder
 * keeps no such memory and works out its text afresh on each call.
 */
#include "engine/datafile/autobackup.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/maintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kStamp = QStringLiteral("yyyyMMdd_HHmmss");

// APP_ID() is escaped so that its characters match literally; capture 1 is the stamp that
// backupsIn parses with kStamp.
QRegularExpression backupName()
{
    return QRegularExpression(QStringLiteral("^%1_(\\d{8}_\\d{6})\\.db$").arg(QRegularExpression::escape(APP_ID())));
}

QList<BackupFile> backupsIn(const QString &folder)
{
    QList<BackupFile> found;
    const QRegularExpression name = backupName();
    // The prefix is the same and the stamp has a fixed width, so reversed name order is newest
    // first. Callers rely on this when they take first() or skip index 0.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch m = name.match(file.fileName());
        const QDateTime when = QDateTime::fromString(m.captured(1), kStamp);
        // Eight and six digits can still be no real time: 20240230_120000 matches the pattern but
        // is dropped here, so it is neither listed nor pruned.
        if (m.hasMatch() && when.isValid())
            found.append({file.absoluteFilePath(), when, file.size()});
    }
    return found;
}

// Copied under a working name that takes the real one only when whole.
QString copyToSecondFolder(const QString &file)
{
    const QString folder = backupCopyFolder();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("第二备份目录 %1 不存在（U盘未插好？）").arg(folder);
    // A copy cut short by a crash is of no use to anyone.
    const QRegularExpression stale(backupName().pattern().chopped(1) + QStringLiteral("\\.partial$"));
    // The pattern loses its closing $ and gains the suffix, so only this program's own unfinished
    // copies are deleted.
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (stale.match(name).hasMatch())
            QFile::remove(QDir(folder).filePath(name));
    }
    const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
    const QString partial = target + QStringLiteral(".partial");
    // QFile::rename does not overwrite, so a file already bearing the target name stays and the
    // copy counts as failed.
    if (!QFile::copy(file, partial) || QFileInfo(partial).size() != QFileInfo(file).size() ||
        !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return QStringLiteral("无法写入第二备份目录 %1（空间不足或没有写入权限）").arg(folder);
    }
    return QString();
}

// Holds 0 once a failed backup was told and 1 once a failed copy was.
QSet<int> &toldKinds()
{
    static QSet<int> kinds;
    return kinds;
}

} // namespace

QList<BackupFile> listBackups()
{
    return backupsIn(backupFolder());
}

int backupKeepDays()
{
    // Text that is not a number gives 0 and so falls back to 30, as do zero and negative values.
    const int days = cfg(QStringLiteral("backup_keep_days"), QStringLiteral("30")).toInt();
    return days > 0 ? days : 30;
}

QString backupCopyFolder()
{
    return cfg(QStringLiteral("backup_copy_dir")).trimmed();
}

int pruneBackups(const QString &folder, int days)
{
    const QList<BackupFile> backups = backupsIn(folder);
    const QDateTime oldest = nowTime().addDays(-days);
    int removed = 0;
    // Starting at 1 spares the newest backup, however old it is.
    for (int i = 1; i < backups.size(); ++i) {
        if (backups.at(i).when < oldest && QFile::remove(backups.at(i).path))
            ++removed;
    }
    return removed;
}

AutoBackupOutcome autoBackup(const QString &reason, const WorkProgress &progress)
{
    AutoBackupOutcome outcome;
    const QList<BackupFile> backups = listBackups();
    const QDateTime now = nowTime();
    // A stamp in the future, as after the clock was set back, does not count as recent. An age of
    // 3599 seconds skips the backup, 3600 does not.
    if (!backups.isEmpty() && backups.first().when <= now && backups.first().when.secsTo(now) < 3600) {
        outcome.kind = AutoBackupOutcome::Recent;
        return outcome;
    }
    QDir().mkpath(backupFolder());
    const QString target = backupFilePath(now);
    if (QFileInfo::exists(target) || !backupDatabase(target, progress)) {
        outcome.kind = AutoBackupOutcome::Failed;
        return outcome;
    }
    outcome.kind = AutoBackupOutcome::Written;
    outcome.file = target;
    logAct(QStringLiteral("自动备份"), QStringLiteral("%1：%2").arg(reason, QFileInfo(target).fileName()));
    if (!backupCopyFolder().isEmpty()) {
        outcome.copyProblem = copyToSecondFolder(target);
        // The second folder is pruned only after a successful copy, so old copies stay while new
        // ones cannot be written.
        if (outcome.copyProblem.isEmpty())
            outcome.removed += pruneBackups(backupCopyFolder(), backupKeepDays());
    }
    outcome.removed += pruneBackups(backupFolder(), backupKeepDays());
    return outcome;
}

QString backupReminder()
{
    QStringList said;
    const QList<BackupFile> backups = listBackups();
    const QDateTime now = nowTime();
    // daysTo counts changes of date, not full 24 hours: a backup from the 1st at 23:00 is reported
    // from 00:00 on the 5th.
    if (!backups.isEmpty() && backups.first().when.daysTo(now) > 3) {
        said.append(QStringLiteral("最近一次备份是 %1，已超过 3 天。")
                        .arg(backups.first().when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    } else if (backups.isEmpty()) {
        // With no backup, the earliest user's creation time stands for the shop's age; if it
        // cannot be parsed, nothing is said.
        const QDateTime first = QDateTime::fromString(scalar(QStringLiteral("SELECT MIN(f_ctime) FROM sys_users")),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (first.isValid() && first.daysTo(now) > 3)
            said.append(QStringLiteral("还没有任何备份。"));
    }
    const QString copy = backupCopyFolder();
    if (!copy.isEmpty() && !QFileInfo(copy).isDir())
        said.append(QStringLiteral("第二备份目录 %1 不存在（U盘未插好？）。").arg(copy));
    if (said.isEmpty())
        return QString();
    return said.join(QLatin1Char('\n')) + QStringLiteral("\n请在「系统设置 → 数据维护」中立即备份或检查备份目录。");
}

QString autoBackupNotice(const AutoBackupOutcome &outcome)
{
    QStringList said;
    if (outcome.kind == AutoBackupOutcome::Failed && !toldKinds().contains(0)) {
        toldKinds().insert(0);
        said.append(failureMessage(QStringLiteral("自动备份未能写入（磁盘空间不足或备份目录不可写），营业不受影响")));
    }
    if (!outcome.copyProblem.isEmpty() && !toldKinds().contains(1)) {
        toldKinds().insert(1);
        said.append(outcome.copyProblem + QStringLiteral("，备份已保存在本机。"));
    }
    return said.join(QLatin1Char('\n'));
}
