#pragma once
// 售卡: a times card or treatment package sold from the member. The money comes in with its cash-flow lines (item
// 售卡, linked to the card and the member, one per pay type, the stored value's part with its ledger row) and the card
// gets its service, count and validity, in one transaction with the log entry.

#include "engine/bill/billtypes.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

struct CardSale
{
    int memberId = 0;
    QString name;      // 卡项名称
    int serviceId = 0; // the service it pays; 0: any
    int count = 0;     // times
    double price = 0;  // what the member pays (0: a gift card, administrators only)
    QString payType;   // a money pay type or 会员卡余额
    QDate validUntil;  // invalid: no end
};

// A split payment: pay types of cardSalePayTypes(), each once, together the price.
using CardSaleParts = QList<QPair<QString, double>>;

// parts empty: the whole price by sale.payType.
BillOutcome sellTimesCard(const CardSale &sale, const CardSaleParts &parts = CardSaleParts());

// The sale as the desk typed it: the count a whole number, the price and the parts digits with at most two
// decimals (no thousands separators); a part left blank is no part.
struct CardSaleText
{
    int memberId = 0;
    QString name;
    int serviceId = 0;
    QString count;
    QString price;
    QDate validUntil;
    QList<QPair<QString, QString>> parts; // pay type, amount typed
};

BillOutcome sellTypedCard(const CardSaleText &typed);
// Before anything is asked: why this member can be sold no card now, empty when one can.
QString cardSalePrecheck(int memberId);
// The pay types a card is paid by: money, and last the member's stored value (会员卡余额: the balance lowered with
// its 消费 ledger row naming the card, refused above the balance); never 挂账 or 次卡.
QStringList cardSalePayTypes();

// The price list's services a card may be sold for, in the list's order.
struct CardService
{
    int id = 0;
    QString name, category;
    double price = 0;
};
QList<CardService> cardSaleServices();
