#pragma once
// A stamp that shows whether anything in the database changed, and values cached until it moves.

#include <QString>

// Changes anywhere in the database, by this connection or any other, since an earlier call change this
// text (PRAGMA data_version for the others, total_changes() for this one).
QString dataStamp();
// Called whenever DB() is opened again: a fresh connection counts its changes from zero.
void noteDatabaseOpened();
// How often DB() was opened: what was true of the file at one opening may not be at the next (a restore).
int databaseOpenings();
// The first value of `sql`'s first row, as scalar() gives it, computed again only when `stamp` (a
// dataStamp() taken by the caller) moved.
QString cachedScalar(const QString &sql, const QString &def, const QString &stamp);
