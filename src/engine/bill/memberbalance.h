#pragma once
// A member's stored value moved by hand at the desk: top-up, deduction, adjustment. One transaction each with its
// ledger row (and, for money taken, its cash-flow line) and log entry; a refusal writes nothing.

#include "engine/bill/billtypes.h"

#include <QString>

// 会员充值: amount above 0 by a money pay type (not 会员卡余额, 次卡 or 挂账); a 充值 ledger row and an income line.
BillOutcome topUpBalance(int memberId, double amount, const QString &payType, const QString &remark = QString());
// 余额扣款: amount above 0, at most the balance, card 正常; a 消费 ledger row and a 会员卡余额 income line.
BillOutcome deductBalance(int memberId, double amount, const QString &remark = QString());
// 余额调整 (administrators): signed amount, reason required, the balance not below 0; a 调整 ledger row only.
BillOutcome adjustBalance(int memberId, double signedAmount, const QString &reason);
// Before the amount is asked: why no deduction can be made from this member now, empty when one can.
QString deductionPrecheck(int memberId);
