#pragma once
// Reading and writing the bill's rows (the orders module's header, the order lines module's lines) for the bill
// operations; the operations themselves check and log (engine/bill/bill.h, engine/bill/billmoney.h).

#include "engine/bill/billtypes.h"

#include <QJsonObject>
#include <QVariantList>

// The schema has the order lines module and the header fields the bill needs.
bool billsEnabled();
// Rows of a statement with bound values, each row its columns in order; empty on failure.
QList<QVariantList> boundRows(const QString &sql, const QVariantList &values);

Bill loadBill(int billId);
BillLine loadLine(int lineId);
// The line that a clock record stands for, 0 when none.
int lineOfClock(int clockId);
// The newest unpaid bill (待付款 or 部分付款) of a room, 0 when none.
int openBillOfRoom(const QString &room);
// A line ready to be stored: the input with the catalogue's name, price and minutes filled in, and its amount.
struct StoredLine
{
    LineInput in;
    double amount = 0;
};
// Inserts the line on the bill with the bill's number, date and (when the line names none) room; the line's id,
// 0 on failure.
int insertLine(int billId, const StoredLine &line);
bool updateLine(int lineId, const StoredLine &line);
// The input that stores this line again as it is.
LineInput inputOf(const BillLine &line);
// Writes the header's amount (and its summary fields: service, technician, clocks, minutes) from its lines.
// Called by every line operation inside its transaction; false when a statement failed.
bool recomputeBill(int billId);

// The member a bill's money goes to and from: its member link, else the one member whose card number is its
// 客户/会员, or whose name is and whose phone is its 联系电话; 0 when none or several.
int billMember(const BillHeader &header);
// The next 流水单号 of the stored-value ledger.
QString ledgerNumber();
// The statement with :names from `values` (and the built-in :now, :today, :user) substituted in one pass.
bool execNamed(const QString &sql, const QJsonObject &values);
QString scalarNamed(const QString &sql, const QJsonObject &values);
// "服务收银单 #12": the module's name and the record's id, as every action's log entry begins.
QString logHead(const QString &moduleId, int id);
