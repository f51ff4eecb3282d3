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
