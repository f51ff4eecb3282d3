#include "tools/demoscript.h"

#include "engine/records.h"
#include "engine/sql.h"
#include "tools/demopools.h"

#include <QHash>
#include <QJsonArray>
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
constexpr int kServiceMinutes[] = {30, 60, 60, 60, 90, 90, 30, 45, 45, 60, 90, 120, 30, 60, 90, 60, 60, 120, 45, 60};

// Remaining shelf life of the batches, in days, in step with their status cycle (normal, close to expiry,
// expired, frozen).
constexpr int kBatchDaysLeft[kDemoRowsPerModule] = {365, 45,  -15, 120, 400, 25, -5,  200, 300, 60,
                                                    -30, 150, 500, 12,  -60, 30, 240, 80,  -2,  10};

struct Row
{
    QString module;
    QString moduleName;
    int moduleIndex = 0;
    int idx = 0;  // 0-based row index
    int back = 0; // days back of the main date
    QHash<QString, QString> choice;
    QHash<QString, double> num;
};

// FNV-1a over the UTF-16 text with a final mix, the same in every run (qHash is seeded per process).
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QString numberText(double v)
{
    v = round2(v);
    if (v == std::floor(v))
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'f', 2);
}

QString daysModifier(int back)
{
    return back >= 0 ? QStringLiteral("'-%1 days'").arg(back) : QStringLiteral("'+%1 days'").arg(-back);
}

QString dateExpr(int back)
{
    return QStringLiteral("date('now',%1)").arg(daysModifier(back));
}

QString datetimeExpr(int back)
{
    return QStringLiteral("datetime('now',%1)").arg(daysModifier(back));
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A code of the day as the auto patterns make them, evaluated when the script runs.
QString codeExpr(const QString &prefix, int number)
{
    return QStringLiteral("'%1' || strftime('%Y%m%d','now') || '%2'")
        .arg(prefix, QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')));
}

// The text before the first "{" of an auto pattern such as "YG{YYYYMMDD}{N4}".
QString patternPrefix(const QString &pattern)
{
    const qsizetype brace = pattern.indexOf(QLatin1Char('{'));
    return brace < 0 ? pattern : pattern.left(brace);
}

// Pool text for a field: the module's own pool row by row, else the shared pool shifted per module and key so
// that different modules do not all start with the same name.
bool poolText(const Row &row, const QString &key, QString *text, int *index = nullptr)
{
    QStringList pool = demoPool(row.module + QLatin1Char('.') + key);
    int i = row.idx;
    if (pool.isEmpty()) {
        pool = demoPool(key);
        if (pool.isEmpty())
            return false;
        i = row.idx +
            static_cast<int>(stableHash(row.module + QLatin1Char('.') + key) % static_cast<quint32>(pool.size()));
    }
    i %= pool.size();
    *text = pool.at(i);
    if (index)
        *index = i;
    return true;
}

int serviceIndex(const Row &row)
{
    QString ignored;
    int index = 0;
    poolText(row, QStringLiteral("service"), &ignored, &index);
    return index % static_cast<int>(std::size(kServicePrice));
}

double rangeValue(const Row &row, const QString &key)
{
    const NumberRange range = demoRange(row.module, key);
    if (!range.valid)
        return 1 + row.idx;
    const double u =
        stableHash(row.module + QLatin1Char('.') + key + QLatin1Char('#') + QString::number(row.idx)) / 4294967296.0;
    const int steps = static_cast<int>(std::floor((range.high - range.low) / range.step + 1e-9)) + 1;
    return range.low + std::floor(u * steps) * range.step;
}

// Figures that depend on each other are made consistent, module by module.
void deriveNumbers(Row &row)
{
    QHash<QString, double> &n = row.num;
    const QString &m = row.module;
    const int i = row.idx;
    auto has = [&n](const char *key) { return n.contains(QLatin1String(key)); };
    auto val = [&n](const char *key) { return n.value(QLatin1String(key)); };
    auto set = [&n](const char *key, double v) { n.insert(QLatin1String(key), round2(v)); };
    auto isModule = [&m](const char *id) { return m == QLatin1String(id); };

    const bool serviceModule =
        isModule("orders") || isModule("appoint") || isModule("bookings") || isModule("services");
    if (serviceModule) {
        const int s = serviceIndex(row);
        set("price", kServicePrice[s]);
        set("duration", kServiceMinutes[s] * val("qty"));
        if (isModule("orders"))
            set("hours", val("qty"));
    }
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
    if (isModule("replenish")) {
        set("stock", std::max(0.0, val("min_stock") - 3 - i % 7));
        set("suggest_qty", val("min_stock") * 3 - val("stock"));
    }
    if (isModule("stock_check")) {
        static constexpr int delta[] = {0, -2, 0, 1, 0, -1, 0, 2, -3, 0};
        set("real_qty", val("book_qty") + delta[i % 10]);
        set("diff", delta[i % 10]);
    }
    if (isModule("daily_settle")) {
        static constexpr double diff[] = {0, -20, 0, 15.5, 0, -8, 0, 0, 12, -50};
        set("diff", diff[i % 10]);
        set("actual", val("should") + diff[i % 10]);
    }
    if (isModule("bank_recon")) {
        static constexpr double diff[] = {0, -12.5, 0, 0, 8, 0, -30, 0, 0, 5.5};
        set("diff", diff[i % 10]);
        set("bank_amount", val("sys_amount") + diff[i % 10]);
    }
    if (isModule("receivable") || isModule("supplier_recon")) {
        // Paid share by status: open, partly settled, settled, overdue / to check, checked, settled.
        static constexpr double receivableShare[] = {0, 0.5, 1, 0};
        static constexpr double supplierShare[] = {0, 0.6, 1};
        const double share = isModule("receivable") ? receivableShare[i % 4] : supplierShare[i % 3];
        set("paid", val("amount") * share);
        set("balance", val("amount") - val("paid"));
        if (isModule("receivable"))
            set("age", row.back);
    }
    if (isModule("profit")) {
        set("cost", val("income") * (0.35 + 0.05 * (i % 5)));
        set("profit", val("income") - val("cost"));
        set("rate", val("profit") * 100 / val("income"));
    }
    if (isModule("payroll"))
        set("actual", val("base") + val("commission") - val("deduct"));
    if (isModule("performance") || isModule("tech_comm"))
        set("commission", val("amount") * val("rate") / 100);
    if (isModule("store_target")) {
        set("actual_amount", std::round(val("target_amount") * (0.75 + 0.05 * (i % 10))));
        set("rate", val("actual_amount") * 100 / val("target_amount"));
    }
    if (isModule("budget")) {
        set("actual", std::round(val("budget") * (0.6 + 0.06 * (i % 10))));
        set("rate", val("actual") * 100 / val("budget"));
    }
    if (isModule("invoice")) {
        static constexpr int taxRate[] = {1, 3, 6, 13};
        set("tax_rate", taxRate[i % 4]);
        set("tax", val("amount") * taxRate[i % 4] / 100);
    }
    if (isModule("spa_card"))
        set("left_times", val("total_times") - (i * 3) % static_cast<int>(val("total_times")));
    if (isModule("fx_times_card")) {
        set("used", (i * 3) % (static_cast<int>(val("total")) + 1));
        set("left", val("total") - val("used"));
    }
    if (isModule("fx_course_card"))
        set("used", (i * 2) % (static_cast<int>(val("total")) + 1));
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
    if (isModule("batch_expire"))
        set("days_left", kBatchDaysLeft[i]);
    if (isModule("voucher"))
        set("credit", val("debit"));
    if (isModule("fx_vip_level")) {
        static constexpr int threshold[] = {0, 2000, 5000, 10000, 30000, 0};
        set("min_amount", threshold[i % 6]);
    }
    if (isModule("attendance")) {
        static constexpr double hours[] = {9, 8.5, 7.5, 0, 11.5};
        set("hours", hours[i % 5]);
    }
    if (isModule("clock_log"))
        set("minutes", 60 * val("qty"));
    if (isModule("rooms")) {
        const QString room = demoPool(QStringLiteral("room")).value(i);
        set("capacity", room.startsWith(QStringLiteral("VIP")) || room.startsWith(QStringLiteral("SPA")) ? 2 : 1);
    }
}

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
    if (isMain)
        return n;
    if (key == QLatin1String("hire"))
        return 60 + 37 * i;
    if (key == QLatin1String("open_date"))
        return 180 + 61 * i;
    if (key == QLatin1String("buy_date"))
        return 30 + 45 * i;
    if (key == QLatin1String("produce_date"))
        return 730 - kBatchDaysLeft[i];
    if (key == QLatin1String("expire")) {
        if (m == QLatin1String("batch_expire"))
            return -kBatchDaysLeft[i];
        if (m == QLatin1String("training"))
            return 20 - 15 * i;
        return -(90 + 30 * i);
    }
    if (key == QLatin1String("end_date")) {
        if (m == QLatin1String("promo"))
            return n - 15;
        if (m == QLatin1String("spa_card"))
            return n - 180;
        if (m == QLatin1String("fx_times_card"))
            return n - 365;
        if (m == QLatin1String("fx_course_card"))
            return -(30 + 20 * i);
        return n - 30;
    }
    if (key == QLatin1String("due_date"))
        return n - 30;
    if (key == QLatin1String("approve_date") || key == QLatin1String("check_date"))
        return std::max(n - 1, 0);
    return n + 7;
}

QString minutesText(int minutes)
{
    minutes %= 24 * 60;
    return QStringLiteral("%1:%2").arg(twoDigits(minutes / 60), twoDigits(minutes % 60));
}

QString timeValue(const Row &row, const QString &key)
{
    const bool start = key == QLatin1String("start_time") || key == QLatin1String("checkin");
    if (row.module == QLatin1String("attendance")) {
        // Normal, late, left early, absent, overtime.
        static const char *const checkin[] = {"09:52", "10:18", "09:55", "", "09:48"};
        static const char *const checkout[] = {"19:05", "19:02", "17:30", "", "21:30"};
        return QLatin1String(start ? checkin[row.idx % 5] : checkout[row.idx % 5]);
    }
    const QString shift = row.choice.value(QStringLiteral("shift"));
    if (!shift.isEmpty()) {
        if (shift == QStringLiteral("休息"))
            return QString();
        int from = 10 * 60, to = 22 * 60;
        if (shift == QStringLiteral("早班"))
            from = 10 * 60, to = 18 * 60;
        else if (shift == QStringLiteral("中班"))
            from = 13 * 60, to = 21 * 60;
        else if (shift == QStringLiteral("晚班"))
            from = 17 * 60, to = 25 * 60;
        return minutesText(start ? from : to);
    }
    const int from = 10 * 60 + (row.idx * 47) % 660;
    const int length = 60 * std::max(1, static_cast<int>(row.num.value(QStringLiteral("qty"), 1)));
    return minutesText(start ? from : from + length);
}

// The SQL value of a text field that is not drawn from a pool, or an empty string.
QString specialText(const Row &row, const QJsonObject &field)
{
    const QString key = S(field.value(QStringLiteral("k")));
    const int i = row.idx;
    if (key == QLatin1String("remark")) {
        static const char *const phrases[] = {"系统预置演示记录", "示例数据，可修改或删除", "演示用，请按实际情况调整",
                                              "仅供熟悉功能使用"};
        return q(QString::fromUtf8(phrases[i % 4]) + QStringLiteral("（%1#%2）").arg(row.moduleName, twoDigits(i + 1)));
    }
    if (key == QLatin1String("phone"))
        return q(QStringLiteral("1380000%1").arg(1000 + row.moduleIndex * kDemoRowsPerModule + i));
    if (key == QLatin1String("month"))
        return QStringLiteral("strftime('%Y-%m','now',%1)").arg(daysModifier(row.back));
    if (key == QLatin1String("batch"))
        return QStringLiteral("'PH' || substr(strftime('%Y%m','now',%1),3) || '-%2'")
            .arg(daysModifier(row.back), twoDigits(i + 1));
    if (key == QLatin1String("barcode"))
        return q(
            QStringLiteral("20%1%2").arg(row.moduleIndex, 3, 10, QLatin1Char('0')).arg(i + 1, 8, 10, QLatin1Char('0')));
    if (key == QLatin1String("wechat"))
        return q(QStringLiteral("lt_gys%1").arg(twoDigits(i + 1)));
    if (key == QLatin1String("coupon_no"))
        return codeExpr(QStringLiteral("YH"), i % kDemoRowsPerModule + 1);
    if (key == QLatin1String("related") || key == QLatin1String("biz_no") || key == QLatin1String("order_no") ||
        (key == QLatin1String("no") && S(field.value(QStringLiteral("auto"))).isEmpty())) {
        // A cash-flow line that names an order is that order's money (paid so far, given back on a void), so
        // demo lines name ledger numbers, not orders whose amounts they do not match.
        const QString prefix = row.module == QLatin1String("stock_ledger") ? QStringLiteral("CG")
                               : row.module == QLatin1String("cashflow")   ? QStringLiteral("YE")
                                                                           : QStringLiteral("DJ");
        return codeExpr(prefix, (i * 7) % kDemoRowsPerModule + 1);
    }
    if (key == QLatin1String("balance")) {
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
    const QString start = i == 0 ? QStringLiteral("datetime('now','localtime','-20 minutes')")
                                 : QStringLiteral("datetime(%1 || ' ' || %2)")
                                       .arg(dateExpr(row.back), q(timeValue(row, QStringLiteral("start_time"))));
    const QString planEnd =
        QStringLiteral("datetime(%1,'+%2 minutes')").arg(start, numberText(row.num.value(QStringLiteral("minutes"))));
    if (key == QLatin1String("start_at"))
        return start;
    if (key == QLatin1String("plan_end") || key == QLatin1String("end_at"))
        return planEnd;
    if (key == QLatin1String("date"))
        return QStringLiteral("date(%1)").arg(start);
    if (key == QLatin1String("start_time"))
        return QStringLiteral("strftime('%H:%M',%1)").arg(start);
    if (key == QLatin1String("end_time"))
        return QStringLiteral("strftime('%H:%M',%1)").arg(planEnd);
    if (key == QLatin1String("room"))
        return q(demoPool(QStringLiteral("room")).value(i == 0 ? 1 : i == 1 ? 0 : i));
    if (key == QLatin1String("tech") && i == 0)
        return q(demoPool(QStringLiteral("staff")).value(0));
    return QString();
}

// Half of the schedule is today's, so the queue has technicians on the first start.
QString scheduleValue(const Row &row, const QString &key)
{
    const int back = row.idx < kDemoRowsPerModule / 2 ? 0 : row.back;
    if (key == QLatin1String("date"))
        return dateExpr(back);
    if (key == QLatin1String("queue_time"))
        // Early in the day, so whoever ends a clock today goes behind them.
        return QStringLiteral("datetime(%1,'+%2 minutes')").arg(dateExpr(back)).arg(row.idx);
    return QString();
}

QString fieldValue(const Row &row, const QJsonObject &field, bool isMainDate)
{
    const QString key = S(field.value(QStringLiteral("k")));
    const QString type = fieldType(field);
    const QString own = row.module == QLatin1String("clock_log")    ? clockValue(row, key)
                        : row.module == QLatin1String("tech_sched") ? scheduleValue(row, key)
                                                                    : QString();
    if (!own.isEmpty())
        return own;
    const QString pattern = S(field.value(QStringLiteral("auto")));
    if (!pattern.isEmpty())
        return codeExpr(patternPrefix(pattern), row.idx + 1);
    if (type == QLatin1String("select") || type == QLatin1String("bool"))
        return q(row.choice.value(key));
    if (type == QLatin1String("money") || type == QLatin1String("num"))
        return numberText(row.num.value(key));
    if (type == QLatin1String("date"))
        return dateExpr(dateBack(row, key, isMainDate));
    if (type == QLatin1String("datetime"))
        return datetimeExpr(dateBack(row, key, isMainDate));
    if (type == QLatin1String("time"))
        return q(timeValue(row, key));
    const QString special = specialText(row, field);
    if (!special.isEmpty())
        return special;
    QString text;
    if (poolText(row, key, &text))
        return q(text);
    return q(S(field.value(QStringLiteral("n")), key) + twoDigits(row.idx + 1));
}

QString insertStatement(const QJsonObject &module, int moduleIndex, int idx)
{
    Row row;
    row.module = S(module.value(QStringLiteral("id")));
    row.moduleName = S(module.value(QStringLiteral("name")));
    row.moduleIndex = moduleIndex;
    row.idx = idx;
    row.back = kDaysBack[idx];

    const QJsonArray all = fields(module);
    QString mainDate;
    for (const QJsonValue &value : all) {
        const QJsonObject field = value.toObject();
        const QString key = S(field.value(QStringLiteral("k")));
        const QString type = fieldType(field);
        if (type == QLatin1String("select")) {
            const QStringList options = optValues(field);
            row.choice.insert(key, options.isEmpty() ? QString() : options.at(idx % options.size()));
            // One clock is running and one voided; the rest of the history has ended.
            if (row.module == QLatin1String("clock_log") && key == QLatin1String("state") && options.size() == 3)
                row.choice.insert(key, options.at(idx == 0 ? 0 : idx == 2 ? 2 : 1));
        } else if (type == QLatin1String("bool")) {
            row.choice.insert(key, idx % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (type == QLatin1String("money") || type == QLatin1String("num")) {
            row.num.insert(key, rangeValue(row, key));
        } else if ((type == QLatin1String("date") || type == QLatin1String("datetime")) && mainDate.isEmpty() &&
                   !isSecondaryDate(key)) {
            mainDate = key;
        }
    }
    // The clock-type commission rules are in force, so the demo's clocks earn commission.
    if (row.module == QLatin1String("commission_rule") &&
        row.choice.value(QStringLiteral("ctype")).endsWith(QStringLiteral("钟提成")))
        row.choice.insert(QStringLiteral("status"), QStringLiteral("启用"));
    deriveNumbers(row);

    QStringList columns;
    QStringList values;
    for (const QJsonValue &value : all) {
        const QJsonObject field = value.toObject();
        // A link holds a real record's id; the start-up links the demo rows as it links older data.
        if (field.contains(QStringLiteral("link")))
            continue;
        const QString key = S(field.value(QStringLiteral("k")));
        columns << QStringLiteral("f_") + key;
        values << fieldValue(row, field, key == mainDate);
    }
    columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    values << datetimeExpr(row.back) << datetimeExpr(row.back) << q(QStringLiteral("系统预置"));
    return QStringLiteral("INSERT INTO %1(%2) VALUES(%3);")
        .arg(tableName(module), columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

} // namespace

QByteArray demoScript(const QJsonObject &schema)
{
    QString script = QStringLiteral("\n");
    const QJsonArray mods = schema.value(QStringLiteral("modules")).toArray();
    for (int m = 0; m < mods.size(); ++m) {
        for (int idx = 0; idx < kDemoRowsPerModule; ++idx)
            script += insertStatement(mods.at(m).toObject(), m, idx) + QLatin1Char('\n');
    }
    return script.toUtf8();
}
