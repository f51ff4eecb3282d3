#pragma once
// Linked fields: a field whose `ref` names another module is filled by picking one of that module's records.

#include "engine/schema/definitions.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// At most this many matches: one screenful of the picker's list.
constexpr int kLookupLimit = 12;

struct LookupRef
{
    QJsonObject module;                  // the module picked from; empty when the field links nowhere
    QString show;                        // its field whose text goes into the linked field
    QStringList search;                  // its fields matched against the typed text
    QStringList cols;                    // its fields shown after `show` in each list line
    QList<QPair<QString, QString>> fill; // this record's key <- picked record's key
    QString where;                       // extra condition (schema SQL, statement variables allowed)
    QString order;                       // ORDER BY text (schema SQL), "id" when empty

    bool isValid() const { return !module.isEmpty(); }
};

// Reads a field's `ref`; keys naming no field of the linked module are dropped.
LookupRef lookupRef(const QJsonObject &field);
LookupRef lookupRef(const FieldDef &field);
// Records of the linked module whose search fields contain `typed` (all when empty), at most `limit`.
QList<QJsonObject> lookupMatches(const LookupRef &ref, const QString &typed, int limit = kLookupLimit);
// Display text of a picked record's field, as the list shows it.
QString lookupText(const LookupRef &ref, const QJsonObject &row, const QString &key);
// One list line: the shown field, then the other columns, separated by "  ·  ".
QString lookupLabel(const LookupRef &ref, const QJsonObject &row);
