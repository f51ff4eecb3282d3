/*
 * Takes a member level's discount off one line by sending the line's own values back through
 * changeLine with discount and reason cleared.
 */
#include "engine/bill/leveldiscount.h"

#include "engine/accounts/accounts.h"
#include "engine/bill/bill.h"
#include "engine/bill/billstore.h"

BillOutcome removeLevelDiscount(int lineId)
{
    const Outcome admin = adminCheck(QStringLiteral("仅管理员可取消会员折扣"));
    if (!admin.ok())
        return BillOutcome::refused(admin.text);
    const BillLine line = loadLine(lineId);
    if (line.id <= 0)
        return BillOutcome::refused(QStringLiteral("找不到该明细"));
    // The level's discount is recognised by its reason's opening text, so that wording must match
    // wherever such discounts are written.
    if (!(line.discount > 0) || !line.discountReason.startsWith(QStringLiteral("会员折扣")))
        return BillOutcome::refused(QStringLiteral("该明细没有会员折扣"));
    LineInput in = inputOf(line);
    in.discount = 0;
    in.discountReason.clear();
    return changeLine(lineId, in);
}
