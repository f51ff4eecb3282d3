#include "engine/datafile/billmigration.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/schema/daylock.h"
#include "engine/schema/modules.h"

namespace {

constexpr qint64 kChunk = 50000;

bool haveLines()
{
    return !findModule(QStringLiteral("order_lines")).isEmpty() && !findModule(QStringLiteral("orders")).isEmpty();
}

// The line an order's own fields make: quantity, price, discount and amount as SQL over the order `o`.
struct LineFigures
{
    QString qty, price, discount, amount;
};

LineFigures lineFigures()
{
    const QString qty = QStringLiteral("(CASE WHEN COALESCE(o.f_qty,0)>0 THEN o.f_qty ELSE 1 END)");
    const QString amount = QStringLiteral("ROUND(COALESCE(o.f_amount,0),2)");
    const QString price = QStringLiteral("ROUND(COALESCE(o.f_price,0),2)");
    const QString covers = QStringLiteral("ROUND(%1*%2,2)>=%3").arg(qty, price, amount);
    const QString even = QStringLiteral("ROUND(%1*ROUND(%2/%1,2),2)=%2").arg(qty, amount);
    return {QStringLiteral("CASE WHEN %1 OR %2 THEN %3 ELSE 1 END").arg(covers, even, qty),
            QStringLiteral("CASE WHEN %1 THEN %2 WHEN %3 THEN ROUND(%4/%5,2) ELSE %4 END")
                .arg(covers, price, even, amount, qty),
            QStringLiteral("CASE WHEN %1 THEN ROUND(%2*%3-%4,2) ELSE 0 END").arg(covers, qty, price, amount), amount};
}

// One line per order of ids in [from, to] that has none. The amount stays the order's: the price is the order's
// when quantity × price covers it (the difference a discount), else the amount per unit, else one unit of it.
QString lineInsert(qint64 from, qint64 to)
{
    const LineFigures f = lineFigures();
    const QString &lineQty = f.qty;
    const QString &linePrice = f.price;
    const QString &discount = f.discount;
    const QString &amount = f.amount;
    return QStringLiteral(
               "INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_service_id,f_tech,f_tech_id,"
               "f_clock_type,f_room,f_minutes,f_qty,f_price,f_discount,f_discount_reason,f_amount,f_state,f_clock_id,"
               "sys_ctime,sys_utime,sys_operator) "
               "SELECT o.id,o.f_no,o.f_date,'服务',o.f_service,"
               "(SELECT MIN(s.id) FROM m_services s WHERE s.f_service=o.f_service HAVING COUNT(*)=1),"
               "o.f_tech,(SELECT MIN(t.id) FROM m_staff t WHERE t.f_name=o.f_tech AND COALESCE(o.f_tech,'')<>'' "
               "HAVING COUNT(*)=1),"
               "COALESCE((SELECT k.f_clock_type FROM m_clock_log k WHERE k.f_order_id=o.id ORDER BY k.id LIMIT 1),"
               "CASE WHEN COALESCE(o.f_tech,'')<>'' THEN '轮钟' END),"
               "o.f_room,o.f_duration,%1,%2,%3,CASE WHEN %3>0 THEN '原单金额' END,%4,"
               "CASE o.f_status WHEN '已作废' THEN '已作废' WHEN '已退款' THEN '已退款' ELSE '有效' END,"
               "(SELECT k.id FROM m_clock_log k WHERE k.f_order_id=o.id ORDER BY k.id LIMIT 1),"
               "o.sys_ctime,o.sys_utime,o.sys_operator "
               "FROM m_orders o WHERE o.id BETWEEN %5 AND %6 AND NOT EXISTS "
               "(SELECT 1 FROM m_order_lines l WHERE l.f_order_id=o.id) ORDER BY o.id")
        .arg(lineQty, linePrice, discount, amount)
        .arg(from)
        .arg(to);
}

// The rows that paid or earned on the one line of a migrated order name it: times-card uses, commission lines.
QStringList linkStatements(qint64 from, qint64 to)
{
    const QString oneLine = QStringLiteral("(SELECT MIN(l.id) FROM m_order_lines l WHERE l.f_order_id=%1.f_order_id "
                                           "HAVING COUNT(*)=1)");
    const QString range = QStringLiteral("f_order_id BETWEEN %1 AND %2 AND f_line_id IS NULL").arg(from).arg(to);
    return {QStringLiteral("UPDATE m_cashflow SET f_line_id=%1 WHERE f_pay_type='次卡' AND %2")
                .arg(QString(oneLine).arg(QStringLiteral("m_cashflow")), range),
            QStringLiteral("UPDATE m_tech_comm SET f_line_id=%1 WHERE %2")
                .arg(QString(oneLine).arg(QStringLiteral("m_tech_comm")), range)};
}

} // namespace

qint64 ordersWithoutLines()
{
    if (!haveLines())
        return 0;
    return scalar(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE NOT EXISTS "
                                 "(SELECT 1 FROM m_order_lines l WHERE l.f_order_id=o.id)"),
                  QStringLiteral("0"))
        .toLongLong();
}

bool migrateOrdersToBills(const std::function<void(qint64 done, qint64 total)> &progress)
{
    const qint64 total = ordersWithoutLines();
    if (total == 0)
        return true;
    SqlTransaction txn;
    if (!txn.isActive())
        return false;
    // A closed day's orders get their lines too: what they always held, no new figure of the day. The day lock
    // on new lines waits until they are in, within the transaction.
    const QString dayLock = suspendInsertDayLock(findModule(QStringLiteral("order_lines")));
    const qint64 first = scalar(QStringLiteral("SELECT COALESCE(MIN(id),0) FROM m_orders")).toLongLong();
    const qint64 last = scalar(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM m_orders")).toLongLong();
    qint64 done = 0;
    for (qint64 from = first; from <= last; from += kChunk) {
        const qint64 to = from + kChunk - 1;
        if (!execSql(lineInsert(from, to)))
            return false;
        done += countSql(QStringLiteral("SELECT changes()"));
        for (const QString &statement : linkStatements(from, to)) {
            if (!execSql(statement))
                return false;
        }
        if (progress)
            progress(std::min(done, total), total);
    }
    if (!dayLock.isEmpty() && !execSql(dayLock))
        return false;
    if (!logAct(QStringLiteral("收银单明细迁移"), QStringLiteral("%1 张收银单各成一行明细").arg(total)))
        return false;
    return txn.commit();
}

bool giveOrderItsLine(int orderId)
{
    if (!haveLines())
        return true;
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_order_id=%1").arg(orderId)) > 0)
        return true;
    if (!execSql(lineInsert(orderId, orderId)))
        return false;
    for (const QString &statement : linkStatements(orderId, orderId)) {
        if (!execSql(statement))
            return false;
    }
    return true;
}

bool followOrderFields(int orderId)
{
    if (!haveLines())
        return true;
    const LineFigures f = lineFigures();
    // Only a bill of one line whose amount its header no longer makes, and whose line no money names yet.
    return execSql(QStringLiteral("UPDATE m_order_lines SET f_item=o.f_service, f_qty=%1, f_price=%2, f_discount=%3, "
                                  "f_discount_reason=CASE WHEN %3>0 THEN '原单金额' END, f_amount=%4 FROM m_orders o "
                                  "WHERE o.id=m_order_lines.f_order_id AND o.id=%5 AND (SELECT COUNT(*) FROM "
                                  "m_order_lines x WHERE x.f_order_id=o.id)=1 AND ROUND(COALESCE(o.f_amount,0),2)<>"
                                  "ROUND(CASE WHEN m_order_lines.f_amount-COALESCE(o.f_discount,0)>0 THEN "
                                  "m_order_lines.f_amount-COALESCE(o.f_discount,0) ELSE 0 END,2) AND COALESCE("
                                  "o.f_discount,0)=0 AND NOT EXISTS(SELECT 1 FROM m_cashflow c WHERE "
                                  "c.f_line_id=m_order_lines.id)")
                       .arg(f.qty, f.price, f.discount, f.amount)
                       .arg(orderId));
}
