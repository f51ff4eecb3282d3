#include "engine/desk/actions.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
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
    const QJsonValue sql = action.value(QStringLiteral("sql"));
    QStringList statements;
    if (sql.isArray() && !sql.toArray().isEmpty()) {
        for (const QJsonValue &s : sql.toArray())
            statements.append(S(s));
    } else if (sql.isString() && !sql.toString().isEmpty()) {
        statements.append(sql.toString());
    }
    return statements;
}

bool actionNeedsSelection(const QJsonObject &action)
{
    const QJsonValue v = action.value(QStringLiteral("need_sel"));
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    return true;
}

bool actionAdminOnly(const QJsonObject &action)
{
    return isFlag(action.value(QStringLiteral("admin")));
}

QJsonObject findAction(const QJsonObject &module, const QString &name)
{
    for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
        if (S(a.toObject().value(QStringLiteral("n"))) == name)
            return a.toObject();
    }
    return QJsonObject();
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

QList<QPair<QString, QString>> actionInfo(const QJsonObject &action, int id)
{
    QList<QPair<QString, QString>> lines;
    const QString info = S(action.value(QStringLiteral("info")));
    if (info.isEmpty())
        return lines;
    QSqlQuery query(DB());
    const QString sql = bindVars(info, QJsonObject{{QStringLiteral("id"), id}});
    if (!query.exec(sql)) {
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

QString fillPlaceholders(const QString &text, const QList<QPair<QString, QString>> &values)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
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

QString actionConfirmText(const QJsonObject &action, int id)
{
    const QString confirm = S(action.value(QStringLiteral("confirm")));
    if (confirm.isEmpty() || !confirm.contains(QLatin1Char('{')))
        return confirm;
    return fillPlaceholders(confirm, actionInfo(action, id));
}

PayParam actionPay(const QJsonObject &action)
{
    PayParam pay;
    const QJsonValue value = action.value(QStringLiteral("pay"));
    if (!value.isObject())
        return pay;
    const QJsonObject object = value.toObject();
    pay.by = S(object.value(QStringLiteral("by")));
    pay.param = pay.by.isEmpty() ? S(object.value(QStringLiteral("param")), QStringLiteral("pay_type")) : QString();
    pay.prefer = pay.param.isEmpty() ? QString() : S(object.value(QStringLiteral("prefer")));
    pay.amount = S(object.value(QStringLiteral("amount")));
    pay.over = S(object.value(QStringLiteral("over")));
    pay.button = S(object.value(QStringLiteral("button")), QStringLiteral("确认收款"));
    return pay;
}

namespace {

QStringList paramOptions(const QJsonObject &action, const QString &key)
{
    const ActionDef def = readAction(action);
    const ParamDef *param = def.param(key);
    return param ? param->opts : QStringList();
}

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
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QStringLiteral("NULL");
}

QJsonValue varValue(const QJsonObject &var, const QJsonObject &context, const SqlValues &vars)
{
    const QString autoRef = S(var.value(QStringLiteral("auto")));
    if (!autoRef.isEmpty()) {
        const QString moduleId = autoRef.section(QLatin1Char('.'), 0, 0);
        const QString key = autoRef.section(QLatin1Char('.'), 1);
        const ModuleDef *module = schemaDef().module(moduleId);
        const FieldDef *field = module ? module->field(key) : nullptr;
        return field ? QJsonValue(autoCode(module->json, field->json)) : QJsonValue(QJsonValue::Null);
    }
    const QList<QJsonObject> rows = queryRows(bindRun(S(var.value(QStringLiteral("sql"))), context, vars));
    if (rows.isEmpty() || rows.first().isEmpty())
        return QJsonValue(QJsonValue::Null);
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
ActionOutcome runChecks(const QJsonObject &action, const QJsonObject &context, SqlValues *vars, bool withoutParams)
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
    for (const QJsonValue &v : action.value(QStringLiteral("vars")).toArray()) {
        const QJsonObject var = v.toObject();
        const QString key = S(var.value(QStringLiteral("k")));
        if (key.isEmpty() || key == QStringLiteral("id"))
            continue;
        if (withoutParams && waits(S(var.value(QStringLiteral("sql"))))) {
            pending.append(QLatin1Char(':') + key);
            vars->append({QLatin1Char(':') + key, QStringLiteral("NULL")});
            continue;
        }
        vars->append({QLatin1Char(':') + key, sqlText(varValue(var, context, *vars))});
    }
    for (const QJsonValue &v : action.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject check = v.toObject();
        const QString sql = S(check.value(QStringLiteral("sql")));
        if (withoutParams && waits(sql))
            continue;
        if (toNum(scalar(bindRun(sql, context, *vars), QStringLiteral("0"))) == 0.0)
            return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"),
                           S(check.value(QStringLiteral("msg")), QStringLiteral("当前记录不满足执行条件")));
    }
    return outcome(ActionOutcome::Done, QString(), QString());
}

// An action naming an engine operation: the operation checks, writes and logs; the action words the outcome.
ActionOutcome runOperation(const QJsonObject &action, const QString &op, int id, const QJsonObject &context,
                           SqlTransaction &scope)
{
    const BillOutcome done = runBillOperation(op, id, context);
    if (done.kind == BillOutcome::Refused)
        return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), done.text);
    if (done.kind == BillOutcome::Failed)
        return outcome(ActionOutcome::Failed, QStringLiteral("操作失败"), done.text);
    QString message = S(action.value(QStringLiteral("msg")), done.text);
    for (const QJsonValue &v : action.value(QStringLiteral("msgs")).toArray()) {
        const QJsonObject when = v.toObject();
        if (toNum(scalar(bindRun(S(when.value(QStringLiteral("sql"))), context, SqlValues()), QStringLiteral("0"))) !=
            0.0) {
            message = S(when.value(QStringLiteral("msg")), message);
            break;
        }
    }
    if (!scope.commit())
        return failed();
    return outcome(ActionOutcome::Done, QStringLiteral("操作成功"), message);
}

} // namespace

ActionOutcome precheckAction(const QJsonObject &action, int id)
{
    if (actionAdminOnly(action) && !isEnabledAdminNow())
        return outcome(ActionOutcome::Refused, QStringLiteral("权限不足"),
                       QStringLiteral("仅管理员可执行【") +
                           S(action.value(QStringLiteral("n")), QStringLiteral("操作")) + QStringLiteral("】"));
    const QString op = S(action.value(QStringLiteral("op")));
    if (!op.isEmpty()) {
        const QString refusal = billOperationPrecheck(op, id);
        return refusal.isEmpty() ? outcome(ActionOutcome::Done, QString(), QString())
                                 : outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), refusal);
    }
    SqlValues vars;
    return runChecks(action, QJsonObject{{QStringLiteral("id"), id}}, &vars, true);
}

QString preferredPayType(const QJsonObject &action, int id)
{
    const PayParam pay = actionPay(action);
    if (pay.prefer.isEmpty() || id <= 0 || !paramOptions(action, pay.param).contains(pay.prefer))
        return QString();
    if (actionAdminOnly(action) && !isEnabledAdminNow())
        return QString();
    const QString op = S(action.value(QStringLiteral("op")));
    if (!op.isEmpty())
        return billOperationTakes(op, id, pay.prefer) ? pay.prefer : QString();
    // The other parameters as the dialog starts them.
    QJsonObject context{{QStringLiteral("id"), id}};
    for (const ParamDef &param : readAction(action).params) {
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

ActionOutcome executeAction(const QJsonObject &module, const QJsonObject &action, int id, const QJsonObject &params)
{
    const QString name = S(action.value(QStringLiteral("n")), QStringLiteral("业务操作"));
    if (actionAdminOnly(action) && !isEnabledAdminNow())
        return outcome(ActionOutcome::Refused, QStringLiteral("权限不足"),
                       QStringLiteral("仅管理员可执行【") + name + QStringLiteral("】"));
    // Money is never taken by a pay type nobody chose.
    const PayParam pay = actionPay(action);
    if (!pay.param.isEmpty() &&
        !paramOptions(action, pay.param).contains(S(params.value(QStringLiteral("p_") + pay.param))))
        return outcome(ActionOutcome::Refused, QStringLiteral("无法执行"), QStringLiteral("请选择支付方式"));
    QJsonObject context = params;
    context.insert(QStringLiteral("id"), id);

    // Nests inside a caller's transaction and is the transaction otherwise.
    SqlTransaction scope;
    if (!scope.isActive())
        return failed();
    const QString op = S(action.value(QStringLiteral("op")));
    if (!op.isEmpty())
        return runOperation(action, op, id, context, scope);
    SqlValues vars;
    const ActionOutcome refusal = runChecks(action, context, &vars, false);
    if (refusal.kind == ActionOutcome::Refused)
        return refusal;
    for (const QString &statement : actionStatements(action)) {
        if (!execSql(bindRun(statement, context, vars)))
            return failed();
    }
    // What was done may depend on the parameters (an order put on account is not paid): read it before
    // the commit, from the same values.
    QString message = S(action.value(QStringLiteral("msg")), QStringLiteral("操作已完成"));
    for (const QJsonValue &v : action.value(QStringLiteral("msgs")).toArray()) {
        const QJsonObject when = v.toObject();
        if (toNum(scalar(bindRun(S(when.value(QStringLiteral("sql"))), context, vars), QStringLiteral("0"))) != 0.0) {
            message = S(when.value(QStringLiteral("msg")), message);
            break;
        }
    }
    QString detail = S(module.value(QStringLiteral("name"))) + QStringLiteral(" #") + QString::number(id);
    const QString logSql = S(action.value(QStringLiteral("log")));
    if (!logSql.isEmpty()) {
        const QString said = scalar(bindRun(logSql, context, vars)).trimmed();
        if (!said.isEmpty())
            detail += QLatin1Char(' ') + said;
    }
    if (!logAct(name, detail) || !scope.commit())
        return failed();
    return outcome(ActionOutcome::Done, QStringLiteral("操作成功"), message);
}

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
