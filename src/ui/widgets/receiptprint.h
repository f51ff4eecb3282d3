#pragma once
// Receipts and slips on the roll printer: preview, printing at once after a checkout, the print log.

#include "engine/desk/receipt.h"

class QPrinter;
class QWidget;

// Shows the preview of a receipt on the receipt paper and prints it from there; a print is recorded in
// the print log. True when it was printed.
// A document the shop sends to the thermal printer goes there without a preview (ESC/POS, with the drawer's
// pulse when asked).
bool printReceiptPreview(const Receipt &receipt, QWidget *parent, double tendered = -1, bool openDrawer = false);
// The same document on A4 sheets through the desktop printer, with preview (the day-end sheet on office paper).
bool printSheetA4Preview(const Receipt &receipt, QWidget *parent);
// Prints straight to the receipt printer (the shop setting, else the default printer); falls back to
// the preview when no printer is installed.
bool printReceiptNow(const Receipt &receipt, QWidget *parent, double tendered = -1, bool openDrawer = false);
// The receipt of one order of the receipt module, with preview; a second print is a reprint.
bool printOrderReceipt(int orderId, QWidget *parent, double tendered = -1, bool openDrawer = false);
// After a checkout: asks, prints at once or does nothing, as the shop's receipt setting says. An order paid
// in cash asks for the cash handed over first (unless tendered is given), for the change on the receipt.
// A cash payment opens the drawer of the thermal printer (when one is set and the shop has not switched it off).
void offerReceiptAfterCheckout(int orderId, QWidget *parent, double tendered = -1);
// The top-up receipt of the stored-value ledger's 充值 row, with preview; a second print is a reprint.
bool printTopUpReceipt(int ledgerRowId, QWidget *parent);
// After a top-up: asks, prints at once or does nothing, as the shop's receipt setting says; a top-up in 现金 opens
// the drawer as a cash checkout does (with the receipt on the thermal printer, else on its own).
void offerTopUpReceipt(int ledgerRowId, QWidget *parent);
// The cash handed over for an amount, with the change shown; false when the cashier chose not to print.
bool askTendered(double amount, QWidget *parent, double *tendered);

// The shop setting (sys_config "receipt_mode"): "询问", "直接打印" or "不打印".
QString receiptMode();
QStringList receiptModes();
// Installed printers, for the shop tab.
QStringList installedPrinters();

// Paints the lines on the printer at the roll's size, whatever paper a print dialog chose.
void paintReceiptPage(QPrinter *printer, const QList<ReceiptLine> &lines, int paperMm);

// Tests print into this PDF file instead of a printer, without a preview; empty restores printing.
void setReceiptOutputFileForTest(const QString &path);
