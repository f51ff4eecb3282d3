/*
 * Derives a module's trigram index from its schema: the searched columns and the module's table
 * yield one CREATE statement, and comparing that text with what the database stores tells whether
 * the index still fits.
 */
#include "engine/lists/searchindex.h"

#include "engine/base/dialect.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"

QStringList searchColumns(const QJsonObject &module)
{
    QStringList columns;
    for (const QJsonValue &k : searchFields(module)) {
        const QString column = QStringLiteral("f_") + S(k);
        if (!columns.contains(column))
            columns.append(column);
    }
    return columns;
}

QString ftsStatement(const QString &ftsTable, const QString &table, const QStringList &columns)
{
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', content_rowid='id', "
                          "tokenize='trigram')")
        .arg(ftsTable, columns.join(QStringLiteral(", ")), table);
}

QString searchIndexTable(const QJsonObject &module)
{
    return QStringLiteral("ap_fts_") + tableName(module);
}

bool hasSearchIndex(const QJsonObject &module)
{
    const QString ftsTable = searchIndexTable(module);
    const QStringList columns = searchColumns(module);
    // The server's trigram indexes serve the LIKE tests themselves: there is no table to narrow by.
    if (columns.isEmpty() || onServer())
        return false;
    // The comparison is textual, so a column added, dropped or reordered makes the index count as
    // absent. Changing even the spacing in ftsStatement does the same to every index already
    // built.
    return scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name=%1").arg(q(ftsTable))) ==
           ftsStatement(ftsTable, tableName(module), columns);
}
