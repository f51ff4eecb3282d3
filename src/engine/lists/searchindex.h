#pragma once
// The trigram search index of a module: its table, its columns, the statement that creates it, and whether
// the database holds it as the schema now asks. engine/lists/accesspaths.h builds and keeps it.

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The table of the trigram index over the module's searched columns.
QString searchIndexTable(const QJsonObject &module);
// True when the module's search index exists and covers exactly its searched columns.
bool hasSearchIndex(const QJsonObject &module);

// The "f_" columns of the module's searched fields, each once.
QStringList searchColumns(const QJsonObject &module);
// The statement creating the index table `ftsTable` over `columns` of `table`.
QString ftsStatement(const QString &ftsTable, const QString &table, const QStringList &columns);
