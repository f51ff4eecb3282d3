#pragma once
// Reading CSV files for the module import: text decoding and RFC 4180 splitting.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// UTF-8 (a leading byte order mark dropped); bytes that are not valid UTF-8 are read as GB18030,
// the encoding spreadsheets save on Chinese systems.
QString decodeCsvBytes(const QByteArray &bytes);

// Splits CSV text into lines of cells. Quoted cells may hold commas, doubled quotes and line breaks and
// are kept exactly; unquoted cells are trimmed and lose stray double quotes. Lines end with LF or CR LF;
// a line break at the very end does not start another line.
QList<QStringList> parseCsv(const QString &text);
