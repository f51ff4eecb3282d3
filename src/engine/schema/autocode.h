#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QRegularExpressionMatch>
#include <QString>

// The next free code of the field's "auto" pattern, such as "YG{YYYYMMDD}{N4}".
QString autoCode(const QJsonObject &module, const QJsonObject &field);

// A code is free when no record of the module holds it and no row linked to the module (a module with a `link`
// field naming it) holds it in an indexed text field: a number that money rows name is never issued again.
// Successive free codes of one field for a run of inserts (an import): the first is autoCode's, each
// later one continues from the last number handed out instead of counting the table again.
class AutoCodeSequence
{
public:
    AutoCodeSequence(const QJsonObject &module, const QJsonObject &field);
    QString next();

private:
    QString candidate(int n) const;
    bool taken(const QString &code) const;
    int firstNumber() const;
    QString fallback() const;

    QString table;
    QString column;
    // Indexed text columns of the linking modules, as "table.column" pairs.
    QList<QPair<QString, QString>> namedBy;
    QString prefix;
    QString day;
    QString body;
    QRegularExpressionMatch numberToken;
    int width = 4;
    int last = -1;
};
