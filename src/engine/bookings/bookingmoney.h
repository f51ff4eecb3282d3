#pragma once
// A booking's deposit as money rows: a 收支流水 income line (item 预约定金, the booking's id on it) and, when
// the member's balance pays it, the balance lowered with its 储值余额变动流水 row. Returning it writes rows of
// its own (a 支出 line, the balance given back with its 退款 row); at arrival the lines become the order's, so
// the checkout takes only the rest. Each runs inside the caller's transaction.

#include <QString>

// The refusal of a deposit as asked (amount, pay type, member), empty when it may be taken.
QString depositRequestRefusal(double amount, const QString &payType, int memberId);
// Takes the deposit on the visit headed by `party`; the refusal or failure text, empty when taken.
QString takeDeposit(int party, double amount, const QString &payType);
// The visit's deposit still held (its income lines not yet an order's, less what was given back).
double depositHeld(int party);
// Gives the deposit back by the way it came; `why` goes into the remark. Empty when done.
QString returnDeposit(int party, const QString &why);
// The deposit held becomes the order's: its lines and ledger rows carry the order's id.
QString depositToOrder(int party, int orderId);
