/*
 * Turns a link field's definition into a checked LookupRef, queries the linked module's table for
 * records matching typed text, and formats a found record for display. lookupRef comes first: its
 * result supplies the column names and SQL pieces that lookupMatches joins into one statement, and
 * the rows that come back go to lookupText and lookupLabel. An invalid ref and a failed statement
 * both give an empty list, just as no match does; the SQL failure is visible only in the log.
 */
#include "engine/schema/lookup.h"

#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QDebug>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>

// Order of first appearance is kept: {"a", "", "a", "zz"} becomes {"a"} when the module has no
// field "zz". lookupMatches puts the search keys into its SQL as column names, so this check keeps
// them to real fields.
static QStringList knownKeys(const ModuleDef &module, const QStringList &list)
{
    QStringList keys;
    for (const QString &key : list) {
        if (!key.isEmpty() && module.hasField(key) && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

LookupRef lookupRef(const QJsonObject &field)
{
    return lookupRef(readField(field));
}

LookupRef lookupRef(const FieldDef &field)
{
    LookupRef ref;
    if (!field.ref)
        return ref;
    const RefDef &linked = *field.ref;
    const ModuleDef *module = schemaDef().module(linked.module);
    if (!module || !module->hasField(linked.show))
        return ref;
    // The returns above leave `module` empty, which isValid() reads as no link; from here on the
    // ref is usable.
    ref.module = module->json;
    ref.show = linked.show;
    ref.search = knownKeys(*module, linked.search);
    if (ref.search.isEmpty())
        ref.search = QStringList{linked.show};
    ref.cols = knownKeys(*module, linked.cols);
    // `show` already opens each label, so keeping it here would print it twice.
    ref.cols.removeAll(linked.show);
    for (const auto &[key, source] : linked.fill) {
        // "id" is the picked record's own id, for a link field that holds it.
        if (!key.isEmpty() && (source == QStringLiteral("id") || module->hasField(source)))
            ref.fill.append({key, source});
    }
    ref.where = linked.where;
    ref.order = linked.order;
    return ref;
}

QList<QJsonObject> lookupMatches(const LookupRef &ref, const QString &typed, int limit)
{
    QList<QJsonObject> rows;
    if (!ref.isValid() || limit <= 0)
        return rows;
    const QString text = typed.trimmed();
    QStringList conditions;
    if (!text.isEmpty()) {
        QStringList likes;
        for (const QString &key : ref.search)
            likes.append(QStringLiteral("f_%1 LIKE ? ESCAPE '\\'").arg(key));
        conditions.append(QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!ref.where.isEmpty())
        conditions.append(QLatin1Char('(') + bindVars(ref.where) + QLatin1Char(')'));
    QString sql = QStringLiteral("SELECT * FROM ") + tableName(ref.module);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + (ref.order.isEmpty() ? QStringLiteral("id") : bindVars(ref.order));
    sql += QStringLiteral(" LIMIT ") + QString::number(limit);

    QSqlQuery query(DB());
    query.setForwardOnly(true);
    if (!query.prepare(onServer() ? serverSql(sql) : sql)) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return rows;
    }
    // One value per search key, matching the `?` marks built above under the same condition. Two
    // search keys make two LIKE terms joined by OR and need two bindings.
    if (!text.isEmpty()) {
        const QString pattern = likeContains(text);
        for (int i = 0; i < ref.search.size(); ++i)
            query.addBindValue(pattern);
    }
    if (!query.exec()) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return rows;
    }
    while (query.next())
        rows.append(currentRow(query));
    return rows;
}

QString lookupText(const LookupRef &ref, const QJsonObject &row, const QString &key)
{
    // The id has no FieldDef, so it is read straight from the row and printed as a whole number.
    if (key == QStringLiteral("id"))
        return QString::number(static_cast<qint64>(numberValue(row.value(QStringLiteral("id")))));
    const FieldDef *field = moduleDefOf(ref.module).field(key);
    return field ? recVal(row, *field) : QString();
}

QString lookupLabel(const LookupRef &ref, const QJsonObject &row)
{
    QStringList parts{lookupText(ref, row, ref.show)};
    for (const QString &key : ref.cols) {
        const QString text = lookupText(ref, row, key);
        // Skipping blank columns avoids two separators in a row; the leading `show` text stays
        // even when blank.
        if (text.isEmpty())
            continue;
        // Amounts read as amounts next to phone and card numbers.
        const FieldDef *field = moduleDefOf(ref.module).field(key);
        parts.append(field && field->type == FieldType::Money ? QStringLiteral("¥") + text : text);
    }
    return parts.join(QStringLiteral("  ·  "));
}
