/*
 * Turns a picked action into dialogs, a call into the engine and a message with its outcome. The
 * run method either hands a named command to runCommand, opens a dedicated dialog for checkout,
 * refund or card sale, or collects parameters and calls executeAction. Those last two routes pass
 * passesChecks first, and a refusal or a cancelled dialog ends the run with no changed signal.
 * After a successful write the outcome is shown, then changed is emitted, then a receipt may be
 * offered, so a directly connected list has reread its rows before the receipt appears.
 */
#include "ui/modules/moduleactionrunner.h"

#include "engine/accounts/accounts.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/desk/handover.h"
#include "engine/desk/receipt.h"
#include "engine/desk/topupreceipt.h"
#include "engine/schema/daylock.h"
#include "engine/schema/schemareader.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/modules/settledialogs.h"
#include "ui/widgets/bookingcommands.h"
#include "ui/widgets/checkoutdialog.h"
#include "ui/widgets/memberpagedialog.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/receiptprint.h"
#include "ui/widgets/refunddialog.h"
#include "ui/widgets/sellcarddialog.h"

#include <QJsonArray>
#include <QWidget>

namespace {

// Falls back to 操作 when the action carries no name, so the 【】 in the messages is not left empty.
QString actionName(const QJsonObject &action)
{
    return readAction(action).nameOr(QStringLiteral("操作"));
}

} // namespace

// The page is also the QObject parent, so the runner is deleted with it and the page pointer stays
// valid for the runner's lifetime. The module is held by value; later edits to the caller's object
// do not reach it.
ModuleActionRunner::ModuleActionRunner(const QJsonObject &module, QWidget *page)
    : QObject(page), module(module), page(page)
{
}

void ModuleActionRunner::run(const QJsonObject &action, int id)
{
    // Actions that need no selection go on with id 0, which is why later steps test id > 0 before
    // using a record.
    if (actionNeedsSelection(action) && id <= 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"),
                QStringLiteral("请先选中一条记录再执行【") + actionName(action) + QStringLiteral("】"), page);
        return;
    }
    // A command wins over op: when both are present, op is not looked at. This path skips
    // passesChecks and askFor, so a command that needs an administrator or a question has to ask
    // for itself, as runDayClose does.
    const QString command = readAction(action).run;
    if (!command.isEmpty()) {
        runCommand(command, id);
        return;
    }
    // These three ops have dialogs that collect the input themselves, so they branch off before
    // askFor and executeAction.
    if (readAction(action).op == QStringLiteral("bill_checkout")) {
        if (passesChecks(action, id))
            checkOut(action, id);
        return;
    }
    if (readAction(action).op == QStringLiteral("bill_refund")) {
        if (passesChecks(action, id))
            refund(action, id);
        return;
    }
    if (readAction(action).op == QStringLiteral("member_sell_card")) {
        if (passesChecks(action, id))
            sellCard(id);
        return;
    }
    QJsonObject params;
    // The order matters: the short circuit keeps askFor from opening a dialog once a check has
    // refused. Without declared parameters, params stays an empty object.
    if (!passesChecks(action, id) || !askFor(action, id, &params))
        return;

    const ActionOutcome result = executeAction(module, action, id, params);
    if (!result.ok()) {
        niceMsg(NiceDialog::Warning, result.title, result.text, page);
        // Refused because the account was disabled or deleted during the dialogs: back to the login.
        if (actionAdminOnly(action))
            endSessionIfGone(page);
        return;
    }
    niceMsg(NiceDialog::Info, result.title, result.text, page);
    emit changed();
    // For a top-up the selected id is not what the receipt is printed from; newestTopUpRow looks
    // up the row to print. It runs after executeAction so that the row just written can be found.
    if (readAction(action).receipt && id > 0) {
        if (readAction(action).op == QStringLiteral("member_top_up"))
            offerTopUpReceipt(newestTopUpRow(id), page);
        else
            offerReceiptAfterCheckout(id, page);
    }
}

void ModuleActionRunner::sellCard(int memberId)
{
    SellCardDialog dialog(memberId, page);
    if (dialog.exec() != QDialog::Accepted)
        return;
    niceMsg(NiceDialog::Info, QStringLiteral("操作成功"), dialog.result().text, page);
    emit changed();
}

void ModuleActionRunner::checkOut(const QJsonObject &action, int id)
{
    BillCheckoutDialog dialog(id, page);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Result and tendered amount are read from the dialog object, which is still alive after exec
    // returns.
    const PayResult paid = dialog.result();
    // Change adds a second line to the message only when it is above zero; an exact payment shows
    // the outcome text alone.
    niceMsg(NiceDialog::Info, QStringLiteral("操作成功"),
            paid.change > 0 ? QStringLiteral("%1\n找零 %2").arg(paid.outcome.text, yuanText(paid.change))
                            : paid.outcome.text,
            page);
    emit changed();
    // A tendered amount of 0 is passed as -1, while 100 is passed as 100, so the receipt call can
    // tell "nothing tendered" from a real sum.
    if (readAction(action).receipt)
        offerReceiptAfterCheckout(id, page, dialog.tendered() > 0 ? dialog.tendered() : -1);
}

// The lines to give back are chosen in the dialog, which asks the reason and shows the amount before it runs.
void ModuleActionRunner::refund(const QJsonObject &action, int id)
{
    BillRefundDialog dialog(id, page);
    if (dialog.exec() != QDialog::Accepted)
        return;
    niceMsg(NiceDialog::Info, QStringLiteral("操作成功"), dialog.result().text, page);
    emit changed();
    if (readAction(action).receipt)
        offerReceiptAfterCheckout(id, page);
}

// Checks run in order: closed day, administrator, then the action's own guards. The first that
// fails shows its message and stops the rest, so callers just return on false without a message of
// their own.
bool ModuleActionRunner::passesChecks(const QJsonObject &action, int id)
{
    // An action changes the selected record; on a closed day it is refused before anything is asked.
    if (id > 0 && !closedDayRefusal(module, QJsonObject(), id).isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("已日结"), dayClosedMessage(), page);
        return false;
    }
    // Asked before the dialog so nobody fills it in for nothing; the run checks the account again.
    if (actionAdminOnly(action) &&
        !requireAdmin(QStringLiteral("仅管理员可执行【") + actionName(action) + QStringLiteral("】"), page))
        return false;
    // Guards that need no parameter refuse before the dialog; the run checks everything again.
    const ActionOutcome precheck = precheckAction(action, id);
    if (!precheck.ok()) {
        niceMsg(NiceDialog::Warning, precheck.title, precheck.text, page);
        return false;
    }
    return true;
}

// Writes to params only after the parameter dialog is accepted; stepping back there or at the
// question returns false, and the caller then runs nothing.
bool ModuleActionRunner::askFor(const QJsonObject &action, int id, QJsonObject *params)
{
    if (!readAction(action).params.isEmpty()) {
        ActionParamDialog dialog(action, page, id);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *params = dialog.values();
    }
    // Read after the dialog, so the question names the record as it is now.
    const QString confirm = actionConfirmText(action, id);
    // An empty confirmation text means the action runs without a question.
    if (!confirm.isEmpty()) {
        NiceDialog question(NiceDialog::Question, QStringLiteral("操作确认"), confirm, page);
        if (question.exec() != QDialog::Accepted)
            return false;
    }
    return true;
}

void ModuleActionRunner::runCommand(const QString &command, int id)
{
    if (command == QStringLiteral("receipt")) {
        printOrderReceipt(id, page);
        return;
    }
    if (command == QStringLiteral("member_page")) {
        MemberPageDialog dialog(id, page);
        // Signal is chained to signal, so the list is told of each change while the member page is
        // still open; the result of exec is therefore not needed.
        connect(&dialog, &MemberPageDialog::changed, this, &ModuleActionRunner::changed);
        dialog.exec();
        return;
    }
    if (command == QStringLiteral("top_up_receipt")) {
        printTopUpReceipt(id, page);
        return;
    }
    if (command == QStringLiteral("handover_slip")) {
        Handover handover;
        if (!loadHandover(id, &handover)) {
            niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("选中的记录不是交班记录"), page);
            return;
        }
        const Receipt slip = handoverSlip(handover);
        // The slip is built twice: the first build supplies the document type and number that
        // printedBefore looks up, and the second takes that answer in.
        printReceiptPreview(handoverSlip(handover, printedBefore(slip.docType, slip.bizNo)), page);
        return;
    }
    if (command == QStringLiteral("handover")) {
        HandoverDialog dialog(page);
        if (dialog.exec() == QDialog::Accepted)
            emit changed();
        return;
    }
    if (command == QStringLiteral("day_close") || command == QStringLiteral("day_reopen")) {
        runDayClose(command == QStringLiteral("day_reopen"));
        return;
    }
    // Matches by prefix, so a new booking command needs no branch here; runBookingCommand's return
    // value decides whether the list is refreshed.
    if (command.startsWith(QStringLiteral("booking_"))) {
        if (runBookingCommand(command, id, page))
            emit changed();
        return;
    }
    // Reached by names that match no branch above; the user sees the unknown name instead of a
    // click that does nothing.
    niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("不支持的操作：") + command, page);
}

// One dialog serves closing and reopening. The administrator check comes first, so the dialog does
// not open when it is refused.
void ModuleActionRunner::runDayClose(bool reopen)
{
    if (!requireAdmin(reopen ? QStringLiteral("仅管理员可执行反日结") : QStringLiteral("仅管理员可执行日结"), page))
        return;
    DayCloseDialog dialog(reopen, page);
    if (dialog.exec() == QDialog::Accepted)
        emit changed();
}
