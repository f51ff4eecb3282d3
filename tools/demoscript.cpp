/*
 * Builds a SQL script of INSERT statements that fills the modules of a schema with linked demo
 * rows. For each module, buildRow draws the choices and numbers of a row and deriveNumbers makes
 * them agree; tellMoneyStory then overrides the rows of the money modules, and insertStatement
 * asks fieldValue for the SQL of each column. Row carries the data between these steps, and an
 * entry in its sql map wins over whatever the generic rules would give. Texts and figures are
 * picked by row index and a stable hash, while dates and codes are SQLite expressions worked out
 * when the script runs.
 */
#include "tools/demoscript.h"

#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "tools/demopools.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Days before today of each row's main date: today, the last two weeks, then roughly monthly back
// to five months.
constexpr int kDaysBack[kDemoRowsPerModule] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 35, 65, 95, 125, 155};

// Service price list, parallel to the "service" pool: price and duration in minutes.
constexpr int kServicePrice[] = {68,  138, 168, 158, 298, 188, 88,  128, 148, 178,
                                 368, 268, 98,  118, 258, 168, 238, 398, 108, 128};
// Read with the same index as kServicePrice. serviceIndex wraps by the length of the price list,
// so both lists must keep equal length and order.
constexpr int kServiceMinutes[] = {30, 60, 60, 60, 90, 90, 30, 45, 45, 60, 90, 120, 30, 60, 90, 60, 60, 120, 45, 60};

// Remaining shelf life of the batches, in days, in step with their status cycle (normal, close to expiry,
// expired, frozen).
constexpr int kBatchDaysLeft[kDemoRowsPerModule] = {365, 45,  -15, 120, 400, 25, -5,  200, 300, 60,
                                                    -30, 150, 500, 12,  -60, 30, 240, 80,  -2,  10};

// One demo row before it becomes SQL. choice and num hold raw values that fieldValue quotes or
// formats, while sql holds finished expressions that go into the statement as they are, so texts
// put there must already be quoted.
struct Row
{
    QString module;
    QString moduleName;
    // Position in the schema's module list. Phone numbers and barcodes are built from it, so
    // moving a module changes those values.
    int moduleIndex = 0;
    int idx = 0;  // 0-based row index
    int back = 0; // days back of the main date
    // Select and Bool values by field key, as plain text; a Bool is "1" or "0".
    QHash<QString, QString> choice;
    // Money and Num values by field key. deriveNumbers may add keys the module has no field for;
    // they are not written, since insertStatement walks the fields.
    QHash<QString, double> num;
    QHash<QString, QString> sql; // values the money story sets, as SQL
};

// FNV-1a over the UTF-16 text with a final mix, the same in every run (qHash is seeded per process).
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        // Unsigned arithmetic wraps at 32 bits, which the hash relies on.
        h *= 16777619u;
    }
    // The mix spreads a small change, such as the last digit of a row index, over the whole word.
    // Both ends matter: rangeValue divides the hash and so depends on its high bits, while
    // poolText takes a remainder, which depends on the low ones.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// Rounds to cents, halves away from zero: 0.125 becomes 12.5, then 13, then 0.13.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Rounds first and then tests for a whole number, so 2.999 gives "3" and not "3.00". 68 gives "68"
// and 15.5 gives "15.50"; the 'f' format keeps large amounts out of exponent notation.
QString numberText(double v)
{
    v = round2(v);
    if (v == std::floor(v))
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'f', 2);
}

// Turns days back into a quoted SQLite modifier: 3 gives '-3 days' and -7 gives '+7 days'. The
// quotes are part of the result, so callers paste it in unquoted.
QString daysModifier(int back)
{
    return back >= 0 ? QStringLiteral("'-%1 days'").arg(back) : QStringLiteral("'+%1 days'").arg(-back);
}

// An unquoted SQL expression, so the date follows the day the script runs: 3 gives date('now','-3
// days').
QString dateExpr(int back)
{
    return QStringLiteral("date('now',%1)").arg(daysModifier(back));
}

// Like dateExpr but with a time, which is that of the moment the script runs.
QString datetimeExpr(int back)
{
    return QStringLiteral("datetime('now',%1)").arg(daysModifier(back));
}

// Pads to two digits, so 7 gives "07"; longer numbers stay whole.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A code of the day as the auto patterns make them, evaluated when the script runs.
QString codeExpr(const QString &prefix, int number)
{
    // Prefix YG and number 7 give 'YG' || strftime('%Y%m%d','now') || '0007'. The date part is the
    // day of the run, not the row's own day, so another row can refer to this code by knowing just
    // the prefix and number. The prefix lands between quotes unescaped and must not hold a quote
    // itself.
    return QStringLiteral("'%1' || strftime('%Y%m%d','now') || '%2'")
        .arg(prefix, QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')));
}

// The text before the first "{" of an auto pattern such as "YG{YYYYMMDD}{N4}".
QString patternPrefix(const QString &pattern)
{
    // A pattern without a brace is taken whole as the prefix; codeExpr still adds the date and
    // number behind it.
    const qsizetype brace = pattern.indexOf(QLatin1Char('{'));
    return brace < 0 ? pattern : pattern.left(brace);
}

// Pool text for a field: the module's own pool row by row, else the shared pool shifted per module and key so
// that different modules do not all start with the same name.
bool poolText(const Row &row, const QString &key, QString *text, int *index = nullptr)
{
    // A pool named "module.key" is read from its first entry, so its order lines up with the row
    // index.
    QStringList pool = demoPool(row.module + QLatin1Char('.') + key);
    int i = row.idx;
    if (pool.isEmpty()) {
        pool = demoPool(key);
        if (pool.isEmpty())
            return false;
        // The shift is below the pool size. With 20 entries and a shift of 7, row 0 takes entry 7
        // and row 13 wraps round to entry 0.
        i = row.idx +
            static_cast<int>(stableHash(row.module + QLatin1Char('.') + key) % static_cast<quint32>(pool.size()));
    }
    // A pool shorter than the number of rows repeats. The size can't be zero here, because an
    // empty pool has already returned false.
    i %= pool.size();
    *text = pool.at(i);
    // The position after wrapping, which lets serviceIndex find the price that belongs to the
    // drawn text.
    if (index)
        *index = i;
    return true;
}

// Repeats the draw that fieldValue makes for the "service" field. poolText depends on just module,
// key and row index, so the price found here belongs to the service name that gets written.
int serviceIndex(const Row &row)
{
    QString ignored;
    int index = 0;
    poolText(row, QStringLiteral("service"), &ignored, &index);
    // Keeps the index inside the price list if the pool is longer. Without a service pool the
    // index stays 0.
    return index % static_cast<int>(std::size(kServicePrice));
}

// Picks a repeatable value from the field's range, on a multiple of its step counted from the low
// end.
double rangeValue(const Row &row, const QString &key)
{
    const NumberRange range = demoRange(row.module, key);
    // A field with no range of its own counts up from 1 with the rows.
    if (!range.valid)
        return 1 + row.idx;
    // Dividing by 2^32 gives a fraction from 0 up to, but not including, 1.
    const double u =
        stableHash(row.module + QLatin1Char('.') + key + QLatin1Char('#') + QString::number(row.idx)) / 4294967296.0;
    // Counts the possible values with both ends included. The small addend makes up for
    // floating-point loss: 0.3 / 0.1 comes out just under 3, and without it the top value of a
    // range 0 to 0.3 would be lost.
    const int steps = static_cast<int>(std::floor((range.high - range.low) / range.step + 1e-9)) + 1;
    // As u stays below 1, the result does not go past the high end. For 10 to 50 in steps of 10
    // there are 5 values, and u = 0.62 gives 3.1, then 3, then 40.
    return range.low + std::floor(u * steps) * range.step;
}

// Figures that depend on each other are made consistent, module by module.
void deriveNumbers(Row &row)
{
    // The blocks below run in order and read what earlier ones stored, so a figure must be set
    // before the block that uses it.
    QHash<QString, double> &n = row.num;
    const QString &m = row.module;
    const int i = row.idx;
    auto has = [&n](const char *key) { return n.contains(QLatin1String(key)); };
    // A missing key reads as 0.
    auto val = [&n](const char *key) { return n.value(QLatin1String(key)); };
    // Rounds on the way in, so figures computed from this one start from the same cents that are
    // written to the row.
    auto set = [&n](const char *key, double v) { n.insert(QLatin1String(key), round2(v)); };
    auto isModule = [&m](const char *id) { return m == QLatin1String(id); };

    const bool serviceModule =
        isModule("orders") || isModule("appoint") || isModule("bookings") || isModule("services");
    // Must come before the price times quantity step below, which then uses the list price instead
    // of the one drawn from the range.
    if (serviceModule) {
        const int s = serviceIndex(row);
        set("price", kServicePrice[s]);
        set("duration", kServiceMinutes[s] * val("qty"));
        // One unit of quantity counts as one hour on an order.
        if (isModule("orders"))
            set("hours", val("qty"));
    }
    // No demo booking names its member, so no member has a no-show to count.
    if (isModule("customers"))
        set("no_show", 0);
    // Products leave the common amount rule: their amount is cost times stock. With a minimum of
    // 10, row 2 gets 10 - 2 * 3 = 4 in stock, while row 3 gets 10 + 15 + 39 = 64. Row 8 is a short
    // row whose deduction is 0, so it sits exactly at the minimum.
    if (isModule("products")) {
        const double minStock = val("min_stock");
        // Every third product is short ("缺货"), so the stock warnings have something to show.
        const double stock = i % 3 == 2 ? std::max(0.0, minStock - (i % 4) * 3) : minStock + 15 + (i * 13) % 120;
        set("stock", stock);
        set("qty", stock);
        set("price", std::round(val("cost") * 2.2 + 5));
        set("amount", val("cost") * stock);
    } else if (has("price") && has("qty") && has("amount")) {
        set("amount", val("price") * val("qty"));
    }
    // Stock lies 3 to 9 below the minimum but not under 0, and the suggestion fills it up to three
    // times the minimum. A minimum of 10 in row 0 gives a stock of 7 and a suggestion of 23.
    if (isModule("replenish")) {
        set("stock", std::max(0.0, val("min_stock") - 3 - i % 7));
        set("suggest_qty", val("min_stock") * 3 - val("stock"));
    }
    if (isModule("stock_check")) {
        // The difference is real minus booked: a booked 30 in row 1 gives a real 28 and a
        // difference of -2.
        static constexpr int delta[] = {0, -2, 0, 1, 0, -1, 0, 2, -3, 0};
        set("real_qty", val("book_qty") + delta[i % 10]);
        set("diff", delta[i % 10]);
    }
    if (isModule("daily_settle")) {
        // Generic figures, with the counted amount equal to the expected one plus the difference.
        // tellMoneyStory replaces them when the schema has the money modules.
        static constexpr double diff[] = {0, -20, 0, 15.5, 0, -8, 0, 0, 12, -50};
        set("diff", diff[i % 10]);
        set("actual", val("should") + diff[i % 10]);
    }
    if (isModule("bank_recon")) {
        // The difference is the bank's figure minus the system's, so a negative one means the bank
        // shows less.
        static constexpr double diff[] = {0, -12.5, 0, 0, 8, 0, -30, 0, 0, 5.5};
        set("diff", diff[i % 10]);
        set("bank_amount", val("sys_amount") + diff[i % 10]);
    }
    if (isModule("receivable") || isModule("supplier_recon")) {
        // Paid share by status: open, partly settled, settled, overdue / to check, checked, settled.
        static constexpr double receivableShare[] = {0, 0.5, 1, 0};
        // buildRow picks a status by row index modulo the number of options. These share lists
        // must therefore have the same length and order as the status options of their modules, or
        // a settled row would show money owing.
        static constexpr double supplierShare[] = {0, 0.6, 1};
        // For a receivable of 1000 in row 1 the share is 0.5, so 500 is paid and 500 is left.
        const double share = isModule("receivable") ? receivableShare[i % 4] : supplierShare[i % 3];
        set("paid", val("amount") * share);
        set("balance", val("amount") - val("paid"));
        // The age is counted from the row's main date, so both tell the same number of days.
        if (isModule("receivable"))
            set("age", row.back);
    }
    // Cost runs from 35 to 55 percent of income. Income of 10000 in row 2 gives a cost of 4500, a
    // profit of 5500 and a rate of 55. Income is a divisor, so its range has to stay above zero.
    if (isModule("profit")) {
        set("cost", val("income") * (0.35 + 0.05 * (i % 5)));
        set("profit", val("income") - val("cost"));
        set("rate", val("profit") * 100 / val("income"));
    }
    if (isModule("payroll"))
        set("actual", val("base") + val("commission") - val("deduct"));
    // The rate is a percentage: 800 at a rate of 10 earns 80.
    if (isModule("performance") || isModule("tech_comm"))
        set("commission", val("amount") * val("rate") / 100);
    // Reaches 75 to 120 percent of the target over ten rows. The target divides the rate, so its
    // range must not include 0.
    if (isModule("store_target")) {
        set("actual_amount", std::round(val("target_amount") * (0.75 + 0.05 * (i % 10))));
        set("rate", val("actual_amount") * 100 / val("target_amount"));
    }
    // Spending runs from 60 to 114 percent of the budget, so some rows show an overrun. The budget
    // must not be 0.
    if (isModule("budget")) {
        set("actual", std::round(val("budget") * (0.6 + 0.06 * (i % 10))));
        set("rate", val("actual") * 100 / val("budget"));
    }
    if (isModule("invoice")) {
        // The rate cycles with the row, and the tax follows from it: an amount of 500 in row 2 is
        // taxed at 6 percent, which is 30.
        static constexpr int taxRate[] = {1, 3, 6, 13};
        set("tax_rate", taxRate[i % 4]);
        set("tax", val("amount") * taxRate[i % 4] / 100);
    }
    // The remainder is below the total, so at least one use is left: 10 uses in row 5 give 10 - 15
    // % 10 = 5. The total is the divisor and must be at least 1.
    if (isModule("spa_card"))
        set("left_times", val("total_times") - (i * 3) % static_cast<int>(val("total_times")));
    // Taking the remainder by total + 1 allows a fully used card: 10 uses in row 7 give 21 % 11 =
    // 10 used and 0 left.
    if (isModule("fx_times_card")) {
        set("used", (i * 3) % (static_cast<int>(val("total")) + 1));
        set("left", val("total") - val("used"));
    }
    if (isModule("fx_course_card"))
        set("used", (i * 2) % (static_cast<int>(val("total")) + 1));
    // Between 10 and 46 percent of the issued coupons are used, rounded to whole ones.
    if (isModule("coupon"))
        set("used", std::round(val("issued") * (0.1 + 0.04 * (i % 10))));
    if (isModule("fx_month_close"))
        set("profit", val("income") - val("cost") - val("expense"));
    if (isModule("fx_prepay")) {
        // In account, used up, returned, turned into income.
        const int s = i % 4;
        set("used", s == 1 || s == 3 ? val("amount") : 0);
        set("refund", s == 2 ? val("amount") : 0);
    }
    // dateBack uses the same table for the expiry and production dates, so the days left agree
    // with both.
    if (isModule("batch_expire"))
        set("days_left", kBatchDaysLeft[i]);
    // Both sides of a voucher must be equal for it to balance.
    if (isModule("voucher"))
        set("credit", val("debit"));
    if (isModule("fx_vip_level")) {
        static constexpr int threshold[] = {0, 2000, 5000, 10000, 30000, 0};
        set("min_amount", threshold[i % 6]);
    }
    if (isModule("attendance")) {
        // In step with the check-in and check-out lists in timeValue, cut down to half hours. Row
        // 1 runs from 10:18 to 19:02, which is 8 hours 44 minutes and counts as 8.5. Change the
        // two places together.
        static constexpr double hours[] = {9, 8.5, 7.5, 0, 11.5};
        set("hours", hours[i % 5]);
    }
    // clockValue adds these minutes to the start to get a clock's end.
    if (isModule("clock_log"))
        set("minutes", 60 * val("qty"));
    if (isModule("rooms")) {
        // Past the end of the room pool the name is empty and the capacity falls to 1.
        const QString room = demoPool(QStringLiteral("room")).value(i);
        set("capacity", room.startsWith(QStringLiteral("VIP")) || room.startsWith(QStringLiteral("SPA")) ? 2 : 1);
    }
}

// Tells dates such as a hire or due date from the date the row is about. insertStatement takes the
// first date field that is not listed here as the main one. A key added to this list needs its own
// case in dateBack, or it gets the fallback there.
bool isSecondaryDate(const QString &key)
{
    static const QStringList keys = {
        QStringLiteral("hire"),         QStringLiteral("open_date"),  QStringLiteral("buy_date"),
        QStringLiteral("expire"),       QStringLiteral("end_date"),   QStringLiteral("due_date"),
        QStringLiteral("approve_date"), QStringLiteral("check_date"), QStringLiteral("produce_date")};
    return keys.contains(key);
}

// Days back of a date field; negative values lie in the future.
int dateBack(const Row &row, const QString &key, bool isMain)
{
    const int i = row.idx;
    const int n = row.back;
    const QString &m = row.module;
    // The main date places the row in time; the other dates below are fixed per row or set
    // relative to it.
    if (isMain)
        return n;
    // Staff were hired from 60 days ago in row 0 back in steps of 37 days.
    if (key == QLatin1String("hire"))
        return 60 + 37 * i;
    if (key == QLatin1String("open_date"))
        return 180 + 61 * i;
    if (key == QLatin1String("buy_date"))
        return 30 + 45 * i;
    // Assumes a shelf life of 730 days: a batch with 365 days left was made 365 days ago, and one
    // 15 days past its date was made 745 days ago.
    if (key == QLatin1String("produce_date"))
        return 730 - kBatchDaysLeft[i];
    if (key == QLatin1String("expire")) {
        // The sign turns because days left count forward and days back count backward: 45 days
        // left becomes -45.
        if (m == QLatin1String("batch_expire"))
            return -kBatchDaysLeft[i];
        // Gives a mix of expired and valid certificates: row 0 ran out 20 days ago, row 1 ran out
        // 5 days ago, and row 2 is good for 10 more days.
        if (m == QLatin1String("training"))
            return 20 - 15 * i;
        return -(90 + 30 * i);
    }
    // Subtracting from the main date's days back moves forward in time, so n - 15 is 15 days after
    // the start. A promotion that began 20 days ago ended 5 days ago, while one that began today
    // has 15 days to go.
    if (key == QLatin1String("end_date")) {
        if (m == QLatin1String("promo"))
            return n - 15;
        if (m == QLatin1String("spa_card"))
            return n - 180;
        if (m == QLatin1String("fx_times_card"))
            return n - 365;
        // Counted from today rather than from the main date, so these cards are still valid in
        // each row.
        if (m == QLatin1String("fx_course_card"))
            return -(30 + 20 * i);
        return n - 30;
    }
    if (key == QLatin1String("due_date"))
        return n - 30;
    // One day after the main date, but held at today so that no approval or check lies in the
    // future.
    if (key == QLatin1String("approve_date") || key == QLatin1String("check_date"))
        return std::max(n - 1, 0);
    // Reached by a further date field that is neither the main one nor in isSecondaryDate; it
    // falls a week before the main date.
    return n + 7;
}

// Takes minutes since midnight and wraps past the end of the day: 1500 becomes 60 and reads
// "01:00".
QString minutesText(int minutes)
{
    minutes %= 24 * 60;
    return QStringLiteral("%1:%2").arg(twoDigits(minutes / 60), twoDigits(minutes % 60));
}

QString timeValue(const Row &row, const QString &key)
{
    // Other keys, such as end_time and checkout, get the end of the span.
    const bool start = key == QLatin1String("start_time") || key == QLatin1String("checkin");
    if (row.module == QLatin1String("attendance")) {
        // Normal, late, left early, absent, overtime.
        static const char *const checkin[] = {"09:52", "10:18", "09:55", "", "09:48"};
        // Both lists share the index row % 5, and the absent row has an empty text in each.
        static const char *const checkout[] = {"19:05", "19:02", "17:30", "", "21:30"};
        return QLatin1String(start ? checkin[row.idx % 5] : checkout[row.idx % 5]);
    }
    // buildRow must already have picked the shift, since the times follow from it. Modules without
    // a shift field go on to the generic span below.
    const QString shift = row.choice.value(QStringLiteral("shift"));
    if (!shift.isEmpty()) {
        // A day off has no times at all.
        if (shift == QStringLiteral("休息"))
            return QString();
        // The span for a shift not named below. The late shift ends at 25 * 60 so that it stays
        // after its start; minutesText turns that into "01:00".
        int from = 10 * 60, to = 22 * 60;
        if (shift == QStringLiteral("早班"))
            from = 10 * 60, to = 18 * 60;
        else if (shift == QStringLiteral("中班"))
            from = 13 * 60, to = 21 * 60;
        else if (shift == QStringLiteral("晚班"))
            from = 17 * 60, to = 25 * 60;
        return minutesText(start ? from : to);
    }
    // Spreads the starts from 10:00 to at most 20:59. Row 5 gives 600 + 235 = 835 minutes, which
    // is 13:55.
    const int from = 10 * 60 + (row.idx * 47) % 660;
    // One hour per unit of quantity and at least one hour, so the end differs from the start. A
    // quantity of 2 in row 5 ends at 15:55.
    const int length = 60 * std::max(1, static_cast<int>(row.num.value(QStringLiteral("qty"), 1)));
    return minutesText(start ? from : from + length);
}

// The SQL value of a text field that is not drawn from a pool, or an empty string.
QString specialText(const Row &row, const FieldDef &field)
{
    // fieldValue asks here after it has dealt with codes, choices, numbers, dates and times.
    // Results are complete SQL, quoted where they are plain text, and an empty one sends the field
    // on to the pools.
    const QString &key = field.key;
    const int i = row.idx;
    // The module name and row number at the end keep the remarks of different rows apart although
    // there are four phrases.
    if (key == QLatin1String("remark")) {
        static const char *const phrases[] = {"系统预置演示记录", "示例数据，可修改或删除", "演示用，请按实际情况调整",
                                              "仅供熟悉功能使用"};
        return q(QString::fromUtf8(phrases[i % 4]) + QStringLiteral("（%1#%2）").arg(row.moduleName, twoDigits(i + 1)));
    }
    // With 20 rows per module, module 2 and row 5 give 1000 + 40 + 5 = 1045, so the number is
    // 13800001045. Modules do not share numbers. tellMoneyStory repeats this formula for its
    // members, so both must change together.
    if (key == QLatin1String("phone"))
        return q(QStringLiteral("1380000%1").arg(1000 + row.moduleIndex * kDemoRowsPerModule + i));
    if (key == QLatin1String("month"))
        return QStringLiteral("strftime('%Y-%m','now',%1)").arg(daysModifier(row.back));
    // substr from the third character drops the century, so March 2025 in row 3 reads PH2503-04.
    if (key == QLatin1String("batch"))
        return QStringLiteral("'PH' || substr(strftime('%Y%m','now',%1),3) || '-%2'")
            .arg(daysModifier(row.back), twoDigits(i + 1));
    // Two fixed digits, three for the module and eight for the row make 13: module 7 and row 0
    // give 2000700000001.
    if (key == QLatin1String("barcode"))
        return q(
            QStringLiteral("20%1%2").arg(row.moduleIndex, 3, 10, QLatin1Char('0')).arg(i + 1, 8, 10, QLatin1Char('0')));
    if (key == QLatin1String("wechat"))
        return q(QStringLiteral("lt_gys%1").arg(twoDigits(i + 1)));
    if (key == QLatin1String("coupon_no"))
        return codeExpr(QStringLiteral("YH"), i % kDemoRowsPerModule + 1);
    if (key == QLatin1String("related") || key == QLatin1String("biz_no") || key == QLatin1String("order_no") ||
        (key == QLatin1String("no") && field.autoPattern.isEmpty())) {
        // A cash-flow line that names an order is that order's money (paid so far, given back on a void), so
        // demo lines name ledger numbers, not orders whose amounts they do not match.
        const QString prefix = row.module == QLatin1String("stock_ledger") ? QStringLiteral("CG")
                               : row.module == QLatin1String("cashflow")   ? QStringLiteral("YE")
                                                                           : QStringLiteral("DJ");
        // Stepping by 7 scatters the references: rows 0, 1 and 2 name numbers 1, 8 and 15. With 20
        // rows no number comes twice, because 7 and 20 share no factor.
        return codeExpr(prefix, (i * 7) % kDemoRowsPerModule + 1);
    }
    if (key == QLatin1String("balance")) {
        // A text field, so the balance is written out in words. The figure lies between 1 and 40,
        // which gives ¥50 to ¥2000 in even rows and 1 to 12 uses in odd ones.
        const int figure = 1 + static_cast<int>(stableHash(row.module + QString::number(i)) % 40);
        return q(i % 2 == 0 ? QStringLiteral("余额 ¥%1.00").arg(figure * 50)
                            : QStringLiteral("剩余 %1 次").arg(figure % 12 + 1));
    }
    return QString();
}

// The service clocks tell one story per row: a start on the row's day, an end one clock length later. The first
// row is running now in the room the demo shows in use, by the first technician on today's schedule.
QString clockValue(const Row &row, const QString &key)
{
    const int i = row.idx;
    // The first row starts relative to the moment of the run, so its clock is still going when the
    // demo opens.
    const QString start = i == 0 ? QStringLiteral("datetime('now','localtime','-20 minutes')")
                                 : QStringLiteral("datetime(%1 || ' ' || %2)")
                                       .arg(dateExpr(row.back), q(timeValue(row, QStringLiteral("start_time"))));
    // The end wraps the whole start expression, so it moves with the start and can pass midnight
    // without special handling.
    const QString planEnd =
        QStringLiteral("datetime(%1,'+%2 minutes')").arg(start, numberText(row.num.value(QStringLiteral("minutes"))));
    if (key == QLatin1String("start_at"))
        return start;
    if (key == QLatin1String("plan_end") || key == QLatin1String("end_at"))
        return planEnd;
    // Date and times of day are cut from the same start and end expressions, so the fields of a
    // clock can't contradict each other.
    if (key == QLatin1String("date"))
        return QStringLiteral("date(%1)").arg(start);
    if (key == QLatin1String("start_time"))
        return QStringLiteral("strftime('%H:%M',%1)").arg(start);
    if (key == QLatin1String("end_time"))
        return QStringLiteral("strftime('%H:%M',%1)").arg(planEnd);
    // Rows 0 and 1 swap rooms: the running clock needs room 1, and the swap keeps row 1 out of it.
    // tellMoneyStory makes the same swap.
    if (key == QLatin1String("room"))
        return q(demoPool(QStringLiteral("room")).value(i == 0 ? 1 : i == 1 ? 0 : i));
    if (key == QLatin1String("tech") && i == 0)
        return q(demoPool(QStringLiteral("staff")).value(0));
    // Empty means the key has no rule here, and fieldValue goes on with the generic ones.
    return QString();
}

// A booking's times are its 时段 on its day; it takes no deposit and has not been reminded.
QString bookingValue(const Row &row, const QString &key)
{
    QString slot;
    // Without a slot pool the whole booking is left to the generic rules.
    if (!poolText(row, QStringLiteral("slot"), &slot))
        return QString();
    // Expects a slot with five characters for each time and one between them. "10:00-11:00" gives
    // "10:00" from positions 0 to 4 and "11:00" from 6 to 10.
    if (key == QLatin1String("start_at") || key == QLatin1String("end_at"))
        return QStringLiteral("datetime(%1 || ' ' || %2)")
            .arg(dateExpr(row.back), q(key == QLatin1String("start_at") ? slot.left(5) : slot.mid(6, 5)));
    if (key == QLatin1String("deposit_state"))
        return q(QStringLiteral("无"));
    if (key == QLatin1String("reminded"))
        return q(QStringLiteral("未提醒"));
    if (key == QLatin1String("deposit_pay"))
        return q(QStringLiteral("—"));
    // The reason has to fit the status already chosen for the row; a booking that was neither
    // cancelled nor missed gets a dash.
    if (key == QLatin1String("reason")) {
        const QString status = row.choice.value(QStringLiteral("status"));
        return q(status == QStringLiteral("已取消") ? QStringLiteral("客户临时有事")
                 : status == QStringLiteral("爽约") ? QStringLiteral("未到店，电话未接")
                                                    : QStringLiteral("—"));
    }
    if (key == QLatin1String("deposit"))
        return QStringLiteral("0");
    return QString();
}

// Half of the schedule is today's, so the queue has technicians on the first start.
QString scheduleValue(const Row &row, const QString &key)
{
    // Later rows keep their own day from kDaysBack.
    const int back = row.idx < kDemoRowsPerModule / 2 ? 0 : row.back;
    if (key == QLatin1String("date"))
        return dateExpr(back);
    // Adds the row index in minutes to midnight, so row 3 queues at 00:03 and the queue follows
    // the row order.
    if (key == QLatin1String("queue_time"))
        // Early in the day, so whoever ends a clock today goes behind them.
        return QStringLiteral("datetime(%1,'+%2 minutes')").arg(dateExpr(back)).arg(row.idx);
    return QString();
}

// Gives the SQL of one column. The first rule that applies wins: a value set in row.sql, the
// module's own function, the auto pattern, the field type, special texts, the pools, and at last
// the caption. The order matters, since a later rule would otherwise replace a value that other
// rows depend on.
QString fieldValue(const Row &row, const FieldDef &field, bool isMainDate)
{
    const QString &key = field.key;
    const FieldType type = field.type;
    if (row.sql.contains(key))
        return row.sql.value(key);
    const QString own = row.module == QLatin1String("clock_log")    ? clockValue(row, key)
                        : row.module == QLatin1String("tech_sched") ? scheduleValue(row, key)
                        : row.module == QLatin1String("bookings")   ? bookingValue(row, key)
                                                                    : QString();
    if (!own.isEmpty())
        return own;
    const QString &pattern = field.autoPattern;
    // Uses row index + 1, the same as codeOf, which is how references in other modules hit this
    // row's code.
    if (!pattern.isEmpty())
        return codeExpr(patternPrefix(pattern), row.idx + 1);
    if (type == FieldType::Select || type == FieldType::Bool)
        return q(row.choice.value(key));
    // A number missing from the row reads as 0.
    if (type == FieldType::Money || type == FieldType::Num)
        return numberText(row.num.value(key));
    if (type == FieldType::Date)
        return dateExpr(dateBack(row, key, isMainDate));
    if (type == FieldType::Datetime)
        return datetimeExpr(dateBack(row, key, isMainDate));
    if (type == FieldType::Time)
        return q(timeValue(row, key));
    const QString special = specialText(row, field);
    if (!special.isEmpty())
        return special;
    QString text;
    if (poolText(row, key, &text))
        return q(text);
    // The caption with the row number keeps the column filled when no pool knows the key.
    return q(field.caption + twoDigits(row.idx + 1));
}

// Collects the raw values of one row. idx must be below kDemoRowsPerModule, as it also indexes the
// day table.
Row buildRow(const ModuleDef &def, int moduleIndex, int idx)
{
    Row row;
    row.module = def.id;
    row.moduleName = def.name;
    row.moduleIndex = moduleIndex;
    row.idx = idx;
    row.back = kDaysBack[idx];

    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        const FieldType type = field.type;
        if (type == FieldType::Select) {
            const QStringList &options = field.opts;
            // Options are dealt out in turn, so with four of them row 5 gets the second. A field
            // without options gets an empty text.
            row.choice.insert(key, options.isEmpty() ? QString() : options.at(idx % options.size()));
            // One clock is running and one voided; the rest of the history has ended.
            if (row.module == QLatin1String("clock_log") && key == QLatin1String("state") && options.size() == 3)
                row.choice.insert(key, options.at(idx == 0 ? 0 : idx == 2 ? 2 : 1));
        } else if (type == FieldType::Bool) {
            row.choice.insert(key, idx % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (type == FieldType::Money || type == FieldType::Num) {
            // A first draw; deriveNumbers may replace it once the other figures are known.
            row.num.insert(key, rangeValue(row, key));
        }
    }
    // The clock-type commission rules are in force, so the demo's clocks earn commission.
    if (row.module == QLatin1String("commission_rule") &&
        row.choice.value(QStringLiteral("ctype")).endsWith(QStringLiteral("钟提成")))
        row.choice.insert(QStringLiteral("status"), QStringLiteral("启用"));
    // A demo rule names no service, product, category or kind of customer: it fits every line of its kind.
    if (row.module == QLatin1String("commission_rule")) {
        // Put in sql as quoted empty texts, because fieldValue would otherwise fill these fields
        // from a pool.
        for (const char *key : {"service", "product", "category", "customer"})
            row.sql.insert(QLatin1String(key), QStringLiteral("''"));
    }
    // Runs after the loop because its formulas need figures from several fields, whatever order
    // the schema lists them in.
    deriveNumbers(row);
    // A rule's threshold is the amount its condition names ("单次充值满1000元"); one that names none has none.
    if (row.module == QLatin1String("recharge_rule")) {
        QString condition;
        static const QRegularExpression figure(QStringLiteral("(\\d+(\\.\\d+)?)元"));
        // Draws the same condition text that fieldValue will write, so the threshold and the
        // wording agree. The pattern takes the number directly before "元".
        const QRegularExpressionMatch m = poolText(row, QStringLiteral("condition"), &condition)
                                              ? figure.match(condition)
                                              : QRegularExpressionMatch();
        // Set after deriveNumbers so that nothing overwrites it; without a match the threshold is
        // 0.
        row.num.insert(QStringLiteral("amount"), m.hasMatch() ? m.captured(1).toDouble() : 0.0);
    }
    return row;
}

QString insertStatement(const ModuleDef &def, const Row &row)
{
    // Finds the main date before any value is made, because fieldValue has to know for each date
    // field whether it is the one that carries the row's day. The first fitting field in schema
    // order wins.
    QString mainDate;
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        const FieldType type = field.type;
        if ((type == FieldType::Date || type == FieldType::Datetime) && !isSecondaryDate(key)) {
            mainDate = key;
            break;
        }
    }
    QStringList columns;
    QStringList values;
    for (const FieldDef &field : def.fields) {
        // A link holds a real record's id; the start-up links the demo rows as it links older data.
        if (field.isLink())
            continue;
        const QString &key = field.key;
        // Columns and values must grow in step, as the statement pairs them by position.
        columns << field.column();
        values << fieldValue(row, field, key == mainDate);
    }
    // Bookkeeping columns, set apart from the schema's fields; created and updated both fall on
    // the row's own day.
    columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    values << datetimeExpr(row.back) << datetimeExpr(row.back) << q(QStringLiteral("系统预置"));
    // The three texts go in with one arg call, which replaces the markers in a single pass.
    // Chained calls would also search the inserted values and could replace a "%1" inside them.
    return QStringLiteral("INSERT INTO %1(%2) VALUES(%3);")
        .arg(def.table(), columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

// ---- The money story. Row r of the money modules is on day r (kDaysBack), and the rows tell one shop's days:
// members with their ledgers, orders with the cash lines they took, times cards with their uses, clocks with
// their commission and a handover per day. The plans below are read against the shipped modules; a module
// another schema lacks is left to the generic rows.

struct OrderPlan
{
    int member; // index of the customers row, -1 for a walk-in
    // Read when member is -1. These tables hold UTF-8 literals, so they are converted with
    // QString::fromUtf8 before use.
    const char *walkIn;
    int service; // index into the service pool
    int clocks;  // clocks served (the order's quantity)
    const char *status;
    const char *pay;
};

// The position in this table is the order's row and also its day. The amount is the list price
// times the clocks: order 9 has service 9 at 178 and two clocks, so it comes to 356. The ledger,
// cash lines, clocks and commission refer to orders by this position, so rows can't be reordered
// alone.
constexpr OrderPlan kOrders[kDemoRowsPerModule] = {
    {0, "", 4, 1, "待付款", "现金"},         {1, "", 1, 1, "待付款", "转账"},
    {16, "", 10, 1, "部分付款", "微信"},     {5, "", 18, 1, "已作废", "银行卡"},
    {-1, "陈女士", 5, 1, "已作废", "现金"},  {13, "", 3, 1, "已结账", "会员卡余额"},
    {14, "", 12, 1, "已结账", "银行卡"},     {15, "", 16, 1, "已结账", "其他"},
    {19, "", 1, 1, "已结账", "次卡"},        {19, "", 9, 2, "已结账", "会员卡余额"},
    {-1, "刘先生", 7, 1, "挂账", "挂账"},    {18, "", 17, 1, "已退款", "会员卡余额"},
    {12, "", 6, 1, "已结账", "POS刷卡"},     {18, "", 0, 1, "已结账", "次卡"},
    {16, "", 14, 1, "已结账", "会员卡余额"}, {17, "", 10, 1, "挂账", "挂账"},
    {16, "", 1, 1, "已结账", "支付宝"},      {19, "", 4, 1, "已结账", "会员卡余额"},
    {18, "", 8, 1, "已结账", "现金"},        {19, "", 2, 1, "已结账", "微信"},
};

// A cash line takes its amount from the plan, from an order or from a ledger row, in the way the
// loop over the lines decides.
struct LinePlan
{
    const char *type;
    const char *item;
    const char *pay;
    int order;     // the order whose money it is, -1 none
    int ledger;    // the ledger row a top-up names, -1 none
    double amount; // an expense's or a part payment's; 0: what the order (or ledger row) comes to
    const char *note;
};

constexpr LinePlan kLines[kDemoRowsPerModule] = {
    {"支出", "单据退款", "会员卡余额", 11, -1, 0, "退款 收银单 %1：顾客对服务不满意"},
    {"支出", "房租", "转账", -1, -1, 6800, "本月门店房租"},
    {"收入", "营业收款", "微信", 2, -1, 100, "先付部分款项"},
    {"支出", "作废退款", "现金", 4, -1, 0, "作废 收银单 %1：重复开单"},
    {"收入", "营业收款", "现金", 4, -1, 0, ""},
    {"收入", "营业收款", "会员卡余额", 5, -1, 0, ""},
    {"收入", "营业收款", "银行卡", 6, -1, 0, ""},
    {"收入", "营业收款", "其他", 7, -1, 0, "团购券核销"},
    {"收入", "营业收款", "次卡", 8, -1, 0, "次卡 %2"},
    {"收入", "营业收款", "会员卡余额", 9, -1, 0, ""},
    {"支出", "耗材采购", "挂账", -1, -1, 1260, "供应商月结"},
    {"收入", "营业收款", "会员卡余额", 11, -1, 0, ""},
    {"收入", "营业收款", "POS刷卡", 12, -1, 0, ""},
    {"收入", "营业收款", "次卡", 13, -1, 0, "次卡 %2"},
    {"收入", "营业收款", "会员卡余额", 14, -1, 0, ""},
    {"收入", "会员充值", "银行卡", -1, 15, 0, "会员充值"},
    {"收入", "营业收款", "支付宝", 16, -1, 0, ""},
    {"收入", "营业收款", "会员卡余额", 17, -1, 0, ""},
    {"收入", "营业收款", "现金", 18, -1, 0, ""},
    {"收入", "营业收款", "微信", 19, -1, 0, ""},
};

struct LedgerPlan
{
    const char *kind;
    int member;
    double amount; // 0 for spending and give-backs: the order's
    const char *pay;
    int order;
    const char *note;
};

// Newest first, so a member's opening or top-up row must stand below the rows that spend it.
// Member 13 opens with 500 in row 13 and spends 158 in row 5, which leaves 342. Freezing and
// unfreezing have amount 0 and no order, so they leave the balance alone.
constexpr LedgerPlan kLedger[kDemoRowsPerModule] = {
    {"退款", 18, 0, "会员卡余额", 11, "退款退回 收银单 %1"},
    {"期初", 1, 600, "微信", -1, "期初余额"},
    {"期初", 2, 200, "现金", -1, "期初余额"},
    {"期初", 3, 300, "转账", -1, "期初余额"},
    {"期初", 4, 1000, "微信", -1, "期初余额"},
    {"消费", 13, 0, "会员卡余额", 5, "收银单 %1"},
    {"转卡", 14, 300, "其他", -1, "旧卡余额转入新卡"},
    {"调整", 16, -42, "其他", -1, "核对差异，扣回多记金额"},
    {"解冻", 13, 0, "其他", -1, "找回会员卡，解冻余额"},
    {"消费", 19, 0, "会员卡余额", 9, "收银单 %1"},
    {"冻结", 13, 0, "其他", -1, "会员卡遗失，冻结余额"},
    {"消费", 18, 0, "会员卡余额", 11, "收银单 %1"},
    {"充值赠送", 18, 200, "银行卡", -1, "充1000送200 活动赠送"},
    {"期初", 13, 500, "POS刷卡", -1, "期初余额"},
    {"消费", 16, 0, "会员卡余额", 14, "收银单 %1"},
    {"充值", 18, 1000, "银行卡", -1, "会员充值"},
    {"期初", 16, 800, "支付宝", -1, "期初余额"},
    {"消费", 19, 0, "会员卡余额", 17, "收银单 %1"},
    {"期初", 18, 1500, "微信", -1, "期初余额"},
    {"期初", 19, 2000, "现金", -1, "期初余额"},
};

// The times cards that were used: the card row, its member, name, service and total.
struct CardPlan
{
    int row;
    int member;
    const char *name;
    const char *service;
    int total;
};

// Members and services match the orders that used the cards. Order 13 takes the single use of card
// row 15, and order 8 takes one of the twelve uses of row 16. The uses are counted from
// kCardOfOrder, so the two tables must agree.
constexpr CardPlan kUsedCards[] = {{15, 18, "采耳体验卡（1次）", "精致采耳", 1},
                                   {16, 19, "头疗12次卡", "草本头疗", 12}};

// Orders paid by times card, with the card row they used.
constexpr int kCardOfOrder[][2] = {{8, 16}, {13, 15}};

// Members not in good standing, by row.
constexpr const char *kMemberStatus[][2] = {{"6", "冻结"}, {"7", "挂失"}, {"8", "已退卡"}, {"9", "过期"}};

// The handover of a day whose only line is the rent: written in the paper book, entered by hand.
constexpr int kHandMadeHandover = 1;
// Added to the cash of the day in the handovers and named in their remarks.
constexpr double kCashFloat = 500;

// The SQL for the code that row index of a module gets in a field. It builds the code the way
// fieldValue does, so the reference equals the stored code; a module without that field gives an
// empty result.
QString codeOf(const QJsonObject &module, const char *key, int index)
{
    const FieldDef *field = moduleDefOf(module).field(QLatin1String(key));
    return field ? codeExpr(patternPrefix(field->autoPattern), index + 1) : QString();
}

// Adds the same module and row tag that specialText puts on generic remarks.
QString noted(const Row &row, const QString &text)
{
    return q(text + QStringLiteral("（%1#%2）").arg(row.moduleName, twoDigits(row.idx + 1)));
}

// A text with the SQL of a code in it, as one SQL expression: "收银单 " || 'DJ' || ... || '（...）'.
QString notedWithCode(const Row &row, const QString &text, const QString &code)
{
    // The code is an expression that SQLite works out, so it can't stand inside a quoted text. The
    // text is cut around the marker, which is two characters long, and the code is joined in
    // between.
    const qsizetype at = text.indexOf(QStringLiteral("%1"));
    if (at < 0 || code.isEmpty())
        return noted(row, text);
    return QStringLiteral("%1 || %2 || %3")
        .arg(q(text.left(at)), code,
             q(text.mid(at + 2) + QStringLiteral("（%1#%2）").arg(row.moduleName, twoDigits(row.idx + 1))));
}

// Paying from a balance, by times card or on account brings in no money that day, so handover
// totals leave those out. The money of a balance is counted when it is topped up.
bool isMoney(const QString &pay)
{
    return pay != QStringLiteral("会员卡余额") && pay != QStringLiteral("次卡") && pay != QStringLiteral("挂账");
}

// Two decimals even for whole amounts, unlike numberText: 500 reads "¥500.00" and -188 reads
// "¥-188.00".
QString moneyText(double v)
{
    return QStringLiteral("¥") + QString::number(round2(v), 'f', 2);
}

// Writes planned values over the generic ones by filling Row::sql. Ledger rows come first because
// members take their balance from them; clocks come before orders and commission, which read their
// technician and room; cash lines come before the handovers that sum them.
void tellMoneyStory(const QHash<QString, QJsonObject> &modules, QHash<QString, QList<Row>> &rows)
{
    static const QStringList needed = {QStringLiteral("customers"),    QStringLiteral("orders"),
                                       QStringLiteral("cashflow"),     QStringLiteral("fx_balance_log"),
                                       QStringLiteral("clock_log"),    QStringLiteral("tech_comm"),
                                       QStringLiteral("fx_times_card")};
    for (const QString &id : needed) {
        // Nothing has been changed yet, so a schema without one of these modules keeps consistent
        // generic rows throughout.
        if (!modules.contains(id))
            return;
    }
    const QJsonObject &customersModule = modules[QStringLiteral("customers")];
    const QJsonObject &ordersModule = modules[QStringLiteral("orders")];
    const QJsonObject &ledgerModule = modules[QStringLiteral("fx_balance_log")];
    const QJsonObject &cardsModule = modules[QStringLiteral("fx_times_card")];
    QList<Row> &customers = rows[QStringLiteral("customers")];
    QList<Row> &orders = rows[QStringLiteral("orders")];
    QList<Row> &lines = rows[QStringLiteral("cashflow")];
    QList<Row> &ledger = rows[QStringLiteral("fx_balance_log")];
    QList<Row> &clocks = rows[QStringLiteral("clock_log")];
    QList<Row> &commission = rows[QStringLiteral("tech_comm")];
    QList<Row> &cards = rows[QStringLiteral("fx_times_card")];
    const QStringList names = demoPool(QStringLiteral("customer"));
    const QStringList services = demoPool(QStringLiteral("service"));
    const QStringList techs = demoPool(QStringLiteral("tech"));
    const QStringList roomNames = demoPool(QStringLiteral("room"));
    const QStringList staff = demoPool(QStringLiteral("staff"));
    auto memberName = [&names](int m) { return names.value(m); };
    auto memberPhone = [&customers](int m) {
        // The phone must be the one specialText gives the customers row, so it uses that module's
        // index and not the index of orders.
        return q(QStringLiteral("1380000%1").arg(1000 + customers.at(m).moduleIndex * kDemoRowsPerModule + m));
    };
    auto orderNo = [&ordersModule](int o) { return codeOf(ordersModule, "no", o); };
    auto orderAmount = [](int o) { return double(kServicePrice[kOrders[o].service] * kOrders[o].clocks); };

    // Members: the balance is what their ledger rows come to.
    QHash<int, double> balance;
    // Goes from the oldest row to today, so each row can store the balance as it stood after it.
    // Member 18 goes 1500, 2500, 2700, then 2302 after paying 398, and back to 2700 with the
    // refund.
    for (int r = kDemoRowsPerModule - 1; r >= 0; --r) {
        const LedgerPlan &p = kLedger[r];
        double amount = p.amount;
        // Spending is taken off the balance, and a give-back is added.
        if (p.order >= 0)
            amount = QString::fromUtf8(p.kind) == QStringLiteral("消费") ? -orderAmount(p.order) : orderAmount(p.order);
        balance[p.member] = round2(balance.value(p.member) + amount);
        Row &row = ledger[r];
        // Name and card number form one text, joined in SQL because the number carries the date of
        // the run.
        row.sql.insert(QStringLiteral("member"), QStringLiteral("%1 || %2")
                                                     .arg(q(memberName(p.member) + QStringLiteral(" / ")),
                                                          codeOf(customersModule, "card_no", p.member)));
        row.sql.insert(QStringLiteral("kind"), q(QString::fromUtf8(p.kind)));
        row.sql.insert(QStringLiteral("amount"), numberText(amount));
        row.sql.insert(QStringLiteral("balance"), numberText(balance.value(p.member)));
        row.sql.insert(QStringLiteral("pay_type"), q(QString::fromUtf8(p.pay)));
        row.sql.insert(QStringLiteral("remark"),
                       notedWithCode(row, QString::fromUtf8(p.note), p.order >= 0 ? orderNo(p.order) : QString()));
    }
    for (int m = 0; m < customers.size(); ++m) {
        Row &row = customers[m];
        // Equals the balance in the member's newest ledger row; a member with no ledger row has 0.
        row.sql.insert(QStringLiteral("balance"), numberText(balance.value(m)));
        QString status = QStringLiteral("正常");
        for (const auto &s : kMemberStatus) {
            // The table keeps the row numbers as text, hence the conversion.
            if (QString::fromLatin1(s[0]).toInt() == m)
                status = QString::fromUtf8(s[1]);
        }
        row.sql.insert(QStringLiteral("status"), q(status));
    }

    // Clocks: one per order that was served on the board, an added clock after midnight for order 9, none for
    // order 8 (paid at the desk by its times card).
    struct Clock
    {
        int order = -1;
        QString type, state, tech, room;
        // The price of one clock, not of the whole order.
        double amount = 0;
    };
    QList<Clock> clockPlan(kDemoRowsPerModule);
    // Counts down because row 8 copies the technician and room of row 9, which must be filled by
    // then.
    for (int r = kDemoRowsPerModule - 1; r >= 0; --r) {
        Clock &c = clockPlan[r];
        // Order 9 has two clocks, rows 9 and 8, and so order 8 has none.
        c.order = r == 8 ? 9 : r;
        c.type = r == 8 ? QStringLiteral("加钟") : r % 3 == 1 ? QStringLiteral("点钟") : QStringLiteral("轮钟");
        c.state = r == 0 ? QStringLiteral("进行中") : r == 3 ? QStringLiteral("已作废") : QStringLiteral("已下钟");
        // The technician pool must not be empty, since its size is the divisor.
        c.tech = r == 0 ? staff.value(0) : techs.value((r * 3) % techs.size());
        c.room = roomNames.value(r == 0 ? 1 : r == 1 ? 0 : r);
        if (r == 8) {
            c.tech = clockPlan[9].tech;
            c.room = clockPlan[9].room;
        }
        // Both clocks of order 9 cost 178, and together they make up its 356.
        c.amount = kServicePrice[kOrders[c.order].service];
        const int minutes = kServiceMinutes[kOrders[c.order].service];
        // Clock 9 starts at 23:00 nine days back and lasts 60 minutes. Clock 8 starts at 00:00 on
        // the following day, so the added clock joins on without a gap. This holds as long as
        // those two rows lie one day apart in kDaysBack.
        QString start;
        if (r == 0)
            start = QStringLiteral("datetime('now','localtime','-20 minutes')");
        else if (r == 9)
            start = QStringLiteral("datetime(%1 || ' 23:00')").arg(dateExpr(kDaysBack[r]));
        else if (r == 8)
            start = QStringLiteral("datetime(%1 || ' 00:00')").arg(dateExpr(kDaysBack[r]));
        else
            start = QStringLiteral("datetime(%1 || ' ' || %2)")
                        .arg(dateExpr(kDaysBack[r]), q(minutesText(10 * 60 + (r * 47) % 660)));
        const QString end = QStringLiteral("datetime(%1,'+%2 minutes')").arg(start).arg(minutes);
        // These entries take the place of what clockValue would give, because fieldValue looks in
        // sql first.
        Row &row = clocks[r];
        row.sql.insert(QStringLiteral("order_no"), orderNo(c.order));
        row.sql.insert(QStringLiteral("room"), q(c.room));
        row.sql.insert(QStringLiteral("tech"), q(c.tech));
        row.sql.insert(QStringLiteral("clock_type"), q(c.type));
        row.sql.insert(QStringLiteral("minutes"), QString::number(minutes));
        row.sql.insert(QStringLiteral("start_at"), start);
        row.sql.insert(QStringLiteral("plan_end"), end);
        row.sql.insert(QStringLiteral("end_at"), end);
        row.sql.insert(QStringLiteral("state"), q(c.state));
        row.sql.insert(QStringLiteral("qty"), QStringLiteral("1"));
        row.sql.insert(QStringLiteral("unit"), q(QStringLiteral("钟")));
        row.sql.insert(QStringLiteral("price"), numberText(c.amount));
        row.sql.insert(QStringLiteral("amount"), numberText(c.amount));
        row.sql.insert(QStringLiteral("date"), QStringLiteral("date(%1)").arg(start));
        row.sql.insert(QStringLiteral("start_time"), QStringLiteral("strftime('%H:%M',%1)").arg(start));
        row.sql.insert(QStringLiteral("end_time"), QStringLiteral("strftime('%H:%M',%1)").arg(end));
    }

    // Orders.
    for (int o = 0; o < orders.size(); ++o) {
        const OrderPlan &p = kOrders[o];
        Row &row = orders[o];
        const int price = kServicePrice[p.service];
        // Finds the first clock of the order. For order 9 that is row 8, which has the same
        // technician and room as row 9. Order 8 keeps -1 and draws both from the pools.
        int clock = -1;
        for (int r = 0; r < kDemoRowsPerModule; ++r) {
            if (clockPlan[r].order == o && clock < 0)
                clock = r;
        }
        row.sql.insert(QStringLiteral("member"), q(p.member >= 0 ? memberName(p.member) : QString::fromUtf8(p.walkIn)));
        // A walk-in keeps the generic phone number of its row.
        if (p.member >= 0)
            row.sql.insert(QStringLiteral("phone"), memberPhone(p.member));
        row.sql.insert(QStringLiteral("service"), q(services.value(p.service)));
        row.sql.insert(QStringLiteral("price"), numberText(price));
        row.sql.insert(QStringLiteral("qty"), QString::number(p.clocks));
        row.sql.insert(QStringLiteral("hours"), QString::number(p.clocks));
        // Set here because the ledger, the cash lines and the clocks use the same price table, so
        // the sums match across modules.
        row.sql.insert(QStringLiteral("amount"), numberText(orderAmount(o)));
        // The demo's orders take no bill discount, so each amount is its line's.
        row.sql.insert(QStringLiteral("discount"), QStringLiteral("0"));
        row.sql.insert(QStringLiteral("discount_reason"), QStringLiteral("''"));
        row.sql.insert(QStringLiteral("duration"), QString::number(kServiceMinutes[p.service] * p.clocks));
        row.sql.insert(QStringLiteral("status"), q(QString::fromUtf8(p.status)));
        row.sql.insert(QStringLiteral("pay_type"), q(QString::fromUtf8(p.pay)));
        row.sql.insert(QStringLiteral("tech"), q(clock >= 0 ? clockPlan[clock].tech : techs.value(o % techs.size())));
        row.sql.insert(QStringLiteral("room"), q(clock >= 0 ? clockPlan[clock].room : roomNames.value(o)));
    }

    // Cash lines, and what each day's handover reads from them.
    struct Day
    {
        // Money in less money out for the day; cash is the part that passes through the drawer.
        double total = 0, cash = 0;
        int orders = 0;
        QString pay;
    };
    // Line r belongs to day r, so a day has one line, and its pay text describes that single line.
    QList<Day> days(kDemoRowsPerModule);
    for (int r = 0; r < lines.size(); ++r) {
        const LinePlan &p = kLines[r];
        Row &row = lines[r];
        const QString type = QString::fromUtf8(p.type);
        const QString pay = QString::fromUtf8(p.pay);
        double amount = p.amount;
        // The default for lines that belong to neither an order nor a ledger row; it is replaced
        // below for those that do.
        QString related =
            QStringLiteral("'ZC' || strftime('%Y%m%d','now') || '%1'").arg(r + 1, 4, 10, QLatin1Char('0'));
        QString card;
        if (p.order >= 0) {
            related = orderNo(p.order);
            if (amount == 0)
                amount = orderAmount(p.order);
            for (const auto &c : kCardOfOrder) {
                if (c[0] == p.order)
                    card = codeOf(cardsModule, "no", c[1]);
            }
        } else if (p.ledger >= 0) {
            related = codeOf(ledgerModule, "no", p.ledger);
            // A top-up books exactly what the ledger credits, here 1000.
            amount = kLedger[p.ledger].amount;
        }
        row.sql.insert(QStringLiteral("type"), q(type));
        row.sql.insert(QStringLiteral("item"), q(QString::fromUtf8(p.item)));
        row.sql.insert(QStringLiteral("amount"), numberText(amount));
        row.sql.insert(QStringLiteral("pay_type"), q(pay));
        row.sql.insert(QStringLiteral("related"), related);
        QString note = QString::fromUtf8(p.note);
        // A line without a note keeps the generic remark.
        if (!note.isEmpty()) {
            QString code = p.order >= 0 ? orderNo(p.order) : QString();
            if (note.contains(QStringLiteral("%2"))) {
                // notedWithCode knows just the marker %1, so the card marker is renamed and the
                // card's number is passed instead of the order's.
                note.replace(QStringLiteral("%2"), QStringLiteral("%1"));
                code = card;
            }
            row.sql.insert(QStringLiteral("remark"), notedWithCode(row, note, code));
        }
        Day &d = days[r];
        const double sign = type == QStringLiteral("收入") ? 1 : -1;
        if (isMoney(pay)) {
            // The rent lowers its day's total by 6800, while a payment from a balance changes
            // nothing.
            d.total += sign * amount;
            if (pay == QStringLiteral("现金"))
                d.cash += sign * amount;
            d.pay = pay + QLatin1Char(' ') + moneyText(sign * amount);
        }
        const QString status = p.order >= 0 ? QString::fromUtf8(kOrders[p.order].status) : QString();
        // Counts an order on the day it was paid, also when it was paid by balance or card. A
        // voided or refunded order is left out, yet its money stays in the total: day 4 shows 188
        // in cash and no order.
        if (sign > 0 && p.order >= 0 && status != QStringLiteral("已作废") && status != QStringLiteral("已退款"))
            d.orders = 1;
    }

    // Times cards: the used ones as planned, the rest untouched; two long expired, one frozen with its member.
    static const QRegularExpression count(QStringLiteral("(\\d+)次"));
    for (int k = 0; k < cards.size(); ++k) {
        Row &row = cards[k];
        // Card row k belongs to member k unless kUsedCards says otherwise.
        int member = k;
        QString name = demoPool(QStringLiteral("fx_times_card.card_name")).value(k % 10);
        QString service = demoPool(QStringLiteral("fx_times_card.service")).value(k % 10);
        // Reads the number of uses from the name, so "12次" gives 12; a name without one counts as
        // 10 uses.
        int total = count.match(name).hasMatch() ? count.match(name).captured(1).toInt() : 10;
        for (const CardPlan &c : kUsedCards) {
            if (c.row == k) {
                member = c.member;
                name = QString::fromUtf8(c.name);
                service = QString::fromUtf8(c.service);
                total = c.total;
            }
        }
        // Counts the orders that point at this card, so the uses agree with the cash lines.
        int used = 0;
        for (const auto &c : kCardOfOrder) {
            if (c[1] == k)
                ++used;
        }
        const bool expired = k >= 18;
        QString status = QStringLiteral("有效");
        // The first match wins, so a used-up card reads as used up even if it has also expired.
        // Card 6 is frozen because kMemberStatus freezes member 6.
        if (used == total)
            status = QStringLiteral("已用完");
        else if (expired)
            status = QStringLiteral("已过期");
        else if (k == 6)
            status = QStringLiteral("已冻结");
        row.sql.insert(QStringLiteral("member"), q(memberName(member)));
        row.sql.insert(QStringLiteral("card_name"), q(name));
        row.sql.insert(QStringLiteral("service"), q(service));
        row.sql.insert(QStringLiteral("total"), QString::number(total));
        row.sql.insert(QStringLiteral("used"), QString::number(used));
        row.sql.insert(QStringLiteral("left"), QString::number(total - used));
        row.sql.insert(QStringLiteral("status"), q(status));
        // A normal card ends 365 days after its row's day, so one from 20 days back runs 345 more
        // days. For rows 18 and 19 the end is 90 days after it, which puts it 35 and 65 days in
        // the past.
        row.sql.insert(QStringLiteral("end_date"), dateExpr(kDaysBack[k] - (expired ? 90 : 365)));
    }

    // Commission: each ended clock earns at the rule in force for its kind; a refunded or voided order's is
    // taken back by a row dated with the one it takes back, as the program's own reversal dates it.
    const QList<Row> &rules = rows[QStringLiteral("commission_rule")];
    auto rule = [&rules](const QString &type, double *rate, double *fixed) {
        *rate = *fixed = 0;
        // Looks for the rule in force whose type is the clock's type plus "提成". If several fit,
        // the last one counts; with none, rate and fixed stay 0 and the clock earns nothing.
        for (const Row &r : rules) {
            if (r.choice.value(QStringLiteral("ctype")) == type + QStringLiteral("提成") &&
                r.choice.value(QStringLiteral("status")) == QStringLiteral("启用")) {
                *rate = r.num.value(QStringLiteral("rate"));
                *fixed = r.num.value(QStringLiteral("fixed"));
            }
        }
    };
    for (int r = 0; r < commission.size(); ++r) {
        // Row r pays for clock r, except that rows 0 and 3 take commission back: clock 0 is still
        // running and clock 3 is void, so neither earns. Row 0 reverses clock 11 of the refunded
        // order, and row 3 reverses clock 4 of the voided one.
        const int clock = r == 0 ? 11 : r == 3 ? 4 : r;
        const Clock &c = clockPlan[clock];
        const double sign = clock == r ? 1 : -1;
        double rate = 0, fixed = 0;
        rule(c.type, &rate, &fixed);
        Row &row = commission[r];
        row.sql.insert(QStringLiteral("name"), q(c.tech));
        row.sql.insert(QStringLiteral("item"),
                       q(services.value(kOrders[c.order].service) + QStringLiteral(" · ") + c.type));
        row.sql.insert(QStringLiteral("amount"), numberText(sign * c.amount));
        row.sql.insert(QStringLiteral("rate"), numberText(rate));
        // Rounded before the sign is applied, so a reversal cancels the original commission to the
        // cent. A percentage of the amount and a fixed sum are added together.
        row.sql.insert(QStringLiteral("commission"), numberText(sign * round2(c.amount * rate / 100.0 + fixed)));
        // Older commission counts as settled; reversals stay open.
        row.sql.insert(QStringLiteral("settle"),
                       q(sign > 0 && r >= 14 ? QStringLiteral("已结算") : QStringLiteral("未结算")));
        row.sql.insert(QStringLiteral("order_no"), orderNo(c.order));
        row.sql.insert(QStringLiteral("clock_type"), q(c.type));
        // Other rows keep the generic date, which is already the day of their clock.
        if (sign < 0)
            row.sql.insert(QStringLiteral("date"), dateExpr(kDaysBack[clock]));
        if (sign < 0)
            row.sql.insert(QStringLiteral("remark"),
                           notedWithCode(row,
                                         r == 0 ? QStringLiteral("退款冲回 收银单 %1：顾客对服务不满意")
                                                : QStringLiteral("作废冲回 收银单 %1：重复开单"),
                                         orderNo(c.order)));
    }

    // Handovers: a day's figures are those of its lines, with a float of ¥500 in the drawer.
    if (!rows.contains(QStringLiteral("daily_settle")))
        return;
    QList<Row> &settles = rows[QStringLiteral("daily_settle")];
    // Two days do not match their count: day 4 is 15.5 over and day 18 is 20 short.
    static constexpr double diffs[kDemoRowsPerModule] = {0, 0, 0, 0, 15.5, 0, 0, 0, 0,   0,
                                                         0, 0, 0, 0, 0,    0, 0, 0, -20, 0};
    for (int r = 0; r < settles.size(); ++r) {
        Row &row = settles[r];
        QString cashier;
        // Draws with the cash line's row rather than the handover's, so the cashier is the
        // operator that the generic rule gives that line.
        poolText(lines[r], QStringLiteral("operator"), &cashier);
        row.sql.insert(QStringLiteral("operator"), q(cashier));
        // This day's figures are set by hand to 0 with just the float in the drawer. The transfer
        // of the rent is left to the remark, so the day's computed total is not used.
        if (r == kHandMadeHandover) {
            row.sql.insert(QStringLiteral("orders"), QStringLiteral("0"));
            row.sql.insert(QStringLiteral("should"), QStringLiteral("0"));
            row.sql.insert(QStringLiteral("actual"), QStringLiteral("0"));
            row.sql.insert(QStringLiteral("diff"), QStringLiteral("0"));
            row.sql.insert(QStringLiteral("cash"), numberText(kCashFloat));
            row.sql.insert(QStringLiteral("status"), q(QStringLiteral("已对账")));
            row.sql.insert(QStringLiteral("remark"),
                           noted(row, QStringLiteral("手工登记：当日交班记在纸质交班本上，房租由公户转账，备用金 ") +
                                          moneyText(kCashFloat) + QStringLiteral(" 原样交接")));
            continue;
        }
        const Day &d = days[r];
        const double diff = diffs[r];
        row.sql.insert(QStringLiteral("orders"), QString::number(d.orders));
        row.sql.insert(QStringLiteral("should"), numberText(d.total));
        row.sql.insert(QStringLiteral("actual"), numberText(d.total + diff));
        row.sql.insert(QStringLiteral("diff"), numberText(diff));
        // The drawer holds the float, the day's cash and the difference. Day 18 took 148 in cash
        // and is 20 short, so 148 is expected, 128 was counted and the drawer holds 628.
        row.sql.insert(QStringLiteral("cash"), numberText(kCashFloat + d.cash + diff));
        // A difference decides the status first; otherwise the last five days still wait to be
        // checked.
        row.sql.insert(QStringLiteral("status"), q(diff != 0 ? QStringLiteral("有差异")
                                                   : r >= 5  ? QStringLiteral("已对账")
                                                             : QStringLiteral("待对账")));
        // Names the cash of the lines without the difference, so the remark can be compared with
        // the counted figure.
        row.sql.insert(QStringLiteral("remark"),
                       noted(row, QStringLiteral("全天交班：%1；备用金 %2；现金 %3")
                                      .arg(d.pay.isEmpty() ? QStringLiteral("无现金类收款") : d.pay,
                                           moneyText(kCashFloat), moneyText(d.cash))));
    }
}

} // namespace

// Returns the finished script as UTF-8, one INSERT statement per line.
QByteArray demoScript(const QJsonObject &schema)
{
    const QList<ModuleDef> mods = readSchema(schema).schema.modules;
    QHash<QString, QList<Row>> rows;
    QHash<QString, QJsonObject> byId;
    for (int m = 0; m < mods.size(); ++m) {
        const ModuleDef &module = mods.at(m);
        QList<Row> list;
        // A bill's lines are its orders' own: the seeding's migration writes them from the orders.
        if (module.id != QLatin1String("order_lines")) {
            // The position m becomes the row's moduleIndex.
            for (int idx = 0; idx < kDemoRowsPerModule; ++idx)
                list.append(buildRow(module, m, idx));
        }
        // Stored even when the list is empty, so such a module is known but yields no statements.
        rows.insert(module.id, list);
        byId.insert(module.id, module.json);
    }
    // Needs the complete set of rows, since it reads across modules, and must run before any of
    // them is turned into SQL.
    tellMoneyStory(byId, rows);
    QString script = QStringLiteral("\n");
    // Walks the schema's list and not the hash, whose order is not fixed, so the statements keep
    // the order of the modules.
    for (const ModuleDef &module : mods) {
        for (const Row &row : rows.value(module.id))
            script += insertStatement(module, row) + QLatin1Char('\n');
    }
    return script.toUtf8();
}
