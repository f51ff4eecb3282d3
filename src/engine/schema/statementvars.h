#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// Replaces the built-in variables and ":" + each context member in one pass over sql.
QString bindVars(QString sql, const QJsonObject &context = QJsonObject());
// The names and SQL texts bindVars substitutes, for callers that add values of their own to the same pass.
QList<QPair<QString, QString>> statementValues(const QString &sql, const QJsonObject &context = QJsonObject());
// One-pass substitution of named values already written as SQL text; the longest name wins at each position.
// A value that starts with a minus sign is put in brackets.
QString substituteNames(const QString &sql, const QList<QPair<QString, QString>> &values);
