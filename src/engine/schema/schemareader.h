#pragma once
// The one reader of the schema's JSON: it turns the document into definitions (definitions.h) and lists
// what it cannot read. No other unit reads the schema's raw members.

#include "engine/schema/definitions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

struct SchemaRead
{
    SchemaDef schema;
    QStringList problems; // one line each: what cannot be read, and where
};

// Reads leniently (a missing member or one of another JSON type takes its default) and lists the problems:
// an unknown field type, a field without a key, a key or module id given twice, a `ref` or `link` naming no module.
SchemaRead readSchema(const QJsonObject &json);
// Parses the schema text; when it reads whole, stores it in SCHEMA() and gives an empty text, otherwise the
// start-up error's text and leaves SCHEMA() alone.
QString loadSchema(const QByteArray &text);

// The definitions of SCHEMA(), read again only after it changed.
const SchemaDef &schemaDef();
// The definitions of a module object: the schema's own when it is one of its modules as they are.
const ModuleDef &moduleDefOf(const QJsonObject &module);
FieldDef readField(const QJsonObject &field);
ActionDef readAction(const QJsonObject &action);
ModuleDef readModule(const QJsonObject &module);
ReportDef readReport(const QJsonObject &report);
RoomBoardDef readRoomBoard(const QJsonObject &board);
// A field object's type ("text" when missing or unknown).
FieldType fieldTypeOf(const QJsonObject &field);
