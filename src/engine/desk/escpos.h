#pragma once
// Thermal roll printers reached raw (a CUPS raw queue or a line-printer device): the ESC/POS bytes of a
// laid-out receipt, the cash drawer's pulse, the shop's choice per document, and sending the bytes.

#include "engine/base/outcome.h"
#include "engine/desk/receipt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Initialise, Chinese (GB18030) mode, each line with its emphasis (bold lines also double height: the
// shop name and the total), feed, cut; the drawer's pulse after the cut when asked. Empty when the text
// cannot be put into GB18030 on this system.
QByteArray escposReceipt(const QList<ReceiptLine> &lines, bool openDrawer);
// The standard pulse on the drawer's pin 2, alone.
QByteArray escposDrawerPulse();
// Text in GB18030; empty for empty text or when no converter is available.
QByteArray gb18030(const QString &text);

// The documents whose printer the shop tab chooses, as the print log names them.
QStringList printedDocuments();
// True when the shop sends this document (a docType) to the thermal printer rather than the desktop printer.
bool printsRaw(const QString &docType);
// The thermal printer: "cups:<queue>" for a CUPS raw queue, else a device path (/dev/usb/lp0) or a file.
QString rawPrinterTarget();
// Whether a cash payment opens the drawer (shop setting, on unless switched off).
bool drawerOpensOnCash();
// What can be chosen: the line-printer devices present and the CUPS queues.
QStringList rawPrinterCandidates();

struct RawPrintOutcome
{
    bool sent = false;
    // Why it was not sent, in words for the cashier.
    QString error;
};
// Sends the bytes whole; nothing is retried.
RawPrintOutcome sendToRawPrinter(const QString &target, const QByteArray &bytes);
// 钱箱 by hand: an enabled administrator only (adminCheck's refusal), failed when the printer cannot be
// reached, logged as "打开钱箱" when the pulse went out.
Outcome openCashDrawerByHand();
