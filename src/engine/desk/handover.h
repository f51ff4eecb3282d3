#pragma once
// Shift handover: what the orders and cash-flow lines say was taken per pay type over a shift, the counted
// cash against it, the stored handover row and its slip.
//
// The module with a "settle" member (日结对账/交班) receives the rows; that member names the orders and
// cash-flow modules ("orders" and "cashflow" by default).
//
// A cash-flow line is
// - money taken in under its pay type (收入), a top-up (收入 of item 会员充值, on a line of its own), a use of
//   something that is no money (会员卡余额, 次卡, 挂账: shown, never in the totals);
// - given back (支出 of an order: the order's id on the line, else its number in 关联单号 for a line without
//   the id), or paid out (any other 支出).
// The totals are money only: total = taken in + top-ups - given back - paid out, and cash the same in 现金.
//
// Takings by time (computeTakings, the day close) read every line stamped in the window (sys_ctime, else its
// date) and dated within it. A settled order (已结账) with no income line counts once, when it was entered;
// an order voided or refunded after its income line was booked, without a 支出 line of its own, gives that
// income back in the window where its status changed.
//
// A shift (shiftTakings) is a cashier's own: the lines whose 经办人 is that cashier (the user who wrote the
// line when it names none). It starts where the last handover covering the cashier ended and takes the
// lines written since, by their place in the table, so money booked while the computer's clock was set back
// still falls into a later handover. Several cashiers on one drawer hand over together: one handover covers
// each of them.

#include "engine/desk/receipt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct PayTotal
{
    QString payType;
    double amount = 0; // taken in: sales and other income
    int lines = 0;
    double topUp = 0; // 会员充值 paid this way
    int topUpLines = 0;
    double back = 0; // given back for voided and refunded orders
    int backLines = 0;
    double out = 0; // paid out by other 支出 lines
};

struct Takings
{
    QDateTime from;
    QDateTime to;
    QStringList cashiers;      // whose lines; empty: everyone's
    QList<PayTotal> byPayType; // the pay type options in order, then any other seen
    int orders = 0;            // orders whose money counts in the window
    double total = 0;          // money only: taken in + top-ups - given back - paid out
    double cash = 0;           // the same in 现金
    int voided = 0;            // orders voided or refunded in the window, their money given back
    double voidedAmount = 0;   // money given back
    int topUps = 0;            // 会员充值 lines
    double topUpAmount = 0;
    int paidOutLines = 0; // other 支出 lines
    double paidOut = 0;
    double nonMoney = 0;  // 会员卡余额, 次卡 and 挂账 taken in: not in the totals
    qint64 lastLine = 0;  // a shift: the newest cash-flow line it reads, 0 for takings by time
    qint64 afterRow = -1; // a shift: the newest handover row it follows (0 none), -1 for takings by time
};

// The indexes the takings are read through (income lines by order number and id, orders by status and
// change); run at start-up.
void createTakingsIndexes();
// False for the pay types that take no money in: 会员卡余额, 次卡 and 挂账.
bool isMoneyPayType(const QString &payType);
// Start of the cashier's current shift: the end of the last handover covering the cashier, else the start of
// today. Without a name: the logged-in user.
QDateTime shiftStart(const QString &cashier = QString());
Takings computeTakings(const QDateTime &from, const QDateTime &to);
// The current shift of the cashiers (one drawer) up to now; without names: the logged-in user's.
Takings shiftTakings(const QStringList &cashiers = QStringList());
// The enabled accounts' names: who may share a drawer.
QStringList drawerCashiers();
// Money taken in under the pay type (not net of what was given back).
double takingsOf(const Takings &takings, const QString &payType);
// The shift a time of day falls in: 早班 before 12:00, 中班 before 18:00, else 晚班.
QString shiftNameAt(const QTime &time);
// The refusal of a handover ending before its shift began: the computer's clock looks set back.
QString clockBehindShiftMessage(const QDateTime &start);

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
// Refused when the shift would end before it began, or when another handover of its cashiers was stored
// since its takings were read.
int saveHandover(const Handover &handover, QString *error);
// The stored handover of a settle row with the figures handed over (read again from its period for a
// handover stored before they were kept); false for a row that is no handover (a 日结 row or one typed by
// hand).
bool loadHandover(int settleRowId, Handover *handover);
Receipt handoverSlip(const Handover &handover, bool reprint = false);
