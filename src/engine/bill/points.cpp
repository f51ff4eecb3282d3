/*
 * Moves members' points and keeps the ledger beside them. Earning, returning, adjusting, redeeming
 * and expiring each work out a signed number and pass it to movePoints, which changes the total
 * and writes the ledger row. movePoints, earnBillPoints and returnBillPoints open no transaction
 * and rely on the caller's, whereas adjustPoints, redeemPoints and expirePoints open their own and
 * log. The member's level, read by memberLevel, sets the earning rate and the line discount, and
 * raiseLevel lifts it once spending reaches a higher threshold.
 */
#include "engine/bill/points.h"

#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/schema/schemareader.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kFailed = QStringLiteral("积分变动失败");

// An unknown member reads as 0 points, the same as one who has none, so callers that must tell
// them apart ask memberExists first.
int memberPoints(int memberId)
{
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT CAST(ROUND(COALESCE(f_points,0)) AS INTEGER) FROM m_customers WHERE id=?"), {memberId});
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

bool memberExists(int memberId)
{
    return memberId > 0 && countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE id=%1").arg(memberId)) > 0;
}

// A level reached by the member's total spending (bills paid or on account), never a step down.
bool raiseLevel(int memberId)
{
    const MemberLevel now = memberLevel(memberId);
    // The bill being paid counts towards the new level only if its row already carries one of
    // these two statuses when this runs.
    const QList<QVariantList> spent = boundRows(
        QStringLiteral("SELECT ROUND(COALESCE(SUM(f_amount),0),2) FROM m_orders WHERE f_member_id=? AND f_status IN "
                       "('已结账','挂账')"),
        {memberId});
    const double total = spent.isEmpty() ? 0 : spent.first().value(0).toDouble();
    // Picks the highest threshold that the spending reaches and that lies above the present
    // level's. With levels at 1000, 5000 and 10000, a member at the first who has spent 6200 moves
    // to 5000; one given the 10000 level by hand stays there. A member without a level has id 0,
    // which finds no row and counts as a threshold of 0.
    const QList<QVariantList> best = boundRows(
        QStringLiteral(
            "SELECT f_level, COALESCE(f_min_amount,0) FROM m_fx_vip_level WHERE COALESCE(f_status,'')<>'停用' "
            "AND COALESCE(f_min_amount,0)>0 AND COALESCE(f_min_amount,0)<=? AND COALESCE(f_min_amount,0)>"
            "COALESCE((SELECT MAX(COALESCE(f_min_amount,0)) FROM m_fx_vip_level WHERE id=?),0) ORDER BY "
            "f_min_amount DESC, id DESC LIMIT 1"),
        {total, now.id});
    // Nothing higher has been reached, which is the normal case and a success, so the payment goes
    // on.
    if (best.isEmpty())
        return true;
    const QString level = best.first().value(0).toString();
    return execBound(QStringLiteral("UPDATE m_customers SET f_level=?, sys_utime=? WHERE id=?"),
                     {level, nowStr(), memberId}) &&
           logAct(QStringLiteral("会员升级"), QStringLiteral("会员/顾客档案 #%1 %2 → %3（累计消费 ¥%4）")
                                                  .arg(memberId)
                                                  .arg(now.name.isEmpty() ? QStringLiteral("无等级") : now.name, level)
                                                  .arg(total, 0, 'f', 2));
}

} // namespace

bool ensureMemberSpendingIndex()
{
    const ModuleDef *orders = schemaDef().module(QStringLiteral("orders"));
    // A schema without bills, or without one of these fields, has nothing to index, and that is
    // not an error.
    if (!orders || !orders->hasField(QStringLiteral("member_id")) || !orders->hasField(QStringLiteral("status")) ||
        !orders->hasField(QStringLiteral("amount")))
        return true;
    // Only members' bills: most bills are walk-ins without a member, and the statistics of an index over all of
    // them tell the planner that any one member has them all, so it went over every bill instead.
    return execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS member_spending ON m_orders(f_member_id, f_status, "
                                  "f_amount) WHERE f_member_id IS NOT NULL"));
}

MemberLevel memberLevel(int memberId)
{
    MemberLevel level;
    // The level hangs on the member by its text, not by id. If two enabled rows share the name,
    // the newer one wins.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT l.id, l.f_level, l.f_service_rate, l.f_product_rate, l.f_points_rate FROM m_customers c "
                       "JOIN m_fx_vip_level l ON l.f_level=c.f_level AND COALESCE(l.f_status,'')<>'停用' WHERE c.id=? "
                       "ORDER BY l.id DESC LIMIT 1"),
        {memberId});
    if (rows.isEmpty())
        return level;
    const QVariantList &r = rows.first();
    level.id = r.value(0).toInt();
    level.name = r.value(1).toString();
    // An empty or impossible rate means no discount, an empty points rate the plain one.
    const auto rate = [](const QVariant &v) {
        // Rates are in tenths of the price: 9 means a tenth off, 10 the full price. Null, zero,
        // negative and values above 10 all become 10, so a 95 typed for 9.5 gives no discount
        // rather than a price above the full one.
        const double x = v.toDouble();
        return v.isNull() || !(x > 0) || x > 10 ? 10.0 : x;
    };
    level.serviceRate = rate(r.value(2));
    level.productRate = rate(r.value(3));
    // Unlike the discount rates, a points rate of 0 is kept as it is: members of that level earn
    // nothing.
    level.pointsRate = r.value(4).isNull() || r.value(4).toDouble() < 0 ? 1.0 : r.value(4).toDouble();
    return level;
}

// The one place here that changes f_points, which keeps the total and its ledger in step. It sets
// no lower limit, so a caller that must not let the total fall below zero has to compare with
// memberPoints first. The two statements belong together and need a transaction around them.
bool movePoints(int memberId, int points, const QString &kind, const QString &related, int billId, int redeemId,
                const QString &remark)
{
    if (points == 0)
        return true;
    // The total is changed first because the ledger row copies f_points as the balance after the
    // move; the other way round it would record the balance before. Ids of 0 are stored as null,
    // so a move without a bill or redemption is not tied to one.
    return execBound(QStringLiteral("UPDATE m_customers SET f_points=COALESCE(f_points,0)+?, sys_utime=? WHERE id=?"),
                     {points, nowStr(), memberId}) &&
           execBound(
               QStringLiteral("INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,f_related,f_operator,"
                              "f_remark,f_member_id,f_order_id,f_redeem_id,sys_ctime,sys_utime,sys_operator) SELECT ?,"
                              "f_name||' / '||f_card_no,?,?,f_points,?,?,?,id,?,?,?,?,? FROM m_customers WHERE id=?"),
               {dayStr(), kind, points, related, currentUserName(), remark, billId > 0 ? QVariant(billId) : QVariant(),
                redeemId > 0 ? QVariant(redeemId) : QVariant(), nowStr(), nowStr(), currentUserName(), memberId});
}

int pointsFor(int memberId, double paid)
{
    const double perYuan = toNum(cfg(QStringLiteral("points_per_yuan"), QStringLiteral("1")));
    if (!(paid > 0) || !(perYuan > 0))
        return 0;
    // Rounded down to whole points: 128.50 paid at 1 point per yuan and a level rate of 1.5 is
    // 192.75, which gives 192. The small addition keeps a product that should be whole, but falls
    // a hair short in floating point, from losing a point.
    return int(std::floor(toCents(paid) * perYuan * memberLevel(memberId).pointsRate + 1e-6));
}

bool earnBillPoints(const BillHeader &header, int memberId, double paid)
{
    // A walk-in, or a member whose record is gone, earns nothing, and the payment must not fail
    // for it.
    if (!memberExists(memberId))
        return true;
    // Points come before the level, so this payment earns at the rate the member had when paying;
    // a level reached by it counts from the next one. raiseLevel runs even when no points were
    // earned.
    return movePoints(memberId, pointsFor(memberId, paid), QStringLiteral("获得"), header.no, header.id) &&
           raiseLevel(memberId);
}

bool returnBillPoints(int billId)
{
    // For each member the rows give two sums: what the bill earned at first, and what is left of
    // it after earlier returns.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_member_id, f_related, SUM(CASE WHEN f_kind='获得' THEN f_points ELSE 0 END), "
                       "SUM(f_points) FROM m_points_log WHERE f_order_id=? GROUP BY f_member_id, f_related"),
        {billId});
    // Money in, and money in less money out, for this bill. 次卡 and 挂账 are left out as they earned
    // no points. The refund's own cash-flow line must already be written, or its share of the
    // points stays with the member.
    const QList<QVariantList> money = boundRows(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN f_type='收入' THEN f_amount ELSE 0 END),0), COALESCE(SUM(CASE "
                       "f_type WHEN '收入' THEN f_amount WHEN '支出' THEN -f_amount ELSE 0 END),0) FROM m_cashflow "
                       "WHERE f_order_id=? AND f_pay_type NOT IN ('次卡','挂账')"),
        {billId});
    const double taken = money.isEmpty() ? 0 : money.first().value(0).toDouble();
    const double kept = money.isEmpty() ? 0 : std::max(0.0, money.first().value(1).toDouble());
    for (const QVariantList &r : rows) {
        const int earned = r.value(2).toInt();
        const int held = r.value(3).toInt();
        // The target is worked out from the original earnings, and only the difference is moved,
        // so repeated refunds do not add up rounding errors. A bill that took 200 and earned 200
        // keeps 150 points after a refund of 50: a move of -50. A second refund of 50 gives a
        // target of 100 against 150 held, again -50. Calling it once more without new money moves
        // nothing.
        const int target = taken > 0 ? int(std::floor(earned * kept / taken + 1e-6)) : 0;
        if (!movePoints(r.value(0).toInt(), target - held, QStringLiteral("退回"), r.value(1).toString(), billId))
            return false;
    }
    return true;
}

double levelDiscount(int memberId, const LineInput &line, double price, QString *reason)
{
    // A line that already has a discount of its own keeps that one; the level's is not added on
    // top.
    if (memberId <= 0 || line.kind == LineKind::Fee || line.discount > 0)
        return 0;
    const MemberLevel level = memberLevel(memberId);
    const double rate = line.kind == LineKind::Service ? level.serviceRate : level.productRate;
    if (level.id <= 0 || rate >= 10)
        return 0;
    // Two at 150 with a rate of 9 come to 300 × 0.1, so 30 off.
    const double off = toCents(line.qty * price * (1 - rate / 10.0));
    // memberReceiptPairs finds these lines by the opening 会员折扣 and cuts those four characters off,
    // so the wording here and there must change together.
    if (off > 0 && reason)
        *reason = QStringLiteral("会员折扣（%1 %2折）").arg(level.name, QString::number(rate, 'g', 3));
    return std::max(0.0, off);
}

BillOutcome adjustPoints(int memberId, int signedPoints, const QString &reason)
{
    const Outcome admin = adminCheck(QStringLiteral("仅管理员可执行【积分调整】"));
    if (!admin.ok())
        return BillOutcome::refused(admin.text);
    if (signedPoints == 0 || std::abs(signedPoints) > 100000000)
        return BillOutcome::refused(QStringLiteral("调整积分必须是大于0的整数"));
    if (reason.trimmed().isEmpty())
        return BillOutcome::refused(QStringLiteral("请填写调整原因"));
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    if (!memberExists(memberId))
        return BillOutcome::refused(QStringLiteral("找不到该会员"));
    // Read within the transaction, so that the points compared are the points changed. Taking
    // exactly what the member holds is allowed and leaves 0.
    if (memberPoints(memberId) + signedPoints < 0)
        return BillOutcome::refused(
            QStringLiteral("该会员只有 %1 积分，不能减少 %2").arg(memberPoints(memberId)).arg(-signedPoints));
    if (!movePoints(memberId, signedPoints, QStringLiteral("调整"), QString(), 0, 0, reason.trimmed()) ||
        !logAct(QStringLiteral("积分调整"), QStringLiteral("会员/顾客档案 #%1 %2%3 原因：%4")
                                                .arg(memberId)
                                                .arg(signedPoints > 0 ? QStringLiteral("+") : QString())
                                                .arg(signedPoints)
                                                .arg(reason.trimmed())) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(memberId, QStringLiteral("积分已调整，已记入积分变动流水"));
}

BillOutcome redeemPoints(int redemptionId)
{
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    // The points are read as a decimal number below, not as an integer, so that 10.5 is refused
    // instead of being cut to 10.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT COALESCE(f_member_id,0), f_points, COALESCE(f_status,''), COALESCE(f_gift,''), "
                       "COALESCE(f_code,'') FROM m_points_mall WHERE id=?"),
        {redemptionId});
    if (rows.isEmpty())
        return BillOutcome::refused(QStringLiteral("找不到该兑换记录"));
    const QVariantList &r = rows.first();
    const int member = r.value(0).toInt();
    const double points = r.value(1).toDouble();
    if (!memberExists(member))
        return BillOutcome::refused(QStringLiteral("请从会员档案中选择兑换的会员"));
    if (r.value(2).toString() == QStringLiteral("已取消"))
        return BillOutcome::refused(QStringLiteral("该兑换已取消"));
    // The ledger row carrying the redemption's id is the proof that it was paid for. The check
    // shares the transaction with the write of that row, so a second call for the same redemption
    // finds it and stops.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_redeem_id=%1").arg(redemptionId)) > 0)
        return BillOutcome::refused(QStringLiteral("该兑换已扣过积分"));
    if (!(points > 0) || points != std::floor(points))
        return BillOutcome::refused(QStringLiteral("消耗积分必须是大于0的整数"));
    // Passing this test also means the number fits an int, which the conversions below depend on.
    if (points > memberPoints(member))
        return BillOutcome::refused(
            QStringLiteral("积分不足：该会员只有 %1 积分，兑换需要 %2").arg(memberPoints(member)).arg(int(points)));
    if (!movePoints(member, -int(points), QStringLiteral("消费"), r.value(4).toString(), 0, redemptionId,
                    r.value(3).toString()) ||
        !logAct(QStringLiteral("积分兑换"), QStringLiteral("积分商城与礼品兑换 #%1 %2 -%3")
                                                .arg(redemptionId)
                                                .arg(r.value(3).toString())
                                                .arg(int(points))) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(redemptionId, QStringLiteral("已兑换，积分已扣减"));
}

int pointsValidMonths()
{
    const int months = cfg(QStringLiteral("points_valid_months"), QStringLiteral("0")).trimmed().toInt();
    // Text that is no number reads as 0, and a value above 1200 is taken as switched off as well.
    return months > 0 && months <= 1200 ? months : 0;
}

BillOutcome expirePoints()
{
    const int months = pointsValidMonths();
    if (months <= 0)
        return BillOutcome::done(0, QString());
    // The cutoff day itself is still valid: with 12 months, on 2026-03-15 only points dated before
    // 2025-03-15 are due.
    const QString cutoff = todayDate().addMonths(-months).toString(QStringLiteral("yyyy-MM-dd"));
    // After a run up to one day, nobody holds points earned before it: only those earned since can fall due.
    const QString last = cfg(QStringLiteral("points_expired_before"), QString());
    // ISO dates sort as text. When the shop lengthens the validity, the cutoff moves back behind
    // the last run and nothing is due until it has passed that day again.
    if (!last.isEmpty() && last >= cutoff)
        return BillOutcome::done(0, QString());
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    // Adds up what was gained before the cutoff and subtracts every loss whatever its date, which
    // is how the oldest points count as spent first. With 300 gained before, 100 after and 120
    // spent, 180 are due and 100 stay. The 过期 row is itself a loss, so the same sum then gives 0.
    // Only members with a gain between the last run and this cutoff are looked at.
    const QList<QVariantList> due = boundRows(
        QStringLiteral("SELECT m.id, (SELECT COALESCE(SUM(CASE WHEN l.f_points>0 AND l.f_date<? THEN l.f_points ELSE 0 "
                       "END),0) + COALESCE(SUM(CASE WHEN l.f_points<0 THEN l.f_points ELSE 0 END),0) FROM m_points_log "
                       "l WHERE l.f_member_id=m.id) FROM m_customers m WHERE m.id IN (SELECT f_member_id FROM "
                       "m_points_log WHERE f_points>0 AND f_date<? AND f_date>=COALESCE(?,'')) ORDER BY m.id"),
        {cutoff, cutoff, last});
    const QString remark = QStringLiteral("积分有效期 %1 个月：%2 前获得且未使用的积分").arg(months).arg(cutoff);
    int members = 0;
    qint64 points = 0;
    for (const QVariantList &r : due) {
        const int member = r.value(0).toInt();
        // Never more than the member holds, should the total be lower than the ledger suggests; a
        // result of 0 or less means the old points are already used up.
        const int expired = std::min(int(std::floor(r.value(1).toDouble() + 1e-6)), memberPoints(member));
        if (expired <= 0)
            continue;
        if (!movePoints(member, -expired, QStringLiteral("过期"), QString(), 0, 0, remark))
            return BillOutcome::failed(failureMessage(kFailed));
        ++members;
        points += expired;
    }
    // The cutoff is saved even when nobody lost points, which spares the next run the same search.
    // It is saved in the same transaction as the moves, so a failed run does not mark the day as
    // done.
    if (!setCfg(QStringLiteral("points_expired_before"), cutoff) ||
        (members > 0 &&
         !logAct(QStringLiteral("积分过期"),
                 QStringLiteral("%1 位会员共 %2 积分过期（%3）").arg(members).arg(points).arg(remark))) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(members, members > 0 ? QStringLiteral("%1 位会员共 %2 积分已过期").arg(members).arg(points)
                                                  : QString());
}

QStringList pointsMismatches()
{
    QStringList out;
    // The left join keeps members without ledger rows in the comparison: their sum counts as 0, so
    // points without a history show up too.
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT c.f_name, c.f_card_no, COALESCE(c.f_points,0), COALESCE(s.p,0) FROM m_customers c "
                            "LEFT JOIN (SELECT f_member_id AS id, SUM(f_points) AS p FROM m_points_log GROUP BY "
                            "f_member_id) s ON s.id=c.id WHERE ROUND(COALESCE(c.f_points,0))<>ROUND(COALESCE(s.p,0)) "
                            "ORDER BY c.id"),
             {}))
        out << QStringLiteral("%1（%2）：积分 %3，流水 %4")
                   .arg(r.value(0).toString(), r.value(1).toString(), numText(r.value(2).toDouble()),
                        numText(r.value(3).toDouble()));
    return out;
}

QList<QPair<QString, QString>> memberReceiptPairs(int billId)
{
    QList<QPair<QString, QString>> pairs;
    // If the discounted lines share one reason, its own text is shown; with differing reasons,
    // such as two rates, the bracket names just the member's level. Lines no longer 有效 are not
    // counted.
    const QList<QVariantList> off = boundRows(
        QStringLiteral(
            "SELECT ROUND(SUM(f_discount),2), CASE WHEN COUNT(DISTINCT f_discount_reason)=1 THEN "
            "MAX(f_discount_reason) "
            "ELSE '会员折扣（'||(SELECT c.f_level FROM m_customers c JOIN m_orders o ON o.f_member_id=c.id WHERE "
            "o.id=?)||'）' END FROM m_order_lines WHERE f_order_id=? AND COALESCE(f_state,'有效')='有效' AND "
            "f_discount_reason LIKE '会员折扣%'"),
        {billId, billId});
    // Dropping the first four characters leaves the bracket, such as （金卡会员 9折）, to follow the
    // amount.
    if (!off.isEmpty() && off.first().value(0).toDouble() > 0)
        pairs.append({QStringLiteral("会员折扣"), QStringLiteral("-") + yuanText(off.first().value(0).toDouble()) +
                                                      off.first().value(1).toString().mid(4)});
    // The bill's points are the net of earnings and returns, while the total is the member's
    // present one, so a later reprint can show a different total. Without ledger rows the sum is
    // null and the pair is left out.
    const QList<QVariantList> earned =
        boundRows(QStringLiteral("SELECT SUM(l.f_points), MAX(c.f_points) FROM m_points_log l JOIN m_customers c ON "
                                 "c.id=l.f_member_id WHERE l.f_order_id=?"),
                  {billId});
    if (!earned.isEmpty() && !earned.first().value(0).isNull())
        pairs.append({QStringLiteral("本单积分"),
                      QStringLiteral("%1%2，累计 %3")
                          .arg(earned.first().value(0).toInt() >= 0 ? QStringLiteral("+") : QString())
                          .arg(earned.first().value(0).toInt())
                          .arg(earned.first().value(1).toInt())});
    return pairs;
}
