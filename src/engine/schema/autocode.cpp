/*
 * Issues record codes by filling today's date into a field's pattern, then trying numbers in it
 * until the database holds no such code. The constructor does the pattern and schema work once;
 * next() then loops over candidate() and taken() and remembers the number it gave out. Nothing is
 * reserved in the database, so other sequences see a code as used only once a row holding it is
 * inserted.
 */
#include "engine/schema/autocode.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

AutoCodeSequence::AutoCodeSequence(const QJsonObject &module, const QJsonObject &field)
{
    const FieldDef def = readField(field);
    const QString &pattern = def.autoPattern;
    const qsizetype brace = pattern.indexOf(QLatin1Char('{'));
    prefix = brace < 0 ? QString() : pattern.left(brace);
    day = todayDate().toString(QStringLiteral("yyyyMMdd"));

    body = pattern;
    body.replace(QStringLiteral("{YYYYMMDD}"), day);
    body.replace(QStringLiteral("{YYYY}"), day.left(4));
    body.replace(QStringLiteral("{MM}"), day.mid(4, 2));
    body.replace(QStringLiteral("{DD}"), day.right(2));

    static const QRegularExpression numberPattern(QStringLiteral("\\{N(\\d)\\}"));
    // Matched after the dates are filled in, because candidate() cuts body at the token's offsets.
    numberToken = numberPattern.match(body);
    width = numberToken.hasMatch() ? numberToken.captured(1).toInt() : 4;
    table = tableName(module);
    column = def.column();

    const QString id = moduleDefOf(module).id;
    for (const ModuleDef &other : schemaDef().modules) {
        // Without an id each unlinked field would match, its link being empty too; the module
        // itself is left out since taken() queries its own column anyway.
        if (id.isEmpty() || other.id == id)
            continue;
        bool links = false;
        for (const FieldDef &f : other.fields)
            links = links || f.link == id;
        if (!links)
            continue;
        for (const FieldDef &named : other.fields) {
            if (named.type == FieldType::Text && !named.index.isEmpty())
                namedBy.append({other.table(), named.column()});
        }
    }
}

QString AutoCodeSequence::candidate(int n) const
{
    // Without a number token the body itself is the only candidate.
    if (!numberToken.hasMatch())
        return body;
    // The width pads but doesn't cut: with width 4, 7 becomes 0007 and 12345 keeps its five
    // digits.
    const QString number = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return body.left(numberToken.capturedStart()) + number + body.mid(numberToken.capturedEnd());
}

bool AutoCodeSequence::taken(const QString &code) const
{
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=%3").arg(table, column, q(code))) > 0)
        return true;
    for (const auto &named : namedBy) {
        if (countSql(
                QStringLiteral("SELECT EXISTS(SELECT 1 FROM %1 WHERE %2=%3)").arg(named.first, named.second, q(code))) >
            0)
            return true;
    }
    return false;
}

// Only a starting guess: with three of today's codes stored the search begins at 4, and deleted
// records can make the count too low, which is why next() still tests each candidate.
int AutoCodeSequence::firstNumber() const
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE %3")
                        .arg(table, column, q(prefix + day + QLatin1Char('%')))) +
           1;
}

QString AutoCodeSequence::fallback() const
{
    const QString millis = QString::number(QDateTime::currentMSecsSinceEpoch());
    return prefix + day + millis.right(6);
}

QString AutoCodeSequence::next()
{
    if (body.isEmpty())
        return QString();
    const int start = last < 0 ? firstNumber() : last + 1;
    for (int n = start; n <= start + 9998; ++n) {
        const QString code = candidate(n);
        if (!taken(code)) {
            last = n;
            return code;
        }
        // Without a number token the next candidate would be the same text again.
        if (!numberToken.hasMatch())
            break;
    }
    return fallback();
}

QString autoCode(const QJsonObject &module, const QJsonObject &field)
{
    return AutoCodeSequence(module, field).next();
}
