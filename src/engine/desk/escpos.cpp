/*
 * Turns receipt lines into ESC/POS bytes and sends them to a thermal printer, through a device
 * file or through the lp command and a CUPS queue. escposReceipt strips control characters,
 * encodes the text as GB18030 and adds the style, cut and drawer commands; sendToRawPrinter
 * chooses the way by the target's prefix. An empty byte array stands for text that could not be
 * encoded, while a failed transfer comes back as a message in the outcome.
 */
#include "engine/desk/escpos.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/textcodecs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#endif

namespace {

const char kInit[] = {0x1B, 0x40};
// FS &: Chinese characters (two bytes each) from here on.
const char kChinese[] = {0x1C, 0x26};
const char kFeed[] = {0x1B, 0x64, 0x04};
// GS V 66 0: feed to the cutter and cut, leaving a hinge.
const char kCut[] = {0x1D, 0x56, 0x42, 0x00};
// ESC p 0 25 250: 50 ms on, 500 ms off on pin 2, as drawers expect.
const char kPulse[] = {0x1B, 0x70, 0x00, 0x19, char(0xFA)};
// ESC E n, ESC ! n (half-width double height), FS ! n (Chinese double height).
const char kEmphasis[] = {0x1B, 0x45, 0x01, 0x1B, 0x21, 0x10, 0x1C, 0x21, 0x08};
const char kPlain[] = {0x1B, 0x45, 0x00, 0x1B, 0x21, 0x00, 0x1C, 0x21, 0x00};

// The length comes from the array's type, because some commands contain zero bytes, at which a
// constructor that looks for the end of a string would stop.
template <size_t N> QByteArray bytes(const char (&command)[N])
{
    return QByteArray(command, int(N));
}

#ifdef Q_OS_UNIX
// glibc's converter, for a toolkit built without one for GB18030.
QByteArray viaIconv(const QString &text)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray in = text.toUtf8();
    // Twice the UTF-8 size is enough: GB18030 needs at most four bytes for a character, and one
    // that can need four has at least two in UTF-8.
    QByteArray out(in.size() * 2 + 8, '\0');
    char *src = in.data();
    char *dst = out.data();
    size_t left = size_t(in.size());
    size_t room = size_t(out.size());
    // iconv lowers room by what it writes: two Chinese characters are 6 bytes of UTF-8, the buffer
    // holds 20, 4 are written, room falls to 16 and 20 - 16 gives the length.
    const bool ok = iconv(cd, &src, &left, &dst, &room) != size_t(-1);
    iconv_close(cd);
    return ok ? out.left(out.size() - int(room)) : QByteArray();
}
#endif

// A printer takes any control character in the text as the start of a command (ESC p opens the drawer).
QString printable(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        // Drops everything below 0x20 and the range 0x7F to 0x9F. Tabs and line breaks go as well;
        // escposReceipt adds the line ends itself.
        if (c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F))
            clean.append(c);
    }
    return clean;
}

#ifdef Q_OS_UNIX
QString deviceError(int code)
{
    switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("找不到打印机，未连接或已拔出");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入打印机的权限，请把当前用户加入 lp 组");
    case EAGAIN:
        return QStringLiteral("打印机未就绪，未开机或缺纸");
    case EBUSY:
        return QStringLiteral("打印机正被其他程序占用");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}
#endif

// An unplugged printer's device is gone: nothing is made in its place. A printer that is off or out of paper
// takes nothing, which is told at once rather than waited for.
RawPrintOutcome writeToDevice(const QString &target, const QByteArray &bytes)
{
    RawPrintOutcome outcome;
#ifdef Q_OS_UNIX
    // There is no O_CREAT, so a missing device fails with ENOENT. O_NONBLOCK makes open and write
    // return instead of waiting, and O_CLOEXEC keeps the descriptor from child processes such as
    // lp.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        outcome.error = deviceError(errno);
        return outcome;
    }
    qint64 done = 0;
    // write may take just a part: of 5000 bytes it may accept 4096, and the next pass then offers
    // the remaining 904.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A result of 0 sets no errno, so it is reported as a printer that is not ready.
        if (n <= 0) {
            outcome.error = deviceError(n < 0 ? errno : EAGAIN);
            break;
        }
        done += n;
    }
    ::close(fd);
    // False also after a partial write, when the printer may already have received the beginning.
    outcome.sent = done == bytes.size();
#else
    QFile device(target);
    // Opening for append would create a missing file, hence the test for existence first.
    if (!device.exists() || !device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        outcome.error = device.exists() ? device.errorString() : QStringLiteral("找不到打印机");
        return outcome;
    }
    outcome.sent = device.write(bytes) == bytes.size();
    if (!outcome.sent)
        outcome.error = device.errorString();
#endif
    return outcome;
}

} // namespace

// Qt's encoder is tried first, and the fallback also takes over when it reports an error. As empty
// text returns at once, an empty result for other text means failure, which escposReceipt relies
// on.
QByteArray gb18030(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder("GB18030");
    if (encoder.isValid()) {
        const QByteArray out = encoder.encode(text);
        if (!encoder.hasError())
            return out;
    }
#ifdef Q_OS_UNIX
    return viaIconv(text);
#else
    // Windows' own code page, as for imported files.
    return encodeGb18030(text);
#endif
}

QByteArray escposReceipt(const QList<ReceiptLine> &lines, bool openDrawer)
{
    QByteArray out = bytes(kInit) + bytes(kChinese);
    bool emphasised = false;
    for (const ReceiptLine &line : lines) {
        // Style commands are sent just where boldness changes, not for each line.
        if (line.bold != emphasised) {
            out += line.bold ? bytes(kEmphasis) : bytes(kPlain);
            emphasised = line.bold;
        }
        const QString shown = printable(line.text);
        const QByteArray text = gb18030(shown);
        // One line that cannot be encoded gives up the whole receipt, so that none is printed with
        // a gap. A line that printable emptied is not a failure and prints blank.
        if (text.isEmpty() && !shown.isEmpty())
            return QByteArray();
        out += text + '\n';
    }
    if (emphasised)
        out += bytes(kPlain);
    out += bytes(kFeed) + bytes(kCut);
    if (openDrawer)
        out += bytes(kPulse);
    return out;
}

QByteArray escposDrawerPulse()
{
    return bytes(kInit) + bytes(kPulse);
}

// These texts must equal the docType of the receipts, such as the "日结单" set by dayEndSheet,
// because printsRaw compares them.
QStringList printedDocuments()
{
    return {QStringLiteral("收银小票"), QStringLiteral("交班单"), QStringLiteral("日结单"), QStringLiteral("充值小票")};
}

// Needs both a target and the document's name in the comma-separated setting. Entries are compared
// whole, so blanks around a comma would keep one from matching.
bool printsRaw(const QString &docType)
{
    return !rawPrinterTarget().isEmpty() &&
           cfg(QStringLiteral("raw_print_docs")).split(QLatin1Char(','), Qt::SkipEmptyParts).contains(docType);
}

QString rawPrinterTarget()
{
    return cfg(QStringLiteral("raw_printer")).trimmed();
}

// On unless the setting is exactly "0".
bool drawerOpensOnCash()
{
    return cfg(QStringLiteral("drawer_on_cash"), QStringLiteral("1")) != QStringLiteral("0");
}

QStringList rawPrinterCandidates()
{
    QStringList found;
    // Device nodes are neither regular files nor directories; QDir lists them under the System
    // filter.
    const QStringList devices = QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System);
    for (const QString &device : devices)
        found.append(QStringLiteral("/dev/usb/") + device);
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    // If lpstat is missing, fails or takes over three seconds, the list simply has no queues.
    if (lpstat.waitForFinished(3000) && lpstat.exitCode() == 0) {
        const QStringList queues =
            QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &queue : queues)
            found.append(QStringLiteral("cups:") + queue.trimmed());
    }
    return found;
}

RawPrintOutcome sendToRawPrinter(const QString &target, const QByteArray &bytes)
{
    RawPrintOutcome outcome;
    if (target.isEmpty()) {
        outcome.error = QStringLiteral("未设置热敏打印机");
        return outcome;
    }
    if (target.startsWith(QLatin1String("cups:"))) {
        QProcess lp;
        // mid(5) cuts off "cups:", so "cups:counter" prints to the queue "counter". The raw option
        // keeps CUPS from converting the bytes, and the last "-" makes lp read them from its
        // standard input.
        lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), target.mid(5), QStringLiteral("-o"),
                                        QStringLiteral("raw"), QStringLiteral("-s"), QStringLiteral("-")});
        if (!lp.waitForStarted(5000)) {
            outcome.error = QStringLiteral("找不到打印服务（lp）");
            return outcome;
        }
        lp.write(bytes);
        // Closing the channel tells lp that the data is complete; without it lp would go on
        // reading until the wait below runs out.
        lp.closeWriteChannel();
        // Success means that lp took the job into the queue, not that it has been printed.
        outcome.sent = lp.waitForFinished(15000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
        if (!outcome.sent)
            outcome.error = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        if (!outcome.sent && outcome.error.isEmpty())
            outcome.error = QStringLiteral("打印队列没有接收");
        return outcome;
    }
    return writeToDevice(target, bytes);
}

Outcome openCashDrawerByHand()
{
    const Outcome allowed = adminCheck(QStringLiteral("仅管理员可手动打开钱箱"));
    if (!allowed.ok())
        return allowed;
    const QString target = rawPrinterTarget();
    // The log entry follows a successful transfer, so a failed attempt returns its error and
    // leaves no record of an opened drawer.
    const RawPrintOutcome sent = sendToRawPrinter(target, escposDrawerPulse());
    if (!sent.sent)
        return Outcome::failed(QStringLiteral("钱箱未打开"),
                               QStringLiteral("无法连接热敏打印机 %1（%2）").arg(target, sent.error));
    logAct(QStringLiteral("打开钱箱"), QStringLiteral("手动打开，打印机：") + target);
    return Outcome::done();
}
