#pragma once
// One visit, one bill: a header row in the orders module (number, date, member, room, status, bill discount,
// total, operator) and its lines in the order lines module, linked by the line's `order_id`. A line is a
// service (technician, clock type, room, minutes, clocks), a product (quantity) or a fee; its amount is
// quantity × unit price − its discount, and the bill's total is the sum of its lines in force less the bill
// discount. Every write here is one transaction with its log entry and nests inside a caller's transaction,
// so the room board can open a bill and start its clocks in one run. Nothing is stored on a refusal.

#include "engine/bill/billstore.h"
#include "engine/bill/billtypes.h"

#include <QList>
#include <QString>

// Why this line cannot be stored on bill billId (0: a new bill), empty when it can: a quantity of 0 or below, a
// price or discount below 0, a discount above the line or without a reason, a service or product not in the
// catalogue, a technician already on a running line (of any bill) when the line would start a clock. Reads only.
QString lineRefusal(const LineInput &line, int billId = 0);

// A new 待付款 bill with its lines; id = the bill. Refused without lines or for any refused line.
BillOutcome openBill(const OpenBillInput &input);
// One more line on an open bill (待付款, 部分付款 or 挂账); id = the line.
BillOutcome addLine(int billId, const LineInput &line);
// The line replaced by `line` (its bill, clock and split origin stay unless given); refused once the bill is
// paid or when the total would fall below what the bill has taken.
BillOutcome changeLine(int lineId, const LineInput &line);
BillOutcome changeLineQty(int lineId, double qty);
// Refused on a paid bill, for a line whose clock runs or has run, and for the bill's last line.
BillOutcome removeLine(int lineId);
// The bill discount (0 clears it), with its reason; refused above the lines' total.
BillOutcome setBillDiscount(int billId, double discount, const QString &reason);
// The line's clock record, set by the board when it starts the line's clock.
BillOutcome setLineClock(int lineId, int clockId);
