#pragma once
// The room board on bills with lines: every service line has its own clock record. 起钟 opens the room's bill
// (or adds to the bill the room already runs) with one or more service lines, 加钟 adds a 加钟 line after the
// line's clock, 换技师 splits a line where the change happens so each technician keeps what they served, 换房
// moves the bill's running lines to another room, and a product goes on the room's open bill. Each is one
// transaction with its log entry; a refusal writes nothing.

#include "engine/bill/billtypes.h"
#include "engine/desk/clockrows.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One service line the desk starts.
struct StartLine
{
    int serviceId = 0; // services row (0: the only one named `service`)
    QString service;
    QString tech;
    bool pointed = false; // the customer named the technician
    bool booked = false;  // the technician was booked for this customer
    int minutes = 0;      // 0: the service's duration
    std::optional<double> price;
};

struct StartBill
{
    QString room, member, phone;
    int memberId = 0;
    QList<StartLine> lines; // at least one; each technician once
};

// id = the bill. Refused for a room that is neither free, booked nor running a bill of its own, for a technician
// named twice, busy or resting, and for whatever a line itself is refused for.
BillOutcome startLines(const StartBill &request);

// What a 加钟 of `minutes` (0: one clock of the service) on a line would add, before it is added.
struct ClockQuote
{
    QString refusal;
    int minutes = 0;
    double qty = 0; // clocks of the service
    double amount = 0;
    QDateTime start, end;
    QString tech;
};
ClockQuote quoteExtraClock(int lineId, int minutes = 0);
// The 加钟 line of the quote, its clock starting when the technician's clocks in the room end; id = the new line.
BillOutcome addExtraClock(int lineId, int minutes = 0);
// 取消加钟: a 加钟 line whose clock has not begun leaves the bill (line and clock 已作废) before it is paid.
BillOutcome cancelExtraClock(int lineId);
// 换技师 on a running line: it ends now with the minutes and the share served; a line split from it takes the rest
// for the new technician with its own clock up to the old planned end. Later 加钟 lines not yet begun follow.
BillOutcome changeLineTech(int lineId, const QString &newTech, bool pointed = false);
// 换房: the running lines of the room's bill and their clocks move to `to` (free or booked); the room left is 清洁中.
BillOutcome moveBillRoom(const QString &from, const QString &to);
// A product line of `qty` on the room's open bill; id = the line.
BillOutcome addProductToRoom(const QString &room, int productId, double qty);

// The service lines whose clock runs in the room, in the order their clocks began (a 加钟 not yet begun too).
QList<BillLine> runningLinesOfRoom(const QString &room);
// A 加钟 line whose clock has not begun yet.
bool isUnservedExtra(const BillLine &line);
// Minutes left until the line's clock is planned to end (0 when past it).
int minutesLeft(const BillLine &line);
