/*
 * Runs the actions that a module's JSON describes on one record: SQL statements with their vars,
 * checks and messages, or a named bill operation. precheckAction() can refuse before the
 * parameters are asked, preferredPayType() tries the checks with a dialog's starting values, and
 * executeAction() checks again and writes inside a transaction. The first two write through no
 * action statement, so their answer is provisional and the run decides. Vars are read once per
 * pass and handed on as SQL text, so checks, statements, messages and log see the same values.
 */
#include "engine/desk/actions.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billcommands.h"
#include "engine/schema/autocode.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QStringList actionStatements(const QJsonObject &action)
{
    return readAction(action).sql;
}

bool actionNeedsSelection(const QJsonObject &action)
{
    return readAction(action).needSel;
}

bool actionAdminOnly(const QJsonObject &action)
{
    return readAction(action).admin;
}

// An unknown name gives an empty object, which checkoutOrder() tests for.
QJsonObject findAction(const QJsonObject &module, const QString &name)
{
    const ActionDef *action = moduleDefOf(module).action(name);
    return action ? action->json : QJsonObject();
}

static QString cellText(const QVariant &value)
{
    // NULL stays a null text, any value a text that is not null, so a reader can tell the two apart.
    if (value.isNull())
        return QString();
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)
        return numText(value.toDouble());
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// Takes the first row only and pairs each column name with its text; the names are what {…} in a
// confirm text refers to. No info query, a failed one and one without rows all give an empty list.
QList<QPair<QString, QString>> actionInfo(const QJsonObject &action, int id)
{
    QList<QPair<QString, QString>> lines;
    const QString info = readAction(action).info;
    if (info.isEmpty())
        return lines;
    QSqlQuery query(DB());
    const QString sql = bindVars(info, QJsonObject{{QStringLiteral("id"), id}});
    if (!query.exec(onServer() ? serverSql(sql) : sql)) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return lines;
    }
    if (!query.next())
        return lines;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        lines.append({record.fieldName(i), cellText(query.value(i))});
    return lines;
}

// Copies the text in one pass, so braces inside a filled-in value are not read as placeholders.
// With 单号 = "A1", "{单号} / {x}" becomes "A1 / {x}": a name without a value stays as written.
QString fillPlaceholders(const QString &text, const QList<QPair<QString, QString>> &values)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        // done moves only when a name is found. An unknown placeholder is therefore still part of
        // the stretch copied by the next hit or by the last append.
        for (const auto &value : values) {
            if (value.first != name)
                continue;
            result += QStringView(text).mid(done, match.capturedStart() - done);
            result += value.second;
            done = match.capturedEnd();
            break;
        }
    }
    result += QStringView(text).mid(done);
    return result;
}

// The info query runs only when the text holds a "{".
QString actionConfirmText(const QJsonObject &action, int id)
{
    const QString confirm = readAction(action).confirm;
    if (confirm.isEmpty() || !confirm.contains(QLatin1Char('{')))
        return confirm;
    return fillPlaceholders(confirm, actionInfo(action, id));
}

PayParam actionPay(const QJsonObject &action)
{
    return readAction(action).pay;
}

namespace {

// Values of the run's `vars` as SQL text, substituted in the same single pass as the other variables.
using SqlValues = QList<QPair<QString, QString>>;

QString bindRun(const QString &sql, const QJsonObject &context, const SqlValues &vars)
{
    return substituteNames(sql, statementValues(sql, context) + vars);
}

// A number stays a number with all its digits, text is quoted, no row is NULL.
QString sqlText(const QJsonValue &value)
{
    if (value.isString())
        return q(value.toString());
    // Qt's default of 6 digits would turn 123456789.25 into 1.23457e+08; 15 keep it whole and
    // still write 0.1 as 0.1.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QStringLiteral("NULL");
}

// A var is either a fresh code for a "module.field" reference, split at the first dot, or the
// value its query gives. An unknown module or field, like a query without rows, gives Null, which
// sqlText() writes as NULL.
QJsonValue varValue(const RunStepDef &var, const QJsonObject &context, const SqlValues &vars)
{
    const QString &autoRef = var.autoRef;
    if (!autoRef.isEmpty()) {
        const QString moduleId = autoRef.section(QLatin1Char('.'), 0, 0);
        const QString key = autoRef.section(QLatin1Char('.'), 1);
        const ModuleDef *module = schemaDef().module(moduleId);
        const FieldDef *field = module ? module->field(key) : nullptr;
        return field ? QJsonValue(autoCode(module->json, field->json)) : QJsonValue(QJsonValue::Null);
    }
    const QList<QJsonObject> rows = queryRows(bindRun(var.sql, context, vars));
    if (rows.isEmpty() || rows.first().isEmpty())
        return QJsonValue(QJsonValue::Null);
    // QJsonObject orders its members by name, not by their place in the SELECT, so a var's query
    // should return a single column.
    return rows.first().begin().value();
}

ActionOutcome outcome(ActionOutcome::Kind kind, const QString &title, const QString &text)
{
    ActionOutcome result;
    result.kind = kind;
    result.title = title;
    result.text = text;
    return result;
}

ActionOutcome failed()
{
    return outcome(ActionOutcome::Failed, QStringLiteral("操作失败"),
                   failureMessage(QStringLiteral("数据库执行失败，请检查输入数据是否合法或记录状态是否正确")));
}

// The vars, then the checks in order; the first that fails gives its refusal. Without the parameters
// (before they are asked), checks that read a parameter are left for the run.
ActionOutcome runChecks(const ActionDef &action, const QJsonObject &context, SqlValues *vars, bool withoutParams)
{
    // Without the parameters: what reads a parameter, or a var that does, waits for the run.
    QStringList pending{QStringLiteral(":p_")};
    const auto waits = [&pending](const QString &sql) {
        for (const QString &name : std::as_const(pending)) {
            if (sql.contains(name))
                return true;
        }
        return false;
    };
    // Each var is bound with those before it, so their order matters: a var may use an earlier one
    // but not a later one. The key "id" is skipped because the context already holds the record's
    // id.
    for (const RunStepDef &var : action.vars) {
        const QString &key = var.key;
        if (key.isEmpty() || key == QStringLiteral("id"))
            continue;
        // If the var total reads :p_amount, it is bound as NULL and ":total" joins pending, so a
        // check on :total waits too. The match is by substring: ":total_due" would also wait,
        // which merely leaves that check to the run.
        if (withoutParams && waits(var.sql)) {
            pending.append(QLatin1Char(':') + key);
            vars->append({QLatin1Char(':') + key, QStringLiteral("NULL")});
            continue;
        }
        vars->append({QLatin1Char(':') + key, sqlText(varValue(var, context, *vars))});
    }
    for (const RunStepDef &check : action.checks) {
        if (withoutParams && waits(check.sql))
            continue;
        // A value of 0 refuses, and "0" is also the fallback handed to scalar(), so a check that
        // finds no row refuses instead of passing.
        if (toNum(scalar(bindRun(check.sql, context, *vars), QStringLiteral("0"))) == 0.0)
            return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), check.msg);
    }
    return outcome(ActionOutcome::Done, QString(), QString());
}

// An action naming an engine operation: the operation checks, writes and logs; the action words the outcome.
ActionOutcome runOperation(const ActionDef &action, int id, const QJsonObject &context, SqlTransaction &scope)
{
    // Both early returns below come before commit().
    const BillOutcome done = runBillOperation(action.op, id, context);
    if (done.kind == BillOutcome::Refused)
        return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), done.text);
    if (done.kind == BillOutcome::Failed)
        return outcome(ActionOutcome::Failed, QStringLiteral("操作失败"), done.text);
    // The action's own message goes before the operation's text. The first msgs entry whose query
    // is not 0 then replaces it, or ends the search with the message unchanged when it has no text
    // of its own.
    QString message = action.msgWritten ? action.msg : done.text;
    for (const RunStepDef &when : action.msgs) {
        if (toNum(scalar(bindRun(when.sql, context, SqlValues()), QStringLiteral("0"))) != 0.0) {
            message = when.msgWritten ? when.msg : message;
            break;
        }
    }
    if (!scope.commit())
        return failed();
    return outcome(ActionOutcome::Done, QStringLiteral("操作成功"), message);
}

} // namespace

// Done here means only that nothing refuses yet. Checks that need a parameter were left out, and
// executeAction() repeats the rest, since the record may change while the dialog is open.
ActionOutcome precheckAction(const QJsonObject &object, int id)
{
    const ActionDef action = readAction(object);
    if (action.admin && !isEnabledAdminNow())
        return outcome(ActionOutcome::Refused, QStringLiteral("权限不足"),
                       QStringLiteral("仅管理员可执行【") + action.nameOr(QStringLiteral("操作")) +
                           QStringLiteral("】"));
    if (!action.op.isEmpty()) {
        const QString refusal = billOperationPrecheck(action.op, id);
        return refusal.isEmpty() ? outcome(ActionOutcome::Done, QString(), QString())
                                 : outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), refusal);
    }
    SqlValues vars;
    return runChecks(action, QJsonObject{{QStringLiteral("id"), id}}, &vars, true);
}

// Returns the preferred pay type only if it is among the parameter's options and the action would
// accept it now for this record; otherwise the result is empty and the choice stays with the user.
QString preferredPayType(const QJsonObject &object, int id)
{
    const ActionDef action = readAction(object);
    const PayParam &pay = action.pay;
    const ParamDef *payParam = action.param(pay.param);
    if (pay.prefer.isEmpty() || id <= 0 || !payParam || !payParam->opts.contains(pay.prefer))
        return QString();
    if (action.admin && !isEnabledAdminNow())
        return QString();
    if (!action.op.isEmpty())
        return billOperationTakes(action.op, id, pay.prefer) ? pay.prefer : QString();
    // The other parameters as the dialog starts them.
    QJsonObject context{{QStringLiteral("id"), id}};
    // A select whose default is not among its options takes the first: options 现金 and 微信 with an
    // empty default give 现金. The pay parameter takes the preferred type instead, so the checks
    // judge that very choice.
    for (const ParamDef &param : action.params) {
        QString text = param.def;
        if (param.key == pay.param) {
            text = pay.prefer;
        } else if (param.kind == ParamKind::Select) {
            if (!param.opts.contains(text))
                text = param.opts.value(0);
        } else if (param.kind == ParamKind::Date) {
            text = dayStr();
        }
        context.insert(QStringLiteral("p_") + param.key, text);
    }
    SqlValues vars;
    return runChecks(action, context, &vars, false).ok() ? pay.prefer : QString();
}

// The admin and pay type refusals come before the transaction is opened. Checks, statements,
// message and log entry then share it, and each return ahead of commit() leaves the work
// uncommitted.
ActionOutcome executeAction(const QJsonObject &module, const QJsonObject &object, int id, const QJsonObject &params)
{
    const ActionDef action = readAction(object);
    const QString name = action.nameOr(QStringLiteral("业务操作"));
    if (action.admin && !isEnabledAdminNow())
        return outcome(ActionOutcome::Refused, QStringLiteral("权限不足"),
                       QStringLiteral("仅管理员可执行【") + name + QStringLiteral("】"));
    // Money is never taken by a pay type nobody chose.
    const PayParam &pay = action.pay;
    // Parameters arrive under "p_" plus their key, so pay_type is read from p_pay_type. A missing
    // value is refused like one outside the options.
    const ParamDef *payParam = action.param(pay.param);
    if (!pay.param.isEmpty() &&
        (!payParam || !payParam->opts.contains(S(params.value(QStringLiteral("p_") + pay.param)))))
        return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), QStringLiteral("请选择支付方式"));
    // The id goes in after the parameters, so an "id" among them cannot point the action at
    // another record.
    QJsonObject context = params;
    context.insert(QStringLiteral("id"), id);

    // Nests inside a caller's transaction and is the transaction otherwise.
    SqlTransaction scope;
    if (!scope.isActive())
        return failed();
    if (!action.op.isEmpty())
        return runOperation(action, id, context, scope);
    SqlValues vars;
    // The vars are read before the first statement and not again: a statement that changes a
    // balance does not change a var holding the old one. The message and log queries run
    // afterwards and do see the changed rows.
    const ActionOutcome refusal = runChecks(action, context, &vars, false);
    if (refusal.kind == ActionOutcome::Refused)
        return refusal;
    for (const QString &statement : action.sql) {
        if (!execSql(bindRun(statement, context, vars)))
            return failed();
    }
    // What was done may depend on the parameters (an order put on account is not paid): read it before
    // the commit, from the same values.
    QString message = action.msg;
    for (const RunStepDef &when : action.msgs) {
        if (toNum(scalar(bindRun(when.sql, context, vars), QStringLiteral("0"))) != 0.0) {
            message = when.msg;
            break;
        }
    }
    QString detail = moduleDefOf(module).name + QStringLiteral(" #") + QString::number(id);
    const QString &logSql = action.log;
    if (!logSql.isEmpty()) {
        const QString said = scalar(bindRun(logSql, context, vars)).trimmed();
        if (!said.isEmpty())
            detail += QLatin1Char(' ') + said;
    }
    // The log entry is written before the commit, so a failed entry also keeps the action's
    // changes from being committed.
    if (!logAct(name, detail) || !scope.commit())
        return failed();
    return outcome(ActionOutcome::Done, QStringLiteral("操作成功"), message);
}

// Goes through executeAction() like any other run, so the admin rule, pay type options and checks
// hold here too. The action is found by its name: renaming it in the orders module makes this
// return Failed.
ActionOutcome checkoutOrder(int orderId, const QString &payType)
{
    const QJsonObject module = findModule(QStringLiteral("orders"));
    const QJsonObject action = findAction(module, QStringLiteral("收款结账"));
    if (action.isEmpty())
        return failed();
    return executeAction(module, action, orderId, QJsonObject{{QStringLiteral("p_pay_type"), payType}});
}

QString checkoutPreferredPayType(int orderId)
{
    return preferredPayType(findAction(findModule(QStringLiteral("orders")), QStringLiteral("收款结账")), orderId);
}
