#pragma once
// Commission by rule: the rule of 提成规则设置 that pays on a bill line, and the commission rows linked to the
// line. A row keeps what its rule paid when it was written; a changed rule pays from then on. Rows of a month an
// administrator confirmed are never changed: what reverses them later is dated in the first month still open.
// Every write here runs inside its caller's transaction.

#include "engine/bill/billtypes.h"

#include <QString>

// What a line is, as the rules tell lines apart.
struct CommissionQuery
{
    LineKind kind = LineKind::Service;
    int serviceId = 0;
    int productId = 0;
    QString clockType; // a service's 轮钟 / 点钟 / 加钟
    bool member = false;
};

struct CommissionRule
{
    int id = 0; // 0: no enabled rule fits
    double rate = 0;
    double fixed = 0;
};

// The enabled rule that fits, the most specific first: one naming the line's service or product, then its
// category, then a clock type's rule (点钟提成 ...) over the kind's own (项目服务提成, 产品销售提成), then one
// naming 会员 or 散客; the newest among equals.
CommissionRule commissionRule(const CommissionQuery &query);
CommissionQuery commissionQueryOf(const BillLine &line, const BillHeader &header);

// "yyyy-MM" of the months whose commission an administrator confirmed.
bool monthConfirmed(const QString &month);
// The day a commission row written today takes: today, or the first day of the first month after it that is
// not confirmed.
QString commissionDay();
// Where the month lock lives; created at start-up.
bool ensureMonthLockTable();

// The commission row of what a line earned: `amount` the line's share served (after its discount), `clocks` the
// whole clocks (or pieces) it stands for, which the rule's fixed part pays per.
bool writeLineCommission(const BillHeader &header, const BillLine &line, double amount, double clocks, int clockId);
// Checkout: each line in force with a technician that has no commission row yet (a product, a service without a
// clock) earns on its whole amount.
bool writeCheckoutCommission(int billId);
