/*
 * Takes bills back: a void or full refund goes through reverseWhole, a refund of chosen lines
 * through refundLines, which hands over to reverseWhole when the choice takes in every line still
 * in force. Cash, card uses and commission are not deleted but cancelled by rows of their own,
 * worked out from the net of what is booked, so an earlier partial refund is not paid out twice.
 * Inside one transaction the refusal is checked first, then the give-backs are written, then lines
 * and bill change, and finish logs and commits. The refusal and preview functions use the same
 * checks without writing.
 */
#include "engine/bill/billreversal.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/commission.h"
#include "engine/bill/points.h"
#include "engine/bill/stock.h"
#include "engine/datafile/billmigration.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

const QString kFailed = QStringLiteral("保存失败");

// The words of one kind of reversal.
struct Reversal
{
    // The one switch behind the words below; callers write Reversal{true} for a void and
    // Reversal{false} for a refund.
    bool isVoid = true;
    // Stored on the bill and on its lines by reverseWhole. commonRefusal compares with the same
    // two words to stop a second reversal, so they have to change together.
    QString status() const { return isVoid ? QStringLiteral("已作废") : QStringLiteral("已退款"); }
    QString item() const { return isVoid ? QStringLiteral("作废退款") : QStringLiteral("单据退款"); }
    QString back() const { return isVoid ? QStringLiteral("作废退回") : QStringLiteral("退款退回"); }
    QString reversed() const { return isVoid ? QStringLiteral("作废冲回") : QStringLiteral("退款冲回"); }
    QString action() const { return isVoid ? QStringLiteral("单据作废") : QStringLiteral("单据退款"); }
};

// Minutes a running clock served until :now, at most those planned: SQLite's date arithmetic, kept here.
QString servedMinutesSql()
{
    // Adding 30 seconds before the whole-number division rounds to the nearest minute: 89 seconds
    // give 119/60 = 1, 90 give 120/60 = 2. A start that is missing or lies after :now counts as 0
    // minutes, and 75 minutes on a clock planned for 60 count as 60.
    return QStringLiteral("MIN(COALESCE(f_minutes,0),(MAX(0,COALESCE(CAST(strftime('%s',:now) AS INTEGER)-"
                          "CAST(strftime('%s',f_start_at) AS INTEGER),0))+30)/60)");
}

// A clock never ends before it began.
QString endedAtSql()
{
    // A clock whose start lies after :now ends at its own start, which agrees with the 0 minutes
    // that servedMinutesSql gives it.
    return QStringLiteral("(CASE WHEN :now>COALESCE(f_start_at,'') THEN :now ELSE f_start_at END)");
}

QJsonObject valuesOf(const BillHeader &h, const Reversal &r, const QString &reason)
{
    // The texts are filled in by one arg call with all its values, so a % typed into the reason is
    // not taken for a placeholder.
    return {{QStringLiteral("bill"), h.id},
            {QStringLiteral("bill_no"), h.no},
            {QStringLiteral("note"), QStringLiteral("%1 收银单 %2：%3").arg(r.back(), h.no, reason.trimmed())},
            {QStringLiteral("comm_note"), QStringLiteral("%1 收银单 %2：%3").arg(r.reversed(), h.no, reason.trimmed())},
            {QStringLiteral("item"), r.item()},
            {QStringLiteral("status"), r.status()}};
}

double netOf(const QString &sql)
{
    return toCents(toNum(scalar(sql, QStringLiteral("0"))));
}

// The member whose balance paid the bill (its 消费 ledger rows), 0 when none; -1 when more than one.
int balanceMember(int billId)
{
    // A ledger row without a member counts as member 0, so such a row beside a linked one makes
    // two and gives -1. The LEFT JOIN yields NULL, read as 0, when the member's record is gone;
    // commonRefusal then refuses if balance money has to go back.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT COUNT(DISTINCT COALESCE(l.f_member_id,0)), MAX(c.id) FROM m_fx_balance_log l "
                       "LEFT JOIN m_customers c ON c.id=l.f_member_id WHERE l.f_order_id=? AND l.f_kind='消费'"),
        {billId});
    if (rows.isEmpty())
        return 0;
    if (rows.first().value(0).toInt() > 1)
        return -1;
    return rows.first().value(1).toInt();
}

// Uses of times cards not given back yet, per card and line, whose card is gone: the times cannot go back.
bool timesCardsGone(int billId, const QString &lineCondition)
{
    // lineCondition is a piece of SQL such as "AND c.f_line_id IN (4,7)", or empty for the whole
    // bill; it relies on the alias c. An income row counts 1 and a row given back -1, so uses
    // already returned net to 0 and drop out, even if their card is gone.
    return countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_card_id FROM m_cashflow c WHERE c.f_order_id=%1 AND "
                                   "c.f_pay_type='次卡' %2 GROUP BY c.f_card_id, c.f_line_id HAVING SUM(CASE c.f_type "
                                   "WHEN '收入' THEN 1 ELSE -1 END)>0 AND NOT EXISTS(SELECT 1 FROM m_fx_times_card t "
                                   "WHERE t.id=c.f_card_id)) x")
                        .arg(billId)
                        .arg(lineCondition)) > 0;
}

// The checks shared by whole and line reversals. They come before any write, because the
// give-backs themselves do not check whether a member or card exists.
QString commonRefusal(const Bill &bill, const Reversal &r, const QString &reason, const QString &lineCondition,
                      double balanceBack)
{
    const BillHeader &h = bill.header;
    if (bill.isNull())
        return QStringLiteral("找不到该收银单");
    if (h.status == QStringLiteral("已作废"))
        return r.isVoid ? QStringLiteral("该单据已作废，不能重复作废") : QStringLiteral("该单据已作废，不能重复退款");
    if (h.status == QStringLiteral("已退款"))
        return r.isVoid ? QStringLiteral("该单据已退款，不能再作废") : QStringLiteral("该单据已退款，不能再退款");
    if (reason.trimmed().isEmpty())
        return r.isVoid ? QStringLiteral("请填写作废原因") : QStringLiteral("请填写退款原因");
    // 已结账 is accepted even with nothing paid, since a bill closed by times cards or by a full
    // discount can still be refunded.
    if (!r.isVoid && !(h.status == QStringLiteral("已结账") || h.paid > 0.005))
        return QStringLiteral("该单据尚未收款，不能退款；未收款的单据请使用单据作废");
    const int member = balanceMember(h.id);
    if (member < 0)
        return QStringLiteral("该单据由多张会员卡的余额支付，不能自动退回，请用余额调整逐一退回");
    // A missing member matters only when balance money is still to go back; a bill paid in cash
    // has member 0 and passes.
    if (balanceBack > 0 && member == 0)
        return QStringLiteral("找不到该单据扣款的会员档案，不能退回会员卡余额");
    if (timesCardsGone(h.id, lineCondition))
        return QStringLiteral("找不到该单据使用的次卡，不能退回次数");
    return QString();
}

// Times back to the cards of the uses (per card and line) not yet given back, each with a 支出 次卡 line.
bool timesBack(const QJsonObject &v, const QString &lineCondition)
{
    // One row per card and line whose uses are not yet given back: n is the number of times, amt
    // what they were booked for. An income row with its 支出 row nets to 0 and is left out by
    // HAVING.
    const QString uses =
        QStringLiteral("SELECT c.f_card_id AS card, c.f_line_id AS line, SUM(CASE c.f_type WHEN '收入' "
                       "THEN 1 ELSE -1 END) AS n, ROUND(SUM(CASE c.f_type WHEN '收入' THEN c.f_amount "
                       "ELSE -c.f_amount END),2) AS amt, MAX(c.f_member_id) AS member FROM m_cashflow c "
                       "WHERE c.f_order_id=:bill AND c.f_pay_type='次卡' %1 GROUP BY c.f_card_id, "
                       "c.f_line_id HAVING SUM(CASE c.f_type WHEN '收入' THEN 1 ELSE -1 END)>0")
            .arg(lineCondition);
    // The card update has to run first: the rows inserted after it bring the net of each use to 0,
    // and the update would find nothing left. Uses are summed per card, so a card that paid two
    // lines gets both times in one update: used 5 and left 0 become 3 and 2, and 已用完 turns back to
    // 有效.
    return execNamed(
               QStringLiteral("UPDATE m_fx_times_card SET f_used=CASE WHEN COALESCE(f_used,0)>u.n THEN "
                              "COALESCE(f_used,0)-u.n ELSE 0 END, "
                              "f_left=COALESCE(f_left,0)+u.n, f_status=CASE WHEN f_status='已用完' THEN '有效' ELSE "
                              "f_status END, sys_utime=:now FROM (SELECT card, SUM(n) AS n FROM (%1) GROUP BY card) u "
                              "WHERE m_fx_times_card.id=u.card")
                   .arg(uses),
               v) &&
           execNamed(
               QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator,"
                              "f_remark,f_order_id,f_member_id,f_card_id,f_line_id,sys_ctime,sys_utime,sys_operator) "
                              "SELECT :today,'支出',:item,CASE WHEN u.amt>0 THEN u.amt ELSE 0 "
                              "END,'次卡',:bill_no,:user,:note,:bill,u.member,"
                              "u.card,u.line,:now,:now,:user FROM (%1) u")
                   .arg(uses),
               v);
}

// Commission lines of the bill (or of its chosen lines) cancelled by lines of their own.
// A line of a confirmed month is cancelled in the first open one: the paid month stays as it was paid.
bool commissionBack(const QJsonObject &v, const QString &condition)
{
    // A copy, because the caller's values are const and :comm_day is needed here alone.
    QJsonObject withDay = v;
    withDay.insert(QStringLiteral("comm_day"), commissionDay());
    // Sums the commission together with lines that cancelled it before, so cancelling the same
    // work twice adds nothing in total. A row of 30 dated in a month found in sys_month_lock gets
    // its -30 on :comm_day; otherwise the -30 takes the original date. The new rows start as 未结算,
    // whatever the state of the ones they cancel.
    return execNamed(
        QStringLiteral(
            "INSERT INTO m_tech_comm(f_date,f_name,f_item,f_amount,f_rate,f_commission,f_settle,f_order_no,"
            "f_clock_type,f_order_id,f_clock_id,f_line_id,f_staff_id,f_remark,sys_ctime,sys_utime,sys_operator) "
            "SELECT CASE WHEN EXISTS(SELECT 1 FROM sys_month_lock WHERE f_month=substr(f_date,1,7)) THEN :comm_day "
            "ELSE f_date END,f_name,f_item,-ROUND(SUM(f_amount),2),f_rate,-ROUND(SUM(f_commission),2),'未结算',"
            ":bill_no,f_clock_type,:bill,f_clock_id,f_line_id,f_staff_id,:comm_note,:now,:now,:user FROM "
            "m_tech_comm WHERE f_order_id=:bill %1 GROUP BY f_clock_id, f_line_id, f_staff_id, f_name, f_date, "
            "f_item, f_rate, f_clock_type HAVING ROUND(SUM(f_commission),2)<>0 OR ROUND(SUM(f_amount),2)<>0")
            .arg(condition),
        withDay);
}

// The clocks of the bill (all, or those of `clockIds`) end 已作废 with the minutes served; rooms and technicians
// free where no other clock runs.
bool clocksEnd(const QJsonObject &v, const QString &clockIds = QString())
{
    // A list of ids is still tied to the bill, so the id of another bill's clock would not be
    // touched.
    const QString mine = clockIds.isEmpty() ? QStringLiteral("f_order_id=:bill")
                                            : QStringLiteral("f_order_id=:bill AND id IN (%1)").arg(clockIds);
    // The clocks that keep a room or technician busy. For a whole bill those are other bills'
    // clocks; for chosen clocks also the remaining ones of this same bill. COALESCE matters
    // because NULL<>:bill is not true, and a running clock without a bill would be overlooked.
    const QString others = clockIds.isEmpty() ? QStringLiteral("COALESCE(k.f_order_id,0)<>:bill")
                                              : QStringLiteral("k.id NOT IN (%1)").arg(clockIds);
    // Rooms and technicians go first, as they are found through clocks still 进行中, a state the last
    // statement takes away. Clocks already 已下钟 keep their minutes and end; only running ones get
    // both worked out now.
    return execNamed(
               QStringLiteral("UPDATE m_rooms SET f_room_status='清洁中', sys_utime=:now WHERE f_room_status='使用中' "
                              "AND f_room IN (SELECT f_room FROM m_clock_log WHERE %1 AND f_state='进行中') AND NOT "
                              "EXISTS(SELECT 1 FROM m_clock_log k WHERE k.f_room=m_rooms.f_room AND "
                              "k.f_state='进行中' AND %2)")
                   .arg(mine, others),
               v) &&
           execNamed(
               QStringLiteral("UPDATE m_tech_sched SET f_queue_state='空闲', sys_utime=:now WHERE f_date=:today AND "
                              "f_queue_state='上钟' AND f_name IN (SELECT f_tech FROM m_clock_log WHERE %1 AND "
                              "f_state='进行中') AND NOT EXISTS(SELECT 1 FROM m_clock_log k WHERE "
                              "k.f_tech=m_tech_sched.f_name AND k.f_state='进行中' AND %2)")
                   .arg(mine, others),
               v) &&
           execNamed(
               QStringLiteral("UPDATE m_clock_log SET f_state='已作废', sys_utime=:now WHERE %1 AND f_state='已下钟'")
                   .arg(mine),
               v) &&
           execNamed(
               QStringLiteral(
                   "UPDATE m_clock_log SET f_state='已作废', f_minutes=%1, f_end_at=%3, f_end_time=substr(%3,12,5), "
                   "sys_utime=:now WHERE %2 AND f_state='进行中'")
                   .arg(servedMinutesSql(), mine, endedAtSql()),
               v);
}

// The balance part back to the member whose card paid, with its 退款 ledger row.
bool balanceBack(QJsonObject v, int member, double amount, int lineId)
{
    // Nothing to give back counts as success, so callers can chain this for bills that used no
    // balance.
    if (amount <= 0)
        return true;
    v.insert(QStringLiteral("member"), member);
    v.insert(QStringLiteral("amt"), amount);
    v.insert(QStringLiteral("line"), lineId);
    v.insert(QStringLiteral("log_no"), ledgerNumber());
    // The balance is raised first so that the ledger row shows the balance after it: 220 plus 80
    // gives a 退款 row with amount 80 and balance 300. The matching cash-flow line is not written
    // here; both callers insert it themselves.
    return execNamed(QStringLiteral(
                         "UPDATE m_customers SET f_balance=ROUND(f_balance+:amt,2), sys_utime=:now WHERE id=:member"),
                     v) &&
           execNamed(
               QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_pay_type,"
                              "f_operator,f_remark,f_member_id,f_order_id,f_line_id,sys_ctime,sys_utime,sys_operator) "
                              "SELECT :log_no,:today,f_name||' / '||f_card_no,'退款',:amt,f_balance,'会员卡余额',:user,"
                              ":note,id,:bill,NULLIF(:line,0),:now,:now,:user FROM m_customers WHERE id=:member"),
               v);
}

BillOutcome finish(SqlTransaction &txn, const Reversal &r, const BillHeader &h, const QString &what,
                   const QString &reason, const QString &done)
{
    const QString detail = QStringLiteral("%1 收银单 %2 %3 原因：%4")
                               .arg(logHead(QStringLiteral("orders"), h.id), h.no, what, reason.trimmed());
    // The log entry is written before the commit, so a reversal is not kept without it. If either
    // fails the caller gets a failure.
    if (!logAct(r.action(), detail) || !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(h.id, done);
}

QString wholeRefusal(int billId, const Reversal &r, const QString &reason)
{
    const Bill bill = loadBill(billId);
    // What the balance paid less what already went back to it. A bill that took 80 from the
    // balance and returned 30 still owes it 50.
    const double bal =
        netOf(QStringLiteral("SELECT COALESCE(SUM(CASE f_type WHEN '收入' THEN f_amount WHEN '支出' THEN "
                             "-f_amount ELSE 0 END),0) FROM m_cashflow WHERE f_order_id=%1 AND "
                             "f_pay_type='会员卡余额'")
                  .arg(billId));
    return commonRefusal(bill, r, reason, QString(), bal);
}

// Everything the bill took goes back, and the bill and its lines take the reversal's state.
BillOutcome reverseWhole(int billId, const Reversal &r, const QString &reason)
{
    SqlTransaction txn;
    if (!txn.isActive() || !giveOrderItsLine(billId))
        return BillOutcome::failed(failureMessage(kFailed));
    // Asked again inside the transaction, even if a dialog asked before, because the bill may have
    // changed in between.
    const QString refusal = wholeRefusal(billId, r, reason);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    // Loaded before the writes, so the log text in finish tells what had been paid and not what is
    // left afterwards.
    const BillHeader h = loadBill(billId).header;
    const QJsonObject v = valuesOf(h, r, reason);
    // Read before any write: the 支出 rows inserted below would bring this net to 0.
    const double bal =
        netOf(QStringLiteral("SELECT COALESCE(SUM(CASE f_type WHEN '收入' THEN f_amount WHEN '支出' THEN "
                             "-f_amount ELSE 0 END),0) FROM m_cashflow WHERE f_order_id=%1 AND "
                             "f_pay_type='会员卡余额'")
                  .arg(billId));
    // The steps stop at the first failure. timesBack writes the 次卡 rows, so the insert after it
    // leaves that type out. The insert makes one 支出 row per pay type for its net: 100 taken in
    // cash with 30 already returned gives 70. Lines refunded earlier keep their 已退款 state, as only
    // those in force are updated.
    const bool written =
        balanceBack(v, balanceMember(billId), bal, 0) && timesBack(v, QString()) &&
        execNamed(
            QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator,"
                           "f_remark,f_order_id,f_member_id,sys_ctime,sys_utime,sys_operator) SELECT :today,'支出',"
                           ":item,ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),2),f_pay_type,"
                           ":bill_no,:user,:note,:bill,MAX(f_member_id),:now,:now,:user FROM m_cashflow WHERE "
                           "f_order_id=:bill AND f_type IN ('收入','支出') AND f_pay_type<>'次卡' GROUP BY f_pay_type "
                           "HAVING ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),2)>0"),
            v) &&
        commissionBack(v, QString()) && returnBillStock(h) && returnBillPoints(billId) && clocksEnd(v) &&
        execNamed(QStringLiteral("UPDATE m_order_lines SET f_state=:status, sys_utime=:now WHERE f_order_id=:bill AND "
                                 "COALESCE(f_state,'有效')='有效'"),
                  v) &&
        execNamed(QStringLiteral("UPDATE m_orders SET f_status=:status, sys_utime=:now WHERE id=:bill"), v);
    if (!written)
        return BillOutcome::failed(failureMessage(kFailed));
    return finish(txn, r, h, QStringLiteral("已收 ¥%1").arg(h.paid, 0, 'f', 2), reason,
                  r.isVoid ? QStringLiteral("单据已作废，已收款项已退回原支付方式")
                           : QStringLiteral("退款完成，已收款项已退回原支付方式"));
}

// One chosen line's give-back: the times its card uses go back, and its share of the money.
struct LineBack
{
    BillLine line;
    double times = 0; // what its card uses paid, not yet given back
    // Its share of the money pools, settled in planLines; the times above go back to the card and
    // not as money.
    double money = 0;
};

struct Pool
{
    QString payType;
    // Goes down as moneyBack draws on it, so it holds what is still there for the next line.
    double amount = 0;
};

// Money still in per pay type (no 次卡), the one taken last first: a refund gives back the latest money first.
QList<Pool> moneyPools(int billId)
{
    // The order follows the newest income row of each type. With cash booked as row 10 and 微信 as
    // row 12, 微信 comes first. Types already returned in full are left out.
    QList<Pool> pools;
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT f_pay_type, ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),2) "
                            "FROM m_cashflow WHERE f_order_id=? AND f_type IN ('收入','支出') AND f_pay_type<>'次卡' "
                            "GROUP BY f_pay_type HAVING ROUND(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE "
                            "-f_amount END),2)>0 ORDER BY MAX(CASE f_type WHEN '收入' THEN id END) DESC"),
             {billId}))
        pools << Pool{r.value(0).toString(), r.value(1).toDouble()};
    return pools;
}

// Gives text for an SQL IN list. It is built from ints only, so nothing needs quoting; an empty
// list gives an empty text.
QString idList(const QList<int> &ids)
{
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(QLatin1Char(','));
}

// The lines' give-backs; a refusal when a line is not the bill's, not in force, or the bill took less.
QString planLines(const Bill &bill, const QList<int> &ids, QList<LineBack> *backs)
{
    QSet<int> chosen;
    for (int id : ids) {
        const auto it =
            std::find_if(bill.lines.begin(), bill.lines.end(), [id](const BillLine &l) { return l.id == id; });
        if (it == bill.lines.end())
            return QStringLiteral("所选明细不属于本单");
        // The state begins with 已, which the message already contains, so mid(1) drops it: 已退款
        // becomes 退款.
        if (!it->inForce())
            return QStringLiteral("明细「%1」已%2，不能重复退款").arg(it->item, it->state.mid(1));
        // An id given twice is planned once, otherwise its amount would be refunded double.
        if (chosen.contains(id))
            continue;
        chosen.insert(id);
        LineBack b;
        b.line = *it;
        // A net sum, so times already returned count as 0 here.
        b.times =
            netOf(QStringLiteral("SELECT COALESCE(SUM(CASE f_type WHEN '收入' THEN f_amount ELSE -f_amount END),0) "
                                 "FROM m_cashflow WHERE f_order_id=%1 AND f_line_id=%2 AND f_pay_type='次卡'")
                      .arg(bill.header.id)
                      .arg(id));
        backs->append(b);
    }
    double remaining = 0;
    for (const BillLine &l : bill.lines) {
        if (l.inForce() && !chosen.contains(l.id))
            remaining += l.amount;
    }
    // The discount stays with the lines that remain and cannot push their value below 0. Lines of
    // 100 and 20 with 30 off total 90; when the 100 goes, 20 - 30 becomes 0.
    const double after = std::max(0.0, toCents(remaining - bill.header.discount));
    // What the bill's value drops by, which is what the customer gets back. In the case above that
    // is 90 - 0 = 90, not the 100 on the line. With lines of 100 and 80 and 30 off, giving up the
    // 80 leaves 70 of 150, so 80 goes back.
    double need = toCents(bill.header.total - after);
    // The part a card paid goes back as times, so it is taken off the money needed.
    for (const LineBack &b : *backs)
        need = toCents(need - std::max(0.0, b.times));
    double pooled = 0;
    for (const Pool &p : moneyPools(bill.header.id))
        pooled += p.amount;
    // A bill that is unpaid in part may not hold enough money for the chosen lines; it is refused
    // rather than refunded short.
    if (need > toCents(pooled) + 0.005)
        return QStringLiteral("该单据已收 ¥%1，少于所选明细应退的 ¥%2，不能退款").arg(numText(pooled), numText(need));
    for (LineBack &b : *backs) {
        // Each line gets at most its amount less the card's part, and at most what is still
        // needed: lines of 60 and 40 with 90 needed get 60 and 30.
        b.money = std::max(0.0, std::min(toCents(b.line.amount - std::max(0.0, b.times)), need));
        need = toCents(need - b.money);
    }
    // Whatever the caps left over goes to the last line, so the shares still add up to the drop in
    // the bill's value.
    if (need > 0.005 && !backs->isEmpty())
        backs->last().money = toCents(backs->last().money + need);
    return QString();
}

// Also true for a bill with no line in force, which then takes the path of a whole reversal.
bool allInForceChosen(const Bill &bill, const QList<int> &ids)
{
    for (const BillLine &l : bill.lines) {
        if (l.inForce() && !ids.contains(l.id))
            return false;
    }
    return true;
}

QString chosenLinesRefusal(int billId, const QString &reason, const QList<int> &ids)
{
    const Bill bill = loadBill(billId);
    // Choosing all lines means reversing the whole bill, so the same refusal has to apply that
    // refundLines will meet in reverseWhole.
    if (!bill.isNull() && allInForceChosen(bill, ids))
        return wholeRefusal(billId, Reversal{false}, reason);
    QList<LineBack> backs;
    double balance = 0;
    // This is the balance money of the whole bill, not the share of the chosen lines;
    // commonRefusal only asks whether it is above 0.
    for (const Pool &p : moneyPools(billId)) {
        if (p.payType == QStringLiteral("会员卡余额"))
            balance = p.amount;
    }
    QString refusal = commonRefusal(bill, Reversal{false}, reason,
                                    QStringLiteral("AND c.f_line_id IN (%1)").arg(idList(ids)), balance);
    // Planned into a list that is dropped; only the refusal counts here, and refundLines plans
    // again for its own use.
    if (refusal.isEmpty())
        refusal = planLines(bill, ids, &backs);
    return refusal;
}

// One line's money back from the pools, one 支出 line per pay type it comes from, each naming the line.
bool moneyBack(const QJsonObject &values, const LineBack &b, QList<Pool> *pools, int member)
{
    // Draws on the pools in their order until the line's share is met: 60 from 微信 50 and 现金 100
    // gives rows of 50 and 10. The pools are changed in place, so the next line of the same refund
    // finds 现金 90.
    double need = b.money;
    for (Pool &p : *pools) {
        if (need <= 0.005)
            break;
        const double amount = std::min(need, p.amount);
        if (amount <= 0.005)
            continue;
        p.amount = toCents(p.amount - amount);
        need = toCents(need - amount);
        QJsonObject v = values;
        v.insert(QStringLiteral("amt"), amount);
        v.insert(QStringLiteral("pay"), p.payType);
        v.insert(QStringLiteral("line"), b.line.id);
        v.insert(QStringLiteral("member"), member);
        // A balance part needs two records: the member's balance with its ledger row here, and the
        // 支出 cash-flow row below.
        if (p.payType == QStringLiteral("会员卡余额") && !balanceBack(values, member, amount, b.line.id))
            return false;
        if (!execNamed(
                QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                               "f_operator,f_remark,f_order_id,f_member_id,f_line_id,sys_ctime,sys_utime,"
                               "sys_operator) SELECT :today,'支出',:item,:amt,:pay,:bill_no,:user,:note,:bill,"
                               "(SELECT MAX(f_member_id) FROM m_cashflow WHERE f_order_id=:bill AND f_pay_type=:pay),"
                               ":line,:now,:now,:user"),
                v))
            return false;
    }
    return true;
}

BillOutcome refundLines(int billId, const QString &reason, const QList<int> &ids)
{
    // Decided before a transaction is opened here, since reverseWhole opens its own.
    if (allInForceChosen(loadBill(billId), ids))
        return reverseWhole(billId, Reversal{false}, reason);
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const Bill bill = loadBill(billId);
    const QString refusal = chosenLinesRefusal(billId, reason, ids);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    QList<LineBack> backs;
    // The refusal was just ruled out by chosenLinesRefusal on the same data, so this call is only
    // for filling backs.
    planLines(bill, ids, &backs);
    const Reversal r{false};
    const QJsonObject v = valuesOf(bill.header, r, reason);
    // Read once before the writes and then counted down in memory, so all chosen lines share one
    // set of pools.
    QList<Pool> pools = moneyPools(billId);
    // More than one paying member, -1, was refused above; 0 is left for a bill that took nothing
    // from a balance.
    const int member = std::max(0, balanceMember(billId));
    QList<int> clocks;
    QStringList items;
    double total = 0;
    for (const LineBack &b : backs) {
        if (!timesBack(v, QStringLiteral("AND c.f_line_id=%1").arg(b.line.id)) || !moneyBack(v, b, &pools, member))
            return BillOutcome::failed(failureMessage(kFailed));
        if (b.line.clockId > 0)
            clocks << b.line.clockId;
        items << b.line.item;
        // The value of returned times is included, so the logged sum can exceed the money handed
        // back.
        total += b.money + std::max(0.0, b.times);
    }
    const QString lineList = idList(ids);
    // Commission rows without a line id are found through the line's clock; with no clocks the
    // list is 0, so it is not left empty. Clocks are ended only for lines that have one: an empty
    // list would make clocksEnd take every clock of the bill. recomputeBill comes last, after the
    // lines have left force.
    const bool written =
        commissionBack(v, QStringLiteral("AND (f_line_id IN (%1) OR (f_line_id IS NULL AND f_clock_id IN (%2)))")
                              .arg(lineList, clocks.isEmpty() ? QStringLiteral("0") : idList(clocks))) &&
        returnBillStock(bill.header, ids) && returnBillPoints(billId) &&
        (clocks.isEmpty() || clocksEnd(v, idList(clocks))) &&
        execNamed(QStringLiteral("UPDATE m_order_lines SET f_state='已退款', sys_utime=:now WHERE f_order_id=:bill AND "
                                 "id IN (%1)")
                      .arg(lineList),
                  v) &&
        recomputeBill(billId);
    if (!written)
        return BillOutcome::failed(failureMessage(kFailed));
    return finish(
        txn, r, bill.header,
        QStringLiteral("退回明细 %1 ¥%2").arg(items.join(QStringLiteral("、"))).arg(toCents(total), 0, 'f', 2), reason,
        QStringLiteral("已退回所选明细的款项"));
}
} // namespace

BillOutcome voidBill(int billId, const QString &reason)
{
    return reverseWhole(billId, Reversal{true}, reason);
}

QString voidRefusal(int billId, const QString &reason)
{
    return wholeRefusal(billId, Reversal{true}, reason);
}

QString refundRefusal(int billId, const QString &reason, const QList<int> &lineIds)
{
    // An empty list stands for the whole bill, as in previewRefund and refundBill, and not for a
    // refund of nothing.
    if (lineIds.isEmpty())
        return wholeRefusal(billId, Reversal{false}, reason);
    return chosenLinesRefusal(billId, reason, lineIds);
}

RefundPreview previewRefund(int billId, const QList<int> &lineIds)
{
    RefundPreview p;
    // Stands in for the user's text, because commonRefusal turns a blank reason down and the
    // preview would then show that refusal instead of an amount.
    const QString anyReason = QStringLiteral("-");
    const Bill bill = loadBill(billId);
    // A bill that was not found goes on with its line ids to chosenLinesRefusal, which answers
    // that it does not exist.
    if (lineIds.isEmpty() || (!bill.isNull() && allInForceChosen(bill, lineIds))) {
        p.refusal = wholeRefusal(billId, Reversal{false}, anyReason);
        p.amount = p.refusal.isEmpty() ? bill.header.paid : 0;
        return p;
    }
    p.refusal = chosenLinesRefusal(billId, anyReason, lineIds);
    if (!p.refusal.isEmpty())
        return p;
    QList<LineBack> backs;
    planLines(bill, lineIds, &backs);
    // Adds money and the value of times as refundLines does for its log, so preview and log show
    // the same sum for the same lines.
    for (const LineBack &b : backs)
        p.amount += b.money + std::max(0.0, b.times);
    p.amount = toCents(p.amount);
    return p;
}

BillOutcome refundBill(int billId, const QString &reason, const QList<int> &lineIds)
{
    if (lineIds.isEmpty())
        return reverseWhole(billId, Reversal{false}, reason);
    return refundLines(billId, reason, lineIds);
}
