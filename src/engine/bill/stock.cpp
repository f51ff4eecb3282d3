/*
 * Changes product stock and writes the matching ledger row. For bills, checkoutStockRefusal tests
 * for shortage, takeBillStock takes goods out and returnBillStock puts them back; all three work
 * from what takenByLine finds in the ledger, so a repeated call moves only the remainder. A stock
 * document is read by documentOf, checked by status, turned into a StockMove and booked by
 * runDocument, after which finished commits the outer transaction. Both paths end in moveStock,
 * which tests no shortage itself, so a caller that must refuse one asks stockMoveRefusal first.
 */
#include "engine/bill/stock.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"

#include <QHash>

#include <cmath>

namespace {

const QString kFailed = QStringLiteral("库存调整失败");

// Leaves docKey, docId and remark at their defaults; the document functions and takeConsumables
// set those afterwards. The sign of qty is the caller's choice: negative takes out.
StockMove makeMove(int productId, double qty, const QString &kind = QString(), const QString &related = QString(),
                   int billId = 0, int lineId = 0, int clockId = 0)
{
    StockMove m;
    m.productId = productId;
    m.qty = qty;
    m.kind = kind;
    m.related = related;
    m.billId = billId;
    m.lineId = lineId;
    m.clockId = clockId;
    return m;
}

// Rounds to three decimals, the same precision the SQL uses for f_stock, so that floating-point
// residue never decides a comparison. With 0.3 in stock and 0.1 + 0.2 taken, the raw difference is
// slightly below zero, but rounded it counts as nothing left.
double toQty(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

// An id of 0 means the product was not found; callers test that rather than the name or stock.
struct Product
{
    int id = 0;
    QString name;
    double stock = 0;
};

Product productOf(int id)
{
    Product p;
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT id, f_name, COALESCE(f_stock,0) FROM m_products WHERE id=?"), {id});
    if (!rows.isEmpty())
        p = Product{rows.first().value(0).toInt(), rows.first().value(1).toString(), rows.first().value(2).toDouble()};
    return p;
}

// Ids of 0 are stored as NULL, which lets the ledger queries pick out rows tied to a bill line
// with f_line_id IS NOT NULL.
QVariant idOrNull(int id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// What each line of the bill has taken out and not yet had back (a positive quantity), by line.
QHash<int, double> takenByLine(int billId, const QString &kind)
{
    // Outgoing rows are negative and returns positive, so the negated sum is what is still out: -3
    // sold and +1 returned gives 2. A line without such rows is missing from the hash, and value()
    // then yields 0.
    QHash<int, double> taken;
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT f_line_id, -SUM(f_qty) FROM m_stock_ledger WHERE f_order_id=? AND f_line_id IS NOT "
                            "NULL AND f_ltype IN (?,'销售退回') GROUP BY f_line_id"),
             {billId, kind}))
        taken.insert(r.value(0).toInt(), toQty(r.value(1).toDouble()));
    return taken;
}

// One shape for the three document tables. qty and counted hold the same column under two names,
// and countedGiven tells a typed 0 from an empty field, which would also read as 0.
struct Document
{
    int id = 0, productId = 0;
    QString no, status, direction;
    double qty = 0, counted = 0;
    bool countedGiven = false;
};

// The table and column names are spliced into the SQL text, so they must be constants from the
// code and never user input. Only m_stock_loss is asked for a direction, and a NULL there reads as
// 报损. An unknown id gives a Document with id 0.
Document documentOf(const QString &table, int id, const QString &qtyColumn)
{
    Document d;
    const QString direction =
        table == QStringLiteral("m_stock_loss") ? QStringLiteral("COALESCE(f_direction,'报损')") : QStringLiteral("''");
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT id, COALESCE(f_product_id,0), f_no, COALESCE(f_status,''), %1, %2 FROM %3 "
                                 "WHERE id=?")
                      .arg(direction, qtyColumn, table),
                  {id});
    if (rows.isEmpty())
        return d;
    const QVariantList &r = rows.first();
    d = Document{r.value(0).toInt(),    r.value(1).toInt(),    r.value(2).toString(), r.value(3).toString(),
                 r.value(4).toString(), r.value(5).toDouble(), r.value(5).toDouble(), !r.value(5).isNull()};
    return d;
}

// One document's move in its own transaction with its log entry.
BillOutcome runDocument(const QString &action, const QString &refusal, const StockMove &move, const QString &statusSql,
                        const QVariantList &statusValues, const QString &done)
{
    // The caller's refusal comes first, because a document that was not found also carries a move
    // without a usable product; nothing of the move is looked at until this has passed.
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    const QString moveRefusal = stockMoveRefusal(move);
    if (!moveRefusal.isEmpty())
        return BillOutcome::refused(moveRefusal);
    SqlTransaction txn;
    // A quantity under 0.0005 rounds to zero, so no ledger row is written, yet the document is
    // still closed and logged, as when a count agrees with the stock. The conditions run left to
    // right and stop at the first failure, so commit is reached only after the move, the status
    // and the log entry have succeeded.
    if (!txn.isActive() || (std::fabs(move.qty) >= 0.0005 && !moveStock(move)) || !execBound(statusSql, statusValues) ||
        !logAct(action, QStringLiteral("%1 %2 %3 数量 %4")
                            .arg(move.related, productOf(move.productId).name, move.kind, numText(move.qty))) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(move.docId, done);
}

// Commits the caller's outer transaction only when the document was booked; a refusal or failure
// passes through unchanged with the outer transaction uncommitted. It must follow runDocument,
// which commits its own transaction first.
BillOutcome finished(SqlTransaction &outer, const BillOutcome &outcome)
{
    if (outcome.ok() && !outer.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return outcome;
}

} // namespace

bool negativeStockAllowed()
{
    return cfg(QStringLiteral("stock_negative"), QStringLiteral("0")) == QStringLiteral("1");
}

QString stockMoveRefusal(const StockMove &move)
{
    const Product p = productOf(move.productId);
    if (p.id <= 0)
        return QStringLiteral("找不到该商品，请从耗材与产品库存中选择商品");
    // Only outgoing moves are tested, so goods can still come in while stock is below zero. With 2
    // in stock, a move of -3 leaves -1 and is refused unless negative stock is allowed; a move of
    // -2 leaves 0 and passes.
    if (move.qty < 0 && toQty(p.stock + move.qty) < 0 && !negativeStockAllowed())
        return QStringLiteral("商品「%1」库存不足：现有 %2，需要 %3").arg(p.name, numText(p.stock), numText(-move.qty));
    return QString();
}

bool moveStock(const StockMove &move)
{
    const double qty = toQty(move.qty);
    // The update has to run before the insert, because the ledger row copies f_stock as its
    // balance. From 10, a move of -2 sets the stock to 8 and then writes quantity -2 with balance
    // 8.
    if (!execBound(QStringLiteral("UPDATE m_products SET f_stock=ROUND(COALESCE(f_stock,0)+?,3), sys_utime=? WHERE "
                                  "id=?"),
                   {qty, nowStr(), move.productId}))
        return false;
    // docKey becomes part of a column name, f_purchase_in_id for example, so it too must be a
    // constant from the code. Without one, the column and its placeholder are both left out.
    const QString docColumn = move.docKey.isEmpty() ? QString() : QStringLiteral(",f_") + move.docKey;
    return execBound(
        QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,f_warehouse,f_related,"
                       "f_operator,f_remark,f_product_id,f_order_id,f_line_id,f_clock_id%1,sys_ctime,sys_utime,"
                       "sys_operator) SELECT ?,f_name,?,?,f_stock,COALESCE(f_warehouse,''),?,?,?,id,?,?,?%2,?,?,? FROM "
                       "m_products WHERE id=?")
            .arg(docColumn, move.docKey.isEmpty() ? QString() : QStringLiteral(",?")),
        [&] {
            // The values follow the order of the placeholders; the document id, when there is one,
            // sits between the clock id and the timestamps, and the product id comes last for the
            // WHERE.
            QVariantList v{dayStr(),
                           move.kind,
                           qty,
                           move.related,
                           currentUserName(),
                           move.remark,
                           idOrNull(move.billId),
                           idOrNull(move.lineId),
                           idOrNull(move.clockId)};
            if (!move.docKey.isEmpty())
                v << move.docId;
            v << nowStr() << nowStr() << currentUserName() << move.productId;
            return v;
        }());
}

QString checkoutStockRefusal(const Bill &bill)
{
    // Needs are added up per product before testing, since two lines of 3 would each pass against
    // a stock of 5 while together they need 6.
    QHash<int, double> need;
    const QHash<int, double> taken = takenByLine(bill.header.id, QStringLiteral("销售出库"));
    for (const BillLine &l : bill.lines) {
        // Only the part not yet taken counts, floored at zero so that a line with more taken than
        // its present quantity cannot offset another line's need. A need of zero still has its
        // product's existence checked.
        if (l.kind == LineKind::Product && l.inForce() && l.productId > 0 && l.id > 0)
            need[l.productId] += std::max(0.0, l.qty - taken.value(l.id));
    }
    for (auto it = need.cbegin(); it != need.cend(); ++it) {
        const QString refusal = stockMoveRefusal(makeMove(it.key(), -it.value()));
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

bool takeBillStock(const Bill &bill)
{
    const QHash<int, double> taken = takenByLine(bill.header.id, QStringLiteral("销售出库"));
    for (const BillLine &l : bill.lines) {
        // A line of 3 with 2 already out takes 1 more, and running the checkout again takes
        // nothing. Shortage is not tested here, so checkoutStockRefusal has to be asked before.
        const double rest = toQty(l.qty - taken.value(l.id));
        if (l.kind != LineKind::Product || !l.inForce() || l.productId <= 0 || l.id <= 0 || rest <= 0)
            continue;
        if (!moveStock(makeMove(l.productId, -rest, QStringLiteral("销售出库"), bill.header.no, bill.header.id, l.id)))
            return false;
    }
    // A service without a clock has used its consumables by the time it is paid.
    for (const BillLine &l : bill.lines) {
        // Lines with a clock are left out because theirs are taken at 下钟. The ledger count keeps a
        // second call from taking the same consumables twice.
        if (l.kind == LineKind::Service && l.inForce() && l.id > 0 && l.clockId <= 0 &&
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger WHERE f_line_id=%1").arg(l.id)) == 0 &&
            !takeConsumables(bill.header, l, l.qty, 0))
            return false;
    }
    return true;
}

bool returnBillStock(const BillHeader &header, const QList<int> &lineIds)
{
    const QHash<int, double> taken = takenByLine(header.id, QStringLiteral("销售出库"));
    // The product comes from the ledger rows rather than from the bill line, so what goes back is
    // what went out. Only 销售出库 rows are selected, so consumables used by a service are not
    // returned.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral(
                      "SELECT f_line_id, MAX(f_product_id) FROM m_stock_ledger WHERE f_order_id=? AND f_line_id IS NOT "
                      "NULL AND f_ltype='销售出库' GROUP BY f_line_id ORDER BY f_line_id"),
                  {header.id});
    for (const QVariantList &r : rows) {
        const int line = r.value(0).toInt();
        // Already net of earlier returns: after 3 sold and 1 returned, a full void puts back 2,
        // and a further call skips the line.
        const double back = taken.value(line);
        if ((!lineIds.isEmpty() && !lineIds.contains(line)) || back <= 0)
            continue;
        if (!moveStock(makeMove(r.value(1).toInt(), back, QStringLiteral("销售退回"), header.no, header.id, line)))
            return false;
    }
    return true;
}

bool takeConsumables(const BillHeader &header, const BillLine &line, double clocks, int clockId)
{
    // Nothing to take counts as success, here and for a service without a consumable or a quantity
    // per clock; false is left to mean a failed write.
    if (line.kind != LineKind::Service || line.serviceId <= 0 || clocks <= 0)
        return true;
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT COALESCE(f_consumable_id,0), COALESCE(f_consumable_qty,0) FROM m_services WHERE id=?"),
        {line.serviceId});
    if (rows.isEmpty() || rows.first().value(0).toInt() <= 0 || rows.first().value(1).toDouble() <= 0)
        return true;
    // Quantity per clock times clocks served, negated: 0.5 per clock over 2 clocks moves -1.
    StockMove move = makeMove(rows.first().value(0).toInt(), -toQty(rows.first().value(1).toDouble() * clocks),
                              QStringLiteral("服务耗用"), header.no, header.id, line.id, clockId);
    // A clock that has been served has used its oil: short stock shows below zero rather than stop the 下钟.
    move.remark = line.item;
    return moveStock(move);
}

QStringList stockMismatches()
{
    QStringList out;
    // Both sides are rounded to three decimals before comparing, so summing noise is not reported.
    // A product without ledger rows is compared with 0 and is listed if it has stock.
    for (const QVariantList &r : boundRows(
             QStringLiteral("SELECT p.f_name, ROUND(COALESCE(p.f_stock,0),3), ROUND(COALESCE((SELECT SUM(l.f_qty) FROM "
                            "m_stock_ledger l WHERE l.f_product_id=p.id),0),3) AS s FROM m_products p WHERE "
                            "ROUND(COALESCE(p.f_stock,0),3)<>ROUND(COALESCE((SELECT SUM(l.f_qty) FROM m_stock_ledger l "
                            "WHERE l.f_product_id=p.id),0),3) ORDER BY p.id"),
             {}))
        out << QStringLiteral("%1：库存 %2，台账 %3")
                   .arg(r.value(0).toString(), numText(r.value(1).toDouble()), numText(r.value(2).toDouble()));
    return out;
}

BillOutcome receiveStock(int purchaseInId)
{
    // Read inside the write lock: two desks cannot book one document twice.
    SqlTransaction outer;
    if (!outer.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const Document d = documentOf(QStringLiteral("m_purchase_in"), purchaseInId, QStringLiteral("f_qty"));
    QString refusal;
    if (d.id <= 0)
        refusal = QStringLiteral("找不到该入库单");
    else if (d.status == QStringLiteral("已入库") || d.status == QStringLiteral("已取消"))
        refusal = QStringLiteral("该单据已入库或已取消，不能再次入库");
    else if (!(d.qty > 0))
        refusal = QStringLiteral("入库数量必须大于0");
    StockMove move = makeMove(d.productId, d.qty, QStringLiteral("采购入库"), d.no);
    move.docKey = QStringLiteral("purchase_in_id");
    move.docId = d.id;
    return finished(outer,
                    runDocument(QStringLiteral("验收入库"), refusal, move,
                                QStringLiteral("UPDATE m_purchase_in SET f_status='已入库', sys_utime=? WHERE id=?"),
                                {nowStr(), d.id}, QStringLiteral("已入库，库存已增加")));
}

BillOutcome confirmStockLoss(int stockLossId)
{
    // Read inside the write lock: two desks cannot book one document twice.
    SqlTransaction outer;
    if (!outer.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const Outcome admin = adminCheck(QStringLiteral("仅管理员可确认报损报溢"));
    if (!admin.ok())
        return BillOutcome::refused(admin.text);
    const Document d = documentOf(QStringLiteral("m_stock_loss"), stockLossId, QStringLiteral("f_qty"));
    QString refusal;
    if (d.id <= 0)
        refusal = QStringLiteral("找不到该报损单");
    else if (d.status != QStringLiteral("待审核") && !d.status.isEmpty())
        refusal = QStringLiteral("该单据已确认或已驳回");
    else if (!(d.qty > 0))
        refusal = QStringLiteral("报损报溢数量必须大于0");
    // Any direction other than 报溢 is treated as a loss: a quantity of 2 moves +2 for 报溢 and -2
    // otherwise.
    const bool gain = d.direction == QStringLiteral("报溢");
    StockMove move =
        makeMove(d.productId, gain ? d.qty : -d.qty, gain ? QStringLiteral("报溢") : QStringLiteral("报损"), d.no);
    move.docKey = QStringLiteral("stock_loss_id");
    move.docId = d.id;
    return finished(outer,
                    runDocument(QStringLiteral("确认报损"), refusal, move,
                                QStringLiteral("UPDATE m_stock_loss SET f_status='已确认', sys_utime=? WHERE id=?"),
                                {nowStr(), d.id}, QStringLiteral("已确认，库存已调整")));
}

BillOutcome applyStockCount(int stockCheckId)
{
    // Read inside the write lock: two desks cannot book one document twice.
    SqlTransaction outer;
    if (!outer.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    const Outcome admin = adminCheck(QStringLiteral("仅管理员可按盘点调整库存"));
    if (!admin.ok())
        return BillOutcome::refused(admin.text);
    const Document d = documentOf(QStringLiteral("m_stock_check"), stockCheckId, QStringLiteral("f_real_qty"));
    const Product p = productOf(d.productId);
    QString refusal;
    if (d.id <= 0)
        refusal = QStringLiteral("找不到该盘点单");
    else if (d.status == QStringLiteral("差异已处理"))
        refusal = QStringLiteral("该盘点单的差异已处理");
    else if (!d.countedGiven || d.counted < 0)
        refusal = QStringLiteral("请填写实盘数量（不能为负数）");
    // The difference is taken against the stock at this moment, not the one the counter wrote down.
    const double diff = toQty(d.counted - p.stock);
    // Stock 10 and counted 8 gives -2. Since stock plus difference equals the count, which is not
    // negative, this move cannot be refused as a shortage. A count of 0 is valid and empties the
    // stock.
    StockMove move = makeMove(d.productId, diff, QStringLiteral("盘点调整"), d.no);
    move.docKey = QStringLiteral("stock_check_id");
    move.docId = d.id;
    return finished(
        outer, runDocument(QStringLiteral("盘点调整"), refusal, move,
                           QStringLiteral("UPDATE m_stock_check SET f_book_qty=?, f_diff=?, f_status='差异已处理', "
                                          "sys_utime=? WHERE id=?"),
                           {p.stock, diff, nowStr(), d.id}, QStringLiteral("库存已按实盘数量调整")));
}
