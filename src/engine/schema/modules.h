#pragma once
// The schema's modules, reports and fields as JSON objects for the callers that hold them, taken from the
// definitions (schemareader.h), and the module carrying each flow.

#include "engine/schema/definitions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

QJsonArray modules();
// The module of the given id from the schema, empty when there is none.
QJsonObject findModule(const QString &id);
// The module of the handover and day-close rows (the first with a "settle" member), or empty.
QJsonObject settleModule();
// The module whose records print receipts (the first with a "receipt" member), or empty.
QJsonObject receiptModule();
QJsonArray reports();
QJsonArray fields(const QJsonObject &module);
QString tableName(const QJsonObject &module);
QJsonArray listFields(const QJsonObject &module);
// The same as definitions.
QList<FieldDef> listFieldDefs(const QJsonObject &module);
QJsonArray searchFields(const QJsonObject &module);
QStringList optValues(const QJsonObject &field);
// Whether the module has a field of that key; the field's object (empty when none).
bool hasField(const QJsonObject &module, const QString &key);
QJsonObject fieldObject(const QJsonObject &module, const QString &key);
