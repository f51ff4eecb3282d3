/*
 * Opens bills and changes their lines and discount. An incoming line is checked, resolved against
 * the catalogue and the staff into the form that is stored, and written inside a transaction.
 * Changes to an existing bill's lines or discount end in one shared step that recomputes the
 * header, holds the new figures against the discount and the money taken, writes the log entry and
 * commits. That step checks after the write, so a refusal there returns without committing and the
 * guard's destructor undoes the change. Refusals tell the user a reason, while failures carry a
 * database message or a general one.
 */
#include "engine/bill/bill.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/discountrule.h"
#include "engine/bill/points.h"
#include "engine/datafile/billmigration.h"
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <cmath>

namespace {

const QString kWriteFailed = QStringLiteral("保存收银单失败");

// Catalogue name, price and duration of a line's service or product; false when the row is not there.
struct CatalogueRow
{
    QString name;
    double price = 0;
    int minutes = 0;
};

bool catalogueRow(const LineInput &line, CatalogueRow *row)
{
    const bool service = line.kind == LineKind::Service;
    const int id = service ? line.serviceId : line.productId;
    // An id of 0 or less means nothing was picked from the catalogue.
    if (id <= 0)
        return false;
    // Both queries give name, price and minutes in the same order, so one reading serves either; a
    // product has no duration, hence the literal 0.
    const QList<QVariantList> rows =
        boundRows(service ? QStringLiteral("SELECT f_service, f_price, f_duration FROM m_services WHERE id=?")
                          : QStringLiteral("SELECT f_name, f_price, 0 FROM m_products WHERE id=?"),
                  {id});
    if (rows.isEmpty())
        return false;
    row->name = rows.first().value(0).toString();
    row->price = rows.first().value(1).toDouble();
    row->minutes = rows.first().value(2).toInt();
    // A row with a blank name counts as not found, because that name becomes the line's item.
    return !row->name.trimmed().isEmpty();
}

// The technician's staff row by id, else by a name only one staff member bears; 0 when none.
int staffId(const LineInput &line, QString *name)
{
    // An id wins over a typed name, and the name is then taken from the staff row.
    if (line.techId > 0) {
        const QList<QVariantList> rows =
            boundRows(QStringLiteral("SELECT f_name FROM m_staff WHERE id=?"), {line.techId});
        if (rows.isEmpty())
            return 0;
        *name = rows.first().value(0).toString();
        return line.techId;
    }
    // The aggregates give one row even when nobody matches. If two staff members share the name,
    // the count is 2 and the result 0, so no one is picked by chance; *name is then left as it
    // was.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT MAX(id), COUNT(*) FROM m_staff WHERE f_name=?"), {line.tech.trimmed()});
    if (rows.isEmpty() || rows.first().value(1).toInt() != 1)
        return 0;
    *name = line.tech.trimmed();
    return rows.first().value(0).toInt();
}

// The bill a running clock of this technician belongs to, 0 when the technician runs no clock.
int billOfRunningClock(const QString &tech, int exceptClock)
{
    // Clocks are matched by the technician's name, not by id. The clock in exceptClock is left
    // out, so a line is not blocked by its own.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT COALESCE(k.f_order_id,0) FROM m_clock_log k WHERE k.f_tech=? AND "
                                 "k.f_state='进行中' AND k.id<>? ORDER BY k.id LIMIT 1"),
                  {tech, exceptClock});
    // Three answers are possible: -1 for no running clock, 0 for a running clock without a bill,
    // and otherwise the bill's id. The caller tests for >= 0, so a clock without a bill blocks the
    // technician too.
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// A member's new line takes the level's discount as its own, with its reason, unless it brings a discount.
StoredLine withLevelDiscount(StoredLine s, int memberId)
{
    QString reason;
    // The line must already be resolved, because the discount is reckoned on its price. The amount
    // is then computed again, since the one in `s` still rests on the earlier discount.
    const double off = levelDiscount(memberId, s.in, s.in.price.value_or(0), &reason);
    if (off > 0) {
        s.in.discount = off;
        s.in.discountReason = reason;
        s.amount = lineAmount(s.in.qty, s.in.price.value_or(0), off);
    }
    return s;
}

// The line as stored: the catalogue's name, price and minutes filled in, the technician's name and id.
StoredLine resolvedLine(const LineInput &line)
{
    StoredLine s;
    s.in = line;
    CatalogueRow row;
    // A failed lookup is not reported here: the line simply keeps what was typed. That is why
    // lineRefusal looks the row up itself before it relies on this result.
    if (line.kind != LineKind::Fee && catalogueRow(line, &row)) {
        s.in.item = row.name;
        // A given price stays, even 0; only an absent one is filled from the catalogue.
        if (!line.price)
            s.in.price = row.price;
        // Minutes that were given stay. Otherwise the duration is multiplied by the quantity and
        // rounded: 45 minutes × 1.5 is 67.5 and becomes 68.
        if (line.kind == LineKind::Service && line.minutes <= 0)
            s.in.minutes = int(std::lround(row.minutes * line.qty));
    }
    if (line.kind == LineKind::Fee)
        s.in.item = line.item.trimmed();
    if (line.kind == LineKind::Service) {
        if (s.in.clockType.isEmpty())
            s.in.clockType = QStringLiteral("轮钟");
        // For an unknown technician the typed name stays and the id becomes 0; lineRefusal
        // recognises the case by that pair.
        if (!line.tech.trimmed().isEmpty() || line.techId > 0)
            s.in.techId = staffId(line, &s.in.tech);
    } else {
        // A product may name who sold it, the one its commission goes to.
        if (line.kind == LineKind::Product && (!line.tech.trimmed().isEmpty() || line.techId > 0)) {
            s.in.techId = staffId(line, &s.in.tech);
        } else {
            s.in.tech.clear();
            s.in.techId = 0;
        }
        // Clock type and minutes belong to services, so a line turned from a service into a
        // product or fee keeps no remains of them.
        s.in.clockType.clear();
        s.in.minutes = 0;
    }
    s.amount = lineAmount(line.qty, s.in.price.value_or(0), line.discount);
    return s;
}

// A line's own discount under the shop's limit for cashiers.
QString lineDiscountRefusal(const LineInput &line)
{
    const StoredLine s = resolvedLine(line);
    // The limit is measured against the line's full amount, so it is computed with a discount of 0
    // and at the resolved price, which the input may lack.
    return manualDiscountRefusal(line.discount, lineAmount(line.qty, s.in.price.value_or(0), 0), line.discountReason);
}

QString billStateRefusal(int billId)
{
    const QList<QVariantList> rows = boundRows(QStringLiteral("SELECT f_status FROM m_orders WHERE id=?"), {billId});
    if (rows.isEmpty())
        return QStringLiteral("找不到该收银单");
    const QString status = rows.first().value(0).toString();
    // On account is checked out too: its commission and stock are booked as the lines stood.
    if (status == QStringLiteral("已结账") || status == QStringLiteral("挂账"))
        return QStringLiteral("该单据已%1，不能再修改明细").arg(status.right(2));
    // The message brings its own 已, so the status loses its first character: 已作废 gives 作废. The
    // right(2) above does the same for 已结账 but leaves 挂账 whole.
    if (status == QStringLiteral("已作废") || status == QStringLiteral("已退款"))
        return QStringLiteral("该单据已%1，不能再修改明细").arg(status.mid(1));
    return QString();
}

// After a line change inside the transaction: the header's figures, and a total still above what was taken.
BillOutcome finishLineChange(int billId, int lineId, const QString &action, const QString &detail, SqlTransaction &txn)
{
    // The caller has already written its change in `txn`. The header must be recomputed before it
    // is loaded, because both checks below read its figures.
    if (!recomputeBill(billId))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    const BillHeader h = loadBill(billId).header;
    // Half a cent of slack absorbs floating-point residue: against a discount of 100, lines of
    // 99.999999 pass and lines of 99.99 are refused.
    if (h.linesTotal + 0.005 < h.discount)
        return BillOutcome::refused(
            QStringLiteral("整单优惠（¥%1）不能超过明细合计（¥%2）").arg(numText(h.discount), numText(h.linesTotal)));
    // If 300 was taken and the change would leave a total of 250, it is refused; the money has to
    // go back through a refund first.
    if (h.total + 0.005 < h.paid)
        return BillOutcome::refused(
            QStringLiteral("该单据已收 ¥%1，明细合计不能低于已收金额；如需退回请办理单据退款").arg(numText(h.paid)));
    // The log entry is written before the commit, so a change whose entry fails is not kept
    // either.
    if (!logAct(action, QStringLiteral("收银单 %1 · %2").arg(h.no, detail)) || !txn.commit())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return BillOutcome::done(lineId);
}

} // namespace

// Gives the first reason against the line, or an empty string when it may be stored. It writes
// nothing, so it can be called before a transaction as well as inside one.
QString lineRefusal(const LineInput &line, int billId)
{
    if (!billsEnabled())
        return QStringLiteral("当前数据结构没有收银单明细");
    if (!(line.qty > 0) || line.qty > 1e6)
        return QStringLiteral("数量必须大于0");
    // Written so that a figure that is no number (NaN) fails them too.
    if (line.price && !(*line.price >= 0 && *line.price <= 1e9))
        return QStringLiteral("单价不能为负数");
    if (!(line.discount >= 0))
        return QStringLiteral("优惠不能为负数");
    CatalogueRow row;
    if (line.kind == LineKind::Service && !catalogueRow(line, &row))
        return QStringLiteral("该项目不在项目与套餐价目中，请从价目表选择");
    if (line.kind == LineKind::Product && !catalogueRow(line, &row))
        return QStringLiteral("该商品不在耗材与产品库存中，请从商品库选择");
    if (line.kind == LineKind::Fee && line.item.trimmed().isEmpty())
        return QStringLiteral("请填写费用项目");
    // Resolved only after the catalogue checks, so the amount rests on a real price. A negative
    // amount then means that the discount exceeds the line.
    const StoredLine s = resolvedLine(line);
    if (s.amount < 0)
        return QStringLiteral("优惠（¥%1）不能超过本行金额（¥%2）")
            .arg(numText(line.discount), numText(lineAmount(line.qty, s.in.price.value_or(0), 0)));
    if (line.discount > 0 && line.discountReason.trimmed().isEmpty())
        return QStringLiteral("请填写优惠原因");
    // A product may go without a seller, but one that is named must be found. An id of 0 after
    // resolving covers unknown names and names borne by several people.
    if (line.kind == LineKind::Product && (!line.tech.trimmed().isEmpty() || line.techId > 0) && s.in.techId == 0)
        return QStringLiteral("销售人「%1」不在员工档案中").arg(line.tech.trimmed());
    if (line.kind != LineKind::Service)
        return QString();
    // An empty type passes, because resolvedLine turns it into 轮钟.
    if (!line.clockType.isEmpty() && line.clockType != QStringLiteral("轮钟") &&
        line.clockType != QStringLiteral("点钟") && line.clockType != QStringLiteral("加钟"))
        return QStringLiteral("钟类型只能是轮钟、点钟或加钟");
    if ((!line.tech.trimmed().isEmpty() || line.techId > 0) && s.in.techId == 0)
        return QStringLiteral("技师「%1」不在员工档案中").arg(line.tech.trimmed());
    if (s.in.techId > 0) {
        // A 加钟 follows the technician's own running clock on the same bill, and a line already clocked there
        // stays changeable beside it; anything else waits for a free technician.
        const int running = billOfRunningClock(s.in.tech, line.clockId);
        // Say the technician runs a clock on bill 7. A 加钟 for bill 7 passes, a 轮钟 there without a
        // clock of its own is refused, and so is a line for bill 8. The test billId > 0 keeps a
        // clock without a bill, which reads as 0, from matching a bill that does not exist yet.
        const bool ownExtension =
            running == billId && billId > 0 && (s.in.clockType == QStringLiteral("加钟") || line.clockId > 0);
        if (running >= 0 && !ownExtension)
            return QStringLiteral("技师 %1 正在上钟，不能再开一行服务").arg(s.in.tech);
    }
    return QString();
}

BillOutcome openBill(const OpenBillInput &input)
{
    if (input.lines.isEmpty())
        return BillOutcome::refused(QStringLiteral("收银单至少要有一行明细"));
    // Every line is checked before the transaction begins, so a refused line leaves no half-made
    // bill.
    for (const LineInput &line : input.lines) {
        const QString refusal = lineRefusal(line);
        if (!refusal.isEmpty())
            return BillOutcome::refused(refusal);
    }
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    // Drawn inside the transaction: when this guard is the outermost, BEGIN IMMEDIATE keeps other
    // SQLite connections from writing between the drawing of the number and the INSERT.
    const QString no = autoCode(orders, fieldObject(orders, QStringLiteral("no")));
    const QString member = input.member.trimmed().isEmpty() ? QStringLiteral("散客") : input.member.trimmed();
    const QString who = input.operatorName.isEmpty() ? currentUserName() : input.operatorName;
    const QString now = nowStr();
    // The amount starts at 0 until recomputeBill has the lines. A missing member id is stored as
    // NULL, not 0. f_operator may name someone else, while sys_operator keeps the current user.
    if (!execBound(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_member_id,f_phone,f_room,f_status,"
                                  "f_operator,f_amount,f_remark,sys_ctime,sys_utime,sys_operator) "
                                  "VALUES(?,?,?,?,?,?,'待付款',?,0,?,?,?,?)"),
                   {no, dayStr(), member, input.memberId > 0 ? QVariant(input.memberId) : QVariant(),
                    input.phone.trimmed(), input.room.trimmed(), who, input.remark, now, now, currentUserName()}))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    // Has to be read before any line is inserted, because the function gives the connection's
    // latest row id and would then return a line's.
    const int billId = countSql(QStringLiteral("SELECT last_insert_rowid()"));
    QStringList items;
    for (const LineInput &line : input.lines) {
        const StoredLine s = withLevelDiscount(resolvedLine(line), input.memberId);
        if (insertLine(billId, s) <= 0)
            return BillOutcome::failed(failureMessage(kWriteFailed));
        items << s.in.item;
    }
    if (!recomputeBill(billId))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    if (!logAct(QStringLiteral("开单"),
                QStringLiteral("收银单 %1 · %2 · %3").arg(no, member, items.join(QStringLiteral("、")))) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return BillOutcome::done(billId, no);
}

BillOutcome addLine(int billId, const LineInput &line)
{
    SqlTransaction txn;
    // giveOrderItsLine runs inside the guard, so a refusal further down also takes back whatever
    // it wrote.
    if (!txn.isActive() || !giveOrderItsLine(billId))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    QString refusal = billStateRefusal(billId);
    if (refusal.isEmpty())
        refusal = lineRefusal(line, billId);
    // The cashier's limit is tested on the discount as given. The level's discount is applied
    // later and does not count against it.
    if (refusal.isEmpty())
        refusal = lineDiscountRefusal(line);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    const BillHeader header = loadBill(billId).header;
    // The member id in the header is preferred; billMember is asked only when the header has none.
    const StoredLine s =
        withLevelDiscount(resolvedLine(line), header.memberId > 0 ? header.memberId : billMember(header));
    const int lineId = insertLine(billId, s);
    if (lineId <= 0)
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return finishLineChange(billId, lineId, QStringLiteral("添加明细"),
                            QStringLiteral("%1 × %2 ¥%3").arg(s.in.item, numText(line.qty), numText(s.amount)), txn);
}

BillOutcome changeLine(int lineId, const LineInput &line)
{
    const BillLine old = loadLine(lineId);
    if (old.id == 0)
        return BillOutcome::refused(QStringLiteral("找不到该明细"));
    if (!old.inForce())
        return BillOutcome::refused(QStringLiteral("该明细已%1，不能修改").arg(old.state.mid(1)));
    // For the clock and the split origin, 0 means "not given" and the stored value is kept. A
    // clock can therefore not be untied this way; setLineClock does that.
    LineInput in = line;
    if (in.clockId == 0)
        in.clockId = old.clockId;
    if (in.splitFrom == 0)
        in.splitFrom = old.splitFrom;
    QString refusal = billStateRefusal(old.billId);
    if (refusal.isEmpty())
        refusal = lineRefusal(in, old.billId);
    // A discount given before stays; a new or larger one is checked.
    if (refusal.isEmpty() && in.discount > old.discount + 0.005)
        refusal = lineDiscountRefusal(in);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    // The level's discount is not applied again here: a changed line carries the discount of its
    // input.
    const StoredLine s = resolvedLine(in);
    if (!updateLine(lineId, s))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return finishLineChange(
        old.billId, lineId, QStringLiteral("修改明细"),
        QStringLiteral("%1 × %2 ¥%3 → %4 × %5 ¥%6")
            .arg(old.item, numText(old.qty), numText(old.amount), s.in.item, numText(in.qty), numText(s.amount)),
        txn);
}

BillOutcome changeLineQty(int lineId, double qty)
{
    const BillLine old = loadLine(lineId);
    if (old.id == 0)
        return BillOutcome::refused(QStringLiteral("找不到该明细"));
    LineInput in = inputOf(old);
    in.qty = qty;
    // Minutes scale from the stored ones, not from the catalogue, so a duration set by hand keeps
    // its proportion: 60 minutes for a quantity of 1 become 90 for 1.5. The test on the old
    // quantity guards the division.
    if (old.kind == LineKind::Service && old.qty > 0)
        in.minutes = int(std::lround(old.minutes * qty / old.qty));
    return changeLine(lineId, in);
}

BillOutcome removeLine(int lineId)
{
    const BillLine old = loadLine(lineId);
    if (old.id == 0)
        return BillOutcome::refused(QStringLiteral("找不到该明细"));
    const QString refusal = billStateRefusal(old.billId);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    if (old.clockId > 0)
        return BillOutcome::refused(QStringLiteral("该明细已起钟，不能删除；未服务的加钟请在房态看板取消"));
    // Counts the other lines still in force, a line without a state being one of them. Lines out
    // of force do not count, so the last valid line stays even beside them.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines WHERE f_order_id=%1 AND id<>%2 AND "
                                "COALESCE(f_state,'有效')='有效'")
                     .arg(old.billId)
                     .arg(lineId)) == 0)
        return BillOutcome::refused(QStringLiteral("收银单至少要有一行明细，不能删除最后一行"));
    // Payment rows point to the line by its id, and deleting it would leave them without their
    // line.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_line_id=%1").arg(lineId)) > 0)
        return BillOutcome::refused(QStringLiteral("该明细已有收付款记录，不能删除"));
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    if (!execBound(QStringLiteral("DELETE FROM m_order_lines WHERE id=?"), {lineId}))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return finishLineChange(old.billId, lineId, QStringLiteral("删除明细"),
                            QStringLiteral("%1 × %2 ¥%3").arg(old.item, numText(old.qty), numText(old.amount)), txn);
}

BillOutcome setBillDiscount(int billId, double discount, const QString &reason)
{
    const QString refusal = billStateRefusal(billId);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    // Written as a negated comparison so that NaN is refused as well.
    if (!(discount >= 0))
        return BillOutcome::refused(QStringLiteral("优惠不能为负数"));
    if (discount > 0 && reason.trimmed().isEmpty())
        return BillOutcome::refused(QStringLiteral("请填写优惠原因"));
    const BillHeader head = loadBill(billId).header;
    // Only a rise is held against the limit: going from 20 to 15 is not tested, while going from
    // 20 to 30 is tested with the full 30, not the 10 added.
    const QString limited =
        discount > head.discount + 0.005 ? manualDiscountRefusal(discount, head.linesTotal, reason) : QString();
    if (!limited.isEmpty())
        return BillOutcome::refused(limited);
    SqlTransaction txn;
    if (!txn.isActive() || !giveOrderItsLine(billId))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    // The discount is stored in whole cents, and a discount of 0 clears the reason with it.
    // Whether it exceeds the lines is found out in finishLineChange, once the header is
    // recomputed.
    if (!execBound(QStringLiteral("UPDATE m_orders SET f_discount=?, f_discount_reason=?, sys_utime=? WHERE id=?"),
                   {toCents(discount), discount > 0 ? reason.trimmed() : QString(), nowStr(), billId}))
        return BillOutcome::failed(failureMessage(kWriteFailed));
    // No line is concerned, so the bill's own id is passed as the one to return.
    return finishLineChange(billId, billId, QStringLiteral("整单优惠"),
                            QStringLiteral("¥%1 %2").arg(numText(discount), reason.trimmed()), txn);
}

BillOutcome setLineClock(int lineId, int clockId)
{
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    // A clock id of 0 or less is stored as NULL, which unties the line from its clock. The header
    // is not recomputed, because no quantity, price or discount changes here.
    if (!execBound(QStringLiteral("UPDATE m_order_lines SET f_clock_id=?, sys_utime=? WHERE id=?"),
                   {clockId > 0 ? QVariant(clockId) : QVariant(), nowStr(), lineId}) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kWriteFailed));
    return BillOutcome::done(lineId);
}
