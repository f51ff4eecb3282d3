#pragma once
// Whether every bill is whole: its lines, its header, the money it took and the ledgers that money moved. Used by
// the tests after random work and by the crash campaign after each kill.

#include <QStringList>

// One text per fault found ("DJ…: 金额 596 ≠ 明细 606"), empty when everything agrees:
// - a line's amount is its quantity × price less its discount (never negative);
// - a bill's amount is its lines in force less its discount (a voided or refunded bill keeps its last amount);
// - what a bill took (its cash-flow lines in less out) fits its state: all of it when 已结账, some when 部分付款,
//   none when 待付款, nothing left when 已作废 or 已退款, and never more than its amount;
// - a bill's 会员卡余额 lines are its ledger rows, pay for pay;
// - a voided bill's lines are all 已作废, a refunded bill's none in force;
// - each member's balance is the sum of their ledger rows; each times card's uses are its 次卡 lines, each paying
//   a line of the card's own service (when both name theirs by id).
QStringList billFaults();
