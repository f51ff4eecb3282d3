/*
 * Evaluates arithmetic text by recursive descent, in one pass and without building a tree. sum()
 * calls product(), which calls factor(), and factor() calls sum() again for parentheses, so * and
 * / bind tighter than + and -. These methods share the read position pos, and a false from one
 * ends the whole evaluation. names() walks the text without the grammar, just to list the keys in
 * it.
 */
#include "engine/schema/calc.h"

#include <QLocale>
#include <cmath>

namespace {

class Parser
{
public:
    Parser(const QString &text, const std::function<bool(const QString &, double *)> &value) : text(text), value(value)
    {
    }

    bool parse(double *result)
    {
        if (!sum(result))
            return false;
        // Text left over, as in "2 3" or "2)", makes the expression malformed; an overflow to
        // infinity or a NaN is refused too.
        skipSpace();
        return pos == text.size() && std::isfinite(*result);
    }

    // Doesn't check syntax, so a malformed expression still gives its names.
    QStringList names()
    {
        QStringList found;
        while (pos < text.size()) {
            if (isNameStart(text.at(pos))) {
                const QString n = name();
                if (!found.contains(n))
                    found.append(n);
            } else {
                ++pos;
            }
        }
        return found;
    }

private:
    static bool isNameStart(QChar c) { return c == QLatin1Char('_') || (c.isLetter() && c.unicode() < 128); }
    static bool isNameChar(QChar c) { return isNameStart(c) || (c.isDigit() && c.unicode() < 128); }

    void skipSpace()
    {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
    }

    QString name()
    {
        const qsizetype start = pos;
        while (pos < text.size() && isNameChar(text.at(pos)))
            ++pos;
        return text.mid(start, pos - start);
    }

    bool sum(double *out)
    {
        if (!product(out))
            return false;
        // Folding into *out as it goes makes the operators left-associative: 10-4-3 is 6-3, so 3.
        for (;;) {
            skipSpace();
            if (pos >= text.size() || (text.at(pos) != QLatin1Char('+') && text.at(pos) != QLatin1Char('-')))
                return true;
            const QChar op = text.at(pos++);
            double rhs = 0;
            if (!product(&rhs))
                return false;
            *out = op == QLatin1Char('+') ? *out + rhs : *out - rhs;
        }
    }

    bool product(double *out)
    {
        if (!factor(out))
            return false;
        for (;;) {
            skipSpace();
            if (pos >= text.size() || (text.at(pos) != QLatin1Char('*') && text.at(pos) != QLatin1Char('/')))
                return true;
            const QChar op = text.at(pos++);
            double rhs = 0;
            if (!factor(&rhs))
                return false;
            if (op == QLatin1Char('/')) {
                if (rhs == 0.0)
                    return false;
                *out /= rhs;
            } else {
                *out *= rhs;
            }
        }
    }

    bool factor(double *out)
    {
        skipSpace();
        // The limit keeps deep nesting from exhausting the stack; signs and parentheses both
        // count, so 63 pairs of parentheses round a number pass and 64 fail.
        if (pos >= text.size() || ++depth > 64)
            return false;
        const QChar c = text.at(pos);
        bool ok = false;
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++pos;
            // The sign belongs to the next factor alone, so 2--3 gives 5.
            ok = factor(out);
            if (ok && c == QLatin1Char('-'))
                *out = -*out;
        } else if (c == QLatin1Char('(')) {
            ++pos;
            ok = sum(out);
            skipSpace();
            ok = ok && pos < text.size() && text.at(pos) == QLatin1Char(')');
            if (ok)
                ++pos;
        } else if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = pos;
            while (pos < text.size() && (text.at(pos).isDigit() || text.at(pos) == QLatin1Char('.')))
                ++pos;
            *out = QLocale::c().toDouble(QStringView(text).mid(start, pos - start), &ok);
        } else if (isNameStart(c)) {
            ok = value && value(name(), out);
        }
        --depth;
        return ok;
    }

    // References, not copies: a Parser must not outlive the arguments it was built from.
    const QString &text;
    const std::function<bool(const QString &, double *)> &value;
    qsizetype pos = 0;
    int depth = 0;
};

} // namespace

QStringList calcInputs(const QString &expression)
{
    const std::function<bool(const QString &, double *)> none;
    return Parser(expression, none).names();
}

bool evalCalc(const QString &expression, const std::function<bool(const QString &, double *)> &value, double *result)
{
    // A local result leaves the caller's *result untouched on failure.
    double x = 0;
    if (!Parser(expression, value).parse(&x))
        return false;
    *result = x;
    return true;
}
