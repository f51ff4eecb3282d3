/*
 * Judges number texts and reads dates and times, using patterns anchored at both ends. The
 * patterns settle the shape; ranges are left to a comparison or to Qt's own date and time types.
 */
#include "engine/base/valuetext.h"

#include <QRegularExpression>

bool isNumberText(const QString &text)
{
    // Digits must stand on at least one side of the point: "5.", ".5" and "1e3" pass, "." and
    // "1,000" do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

bool isNumberInput(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d{0,2})?|\\.\\d{1,2})$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The pattern does not limit the count of digits, so the range is checked on the value.
    return ok && value >= -1e12 && value <= 1e12;
}

bool isNumberInputStart(const QString &text)
{
    static const QRegularExpression start(QStringLiteral("^[+-]?\\.?$"));
    return start.match(text).hasMatch();
}

QDate readDate(const QString &text)
{
    // The \2 demands the same separator twice: "2024/1/5" matches, "2024-1/5" does not.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = separated.match(t);
    // The shape alone may still be no date: "2024-02-30" matches and gives an invalid QDate.
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    m = compact.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

QTime readTime(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = clock.match(text.trimmed());
    if (!m.hasMatch())
        return QTime();
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

QDateTime readDateTime(const QString &text)
{
    // The lazy first part stops at the first blank or T, so "2024-1-5T8:30" splits into "2024-1-5"
    // and "8:30".
    static const QRegularExpression moment(QStringLiteral("^(\\S+?)[ T]+(\\S+)$"));
    const QRegularExpressionMatch m = moment.match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date = readDate(m.captured(1));
    const QTime time = readTime(m.captured(2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}
