/*
 * Runs bills, or batches of orders to migrate, through the engine in loops that end only when a
 * step fails or the process is killed, and lists what is broken afterwards. The bill loop opens a
 * bill, reads back the amount due, settles it in one of four randomly chosen ways and prints its
 * id. The migration loop commits orders that have no lines, lets the migration give them lines and
 * prints the round. The check works from the database alone, so it can run in a later process.
 */
#include "killtest/billkill.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/bill.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/datafile/billmigration.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed line by line because stdout into a pipe or file is buffered in blocks, and a kill
    // would lose the lines still held there.
    std::fflush(stdout);
}

int firstId(const QString &sql)
{
    return countSql(sql);
}

// The member and catalogue the rounds use: the demo's first member with money on the card.
int roundMember()
{
    return firstId(QStringLiteral("SELECT MIN(id) FROM m_customers WHERE f_status='正常'"));
}

LineInput serviceLine(int serviceId)
{
    LineInput l;
    l.serviceId = serviceId;
    return l;
}

LineInput productLine(int productId, double qty)
{
    LineInput l;
    l.kind = LineKind::Product;
    l.productId = productId;
    l.qty = qty;
    return l;
}

// Takes the three lowest service ids and the three lowest product ids, so a shorter catalogue
// gives fewer than six lines. Returns 0 when the bill is refused, which ends the loop of rounds.
int sixLineBill(int member)
{
    const QList<QVariantList> services = boundRows(QStringLiteral("SELECT id FROM m_services ORDER BY id LIMIT 3"), {});
    const QList<QVariantList> products = boundRows(QStringLiteral("SELECT id FROM m_products ORDER BY id LIMIT 3"), {});
    OpenBillInput in;
    in.member = scalar(QStringLiteral("SELECT f_name FROM m_customers WHERE id=%1").arg(member));
    in.memberId = member;
    for (const QVariantList &s : services)
        in.lines << serviceLine(s.value(0).toInt());
    for (const QVariantList &p : products)
        in.lines << productLine(p.value(0).toInt(), 2);
    const BillOutcome o = openBill(in);
    return o.ok() ? o.id : 0;
}

} // namespace

int runBillRounds()
{
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const int member = roundMember();
    // Round after round sells the demo's few products: the shop lets stock go below zero rather than stop.
    setCfg(QStringLiteral("stock_negative"), QStringLiteral("1"));
    for (int round = 0;; ++round) {
        // Rounds 0, 5, 10 and so on put 2000 on the card, since three of the four ways below draw
        // a third of the bill from it.
        if (round % 5 == 0)
            topUpBalance(member, 2000, QStringLiteral("微信"));
        const int bill = sixLineBill(member);
        if (bill == 0)
            return 1;
        const double due = loadBill(bill).header.due();
        const double card = toCents(due / 3);
        const double wechat = toCents(due / 4);
        // Cash takes what the two rounded parts leave, so the three add up to the bill: 100 due
        // gives 33.33 by card, 25 by 微信 and 41.67 in cash.
        const double cash = toCents(due - card - wechat);
        switch (random.bounded(4)) {
        case 0: // split payment, then sometimes a refund of one line
            // The cash handed over is 50 more than the cash share, so this payment also has change
            // to give.
            payBill(PayInput{bill,
                             {Payment{QStringLiteral("会员卡余额"), card, 0},
                              Payment{QStringLiteral("微信"), wechat, 0}, Payment{QStringLiteral("现金"), cash, 0}},
                             cash + 50,
                             false});
            // About half of these bills get the refund. The bill is loaded again to find the
            // line's id, and at(1) needs a bill of at least two lines.
            if (random.bounded(2) == 0)
                refundBill(bill, QStringLiteral("退一项"), {loadBill(bill).lines.at(1).id});
            break;
        case 1: // part payment, then the rest
            // The true lets this payment leave part of the bill open; the next call brings the
            // remainder, 66.67 of 100.
            payBill(PayInput{bill, {Payment{QStringLiteral("会员卡余额"), card, 0}}, 0, true});
            payBill(PayInput{bill, {Payment{QStringLiteral("现金"), toCents(due - card), 0}}, 0, false});
            break;
        case 2: // paid, then voided
            payBill(PayInput{bill,
                             {Payment{QStringLiteral("会员卡余额"), card, 0},
                              Payment{QStringLiteral("支付宝"), toCents(due - card), 0}},
                             0,
                             false});
            voidBill(bill, QStringLiteral("作废重开"));
            break;
        default: // part on account
            payBill(PayInput{
                bill,
                {Payment{QStringLiteral("微信"), wechat, 0}, Payment{QStringLiteral("挂账"), toCents(due - wechat), 0}},
                0,
                false});
            break;
        }
        say(QStringLiteral("bill %1").arg(bill));
    }
}

int runBillMigrations()
{
    // Numbers of a batch are its own, whichever runs came before.
    const quint32 run = QRandomGenerator::global()->generate();
    for (int round = 0;; ++round) {
        // A batch written the way an older version wrote orders: no lines.
        if (!DB().transaction())
            return 1;
        QSqlQuery insert(DB());
        insert.prepare(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_status,f_service,f_price,"
                                      "f_qty,f_tech,f_remark) VALUES(?,date('now'),'迁移客',?,'待付款','足疗',?,1,"
                                      "'王海峰',?)"));
        // All 20000 inserts share one transaction, so a kill before the commit leaves none of the
        // batch.
        for (int i = 0; i < 20000; ++i) {
            insert.addBindValue(QStringLiteral("KM%1-%2-%3").arg(run).arg(round).arg(i));
            // Bound twice, for f_amount and f_price, which agree because f_qty is 1. The values
            // run from 88 to 137 and start again every 50 orders.
            insert.addBindValue(88 + i % 50);
            insert.addBindValue(88 + i % 50);
            insert.addBindValue(QStringLiteral("batch %1").arg(round));
            if (!insert.exec())
                return 1;
        }
        // The pattern matches the orders of earlier rounds and runs too, so they lose their lines
        // and are migrated again along with the new batch.
        execSql(QStringLiteral("DELETE FROM m_order_lines WHERE f_order_id IN (SELECT id FROM m_orders WHERE f_no LIKE "
                               "'KM%')"));
        if (!DB().commit())
            return 1;
        if (!migrateOrdersToBills())
            return 1;
        say(QStringLiteral("migrated %1").arg(round));
    }
}

QStringList billKillFaults(bool migration)
{
    QStringList faults = billFaults();
    if (!migration)
        return faults;
    // The start-up that check ran migrated whatever was left: every order has exactly one line or more from a bill.
    if (ordersWithoutLines() != 0)
        faults << QStringLiteral("orders without lines after start-up: %1").arg(ordersWithoutLines());
    // The join yields only orders that have a line, so this finds those with two or more; orders
    // with none are counted by the test above.
    const int doubled =
        countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_order_id FROM m_order_lines l JOIN m_orders "
                                "o ON o.id=l.f_order_id WHERE o.f_no LIKE 'KM%' GROUP BY f_order_id "
                                "HAVING COUNT(*)<>1) x"));
    if (doubled > 0)
        faults << QStringLiteral("migrated orders without exactly one line: %1").arg(doubled);
    return faults;
}
