#pragma once
// The desk's list of bills still to be paid: today's, older ones whose clocks still run or whose room waits on them.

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

// 待付款 and 部分付款 bills of today, with running clocks, or among `alsoIds` (the bills the board's rooms still
// wait on), oldest first.
QList<OpenBillRow> openBillsOfDay(const QList<int> &alsoIds = {});
