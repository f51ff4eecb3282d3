#pragma once

#include <QByteArrayView>
#include <QString>

// GB18030, what Chinese Windows and its spreadsheets write. The toolkit decodes it where it has the codec
// (ICU, on Linux); on Windows, whose toolkit build has none, Windows' own code page does, or GBK (its
// two-byte part) where Windows lacks GB18030 itself, as Wine does.
bool gb18030Available();

// The text of bytes; *error tells whether some bytes were not GB18030 (they read as replacement characters).
QString decodeGb18030(QByteArrayView bytes, bool *error);
// The GB18030 bytes of text (GBK where Windows lacks GB18030); empty where no codec is to be had.
QByteArray encodeGb18030(const QString &text);
