#pragma once
// Backups that happen by themselves: at day close and when the program closes (at most one an hour), kept
// for a number of days, copied to a second folder (a USB stick) when one is chosen; the list of backups and
// the start-up reminder. A full disk or a missing stick never stops the day's work: the outcome says what
// went wrong and the program tells it once.

#include "engine/base/progress.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct BackupFile
{
    QString path;
    QDateTime when;
    qint64 bytes = 0;
};

// The backups in the backup folder, newest first (files named as the program names them).
QList<BackupFile> listBackups();

// Shop settings (sys_config): "backup_keep_days" (30 unless set), "backup_copy_dir" (empty: no second folder).
int backupKeepDays();
QString backupCopyFolder();

struct AutoBackupOutcome
{
    enum Kind
    {
        Written,
        // A backup is less than an hour old: nothing to do.
        Recent,
        // No backup could be written (full disk, folder not writable); the database is as it was.
        Failed
    };
    Kind kind = Failed;
    QString file;
    // The copy to the second folder failed (folder missing, stick full); the backup itself stands.
    QString copyProblem;
    int removed = 0;
};

// Writes a backup as the data tab does (the "数据备份" entry naming it, the reason in the log), copies it to
// the second folder and removes the backups older than the days kept in both folders (the newest stays).
// `progress` follows the copy (it cannot be stopped).
AutoBackupOutcome autoBackup(const QString &reason, const WorkProgress &progress = {});
// Removes backups older than `days` before now from the folder, never the newest; returns how many went.
int pruneBackups(const QString &folder, int days);
// What the start-up says: the newest backup is older than 3 days (or there is none in a shop over 3 days
// old), or the second folder is missing; empty when all is well.
QString backupReminder();
// The words for what went wrong, the first time each kind goes wrong in this run of the program; empty
// after that, and when nothing went wrong.
QString autoBackupNotice(const AutoBackupOutcome &outcome);
