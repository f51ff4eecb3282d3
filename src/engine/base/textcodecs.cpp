/*
 * Converts between QString and GB18030 bytes. Each conversion tries Qt's own codec first and, on
 * Windows, turns to a system code page when Qt has none. That page is chosen once per process and
 * shared by decoding and encoding.
 */
#include "engine/base/textcodecs.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <windows.h>

namespace {

UINT windowsCodePage()
{
    static const UINT page = [] {
        // The order matters: 54936 is full GB18030 and is preferred to 936. A result of 0 means
        // neither is installed, which callers rule out before converting.
        for (const UINT candidate : {54936u, 936u}) {
            if (IsValidCodePage(candidate))
                return candidate;
        }
        return 0u;
    }();
    return page;
}

QString decodeWithCodePage(QByteArrayView bytes, bool *error)
{
    *error = false;
    // MultiByteToWideChar returns 0 for empty input as it does for a failure, so empty bytes are
    // answered here and are no error.
    if (bytes.isEmpty())
        return QString();
    const UINT page = windowsCodePage();
    const int size = int(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int length = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
    if (length == 0) {
        *error = true;
        // Measured again without the strict flag, so that a bad byte spoils only its own place and
        // the rest of the text survives.
        flags = 0;
        length = MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
    }
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(page, flags, bytes.data(), size, reinterpret_cast<wchar_t *>(text.data()), length);
    return text;
}

QByteArray encodeWithCodePage(const QString &text)
{
    const UINT page = windowsCodePage();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = int(text.size());
    const int length = WideCharToMultiByte(page, 0, wide, size, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(page, 0, wide, size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

} // namespace
#endif

bool gb18030Available()
{
#ifdef Q_OS_WIN
    if (windowsCodePage() != 0)
        return true;
#endif
    return QStringDecoder("GB18030").isValid();
}

QString decodeGb18030(QByteArrayView bytes, bool *error)
{
    QStringDecoder decoder("GB18030");
#ifdef Q_OS_WIN
    if (!decoder.isValid() && windowsCodePage() != 0)
        return decodeWithCodePage(bytes, error);
#endif
    // Qt converts only when the result is assigned to the QString, so hasError() has to be asked
    // afterwards.
    const QString text = decoder(bytes);
    *error = decoder.hasError();
    return text;
}

QByteArray encodeGb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
#ifdef Q_OS_WIN
    if (!encoder.isValid() && windowsCodePage() != 0)
        return encodeWithCodePage(text);
#endif
    return encoder(text);
}
