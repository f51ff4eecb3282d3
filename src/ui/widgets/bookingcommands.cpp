/*
 * Runs the desk's actions on one booking: runBookingCommand loads it, puts a one-line description
 * of it into the prompt where there is one, calls the engine and hands the outcome to show(),
 * whose result becomes its own. Closing a prompt ends the command with false before the engine is
 * asked to change anything. askBookingQuestion stands apart and only turns a dialog into a yes or
 * no.
 */
#include "ui/widgets/bookingcommands.h"

#include "engine/bookings/arrival.h"
#include "engine/bookings/bookings.h"
#include "ui/widgets/nicedialog.h"

#include <QInputDialog>

namespace {

// A reason typed by the desk; *ok false when the prompt was closed.
QString askReason(const QString &title, const QString &label, QWidget *parent, bool *ok)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("bookingReason"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    *ok = dialog.exec() == QDialog::Accepted;
    // A blank text comes back empty with *ok still true, so callers must read *ok to tell it from
    // a closed prompt.
    return *ok ? dialog.textValue().trimmed() : QString();
}

// Only the kind Failed gets the error look; the other outcomes that are not ok are shown as a
// warning.
bool show(const BookingOutcome &outcome, const QString &title, QWidget *parent)
{
    if (outcome.ok()) {
        niceMsg(NiceDialog::Success, title, outcome.text, parent);
        return true;
    }
    niceMsg(outcome.kind == BookingOutcome::Failed ? NiceDialog::Error : NiceDialog::Warning,
            outcome.kind == BookingOutcome::Failed ? QStringLiteral("操作失败") : QStringLiteral("无法执行"),
            outcome.text, parent);
    return false;
}

} // namespace

bool askBookingQuestion(const QString &question, QWidget *parent)
{
    NiceDialog dialog(NiceDialog::Question, QStringLiteral("营业时间以外"), question, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool runBookingCommand(const QString &command, int id, QWidget *parent)
{
    const BookingView booking = loadBooking(id);
    if (booking.id == 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请先选中一条预约"), parent);
        return false;
    }
    // One arg() call with four texts fills the places in a single pass, so a %1 inside a
    // customer's name stays as typed. The room stands in when no tech is set.
    const QString who = QStringLiteral("%1 %2 · %3 · %4")
                            .arg(booking.start.toString(QStringLiteral("MM-dd HH:mm")), booking.customer,
                                 booking.service, booking.tech.isEmpty() ? booking.room : booking.tech);
    bool ok = true;
    if (command == QStringLiteral("booking_arrive")) {
        NiceDialog question(NiceDialog::Question, QStringLiteral("确认到店"),
                            who + QStringLiteral("\n\n确认客户已到店，开单并在预约的包间起钟吗？"), parent);
        if (question.exec() != QDialog::Accepted)
            return false;
        return show(arriveBooking(id), QStringLiteral("确认到店"), parent);
    }
    if (command == QStringLiteral("booking_noshow")) {
        const QString reason =
            askReason(QStringLiteral("标记爽约"), who + QStringLiteral("\n爽约说明（可不填）："), parent, &ok);
        // The && stops at a closed prompt: neither the engine call nor a message follows.
        return ok && show(markNoShow(id, reason), QStringLiteral("标记爽约"), parent);
    }
    if (command == QStringLiteral("booking_cancel")) {
        const QString reason =
            askReason(QStringLiteral("取消预约"), who + QStringLiteral("\n取消原因（必填）："), parent, &ok);
        return ok && show(cancelBooking(id, reason), QStringLiteral("取消预约"), parent);
    }
    if (command == QStringLiteral("booking_remind"))
        return show(markReminded(id), QStringLiteral("已提醒"), parent);
    niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("不支持的操作：") + command, parent);
    return false;
}
