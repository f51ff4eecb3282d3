#pragma once
// Databases written before bills had lines: each order without lines gets one line from its own fields (service,
// technician, room, minutes, quantity, price, amount), the line's clock (the order's first), and the times-card
// uses and commission lines of the order name that line; in one transaction, so a crash keeps nothing of it.
// An order that has lines is never touched again, so it runs at every start and costs one indexed read when done.

#include <QtGlobal>

#include <functional>

// Orders that have no line yet (0 when the schema has no lines module).
qint64 ordersWithoutLines();
// Runs the migration in chunks by order id; progress(done, total) is called after each chunk, on the calling
// thread. Inside a caller's transaction it joins it. False when a statement failed: nothing of it is kept then.
bool migrateOrdersToBills(const std::function<void(qint64 done, qint64 total)> &progress = {});
// The one line of an order that has none (an order typed, imported or started before its lines), in the caller's
// transaction; true when it has lines now or the schema has none.
bool giveOrderItsLine(int orderId);
// A bill of one line whose header was changed as a one-service order (its 金额, 单价, 数量 typed in the order form):
// the line takes the header's figures again, unless money already names the line. In the caller's transaction.
bool followOrderFields(int orderId);
