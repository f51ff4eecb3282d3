#pragma once
// Module actions: checks and statements of one run in one transaction with its log entry.

#include "engine/base/outcome.h"
#include "engine/schema/definitions.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An action's run says what happened in the engine's one way.
using ActionOutcome = Outcome;

// The statements of an action, in order (an element that is not text becomes an empty statement).
QStringList actionStatements(const QJsonObject &action);
// Set unless need_sel is false or 0.
bool actionNeedsSelection(const QJsonObject &action);
// Set when the action is for administrators only (`admin`).
bool actionAdminOnly(const QJsonObject &action);
QJsonObject findAction(const QJsonObject &module, const QString &name);
// Caption / value lines the action's `info` statement gives for record id, in column order; a NULL value is a
// null text (a line that does not apply to this record).
QList<QPair<QString, QString>> actionInfo(const QJsonObject &action, int id);
// `text` with each "{name}" that names one of `values` replaced by its value, in one pass (a value is never
// read again as a name); any other braces stay as typed.
QString fillPlaceholders(const QString &text, const QList<QPair<QString, QString>> &values);
// The question to ask before the action runs on record id: its `confirm` with "{列名}" filled from the
// `info` row. Empty when the action has no `confirm`.
QString actionConfirmText(const QJsonObject &action, int id);

// An action that takes money (`pay`): by a pay type chosen in its dialog (which parameter holds it, the option
// to offer first) or always by one pay type, the info column or parameter that holds the amount, and the info
// column that holds what was taken over the bill.
PayParam actionPay(const QJsonObject &action);
// The pay type to preselect for record id: `prefer` when the action's checks pass with it (the other
// parameters at their defaults), otherwise none. Changes nothing.
QString preferredPayType(const QJsonObject &action, int id);

// Runs an action on record id with the entered parameters ("p_" + key -> text): the administrator
// check, then inside one transaction the `vars`, the `checks` (the first that fails refuses the run
// with its message), the statements and the log entry. Usable inside a caller's transaction. The
// success text is `msg`, or that of the first of `msgs` whose statement is true after the statements.
ActionOutcome executeAction(const QJsonObject &module, const QJsonObject &action, int id, const QJsonObject &params);

// Before the parameters are asked: the administrator check and the checks that read no parameter, so
// the desk is not asked for a pay type on an order that cannot be checked out. Changes nothing.
ActionOutcome precheckAction(const QJsonObject &action, int id);

// The service order's checkout ("收款结账" of module "orders") paid by payType.
ActionOutcome checkoutOrder(int orderId, const QString &payType);
// The pay type the checkout of orderId offers first (preferredPayType of "收款结账"), empty for none.
QString checkoutPreferredPayType(int orderId);
