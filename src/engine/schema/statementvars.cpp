/*
 * Fills the colon-prefixed names in a piece of SQL with values already written as SQL text.
 * statementValues builds the name and value list from the clock, the user, the settings and a JSON
 * context; substituteNames then walks the text once and swaps the names in; bindVars joins the
 * two. Quoting happens while the list is built, so substituteNames inserts what it is given
 * without escaping it.
 */
#include "engine/schema/statementvars.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"

#include <QDate>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cmath>

QString substituteNames(const QString &sql, const QList<QPair<QString, QString>> &values)
{
    // Longest names first, so ":month_start" wins over ":month" and ":p_amt" over ":p_a".
    QList<QPair<QString, QString>> ordered = values;
    // The sort is stable, so of two equal names the earlier entry wins: a context member called
    // "user" cannot displace the built-in :user.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString out;
    out.reserve(sql.size() + 64);
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sql.at(i) == QLatin1Char(':')) {
            bool replaced = false;
            for (const auto &entry : std::as_const(ordered)) {
                // An empty name would match at every colon without moving i forward, and the loop
                // would never end.
                if (!entry.first.isEmpty() && QStringView(sql).mid(i).startsWith(entry.first)) {
                    // A leading minus after one in the text would make "--", which comments out the rest.
                    if (entry.second.startsWith(QLatin1Char('-')))
                        out += QLatin1Char('(') + entry.second + QLatin1Char(')');
                    else
                        out += entry.second;
                    // Only the input position moves past the name. Inserted text is never scanned
                    // again, so a value that contains ":id" keeps those characters.
                    i += entry.first.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out += sql.at(i);
        ++i;
    }
    return out;
}

static QString contextValueText(const QJsonValue &value)
{
    if (value.isString())
        return q(value.toString());
    // Null, booleans, arrays and objects all become 0.
    const double number = value.isDouble() ? value.toDouble() : 0.0;
    // Every digit the value holds: an id past a million or an amount past ten thousand stays what it is.
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

QString bindVars(QString sql, const QJsonObject &context)
{
    return substituteNames(sql, statementValues(sql, context));
}

QList<QPair<QString, QString>> statementValues(const QString &sql, const QJsonObject &context)
{
    const QDate today = todayDate();
    const QJsonValue id = context.value(QStringLiteral("id"));
    // A missing id counts as 0; 12.9 becomes 12 and 3000000000 becomes 2147483647.
    const double idValue = id.isString() ? toNum(id.toString()) : id.toDouble();
    // Truncated and held inside the 32-bit range: a huge id must not overflow the conversion.
    const int idNumber = static_cast<int>(std::clamp(std::trunc(idValue), -2147483648.0, 2147483647.0));

    QList<QPair<QString, QString>> values = {
        {QStringLiteral(":today"), q(today.toString(QStringLiteral("yyyy-MM-dd")))},
        {QStringLiteral(":now"), q(nowStr())},
        {QStringLiteral(":month_start"), q(today.toString(QStringLiteral("yyyy-MM")) + QStringLiteral("-01"))},
        {QStringLiteral(":month"), q(today.toString(QStringLiteral("yyyy-MM")))},
        {QStringLiteral(":year_start"), q(today.toString(QStringLiteral("yyyy")) + QStringLiteral("-01-01"))},
        {QStringLiteral(":user"), q(currentUserName())},
        {QStringLiteral(":id"), QString::number(idNumber)},
    };
    // The setting is read only when the text mentions the name.
    if (sql.contains(QStringLiteral(":shop")))
        values.append({QStringLiteral(":shop"), q(cfg(QStringLiteral("shop_name"), QString()))});
    for (auto it = context.begin(); it != context.end(); ++it) {
        // The id already stands in the list as a whole number. An empty key would give the bare
        // name ":", which would replace colons such as the one in '12:30'.
        if (it.key() == QStringLiteral("id") || it.key().isEmpty())
            continue;
        values.append({QLatin1Char(':') + it.key(), contextValueText(it.value())});
    }
    return values;
}
