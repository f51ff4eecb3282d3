#pragma once
// How a bill's member stands at the desk: the card's balance and status, and the times cards that could pay.

#include <QList>
#include <QString>

struct TimesCardView
{
    int id = 0;
    QString no, name, service, status, endDate;
    double left = 0;
    bool usable = false; // 有效, times left and not past its date
};

struct MemberStanding
{
    int memberId = 0; // 0: a walk-in, or a member not on file
    QString name, cardNo, level, status;
    double balance = 0;
    QList<TimesCardView> cards; // the member's times cards, usable ones first
    bool found() const { return memberId > 0; }
    bool cardUsable() const { return status == QStringLiteral("正常"); }
};

// The member a bill (orders row) names by id; empty for a walk-in.
MemberStanding memberStandingOfBill(int billId);
MemberStanding memberStanding(int memberId);
