#pragma once
// Receipts and slips for roll paper: content, line layout in half-width columns, painting and the print log.
//
// Roll printers print a fixed number of half-width characters a line (58 mm paper about 32, 80 mm about
// 48); a Chinese character takes two. The layout wraps every text to that width, so nothing is cut, and
// the page is exactly as long as its lines.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

using ReceiptPairs = QList<QPair<QString, QString>>;

struct ReceiptItem
{
    QString name;   // the service or item, on its own line(s)
    QString detail; // technician, clocks × price
    QString amount; // right-aligned
};

struct Receipt
{
    QString title;       // the shop name, centred, bold
    QStringList heading; // address, phone, the slip's kind: centred
    ReceiptPairs info;   // order number, time, cashier, member
    QList<ReceiptItem> items;
    ReceiptPairs totals; // total, paid by, change, balance after
    QStringList footer;  // centred
    QString bizNo;       // the document the print log refers to
    QString docType = QStringLiteral("收银小票");
};

struct ReceiptLine
{
    QString text;
    bool bold = false;
};

// Columns of a roll: 32 for 58 mm, 48 for 80 mm (and for any other width).
int receiptColumns(int paperMm);
// Display width in half-width columns: CJK, full-width and ambiguous-width characters count two.
int textColumns(const QString &text);
// Breaks text into lines of at most `columns` columns, between words where it can, nothing dropped
// but the blanks at a break; control characters are removed.
QStringList wrapColumns(const QString &text, int columns);
QList<ReceiptLine> layoutReceipt(const Receipt &receipt, int columns);

// The page size in millimetres for these lines on a roll of that width.
QSizeF receiptPageSizeMm(int lineCount, int paperMm);
// Paints the lines onto the device's current page, each run placed on the column grid.
void paintReceipt(const QList<ReceiptLine> &lines, int paperMm, QPagedPaintDevice *device);
// Writes a one-page PDF as long as its content; true when the file was written.
bool writeReceiptPdf(const QString &path, const QList<ReceiptLine> &lines, int paperMm);

// The shop's name, address and telephone over the document's kind ("收银小票"), marked 补打 for a reprint; the
// shop's footer and the print time under it. Every roll document of a sale heads and ends so.
void setShopHeading(Receipt &r, const QString &kind, bool reprint);
void setReceiptFooter(Receipt &r);

// The same lines on A4 sheets (the day-end sheet printed on the office printer): sheetA4Columns() columns between
// margins of 15 mm, as many lines a page as fit, then the next page.
int sheetA4Columns();
void paintSheetA4(const QList<ReceiptLine> &lines, QPagedPaintDevice *device);
bool writeSheetA4Pdf(const QString &path, const QList<ReceiptLine> &lines);

// Paper of the enabled 小票 template of the templates module (58 or 80), else 80.
int receiptPaperMm();
// The receipt of one order. tendered is the cash handed over (below 0: not known, no change line);
// a reprint is marked as such.
Receipt orderReceipt(const QJsonObject &module, int id, double tendered = -1, bool reprint = false);
// The order's income lines in the cash-flow module (the settle module's `cashflow`, else "cashflow"), as
// pay type and amount in booking order: a part payment, then the rest. The lines are those linked to the order
// by id (`order_id`).
QList<QPair<QString, double>> orderTakings(int orderId);
// The cash the last checkout of an order asked for: its last cash income line, else (no line booked) the
// order's amount.
double cashDue(const QJsonObject &module, int id);
// Whether this document has been printed before (so printing it again is a reprint).
bool printedBefore(const QString &docType, const QString &bizNo);
// Cash tendered at the first print of this document, or -1.
double recordedTender(const QString &docType, const QString &bizNo);
// Adds a row to the print log (打印任务与补打记录) and the operation log, in one transaction.
bool recordPrintJob(const Receipt &receipt, const QString &printer, int paperMm, double tendered);
