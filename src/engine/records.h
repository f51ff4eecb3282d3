#pragma once
// Schema accessors and the operations on one record of a module table.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

QJsonArray modules();
QJsonArray reports();
QJsonArray fields(const QJsonObject &module);
QString tableName(const QJsonObject &module);
QJsonArray listFields(const QJsonObject &module);
QJsonArray searchFields(const QJsonObject &module);
QStringList optValues(const QJsonObject &field);
QString recVal(const QJsonObject &row, const QJsonObject &field);
// The value a new record's editor starts with: the `def` text, where ":user" is the logged-in user's
// name, ":today" today's date and ":now" the current time.
QString fieldDefault(const QJsonObject &field);
// A field's type, "text" when missing.
QString fieldType(const QJsonObject &field);

QJsonObject loadRecord(const QJsonObject &module, int id);
QString saveRecord(const QJsonObject &module, const QJsonObject &record, int id);
bool deleteRecord(const QJsonObject &module, int id);
bool recordExists(const QJsonObject &module, const QJsonObject &record, int id);
