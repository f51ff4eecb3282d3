#pragma once
// The member's page, read only: the header (name, phone, level, balance, points, status) and, a page at a time,
// newest first, the stored-value ledger, the bills with their lines, the times cards and the points ledger. Every
// read goes by the member's id through the rows' member link, whose index keeps it to the member's own rows.

#include <QList>
#include <QString>
#include <QStringList>

struct MemberSummary
{
    int id = 0;
    QString name, cardNo, phone, level, status;
    double balance = 0;
    double points = 0;
    bool found() const { return id > 0; }
};

MemberSummary memberSummary(int memberId);

enum class MemberTab
{
    Ledger, // 余额台账
    Bills,  // 消费记录
    Cards,  // 次卡
    Points  // 积分台账
};

// One page of a tab: its column captions, the rows' texts as shown and how many rows the tab has in all.
struct MemberRows
{
    QStringList columns;
    QList<QStringList> rows;
    int total = 0;
};

QString memberTabTitle(MemberTab tab);
MemberRows memberRows(int memberId, MemberTab tab, int offset, int limit);
