#pragma once
// Module actions: checks and statements of one run in one transaction with its log entry.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ActionOutcome
{
    enum Kind
    {
        Done,    // committed and logged
        Refused, // a guard said no; nothing changed
        Failed   // a statement failed; everything rolled back
    };
    Kind kind = Failed;
    QString title;
    QString text;
    bool ok() const { return kind == Done; }
};

// The statements of an action, in order (an element that is not text becomes an empty statement).
QStringList actionStatements(const QJsonObject &action);
// Set unless need_sel is false or 0.
bool actionNeedsSelection(const QJsonObject &action);
// Set when the action is for administrators only (`admin`).
bool actionAdminOnly(const QJsonObject &action);
QJsonObject findAction(const QJsonObject &module, const QString &name);
// Caption / value lines the action's `info` statement gives for record id, in column order.
QList<QPair<QString, QString>> actionInfo(const QJsonObject &action, int id);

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
