/*
 * Works out what a shift took per pay type, stores the counted cash against it and builds the
 * printed slip. shiftStart gives the lower bound, computeTakings reads cash-flow lines and orders
 * between two moments, and the caller adds float and counted cash to form a Handover. saveHandover
 * stores it with the end of its period, which the next shiftStart reads; a period starting before
 * that end is refused. loadHandover brings a stored one back for handoverSlip, preferring the
 * figures kept as JSON to a new calculation. Saving and loading need a module with a settle
 * member.
 */
#include "engine/handover.h"

#include "engine/clock.h"
#include "engine/config.h"
#include "engine/globals.h"
#include "engine/records.h"
#include "engine/sql.h"
#include "engine/transaction.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace {

// Fixed width with the largest unit first, so comparing these texts or taking their MAX in SQL
// orders them by time. Another format would break the window tests and make stored periods
// unreadable.
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Finds the module that the settle member names under key, or the one called def when it names
// none. The result can be empty, so callers test it before building SQL.
QJsonObject settled(const QString &key, const QString &def)
{
    return findModule(S(settleModule().value(QStringLiteral("settle")).toObject().value(key), def));
}

QStringList payOptions(const QJsonObject &module)
{
    for (const QJsonValue &value : fields(module)) {
        if (S(value.toObject().value(QStringLiteral("k"))) == QStringLiteral("pay_type"))
            return optValues(value.toObject());
    }
    return {};
}

QString signedMoney(double x)
{
    if (std::fabs(x) < 0.005)
        return yuanText(0);
    return (x > 0 ? QStringLiteral("+") : QStringLiteral("-")) + yuanText(std::fabs(x));
}

void addTo(Takings &t, const QString &payType, double amount)
{
    const QString name = payType.trimmed().isEmpty() ? QStringLiteral("未填写") : payType.trimmed();
    for (PayTotal &p : t.byPayType) {
        if (p.payType == name) {
            p.amount += amount;
            ++p.lines;
            return;
        }
    }
    t.byPayType.append({name, amount, 1});
}

// Money is kept in cents while adding, so that many lines add up to what a hand count gives.
QString takingsText(const Takings &t)
{
    // Each pay type becomes an array whose positions readTakings relies on: name, amount, lines.
    // The period is left out because saveHandover stores it in columns of its own.
    QJsonArray pay;
    for (const PayTotal &p : t.byPayType)
        pay.append(QJsonArray{p.payType, p.amount, p.lines});
    const QJsonObject o{{QStringLiteral("pay"), pay},         {QStringLiteral("orders"), t.orders},
                        {QStringLiteral("total"), t.total},   {QStringLiteral("cash"), t.cash},
                        {QStringLiteral("voided"), t.voided}, {QStringLiteral("voidedAmount"), t.voidedAmount}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool readTakings(const QString &text, Takings *t)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    // Empty or unreadable text parses to an object without pay, so false means that no figures
    // were kept. The target is still untouched at this point.
    if (!o.value(QStringLiteral("pay")).isArray())
        return false;
    t->byPayType.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("pay")).toArray()) {
        const QJsonArray p = v.toArray();
        t->byPayType.append({p.at(0).toString(), p.at(1).toDouble(), p.at(2).toInt()});
    }
    t->orders = o.value(QStringLiteral("orders")).toInt();
    t->total = o.value(QStringLiteral("total")).toDouble();
    t->cash = o.value(QStringLiteral("cash")).toDouble();
    t->voided = o.value(QStringLiteral("voided")).toInt();
    t->voidedAmount = o.value(QStringLiteral("voidedAmount")).toDouble();
    return true;
}

} // namespace

QJsonObject settleModule()
{
    // The first module with a settle member wins; an empty object means the schema has none.
    for (const QJsonValue &value : modules()) {
        if (value.toObject().contains(QStringLiteral("settle")))
            return value.toObject();
    }
    return QJsonObject();
}

void createTakingsIndexes()
{
    if (settleModule().isEmpty())
        return;
    const QJsonObject orders = settled(QStringLiteral("orders"), QStringLiteral("orders"));
    const QJsonObject cashflow = settled(QStringLiteral("cashflow"), QStringLiteral("cashflow"));
    if (!cashflow.isEmpty())
        execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_takings_%1_related ON %1(f_related, f_type)")
                    .arg(tableName(cashflow)));
    if (!orders.isEmpty())
        execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_takings_%1_changed ON %1(f_status, sys_utime)")
                    .arg(tableName(orders)));
}

QDateTime shiftStart()
{
    // With no handover stored, MAX gives no readable time and the shift starts at midnight today.
    // Otherwise it starts at the last end itself, which that earlier window excluded, so a line
    // stamped in that very second belongs to the new shift.
    const QString last = scalar(QStringLiteral("SELECT MAX(f_to) FROM sys_handover"));
    const QDateTime end = QDateTime::fromString(last, kStamp);
    if (end.isValid())
        return end;
    return QDateTime(todayDate(), QTime(0, 0));
}

QString shiftNameAt(const QTime &time)
{
    if (time < QTime(12, 0))
        return QStringLiteral("早班");
    if (time < QTime(18, 0))
        return QStringLiteral("中班");
    return QStringLiteral("晚班");
}

// Works in three passes: cash-flow lines of the window, settled orders without an income line,
// then income given back for voided or refunded orders. The first two collect their orders in
// counted; rounding waits until all amounts are in.
Takings computeTakings(const QDateTime &from, const QDateTime &to)
{
    Takings t;
    t.from = from;
    t.to = to;
    const QJsonObject orders = settled(QStringLiteral("orders"), QStringLiteral("orders"));
    const QJsonObject cashflow = settled(QStringLiteral("cashflow"), QStringLiteral("cashflow"));
    // Each configured pay type gets a zero bucket first, so it appears in option order even when
    // nothing was booked. A type offered by both modules is listed once.
    QStringList kinds = payOptions(orders);
    for (const QString &k : payOptions(cashflow)) {
        if (!kinds.contains(k))
            kinds.append(k);
    }
    for (const QString &k : std::as_const(kinds))
        t.byPayType.append({k, 0, 0});

    const QString fromS = q(from.toString(kStamp));
    const QString toS = q(to.toString(kStamp));
    // The date is tested besides the stamp: in a window from 08:00 to 18:00, a line entered at
    // 10:00 but dated the day before is left out.
    const QString fromD = q(from.date().toString(QStringLiteral("yyyy-MM-dd")));
    const QString toD = q(to.date().toString(QStringLiteral("yyyy-MM-dd")));
    // Creation time, or midnight of f_date when sys_ctime is null or empty. Such a row falls into
    // the window containing 00:00:00 of its day, not into one that starts at 08:00. The
    // placeholder takes a table name or an alias.
    const QString stamp = QStringLiteral("COALESCE(NULLIF(%1.sys_ctime,''), %1.f_date || ' 00:00:00')");
    QSet<QString> counted;

    if (!cashflow.isEmpty()) {
        const QString c = tableName(cashflow);
        const QList<QJsonObject> lines =
            queryRows(QStringLiteral("SELECT f_type, f_amount, f_pay_type, f_related FROM %1 WHERE %2 >= %3 AND "
                                     "%2 < %4 AND f_date >= %5 AND f_date <= %6 ORDER BY id")
                          .arg(c, stamp.arg(c), fromS, toS, fromD, toD));
        // Which related numbers are orders: asked only for the numbers of this window's income lines.
        QStringList related;
        for (const QJsonObject &line : lines) {
            if (S(line.value(QStringLiteral("f_type"))) == QStringLiteral("收入") &&
                !S(line.value(QStringLiteral("f_related"))).isEmpty())
                related.append(q(S(line.value(QStringLiteral("f_related")))));
        }
        // Stays empty when no income line names a number, since the IN list would have no entries.
        // A related number missing from this map is not an order: its money counts, but it adds no
        // order.
        QHash<QString, QString> orderStatus;
        if (!orders.isEmpty() && !related.isEmpty()) {
            // Voided and refunded orders are not counted as orders of the shift.
            for (const QJsonObject &row : queryRows(QStringLiteral("SELECT f_no, f_status FROM %1 WHERE f_no IN (%2)")
                                                        .arg(tableName(orders), related.join(QLatin1Char(',')))))
                orderStatus.insert(S(row.value(QStringLiteral("f_no"))), S(row.value(QStringLiteral("f_status"))));
        }
        // Income of an order voided later is added here as well; its 支出 line or the reversal pass
        // below takes it back. Lines of other types are skipped.
        for (const QJsonObject &line : lines) {
            const QString type = S(line.value(QStringLiteral("f_type")));
            const double amount = numberValue(line.value(QStringLiteral("f_amount")));
            if (type == QStringLiteral("收入"))
                addTo(t, S(line.value(QStringLiteral("f_pay_type"))), amount);
            else if (type == QStringLiteral("支出"))
                addTo(t, S(line.value(QStringLiteral("f_pay_type"))), -amount);
            else
                continue;
            const QString related = S(line.value(QStringLiteral("f_related")));
            if (type != QStringLiteral("收入"))
                continue;
            // The set holds order numbers, so an order paid 60 in cash and 40 by card adds to two
            // pay types but counts as one order.
            const auto found = orderStatus.constFind(related);
            if (found != orderStatus.constEnd() && found.value() != QStringLiteral("已作废") &&
                found.value() != QStringLiteral("已退款"))
                counted.insert(related);
        }
    }

    if (!orders.isEmpty()) {
        const QString o = tableName(orders);
        // An order with an income line, even one booked in another shift, is left to that line,
        // because adding it here would double the money. A blank number cannot be matched to a
        // line, so such an order is taken directly, as are all settled orders of the window when
        // there is no cash-flow module.
        const QString noLine = cashflow.isEmpty() ? QStringLiteral("1")
                                                  : QStringLiteral("(o.f_no='' OR NOT EXISTS(SELECT 1 FROM %1 c WHERE "
                                                                   "c.f_related=o.f_no AND c.f_type='收入'))")
                                                        .arg(tableName(cashflow));
        // "+" keeps SQLite on the date index (nearly every order is 已结账); the reversals are read from the
        // few orders voided or refunded in the window outwards.
        const QList<QJsonObject> direct =
            queryRows(QStringLiteral("SELECT o.id, o.f_amount, o.f_pay_type FROM %1 o WHERE +o.f_status='已结账' AND "
                                     "%2 >= %3 AND %2 < %4 AND o.f_date >= %5 AND o.f_date <= %6 AND %7")
                          .arg(o, stamp.arg(QStringLiteral("o")), fromS, toS, fromD, toD, noLine));
        for (const QJsonObject &row : direct) {
            addTo(t, S(row.value(QStringLiteral("f_pay_type"))), numberValue(row.value(QStringLiteral("f_amount"))));
            counted.insert(QStringLiteral("#") + QString::number(numberValue(row.value(QStringLiteral("id")))));
        }
        if (!cashflow.isEmpty()) {
            const QString c = tableName(cashflow);
            // Returns one row per income line, so a split payment is given back under each of its
            // pay types. Orders with a 支出 line are excluded because that line already subtracts
            // money. CROSS JOIN stops SQLite from swapping the tables, so the search starts from
            // the orders.
            const QList<QJsonObject> reversed = queryRows(
                QStringLiteral(
                    "SELECT o.f_no, c.f_amount, c.f_pay_type FROM %1 o CROSS JOIN %2 c ON c.f_related=o.f_no AND "
                    "c.f_type='收入' WHERE o.f_no<>'' AND o.f_status IN ('已作废','已退款') AND "
                    "o.sys_utime >= %3 AND o.sys_utime < %4 AND NOT EXISTS(SELECT 1 FROM %2 r WHERE "
                    "r.f_related=o.f_no AND r.f_type='支出') ORDER BY c.id")
                    .arg(o, c, fromS, toS));
            QSet<QString> voided;
            // An order of 100 in cash, paid and voided in the same window, was added above and is
            // taken off here, leaving 0. Had an earlier shift taken the money, only -100 would
            // remain in this one. voidedAmount keeps the 100 as a positive figure.
            for (const QJsonObject &row : reversed) {
                const double amount = numberValue(row.value(QStringLiteral("f_amount")));
                addTo(t, S(row.value(QStringLiteral("f_pay_type"))), -amount);
                voided.insert(S(row.value(QStringLiteral("f_no"))));
                t.voidedAmount += amount;
            }
            // The set counts an order with several income lines once.
            t.voided = int(voided.size());
            for (const QString &no : voided)
                counted.remove(no);
        }
    }

    t.orders = int(counted.size());
    // Rounding each pay type before adding makes the total agree with the amounts printed per
    // type. cash stays 0 when there is no 现金 bucket.
    for (PayTotal &p : t.byPayType) {
        p.amount = toCents(p.amount);
        t.total += p.amount;
        if (p.payType == QStringLiteral("现金"))
            t.cash = p.amount;
    }
    t.total = toCents(t.total);
    t.voidedAmount = toCents(t.voidedAmount);
    return t;
}

// The name must match exactly, and takings without a pay type are found under 未填写. An unknown name
// gives 0, just like a type without takings.
double takingsOf(const Takings &takings, const QString &payType)
{
    for (const PayTotal &p : takings.byPayType) {
        if (p.payType == payType)
            return p.amount;
    }
    return 0;
}

double Handover::difference() const
{
    // Only the cash takings are compared, not the other pay types. Counted 1180, float 200 and
    // cash 1000 give -20, a shortage; a positive result is a surplus.
    return toCents(counted - cashFloat - takings.cash);
}

// Later steps run only while failure is empty, so the first problem is the one reported. error is
// written without a null check and must point to a string.
int saveHandover(const Handover &h, QString *error)
{
    const QJsonObject module = settleModule();
    if (module.isEmpty()) {
        *error = QStringLiteral("没有交班记录模块");
        return 0;
    }
    const double diff = h.difference();
    QStringList parts;
    // 现金 is listed even without bookings because the difference refers to it; other types need at
    // least one line.
    for (const PayTotal &p : h.takings.byPayType) {
        if (p.lines > 0 || p.payType == QStringLiteral("现金"))
            parts.append(p.payType + QLatin1Char(' ') + yuanText(p.amount));
    }
    QString remark = QStringLiteral("交班 %1 至 %2；%3；备用金 %4")
                         .arg(h.takings.from.toString(kStamp), h.takings.to.toString(kStamp),
                              parts.join(QStringLiteral("，")), yuanText(h.cashFloat));
    if (h.takings.voided > 0)
        remark += QStringLiteral("；作废/退款 %1 单 %2").arg(h.takings.voided).arg(yuanText(h.takings.voidedAmount));
    // actual applies the cash difference to the whole total, taking the other pay types as booked:
    // a total of 1500 with 20 missing gives 1480.00. cash is the full count, float included.
    const QJsonObject record{
        {QStringLiteral("date"), h.takings.to.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("shift"), h.shift},
        {QStringLiteral("orders"), QString::number(h.takings.orders)},
        {QStringLiteral("should"), QString::number(h.takings.total, 'f', 2)},
        {QStringLiteral("actual"), QString::number(toCents(h.takings.total + diff), 'f', 2)},
        {QStringLiteral("diff"), QString::number(diff, 'f', 2)},
        {QStringLiteral("cash"), QString::number(h.counted, 'f', 2)},
        {QStringLiteral("operator"), currentUserName()},
        {QStringLiteral("status"), std::fabs(diff) >= 0.005 ? QStringLiteral("有差异") : QStringLiteral("待对账")},
        {QStringLiteral("remark"), remark},
    };
    SqlTransaction txn;
    if (!txn.isActive()) {
        *error = txn.errorText();
        return 0;
    }
    QString failure = saveRecord(module, record, 0);
    // The check below follows the first write of the transaction. SQLite admits one writer at a
    // time, so no other connection can store a handover between this check and the insert. An end
    // equal to the new start is allowed, since windows exclude their end.
    int id = 0;
    // A period reaching back before the last stored handover would hand the same money over twice.
    const QDateTime lastEnd =
        QDateTime::fromString(scalar(QStringLiteral("SELECT MAX(f_to) FROM sys_handover")), kStamp);
    if (failure.isEmpty() && lastEnd.isValid() && lastEnd > h.takings.from)
        failure = QStringLiteral("本班已交班（截止 %1），请关闭后重新交班").arg(lastEnd.toString(kStamp));
    if (failure.isEmpty()) {
        // Must be read before the sys_handover insert, which would replace it with its own row id.
        id = countSql(QStringLiteral("SELECT last_insert_rowid()"));
        if (!execSql(QStringLiteral("INSERT INTO sys_handover(f_from,f_to,f_user,f_settle_id,f_counted,f_diff,"
                                    "f_float,f_takings) VALUES(%1,%2,%3,%4,%5,%6,%7,%8)")
                         .arg(q(h.takings.from.toString(kStamp)), q(h.takings.to.toString(kStamp)),
                              q(currentUserName()), QString::number(id), QString::number(h.counted, 'f', 2),
                              QString::number(diff, 'f', 2), QString::number(h.cashFloat, 'f', 2),
                              q(takingsText(h.takings)))))
            failure = QStringLiteral("无法保存交班记录");
    }
    if (failure.isEmpty()) {
        // The log entry is part of the condition: if it cannot be written, nothing is committed.
        if (logAct(QStringLiteral("交班"),
                   QStringLiteral("%1 应收 %2 实点现金 %3 差异 %4")
                       .arg(h.shift, yuanText(h.takings.total), yuanText(h.counted), signedMoney(diff))) &&
            txn.commit())
            return id;
        failure = failureMessage(QStringLiteral("无法保存交班记录"));
    }
    // Also removes the settle row saved above, so a refused handover leaves no half-stored record
    // and can be repeated.
    txn.rollback();
    *error = failure;
    return 0;
}

bool loadHandover(int settleRowId, Handover *h)
{
    // The newest row wins if several name the same settle row.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT f_from, f_to, f_user, f_counted, f_float, f_takings FROM sys_handover WHERE "
                                 "f_settle_id=%1 ORDER BY id DESC LIMIT 1")
                      .arg(settleRowId));
    const QJsonObject settle = settleModule();
    if (rows.isEmpty() || settle.isEmpty())
        return false;
    const QJsonObject &row = rows.first();
    const QDateTime from = QDateTime::fromString(S(row.value(QStringLiteral("f_from"))), kStamp);
    const QDateTime to = QDateTime::fromString(S(row.value(QStringLiteral("f_to"))), kStamp);
    // Handovers stored before their figures were kept are read again from their period.
    if (!readTakings(S(row.value(QStringLiteral("f_takings"))), &h->takings))
        h->takings = computeTakings(from, to);
    // Set after the figures because the kept JSON has no period, and the slip takes its number
    // from the end time.
    h->takings.from = from;
    h->takings.to = to;
    // Read from the settle row, so a shift name changed there shows on a reprint, while the
    // counted cash and the float come from sys_handover.
    h->shift = scalar(QStringLiteral("SELECT f_shift FROM %1 WHERE id=%2").arg(tableName(settle)).arg(settleRowId));
    h->counted = numberValue(row.value(QStringLiteral("f_counted")));
    h->cashFloat = numberValue(row.value(QStringLiteral("f_float")));
    // Lets a reprint name the person who handed over instead of the one logged in.
    h->cashier = S(row.value(QStringLiteral("f_user")));
    return true;
}

Receipt handoverSlip(const Handover &h, bool reprint)
{
    Receipt r;
    r.docType = QStringLiteral("交班单");
    // Derived from the end of the period, so a reprint carries the same number; a shift ending at
    // 18:00:00 has one ending in 180000.
    r.bizNo = QStringLiteral("JB") + h.takings.to.toString(QStringLiteral("yyyyMMddHHmmss"));
    r.title = cfg(QStringLiteral("shop_name"));
    r.heading = {reprint ? QStringLiteral("交班单（补打）") : QStringLiteral("交班单")};
    r.info = {{QStringLiteral("交班单号"), r.bizNo},
              {QStringLiteral("收银员"), h.cashier.isEmpty() ? currentUserName() : h.cashier},
              {QStringLiteral("班次"), h.shift},
              {QStringLiteral("起始"), h.takings.from.toString(kStamp)},
              {QStringLiteral("截止"), h.takings.to.toString(kStamp)},
              {QStringLiteral("单据数"), QString::number(h.takings.orders)}};
    for (const PayTotal &p : h.takings.byPayType) {
        if (p.lines > 0 || p.payType == QStringLiteral("现金"))
            r.items.append({p.payType, QStringLiteral("%1 笔").arg(p.lines), yuanText(p.amount)});
    }
    // For information only: the pay type amounts above already have these sums taken off, so they
    // must not be subtracted again.
    if (h.takings.voided > 0)
        r.items.append({QStringLiteral("作废/退款退回"), QStringLiteral("%1 单").arg(h.takings.voided),
                        yuanText(-h.takings.voidedAmount)});
    const double diff = h.difference();
    // Expected cash is float plus cash takings: 200 and 1000 against a count of 1180 print a
    // difference of -20. The half-cent limit is the one in signedMoney, so status and printed
    // difference agree.
    r.totals = {
        {QStringLiteral("应收合计"), yuanText(h.takings.total)},
        {QStringLiteral("备用金"), yuanText(h.cashFloat)},
        {QStringLiteral("应有现金"), yuanText(h.cashFloat + h.takings.cash)},
        {QStringLiteral("实点现金"), yuanText(h.counted)},
        {QStringLiteral("差异"), signedMoney(diff)},
        {QStringLiteral("状态"), std::fabs(diff) >= 0.005 ? QStringLiteral("有差异") : QStringLiteral("无差异")}};
    r.footer = {QStringLiteral("打印时间 ") + nowStr(), QStringLiteral("交班人签字：__________"),
                QStringLiteral("接班人签字：__________")};
    return r;
}
