#pragma once
// The bill's money operations called by name from a schema action (its `op` member), with the action's
// parameters ("p_" + key -> text), the way `run` names a command of the program.

#include "engine/bill/billtypes.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The names an action's `op` may hold: bill_checkout, bill_part_payment, bill_void, bill_refund, member_top_up,
// member_deduction, member_adjustment, member_sell_card (售卡: name, service_id, count, until, amt, pay_type).
QStringList billOperationNames();
// Runs the named operation on record id (a bill, or a member for the member_ ones).
BillOutcome runBillOperation(const QString &op, int id, const QJsonObject &params);
// Before the parameters are asked: the refusal the operation gives whatever is entered, empty when it may run.
QString billOperationPrecheck(const QString &op, int id);
// Whether the operation would take this pay type for record id with the rest of the bill (`prefer`).
bool billOperationTakes(const QString &op, int id, const QString &payType);
