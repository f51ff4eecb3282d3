#pragma once
// Shift handover: what the orders and cash-flow lines say was taken per pay type over a shift, the counted
// cash against it, the stored handover row and its slip.
//
// The module with a "settle" member (日结对账/交班) receives the rows; that member names the orders and
// cash-flow modules ("orders" and "cashflow" by default).
//
// Takings over [from, to):
// - every cash-flow line stamped in the window (sys_ctime, else its date) and dated within it: 收入 adds,
//   支出 subtracts, under its pay type;
// - a settled order (已结账) with no income line of its number counts once, when it was entered;
// - an order that was voided or refunded after its income line was booked, without a 支出 line of its
//   number, gives that income back in the window where its status changed.

#include "engine/receipt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

struct PayTotal
{
    QString payType;
    double amount = 0;
    int lines = 0;
};

struct Takings
{
    QDateTime from;
    QDateTime to;
    QList<PayTotal> byPayType; // the pay type options in order, then any other seen
    int orders = 0;            // orders whose money counts in the window
    double total = 0;
    double cash = 0; // the 现金 total
    int voided = 0;  // voided or refunded in the window, their income given back
    double voidedAmount = 0;
};

QJsonObject settleModule();
// The indexes the takings are read through (income lines by order number, orders by status and change);
// run at start-up.
void createTakingsIndexes();
// Start of the current shift: the end of the last handover, else the start of today.
QDateTime shiftStart();
Takings computeTakings(const QDateTime &from, const QDateTime &to);
double takingsOf(const Takings &takings, const QString &payType);
// The shift a time of day falls in: 早班 before 12:00, 中班 before 18:00, else 晚班.
QString shiftNameAt(const QTime &time);

struct Handover
{
    Takings takings;
    QString shift;
    double cashFloat = 0; // 备用金 in the drawer at the start
    double counted = 0;   // cash counted at the end
    QString cashier;      // who handed over; empty: the logged-in user
    double difference() const;
};

// Stores the handover: a row of the settle module (有差异 when the difference is not 0, else 待对账), the
// shift's end for the next handover and the log entry, in one transaction. The row's id, or 0 and *error.
int saveHandover(const Handover &handover, QString *error);
// The stored handover of a settle row with the figures handed over (read again from its period for a
// handover stored before they were kept); false for a row that is no handover (a 日结 row or one typed by
// hand).
bool loadHandover(int settleRowId, Handover *handover);
Receipt handoverSlip(const Handover &handover, bool reprint = false);
