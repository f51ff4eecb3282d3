#include "engine/schema/modules.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"

QJsonArray modules()
{
    return SCHEMA().value(QStringLiteral("modules")).toArray();
}

QJsonObject findModule(const QString &id)
{
    if (id.isEmpty())
        return QJsonObject();
    for (const QJsonValue &m : modules()) {
        if (S(m.toObject().value(QStringLiteral("id"))) == id)
            return m.toObject();
    }
    return QJsonObject();
}

QJsonObject settleModule()
{
    for (const QJsonValue &value : modules()) {
        if (value.toObject().contains(QStringLiteral("settle")))
            return value.toObject();
    }
    return QJsonObject();
}

QJsonObject receiptModule()
{
    for (const QJsonValue &value : modules()) {
        if (value.toObject().contains(QStringLiteral("receipt")))
            return value.toObject();
    }
    return QJsonObject();
}

QJsonArray reports()
{
    return SCHEMA().value(QStringLiteral("reports")).toArray();
}

QJsonArray fields(const QJsonObject &module)
{
    return module.value(QStringLiteral("fields")).toArray();
}

QString tableName(const QJsonObject &module)
{
    return QStringLiteral("m_") + S(module.value(QStringLiteral("id")));
}

QString fieldType(const QJsonObject &field)
{
    return S(field.value(QStringLiteral("t")), QStringLiteral("text"));
}

static QString fieldKey(const QJsonObject &field)
{
    return S(field.value(QStringLiteral("k")));
}

static bool hidden(const QJsonObject &field)
{
    return isFlag(field.value(QStringLiteral("hide")));
}

QJsonArray listFields(const QJsonObject &module)
{
    const QJsonArray all = fields(module);
    QJsonArray result;
    const QJsonArray list = module.value(QStringLiteral("list")).toArray();
    for (const QJsonValue &entry : list) {
        const QString key = S(entry);
        for (const QJsonValue &field : all) {
            if (fieldKey(field.toObject()) == key)
                result.append(field);
        }
    }
    if (!result.isEmpty())
        return result;
    for (const QJsonValue &field : all) {
        if (result.size() >= 14)
            break;
        if (!hidden(field.toObject()))
            result.append(field);
    }
    return result;
}

QJsonArray searchFields(const QJsonObject &module)
{
    const QJsonArray search = module.value(QStringLiteral("search")).toArray();
    if (!search.isEmpty())
        return search;
    QJsonArray result;
    const QJsonArray all = fields(module);
    for (const QJsonValue &value : all) {
        if (result.size() >= 4)
            break;
        const QJsonObject field = value.toObject();
        const QString type = fieldType(field);
        if (type == QStringLiteral("textarea") || type == QStringLiteral("image") ||
            type == QStringLiteral("password") || hidden(field))
            continue;
        result.append(field.value(QStringLiteral("k")));
    }
    return result;
}

QStringList optValues(const QJsonObject &field)
{
    QStringList values;
    const QJsonArray opts = field.value(QStringLiteral("opts")).toArray();
    for (const QJsonValue &opt : opts) {
        if (opt.isString())
            values.append(opt.toString());
        else if (opt.isObject())
            values.append(S(opt.toObject().value(QStringLiteral("v"))));
        else
            values.append(QString());
    }
    return values;
}

bool isLinkField(const QJsonObject &field)
{
    return !S(field.value(QStringLiteral("link"))).isEmpty();
}
