/*
 * Works out a month's pay and writes it to m_payroll, one row per earner, either as a draft or as
 * the confirmed month. preparePayroll and confirmMonth both run writeMonth and differ in the
 * status and log action they hand it. Within one transaction writeMonth gathers the earners, has
 * writeRow make or refresh each one's row from monthCommission, and logs the commission total. A
 * confirmation also adds the month to sys_month_lock, and a month that monthConfirmed reports is
 * refused before its rows are touched.
 */
#include "engine/bill/monthpay.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/commission.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const QString kFailed = QStringLiteral("工资核算失败");

// Somebody to be paid for the month. A staffId of 0 marks a bare name from the commission rows
// that no single staff record owns; such an earner has no base pay.
struct Earner
{
    int staffId = 0;
    QString name;
    double base = 0;
};

// Technicians on the books and anyone the month's commission rows name, once each.
QList<Earner> earners(const QString &month)
{
    QList<Earner> out;
    for (const QVariantList &r :
         boundRows(QStringLiteral(
                       "SELECT id, f_name, COALESCE(f_base_pay,0) FROM m_staff WHERE (COALESCE(f_status,'')='在职' "
                       "AND f_role LIKE '%技师%') OR id IN (SELECT f_staff_id FROM m_tech_comm WHERE f_date LIKE ?) "
                       "ORDER BY id"),
                   {month + QStringLiteral("-%")}))
        out << Earner{r.value(0).toInt(), r.value(1).toString(), r.value(2).toDouble()};
    // A name borne by exactly one member of staff is left out, because monthCommission adds those
    // rows to that person's own sum. Listed here as well, it would only make a second row with no
    // commission.
    for (const QVariantList &r :
         boundRows(QStringLiteral("SELECT DISTINCT f_name FROM m_tech_comm WHERE f_date LIKE ? AND f_staff_id IS NULL "
                                  "AND COALESCE(f_name,'')<>'' AND (SELECT COUNT(*) FROM m_staff s WHERE "
                                  "s.f_name=m_tech_comm.f_name)<>1 ORDER BY f_name"),
                   {month + QStringLiteral("-%")}))
        out << Earner{0, r.value(0).toString(), 0};
    return out;
}

// The earner's row of the month: made when missing, its figures written again, its deductions kept.
bool writeRow(const QString &month, const Earner &e, const QString &status)
{
    // Staff are found by id, so a changed name still leads to the same row; a bare name must also
    // have no staff id, which keeps it off the row of a member of staff with the same name.
    const double commission = monthCommission(month, e.staffId, e.name);
    const QString row = e.staffId > 0 ? QStringLiteral("f_staff_id=%1").arg(e.staffId)
                                      : QStringLiteral("f_staff_id IS NULL AND f_name=%1").arg(q(e.name));
    // countSql fetches an id here, not a count. Should the month hold several rows for one earner,
    // the oldest is the one kept up to date.
    const int id = countSql(
        QStringLiteral("SELECT id FROM m_payroll WHERE f_month=%1 AND %2 ORDER BY id LIMIT 1").arg(q(month), row));
    // A new row starts without deductions, so its actual pay is base plus commission. The update
    // below takes off what was typed since: base 3000, commission 450.50 and a deduction of 100
    // give 3350.50.
    if (id <= 0)
        return execBound(QStringLiteral("INSERT INTO m_payroll(f_month,f_name,f_staff_id,f_base,f_commission,f_deduct,"
                                        "f_actual,f_status,sys_ctime,sys_utime,sys_operator) VALUES(?,?,?,?,?,0,?,?,"
                                        "?,?,?)"),
                         {month, e.name, e.staffId > 0 ? QVariant(e.staffId) : QVariant(), toCents(e.base), commission,
                          toCents(e.base + commission), status, nowStr(), nowStr(), currentUserName()});
    // Base and commission bound as one figure: two bound values added have no type the server can pick.
    return execBound(QStringLiteral("UPDATE m_payroll SET f_base=?, f_commission=?, f_actual=ROUND(?-COALESCE("
                                    "f_deduct,0),2), f_status=?, sys_utime=? WHERE id=?"),
                     {toCents(e.base), commission, toCents(e.base + commission), status, nowStr(), id});
}

BillOutcome writeMonth(const QString &typed, const QString &status, const QString &action)
{
    // The padded form matters from here on: the month is compared as text with stored dates, and
    // "2026-1" would match none of January's.
    const QString month = monthText(typed);
    if (month.isEmpty())
        return BillOutcome::refused(QStringLiteral("请填写月份，格式如 2026-01"));
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    // Asked inside the transaction, so that the answer still holds when the rows are written.
    if (monthConfirmed(month))
        return BillOutcome::refused(QStringLiteral("%1 已确认，工资与提成不能再修改").arg(month));
    const QList<Earner> people = earners(month);
    if (people.isEmpty())
        return BillOutcome::refused(QStringLiteral("%1 没有技师或提成记录").arg(month));
    double total = 0;
    for (const Earner &e : people) {
        if (!writeRow(month, e, status))
            return BillOutcome::failed(failureMessage(kFailed));
        // Read from the same function as the row's own figure, so the logged total agrees with the
        // rows just written.
        total += monthCommission(month, e.staffId, e.name);
    }
    // The status text alone decides whether the month is locked. It must stay the same as the one
    // confirmMonth passes, or a confirmation would update the rows without locking them.
    const bool confirm = status == QStringLiteral("已核算");
    if (confirm && !execBound(QStringLiteral("INSERT INTO sys_month_lock(f_month,f_time,f_user) VALUES(?,?,?)"),
                              {month, nowStr(), currentUserName()}))
        return BillOutcome::failed(failureMessage(kFailed));
    if (!logAct(action, QStringLiteral("%1 技师 %2 人 提成合计 ¥%3")
                            .arg(month)
                            .arg(people.size())
                            .arg(toCents(total), 0, 'f', 2)) ||
        !txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(0, confirm
                                    ? QStringLiteral("%1 已确认，本月提成已锁定").arg(month)
                                    : QStringLiteral("已生成 %1 的工资核算（%2 人）").arg(month).arg(people.size()));
}

} // namespace

QString monthText(const QString &typed)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = pattern.match(typed.trimmed());
    if (!m.hasMatch())
        return QString();
    // The date check rejects what the pattern lets through: "2026-13" matches but is no month, so
    // it gives an empty text, while "2026-1" comes back as "2026-01".
    const QDate first(m.captured(1).toInt(), m.captured(2).toInt(), 1);
    return first.isValid() ? first.toString(QStringLiteral("yyyy-MM")) : QString();
}

double monthCommission(const QString &month, int staffId, const QString &name)
{
    // A row without a staff id is the member of staff's only when nobody else has the name; else it is the name's.
    const QString who =
        staffId > 0
            ? QStringLiteral("(f_staff_id=? OR (f_staff_id IS NULL AND f_name=? AND (SELECT COUNT(*) FROM m_staff s "
                             "WHERE s.f_name=m_tech_comm.f_name)=1))")
            : QStringLiteral("(f_staff_id IS NULL AND ?=0 AND f_name=? AND (SELECT COUNT(*) FROM m_staff s WHERE "
                             "s.f_name=m_tech_comm.f_name)<>1)");
    // Dates compare as text, so "-31" closes a shorter month too: "2026-02-28" sorts before
    // "2026-02-31". Both forms of the condition take the staff id and then the name, which is why
    // the second one tests ?=0; it lets one parameter list serve both.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT ROUND(COALESCE(SUM(f_commission),0),2) FROM m_tech_comm WHERE f_date>=? AND "
                                 "f_date<=? AND %1")
                      .arg(who),
                  {month + QStringLiteral("-01"), month + QStringLiteral("-31"), staffId, name});
    return rows.isEmpty() ? 0 : rows.first().value(0).toDouble();
}

BillOutcome preparePayroll(const QString &month)
{
    // Running it again before the month is confirmed is allowed: the figures are written anew and
    // the status goes back to 待核算.
    return writeMonth(month, QStringLiteral("待核算"), QStringLiteral("生成工资核算"));
}

BillOutcome confirmMonth(const QString &month)
{
    const Outcome admin = adminCheck(QStringLiteral("仅管理员可确认月份"));
    if (!admin.ok())
        return BillOutcome::refused(admin.text);
    return writeMonth(month, QStringLiteral("已核算"), QStringLiteral("确认月份"));
}
