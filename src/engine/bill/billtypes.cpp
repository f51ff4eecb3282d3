/*
 * Holds the small rules the bill code shares: how an outcome is built, how line kinds map to
 * stored text, which lines count, and how amounts are worked out and read from typed text. Nothing
 * here touches the database. Typed amounts are judged by parseAmountText, and typedAmountRefusal
 * turns its verdict into a message.
 */
#include "engine/bill/billtypes.h"

#include "engine/base/sql.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

BillOutcome BillOutcome::done(int id, const QString &text)
{
    BillOutcome o;
    o.kind = Done;
    o.id = id;
    o.text = text;
    return o;
}

BillOutcome BillOutcome::refused(const QString &text)
{
    BillOutcome o;
    o.kind = Refused;
    o.text = text;
    return o;
}

BillOutcome BillOutcome::failed(const QString &text)
{
    BillOutcome o;
    o.kind = Failed;
    o.text = text;
    return o;
}

QString lineKindText(LineKind kind)
{
    switch (kind) {
    case LineKind::Service:
        return QStringLiteral("服务");
    case LineKind::Product:
        return QStringLiteral("产品");
    case LineKind::Fee:
        break;
    }
    return QStringLiteral("费用");
}

// Any text other than the two named kinds, an empty one included, reads as a fee.
LineKind lineKindFromText(const QString &text)
{
    if (text == QStringLiteral("服务"))
        return LineKind::Service;
    if (text == QStringLiteral("产品"))
        return LineKind::Product;
    return LineKind::Fee;
}

// A line without a state counts as in force, the same as 有效.
bool BillLine::inForce() const
{
    return state.isEmpty() || state == QStringLiteral("有效");
}

// An overpaid bill owes 0: total 100 with 120 paid does not become -20.
double BillHeader::due() const
{
    return std::max(0.0, toCents(total - paid));
}

// 2 at 99.5 less 19 gives 180. A discount above the product gives a negative amount, as nothing is
// clamped here.
double lineAmount(double qty, double price, double discount)
{
    return toCents(qty * price - discount);
}

// Accepts "-3.50" and " 12 ", but not "1,000", ".5", "12." or "1.234", nor a size above 1e12. On
// failure *value is left untouched; a null pointer just asks whether the text is valid.
bool parseAmountText(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]{1,2})?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || std::fabs(v) > 1e12)
        return false;
    if (value)
        *value = v;
    return true;
}

QString typedAmountRefusal(const QString &text)
{
    const QString typed = text.trimmed();
    // Text without a digit is not taken as an attempted amount and gives no refusal. isDigit also
    // accepts digits outside 0-9, such as full-width ones, which the pattern then rejects, so they
    // are refused with the message.
    const bool looksLikeNumber = std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
    if (looksLikeNumber && !parseAmountText(typed, nullptr))
        return QStringLiteral("金额「%1」不是有效的数字（不能带千位分隔符，最多两位小数）").arg(typed);
    return QString();
}
