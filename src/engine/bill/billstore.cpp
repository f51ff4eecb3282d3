/*
 * Turns bill and line rows into the bill structs and back, and keeps each order header's summary
 * in step with its lines. loadBill builds the whole picture, and recomputeBill starts from it, so
 * a change made through insertLine or updateLine must be stored before recomputeBill runs; neither
 * of those touches the header itself. Reads go through boundRows, which answers a failed statement
 * with no rows, so a failure and a missing record look alike to the callers. No transaction is
 * opened here: an operation that needs several of these writes to stand or fall together has to
 * open its own.
 */
#include "engine/bill/billstore.h"

#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace {

// lineFrom reads these columns by position, so a column inserted or moved here shifts every index
// after it there. Both selects of full lines use this list.
const QString kLineColumns = QStringLiteral(
    "id, f_order_id, f_kind, f_service_id, f_product_id, f_tech_id, f_clock_id, f_split_from, f_item, f_tech, "
    "f_clock_type, f_room, f_discount_reason, f_state, f_remark, f_minutes, f_qty, f_price, f_discount, f_amount");

// Expects a row selected with kLineColumns. NULL columns come out as 0 or an empty string, which
// is how an absent link written by idOrNull reads back as id 0.
BillLine lineFrom(const QVariantList &r)
{
    BillLine l;
    l.id = r.value(0).toInt();
    l.billId = r.value(1).toInt();
    l.kind = lineKindFromText(r.value(2).toString());
    l.serviceId = r.value(3).toInt();
    l.productId = r.value(4).toInt();
    l.techId = r.value(5).toInt();
    l.clockId = r.value(6).toInt();
    l.splitFrom = r.value(7).toInt();
    l.item = r.value(8).toString();
    l.tech = r.value(9).toString();
    l.clockType = r.value(10).toString();
    l.room = r.value(11).toString();
    l.discountReason = r.value(12).toString();
    l.state = r.value(13).toString();
    l.remark = r.value(14).toString();
    l.minutes = r.value(15).toInt();
    l.qty = r.value(16).toDouble();
    l.price = r.value(17).toDouble();
    l.discount = r.value(18).toDouble();
    l.amount = r.value(19).toDouble();
    return l;
}

// An id of 0 or less means no link and is stored as NULL instead of pointing at a row 0.
QVariant idOrNull(int id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// The sixteen values from kind to remark, in the order that the INSERT of insertLine and the
// UPDATE of updateLine both list them; change all three together. A missing price is stored as 0
// and a discount reason is dropped when there is no discount. The amount is taken as given, not
// worked out from quantity and price, so the caller must have set it.
QVariantList lineValues(const StoredLine &s)
{
    const LineInput &in = s.in;
    return {lineKindText(in.kind),
            in.item,
            in.tech,
            in.clockType,
            in.minutes,
            in.qty,
            toCents(in.price.value_or(0)),
            toCents(in.discount),
            in.discount > 0 ? in.discountReason.trimmed() : QString(),
            s.amount,
            idOrNull(in.serviceId),
            idOrNull(in.productId),
            idOrNull(in.techId),
            idOrNull(in.clockId),
            idOrNull(in.splitFrom),
            in.remark};
}

// An order stored without lines reads as the one line its own fields make (id 0, stored when money moves).
BillLine lineOfHeader(const BillHeader &b, const QVariantList &h)
{
    BillLine l;
    l.billId = b.id;
    l.kind = LineKind::Service;
    l.item = h.value(14).toString();
    l.tech = h.value(15).toString();
    l.room = b.room;
    // A missing or zero quantity counts as one, so that quantity times price still means something
    // for the discount below.
    l.qty = h.value(16).toDouble() > 0 ? h.value(16).toDouble() : 1;
    l.price = h.value(17).toDouble();
    l.minutes = h.value(18).toInt();
    l.amount = b.total;
    // The discount is whatever separates quantity times price from the header's total: 2 at 100
    // with a total of 180 gives 20. A total above the product gives 0, not a negative discount.
    l.discount = std::max(0.0, toCents(l.qty * l.price - l.amount));
    // A closed bill hands its status to the line, so inForce is false and loadBill counts nothing
    // for it; any other status makes the line count.
    l.state = b.status == QStringLiteral("已作废") || b.status == QStringLiteral("已退款") ? b.status
                                                                                           : QStringLiteral("有效");
    return l;
}

// Distinct non-empty texts in their order, joined by "、".
QString joinedDistinct(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out.join(QStringLiteral("、"));
}

} // namespace

bool billsEnabled()
{
    // The module's presence in the schema is the whole test; no header field is checked here.
    return !findModule(QStringLiteral("order_lines")).isEmpty();
}

// Values are bound in the order of the question marks. A failure in prepare or exec is recorded
// through noteSqlError before the empty list is returned.
QList<QVariantList> boundRows(const QString &sql, const QVariantList &values)
{
    QList<QVariantList> rows;
    QSqlQuery query(DB());
    if (!query.prepare(onServer() ? serverSql(sql) : sql)) {
        noteSqlError(query.lastError());
        return rows;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        noteSqlError(query.lastError());
        return rows;
    }
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << query.value(c);
        rows << row;
    }
    return rows;
}

Bill loadBill(int billId)
{
    Bill bill;
    // The header is read by position too, and columns 14 to 18 are used only by lineOfHeader. The
    // money taken is not a stored field but the bill's cash flow, 收入 less 支出: 300 in and 50 out
    // reads as 250 paid. Other cash flow types count as 0.
    const QList<QVariantList> head = boundRows(
        QStringLiteral("SELECT o.id, o.f_no, o.f_date, o.f_member, o.f_phone, o.f_room, o.f_status, o.f_pay_type, "
                       "o.f_operator, o.f_discount_reason, COALESCE(o.f_member_id,0), COALESCE(o.f_discount,0), "
                       "COALESCE(o.f_amount,0), COALESCE((SELECT SUM(CASE c.f_type WHEN '收入' THEN c.f_amount "
                       "WHEN '支出' THEN -c.f_amount ELSE 0 END) FROM m_cashflow c WHERE c.f_order_id=o.id),0) "
                       ", COALESCE(o.f_service,''), COALESCE(o.f_tech,''), COALESCE(o.f_qty,0), COALESCE(o.f_price,0), "
                       "COALESCE(o.f_duration,0) FROM m_orders o WHERE o.id=?"),
        {billId});
    if (head.isEmpty())
        return bill;
    const QVariantList &h = head.first();
    BillHeader &b = bill.header;
    b.id = h.value(0).toInt();
    b.no = h.value(1).toString();
    b.date = h.value(2).toString();
    b.member = h.value(3).toString();
    b.phone = h.value(4).toString();
    b.room = h.value(5).toString();
    b.status = h.value(6).toString();
    b.payType = h.value(7).toString();
    b.operatorName = h.value(8).toString();
    b.discountReason = h.value(9).toString();
    b.memberId = h.value(10).toInt();
    b.discount = h.value(11).toDouble();
    b.total = h.value(12).toDouble();
    b.paid = toCents(h.value(13).toDouble());
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT %1 FROM m_order_lines WHERE f_order_id=? ORDER BY id").arg(kLineColumns), {billId});
    double sum = 0;
    for (const QVariantList &r : rows) {
        bill.lines << lineFrom(r);
        if (bill.lines.last().inForce())
            sum += bill.lines.last().amount;
    }
    // Callers can therefore rely on at least one line for any bill that exists, though its id may
    // be 0 and then matches no stored row.
    if (bill.lines.isEmpty()) {
        bill.lines << lineOfHeader(b, h);
        sum = bill.lines.first().inForce() ? b.total : 0;
    }
    b.linesTotal = toCents(sum);
    return bill;
}

BillLine loadLine(int lineId)
{
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT %1 FROM m_order_lines WHERE id=?").arg(kLineColumns), {lineId});
    return rows.isEmpty() ? BillLine() : lineFrom(rows.first());
}

// When several lines carry the same clock, the one with the lowest id is returned.
int lineOfClock(int clockId)
{
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT id FROM m_order_lines WHERE f_clock_id=? ORDER BY id LIMIT 1"), {clockId});
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

int openBillOfRoom(const QString &room)
{
    const QList<QVariantList> rows = boundRows(QStringLiteral("SELECT id FROM m_orders WHERE f_room=? AND f_status IN "
                                                              "('待付款','部分付款') ORDER BY id DESC LIMIT 1"),
                                               {room});
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

// Can fail after the row is already in, at the room update, so a result of 0 has to make the
// caller roll its transaction back. The header's amount is not updated here.
int insertLine(int billId, const StoredLine &line)
{
    const QList<QVariantList> head =
        boundRows(QStringLiteral("SELECT f_no, f_date, f_room FROM m_orders WHERE id=?"), {billId});
    if (head.isEmpty())
        return 0;
    StoredLine s = line;
    // Only service lines inherit the bill's room; a product or fee line without a room stays
    // without one.
    if (s.in.room.trimmed().isEmpty() && s.in.kind == LineKind::Service)
        s.in.room = head.first().value(2).toString();
    const QString now = nowStr();
    QVariantList values = {billId, head.first().value(0), head.first().value(1), QStringLiteral("有效")};
    values << lineValues(s) << now << now << currentUserName();
    if (!execBound(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_state,f_kind,f_item,f_tech,"
                                  "f_clock_type,f_minutes,f_qty,f_price,f_discount,f_discount_reason,f_amount,"
                                  "f_service_id,f_product_id,f_tech_id,f_clock_id,f_split_from,f_remark,sys_ctime,"
                                  "sys_utime,sys_operator) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   values))
        return 0;
    // Must directly follow the INSERT on the same connection, since another insert in between
    // would change the id it reports.
    const int id = countSql(QStringLiteral("SELECT last_insert_rowid()"));
    if (!s.in.room.isEmpty() &&
        !execBound(QStringLiteral("UPDATE m_order_lines SET f_room=? WHERE id=?"), {s.in.room.trimmed(), id}))
        return 0;
    return id;
}

// Leaves the line's bill, number, date and state as they are. Unlike insertLine it fills in no
// room, so a blank one clears the stored room.
bool updateLine(int lineId, const StoredLine &line)
{
    QVariantList values = lineValues(line);
    values << line.in.room.trimmed() << nowStr() << lineId;
    return execBound(QStringLiteral("UPDATE m_order_lines SET f_kind=?,f_item=?,f_tech=?,f_clock_type=?,f_minutes=?,"
                                    "f_qty=?,f_price=?,f_discount=?,f_discount_reason=?,f_amount=?,f_service_id=?,"
                                    "f_product_id=?,f_tech_id=?,f_clock_id=?,f_split_from=?,f_remark=?,f_room=?,"
                                    "sys_utime=? WHERE id=?"),
                     values);
}

// Amount and state are not part of the input: pair the result with the line's amount in a
// StoredLine before storing it again.
LineInput inputOf(const BillLine &line)
{
    LineInput in;
    in.kind = line.kind;
    in.serviceId = line.serviceId;
    in.productId = line.productId;
    in.item = line.item;
    in.tech = line.tech;
    in.techId = line.techId;
    in.clockType = line.clockType;
    in.room = line.room;
    in.minutes = line.minutes;
    in.qty = line.qty;
    in.price = line.price;
    in.discount = line.discount;
    in.discountReason = line.discountReason;
    in.clockId = line.clockId;
    in.splitFrom = line.splitFrom;
    in.remark = line.remark;
    return in;
}

// Derives the header from what is stored now. With lines of 100 and 80 in force and a bill
// discount of 30, the header gets amount 150, price 180 and quantity 1.
bool recomputeBill(int billId)
{
    const Bill bill = loadBill(billId);
    if (bill.isNull())
        return false;
    QStringList items, techs;
    double clocks = 0;
    int minutes = 0;
    QList<BillLine> shown;
    for (const BillLine &l : bill.lines) {
        if (l.inForce())
            shown << l;
    }
    // With nothing in force, the closed lines still supply the service, technician and clock
    // texts, so the header does not go blank; the amount is not affected, as linesTotal counts
    // only lines in force.
    if (shown.isEmpty())
        shown = bill.lines;
    for (const BillLine &l : shown) {
        items << l.item;
        // Products and fees appear among the items but add no technician, clocks or minutes.
        if (l.kind == LineKind::Service) {
            techs << l.tech;
            clocks += l.qty;
            minutes += l.minutes;
        }
    }
    const BillHeader &h = bill.header;
    // The bill's own discount comes off after the line discounts, and one larger than the lines
    // leaves 0.
    const double total = std::max(0.0, toCents(h.linesTotal - h.discount));
    // One line reads as the one-service order it replaces; several as one sum.
    const bool single = shown.size() == 1;
    const double price = single ? shown.first().price : h.linesTotal;
    const double qty = single ? shown.first().qty : 1;
    // A room already on the header is kept; only an empty one is filled from the first line shown.
    const QString room = h.room.isEmpty() && !shown.isEmpty() ? shown.first().room : h.room;
    return execBound(QStringLiteral("UPDATE m_orders SET f_amount=?, f_service=?, f_tech=?, f_price=?, f_qty=?, "
                                    "f_hours=?, f_duration=?, f_room=?, sys_utime=? WHERE id=?"),
                     {total, joinedDistinct(items), joinedDistinct(techs), toCents(price), qty, clocks, minutes, room,
                      nowStr(), billId});
}

// A member link is decisive: if that customer no longer exists the result is 0, with no second
// attempt by card or name, so money cannot go to a namesake.
int billMember(const BillHeader &header)
{
    if (header.memberId > 0) {
        const QList<QVariantList> rows =
            boundRows(QStringLiteral("SELECT id FROM m_customers WHERE id=?"), {header.memberId});
        return rows.isEmpty() ? 0 : header.memberId;
    }
    // The phone narrows a name match only when the bill has one; with an empty phone the name
    // alone is enough. Two or more matches give 0 instead of a pick. The bound values follow the
    // question marks: card, name, then the phone twice.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT CASE WHEN COUNT(*)=1 THEN MAX(c.id) ELSE 0 END FROM m_customers c WHERE "
                                 "c.f_card_no=? OR (c.f_name=? AND (?='' OR c.f_phone=?))"),
                  {header.member, header.member, header.phone, header.phone});
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

// Empty when the schema has no such ledger module or the module has no number field.
QString ledgerNumber()
{
    const ModuleDef *ledger = schemaDef().module(QStringLiteral("fx_balance_log"));
    const FieldDef *no = ledger ? ledger->field(QStringLiteral("no")) : nullptr;
    return no ? autoCode(ledger->json, no->json) : QString();
}

bool execNamed(const QString &sql, const QJsonObject &values)
{
    return execSql(bindVars(sql, values));
}

QString scalarNamed(const QString &sql, const QJsonObject &values)
{
    return scalar(bindVars(sql, values));
}

// For a module the schema does not know, the name is left out and the text is just the number
// part, such as " #12".
QString logHead(const QString &moduleId, int id)
{
    const ModuleDef *module = schemaDef().module(moduleId);
    return (module ? module->name : QString()) + QStringLiteral(" #") + QString::number(id);
}
