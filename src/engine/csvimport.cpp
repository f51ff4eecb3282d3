#include "engine/csvimport.h"

#include <QStringDecoder>

QString decodeCsvBytes(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid())
        return text;
    return gb18030(bytes);
}

namespace {

class CsvReader
{
public:
    explicit CsvReader(const QString &text) : text(text) {}

    QList<QStringList> lines()
    {
        QList<QStringList> result;
        while (pos < text.size())
            result.append(readLine());
        return result;
    }

private:
    bool atLineEnd() const
    {
        if (pos >= text.size())
            return true;
        const QChar c = text.at(pos);
        return c == QLatin1Char('\n') ||
               (c == QLatin1Char('\r') && pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('\n'));
    }

    void skipLineEnd()
    {
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;
    }

    QStringList readLine()
    {
        QStringList cells;
        for (;;) {
            cells.append(readCell());
            if (pos < text.size() && text.at(pos) == QLatin1Char(',')) {
                ++pos;
                continue;
            }
            skipLineEnd();
            return cells;
        }
    }

    QString readCell()
    {
        int start = pos;
        while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
            ++start;
        if (start < text.size() && text.at(start) == QLatin1Char('"')) {
            pos = start;
            return readQuotedCell();
        }
        QString cell;
        while (pos < text.size() && text.at(pos) != QLatin1Char(',') && !atLineEnd())
            cell.append(text.at(pos++));
        cell = cell.trimmed();
        cell.remove(QLatin1Char('"'));
        return cell;
    }

    // A quoted cell keeps its content exactly; text after the closing quote is appended, trimmed.
    QString readQuotedCell()
    {
        ++pos;
        QString cell;
        while (pos < text.size()) {
            const QChar c = text.at(pos);
            if (c == QLatin1Char('"')) {
                if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('"')) {
                    cell.append(c);
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            // A file written in text mode on Windows ends the lines inside a cell with CR LF too.
            if (c == QLatin1Char('\r') && pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('\n')) {
                ++pos;
                continue;
            }
            cell.append(c);
            ++pos;
        }
        QString rest;
        while (pos < text.size() && text.at(pos) != QLatin1Char(',') && !atLineEnd())
            rest.append(text.at(pos++));
        rest = rest.trimmed();
        rest.remove(QLatin1Char('"'));
        return cell + rest;
    }

    const QString &text;
    int pos = 0;
};

} // namespace

QList<QStringList> parseCsv(const QString &text)
{
    return CsvReader(text).lines();
}
