/*
 * Prints receipts and day sheets, and opens the cash drawer. A receipt goes as raw bytes to the
 * thermal printer when printsRaw says so for its type; otherwise it is painted through Qt, with or
 * without a preview. Successful paths end in finishPrint, which records the job, and later calls
 * read that record to mark a reprint. The offer functions run after a checkout or top-up: they
 * follow the configured mode, ask what is needed, and open the drawer separately if no receipt
 * carried its pulse. A negative tendered amount means that none was given.
 */
#include "ui/widgets/receiptprint.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/desk/escpos.h"
#include "engine/desk/topupreceipt.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/numbervalidator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// While a path is set, receipts that would be painted are written to that file as PDF and no
// printer or preview is used.
QString &testOutputFile()
{
    static QString path;
    return path;
}

// The page is as long as the receipt, so the size is worked out from the number of lines for each
// document. Full page mode is set first, as margins of zero could otherwise be refused for the
// printer's own minimum. ExactMatch keeps the size from being replaced by a similar standard one.
void setUpPrinter(QPrinter &printer, const QList<ReceiptLine> &lines, int paperMm)
{
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(receiptPageSizeMm(int(lines.size()), paperMm), QPageSize::Millimeter,
                                  QStringLiteral("%1mm").arg(paperMm), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("小票"));
}

// Call this once the document is out. It returns true even when the record can't be saved, because
// callers pass the result on as "printed", and the paper exists either way.
bool finishPrint(const Receipt &receipt, const QString &printer, int paperMm, double tendered, QWidget *parent)
{
    if (recordPrintJob(receipt, printer, paperMm, tendered))
        return true;
    niceMsg(NiceDialog::Warning, QStringLiteral("打印记录失败"), QStringLiteral("小票已打印，但打印记录未能保存"),
            parent);
    return true;
}

// The receipt as ESC/POS bytes straight to the thermal printer; an unreachable printer is told once, and the
// document is left unprinted in the log so that it can be printed later.
bool printRaw(const Receipt &receipt, QWidget *parent, double tendered, bool openDrawer)
{
    const int paper = receiptPaperMm();
    const QByteArray bytes = escposReceipt(layoutReceipt(receipt, receiptColumns(paper)), openDrawer);
    // No bytes means the text could not be converted. This is found before the printer is
    // contacted, so the drawer pulse is not sent either.
    if (bytes.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("打印失败"),
                QStringLiteral("本机无法把文字转换为 GB18030 编码，%1未打印。").arg(receipt.docType), parent);
        return false;
    }
    const QString target = rawPrinterTarget();
    const RawPrintOutcome outcome = sendToRawPrinter(target, bytes);
    // Returns before finishPrint, so a receipt that was not sent leaves no print record.
    if (!outcome.sent) {
        niceMsg(NiceDialog::Warning, QStringLiteral("热敏打印机无法连接"),
                QStringLiteral("无法连接热敏打印机 %1（%2）。\n%3未打印，接好打印机后可再次打印（补打）。")
                    .arg(target, outcome.error, receipt.docType),
                parent);
        return false;
    }
    return finishPrint(receipt, QStringLiteral("ESC/POS ") + target, paper, tendered, parent);
}

// Sends just the pulse, without a receipt, and records no print job. A failure is told but does
// not stop the caller.
void openDrawerAlone(QWidget *parent)
{
    const RawPrintOutcome outcome = sendToRawPrinter(rawPrinterTarget(), escposDrawerPulse());
    if (!outcome.sent)
        niceMsg(NiceDialog::Warning, QStringLiteral("钱箱未打开"),
                QStringLiteral("无法连接热敏打印机 %1（%2），钱箱未打开。").arg(rawPrinterTarget(), outcome.error),
                parent);
}

} // namespace

void paintReceiptPage(QPrinter *printer, const QList<ReceiptLine> &lines, int paperMm)
{
    // The print dialog puts its own paper (Letter, A4) on the printer; the roll's size goes back on before
    // every painting.
    setUpPrinter(*printer, lines, paperMm);
    paintReceipt(lines, paperMm, printer);
}

void setReceiptOutputFileForTest(const QString &path)
{
    testOutputFile() = path;
}

// A missing or unknown setting counts as 询问, so the user is asked instead of something being
// printed or skipped unnoticed.
QString receiptMode()
{
    const QString mode = cfg(QStringLiteral("receipt_mode"));
    return receiptModes().contains(mode) ? mode : QStringLiteral("询问");
}

// These texts are both the stored setting and what the code below compares with. Changing one here
// means changing the comparisons too.
QStringList receiptModes()
{
    return {QStringLiteral("询问"), QStringLiteral("直接打印"), QStringLiteral("不打印")};
}

QStringList installedPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

// Tries three ways in order: raw to the thermal printer, to the test file, or through the preview.
// Returns true when the receipt was put out. openDrawer matters only for the raw way, since the
// pulse is part of the bytes.
bool printReceiptPreview(const Receipt &receipt, QWidget *parent, double tendered, bool openDrawer)
{
    if (printsRaw(receipt.docType))
        return printRaw(receipt, parent, tendered, openDrawer);
    const int paper = receiptPaperMm();
    const QList<ReceiptLine> lines = layoutReceipt(receipt, receiptColumns(paper));
    if (!testOutputFile().isEmpty()) {
        if (!writeReceiptPdf(testOutputFile(), lines, paper))
            return false;
        return finishPrint(receipt, QStringLiteral("PDF"), paper, tendered, parent);
    }
    QPrinter printer(QPrinter::HighResolution);
    const QString chosen = cfg(QStringLiteral("receipt_printer"));
    // A configured printer that is no longer installed is passed over, and the QPrinter keeps the
    // system's default.
    if (!chosen.isEmpty() && installedPrinters().contains(chosen))
        printer.setPrinterName(chosen);
    setUpPrinter(printer, lines, paper);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + receipt.docType + QLatin1Char(' ') + receipt.bizNo);
    preview.resize(1000, 720);
    // The preview asks for painting more than once, for the screen and again for the printing, so
    // the lambda holds its own copies of the lines and the paper width.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [lines, paper](QPrinter *target) { paintReceiptPage(target, lines, paper); });
    // Closing the preview without printing ends here, and nothing is recorded.
    if (preview.exec() != QDialog::Accepted)
        return false;
    // Read after the preview, as the user may have picked another printer or a PDF there.
    const QString name = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : printer.printerName();
    return finishPrint(receipt, name, paper, tendered, parent);
}

// Previews the same kind of document on A4. It knows no thermal printer and does not look at the
// configured receipt printer. The job is recorded with a paper width of 210 mm and no tendered
// amount.
bool printSheetA4Preview(const Receipt &receipt, QWidget *parent)
{
    const QList<ReceiptLine> lines = layoutReceipt(receipt, sheetA4Columns());
    const int a4 = 210;
    if (!testOutputFile().isEmpty()) {
        if (!writeSheetA4Pdf(testOutputFile(), lines))
            return false;
        return finishPrint(receipt, QStringLiteral("PDF"), a4, -1, parent);
    }
    QPrinter printer(QPrinter::HighResolution);
    // Shared by the first set-up and each painting, because the print dialog can put another paper
    // size on the printer in between.
    const auto setUp = [](QPrinter *target) {
        target->setFullPage(true);
        target->setPageSize(QPageSize(QPageSize::A4));
        target->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        target->setDocName(QStringLiteral("日结单"));
    };
    setUp(&printer);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - ") + receipt.docType + QLatin1Char(' ') + receipt.bizNo);
    preview.resize(1000, 720);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [lines, setUp](QPrinter *target) {
        setUp(target);
        paintSheetA4(lines, target);
    });
    if (preview.exec() != QDialog::Accepted)
        return false;
    const QString name = printer.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : printer.printerName();
    return finishPrint(receipt, name, a4, -1, parent);
}

// Prints without a preview. With a test file set, or with no printer installed, it hands over to
// printReceiptPreview.
bool printReceiptNow(const Receipt &receipt, QWidget *parent, double tendered, bool openDrawer)
{
    if (printsRaw(receipt.docType))
        return printRaw(receipt, parent, tendered, openDrawer);
    const QStringList printers = installedPrinters();
    // openDrawer is not passed on: the raw way was ruled out above, and no other way uses it.
    if (!testOutputFile().isEmpty() || printers.isEmpty())
        return printReceiptPreview(receipt, parent, tendered);
    const int paper = receiptPaperMm();
    const QList<ReceiptLine> lines = layoutReceipt(receipt, receiptColumns(paper));
    QPrinter printer(QPrinter::HighResolution);
    const QString chosen = cfg(QStringLiteral("receipt_printer"));
    // An empty setting is not in the list of printers, so it also leaves the default in place.
    if (printers.contains(chosen))
        printer.setPrinterName(chosen);
    paintReceiptPage(&printer, lines, paper);
    return finishPrint(receipt, printer.printerName(), paper, tendered, parent);
}

// Prints an order's receipt on request. The order must still exist; otherwise a warning is shown
// and nothing is printed.
bool printOrderReceipt(int orderId, QWidget *parent, double tendered, bool openDrawer)
{
    const QJsonObject module = receiptModule();
    if (module.isEmpty() || loadRecord(module, orderId).isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("找不到要打印的单据"), parent);
        return false;
    }
    // Built once just to learn the document type and number, which the print record is searched
    // by. The receipt that is printed is built again below with the reprint mark and the amount.
    Receipt probe = orderReceipt(module, orderId);
    const bool reprint = printedBefore(probe.docType, probe.bizNo);
    // With no amount given, the one recorded for this document is used, so a reprint can show the
    // same cash as before.
    if (tendered < 0)
        tendered = recordedTender(probe.docType, probe.bizNo);
    return printReceiptPreview(orderReceipt(module, orderId, tendered, reprint), parent, tendered, openDrawer);
}

namespace {

// The offer itself; true when the drawer's pulse went with the receipt (sent, or told as failed).
bool offerReceipt(const QJsonObject &module, int orderId, bool cash, QWidget *parent, double tendered, bool drawer)
{
    // With 不打印 nothing is asked, not even the cash. The caller then opens the drawer on its own if
    // it is due.
    const QString mode = receiptMode();
    if (mode == QStringLiteral("不打印"))
        return false;
    // Cash paid: the cash handed over is asked, so that the receipt shows the change.
    if (cash && tendered < 0) {
        // An order paid in parts asks only for the cash of its last payment.
        if (!askTendered(cashDue(module, orderId), parent, &tendered))
            return false;
    } else if (mode != QStringLiteral("直接打印")) {
        // Cash whose amount is already known comes here as well, so with 询问 the user is still
        // asked. Declining returns false, which leaves the drawer to the caller.
        NiceDialog question(NiceDialog::Question, QStringLiteral("打印小票"),
                            QStringLiteral("结账完成，是否打印小票？"), parent);
        if (question.exec() != QDialog::Accepted)
            return false;
    }
    // A receipt sent to the thermal printer carries the drawer's pulse, whether or not it got there.
    const bool withDrawer = drawer && printsRaw(QStringLiteral("收银小票"));
    // printOrderReceipt finds out by itself whether this is a reprint. The direct way below goes
    // past it and has to check the record here.
    if (mode != QStringLiteral("直接打印")) {
        printOrderReceipt(orderId, parent, tendered, withDrawer);
        return withDrawer;
    }
    Receipt receipt = orderReceipt(module, orderId, tendered, false);
    if (printedBefore(receipt.docType, receipt.bizNo))
        receipt = orderReceipt(module, orderId, tendered, true);
    printReceiptNow(receipt, parent, tendered, withDrawer);
    return withDrawer;
}

} // namespace

// Call after an order has been paid. Without a receipt module nothing is offered and the drawer
// stays shut.
void offerReceiptAfterCheckout(int orderId, QWidget *parent, double tendered)
{
    const QJsonObject module = receiptModule();
    if (module.isEmpty())
        return;
    const QJsonObject order = loadRecord(module, orderId);
    const bool cash = S(order.value(QStringLiteral("f_pay_type"))) == QStringLiteral("现金");
    // The drawer hangs on the thermal printer: a cash payment opens it, with the receipt or on its own.
    const bool drawer = cash && drawerOpensOnCash() && !rawPrinterTarget().isEmpty();
    // The offer has to run first: its result tells whether the pulse went with the receipt, so the
    // drawer gets one pulse and not two. A cash order with 不打印 gets false here, and the drawer
    // opens alone.
    if (!offerReceipt(module, orderId, cash, parent, tendered, drawer) && drawer)
        openDrawerAlone(parent);
}

// Asks for the cash handed over and shows the change while the user types. For 86.50 due and 100
// typed it shows 13.50. Returns false when the user skips printing, and *tendered is then left
// untouched; otherwise it is set to at least the amount due.
bool askTendered(double amount, QWidget *parent, double *tendered)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("打印小票"));
    dialog.setMinimumWidth(360);
    dialog.setStyleSheet(appStyle());
    auto *box = new QVBoxLayout(&dialog);
    auto *heading = new QLabel(QStringLiteral("结账完成，现金找零"), &dialog);
    heading->setObjectName(QStringLiteral("cardTitle"));
    box->addWidget(heading);
    auto *form = new QFormLayout();
    form->addRow(QStringLiteral("应收"), new QLabel(QStringLiteral("¥ ") + QString::number(amount, 'f', 2), &dialog));
    auto *edit = new QLineEdit(QString::number(amount, 'f', 2), &dialog);
    edit->setObjectName(QStringLiteral("tendered"));
    edit->setMinimumHeight(30);
    setMoneyValidator(edit, 1e9);
    form->addRow(QStringLiteral("实收现金"), edit);
    auto *change = new QLabel(&dialog);
    change->setObjectName(QStringLiteral("change"));
    form->addRow(QStringLiteral("找零"), change);
    box->addLayout(form);
    auto *row = new QHBoxLayout();
    row->addStretch();
    auto *skip = new QPushButton(QStringLiteral("不打印"), &dialog);
    auto *print = new QPushButton(QStringLiteral("打印小票"), &dialog);
    print->setObjectName(QStringLiteral("primary"));
    print->setDefault(true);
    row->addWidget(skip);
    row->addWidget(print);
    box->addLayout(row);
    auto update = [edit, change, print, amount] {
        const double given = toNum(edit->text());
        // The half cent makes up for rounding in doubles: a sum of 0.30000000000000004 due is met
        // by a typed 0.30. An empty field is not enough, even when nothing is due.
        const bool enough = !edit->text().trimmed().isEmpty() && given + 0.005 >= amount;
        change->setText(enough ? QStringLiteral("¥ ") + QString::number(given - amount, 'f', 2)
                               : QStringLiteral("实收不足"));
        // A disabled default button is not pressed by Enter either, so too small an amount can't
        // be confirmed.
        print->setEnabled(enough);
    };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(skip, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(print, &QPushButton::clicked, &dialog, &QDialog::accept);
    // textChanged has not fired for the text set at creation, so the change and the button are
    // brought into line once by hand.
    update();
    // The amount due is filled in and selected: Enter accepts exact cash, and typing replaces it.
    edit->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *tendered = qMax(amount, toNum(edit->text()));
    return true;
}

// Prints the receipt of a top-up again or for the first time. An empty number on the probe means
// the chosen row is no top-up, and a warning is shown.
bool printTopUpReceipt(int ledgerRowId, QWidget *parent)
{
    const Receipt probe = topUpReceipt(ledgerRowId);
    if (probe.bizNo.isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("选中的记录不是充值流水"), parent);
        return false;
    }
    // Built a second time, now with the reprint mark taken from the print record.
    return printReceiptPreview(topUpReceipt(ledgerRowId, printedBefore(probe.docType, probe.bizNo)), parent);
}

namespace {

// The offer itself; true when the drawer's pulse went with the receipt (sent, or told as failed).
bool offerTopUp(int ledgerRowId, QWidget *parent, bool drawer)
{
    const QString mode = receiptMode();
    Receipt receipt = topUpReceipt(ledgerRowId);
    // A row that yields no receipt is passed over silently here, unlike in printTopUpReceipt,
    // where the user picked the row.
    if (mode == QStringLiteral("不打印") || receipt.bizNo.isEmpty())
        return false;
    // Fixed before the question, but returned only after the user agreed; a refusal returns false,
    // and the caller opens the drawer alone.
    const bool withDrawer = drawer && printsRaw(receipt.docType);
    if (mode != QStringLiteral("直接打印")) {
        NiceDialog question(NiceDialog::Question, QStringLiteral("打印小票"),
                            QStringLiteral("充值完成，是否打印充值小票？"), parent);
        if (question.exec() != QDialog::Accepted)
            return false;
    }
    // An earlier print of the same document turns this one into a marked reprint, whichever way it
    // is printed.
    if (printedBefore(receipt.docType, receipt.bizNo))
        receipt = topUpReceipt(ledgerRowId, true);
    if (mode == QStringLiteral("直接打印"))
        printReceiptNow(receipt, parent, -1, withDrawer);
    else
        printReceiptPreview(receipt, parent, -1, withDrawer);
    return withDrawer;
}

} // namespace

void offerTopUpReceipt(int ledgerRowId, QWidget *parent)
{
    // Cash taken for a top-up goes into the drawer as a cash checkout's does.
    const bool drawer = topUpPaidInCash(ledgerRowId) && drawerOpensOnCash() && !rawPrinterTarget().isEmpty();
    // As after a checkout, the drawer opens on its own only when the offer did not send the pulse.
    if (!offerTopUp(ledgerRowId, parent, drawer) && drawer)
        openDrawerAlone(parent);
}
