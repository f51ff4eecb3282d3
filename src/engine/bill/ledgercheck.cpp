/*
 * Collects the disagreements between stored figures and their ledgers as texts for display.
 * ledgerProblems runs the stock and points checks where the schema has their linking column and
 * adds commissionMismatches, which tests its own preconditions; ledgerCheck turns the combined
 * list into an Outcome. An empty list means agreement at each step, so a check that was skipped
 * adds no problem.
 */
#include "engine/bill/ledgercheck.h"

#include "engine/base/sql.h"
#include "engine/bill/billstore.h"
#include "engine/bill/points.h"
#include "engine/bill/stock.h"
#include "engine/schema/schemareader.h"

namespace {

bool has(const QString &module, const QString &field)
{
    const ModuleDef *m = schemaDef().module(module);
    return m && m->hasField(field);
}

QStringList titled(const QString &title, const QStringList &problems)
{
    QStringList out;
    for (const QString &p : problems)
        out << title + QStringLiteral("：") + p;
    return out;
}

} // namespace

QStringList commissionMismatches()
{
    QStringList out;
    if (!has(QStringLiteral("tech_comm"), QStringLiteral("line_id")) || !billsEnabled())
        return out;
    // Rows are summed per line, so an earning of 30 and a reversal of -30 cancel, while 30 and -20
    // are reported as 10. Rounding to cents keeps floating-point residue from showing up as a
    // difference.
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT l.f_order_no, l.f_item, ROUND(SUM(c.f_commission),2) FROM m_tech_comm c JOIN "
                            "m_order_lines l ON l.id=c.f_line_id WHERE l.f_state IN ('已作废','已退款') GROUP BY l.id "
                            "HAVING ROUND(SUM(c.f_commission),2)<>0 ORDER BY l.id"),
             {}))
        out << QStringLiteral("%1 %2 已作废或退款，提成仍有 %3")
                   .arg(r.value(0).toString(), r.value(1).toString(), numText(r.value(2).toDouble()));
    // COALESCE makes a row without a bill id count as a mismatch; a plain comparison with NULL
    // would drop it silently.
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT c.id, c.f_order_no FROM m_tech_comm c JOIN m_order_lines l ON l.id=c.f_line_id "
                            "WHERE COALESCE(c.f_order_id,0)<>l.f_order_id ORDER BY c.id"),
             {}))
        out << QStringLiteral("提成记录 #%1（%2）的明细不属于该单据")
                   .arg(r.value(0).toInt())
                   .arg(r.value(1).toString());
    return out;
}

QStringList ledgerProblems()
{
    QStringList out;
    if (has(QStringLiteral("stock_ledger"), QStringLiteral("product_id")))
        out << titled(QStringLiteral("库存"), stockMismatches());
    if (has(QStringLiteral("points_log"), QStringLiteral("member_id")))
        out << titled(QStringLiteral("积分"), pointsMismatches());
    out << titled(QStringLiteral("提成"), commissionMismatches());
    return out;
}

Outcome ledgerCheck()
{
    const QStringList problems = ledgerProblems();
    if (problems.isEmpty())
        return Outcome::done(QStringLiteral("核对台账"), QStringLiteral("库存、积分、提成与各自的流水一致。"));
    // With 23 problems the text lists the first 20 and closes with the total, 23; up to 20 are
    // listed in full.
    QStringList shown = problems.mid(0, 20);
    if (problems.size() > 20)
        shown << QStringLiteral("……共 %1 处不一致").arg(problems.size());
    return Outcome::refused(QStringLiteral("核对台账"),
                            QStringLiteral("以下数据与流水不一致：\n") + shown.join(QLatin1Char('\n')));
}
