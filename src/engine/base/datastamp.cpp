/*
 * Builds a text that describes the state of the database and keeps query results for as long as
 * that text stays the same. dataStamp() makes the text, and cachedScalar() compares the one its
 * caller passes with the one its values were stored under. The count of openings is shared by the
 * threads, while the cached values belong to one thread.
 */
#include "engine/base/datastamp.h"

#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlError>
#include <QUuid>

static QAtomicInt &openings()
{
    static QAtomicInt count;
    return count;
}

void noteDatabaseOpened()
{
    openings().ref();
}

int databaseOpenings()
{
    return openings().loadRelaxed();
}

QString cachedScalar(const QString &sql, const QString &def, const QString &stamp)
{
    static thread_local QString valuesStamp;
    static thread_local QHash<QString, QString> values;
    // One stamp covers the whole cache, so a different one empties it.
    if (stamp != valuesStamp) {
        values.clear();
        valuesStamp = stamp;
    }
    // The default is part of the key because it can be the result. The null character keeps "ab"
    // with "c" apart from "a" with "bc".
    const QString key = sql + QChar(0) + def;
    auto it = values.find(key);
    if (it != values.end())
        return *it;
    // A failed statement is asked again next time: its default is no value to keep.
    noteSqlError(QSqlError());
    const QString value = scalar(sql, def);
    if (lastSqlError().type() == QSqlError::NoError)
        values.insert(key, value);
    return value;
}

QString dataStamp()
{
    // The server's write-ahead log moves with every change any terminal commits.
    const QList<QJsonObject> rows = queryRows(
        onServer() ? QStringLiteral("SELECT pg_current_wal_lsn()::text AS a, 0 AS b")
                   : QStringLiteral("SELECT total_changes() AS a, data_version AS b FROM pragma_data_version"));
    // Without an answer the stamp is made unique, so it matches no earlier one and no cached value
    // is used.
    if (rows.isEmpty())
        return QUuid::createUuid().toString();
    // The first figure is text on the server and a number in SQLite, hence the two ways of reading
    // it.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(DB().databaseName(), QString::number(openings().loadRelaxed()),
             rows.first().value(QStringLiteral("a")).isString()
                 ? rows.first().value(QStringLiteral("a")).toString()
                 : QString::number(rows.first().value(QStringLiteral("a")).toDouble()),
             QString::number(rows.first().value(QStringLiteral("b")).toDouble()));
}
