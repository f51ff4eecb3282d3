#pragma once
// Whole-database maintenance: backup, restore, export of every module table, compaction and
// removal of the demo records. Paths are arguments so that callers choose them (and tests need no dialogs).

#include "engine/base/outcome.h"
#include "engine/base/progress.h"

#include <QDateTime>
#include <QString>
#include <functional>

// DATA_DIR()/backup.
QString backupFolder();
// The backup file for a moment: backupFolder()/APP_ID()_yyyyMMdd_HHmmss.db.
QString backupFilePath(const QDateTime &when);

// Copies the complete database to `target`, which must not exist yet. The copy is checked before it
// takes the target's name; on failure no file is left behind. DB() is open again afterwards.
// `progress` follows the copy; when it returns false the copy stops and no file is left.
// A backup made writes the "数据备份" entry naming the file.
bool backupDatabase(const QString &target, const WorkProgress &progress = {});
// How a shop on a server is backed up into a database file of the program's format (engine/startup/shopcopy.h
// writes it; start-up sets it); without it a backup on a server fails.
void setServerBackup(std::function<bool(const QString &target)> write);

// True when `path` is an SQLite database that passes quick_check and holds the sys_users table.
// The check runs on its own connection and never touches DB().
bool isUsableDatabase(const QString &path);

enum class RestoreResult
{
    Restored,
    // The file is not a backup of this program; nothing was changed.
    NotABackup,
    // The copy could not be written or put in place; the current database is unchanged.
    WriteFailed,
    // Another program (another copy of this one, or anything with the file open) holds the database;
    // nothing was changed.
    Busy,
    // The user stopped it before the copy took the database's place; nothing was changed.
    Cancelled,
    // The account is not an enabled administrator now; nothing was changed.
    NotAllowed,
    // The shop is on a server, which a file never replaces here; nothing was changed.
    OnServer
};

// Only an enabled administrator restores (NotAllowed otherwise).
// Replaces the database by a checked copy of `source`, read through SQLite so that rows still in the
// source's own log come along. The copy must be a database of this program with an enabled administrator;
// it receives the "恢复备份" log entry before it takes the database's place. DB() is open again afterwards,
// whatever happened.
// With `progress`, the copy runs off the window's thread while `progress` (told 0 of 0) keeps the windows
// alive; stopping it is honoured before the copy takes the database's place.
RestoreResult restoreDatabaseFrom(const QString &source, const WorkProgress &progress = {});
// restoreDatabaseFrom() == Restored.
bool restoreDatabase(const QString &source);

// Moves `from` onto `to` in one step, replacing `to`.
bool replaceFile(const QString &from, const QString &to);

// Removes half-written backup and restore copies that an interrupted run of this program left behind.
// Only files named as this program names them are touched.
void removeStaleWorkFiles();

enum class TableFileFormat
{
    Csv,
    Xlsx
};

// Writes one CSV file (or Excel workbook) per non-empty module table into `dir`; returns the number written.
// `progress` counts the tables; stopping it ends the export after the file being written, which is complete.
// When a file was written, the "导出全部数据" entry says how many and where (and that it stopped midway).
int exportAllTables(const QString &dir, const WorkProgress &progress = {},
                    TableFileFormat format = TableFileFormat::Csv);

// The size of the database: its pages, including those still in the write-ahead log, which the file
// alone does not show until a checkpoint; the file size when the connection cannot tell.
qint64 databaseBytes();

// VACUUM; false when it failed. With `progress` it runs on a connection of its own off the window's thread
// while `progress` (told 0 of 0) keeps the windows alive. Done, it writes the "优化数据库" entry.
bool optimizeDatabase(const WorkProgress &progress = {});

// Only an enabled administrator clears (refused with the reason otherwise); a failure changes nothing.
// Empties every module table, restarts their ids, marks the demo data as cleared and writes the
// "清空演示数据" entry, in one transaction; done with the words to show.
Outcome clearDemoData();
// Empties the operation log and writes the "清空日志" entry, in one transaction.
Outcome clearOperationLog();

// Shows a folder in the desktop's file browser; tests replace the call with a hook.
void showFolder(const QString &path);
// An empty hook restores the desktop call.
void setShowFolderHook(std::function<void(const QString &path)> hook);
