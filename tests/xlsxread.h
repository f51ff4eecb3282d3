/*
 * Turns the XML parts of a workbook into cells that a test can compare. readSheet() drives the
 * rest: it has member() unpack the sheet, the styles and the shared strings, each with its own
 * unzip run, and parses the latter two into lists. A cell in the sheet holds only positions in
 * those lists, so both must be complete before the cells are walked. A part that cannot be
 * unpacked comes back empty, and Sheet::ok stays false if that part is the sheet itself.
 */
#pragma once
// Reads back one sheet of a workbook as a spreadsheet program would: each cell's value and type, its number
// format and boldness, the frozen rows and the column widths. The file is unpacked with unzip.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QXmlStreamReader>

namespace xlsxread {

// A cell that has a style but no value keeps an empty kind.
struct Cell
{
    // "text", "number" or "date" (a number in a date format), as a spreadsheet shows its kind.
    QString kind;
    // For a number this is the value as stored in the file, not as its format would show it.
    QString text;
    double number = 0;
    // The format code; empty when the style names an id that readStyles() does not know.
    QString format;
    bool bold = false;
    // A date cell's value as the calendar time it stands for.
    QDateTime when() const
    {
        // The value counts days, with the time of day as a fraction: 46088.75 is 18:00 on 7 March
        // 2026. Adding 0.5 rounds to the nearest millisecond instead of cutting off.
        const qint64 ms = qint64(number * 86400000.0 + 0.5);
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
    }
};

struct Sheet
{
    bool ok = false;
    // Keyed by reference, such as "D3". value() on a missing cell gives a blank Cell, so use
    // contains() to tell missing from blank.
    QMap<QString, Cell> cells;
    int frozenRows = 0;
    // Keyed by column number from 1. A width entry that spans several columns is kept under its
    // first column only.
    QMap<int, double> widths;
    QStringList members;
};

// The read-back runs Info-ZIP's unzip, which a Windows test run (under Wine) does not have.
inline bool unzipAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
}

// Unpacks one part of the workbook to memory; empty if unzip fails or cannot be started.
inline QByteArray member(const QString &file, const QString &name)
{
    QProcess unzip;
    // The arguments go as a list without a shell, so spaces in the path need no quoting.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    unzip.waitForFinished(60000);
    return unzip.exitCode() == 0 ? unzip.readAllStandardOutput() : QByteArray();
}

struct Style
{
    QString format;
    bool bold = false;
};

// One pass is enough because a styles part lists number formats and fonts before the cell styles
// that refer to them.
inline QList<Style> readStyles(const QByteArray &xml)
{
    // Built-in formats are known by id alone and not spelled out in the file, so those needed are
    // seeded here.
    QHash<int, QString> formats{
        {0, QStringLiteral("General")}, {2, QStringLiteral("0.00")}, {14, QStringLiteral("mm-dd-yy")}};
    QList<bool> fonts;
    QList<Style> styles;
    QXmlStreamReader r(xml);
    // Other parts of the styles also hold xf elements; a cell's style number counts only those
    // inside cellXfs.
    bool inXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("numFmt"))
            formats.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                           r.attributes().value(QLatin1String("formatCode")).toString());
        else if (r.isStartElement() && r.name() == QLatin1String("font"))
            fonts.append(false);
        else if (r.isStartElement() && r.name() == QLatin1String("b") && !fonts.isEmpty())
            fonts.last() = true;
        else if (r.isStartElement() && r.name() == QLatin1String("cellXfs"))
            inXfs = true;
        else if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inXfs = false;
        else if (inXfs && r.isStartElement() && r.name() == QLatin1String("xf")) {
            const int font = r.attributes().value(QLatin1String("fontId")).toInt();
            styles.append({formats.value(r.attributes().value(QLatin1String("numFmtId")).toInt()),
                           font < fonts.size() && fonts.at(font)});
        }
    }
    return styles;
}

// Formatted text is split into several t elements within one si, so the pieces are joined to keep
// one string per index.
inline QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            strings.append(QString());
        else if (r.isStartElement() && r.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += r.readElementText();
    }
    return strings;
}

inline Sheet readSheet(const QString &file, const QString &sheet = QStringLiteral("xl/worksheets/sheet1.xml"))
{
    Sheet out;
    const QByteArray xml = member(file, sheet);
    if (xml.isEmpty())
        return out;
    const QList<Style> styles = readStyles(member(file, QStringLiteral("xl/styles.xml")));
    const QStringList shared = sharedStrings(member(file, QStringLiteral("xl/sharedStrings.xml")));
    QXmlStreamReader r(xml);
    QString ref;
    QString type;
    Cell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) {
            // Stored at the closing tag, once the value inside has been read.
            if (r.isEndElement() && r.name() == QLatin1String("c") && !ref.isEmpty())
                out.cells.insert(ref, cell);
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        if (r.name() == QLatin1String("pane") && a.value(QLatin1String("state")) == QLatin1String("frozen"))
            out.frozenRows = a.value(QLatin1String("ySplit")).toInt();
        else if (r.name() == QLatin1String("col"))
            out.widths.insert(a.value(QLatin1String("min")).toInt(), a.value(QLatin1String("width")).toDouble());
        else if (r.name() == QLatin1String("c")) {
            ref = a.value(QLatin1String("r")).toString();
            type = a.value(QLatin1String("t")).toString();
            // Starts afresh, so that nothing of the previous cell carries over.
            cell = Cell();
            // A cell without a style attribute gives 0, which is the default style.
            const int s = a.value(QLatin1String("s")).toInt();
            if (s < styles.size()) {
                cell.format = styles.at(s).format;
                cell.bold = styles.at(s).bold;
            }
        } else if (r.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            cell.kind = QStringLiteral("text");
            cell.text += r.readElementText();
        } else if (r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            if (type == QLatin1String("s")) {
                cell.kind = QStringLiteral("text");
                cell.text = shared.value(v.toInt());
            } else {
                cell.number = v.toDouble();
                cell.text = v;
                // Both "mm-dd-yy" and "yyyy-mm-dd" contain "yy", while "0.00" does not.
                cell.kind =
                    cell.format.contains(QLatin1String("yy")) ? QStringLiteral("date") : QStringLiteral("number");
            }
        }
    }
    // False if the XML broke off or was malformed; cells read before the error are still in the
    // map.
    out.ok = !r.hasError();
    return out;
}

} // namespace xlsxread
