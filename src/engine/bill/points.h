#pragma once
// A member's points (累计积分) and their ledger (积分变动流水): every change writes its row (the signed points, the
// total after it, the member, and the bill or redemption by id), so the points always equal the sum of their rows.
// The level (会员等级与权益) gives the points rate and the discounts, and a member rises by total spending.

#include "engine/bill/billtypes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The enabled level row of a member's 会员等级: its service and product rate in 折 (10: no discount) and its points
// rate; a member without one pays full price and earns at rate 1.
struct MemberLevel
{
    int id = 0;
    QString name;
    double serviceRate = 10, productRate = 10, pointsRate = 1;
};
MemberLevel memberLevel(int memberId);
// The index a checkout's level check reads a member's spending through; made at start, an old database gains it.
bool ensureMemberSpendingIndex();

// One change of a member's points with its row; false when a statement failed.
bool movePoints(int memberId, int points, const QString &kind, const QString &related, int billId = 0, int redeemId = 0,
                const QString &remark = QString());
// The points `paid` yuan earn the member now: paid × sys_config "points_per_yuan" (1) × the level's rate, whole.
int pointsFor(int memberId, double paid);
// After a payment run: what this run's money earns (no points for 次卡 or 挂账), and a level reached by the
// member's total spending, logged. Inside the payment's transaction.
bool earnBillPoints(const BillHeader &header, int memberId, double paid);
// After a void or refund: the bill's points follow the money it still holds (a share of what it earned).
bool returnBillPoints(int billId);

// The level discount a member's line gets: its amount off (qty × price × (1 − rate ÷ 10)), 0 when none; `reason`
// gets "会员折扣（金卡会员 9折）".
double levelDiscount(int memberId, const LineInput &line, double price, QString *reason);

// Administrators: points added or taken with a reason. The member's points never go below zero.
BillOutcome adjustPoints(int memberId, int signedPoints, const QString &reason);
// 积分商城与礼品兑换: the redemption's points taken from its member once; more than the member holds is refused.
BillOutcome redeemPoints(int redemptionId);

// What a receipt says of the member's level and points for a bill: the level discount its lines got and the points
// it earned with the member's total after them; empty for a walk-in.
QList<QPair<QString, QString>> memberReceiptPairs(int billId);

// The shop setting "points_valid_months": how many months a point stays valid; 0 (the default): for ever.
int pointsValidMonths();
// Points earned before today less the months they stay valid and not spent since expire: spending takes the oldest
// points first, so what a member still holds of them is what they earned before that day less every point that
// left them since (spent, expired, taken back), never below 0. One 过期 row per member, the 累计积分 with it, and
// a log entry "积分过期", in one transaction; run again, it finds nothing more. Done with an empty text when nothing
// expired or the setting is off. Run at day close and at start-up.
BillOutcome expirePoints();

// Members whose 累计积分 differ from the sum of their rows, one text each.
QStringList pointsMismatches();
