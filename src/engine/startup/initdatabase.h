#pragma once
// Start-up: the data folder taken, the database file checked and opened, and every table, index, trigger,
// account and default the schema asks for set up in one transaction.

#include <QString>

// Opens DATA_DIR()/APP_ID().db as DB(), creates or extends every table and writes the defaults.
// DATA_DIR() becomes `dataDir`, or EXE_DIR()/data when it is empty.
void initDatabase(const QString &dataDir = QString());
