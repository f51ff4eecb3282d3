#pragma once

#include <QJsonObject>
#include <QString>

// Opens DATA_DIR()/APP_ID().db as DB(), creates or extends every table and writes the defaults.
// DATA_DIR() becomes `dataDir`, or EXE_DIR()/data when it is empty.
void initDatabase(const QString &dataDir = QString());
// Adds to the module's table every field column it lacks.
void ensureColumns(const QJsonObject &module);
// "REAL DEFAULT 0", "INTEGER DEFAULT 0" or "TEXT" for a field.
QString columnType(const QJsonObject &field);
// The database file path for the current DATA_DIR() and APP_ID().
QString databasePath();

// The mark this program writes into the header of its databases (PRAGMA application_id).
int databaseMark();

enum class DatabaseCheck
{
    // The file start-up is about to open: a new, empty database passes.
    StartUp,
    // A file offered for restoring: it must also hold an account that can log in and manage the shop.
    Backup
};
// Checks a database file on a read-only connection of its own, as SQLite reads it (its log included),
// without changing it. Empty when it passes, else the reason.
QString databaseFileProblem(const QString &path, DatabaseCheck check);

// Takes the data folder for this process; false when another running copy holds it. A lock left by a
// copy that crashed does not count.
bool lockDataFolder();
// Gives the data folder free again.
void unlockDataFolder();
// Makes the data folder and the database files readable and writable by their owner only.
void protectDatabaseFiles();
