#pragma once
// 售卡: a times card or treatment package sold from the member. The money comes in with its cash-flow line (item 售卡,
// linked to the card and the member) and the card gets its service, count and validity, in one transaction with the
// log entry.

#include "engine/bill/billtypes.h"

#include <QDate>
#include <QString>

struct CardSale
{
    int memberId = 0;
    QString name;      // 卡项名称
    int serviceId = 0; // the service it pays; 0: any
    int count = 0;     // times
    double price = 0;  // what the member pays (0 allowed: a gift card)
    QString payType;   // a money pay type
    QDate validUntil;  // invalid: no end
};

BillOutcome sellTimesCard(const CardSale &sale);
