#include "engine/schema/modules.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/schemareader.h"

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

QJsonArray listFields(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    QJsonArray result;
    for (const QString &key : def.list) {
        for (const FieldDef &field : def.fields) {
            if (field.key == key)
                result.append(field.json);
        }
    }
    if (!result.isEmpty())
        return result;
    for (const FieldDef &field : def.fields) {
        if (result.size() >= 14)
            break;
        if (!field.hide)
            result.append(field.json);
    }
    return result;
}

QJsonArray searchFields(const QJsonObject &module)
{
    const QJsonArray search = module.value(QStringLiteral("search")).toArray();
    if (!search.isEmpty())
        return search;
    QJsonArray result;
    for (const FieldDef &field : moduleDefOf(module).fields) {
        if (result.size() >= 4)
            break;
        if (!field.rule().defaultSearch || field.hide)
            continue;
        result.append(field.json.value(QStringLiteral("k")));
    }
    return result;
}

bool hasField(const QJsonObject &module, const QString &key)
{
    return moduleDefOf(module).hasField(key);
}

QJsonObject fieldObject(const QJsonObject &module, const QString &key)
{
    const FieldDef *field = moduleDefOf(module).field(key);
    return field ? field->json : QJsonObject();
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
