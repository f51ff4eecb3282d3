#pragma once
// The database file: the columns of its module tables, its path, mark and version, the check of a file before
// anything writes to it, the lock of its data folder and the rights on its files.

#include <QJsonObject>
#include <QString>

// Adds to the module's table every field column it lacks.
void ensureColumns(const QJsonObject &module);
// "REAL DEFAULT 0", "INTEGER DEFAULT 0" or "TEXT" for a field.
QString columnType(const QJsonObject &field);
// The database file path for the current DATA_DIR() and APP_ID().
QString databasePath();
// The options of every connection to the database file.
QString databaseConnectOptions();

// The mark this program writes into the header of its databases (PRAGMA application_id).
int databaseMark();
// The version of the program that last wrote a database, kept in its header (PRAGMA user_version) as
// major * 1000000 + minor * 1000 + patch; this program's own is databaseVersion(). A file stamped by a
// newer version is refused, as that version may keep rules this one does not know.
int databaseVersion();
// "6.8.2" for a stamp.
QString versionOfStamp(int stamp);

enum class DatabaseCheck
{
    // The file start-up is about to open: a new, empty database passes.
    StartUp,
    // A file offered for restoring: it must also hold an account that can log in and manage the shop.
    Backup
};
// Checks a database file on a read-only connection of its own, as SQLite reads it (its log included),
// without changing a byte and without leaving files beside it. Empty when it passes, else the reason.
// A file passes when it carries the program's mark and no newer version's stamp, or carries no mark and
// is an empty database or one of the program's own from before the mark.
QString databaseFileProblem(const QString &path, DatabaseCheck check);

// Takes the data folder for this process. False when another running copy holds it, or when the folder
// cannot be written and so cannot be locked; `problem` then tells which, naming the folder. A lock left by
// a copy that crashed does not count.
enum class FolderLockResult
{
    Taken,
    HeldByAnotherCopy,
    CannotLock
};
FolderLockResult lockDataFolder(QString *problem = nullptr);
// Gives the data folder free again.
void unlockDataFolder();
// Takes the rights of other users away from the database files; never gives a right.
void protectDatabaseFiles();

// A large log (-wal) left by a long write (a start that built a large table's structures, a large import) is
// folded into the file by a connection of its own on a worker, after the commit: it takes seconds in which
// nothing can be told. The long write sets SQLite's own folding aside (wal_autocheckpoint=0) until then.
void foldLargeLogBeside();
