#include "engine/schema/lookup.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"

#include <QDebug>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>

static QJsonObject fieldOf(const QJsonObject &module, const QString &key)
{
    for (const QJsonValue &f : fields(module)) {
        if (S(f.toObject().value(QStringLiteral("k"))) == key)
            return f.toObject();
    }
    return QJsonObject();
}

static QStringList knownKeys(const QJsonObject &module, const QJsonValue &list)
{
    QStringList keys;
    for (const QJsonValue &k : list.toArray()) {
        const QString key = S(k);
        if (!key.isEmpty() && !fieldOf(module, key).isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

LookupRef lookupRef(const QJsonObject &field)
{
    LookupRef ref;
    const QJsonObject linked = field.value(QStringLiteral("ref")).toObject();
    const QJsonObject module = findModule(S(linked.value(QStringLiteral("mod"))));
    if (module.isEmpty())
        return ref;
    const QString show = S(linked.value(QStringLiteral("show")));
    if (fieldOf(module, show).isEmpty())
        return ref;
    ref.module = module;
    ref.show = show;
    ref.search = knownKeys(module, linked.value(QStringLiteral("search")));
    if (ref.search.isEmpty())
        ref.search = QStringList{show};
    ref.cols = knownKeys(module, linked.value(QStringLiteral("cols")));
    ref.cols.removeAll(show);
    const QJsonObject fill = linked.value(QStringLiteral("fill")).toObject();
    for (auto it = fill.begin(); it != fill.end(); ++it) {
        const QString source = S(it.value());
        // "id" is the picked record's own id, for a link field that holds it.
        if (!it.key().isEmpty() && (source == QStringLiteral("id") || !fieldOf(module, source).isEmpty()))
            ref.fill.append({it.key(), source});
    }
    ref.where = S(linked.value(QStringLiteral("where")));
    ref.order = S(linked.value(QStringLiteral("order")));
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
    if (!query.prepare(sql)) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return rows;
    }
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
    if (key == QStringLiteral("id"))
        return QString::number(static_cast<qint64>(numberValue(row.value(QStringLiteral("id")))));
    const QJsonObject field = fieldOf(ref.module, key);
    return field.isEmpty() ? QString() : recVal(row, field);
}

QString lookupLabel(const LookupRef &ref, const QJsonObject &row)
{
    QStringList parts{lookupText(ref, row, ref.show)};
    for (const QString &key : ref.cols) {
        const QString text = lookupText(ref, row, key);
        if (text.isEmpty())
            continue;
        // Amounts read as amounts next to phone and card numbers.
        parts.append(fieldType(fieldOf(ref.module, key)) == QStringLiteral("money") ? QStringLiteral("¥") + text
                                                                                    : text);
    }
    return parts.join(QStringLiteral("  ·  "));
}
