#include "engine/datafile/moneylinks.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

bool hasColumns(const QString &moduleId, const QStringList &keys)
{
    const ModuleDef *module = schemaDef().module(moduleId);
    if (!module || module->json.isEmpty())
        return false;
    for (const QString &key : keys) {
        if (!module->hasField(key))
            return false;
    }
    return true;
}

// Every column the statement names is a column of one of the tables it names: an older schema's modules
// may lack a field another step reads.
bool readsOnlyWhatExists(const QString &sql)
{
    static const QRegularExpression tablePattern(QStringLiteral("\\bm_(\\w+)"));
    static const QRegularExpression columnPattern(QStringLiteral("\\bf_(\\w+)"));
    QSet<QString> columns;
    for (auto it = tablePattern.globalMatch(sql); it.hasNext();) {
        if (const ModuleDef *module = schemaDef().module(it.next().captured(1))) {
            for (const FieldDef &f : module->fields)
                columns.insert(f.key);
        }
    }
    for (auto it = columnPattern.globalMatch(sql); it.hasNext();) {
        if (!columns.contains(it.next().captured(1)))
            return false;
    }
    return true;
}

// The number a remark names, without a note in brackets after it ("收银单 DJ1（补录）").
QString numberBeforeNote(const QString &rest)
{
    return QStringLiteral("CASE WHEN instr(%1,'（')>0 THEN rtrim(substr(%1,1,instr(%1,'（')-1)) ELSE %1 END").arg(rest);
}

struct LinkStep
{
    QString module;
    QStringList keys;
    QString sql;
};

// In order: later steps read the links the earlier ones filled.
const QList<LinkStep> &steps()
{
    static const QList<LinkStep> list = {
        // Ledger rows name the member as "name / card number" (or the card number alone).
        {QStringLiteral("fx_balance_log"),
         {QStringLiteral("member"), QStringLiteral("member_id")},
         QStringLiteral("UPDATE m_fx_balance_log SET f_member_id=(SELECT c.id FROM m_customers c WHERE "
                        "c.f_card_no=CASE WHEN instr(m_fx_balance_log.f_member,' / ')>0 THEN "
                        "substr(m_fx_balance_log.f_member,instr(m_fx_balance_log.f_member,' / ')+3) ELSE "
                        "m_fx_balance_log.f_member END) WHERE IFNULL(f_member_id,0)=0 AND IFNULL(f_member,'')<>''")},
        // Else a name only one member bears.
        {QStringLiteral("fx_balance_log"),
         {QStringLiteral("member"), QStringLiteral("member_id")},
         QStringLiteral("UPDATE m_fx_balance_log SET f_member_id=(SELECT CASE WHEN COUNT(*)=1 THEN MAX(c.id) END FROM "
                        "m_customers c WHERE c.f_name=m_fx_balance_log.f_member) WHERE IFNULL(f_member_id,0)=0 AND "
                        "IFNULL(f_member,'')<>'' AND instr(f_member,' / ')=0")},
        // A checkout's ledger row reads "收银单 <no>", its give-back "作废退回 / 退款退回 收银单 <no>". A deduction
        // by hand has a cash-flow line naming the ledger row itself: whatever its remark says, it is no order's.
        {QStringLiteral("fx_balance_log"),
         {QStringLiteral("remark"), QStringLiteral("order_id"), QStringLiteral("no")},
         QStringLiteral("UPDATE m_fx_balance_log SET f_order_id=(SELECT o.id FROM m_orders o WHERE o.f_no=CASE WHEN "
                        "m_fx_balance_log.f_remark LIKE '收银单 %' THEN %1 WHEN m_fx_balance_log.f_remark LIKE "
                        "'作废退回 收银单 %' OR m_fx_balance_log.f_remark LIKE '退款退回 收银单 %' THEN %2 END) WHERE "
                        "IFNULL(f_order_id,0)=0 AND f_remark LIKE '%收银单 %' AND f_kind IN ('消费','退款') AND NOT "
                        "EXISTS(SELECT 1 FROM m_cashflow c WHERE c.f_related=m_fx_balance_log.f_no AND "
                        "IFNULL(m_fx_balance_log.f_no,'')<>'')")
             .arg(numberBeforeNote(QStringLiteral("substr(m_fx_balance_log.f_remark,5)")),
                  numberBeforeNote(QStringLiteral("substr(m_fx_balance_log.f_remark,10)")))},
        // The member paid from the card, else the one checkout would find: the card number, or exactly one
        // member of that name (and phone, when the order has one).
        {QStringLiteral("orders"),
         {QStringLiteral("member"), QStringLiteral("member_id")},
         QStringLiteral(
             "UPDATE m_orders SET f_member_id=(SELECT MAX(l.f_member_id) FROM m_fx_balance_log l WHERE "
             "l.f_order_id=m_orders.id AND l.f_kind='消费' AND l.f_member_id>0) WHERE IFNULL(f_member_id,0)=0 "
             "AND EXISTS(SELECT 1 FROM m_fx_balance_log l WHERE l.f_order_id=m_orders.id AND l.f_kind='消费' "
             "AND l.f_member_id>0)")},
        {QStringLiteral("orders"),
         {QStringLiteral("member"), QStringLiteral("phone"), QStringLiteral("member_id")},
         QStringLiteral(
             "UPDATE m_orders SET f_member_id=(SELECT CASE WHEN COUNT(*)=1 THEN MAX(c.id) END FROM "
             "m_customers c WHERE c.f_card_no=m_orders.f_member OR (c.f_name=m_orders.f_member AND "
             "(IFNULL(m_orders.f_phone,'')='' OR c.f_phone=m_orders.f_phone))) WHERE IFNULL(f_member_id,0)=0 "
             "AND IFNULL(f_member,'')<>''")},
        // Cash-flow lines name an order's number, or a ledger number (top-ups and deductions).
        {QStringLiteral("cashflow"),
         {QStringLiteral("related"), QStringLiteral("order_id")},
         QStringLiteral(
             "UPDATE m_cashflow SET f_order_id=(SELECT o.id FROM m_orders o WHERE o.f_no=m_cashflow.f_related) "
             "WHERE IFNULL(f_order_id,0)=0 AND IFNULL(f_related,'')<>''")},
        {QStringLiteral("cashflow"),
         {QStringLiteral("related"), QStringLiteral("member_id"), QStringLiteral("order_id")},
         QStringLiteral("UPDATE m_cashflow SET f_member_id=CASE WHEN f_order_id>0 THEN (SELECT NULLIF(o.f_member_id,0) "
                        "FROM m_orders o WHERE o.id=m_cashflow.f_order_id) ELSE (SELECT l.f_member_id FROM "
                        "m_fx_balance_log l WHERE l.f_no=m_cashflow.f_related) END WHERE IFNULL(f_member_id,0)=0 AND "
                        "IFNULL(f_related,'')<>''")},
        // Times-card pays read "次卡 <card no>"; their give-back is the same order's card.
        {QStringLiteral("cashflow"),
         {QStringLiteral("remark"), QStringLiteral("card_id"), QStringLiteral("order_id")},
         QStringLiteral("UPDATE m_cashflow SET f_card_id=(SELECT t.id FROM m_fx_times_card t WHERE t.f_no=%1) WHERE "
                        "IFNULL(f_card_id,0)=0 AND f_pay_type='次卡' AND f_type='收入' AND f_remark LIKE '次卡 %'")
             .arg(numberBeforeNote(QStringLiteral("substr(m_cashflow.f_remark,4)")))},
        {QStringLiteral("cashflow"),
         {QStringLiteral("card_id"), QStringLiteral("order_id")},
         QStringLiteral("UPDATE m_cashflow SET f_card_id=(SELECT MAX(c.f_card_id) FROM m_cashflow c WHERE "
                        "c.f_order_id=m_cashflow.f_order_id AND c.f_type='收入' AND c.f_pay_type='次卡') WHERE "
                        "IFNULL(f_card_id,0)=0 AND f_pay_type='次卡' AND f_type='支出' AND f_order_id>0")},
        // A times card's member: the card number, else exactly one member of that name or phone.
        {QStringLiteral("fx_times_card"),
         {QStringLiteral("member"), QStringLiteral("member_id")},
         QStringLiteral("UPDATE m_fx_times_card SET f_member_id=IFNULL((SELECT c.id FROM m_customers c WHERE "
                        "c.f_card_no=m_fx_times_card.f_member),(SELECT CASE WHEN COUNT(*)=1 THEN MAX(c.id) END FROM "
                        "m_customers c WHERE c.f_name=m_fx_times_card.f_member OR c.f_phone=m_fx_times_card.f_member)) "
                        "WHERE IFNULL(f_member_id,0)=0 AND IFNULL(f_member,'')<>''")},
        {QStringLiteral("clock_log"),
         {QStringLiteral("order_no"), QStringLiteral("order_id")},
         QStringLiteral(
             "UPDATE m_clock_log SET f_order_id=(SELECT o.id FROM m_orders o WHERE o.f_no=m_clock_log.f_order_no) "
             "WHERE IFNULL(f_order_id,0)=0 AND IFNULL(f_order_no,'')<>''")},
        {QStringLiteral("tech_comm"),
         {QStringLiteral("order_no"), QStringLiteral("order_id")},
         QStringLiteral(
             "UPDATE m_tech_comm SET f_order_id=(SELECT o.id FROM m_orders o WHERE o.f_no=m_tech_comm.f_order_no) "
             "WHERE IFNULL(f_order_id,0)=0 AND IFNULL(f_order_no,'')<>''")},
        // The clock a commission line was earned on: the one clock of that order, technician and kind.
        {QStringLiteral("tech_comm"),
         {QStringLiteral("order_no"), QStringLiteral("name"), QStringLiteral("clock_type"), QStringLiteral("clock_id")},
         QStringLiteral(
             "UPDATE m_tech_comm SET f_clock_id=(SELECT CASE WHEN COUNT(*)=1 THEN MAX(k.id) END FROM m_clock_log "
             "k WHERE k.f_order_no=m_tech_comm.f_order_no AND k.f_tech=m_tech_comm.f_name AND "
             "k.f_clock_type=m_tech_comm.f_clock_type) WHERE IFNULL(f_clock_id,0)=0 AND "
             "IFNULL(f_order_no,'')<>''")},
    };
    return list;
}

} // namespace

bool linkMoneyRows()
{
    // Each statement needs the shipped modules it reads; a schema without them skips it.
    static const QStringList needed = {QStringLiteral("orders"),        QStringLiteral("customers"),
                                       QStringLiteral("cashflow"),      QStringLiteral("fx_balance_log"),
                                       QStringLiteral("fx_times_card"), QStringLiteral("clock_log")};
    for (const QString &id : needed) {
        if (findModule(id).isEmpty())
            return true;
    }
    if (!hasColumns(QStringLiteral("orders"), {QStringLiteral("no")}) ||
        !hasColumns(QStringLiteral("customers"),
                    {QStringLiteral("card_no"), QStringLiteral("name"), QStringLiteral("phone")}) ||
        !hasColumns(QStringLiteral("fx_times_card"), {QStringLiteral("no")}) ||
        !hasColumns(QStringLiteral("cashflow"), {QStringLiteral("related"), QStringLiteral("order_id")}) ||
        !hasColumns(QStringLiteral("fx_balance_log"), {QStringLiteral("member_id"), QStringLiteral("order_id")}))
        return true;
    for (const LinkStep &step : steps()) {
        if (!hasColumns(step.module, step.keys) || !readsOnlyWhatExists(step.sql))
            continue;
        if (!execSql(step.sql))
            return false;
    }
    return true;
}

bool linkMoneyRowsOnce()
{
    const QString key = QStringLiteral("money_links_v1");
    if (!cfg(key, QString()).isEmpty())
        return true;
    if (!linkMoneyRows())
        return false;
    setCfg(key, QStringLiteral("1"));
    return true;
}

bool linkCommissionStaff()
{
    if (!hasColumns(QStringLiteral("tech_comm"), {QStringLiteral("name"), QStringLiteral("staff_id"),
                                                  QStringLiteral("line_id"), QStringLiteral("date")}) ||
        !hasColumns(QStringLiteral("order_lines"), {QStringLiteral("tech"), QStringLiteral("tech_id")}) ||
        !hasColumns(QStringLiteral("staff"), {QStringLiteral("name")}))
        return true;
    // A confirmed month's rows are held by their triggers (sys_month_lock, made before this runs): they stay as
    // they were paid. A staff id of 0 (a column's default, as the demo's rows have it) links to nobody either.
    const QString open =
        QStringLiteral("COALESCE(f_staff_id,0)=0 AND COALESCE(f_name,'')<>'' AND NOT EXISTS(SELECT 1 FROM "
                       "sys_month_lock k WHERE k.f_month=substr(m_tech_comm.f_date,1,7))");
    const QString byLine = QStringLiteral(
        "(SELECT l.f_tech_id FROM m_order_lines l WHERE l.id=m_tech_comm.f_line_id AND l.f_tech=m_tech_comm.f_name "
        "AND l.f_tech_id IN (SELECT s.id FROM m_staff s WHERE s.f_name=m_tech_comm.f_name))");
    const QString byName = QStringLiteral("(SELECT CASE WHEN COUNT(*)=1 THEN MAX(s.id) END FROM m_staff s WHERE "
                                          "s.f_name=m_tech_comm.f_name)");
    if (!execSql(QStringLiteral("UPDATE m_tech_comm SET f_staff_id=COALESCE(%1,%2) WHERE %3 AND COALESCE(%1,%2) IS "
                                "NOT NULL")
                     .arg(byLine, byName, open)))
        return false;
    const QList<QJsonArray> left =
        queryTable(QStringLiteral("SELECT f_name, COUNT(*) FROM m_tech_comm WHERE COALESCE(f_staff_id,0)=0 AND "
                                  "COALESCE(f_name,'')<>'' GROUP BY f_name ORDER BY f_name"))
            .rows;
    if (left.isEmpty())
        return true;
    QStringList names;
    int rows = 0;
    for (const QJsonArray &r : left) {
        const int n = static_cast<int>(numberValue(r.at(1)));
        names << QStringLiteral("%1（%2 条）").arg(r.at(0).toString()).arg(n);
        rows += n;
    }
    return logAct(
        QStringLiteral("提成关联员工"),
        QStringLiteral("%1 条提成记录未能对应到唯一的员工（同名、已删除的员工或已确认的月份），仍按姓名列出：%2")
            .arg(rows)
            .arg(names.join(QStringLiteral("、"))));
}

bool linkCommissionStaffOnce()
{
    const QString key = QStringLiteral("commission_staff_v1");
    if (!cfg(key, QString()).isEmpty())
        return true;
    // A database with no such row (a new shop) has nothing to link yet and keeps no mark of it.
    if (!hasColumns(QStringLiteral("tech_comm"), {QStringLiteral("name"), QStringLiteral("staff_id")}) ||
        countSql(QStringLiteral(
            "SELECT COUNT(*) FROM m_tech_comm WHERE COALESCE(f_staff_id,0)=0 AND COALESCE(f_name,'')<>''")) == 0)
        return true;
    if (!linkCommissionStaff())
        return false;
    setCfg(key, QStringLiteral("1"));
    return true;
}

bool linkTimesCardServices()
{
    if (!hasColumns(QStringLiteral("fx_times_card"), {QStringLiteral("service"), QStringLiteral("service_id")}) ||
        !hasColumns(QStringLiteral("services"), {QStringLiteral("service")}))
        return true;
    const QString open = QStringLiteral("COALESCE(f_service_id,0)=0 AND COALESCE(f_service,'')<>''");
    if (!execSql(QStringLiteral("UPDATE m_fx_times_card SET f_service_id=(SELECT CASE WHEN COUNT(*)=1 THEN MAX(s.id) "
                                "END FROM m_services s WHERE s.f_service=m_fx_times_card.f_service) WHERE %1")
                     .arg(open)))
        return false;
    const QList<QJsonArray> left =
        queryTable(QStringLiteral("SELECT f_no, f_service, (SELECT COUNT(*) FROM m_services s WHERE "
                                  "s.f_service=m_fx_times_card.f_service) FROM m_fx_times_card WHERE %1 ORDER BY id")
                       .arg(open))
            .rows;
    if (left.isEmpty())
        return true;
    QStringList cards;
    for (const QJsonArray &r : left) {
        const int named = static_cast<int>(numberValue(r.at(2)));
        cards << QStringLiteral("%1（%2，%3）")
                     .arg(r.at(0).toString(), r.at(1).toString(),
                          named > 1 ? QStringLiteral("%1 个同名项目").arg(named)
                                    : QStringLiteral("价目表中没有该项目"));
    }
    return logAct(QStringLiteral("次卡关联项目"),
                  QStringLiteral("%1 张次卡未能对应到唯一的适用项目，请在次卡/计次卡与核销中重新选择适用项目：%2")
                      .arg(left.size())
                      .arg(cards.join(QStringLiteral("、"))));
}

bool linkTimesCardServicesOnce()
{
    const QString key = QStringLiteral("times_card_services_v1");
    if (!cfg(key, QString()).isEmpty())
        return true;
    // A database with no such card (a new shop) has nothing to link yet and keeps no mark of it.
    if (!hasColumns(QStringLiteral("fx_times_card"), {QStringLiteral("service"), QStringLiteral("service_id")}) ||
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE COALESCE(f_service_id,0)=0 AND "
                                "COALESCE(f_service,'')<>''")) == 0)
        return true;
    if (!linkTimesCardServices())
        return false;
    setCfg(key, QStringLiteral("1"));
    return true;
}
