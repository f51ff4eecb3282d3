/*
 * Answers questions about the schema for callers that hold modules and fields as JSON objects. The
 * calls resolve a definition through schemaDef, moduleDefOf or readField and hand back its stored
 * JSON, keys or options, keeping no state of their own. Looking up an id or key that names nothing
 * gives an empty object, not an error.
 */
#include "engine/schema/modules.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/schemareader.h"

QJsonArray modules()
{
    QJsonArray list;
    for (const ModuleDef &module : schemaDef().modules)
        list.append(module.json);
    return list;
}

QJsonObject findModule(const QString &id)
{
    const ModuleDef *module = schemaDef().module(id);
    return module ? module->json : QJsonObject();
}

QJsonObject settleModule()
{
    const ModuleDef *module = schemaDef().settleModule();
    return module ? module->json : QJsonObject();
}

QJsonObject receiptModule()
{
    const ModuleDef *module = schemaDef().receiptModule();
    return module ? module->json : QJsonObject();
}

QJsonArray reports()
{
    QJsonArray list;
    for (const ReportDef &report : schemaDef().reports)
        list.append(report.json);
    return list;
}

QJsonArray fields(const QJsonObject &module)
{
    QJsonArray list;
    for (const FieldDef &field : moduleDefOf(module).fields)
        list.append(field.json);
    return list;
}

QString tableName(const QJsonObject &module)
{
    return moduleDefOf(module).table();
}

// The columns follow the order of def.list, not of def.fields, and a hidden field named there is
// still shown. Listed keys without a field are skipped; if nothing remains, the first 14 fields
// that are not hidden stand in.
QList<FieldDef> listFieldDefs(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    QList<FieldDef> result;
    for (const QString &key : def.list) {
        for (const FieldDef &field : def.fields) {
            if (field.key == key)
                result.append(field);
        }
    }
    if (!result.isEmpty())
        return result;
    for (const FieldDef &field : def.fields) {
        if (result.size() >= 14)
            break;
        if (!field.hide)
            result.append(field);
    }
    return result;
}

QJsonArray listFields(const QJsonObject &module)
{
    QJsonArray result;
    for (const FieldDef &field : listFieldDefs(module))
        result.append(field.json);
    return result;
}

// Returns keys, where listFields returns field objects. A configured search list is taken as it
// is; without one, the first four visible fields whose type rule sets defaultSearch are used.
QJsonArray searchFields(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    QJsonArray result;
    for (const QString &key : def.search)
        result.append(key);
    if (!result.isEmpty())
        return result;
    for (const FieldDef &field : def.fields) {
        if (result.size() >= 4)
            break;
        if (!field.rule().defaultSearch || field.hide)
            continue;
        result.append(field.key);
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
    return readField(field).opts;
}
