/*
 * Picks the one commission rule that pays on a bill line, writes the commission rows and closes
 * confirmed months to change. writeCheckoutCommission walks a bill's lines and hands those still
 * without a row to writeLineCommission, which builds a CommissionQuery from line and header, takes
 * rate and fixed part from commissionRule and dates the row with commissionDay. That date steps
 * over the months in sys_month_lock, whose triggers abort writes to a confirmed month, so
 * ensureMonthLockTable has to run before commission is written. Schema lookups decide which
 * optional columns the SQL mentions.
 */
#include "engine/bill/commission.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QDate>

namespace {

// The schema's module name; its table is m_commission_rule and a field's column is f_ plus the
// key.
const QString kRules = QStringLiteral("commission_rule");

// Guards each optional rule column: a column the schema lacks must stay out of both WHERE and
// ORDER BY, or the whole query would fail.
bool ruleHas(const QString &key)
{
    const ModuleDef *m = schemaDef().module(kRules);
    return m && m->hasField(key);
}

bool commissionHas(const QString &key)
{
    const ModuleDef *m = schemaDef().module(QStringLiteral("tech_comm"));
    return m && m->hasField(key);
}

// A condition on the rule's column: empty matches every line, else the line's value; a rule whose name was typed
// without picking the catalogue row (its id empty) fits no line.
QString idCondition(const QString &idKey, const QString &textKey)
{
    // Without the column no rule can name a row, so nothing is filtered.
    if (!ruleHas(idKey))
        return QString();
    const QString typedOnly = ruleHas(textKey) ? QStringLiteral(" AND COALESCE(f_%1,'')=''").arg(textKey) : QString();
    return QStringLiteral(" AND (f_%1=:%1 OR (COALESCE(f_%1,0)=0%2))").arg(idKey, typedOnly);
}

// One ORDER BY term that puts the rules naming `key` first. The text ends in a comma, so another
// term has to follow it; the closing "id DESC" in commissionRule does.
QString specificity(const QString &key, const QString &expression)
{
    return ruleHas(key) ? expression + QStringLiteral(" DESC, ") : QString();
}

} // namespace

CommissionQuery commissionQueryOf(const BillLine &line, const BillHeader &header)
{
    CommissionQuery query;
    query.kind = line.kind;
    query.serviceId = line.serviceId;
    query.productId = line.productId;
    // The clock type becomes part of a rule name (轮钟 + 提成), so an empty one would match no clock
    // rule.
    query.clockType = line.clockType.isEmpty() ? QStringLiteral("轮钟") : line.clockType;
    query.member = header.memberId > 0 || billMember(header) > 0;
    return query;
}

CommissionRule commissionRule(const CommissionQuery &query)
{
    CommissionRule rule;
    // Without these columns the default rule goes back: id 0, rate 0, fixed 0, which pays nothing.
    if (!schemaDef().module(kRules) || !ruleHas(QStringLiteral("ctype")) || !ruleHas(QStringLiteral("rate")))
        return rule;
    const bool service = query.kind == LineKind::Service;
    const QString own = service ? QStringLiteral("项目服务提成") : QStringLiteral("产品销售提成");
    // A 点钟 service line accepts rules of type 项目服务提成 and 点钟提成. A product has no clock type, so
    // both names are 产品销售提成 and the IN list holds the same value twice.
    const QString clock = service ? query.clockType + QStringLiteral("提成") : own;
    QString where = QStringLiteral("f_ctype IN (:own,:clock)");
    // Only 停用 switches a rule off; an empty or NULL status counts as enabled.
    if (ruleHas(QStringLiteral("status")))
        where += QStringLiteral(" AND COALESCE(f_status,'')<>'停用'");
    where += idCondition(QStringLiteral("service_id"), QStringLiteral("service")) +
             idCondition(QStringLiteral("product_id"), QStringLiteral("product"));
    if (ruleHas(QStringLiteral("category")))
        where += QStringLiteral(" AND (COALESCE(f_category,'')='' OR f_category=:category)");
    if (ruleHas(QStringLiteral("customer")))
        where += QStringLiteral(" AND (COALESCE(f_customer,'')='' OR f_customer=:customer)");
    const QString named = QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END")
                              .arg(ruleHas(QStringLiteral("service_id")) && ruleHas(QStringLiteral("product_id"))
                                       ? QStringLiteral("COALESCE(f_service_id,0)<>0 OR COALESCE(f_product_id,0)<>0")
                                       : QStringLiteral("0=1"));
    // Earlier terms outrank all later ones together: for a 点钟 line, a rule naming only the service
    // (1,0,0,0) beats one naming category, 点钟提成 and 会员 (0,1,1,1). For a product :clock equals
    // :own, so the clock term is 0 throughout and decides nothing.
    const QString order = specificity(QStringLiteral("service_id"), named) +
                          specificity(QStringLiteral("category"),
                                      QStringLiteral("CASE WHEN COALESCE(f_category,'')<>'' THEN 1 ELSE 0 END")) +
                          QStringLiteral("CASE WHEN f_ctype=:clock AND :clock<>:own THEN 1 ELSE 0 END DESC, ") +
                          specificity(QStringLiteral("customer"),
                                      QStringLiteral("CASE WHEN COALESCE(f_customer,'')<>'' THEN 1 ELSE 0 END")) +
                          QStringLiteral("id DESC");
    // The two catalogues keep the category in different columns: f_ctype for services, f_category
    // for products.
    const QString category =
        service ? scalar(QStringLiteral("SELECT f_ctype FROM m_services WHERE id=%1").arg(query.serviceId))
                : scalar(QStringLiteral("SELECT f_category FROM m_products WHERE id=%1").arg(query.productId));
    const QString fixed =
        ruleHas(QStringLiteral("fixed")) ? QStringLiteral("COALESCE(f_fixed,0)") : QStringLiteral("0");
    const QString sql =
        QStringLiteral("SELECT id, COALESCE(f_rate,0) AS r, %1 AS f FROM m_commission_rule WHERE %2 ORDER BY %3 "
                       "LIMIT 1")
            .arg(fixed, where, order);
    // The customer is one of two values here, so a rule naming the other kind is filtered out,
    // while a rule with an empty customer fits both.
    QJsonObject v{{QStringLiteral("own"), own},
                  {QStringLiteral("clock"), clock},
                  {QStringLiteral("service_id"), query.serviceId},
                  {QStringLiteral("product_id"), query.productId},
                  {QStringLiteral("category"), category},
                  {QStringLiteral("customer"), query.member ? QStringLiteral("会员") : QStringLiteral("散客")}};
    const QList<QJsonObject> rows = queryRows(bindVars(sql, v));
    if (!rows.isEmpty()) {
        rule.id = static_cast<int>(numberValue(rows.first().value(QStringLiteral("id"))));
        rule.rate = numberValue(rows.first().value(QStringLiteral("r")));
        rule.fixed = numberValue(rows.first().value(QStringLiteral("f")));
    }
    return rule;
}

bool ensureMonthLockTable()
{
    // Comes first because the triggers below look into this table whenever a commission row is
    // written.
    if (!execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_month_lock(f_month TEXT PRIMARY KEY, f_time TEXT, "
                                "f_user TEXT)")))
        return false;
    // The triggers compare f_date, so without that column there is nothing to lock and start-up
    // goes on.
    if (!commissionHas(QStringLiteral("date")))
        return true;
    // The monthly statement reads a month of service lines and commission rows from these alone.
    if (commissionHas(QStringLiteral("staff_id")) &&
        !execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS month_tech_comm ON m_tech_comm(f_staff_id, f_date, f_name, "
                                "f_commission)")))
        return false;
    // The index names these columns, so it is created only when the schema has them; otherwise the
    // statement would fail and the function with it.
    const ModuleDef *lines = schemaDef().module(QStringLiteral("order_lines"));
    if (lines && lines->hasField(QStringLiteral("tech_id")) && lines->hasField(QStringLiteral("clock_type")) &&
        !execSql(
            QStringLiteral("CREATE INDEX IF NOT EXISTS month_order_lines ON m_order_lines(f_kind, f_state, f_date, "
                           "f_tech_id, f_clock_type, f_qty, f_minutes, f_amount, f_tech)")))
        return false;
    // Whatever writes the rows, a confirmed month's commission stays as it was paid.
    const QString locked = QStringLiteral("EXISTS(SELECT 1 FROM sys_month_lock WHERE f_month=substr(%1.f_date,1,7))");
    // ABORT undoes the statement that fired the trigger and makes it fail with this text; the
    // surrounding transaction stays open, and its owner has to roll it back.
    const QString refuse = QStringLiteral(" BEGIN SELECT RAISE(ABORT,'该月提成已确认，不能修改'); END");
    // The update trigger tests both the old and the new date, so a row can neither be changed
    // within a confirmed month nor moved out of one or into one. IF NOT EXISTS keeps a trigger
    // already in the database, so an edited body does not replace it under the same name.
    return execSql(QStringLiteral("CREATE TRIGGER IF NOT EXISTS monthlock_tech_comm_insert BEFORE INSERT ON "
                                  "m_tech_comm WHEN %1%2")
                       .arg(locked.arg(QStringLiteral("NEW")), refuse)) &&
           execSql(QStringLiteral("CREATE TRIGGER IF NOT EXISTS monthlock_tech_comm_update BEFORE UPDATE ON "
                                  "m_tech_comm WHEN %1 OR %2%3")
                       .arg(locked.arg(QStringLiteral("OLD")), locked.arg(QStringLiteral("NEW")), refuse)) &&
           execSql(QStringLiteral("CREATE TRIGGER IF NOT EXISTS monthlock_tech_comm_delete BEFORE DELETE ON "
                                  "m_tech_comm WHEN %1%2")
                       .arg(locked.arg(QStringLiteral("OLD")), refuse));
}

bool monthConfirmed(const QString &month)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_month_lock WHERE f_month=%1").arg(q(month))) > 0;
}

QString commissionDay()
{
    QDate day = todayDate();
    // A confirmed month is paid: what is earned or reversed after it belongs to the next open one.
    for (int i = 0; i < 240 && monthConfirmed(day.toString(QStringLiteral("yyyy-MM"))); ++i)
        day = QDate(day.year(), day.month(), 1).addMonths(1);
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

bool writeLineCommission(const BillHeader &header, const BillLine &line, double amount, double clocks, int clockId)
{
    // A line without a technician earns nothing, which is success and not a failure for the
    // caller's transaction.
    if (line.tech.trimmed().isEmpty())
        return true;
    const CommissionRule rule = commissionRule(commissionQueryOf(line, header));
    // The rate is a percentage of the amount and the fixed part is paid per clock: 200 at 10% with
    // 5 fixed over 2 clocks gives 20 + 10 = 30. With no fitting rule the row is still written,
    // with commission 0.
    const double commission = toCents(toCents(amount) * rule.rate / 100.0 + rule.fixed * clocks);
    // The name is looked up only when the line has no staff id, and it counts only when exactly
    // one staff row bears it; with namesakes the CASE yields NULL instead of picking one of them.
    const int staff = line.techId > 0
                          ? line.techId
                          : countSql(QStringLiteral("SELECT CASE WHEN COUNT(*)=1 THEN MAX(id) END FROM m_staff WHERE "
                                                    "f_name=%1")
                                         .arg(q(line.tech)));
    const bool service = line.kind == LineKind::Service;
    QJsonObject v{{QStringLiteral("day"), commissionDay()},
                  {QStringLiteral("tech"), line.tech},
                  {QStringLiteral("item"), service ? line.item + QStringLiteral(" · ") + line.clockType : line.item},
                  {QStringLiteral("amt"), toCents(amount)},
                  {QStringLiteral("rate"), rule.rate},
                  {QStringLiteral("comm"), commission},
                  {QStringLiteral("bill_no"), header.no},
                  {QStringLiteral("ctype"), service ? line.clockType : QString()},
                  {QStringLiteral("bill"), header.id},
                  {QStringLiteral("clock"), clockId},
                  {QStringLiteral("line"), line.id},
                  {QStringLiteral("staff"), staff}};
    // Column and value are added under the same flag, so the two lists of the INSERT stay equal in
    // length. NULLIF stores an absent clock, line or staff id as NULL instead of 0.
    const bool withStaff = commissionHas(QStringLiteral("staff_id"));
    return execNamed(
        QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_item,f_amount,f_rate,f_commission,f_settle,"
                       "f_order_no,f_clock_type,f_order_id,f_clock_id,f_line_id%1,sys_ctime,sys_utime,"
                       "sys_operator) VALUES(:day,:tech,:item,:amt,:rate,:comm,'未结算',:bill_no,"
                       "NULLIF(:ctype,''),:bill,NULLIF(:clock,0),NULLIF(:line,0)%2,:now,:now,:user)")
            .arg(withStaff ? QStringLiteral(",f_staff_id") : QString(),
                 withStaff ? QStringLiteral(",NULLIF(:staff,0)") : QString()),
        v);
}

bool writeCheckoutCommission(int billId)
{
    // Rows are tied to lines by f_line_id; without it the check for an existing row is impossible,
    // so nothing is written and checkout is not held up.
    if (!schemaDef().module(QStringLiteral("tech_comm")) || !commissionHas(QStringLiteral("line_id")))
        return true;
    const Bill bill = loadBill(billId);
    for (const BillLine &line : bill.lines) {
        // The count makes a second run harmless: a line that already has a row, even one of 0, is
        // passed over. Lines with a clock record are left out here whether or not they have a row.
        if (line.id <= 0 || !line.inForce() || line.tech.trimmed().isEmpty() || line.clockId > 0 ||
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_line_id=%1").arg(line.id)) > 0)
            continue;
        // Stops at the first failure; rows written for earlier lines are left for the caller's
        // rollback.
        if (!writeLineCommission(bill.header, line, line.amount, line.qty, 0))
            return false;
    }
    return true;
}
