#pragma once
// Start-up: the data folder taken, the database file checked and opened, and every table, index, trigger,
// account and default the schema asks for set up in one transaction.

#include "engine/base/outcome.h"
#include "engine/base/progress.h"
#include "engine/datafile/serverlink.h"

#include <QString>

struct DatabaseStartOptions
{
    // The user agreed to take an empty (0-byte) database file as a new shop.
    bool takeEmptyFile = false;
    // Shows the building of a large table's indexes; without it the building is not shown.
    ProgressDisplay progress;
    // Seeds the demo shop (once in a database's life) inside the set-up's own transaction.
    bool seedDemo = false;
};

struct DatabaseStart
{
    // Done with DB() open; refused when another copy holds the folder; failed with the reason otherwise.
    Outcome outcome;
    // Refused only because the file is empty: the outcome holds the question to ask, and the start runs again
    // with `takeEmptyFile` when the user agrees.
    bool emptyFile = false;
};

// Opens DATA_DIR()/APP_ID().db as DB(), creates or extends every table and writes the defaults.
// DATA_DIR() becomes `dataDir`, or EXE_DIR()/data when it is empty. DB() is closed unless it was done.
DatabaseStart initDatabase(const QString &dataDir = QString(), const DatabaseStartOptions &options = {});

// Opens the shop's database on a PostgreSQL server as DB(). An empty database gets every table, index,
// account, default and the demo data in one transaction; one set up before is extended as a file is.
// Failed with the reason when the server cannot be reached or refuses the user; DB() is closed then.
DatabaseStart initServerDatabase(const ServerAddress &address, const DatabaseStartOptions &options = {});

// Sets up DB() as a start does (tables, indexes, triggers, accounts, defaults, the mark), in one transaction, or a
// savepoint inside the caller's; for a copy of a shop into a new database.
Outcome setUpShop(const DatabaseStartOptions &options = {});
