#pragma once
// Stock moved by bills and by the stock documents: every change of a product's 当前库存 writes its row in
// 库存台账/出入库流水 (signed quantity, the balance after it, the product and the bill, line, clock or document by
// id), so the stock on hand is always the sum of its rows. Moves run inside their caller's transaction.

#include "engine/bill/billtypes.h"

#include <QString>
#include <QStringList>

struct StockMove
{
    int productId = 0;
    double qty = 0; // signed: below 0 takes out
    QString kind; // 变动类型: 销售出库, 销售退回, 服务耗用, 采购入库, 报损, 报溢, 盘点调整 ...
    QString related; // the bill's or document's number, for people
    int billId = 0, lineId = 0, clockId = 0;
    QString docKey; // the ledger's link field of a document ("purchase_in_id" ...) and its id
    int docId = 0;
    QString remark;
};

// Whether the shop lets stock go below zero (sys_config "stock_negative", "1": allowed).
bool negativeStockAllowed();
// Why the move cannot be made (a product that does not exist, stock that would go below zero), empty when it can.
QString stockMoveRefusal(const StockMove &move);
// The product's stock and its ledger row; false when a statement failed (the caller rolls back).
bool moveStock(const StockMove &move);

// Checkout: the refusal of the first product line in force whose stock is short, empty when all can go out.
QString checkoutStockRefusal(const Bill &bill);
// Checkout: every product line in force not yet taken goes out.
bool takeBillStock(const Bill &bill);
// Void or refund: what the bill's lines (all, or those of `lineIds`) took goes back, each with its own row.
bool returnBillStock(const BillHeader &header, const QList<int> &lineIds = {});
// A service line's consumables for `clocks` clocks served (the service's 耗材 × 每钟耗用), taken at 下钟.
bool takeConsumables(const BillHeader &header, const BillLine &line, double clocks, int clockId);

// Products whose 当前库存 differs from the sum of their ledger rows, one text each ("精油：库存 10，台账 8").
QStringList stockMismatches();

// Documents (administrators for a loss or a count): 到货验收与入库 adds its quantity, 报损报溢 takes it out (报损)
// or adds it (报溢), 库存盘点与差异 sets the stock to the counted quantity; each with its ledger row and log entry.
BillOutcome receiveStock(int purchaseInId);
BillOutcome confirmStockLoss(int stockLossId);
BillOutcome applyStockCount(int stockCheckId);
