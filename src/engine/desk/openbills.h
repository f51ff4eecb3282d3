#pragma once
// The desk's list of bills still to be paid: today's, and older ones whose clocks still run.

#include <QList>
#include <QString>

struct OpenBillRow
{
    int id = 0;
    QString no, room, member, status;
    double amount = 0;
    double paid = 0; // money taken so far (part payments)
    double due() const;
};

// 待付款 and 部分付款 bills, oldest first.
QList<OpenBillRow> openBillsOfDay();
