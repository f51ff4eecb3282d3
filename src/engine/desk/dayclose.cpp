/*
 * Closes and reopens days in the database and builds the printed day-end sheet.
 * installSettleTables creates the closed-day and handover tables, then triggers that look up
 * sys_dayclose, so that one row there decides whether a day's locked records accept writes.
 * closeDay reads the takings and the handover differences, writes the summary row and then sets
 * the closed flag, all in one transaction; reopenDay clears the flag again and stores the reason.
 * dayEndSheet works out its figures anew at each call, for open and closed days alike.
 */
#include "engine/desk/dayclose.h"

#include "engine/schema/daylock.h"

#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/points.h"
#include "engine/desk/dayreport.h"
#include "engine/desk/handover.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <cmath>

namespace {

// Days are stored and compared as this ten-character text, which is why timestamps are cut with
// substr(...,1,10) before they are matched with it.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// The minus sign follows the currency sign: -5 gives "¥-5.00".
QString yuanSign(double x)
{
    return QStringLiteral("¥") + QString::number(x, 'f', 2);
}

// The sheet's sections after the takings: a heading item, then its rows.
void appendDaySections(Receipt &r, const DayFigures &f)
{
    // A heading is an item with just its first cell filled, so headings and rows share one list
    // and the order of the calls below is the order on the sheet.
    const auto section = [&r](const QString &title) { r.items.append({QStringLiteral("【%1】").arg(title), {}, {}}); };
    section(QStringLiteral("储值"));
    r.items.append(
        {QStringLiteral("储值售出"), QStringLiteral("%1 笔").arg(f.storedSoldLines), yuanSign(f.storedSold)});
    r.items.append(
        {QStringLiteral("储值消费"), QStringLiteral("%1 笔").arg(f.storedUsedLines), yuanSign(f.storedUsed)});
    // Sold and used always get a row, even at zero; this one appears just when something went back
    // to a card.
    if (f.storedBackLines > 0)
        r.items.append(
            {QStringLiteral("储值退回"), QStringLiteral("%1 笔").arg(f.storedBackLines), yuanSign(f.storedBack)});
    // What the cards gained over the day: 1000 sold, 300 used and 50 given back make 750.
    r.items.append({QStringLiteral("售出减消费"), {}, yuanSign(toCents(f.storedSold - f.storedUsed + f.storedBack))});
    section(QStringLiteral("作废与退款"));
    if (f.voids.isEmpty())
        r.items.append({QStringLiteral("无"), {}, {}});
    for (const DayVoid &v : f.voids)
        r.items.append({v.action + QLatin1Char(' ') + v.what, QStringLiteral("原因：") + v.reason, {}});
    section(QStringLiteral("挂账"));
    r.items.append({QStringLiteral("挂账未收"), QStringLiteral("%1 单").arg(f.onAccount), yuanSign(f.onAccountDue)});
    section(QStringLiteral("交班差异"));
    if (f.shifts.isEmpty())
        r.items.append({QStringLiteral("无交班"), {}, {}});
    for (const DayShift &s : f.shifts)
        r.items.append({s.cashier, QStringLiteral("%1-%2").arg(s.from, s.to), yuanSign(s.difference)});
    section(QStringLiteral("技师钟数与提成"));
    if (f.techs.isEmpty())
        r.items.append({QStringLiteral("无"), {}, {}});
    for (const DayTech &t : f.techs) {
        // The work row is left out just for a technician who has a reversal and nothing else that
        // day. The test for reversed == 0 keeps a row for somebody whose figures are all zero, so
        // nobody in the list vanishes from the sheet.
        if (t.clocks > 0 || t.minutes > 0 || t.commission != 0 || t.reversed == 0)
            r.items.append(
                {t.name, QStringLiteral("%1 钟 %2 分钟").arg(t.clocks).arg(t.minutes), yuanSign(t.commission)});
        // The amount is negative and stays a row of its own: 50 earned and 20 taken back print as
        // "¥50.00" and "¥-20.00", not as 30.
        if (t.reversed != 0)
            r.items.append({t.name, QStringLiteral("提成冲回"), yuanSign(t.reversed)});
    }
}

} // namespace

// Can run again on an existing database: tables are created when absent, columns are added when
// not yet listed, and triggers are dropped and built anew. The trigger text is fixed from the
// module definitions at this moment, so a changed lock field takes effect after the next run.
void installSettleTables()
{
    // The primary key allows one row per day, which the ON CONFLICT clause in closeDay needs. A
    // reopened day keeps its row with f_closed=0.
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_dayclose(f_day TEXT PRIMARY KEY, f_closed INTEGER DEFAULT "
                           "0, f_time TEXT, f_user TEXT, f_reason TEXT)"));
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_handover(id INTEGER PRIMARY KEY AUTOINCREMENT, f_from "
                           "TEXT, f_to TEXT, f_user TEXT, f_settle_id INTEGER, f_counted REAL, f_diff REAL, f_float "
                           "REAL DEFAULT 0)"));
    // Handovers stored before the float was kept.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sys_handover') WHERE name='f_float'")) == 0)
        execSql(QStringLiteral("ALTER TABLE sys_handover ADD COLUMN f_float REAL DEFAULT 0"));
    // The figures handed over, so that a reprint shows them even after the shift's lines were changed.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sys_handover') WHERE name='f_takings'")) == 0)
        execSql(QStringLiteral("ALTER TABLE sys_handover ADD COLUMN f_takings TEXT"));
    // Per cashier: the last cash-flow line a handover read and the cashiers it covered; without them (stored
    // before) a handover covered everyone up to its end.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sys_handover') WHERE name='f_line_to'")) == 0)
        execSql(QStringLiteral("ALTER TABLE sys_handover ADD COLUMN f_line_to INTEGER"));
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('sys_handover') WHERE name='f_cashiers'")) == 0)
        execSql(QStringLiteral("ALTER TABLE sys_handover ADD COLUMN f_cashiers TEXT"));
    createTakingsIndexes();
    // The triggers follow the schema: those of modules no longer locked, or locked by another field, go.
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND name LIKE 'dayclose_%'")))
        execSql(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(S(row.value(QStringLiteral("name")))));
    // %1 takes one day expression, or two separated by a comma as the update trigger passes them.
    // The test for f_closed=1 is what lets a reopened day accept writes again.
    const QString closed = QStringLiteral("SELECT 1 FROM sys_dayclose WHERE f_closed=1 AND f_day IN (%1)");
    // ABORT undoes the statement that fired the trigger and hands the message back as its error.
    const QString refuse = QStringLiteral(" BEGIN SELECT RAISE(ABORT, %1); END").arg(q(dayClosedMessage()));
    for (const QJsonValue &value : modules()) {
        const QJsonObject module = value.toObject();
        // A module without a day field gets no triggers; those it had under an earlier schema were
        // dropped above.
        const QString key = dayLockField(module);
        if (key.isEmpty())
            continue;
        const QString table = tableName(module);
        const QString column = QStringLiteral("f_") + key;
        // "2024-05-01 13:20:00" becomes "2024-05-01", so fields with and without a time both work.
        // A NULL field matches no closed day, and such a row stays writable.
        const QString oldDay = QStringLiteral("substr(OLD.%1,1,10)").arg(column);
        const QString newDay = QStringLiteral("substr(NEW.%1,1,10)").arg(column);
        // An insert has no old row, so the new day alone is tested. The strings go into one arg()
        // call, which does not search inserted text for further % markers.
        execSql(QStringLiteral("CREATE TRIGGER dayclose_%1_insert BEFORE INSERT ON %1 WHEN EXISTS(%2)%3")
                    .arg(table, closed.arg(newDay), refuse));
        // A link to the order or member a row belongs to is no figure of the day: filling it in stays allowed.
        QStringList figures;
        for (const FieldDef &f : moduleDefOf(module).fields) {
            if (!f.isLink())
                figures.append(f.column());
        }
        // Both days are tested: without the old one a row could be moved out of a closed day,
        // without the new one it could be moved into one. SQLite fires this trigger when a listed
        // column stands in the SET clause, even if its value stays the same.
        execSql(
            QStringLiteral("CREATE TRIGGER dayclose_%1_update BEFORE UPDATE OF %4 ON %1 WHEN EXISTS(%2)%3")
                .arg(table, closed.arg(oldDay + QLatin1Char(',') + newDay), refuse, figures.join(QLatin1Char(','))));
        execSql(QStringLiteral("CREATE TRIGGER dayclose_%1_delete BEFORE DELETE ON %1 WHEN EXISTS(%2)%3")
                    .arg(table, closed.arg(oldDay), refuse));
    }
}

// The refusals come first, then the figures are read, then the transaction starts. Each write is
// chained through ok, so the first failure skips the later writes and the commit.
bool closeDay(const QDate &day, QString *error)
{
    if (!isEnabledAdminNow()) {
        *error = QStringLiteral("仅管理员可执行日结");
        return false;
    }
    // An invalid date gets the same message as a future one; today itself may be closed.
    if (!day.isValid() || day > todayDate()) {
        *error = QStringLiteral("不能日结今天以后的日期");
        return false;
    }
    const QString d = day.toString(kDay);
    if (isDayClosed(d)) {
        *error = QStringLiteral("%1 已日结").arg(d);
        return false;
    }
    // The day runs from midnight to midnight, so takings after 00:00 belong to the next date even
    // when the shift goes on.
    const Takings t = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
    // A handover counts on the day its end falls on: a shift from 20:00 to 02:00 belongs to the
    // second day. COUNT without GROUP BY gives a row even when there were no handovers; the
    // isEmpty tests below cover a query that returned nothing.
    const QList<QJsonObject> handovers = queryRows(
        QStringLiteral("SELECT COUNT(*) AS n, IFNULL(SUM(f_diff),0) AS diff, IFNULL(SUM(f_counted),0) AS counted FROM "
                       "sys_handover WHERE substr(f_to,1,10)=%1")
            .arg(q(d)));
    const int count = handovers.isEmpty() ? 0 : int(handovers.first().value(QStringLiteral("n")).toDouble());
    const double diff = handovers.isEmpty() ? 0 : toCents(handovers.first().value(QStringLiteral("diff")).toDouble());
    const double counted = handovers.isEmpty() ? 0 : handovers.first().value(QStringLiteral("counted")).toDouble();
    // Collects the text for the remark, leaving out pay types without lines.
    QStringList parts;
    for (const PayTotal &p : t.byPayType) {
        if (p.lines > 0)
            parts.append(p.payType + QLatin1Char(' ') + yuanText(p.amount));
    }
    SqlTransaction txn;
    if (!txn.isActive()) {
        *error = txn.errorText();
        return false;
    }
    bool ok = true;
    // The day's summary row: one per day, written again when a reopened day is closed again; written before
    // the day is marked closed, since the settle module may itself be locked by day.
    const QJsonObject settle = settleModule();
    // Without a settle module the day is still closed, just without a summary row.
    if (!settle.isEmpty()) {
        // With takings of 1000.00 and handover differences of -5.00, "actual" is 995.00 and the
        // status says there is a difference. "cash" is the sum counted at the handovers if there
        // was one, else the computed cash. A difference under half a cent counts as none, which
        // absorbs floating-point residue.
        const QJsonObject record{
            {QStringLiteral("date"), d},
            {QStringLiteral("shift"), QStringLiteral("日结")},
            {QStringLiteral("orders"), QString::number(t.orders)},
            {QStringLiteral("should"), QString::number(t.total, 'f', 2)},
            {QStringLiteral("actual"), QString::number(toCents(t.total + diff), 'f', 2)},
            {QStringLiteral("diff"), QString::number(diff, 'f', 2)},
            {QStringLiteral("cash"), QString::number(count > 0 ? counted : t.cash, 'f', 2)},
            {QStringLiteral("operator"), currentUserName()},
            {QStringLiteral("status"), std::fabs(diff) >= 0.005 ? QStringLiteral("有差异") : QStringLiteral("已对账")},
            {QStringLiteral("remark"),
             QStringLiteral("日结 %1；%2；交班 %3 次").arg(d, parts.join(QStringLiteral("，"))).arg(count)},
        };
        // 0 means the day has no summary row yet. The shift text sets the day close's row apart
        // from other rows of that date, and MAX picks the newest if there are several.
        const int existing =
            countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM %1 WHERE f_date=%2 AND f_shift='日结'")
                         .arg(tableName(settle), q(d)));
        if (existing > 0) {
            // The figures are the day close's own (read-only in the form), so they are written here, not saved.
            QStringList assignments;
            QVariantList values;
            // Going through the module's fields, not the record's keys, drops keys the module does
            // not have, which would otherwise name a missing column. Column and value are appended
            // in the same pass, so they stay in step with the placeholders.
            for (const FieldDef &field : moduleDefOf(settle).fields) {
                const QString &key = field.key;
                if (!record.contains(key))
                    continue;
                assignments.append(QStringLiteral("f_") + key + QStringLiteral("=?"));
                values.append(S(record.value(key)));
            }
            // These fill the last three placeholders, so their order must match sys_utime,
            // sys_operator and id in the statement.
            values << nowStr() << currentUserName() << existing;
            ok = execBound(QStringLiteral("UPDATE %1 SET %2, sys_utime=?, sys_operator=? WHERE id=?")
                               .arg(tableName(settle), assignments.join(QStringLiteral(", "))),
                           values);
        } else {
            // existing is 0 in this branch, and an empty answer counts as success.
            ok = saveRecord(settle, record, existing).isEmpty();
        }
    }
    // Points past their validity go with the close, in its transaction.
    ok = ok && expirePoints().ok();
    // The first close inserts the row and a later one updates it. f_reason is not among the
    // updated columns, so the reason of the last reopening stays readable after the day is closed
    // again.
    ok = ok && execSql(QStringLiteral("INSERT INTO sys_dayclose(f_day,f_closed,f_time,f_user,f_reason) "
                                      "VALUES(%1,1,%2,%3,'') ON CONFLICT(f_day) DO UPDATE SET f_closed=1, "
                                      "f_time=excluded.f_time, f_user=excluded.f_user")
                           .arg(q(d), q(nowStr()), q(currentUserName())));
    // The log entry is a condition of the close: if it cannot be written, nothing is committed.
    ok = ok &&
         logAct(QStringLiteral("日结"), QStringLiteral("%1 应收 %2 差异 %3").arg(d, yuanText(t.total), yuanText(diff)));
    if (ok && txn.commit())
        return true;
    *error = failureMessage(QStringLiteral("日结未能保存，请重试"));
    return false;
}

// Clearing the flag is enough to unlock the records, since the triggers read it at each write. The
// summary row stays as the close left it until closeDay writes it again, and points that expired
// with the close are not brought back here.
bool reopenDay(const QDate &day, const QString &reason, QString *error)
{
    if (!isEnabledAdminNow()) {
        *error = QStringLiteral("仅管理员可执行反日结");
        return false;
    }
    // Trimmed before the test, so a reason of blanks is refused too.
    const QString why = reason.trimmed();
    if (why.isEmpty()) {
        *error = QStringLiteral("请填写反日结原因");
        return false;
    }
    const QString d = day.toString(kDay);
    // An UPDATE that matches no row is no error in SQL, so without this test a day that was never
    // closed would be logged as reopened.
    if (!isDayClosed(d)) {
        *error = QStringLiteral("%1 未日结").arg(d);
        return false;
    }
    SqlTransaction txn;
    if (!txn.isActive()) {
        *error = txn.errorText();
        return false;
    }
    // f_time and f_user are overwritten as well: the row tells who changed the day's state last,
    // not who closed it.
    const bool ok = execSql(QStringLiteral("UPDATE sys_dayclose SET f_closed=0, f_time=%1, f_user=%2, f_reason=%3 "
                                           "WHERE f_day=%4")
                                .arg(q(nowStr()), q(currentUserName()), q(why), q(d)));
    const bool logged = ok && logAct(QStringLiteral("反日结"), QStringLiteral("%1 原因：%2").arg(d, why));
    if (logged && txn.commit())
        return true;
    *error = failureMessage(QStringLiteral("反日结未能保存，请重试"));
    return false;
}

// A reprint differs in its heading alone. The figures are computed afresh, so records changed
// since an earlier print show their new values.
Receipt dayEndSheet(const QDate &day, bool reprint)
{
    const Takings t = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
    const auto yuan = [](double x) { return QStringLiteral("¥") + QString::number(x, 'f', 2); };
    Receipt r;
    r.docType = QStringLiteral("日结单");
    // Derived from the date, as "RJ20240501" for 1 May 2024, so a reprint carries the same number.
    r.bizNo = QStringLiteral("RJ") + day.toString(QStringLiteral("yyyyMMdd"));
    r.title = cfg(QStringLiteral("shop_name"));
    r.heading = {reprint ? QStringLiteral("日结单（补打）") : QStringLiteral("日结单")};
    r.info = {{QStringLiteral("营业日"), day.toString(QStringLiteral("yyyy-MM-dd"))},
              {QStringLiteral("状态"), isDayClosed(day.toString(QStringLiteral("yyyy-MM-dd")))
                                           ? QStringLiteral("已日结")
                                           : QStringLiteral("未日结")},
              {QStringLiteral("单据数"), QString::number(t.orders)}};
    for (const PayTotal &p : t.byPayType) {
        if (p.lines > 0)
            r.items.append({p.payType, QStringLiteral("%1 笔").arg(p.lines), yuan(p.amount)});
    }
    if (t.topUps > 0)
        r.items.append({QStringLiteral("会员充值"), QStringLiteral("%1 笔").arg(t.topUps), yuan(t.topUpAmount)});
    // Money that went out is negated for the sheet: 80 given back prints as "¥-80.00".
    if (t.voided > 0)
        r.items.append({QStringLiteral("作废/退款退回"), QStringLiteral("%1 单").arg(t.voided), yuan(-t.voidedAmount)});
    if (t.paidOutLines > 0)
        r.items.append({QStringLiteral("其他支出"), QStringLiteral("%1 笔").arg(t.paidOutLines), yuan(-t.paidOut)});
    // Non-cash is taken as the remainder, so the two parts add up to the total.
    r.totals = {{QStringLiteral("应收合计"), yuan(t.total)},
                {QStringLiteral("其中现金"), yuan(t.cash)},
                {QStringLiteral("其中非现金"), yuan(t.total - t.cash)}};
    appendDaySections(r, dayFigures(day));
    r.footer = {QStringLiteral("打印时间 ") + nowStr(), QStringLiteral("打印人 ") + currentUserName()};
    return r;
}
