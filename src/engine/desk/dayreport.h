#pragma once
// The day's own figures behind the day-end sheet (日结单) and the question the day close asks first: stored value
// sold against consumed, voids and refunds with their reasons, what is still on account, each handover's
// difference and every technician's clocks and commission. Reads only.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct DayVoid
{
    QString action; // 单据作废 or 单据退款
    QString what;   // the bill and what it gave back, as logged
    QString reason;
};

struct DayShift
{
    QString cashier, from, to; // from/to as hh:mm
    double difference = 0;
};

struct DayTech
{
    QString name;
    int clocks = 0;
    int minutes = 0;
    double commission = 0; // earned that day
    double reversed = 0;   // taken back that day by voids and refunds (negative)
};

struct DayFigures
{
    double storedSold = 0; // 会员充值 taken in
    int storedSoldLines = 0;
    double storedUsed = 0; // paid by 会员卡余额
    int storedUsedLines = 0;
    double storedBack = 0; // given back to cards by voids and refunds that day, whichever day the bill was
    int storedBackLines = 0;
    QList<DayVoid> voids;
    int onAccount = 0; // bills still 挂账 dated up to the day
    double onAccountDue = 0;
    QList<DayShift> shifts;
    QList<DayTech> techs;
};

DayFigures dayFigures(const QDate &day);
// What is still open on that day and would be locked unfinished: running clocks (by room) and bills dated that
// day that are not paid (待付款, 部分付款). Empty when nothing is.
QStringList dayCloseOpenWork(const QDate &day);
