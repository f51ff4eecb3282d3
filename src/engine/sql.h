#pragma once
// The SQL layer: every statement runs on DB() and failures go to the debug output as "[SQL ERROR]".

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

QString q(const QString &text);
QString S(const QJsonValue &value, const QString &def = QString());
// A schema flag: JSON true or a non-zero number.
bool isFlag(const QJsonValue &value);

bool execSql(const QString &sql);
QList<QJsonObject> queryRows(const QString &sql);
QString scalar(const QString &sql, const QString &def = QString());
int countSql(const QString &sql);
double toNum(const QString &text);
QString nowStr();
QString dayStr();
QString sha256(const QString &text);
// Numbers of query results: two decimals with a trailing ".00" removed.
QString numText(double value);

// A result with its columns in the statement's own order (a row object would sort them by name).
struct QueryTable
{
    QStringList columns;
    QList<QJsonArray> rows;
};
QueryTable queryTable(const QString &sql);
