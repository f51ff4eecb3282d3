#pragma once
// Structures that keep a module's list fast on large tables: an index per sortable list column, per filter
// column (covering the summed columns, so counts and sums by filter read the index alone), and a trigram
// full-text index over the searched columns (engine/lists/searchindex.h), kept by triggers. Every name starts with
// "ap_". They are created when missing and replaced when the schema no longer matches them, so an old database gains
// them at start-up; they change no result, only how fast it comes.

#include "engine/base/progress.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Creates what is missing and replaces what no longer matches the schema, in one transaction; building on
// a large table shows its progress on a display `progress` makes, when given.
void ensureAccessPaths(const QJsonObject &module, const ProgressDisplay &progress = {});

// A bulk insert suspends the search index's row-by-row upkeep (of inserts and deletes: only the new rows are
// inserted or taken out again meanwhile); resuming (inside the same transaction) indexes every row with an id
// above `lastIdBefore` at once and restores the triggers.
void suspendSearchIndex(const QJsonObject &module);
void resumeSearchIndex(const QJsonObject &module, qint64 lastIdBefore);
