/*
 * Builds a new code from a field's pattern: date tokens are filled from todayDate(), then numbers
 * are tried until the table holds no row with that code. A count of the rows that share the prefix
 * and day gives the first number to try. Nothing is stored here, so a code counts as used once the
 * caller's row is in the table.
 */
#include "engine/autocode.h"

#include "engine/clock.h"
#include "engine/records.h"
#include "engine/sql.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

QString autoCode(const QJsonObject &module, const QJsonObject &field)
{
    const QString pattern = S(field.value(QStringLiteral("auto")));
    if (pattern.isEmpty())
        return QString();
    const qsizetype brace = pattern.indexOf(QLatin1Char('{'));
    const QString prefix = brace < 0 ? QString() : pattern.left(brace);
    const QString day = todayDate().toString(QStringLiteral("yyyyMMdd"));

    QString body = pattern;
    body.replace(QStringLiteral("{YYYYMMDD}"), day);
    body.replace(QStringLiteral("{YYYY}"), day.left(4));
    body.replace(QStringLiteral("{MM}"), day.mid(4, 2));
    body.replace(QStringLiteral("{DD}"), day.right(2));

    static const QRegularExpression numberToken(QStringLiteral("\\{N(\\d)\\}"));
    const QRegularExpressionMatch match = numberToken.match(body);
    // "{N3}" pads to three digits, so 7 becomes 007; a longer number is not cut, so 1234 stays
    // 1234.
    const int width = match.hasMatch() ? match.captured(1).toInt() : 4;

    const QString table = tableName(module);
    const QString column = QStringLiteral("f_") + S(field.value(QStringLiteral("k")));
    const int base = countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE %3")
                                  .arg(table, column, q(prefix + day + QLatin1Char('%'))));
    // The count can lag behind the highest number: if 0002 of three codes was deleted the count is
    // 2, 0003 is found taken and 0004 is returned.
    for (int n = base + 1; n <= base + 9999; ++n) {
        const QString number = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        // Without a number token the body itself is the only candidate.
        const QString candidate =
            match.hasMatch() ? body.left(match.capturedStart()) + number + body.mid(match.capturedEnd()) : body;
        if (countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=%3").arg(table, column, q(candidate))) == 0)
            return candidate;
        if (!match.hasMatch())
            break;
    }
    // Reached when a fixed body is already taken, or when 9999 numbers in a row are.
    const QString millis = QString::number(QDateTime::currentMSecsSinceEpoch());
    return prefix + day + millis.right(6);
}
