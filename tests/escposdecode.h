/*
 * Walks the bytes once, keeping the current bold and height settings, and collects text until a
 * line feed turns it into a Line with the settings in force at that moment. Recognised commands
 * change the settings or become events, and bytes that fit no command go to a separate list, so a
 * test can check text, order and oddities apart.
 */
#pragma once
// Reads ESC/POS bytes back the way a thermal printer acts on them: the printed lines with their emphasis,
// the feeds, the cut and the drawer's pulses, in the order they came.

#include "engine/base/textcodecs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace escpos {

struct Line
{
    QString text;
    bool bold = false;
    bool tall = false;
};

struct Printout
{
    QList<Line> lines;
    // What happened besides text, in order: "init", "chinese", "feed 4", "cut", "pulse 0 25 250".
    QStringList events;
    QStringList unknown;
};

inline Printout decode(const QByteArray &bytes)
{
    Printout out;
    bool bold = false;
    bool tall = false;
    bool tallChinese = false;
    QByteArray text;
    // Reading past the end gives 0, so a command cut short at the end of the data stays within
    // bounds.
    const auto at = [&bytes](int i) { return i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0; };
    // A command's branch skips its extra bytes and the loop step takes the remaining one: ESC d 4
    // is three bytes, so i grows by 2 and then by 1.
    for (int i = 0; i < bytes.size(); ++i) {
        const unsigned char c = at(i);
        if (c == 0x1B && at(i + 1) == '@') {
            out.events.append(QStringLiteral("init"));
            bold = tall = tallChinese = false;
            i += 1;
        } else if (c == 0x1B && at(i + 1) == 'E') {
            bold = at(i + 2) & 1;
            i += 2;
        } else if (c == 0x1B && at(i + 1) == '!') {
            tall = at(i + 2) & 0x10;
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 'd') {
            out.events.append(QStringLiteral("feed %1").arg(at(i + 2)));
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 'p') {
            out.events.append(QStringLiteral("pulse %1 %2 %3").arg(at(i + 2)).arg(at(i + 3)).arg(at(i + 4)));
            i += 4;
        } else if (c == 0x1C && at(i + 1) == '&') {
            out.events.append(QStringLiteral("chinese"));
            i += 1;
        } else if (c == 0x1C && at(i + 1) == '!') {
            tallChinese = at(i + 2) & 0x08;
            i += 2;
        } else if (c == 0x1D && at(i + 1) == 'V' && at(i + 2) == 66) {
            out.events.append(QStringLiteral("cut"));
            i += 3;
        } else if (c == '\n') {
            bool undecodable = false;
            // ESC ! sets the height of half-width text and FS ! that of full-width text, so a line
            // counts as tall only when both are on.
            out.lines.append({decodeGb18030(text, &undecodable), bold, tall && tallChinese});
            if (tall != tallChinese)
                out.unknown.append(QStringLiteral("height differs between half- and full-width text"));
            text.clear();
            out.events.append(QStringLiteral("line"));
        } else if (c < 0x20) {
            // Only this byte is skipped; what follows an unrecognised command byte is read on its
            // own, as text or as further unknowns.
            out.unknown.append(QStringLiteral("0x%1 at %2").arg(c, 2, 16, QLatin1Char('0')).arg(i));
        } else {
            // Kept raw until the line ends, because one GB18030 character can span several bytes.
            text.append(char(c));
        }
    }
    if (!text.isEmpty())
        out.unknown.append(QStringLiteral("text after the last line"));
    return out;
}

} // namespace escpos
