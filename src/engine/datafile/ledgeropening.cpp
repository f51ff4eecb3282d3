/*
 * Brings ledgers into line with the stock and points figures stored on products and members, by
 * inserting the unexplained difference as an opening row. Each opening first asks the schema
 * whether the needed fields exist, then runs one INSERT ... SELECT over the whole table. As the
 * difference is taken from the rows present, a repeated run finds zero and adds nothing.
 * openLedgersOnce adds a stored flag that spares later calls this work.
 */
#include "engine/datafile/ledgeropening.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/schema/schemareader.h"

bool openStockLedger()
{
    const ModuleDef *products = schemaDef().module(QStringLiteral("products"));
    const ModuleDef *ledger = schemaDef().module(QStringLiteral("stock_ledger"));
    // A schema whose ledger cannot name its product keeps its stock as before.
    if (!products || !ledger || !products->hasField(QStringLiteral("stock")) ||
        !ledger->hasField(QStringLiteral("product_id")) || !ledger->hasField(QStringLiteral("qty")))
        return true;
    // The LEFT JOIN keeps products without ledger rows, whose sum counts as 0. Stock 12 with rows
    // adding up to 5 gets quantity 7 and balance 12; stock 3 against 5 gets -2. Rounding to 3
    // places keeps floating-point residue from producing a row.
    return execBound(
        QStringLiteral(
            "INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,f_warehouse,f_related,f_operator,"
            "f_remark,f_product_id,sys_ctime,sys_utime,sys_operator) SELECT ?,p.f_name,'期初',ROUND(COALESCE(p.f_stock,"
            "0)-COALESCE(s.q,0),3),ROUND(COALESCE(p.f_stock,0),3),COALESCE(p.f_warehouse,''),p.f_code,'系统','期初库存'"
            ","
            "p.id,?,?,'系统' FROM m_products p LEFT JOIN (SELECT f_product_id AS id, SUM(f_qty) AS q FROM "
            "m_stock_ledger WHERE f_product_id IS NOT NULL GROUP BY f_product_id) s ON s.id=p.id WHERE "
            "ROUND(COALESCE(p.f_stock,0)-COALESCE(s.q,0),3)<>0"),
        {dayStr(), nowStr(), nowStr()});
}

bool openPointsLedger()
{
    const ModuleDef *members = schemaDef().module(QStringLiteral("customers"));
    const ModuleDef *ledger = schemaDef().module(QStringLiteral("points_log"));
    if (!members || !ledger || !members->hasField(QStringLiteral("points")) ||
        !ledger->hasField(QStringLiteral("member_id")) || !ledger->hasField(QStringLiteral("points")))
        return true;
    // Same calculation in whole points: 120 stored against 150 in the log gives a row of -30 with
    // balance 120.
    return execBound(
        QStringLiteral(
            "INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,f_related,f_operator,f_remark,"
            "f_member_id,sys_ctime,sys_utime,sys_operator) SELECT ?,c.f_name||' / '||c.f_card_no,'期初',"
            "ROUND(COALESCE(c.f_points,0)-COALESCE(s.p,0)),ROUND(COALESCE(c.f_points,0)),c.f_card_no,'系统','期初积分',"
            "c.id,?,?,'系统' FROM m_customers c LEFT JOIN (SELECT f_member_id AS id, SUM(f_points) AS p FROM "
            "m_points_log WHERE f_member_id IS NOT NULL GROUP BY f_member_id) s ON s.id=c.id WHERE "
            "ROUND(COALESCE(c.f_points,0)-COALESCE(s.p,0))<>0"),
        {dayStr(), nowStr(), nowStr()});
}

bool openLedgersOnce()
{
    if (cfg(QStringLiteral("ledgers_opened")) == QStringLiteral("1"))
        return true;
    // The flag is written last, so a failed opening is tried again at the next call.
    return openStockLedger() && openPointsLedger() && setCfg(QStringLiteral("ledgers_opened"), QStringLiteral("1"));
}
