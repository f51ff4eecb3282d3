#pragma once
// The bill's money in: checkout with split payment and part payment (void and refund: engine/bill/billreversal.h;
// the member's balance: engine/bill/memberbalance.h). Each is one transaction with its log entry, checks first, so
// a refusal writes nothing. Every cash-flow line, ledger row and times-card use names its bill (`order_id`),
// member (`member_id`), times card (`card_id`) and, where it pays or gives back one line, that line
// (`line_id`), never by matching a number or a remark.

#include "engine/bill/bill.h"

#include <QList>
#include <QString>

// One part of a payment. 会员卡余额 takes `amount` from the member's balance (a 消费 ledger row); 次卡 pays the
// service lines the member's times cards cover (`cardId`, 0: the card that expires first for each line's
// service), one time per line, whatever `amount` says; 挂账 puts `amount` on account (no cash-flow line); any
// other pay type is money taken in, one cash-flow line each.
struct Payment
{
    QString payType;
    double amount = 0;
    int cardId = 0;
};

struct PayInput
{
    int billId = 0;
    QList<Payment> payments; // in the order they are booked; one pay type at most once
    double cashTendered = 0; // cash handed over; above the 现金 part it gives change
    bool partial = false;    // a part payment: less than the bill's due, status 部分付款
};

struct PayResult
{
    BillOutcome outcome;
    double change = 0;  // cashTendered − the 现金 part, 0 when not above it
    double taken = 0;   // money booked by this run (cash-flow lines of income, 次卡 lines count 0)
    double due = 0;     // what the bill still owes after the run
    QString status;     // the bill's status after the run
    QList<int> cashIds; // the cash-flow lines written, in booking order
};

// Checkout (partial false): the payments with the 次卡 lines' amounts must cover what the bill still owes (cash
// above it is change, any other type above it is refused); the bill becomes 已结账, or 挂账 when a 挂账 part
// takes the rest. Part payment (partial true): above 0 and below what is owed, no 次卡, no 挂账; the bill becomes
// 部分付款. Refused as the shipped orders' actions refuse: already paid or voided, a running clock, not enough
// balance, a card that is not 正常, no fitting times card, more taken than the bill is worth.
PayResult payBill(const PayInput &input);
// The refusal payBill would give, empty when it would take the money; writes nothing.
QString payRefusal(const PayInput &input);
// The pay types that the bill's member could pay with now (balance above 0 and card 正常: 会员卡余额; a fitting
// times card: 次卡), for the checkout dialog to offer first; reads only.
QStringList memberPayTypes(int billId);
// The amount the 次卡 part would pay on this bill (the amounts of the service lines its card(s) cover).
double timesCardCover(int billId, int cardId = 0);
