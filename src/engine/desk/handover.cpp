/*
 * Works out the money a cashier, or several sharing a drawer, took since their last handover,
 * stores the handover and lays it out as a slip. shiftTakings and computeTakings fill one Takings
 * and one Reading: cash-flow lines go in first through readLines, then readOrders adds what those
 * lines do not show, and finish rounds and totals once both are done. saveHandover writes the
 * settle record and the sys_handover row in one transaction, after checking that no other handover
 * has taken the same period. The next shift starts from the end time and last line id kept in that
 * row, and loadHandover reads its figures back for handoverSlip.
 */
#include "engine/desk/handover.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace {

// Runs from year down to second with fixed widths, so SQL can compare these stamps as plain text
// and still get time order. The same format parses them back from sys_handover.
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The modules the settle module names for orders and cash-flow lines (their defaults without one).
SettleDef settleModules()
{
    const ModuleDef *module = schemaDef().settleModule();
    return module ? *module->settle : SettleDef{QStringLiteral("orders"), QStringLiteral("cashflow")};
}

// Empty when the module has no pay_type field; the pay types then come from the rows that are
// read.
QStringList payOptions(const QJsonObject &module)
{
    const FieldDef *field = moduleDefOf(module).field(QStringLiteral("pay_type"));
    return field ? field->opts : QStringList();
}

QString signedMoney(double x)
{
    // Anything below half a cent shows as zero without a sign, so a rounding remainder such as
    // -0.004 does not print as a shortage.
    if (std::fabs(x) < 0.005)
        return yuanText(0);
    return (x > 0 ? QStringLiteral("+") : QStringLiteral("-")) + yuanText(std::fabs(x));
}

QString takingsText(const Takings &t)
{
    // The slots are positional and readTakings fetches them by the same index, so a new figure can
    // only go at the end; moving one would misread the rows already stored. The period is left out
    // because it has its own columns, f_from and f_to.
    QJsonArray pay;
    for (const PayTotal &p : t.byPayType)
        pay.append(QJsonArray{p.payType, p.amount, p.lines, p.topUp, p.topUpLines, p.back, p.out});
    const QJsonObject o{{QStringLiteral("pay"), pay},
                        {QStringLiteral("orders"), t.orders},
                        {QStringLiteral("total"), t.total},
                        {QStringLiteral("cash"), t.cash},
                        {QStringLiteral("voided"), t.voided},
                        {QStringLiteral("voidedAmount"), t.voidedAmount},
                        {QStringLiteral("topUps"), t.topUps},
                        {QStringLiteral("topUpAmount"), t.topUpAmount},
                        {QStringLiteral("paidOutLines"), t.paidOutLines},
                        {QStringLiteral("paidOut"), t.paidOut},
                        {QStringLiteral("nonMoney"), t.nonMoney},
                        {QStringLiteral("cashiers"), QJsonArray::fromStringList(t.cashiers)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Figures stored before top-ups and give-backs were kept apart read as they were: net per pay type.
bool readTakings(const QString &text, Takings *t)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is empty or not JSON ends here too, before anything in *t is changed; loadHandover
    // then computes the figures afresh.
    if (!o.value(QStringLiteral("pay")).isArray())
        return false;
    t->byPayType.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("pay")).toArray()) {
        // An index past the end gives an undefined value that converts to 0, so an entry with just
        // three slots reads with no top-ups, give-backs or pay-outs.
        const QJsonArray a = v.toArray();
        PayTotal p;
        p.payType = a.at(0).toString();
        p.amount = a.at(1).toDouble();
        p.lines = a.at(2).toInt();
        p.topUp = a.at(3).toDouble();
        p.topUpLines = a.at(4).toInt();
        p.back = a.at(5).toDouble();
        p.out = a.at(6).toDouble();
        t->byPayType.append(p);
    }
    t->orders = o.value(QStringLiteral("orders")).toInt();
    t->total = o.value(QStringLiteral("total")).toDouble();
    t->cash = o.value(QStringLiteral("cash")).toDouble();
    t->voided = o.value(QStringLiteral("voided")).toInt();
    t->voidedAmount = o.value(QStringLiteral("voidedAmount")).toDouble();
    t->topUps = o.value(QStringLiteral("topUps")).toInt();
    t->topUpAmount = o.value(QStringLiteral("topUpAmount")).toDouble();
    t->paidOutLines = o.value(QStringLiteral("paidOutLines")).toInt();
    t->paidOut = o.value(QStringLiteral("paidOut")).toDouble();
    t->nonMoney = o.value(QStringLiteral("nonMoney")).toDouble();
    t->cashiers.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("cashiers")).toArray())
        t->cashiers.append(v.toString());
    return true;
}

// Compared exactly with PayTotal::payType, which works because payTotal trims names before storing
// them.
const QString kCash = QStringLiteral("现金");

// Finds the entry for a pay type or appends an empty one, so a name occurs once in the list. The
// reference points into byPayType, and a later call may append and move the entries: finish with
// it before calling again.
PayTotal &payTotal(Takings &t, const QString &payType)
{
    // Rows without a pay type are gathered under one name, which isMoneyPayType counts as money.
    const QString name = payType.trimmed().isEmpty() ? QStringLiteral("未填写") : payType.trimmed();
    for (PayTotal &p : t.byPayType) {
        if (p.payType == name)
            return p;
    }
    PayTotal added;
    added.payType = name;
    t.byPayType.append(added);
    return t.byPayType.last();
}

// Who a row belongs to: its 经办人, else the user who wrote it.
QString ownerColumn(const QJsonObject &module, const QString &alias)
{
    // With an alias "o" the columns become o.f_operator and o.sys_operator; without one they stay
    // bare, for a query on a single table.
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    if (!hasField(module, QStringLiteral("operator")))
        return QStringLiteral("IFNULL(%1sys_operator,'')").arg(prefix);
    // TRIM and NULLIF turn a blank 经办人 into NULL, so COALESCE moves on to sys_operator; the last
    // IFNULL keeps the result comparable when that is missing as well.
    return QStringLiteral("COALESCE(NULLIF(TRIM(IFNULL(%1f_operator,'')),''), IFNULL(%1sys_operator,''))").arg(prefix);
}

QString ownerFilter(const QJsonObject &module, const QString &alias, const QStringList &cashiers)
{
    // No names means everyone: the condition becomes a constant true, as computeTakings needs.
    if (cashiers.isEmpty())
        return QStringLiteral("1");
    QStringList names;
    for (const QString &c : cashiers)
        names.append(q(c));
    return QStringLiteral("%1 IN (%2)").arg(ownerColumn(module, alias), names.join(QLatin1Char(',')));
}

// The order a cash-flow line belongs to: the id on the line, else (a line without it) the order whose number
// its 关联单号 holds.
QString lineOfOrder(const QJsonObject &cashflow, const QString &line, const QString &order)
{
    // line and order are the table aliases of the surrounding query. Without the test for an empty
    // f_no, a line with a blank 关联单号 would match every order that has no number.
    if (!hasField(cashflow, QStringLiteral("order_id")))
        return QStringLiteral("(%1.f_related=%2.f_no AND %2.f_no<>'')").arg(line, order);
    // The number is consulted only when the line's id is missing or 0, so a line that carries an
    // id cannot also attach itself to another order with the same number.
    return QStringLiteral("(%1.f_order_id=%2.id OR (IFNULL(%1.f_order_id,0)=0 AND %1.f_related=%2.f_no AND "
                          "%2.f_no<>''))")
        .arg(line, order);
}

// What one pass reads. Cash-flow lines are bounded by id or by time, while orders go by from and
// to in either case, from included and to excluded, so a moment on the border between two shifts
// belongs to the later one.
struct Window
{
    QDateTime from;
    QDateTime to;
    qint64 afterLine = -1; // lines by place: above this id (and up to lastLine); -1: by time
    qint64 lastLine = 0;
    bool shift = false; // a cashier's shift: ends at lastLine
    // Empty for everyone's rows.
    QStringList cashiers;
};

// Sets of orders shared by all passes of one calculation, so an order paid in two lines, or by two
// cashiers of the drawer, counts once.
struct Reading
{
    QSet<qint64> counted; // orders whose money counts
    QSet<QString> directCounted;
    // Orders with money returned in a pay type that counts as money; their number becomes
    // Takings::voided.
    QSet<qint64> givenBack;
};

// Adds the window's cash-flow lines to t per pay type and notes in r which orders they belong to.
// It adds to what is there, so shiftTakings can call it once per cashier.
void readLines(Takings &t, Reading &r, const Window &w, const QJsonObject &orders, const QJsonObject &cashflow)
{
    if (cashflow.isEmpty())
        return;
    const QString c = tableName(cashflow);
    const bool linked = hasField(cashflow, QStringLiteral("order_id"));
    QString where;
    if (w.afterLine >= 0) {
        where = QStringLiteral("id > %1 AND id <= %2").arg(w.afterLine).arg(w.lastLine);
    } else {
        // A line without a creation stamp is placed at midnight of its own date.
        const QString stamp = QStringLiteral("COALESCE(NULLIF(sys_ctime,''), f_date || ' 00:00:00')");
        where = QStringLiteral("%1 >= %2 AND f_date >= %3")
                    .arg(stamp, q(w.from.toString(kStamp)), q(w.from.date().toString(QStringLiteral("yyyy-MM-dd"))));
        // A shift ends at the newest line read, whatever its stamp: one stamped ahead of the clock is not left
        // between two shifts.
        if (w.shift)
            where += QStringLiteral(" AND id <= %1").arg(w.lastLine);
        else
            where += QStringLiteral(" AND %1 < %2 AND f_date <= %3")
                         .arg(stamp, q(w.to.toString(kStamp)), q(w.to.date().toString(QStringLiteral("yyyy-MM-dd"))));
    }
    // Columns the module lacks are replaced by constants under the same names, so the loops below
    // need no second form. Passing all texts to one arg() call fills the markers in a single pass,
    // and a % inside a cashier's name is not taken for a marker.
    const QList<QJsonObject> lines = queryRows(
        QStringLiteral("SELECT f_type, f_amount, f_pay_type, f_related, %1 AS f_item, %2 AS f_order_id FROM %3 WHERE "
                       "%4 AND %5 ORDER BY id")
            .arg(hasField(cashflow, QStringLiteral("item")) ? QStringLiteral("f_item") : QStringLiteral("''"),
                 linked ? QStringLiteral("IFNULL(f_order_id,0)") : QStringLiteral("0"), c, where,
                 ownerFilter(cashflow, QString(), w.cashiers)));
    // The orders the lines name: by id where the line has one, else by number; asked only for these.
    QStringList ids;
    QStringList numbers;
    for (const QJsonObject &line : lines) {
        const qint64 id = qint64(numberValue(line.value(QStringLiteral("f_order_id"))));
        if (id > 0)
            ids.append(QString::number(id));
        else if (!S(line.value(QStringLiteral("f_related"))).isEmpty())
            numbers.append(q(S(line.value(QStringLiteral("f_related")))));
    }
    // Status and id are looked up in one query for all lines instead of one query per line.
    QHash<qint64, QString> statusOfId;
    QHash<QString, qint64> idOfNo;
    if (!orders.isEmpty() && (!ids.isEmpty() || !numbers.isEmpty())) {
        QStringList parts;
        if (!ids.isEmpty())
            parts.append(QStringLiteral("id IN (%1)").arg(ids.join(QLatin1Char(','))));
        if (!numbers.isEmpty())
            parts.append(QStringLiteral("(f_no IN (%1) AND f_no<>'')").arg(numbers.join(QLatin1Char(','))));
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT id, f_no, f_status FROM %1 WHERE %2")
                                                    .arg(tableName(orders), parts.join(QStringLiteral(" OR "))))) {
            const qint64 id = qint64(numberValue(row.value(QStringLiteral("id"))));
            statusOfId.insert(id, S(row.value(QStringLiteral("f_status"))));
            idOfNo.insert(S(row.value(QStringLiteral("f_no"))), id);
        }
    }
    for (const QJsonObject &line : lines) {
        const QString type = S(line.value(QStringLiteral("f_type")));
        const double amount = numberValue(line.value(QStringLiteral("f_amount")));
        qint64 order = qint64(numberValue(line.value(QStringLiteral("f_order_id"))));
        // No id on the line: fall back to the order its 关联单号 names, or 0 when there is none.
        if (order <= 0)
            order = idOfNo.value(S(line.value(QStringLiteral("f_related"))), 0);
        // An id whose order is not in the orders table is treated as no order, so a 支出 line with
        // it counts as an ordinary pay-out rather than a give-back.
        if (order > 0 && !statusOfId.contains(order))
            order = 0;
        PayTotal &p = payTotal(t, S(line.value(QStringLiteral("f_pay_type"))));
        if (type == QStringLiteral("收入")) {
            // A top-up is income that belongs to no order. It is kept apart from p.amount, so the
            // sales figure does not include it, and it adds nothing to the order count.
            if (order <= 0 && S(line.value(QStringLiteral("f_item"))) == QStringLiteral("会员充值")) {
                p.topUp += amount;
                ++p.topUpLines;
                continue;
            }
            // The income of an order voided since is still added, because its return appears
            // separately in p.back. With 100 received and 100 given back, amount is 100, back is
            // 100 and the net is 0, while the order itself is left out of counted.
            p.amount += amount;
            ++p.lines;
            const QString status = statusOfId.value(order);
            if (order > 0 && status != QStringLiteral("已作废") && status != QStringLiteral("已退款"))
                r.counted.insert(order);
        } else if (type == QStringLiteral("支出")) {
            // Money out on an order is a give-back; money out without one is another expense. Both
            // amounts are kept for every pay type, but the counts for the slip rise only for pay
            // types that are money.
            if (order > 0) {
                p.back += amount;
                ++p.backLines;
                if (isMoneyPayType(p.payType))
                    r.givenBack.insert(order);
            } else {
                p.out += amount;
                if (isMoneyPayType(p.payType))
                    ++t.paidOutLines;
            }
        }
    }
}

// Orders that moved money without lines of their own: settled by hand, or voided after their income line
// was booked without giving it back in a 支出 line.
void readOrders(Takings &t, Reading &r, const Window &w, const QJsonObject &orders, const QJsonObject &cashflow)
{
    if (orders.isEmpty())
        return;
    const QString o = tableName(orders);
    const QString fromS = q(w.from.toString(kStamp));
    const QString toS = q(w.to.toString(kStamp));
    const QString stamp = QStringLiteral("COALESCE(NULLIF(o.sys_ctime,''), o.f_date || ' 00:00:00')");
    const QString owner = ownerFilter(orders, QStringLiteral("o"), w.cashiers);
    // Orders with an income line were already counted by readLines, and adding them here would
    // count their money twice. Without a cash-flow module there are no such lines, so every
    // settled order in the window qualifies.
    const QString noLine =
        cashflow.isEmpty()
            ? QStringLiteral("1")
            : QStringLiteral("NOT EXISTS(SELECT 1 FROM %1 c WHERE %2 AND c.f_type='收入')")
                  .arg(tableName(cashflow), lineOfOrder(cashflow, QStringLiteral("c"), QStringLiteral("o")));
    // "+" keeps SQLite on the date index (nearly every order is 已结账); the reversals are read from the few
    // orders voided or refunded in the window outwards.
    const QList<QJsonObject> direct = queryRows(
        QStringLiteral("SELECT o.id, o.f_amount, o.f_pay_type FROM %1 o WHERE +o.f_status='已结账' AND %2 >= %3 AND "
                       "%2 < %4 AND o.f_date >= %5 AND o.f_date <= %6 AND %7 AND %8")
            .arg(o, stamp, fromS, toS, q(w.from.date().toString(QStringLiteral("yyyy-MM-dd"))),
                 q(w.to.date().toString(QStringLiteral("yyyy-MM-dd"))), noLine, owner));
    // With no line to go by, the order's own amount and pay type stand in for it.
    for (const QJsonObject &row : direct) {
        PayTotal &p = payTotal(t, S(row.value(QStringLiteral("f_pay_type"))));
        p.amount += numberValue(row.value(QStringLiteral("f_amount")));
        ++p.lines;
        r.directCounted.insert(QString::number(numberValue(row.value(QStringLiteral("id")))));
    }
    // Without cash-flow lines there is no booked income to take back.
    if (cashflow.isEmpty())
        return;
    const QString c = tableName(cashflow);
    // Gives one row per income line, so an order paid partly in cash and partly by card is
    // returned to each pay type separately. Orders that do have a 支出 line are skipped, since
    // readLines takes the return from that line. The time that matters is when the order changed,
    // not when it was sold.
    const QList<QJsonObject> reversed = queryRows(
        QStringLiteral("SELECT o.id, c.f_amount, c.f_pay_type FROM %1 o CROSS JOIN %2 c ON %3 AND c.f_type='收入' "
                       "WHERE o.f_status IN ('已作废','已退款') AND o.sys_utime >= %4 AND o.sys_utime < %5 AND %6 AND "
                       "NOT EXISTS(SELECT 1 FROM %2 r WHERE %7 AND r.f_type='支出') ORDER BY c.id")
            .arg(o, c, lineOfOrder(cashflow, QStringLiteral("c"), QStringLiteral("o")), fromS, toS, owner,
                 lineOfOrder(cashflow, QStringLiteral("r"), QStringLiteral("o"))));
    for (const QJsonObject &row : reversed) {
        const qint64 id = qint64(numberValue(row.value(QStringLiteral("id"))));
        PayTotal &p = payTotal(t, S(row.value(QStringLiteral("f_pay_type"))));
        p.back += numberValue(row.value(QStringLiteral("f_amount")));
        ++p.backLines;
        // The set holds the order once however many of its lines are returned here.
        if (isMoneyPayType(p.payType))
            r.givenBack.insert(id);
        r.counted.remove(id);
    }
}

// Turns the sums per pay type into the overall figures. It runs once, after the last pass, because
// it needs the complete sets and rounds the sums it reads.
void finish(Takings &t, const Reading &r)
{
    t.orders = int(r.counted.size() + r.directCounted.size());
    t.voided = int(r.givenBack.size());
    t.total = t.cash = t.voidedAmount = t.topUpAmount = t.paidOut = t.nonMoney = 0;
    t.topUps = 0;
    for (PayTotal &p : t.byPayType) {
        // Rounding comes before adding up, so the totals agree with the amounts shown per pay
        // type.
        p.amount = toCents(p.amount);
        p.topUp = toCents(p.topUp);
        p.back = toCents(p.back);
        p.out = toCents(p.out);
        t.topUps += p.topUpLines;
        t.topUpAmount += p.topUp;
        // Card balance, passes and credit bring in no money now: their sales go to nonMoney and
        // stay out of total, cash, voidedAmount and paidOut.
        if (!isMoneyPayType(p.payType)) {
            t.nonMoney += p.amount;
            continue;
        }
        // For example 500 in sales, 200 in top-ups, 80 given back and 20 paid out leave 600.
        const double net = p.amount + p.topUp - p.back - p.out;
        t.total += net;
        t.voidedAmount += p.back;
        t.paidOut += p.out;
        // Assigned rather than added, which is enough because payTotal keeps a single entry for
        // cash.
        if (p.payType == kCash)
            t.cash = toCents(net);
    }
    t.total = toCents(t.total);
    t.voidedAmount = toCents(t.voidedAmount);
    t.topUpAmount = toCents(t.topUpAmount);
    t.paidOut = toCents(t.paidOut);
    t.nonMoney = toCents(t.nonMoney);
}

// Creates an entry for each configured pay type up front, the orders' options first and then those
// only the cash flow has. This fixes their order on the slip; a pay type met only in the rows is
// appended behind them.
Takings emptyTakings(const QJsonObject &orders, const QJsonObject &cashflow)
{
    Takings t;
    QStringList kinds = payOptions(orders);
    for (const QString &k : payOptions(cashflow)) {
        if (!kinds.contains(k))
            kinds.append(k);
    }
    for (const QString &k : std::as_const(kinds))
        payTotal(t, k);
    return t;
}

// The newest handover covering the cashier: one of theirs, or one stored before handovers were per cashier
// (which covered everyone). Its id (0 none), end and the last cash-flow line it read (-1: by time).
struct Covering
{
    qint64 id = 0;
    QDateTime end;
    qint64 lastLine = -1;
};

// A row with no f_line_to covers every cashier; otherwise the name must be in the row's JSON list.
// The json_valid test puts an empty list in place of malformed text, which would make json_each
// fail the whole query.
Covering coveringHandover(const QString &cashier)
{
    Covering c;
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT id, f_to, f_line_to FROM sys_handover WHERE f_line_to IS NULL OR EXISTS(SELECT 1 FROM "
                       "json_each(CASE WHEN json_valid(f_cashiers)=1 THEN f_cashiers ELSE '[]' END) WHERE value=%1) "
                       "ORDER BY id DESC LIMIT 1")
            .arg(q(cashier)));
    // Nothing handed over yet: id 0, no valid end and line -1, so callers start at midnight today
    // and read lines by time.
    if (rows.isEmpty())
        return c;
    c.id = qint64(numberValue(rows.first().value(QStringLiteral("id"))));
    c.end = QDateTime::fromString(S(rows.first().value(QStringLiteral("f_to"))), kStamp);
    // A NULL leaves lastLine at -1, which sends readLines to its selection by time.
    if (rows.first().value(QStringLiteral("f_line_to")).isDouble())
        c.lastLine = qint64(rows.first().value(QStringLiteral("f_line_to")).toDouble());
    return c;
}

// Trims, drops blanks and removes repeats while keeping the order. shiftTakings makes one pass per
// name, so a name listed twice would have its money added twice.
QStringList cleanNames(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names) {
        const QString name = n.trimmed();
        if (!name.isEmpty() && !out.contains(name))
            out.append(name);
    }
    return out;
}

} // namespace

void createTakingsIndexes()
{
    if (settleModule().isEmpty())
        return;
    const QJsonObject orders = findModule(settleModules().orders);
    const QJsonObject cashflow = findModule(settleModules().cashflow);
    if (!cashflow.isEmpty()) {
        // Serves the look-up of an order's lines by number in lineOfOrder, with the type test
        // included. The index on f_order_id below does the same for lines that carry an id.
        execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_takings_%1_related ON %1(f_related, f_type)")
                    .arg(tableName(cashflow)));
        if (hasField(cashflow, QStringLiteral("order_id")))
            execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_takings_%1_order ON %1(f_order_id, f_type)")
                        .arg(tableName(cashflow)));
    }
    // Fits the search in readOrders for orders voided or refunded within a period. IF NOT EXISTS
    // lets this function run again on a database that already has the indexes.
    if (!orders.isEmpty())
        execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_takings_%1_changed ON %1(f_status, sys_utime)")
                    .arg(tableName(orders)));
}

// Everything except the three names below is money, so a pay type newly added to the options
// counts towards the takings without a change here.
bool isMoneyPayType(const QString &payType)
{
    const QString p = payType.trimmed();
    return p != QStringLiteral("会员卡余额") && p != QStringLiteral("次卡") && p != QStringLiteral("挂账");
}

QDateTime shiftStart(const QString &cashier)
{
    const Covering last = coveringHandover(cashier.trimmed().isEmpty() ? currentUserName() : cashier.trimmed());
    // The shift begins exactly where the last one covering this cashier ended; a blank name stands
    // for the current user.
    if (last.end.isValid())
        return last.end;
    return QDateTime(todayDate(), QTime(0, 0));
}

QString shiftNameAt(const QTime &time)
{
    // The limits belong to the later shift: 11:59 is 早班, 12:00 is 中班 and 18:00 is 晚班. Hours after
    // midnight are 早班 again.
    if (time < QTime(12, 0))
        return QStringLiteral("早班");
    if (time < QTime(18, 0))
        return QStringLiteral("中班");
    return QStringLiteral("晚班");
}

QString clockBehindShiftMessage(const QDateTime &start)
{
    return QStringLiteral("电脑时间（%1）早于本班的开始时间（%2），电脑时钟可能被调慢了。请校正系统时间后再交班。")
        .arg(nowTime().toString(kStamp), start.toString(kStamp));
}

// Everyone's takings in a period, with lines chosen by time. It does not set afterRow, cashiers or
// lastLine, unlike shiftTakings.
Takings computeTakings(const QDateTime &from, const QDateTime &to)
{
    const QJsonObject orders = findModule(settleModules().orders);
    const QJsonObject cashflow = findModule(settleModules().cashflow);
    Takings t = emptyTakings(orders, cashflow);
    t.from = from;
    t.to = to;
    Reading r;
    Window w;
    w.from = from;
    w.to = to;
    readLines(t, r, w, orders, cashflow);
    readOrders(t, r, w, orders, cashflow);
    finish(t, r);
    return t;
}

Takings shiftTakings(const QStringList &cashiers)
{
    const QJsonObject orders = findModule(settleModules().orders);
    const QJsonObject cashflow = findModule(settleModules().cashflow);
    Takings t = emptyTakings(orders, cashflow);
    t.cashiers = cleanNames(cashiers);
    // A drawer needs at least one owner; an empty list would otherwise skip every pass below.
    if (t.cashiers.isEmpty())
        t.cashiers.append(currentUserName());
    t.to = nowTime();
    // Zero rather than negative, so saveHandover recognises a shift even when nobody has handed
    // over before.
    t.afterRow = 0;
    // Read once for every cashier of the drawer: a line written after this goes to the next shift.
    if (!cashflow.isEmpty())
        t.lastLine =
            qint64(numberValue(scalar(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM %1").arg(tableName(cashflow)))));
    Reading r;
    // Cashiers of one drawer may have started at different times, so each is read from their own
    // last handover. If A's was row 7 at 08:00 today and B's row 5 at 20:00 yesterday, the slip
    // starts at 20:00 yesterday and afterRow is 7.
    for (const QString &cashier : std::as_const(t.cashiers)) {
        const Covering last = coveringHandover(cashier);
        Window w;
        w.cashiers = {cashier};
        w.from = last.end.isValid() ? last.end : QDateTime(todayDate(), QTime(0, 0));
        w.to = t.to;
        w.afterLine = last.lastLine;
        w.lastLine = t.lastLine;
        w.shift = true;
        if (!t.from.isValid() || w.from < t.from)
            t.from = w.from;
        t.afterRow = std::max(t.afterRow, last.id);
        readLines(t, r, w, orders, cashflow);
        readOrders(t, r, w, orders, cashflow);
    }
    finish(t, r);
    return t;
}

QStringList drawerCashiers()
{
    QStringList names;
    for (const QJsonObject &row : queryRows(QStringLiteral(
             "SELECT f_name FROM sys_users WHERE f_status='启用' AND IFNULL(f_name,'')<>'' ORDER BY id")))
        names.append(S(row.value(QStringLiteral("f_name"))));
    return cleanNames(names);
}

// Sales of that pay type alone, without top-ups, give-backs or pay-outs; 0 when the pay type is
// not listed.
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
    // Positive when there is too much cash, negative when some is missing: 1300 counted with a
    // float of 200 and cash takings of 1050 gives 50.
    return toCents(counted - cashFloat - takings.cash);
}

// Returns the id of the new settle record, or 0 with the reason in *error, which must point to a
// string.
int saveHandover(const Handover &h, QString *error)
{
    const QJsonObject module = settleModule();
    if (module.isEmpty()) {
        *error = QStringLiteral("没有交班记录模块");
        return 0;
    }
    // A shift never runs backwards: the clock was set back since the shift began.
    if (h.takings.from.isValid() && h.takings.to < h.takings.from) {
        *error = clockBehindShiftMessage(h.takings.from);
        return 0;
    }
    const double diff = h.difference();
    QStringList parts;
    for (const PayTotal &p : h.takings.byPayType) {
        // Pay types without sales are left out, except cash, which is named even at zero.
        if (p.lines > 0 || p.payType == kCash)
            parts.append(p.payType + QLatin1Char(' ') + yuanText(p.amount));
    }
    QString remark = QStringLiteral("交班 %1 至 %2；%3；备用金 %4")
                         .arg(h.takings.from.toString(kStamp), h.takings.to.toString(kStamp),
                              parts.join(QStringLiteral("，")), yuanText(h.cashFloat));
    if (h.takings.topUps > 0)
        remark += QStringLiteral("；会员充值 %1 笔 %2").arg(h.takings.topUps).arg(yuanText(h.takings.topUpAmount));
    if (h.takings.voided > 0)
        remark +=
            QStringLiteral("；作废/退款退回 %1 单 %2").arg(h.takings.voided).arg(yuanText(h.takings.voidedAmount));
    if (h.takings.paidOutLines > 0)
        remark += QStringLiteral("；其他支出 %1 笔 %2").arg(h.takings.paidOutLines).arg(yuanText(h.takings.paidOut));
    remark += QStringLiteral("；现金 %1").arg(yuanText(h.takings.cash));
    // shiftTakings sets afterRow to 0 or more; a negative value means takings by period, which are
    // stored and checked differently below.
    const bool shift = h.takings.afterRow >= 0;
    const QString cashiers =
        shift && !h.takings.cashiers.isEmpty() ? h.takings.cashiers.join(QStringLiteral("、")) : currentUserName();
    // Only cash is counted by hand, so the actual figure is the expected total moved by the cash
    // difference: 1600 expected and 20 short gives 1580. The cash field holds the whole count,
    // float included.
    const QJsonObject record{
        {QStringLiteral("date"), h.takings.to.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("shift"), h.shift},
        {QStringLiteral("orders"), QString::number(h.takings.orders)},
        {QStringLiteral("should"), QString::number(h.takings.total, 'f', 2)},
        {QStringLiteral("actual"), QString::number(toCents(h.takings.total + diff), 'f', 2)},
        {QStringLiteral("diff"), QString::number(diff, 'f', 2)},
        {QStringLiteral("cash"), QString::number(h.counted, 'f', 2)},
        {QStringLiteral("operator"), cashiers},
        {QStringLiteral("status"), std::fabs(diff) >= 0.005 ? QStringLiteral("有差异") : QStringLiteral("待对账")},
        {QStringLiteral("remark"), remark},
    };
    SqlTransaction txn;
    if (!txn.isActive()) {
        *error = txn.errorText();
        return 0;
    }
    // Written before the check below on purpose: SQLite admits one writer at a time, so after this
    // write no other connection can store a handover until the transaction ends.
    QString failure = saveRecord(module, record, 0);
    // A handover stored since these takings were read would hand the same money over twice.
    if (shift) {
        Covering newest;
        for (const QString &cashier : h.takings.cashiers) {
            const Covering c = coveringHandover(cashier);
            if (c.id > newest.id)
                newest = c;
        }
        // The newest handover covering these cashiers must still be the one the takings started
        // from. If afterRow is 7 and row 8 has appeared since, the figures are out of date and
        // nothing is saved.
        if (failure.isEmpty() && newest.id != h.takings.afterRow)
            failure = QStringLiteral("本班已交班（截止 %1），请关闭后重新交班").arg(newest.end.toString(kStamp));
    } else {
        // By period there is no row to compare, so the start must not lie before the latest stored
        // end; a start equal to that end is accepted.
        const QDateTime lastEnd =
            QDateTime::fromString(scalar(QStringLiteral("SELECT MAX(f_to) FROM sys_handover")), kStamp);
        if (failure.isEmpty() && lastEnd.isValid() && lastEnd > h.takings.from)
            failure = QStringLiteral("本班已交班（截止 %1），请关闭后重新交班").arg(lastEnd.toString(kStamp));
    }
    int id = 0;
    if (failure.isEmpty()) {
        // Has to be read before the next insert, which would replace it with the id of the
        // sys_handover row. It ties the two rows together through f_settle_id.
        id = countSql(QStringLiteral("SELECT last_insert_rowid()"));
        // For takings by period f_line_to and f_cashiers stay NULL, which coveringHandover reads
        // as a handover covering everyone.
        if (!execBound(QStringLiteral("INSERT INTO sys_handover(f_from,f_to,f_user,f_settle_id,f_counted,f_diff,"
                                      "f_float,f_takings,f_line_to,f_cashiers) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                       {h.takings.from.toString(kStamp), h.takings.to.toString(kStamp), currentUserName(), id,
                        toCents(h.counted), diff, toCents(h.cashFloat), takingsText(h.takings),
                        shift ? QVariant(h.takings.lastLine) : QVariant(),
                        shift ? QVariant(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(h.takings.cashiers))
                                                               .toJson(QJsonDocument::Compact)))
                              : QVariant()}))
            failure = QStringLiteral("无法保存交班记录");
    }
    if (failure.isEmpty()) {
        // The log entry is written inside the transaction and the commit follows only if it
        // succeeded, so a handover is not stored without its entry.
        if (logAct(QStringLiteral("交班"),
                   QStringLiteral("%1 %2 应收 %3 实点现金 %4 差异 %5")
                       .arg(h.shift, cashiers, yuanText(h.takings.total), yuanText(h.counted), signedMoney(diff))) &&
            txn.commit())
            return id;
        failure = failureMessage(QStringLiteral("无法保存交班记录"));
    }
    // Takes back the settle record too, so a refused handover leaves no half of itself behind.
    txn.rollback();
    *error = failure;
    return 0;
}

// Finds the handover by its settle record's id. When it returns false because no row or no settle
// module exists, *h is unchanged.
bool loadHandover(int settleRowId, Handover *h)
{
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
    // Set from the row in both cases, since the stored figures do not include the period.
    h->takings.from = from;
    h->takings.to = to;
    h->shift = scalar(QStringLiteral("SELECT f_shift FROM %1 WHERE id=%2").arg(tableName(settle)).arg(settleRowId));
    h->counted = numberValue(row.value(QStringLiteral("f_counted")));
    h->cashFloat = numberValue(row.value(QStringLiteral("f_float")));
    h->cashier = S(row.value(QStringLiteral("f_user")));
    return true;
}

Receipt handoverSlip(const Handover &h, bool reprint)
{
    const Takings &t = h.takings;
    Receipt r;
    r.docType = QStringLiteral("交班单");
    // Derived from the end of the shift, so a reprint carries the same number: an end of
    // 2024-05-01 21:30:05 gives JB20240501213005.
    r.bizNo = QStringLiteral("JB") + t.to.toString(QStringLiteral("yyyyMMddHHmmss"));
    r.title = cfg(QStringLiteral("shop_name"));
    r.heading = {reprint ? QStringLiteral("交班单（补打）") : QStringLiteral("交班单")};
    const QString cashier = h.cashier.isEmpty() ? currentUserName() : h.cashier;
    r.info = {{QStringLiteral("交班单号"), r.bizNo}, {QStringLiteral("收银员"), cashier}};
    // Named only when several cashiers share the drawer; a single one already appears as 收银员
    // above.
    if (t.cashiers.size() > 1)
        r.info.append({QStringLiteral("同钱箱"), t.cashiers.join(QStringLiteral("、"))});
    r.info.append({QStringLiteral("班次"), h.shift});
    r.info.append({QStringLiteral("起始"), t.from.toString(kStamp)});
    r.info.append({QStringLiteral("截止"), t.to.toString(kStamp)});
    r.info.append({QStringLiteral("单据数"), QString::number(t.orders)});
    for (const PayTotal &p : t.byPayType) {
        if (isMoneyPayType(p.payType) && (p.lines > 0 || p.payType == kCash))
            r.items.append({p.payType, QStringLiteral("%1 笔").arg(p.lines), yuanText(p.amount)});
    }
    if (t.topUps > 0)
        r.items.append({QStringLiteral("会员充值"), QStringLiteral("%1 笔").arg(t.topUps), yuanText(t.topUpAmount)});
    // Give-backs and pay-outs are held as positive amounts and negated here to print with a minus
    // sign.
    if (t.voided > 0)
        r.items.append(
            {QStringLiteral("作废/退款退回"), QStringLiteral("%1 单").arg(t.voided), signedMoney(-t.voidedAmount)});
    if (t.paidOutLines > 0)
        r.items.append(
            {QStringLiteral("其他支出"), QStringLiteral("%1 笔").arg(t.paidOutLines), signedMoney(-t.paidOut)});
    const double diff = h.difference();
    // Non-cash is what remains of the total after cash, so the two parts add up to it exactly.
    r.totals = {{QStringLiteral("应收合计"), yuanText(t.total)},
                {QStringLiteral("其中现金"), yuanText(t.cash)},
                {QStringLiteral("其中非现金"), yuanText(t.total - t.cash)}};
    // Pay types that are not money were skipped among the items; they are listed here with a note
    // that the total does not include them.
    for (const PayTotal &p : t.byPayType) {
        if (!isMoneyPayType(p.payType) && p.lines > 0)
            r.totals.append({p.payType + QStringLiteral("（不计入应收）"), yuanText(p.amount)});
    }
    r.totals.append({QStringLiteral("备用金"), yuanText(h.cashFloat)});
    // Float plus cash takings is what the drawer should hold; with 200 and 1050 that is 1250, and
    // a count of 1300 prints a difference of +50.
    r.totals.append({QStringLiteral("应有现金"), yuanText(h.cashFloat + t.cash)});
    r.totals.append({QStringLiteral("实点现金"), yuanText(h.counted)});
    r.totals.append({QStringLiteral("差异"), signedMoney(diff)});
    r.totals.append(
        {QStringLiteral("状态"), std::fabs(diff) >= 0.005 ? QStringLiteral("有差异") : QStringLiteral("无差异")});
    r.footer = {QStringLiteral("打印时间 ") + nowStr(), QStringLiteral("交班人签字：__________"),
                QStringLiteral("接班人签字：__________")};
    return r;
}
