/*
 * Gathers one day's figures for the day-end sheet and lists what is still unfinished on it.
 * dayFigures takes the stored-value sums from computeTakings, as the day close does for its
 * totals, and fills the rest from the logs, orders, cash flow, handovers, clocks and commissions.
 * dayCloseOpenWork stands apart and returns finished sentences to show to the user. Days are
 * compared as yyyy-MM-dd text, with timestamps cut to their first ten characters.
 */
#include "engine/desk/dayreport.h"

#include "engine/base/sql.h"
#include "engine/desk/handover.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

// QJsonValue gives 0 for a missing key, for null and also for a number held as text, so the
// queries have to return real numbers.
double num(const QJsonObject &row, const QString &key)
{
    return row.value(key).toDouble();
}

// "2024-05-01 13:20:00" gives "13:20"; a stamp without a time gives an empty text.
QString clockText(const QString &stamp)
{
    return stamp.mid(11, 5);
}

// Voids and refunds of the day as the bill operations logged them: "<bill> <what> 原因：<reason>".
QList<DayVoid> dayVoids(const QString &d)
{
    QList<DayVoid> voids;
    const QString marker = QStringLiteral(" 原因：");
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT f_action AS v_act, f_detail AS v_detail FROM sys_logs WHERE f_action IN "
                                  "('单据作废','单据退款') AND substr(f_time,1,10)=%1 ORDER BY id")
                       .arg(q(d)))) {
        const QString detail = S(row.value(QStringLiteral("v_detail")));
        // Searched from the end, so an earlier marker stays in the bill's part. Without a marker
        // the whole detail goes to what, and the reason stays empty.
        const int at = detail.lastIndexOf(marker);
        DayVoid v;
        v.action = S(row.value(QStringLiteral("v_act")));
        v.what = at < 0 ? detail : detail.left(at);
        v.reason = at < 0 ? QString() : detail.mid(at + marker.size());
        // The log names the bill after its table's caption: the sheet needs only what follows.
        const int bill = v.what.indexOf(QStringLiteral("收银单 "));
        // The caption and its space are four characters: "收银单 A12 退款" becomes "A12 退款". Anything
        // in front of the caption is dropped too.
        if (bill >= 0)
            v.what = v.what.mid(bill + 4);
        voids.append(v);
    }
    return voids;
}

// Joins two queries by technician name. Those with finished clocks come first; a name that has
// commission rows alone is appended after them with zero clocks.
QList<DayTech> dayTechs(const QString &d)
{
    QList<DayTech> techs;
    // The reference holds until the next append, which may move the list's storage, so each pass
    // below asks for its own.
    const auto find = [&techs](const QString &name) -> DayTech & {
        for (DayTech &t : techs) {
            if (t.name == name)
                return t;
        }
        techs.append(DayTech{name, 0, 0, 0, 0});
        return techs.last();
    };
    // Each finished clock with minutes counts as one, whatever its length: rows of 60, 60 and 30
    // minutes make 3 clocks and 150 minutes.
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_tech AS v_tech, COUNT(*) AS v_cnt, COALESCE(SUM(f_minutes),0) AS v_min FROM "
                            "m_clock_log WHERE f_date=%1 AND f_state='已下钟' AND COALESCE(f_minutes,0)>0 GROUP BY "
                            "f_tech ORDER BY f_tech")
                 .arg(q(d)))) {
        DayTech &t = find(S(row.value(QStringLiteral("v_tech"))));
        t.clocks = int(num(row, QStringLiteral("v_cnt")));
        t.minutes = int(num(row, QStringLiteral("v_min")));
    }
    // A reversal row (a void or refund taking back what a line earned) is negative: kept apart from what the work
    // earned, so that it reads as a reversal.
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_name AS v_tech, COALESCE(SUM(CASE WHEN f_commission>0 THEN f_commission END),0) "
                            "AS v_sum, COALESCE(SUM(CASE WHEN f_commission<0 THEN f_commission END),0) AS v_back "
                            "FROM m_tech_comm WHERE f_date=%1 GROUP BY f_name ORDER BY f_name")
                 .arg(q(d)))) {
        // Rows of 30, 20 and -20 give 50 earned and -20 reversed. The COALESCE gives 0 to a
        // technician whose rows all have the same sign on the other side.
        DayTech &t = find(S(row.value(QStringLiteral("v_tech"))));
        t.commission = toCents(num(row, QStringLiteral("v_sum")));
        t.reversed = toCents(num(row, QStringLiteral("v_back")));
    }
    return techs;
}

} // namespace

DayFigures dayFigures(const QDate &day)
{
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    const Takings t = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
    DayFigures f;
    f.storedSold = t.topUpAmount;
    f.storedSoldLines = t.topUps;
    // Use of cards is found by the pay type's text; on a day without that type the four figures
    // stay zero.
    for (const PayTotal &p : t.byPayType) {
        if (p.payType == QStringLiteral("会员卡余额")) {
            f.storedUsed = toCents(p.amount);
            f.storedUsedLines = p.lines;
            f.storedBack = toCents(p.back);
            f.storedBackLines = p.backLines;
        }
    }
    f.voids = dayVoids(d);
    // On account: the bill's worth less what its lines took in (a part paid before it went on account).
    const QList<QJsonObject> due = queryRows(
        QStringLiteral("SELECT COUNT(*) AS v_cnt, COALESCE(SUM(o.f_amount - COALESCE((SELECT SUM(CASE c.f_type WHEN "
                       "'收入' THEN c.f_amount WHEN '支出' THEN -c.f_amount ELSE 0 END) FROM m_cashflow c WHERE "
                       "c.f_order_id=o.id),0)),0) AS v_due FROM m_orders o WHERE o.f_status='挂账' AND o.f_date<=%1")
            .arg(q(d)));
    // A bill of 300 with one income line of 100 adds 200; one without cash-flow lines adds its
    // full 300. The status is read as it is now, so a later print of the same day leaves out bills
    // settled since.
    if (!due.isEmpty()) {
        f.onAccount = int(num(due.first(), QStringLiteral("v_cnt")));
        f.onAccountDue = toCents(num(due.first(), QStringLiteral("v_due")));
    }
    // Chosen by the day the shift ended, as in closeDay, so the rows listed are those whose
    // differences the close adds up.
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_user AS v_user, f_from AS v_from, f_to AS v_to, COALESCE(f_diff,0) AS v_diff "
                            "FROM sys_handover WHERE substr(f_to,1,10)=%1 ORDER BY id")
                 .arg(q(d))))
        f.shifts.append(
            DayShift{S(row.value(QStringLiteral("v_user"))), clockText(S(row.value(QStringLiteral("v_from")))),
                     clockText(S(row.value(QStringLiteral("v_to")))), toCents(num(row, QStringLiteral("v_diff")))});
    f.techs = dayTechs(d);
    return f;
}

// closeDay does not call this, so open work does not stop a close by itself; the caller has to ask
// beforehand.
QStringList dayCloseOpenWork(const QDate &day)
{
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    QStringList open;
    // Clocks still running from earlier days are included, and f_date stands in where a start time
    // is missing. DISTINCT names a room once even if several clocks run in it.
    const QList<QJsonObject> rooms =
        queryRows(QStringLiteral("SELECT DISTINCT f_room AS v_room FROM m_clock_log WHERE f_state='进行中' AND "
                                 "substr(COALESCE(f_start_at,f_date),1,10)<=%1 ORDER BY f_room")
                      .arg(q(d)));
    QStringList names;
    for (const QJsonObject &row : rooms)
        names.append(S(row.value(QStringLiteral("v_room"))));
    if (!names.isEmpty())
        open.append(QStringLiteral("仍在服务的包间 %1 间：%2").arg(names.size()).arg(names.join(QStringLiteral("、"))));
    QStringList bills;
    // Unlike the clocks, bills are taken from this date alone, and those on account are not listed
    // because their status is a different one.
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_no AS v_no FROM m_orders WHERE f_date=%1 AND f_status IN ('待付款','部分付款') "
                            "ORDER BY id")
                 .arg(q(d))))
        bills.append(S(row.value(QStringLiteral("v_no"))));
    if (!bills.isEmpty())
        open.append(QStringLiteral("未结账的单据 %1 单：%2").arg(bills.size()).arg(bills.join(QStringLiteral("、"))));
    return open;
}
