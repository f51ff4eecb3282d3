#pragma once
// Money going back: a bill voided, refunded whole or by chosen lines. One transaction each with its log entry;
// a refusal writes nothing. Every row written names the bill, member, times card and (for a line's give-back)
// the line by id.

#include "engine/bill/billtypes.h"

#include <QList>
#include <QString>

// Void (单据作废): everything the bill took goes back by the pay type it came in (balance and times-card uses
// included), its commission lines are reversed, its clocks end 已作废, its lines and itself become 已作废.
BillOutcome voidBill(int billId, const QString &reason);
// Refund (单据退款) of a bill that took money. lineIds empty: the whole bill, as the void but 已退款. Otherwise
// only those lines: their amount goes back (from the money taken, balance and times-card uses of those lines
// first), each give-back line names the line, the lines become 已退款 and the bill 已退款 when none is left in
// force. Refused for a line not on the bill or already refunded, or when the bill took less than those lines.
BillOutcome refundBill(int billId, const QString &reason, const QList<int> &lineIds = {});

// The refusal voidBill / refundBill would give, empty when it would run; writes nothing.
QString voidRefusal(int billId, const QString &reason);
QString refundRefusal(int billId, const QString &reason, const QList<int> &lineIds = {});

// What refundBill would give back for these lines (the whole bill when empty or when they are all the lines in
// force), before a reason is asked; the refusal, if any, is the one it would give with a reason. Writes nothing.
struct RefundPreview
{
    QString refusal;
    double amount = 0; // money and times-card uses together
};
RefundPreview previewRefund(int billId, const QList<int> &lineIds = {});
