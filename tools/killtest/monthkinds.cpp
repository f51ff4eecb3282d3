/*
 * Drives two endless workloads on one member, KM-1, and checks afterwards that stored totals agree
 * with the rows behind them. Both call startUp before setUp, which seeds the rows their queries
 * find by fixed names and adds none twice, so a killed run can be started again. runMonth sets the
 * clock itself and moves from month to month, while runTopUps mixes card sales with top-ups.
 * monthFaults and topUpFaults both begin with ledgerProblems and add what their own workload has
 * to keep.
 */
#include "killtest/monthkinds.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/bill.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/commission.h"
#include "engine/bill/ledgercheck.h"
#include "engine/bill/memberbalance.h"
#include "engine/bill/monthpay.h"
#include "engine/bill/points.h"
#include "engine/bill/sellcard.h"
#include "engine/bill/stock.h"

#include <QDate>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdio>

namespace {

int idOf(const QString &sql)
{
    return countSql(sql);
}

bool setUp()
{
    const auto once = [](const QString &table, const QString &where, const QString &columns, const QString &values) {
        // The insert selects its literal values only while no row matches the condition, so a
        // restart adds no second KM-1. The four texts go through one arg call, which fills all
        // markers in a single pass and leaves a percent sign inside a value alone.
        return execSql(QStringLiteral("INSERT INTO %1(%2) SELECT %3 WHERE NOT EXISTS(SELECT 1 FROM %1 WHERE %4)")
                           .arg(table, columns, values, where));
    };
    // The member starts with balance 0 and points 0, in step with an empty ledger; topUpFaults
    // depends on this when it compares f_balance with the plain sum of the log. The chain stops at
    // the first step that fails, and the caller then returns 1.
    return once(QStringLiteral("m_services"), QStringLiteral("f_service='钟点足疗'"),
                QStringLiteral("f_service,f_price,f_duration,f_ctype"), QStringLiteral("'钟点足疗',100,60,'推拿'")) &&
           once(QStringLiteral("m_staff"), QStringLiteral("f_name='钟技师'"),
                QStringLiteral("f_job_no,f_name,f_role,f_status,f_base_pay"),
                QStringLiteral("'KT-1','钟技师','技师','在职',3000")) &&
           once(QStringLiteral("m_customers"), QStringLiteral("f_card_no='KM-1'"),
                QStringLiteral("f_card_no,f_name,f_phone,f_balance,f_points,f_status"),
                QStringLiteral("'KM-1','月末会员','13900009999',0,0,'正常'")) &&
           once(QStringLiteral("m_commission_rule"), QStringLiteral("f_name='月末规则'"),
                QStringLiteral("f_name,f_ctype,f_rate,f_fixed,f_status"),
                QStringLiteral("'月末规则','项目服务提成',10,5,'启用'")) &&
           once(QStringLiteral("m_commission_rule"), QStringLiteral("f_name='月末产品规则'"),
                QStringLiteral("f_name,f_ctype,f_rate,f_status"),
                QStringLiteral("'月末产品规则','产品销售提成',5,'启用'")) &&
           // Points stay valid a month, so that the campaign's months expire some.
           setCfg(QStringLiteral("points_valid_months"), QStringLiteral("1"));
}

// The campaign's month: the first one from 2031-01 that is not confirmed, so each start goes on where it was.
QDate campaignMonth()
{
    QDate month(2031, 1, 1);
    // With 2031-01 and 2031-02 confirmed this stops at 2031-03-01. The day stays 1, the base for
    // runMonth's day offsets.
    while (monthConfirmed(month.toString(QStringLiteral("yyyy-MM"))))
        month = month.addMonths(1);
    return month;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Opens a bill of one service and 1 to 3 units of a product and leaves the payment to the caller;
// the result is 0 when openBill refuses.
int openVisit(int product, QRandomGenerator &random)
{
    LineInput foot;
    foot.serviceId = idOf(QStringLiteral("SELECT id FROM m_services WHERE f_service='钟点足疗'"));
    foot.tech = QStringLiteral("钟技师");
    foot.clockType = random.bounded(2) ? QStringLiteral("点钟") : QStringLiteral("轮钟");
    LineInput oil;
    oil.kind = LineKind::Product;
    oil.productId = product;
    oil.qty = 1 + random.bounded(3);
    oil.tech = QStringLiteral("钟技师");
    OpenBillInput in;
    in.member = QStringLiteral("月末会员");
    in.memberId = idOf(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='KM-1'"));
    // The product has to stay second: runMonth's partial refund takes the line at index 1.
    in.lines = {foot, oil};
    const BillOutcome o = openBill(in);
    return o.ok() ? o.id : 0;
}

} // namespace

int runMonth(const QString &folder, const std::function<bool(const QString &)> &startUp)
{
    if (!startUp(folder) || !setUp())
        return 1;
    const int product = idOf(QStringLiteral("SELECT MIN(id) FROM m_products"));
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    QDate month = campaignMonth();
    for (int round = 0;; ++round) {
        // Rounds walk through days 1 to 25, which exist in every month, and through minutes from
        // 10:00 to 18:19, so the time never spills into another day or month. Round 30 is the 6th
        // at 10:30.
        setNowForTests(QDateTime(month.addDays(round % 25), QTime(10, 0).addSecs(60 * (round % 500))));
        // Of ten equal draws, five check out, two reverse and one counts stock. Draw 8 expires
        // points on odd rounds; on even ones it joins draw 9 in confirming the month, which waits
        // until round 13, so before that such a draw does nothing.
        const int pick = random.bounded(10);
        if (pick < 5) {
            const int bill = openVisit(product, random);
            PayInput in;
            in.billId = bill;
            in.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
            say(QStringLiteral("checkout %1 %2").arg(bill).arg(payBill(in).outcome.ok()));
        } else if (pick < 7) {
            // The query has no date limit, so a bill of an already confirmed month can be picked
            // too, which puts monthFaults' comparison of pay and commission to the test.
            const int bill =
                idOf(QStringLiteral("SELECT id FROM m_orders WHERE f_status='已结账' AND f_member_id=(SELECT "
                                    "id FROM m_customers WHERE f_card_no='KM-1') ORDER BY random() LIMIT 1"));
            // Half the reversals void the whole bill, the others refund only its second line, the
            // product. value(1) yields a default line when there is none, where at(1) would be out
            // of range.
            const BillOutcome o =
                random.bounded(2) ? voidBill(bill, QStringLiteral("kill test"))
                                  : refundBill(bill, QStringLiteral("kill test"), {loadBill(bill).lines.value(1).id});
            say(QStringLiteral("reverse %1 %2").arg(bill).arg(o.ok()));
        } else if (pick < 8) {
            execBound(QStringLiteral("INSERT INTO m_stock_check(f_no,f_product,f_product_id,f_real_qty,f_status) "
                                     "VALUES(?,'',?,?,'已盘点')"),
                      {QStringLiteral("PDK%1-%2").arg(month.toString(QStringLiteral("yyMM"))).arg(round), product,
                       200 + random.bounded(100)});
            // The count just inserted is found as the highest id, which holds while nothing else
            // writes to the table between the two statements.
            say(QStringLiteral("count %1")
                    .arg(applyStockCount(idOf(QStringLiteral("SELECT MAX(id) FROM m_stock_check"))).ok()));
        } else if (pick < 9 && round % 2 == 1) {
            const BillOutcome o = expirePoints();
            say(QStringLiteral("expire %1 %2").arg(o.ok()).arg(o.id));
        } else if (round > 12) {
            const QString m = month.toString(QStringLiteral("yyyy-MM"));
            // The payroll is prepared first, and a failure there skips the confirmation; the month
            // then stays and a later draw tries again.
            const bool done = preparePayroll(m).ok() && confirmMonth(m).ok();
            say(QStringLiteral("confirm %1 %2").arg(m).arg(done));
            if (done) {
                month = month.addMonths(1);
                // The loop's increment turns this into round 1, so the new month opens on its 2nd
                // at 10:01 and runs at least twelve rounds before it can be confirmed.
                round = 0;
            }
        }
    }
}

QStringList monthFaults(QString *detail)
{
    QStringList faults = ledgerProblems();
    // The start ran the expiry up to today: another run finds nothing more.
    const int expired = countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_kind='过期'"));
    // This check writes: it runs the expiry once more and compares the row count with the one
    // taken before. A failed run is reported under the same text as a second expiry.
    if (!expirePoints().ok() ||
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_kind='过期'")) != expired)
        faults << QStringLiteral("points expired twice");
    // A confirmed month's pay rows hold what its commission rows come to, whatever happened after.
    for (const QJsonObject &m : queryRows(QStringLiteral("SELECT f_month FROM sys_month_lock ORDER BY f_month"))) {
        const QString month = m.value(QStringLiteral("f_month")).toString();
        const double paid = toNum(scalar(QStringLiteral("SELECT COALESCE(SUM(f_commission),0) FROM m_payroll WHERE "
                                                        "f_month=%1 AND f_status='已核算'")
                                             .arg(q(month))));
        const double rows = toNum(scalar(QStringLiteral("SELECT COALESCE(SUM(f_commission),0) FROM m_tech_comm WHERE "
                                                        "substr(f_date,1,7)=%1")
                                             .arg(q(month))));
        // The sums are doubles, so half a cent is allowed for rounding; a real difference in cents
        // is at least 0.01.
        if (std::abs(paid - rows) > 0.005)
            faults << QStringLiteral("month %1 paid %2, rows %3").arg(month).arg(paid).arg(rows);
    }
    *detail = QStringLiteral("%1 bills, %2 stock rows, %3 points rows (%6 expiries), %4 commission rows, %5 months "
                             "confirmed")
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_member_id=(SELECT id FROM "
                                               "m_customers WHERE f_card_no='KM-1')")))
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger")))
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_points_log")))
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm")))
                  .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_month_lock")))
                  .arg(expired);
    return faults;
}

int runTopUps(const QString &folder, const std::function<bool(const QString &)> &startUp)
{
    // The rule's threshold of 500 is repeated in the amounts drawn below (500 to 999, or 1 to 499)
    // and in the query of topUpFaults, so the three must change together.
    if (!startUp(folder) || !setUp() ||
        !execSql(QStringLiteral("INSERT INTO m_recharge_rule(f_name,f_rtype,f_reward,f_amount,f_status) SELECT "
                                "'崩溃充值赠送','充值赠送','赠送储值50元',500,'启用' WHERE NOT EXISTS(SELECT 1 FROM "
                                "m_recharge_rule WHERE f_name='崩溃充值赠送')")))
        return 1;
    const int member = idOf(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='KM-1'"));
    QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
    for (;;) {
        if (random.bounded(3) == 0) {
            // The card's name carries its price, so the check sees that its money lines add up to it.
            const int price = 100 + int(random.bounded(900));
            // The price runs from 100 to 999 and the count from 1 to 20. The price in the name
            // must equal the one passed, as topUpFaults parses it back.
            const CardSale sale{member,
                                QStringLiteral("崩溃次卡/%1").arg(price),
                                0,
                                1 + int(random.bounded(20)),
                                double(price),
                                QStringLiteral("微信"),
                                QDate()};
            // A third split over two pay types, a line each, a third partly paid from the balance.
            const int how = int(random.bounded(3));
            // The parts must add up to the price: 250 becomes 220 and 30. With prices from 100 up,
            // the larger part is at least 70.
            const CardSaleParts split =
                how == 0 ? CardSaleParts{{QStringLiteral("微信"), price - 30.0}, {QStringLiteral("现金"), 30.0}}
                : how == 1 ? CardSaleParts{{QStringLiteral("会员卡余额"), 30.0}, {QStringLiteral("微信"), price - 30.0}}
                           : CardSaleParts();
            say(QStringLiteral("card %1").arg(sellTimesCard(sale, split).ok()));
            continue;
        }
        // Half of them reach the bonus rule.
        const double amount = random.bounded(2) ? 500 + random.bounded(500) : 1 + random.bounded(499);
        say(QStringLiteral("topup %1 %2").arg(amount).arg(topUpBalance(member, amount, QStringLiteral("现金")).ok()));
    }
}

QStringList topUpFaults(QString *detail)
{
    QStringList faults = ledgerProblems();
    const QString member = QStringLiteral("(SELECT id FROM m_customers WHERE f_card_no='KM-1')");
    const int reaching = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='充值' AND f_amount>=500 AND f_member_id=%1")
            .arg(member));
    const int bonuses = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='充值赠送' AND f_member_id=%1").arg(member));
    const int lines = countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item='会员充值' AND "
                                              "f_member_id=%1")
                                   .arg(member));
    const int topUps = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='充值' AND f_member_id=%1").arg(member));
    // A card sold is whole: its count, nothing used, and its money lines adding up to its price.
    const int cards =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE f_card_name LIKE '崩溃次卡/%'"));
    // The prefix 崩溃次卡/ is five characters and SQL's substr counts from 1, so the price starts at
    // 6: 250 from 崩溃次卡/250. A card without money lines sums to 0 and so is not whole.
    const int whole = countSql(
        QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card t WHERE f_card_name LIKE '崩溃次卡/%' AND f_total>0 AND "
                       "f_used=0 AND f_left=f_total AND ABS(COALESCE((SELECT SUM(c.f_amount) FROM m_cashflow c WHERE "
                       "c.f_card_id=t.id AND c.f_item='售卡'),0)-CAST(substr(t.f_card_name,6) AS REAL))<0.005"));
    const int strayLines = countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item='售卡' AND "
                                                   "f_card_id NOT IN (SELECT id FROM m_fx_times_card)"));
    // This takes every card sale in the log, while cards takes only the campaign's names, so the
    // two agree only in a database where nothing else sold cards.
    const int cardLogs = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='售卡'"));
    if (cards != whole || strayLines != 0 || cardLogs != cards)
        faults << QStringLiteral("%1 cards sold, %2 whole, %3 lines without a card, %4 logged")
                      .arg(cards)
                      .arg(whole)
                      .arg(strayLines)
                      .arg(cardLogs);
    // The member's balance is its ledger, whatever paid for the cards.
    const double balance = toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(member)));
    const double ledger = toNum(scalar(
        QStringLiteral("SELECT COALESCE(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member_id=%1").arg(member)));
    if (std::abs(balance - ledger) > 0.005)
        faults << QStringLiteral("balance %1, ledger %2").arg(balance).arg(ledger);
    // Each bonus of the campaign's member names that member's top-up row.
    const int unlinked =
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log b WHERE f_kind='充值赠送' AND "
                                "f_member_id=%1 AND NOT EXISTS(SELECT 1 FROM m_fx_balance_log t WHERE "
                                "t.id=b.f_top_up_id AND t.f_kind='充值' AND t.f_member_id=b.f_member_id)")
                     .arg(member));
    // The link and the counts catch different cases: a bonus without its top-up shows here, a
    // top-up with no bonus, or with two, shows in the comparison below.
    if (unlinked != 0)
        faults << QStringLiteral("%1 bonuses naming no top-up").arg(unlinked);
    if (reaching != bonuses)
        faults << QStringLiteral("%1 top-ups reached the rule, %2 bonuses").arg(reaching).arg(bonuses);
    if (lines != topUps)
        faults << QStringLiteral("%1 top-ups, %2 money lines").arg(topUps).arg(lines);
    *detail = QStringLiteral("%1 cards sold, %2 top-ups, %3 bonuses, balance %4")
                  .arg(cards)
                  .arg(topUps)
                  .arg(bonuses)
                  .arg(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(member)));
    return faults;
}
