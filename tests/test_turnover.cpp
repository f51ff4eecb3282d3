// Turnover leaves voided and refunded orders out: every revenue card, chart, report and quick figure of the
// shipped schema against a hand count over a small fixture; the other order statements keep counting all.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/schema/statementvars.h"
#include "ui/shell/dashboard.h"

#include <QJsonArray>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Days count from todayDate(), the program's own clock, and use the same text form in which the
// fixture stores f_date.
QString day(int offset)
{
    return todayDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// The first seven characters of the date are its month: 2024-05-01 gives 2024-05.
QString month(int offset)
{
    return day(offset).left(7);
}

// Rows as "a|b|c" lines, columns in the statement's order.
QStringList table(const QString &sql)
{
    QSqlQuery query(DB());
    QStringList lines;
    // A failed statement comes back as one "error: " line. An empty list would pass where no rows
    // are expected, as for 支付方式汇总.
    if (!query.exec(sql))
        return {QStringLiteral("error: ") + query.lastError().text()};
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            // Doubles go through numText() so that sums compare in the short form, such as 153. A
            // NULL turns into an empty cell, so the row NULL, 1, 3 reads "|1|3".
            cells << (v.metaType().id() == QMetaType::Double ? numText(v.toDouble()) : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Finds a statement by its display name "n" in the schema array called member; the first match
// wins, and an unknown name gives a null string.
QString statementOf(const char *member, const QString &name)
{
    for (const QJsonValue &v : SCHEMA().value(QLatin1String(member)).toArray()) {
        if (v.toObject().value(QStringLiteral("n")).toString() == name)
            return v.toObject().value(QStringLiteral("sql")).toString();
    }
    return QString();
}

// Sixty days back to today takes in both groups of orders, today's and those of forty days ago.
QString ranged(const QString &sql)
{
    return bindVars(sql, QJsonObject{{QStringLiteral("from"), day(-60)}, {QStringLiteral("to"), day(0)}});
}

QStringList lines(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The seven orders are inserted once and no later slot adds or changes one, so the expected
// figures hold in whatever order the slots run.
class TestTurnover : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // Today: 100 settled, 50 unpaid, 3 without a status count; 30 voided and 20 refunded do not.
        // Forty days ago (another month): 200 settled counts, 80 voided does not.
        const struct
        {
            // Days from today. Forty is more than the longest month has, so those orders always
            // fall in an earlier month. It also lies outside the 14-day and 30-day trends but
            // inside the six-month chart and the range that ranged() binds.
            int offset;
            const char *member;
            double amount;
            const char *pay;
            const char *status; // nullptr: no status stored
            const char *op;
        } orders[] = {
            {0, "甲", 100, "微信", "已结账", "林晓燕"},    {0, "乙", 50, "现金", "待付款", "林晓燕"},
            {0, "丙", 3, "其他", nullptr, "周文静"},       {0, "甲", 30, "微信", "已作废", "陈思雨"},
            {0, "乙", 20, "现金", "已退款", "陈思雨"},     {-40, "甲", 200, "支付宝", "已结账", "林晓燕"},
            {-40, "甲", 80, "支付宝", "已作废", "林晓燕"},
        };
        int n = 0;
        for (const auto &o : orders) {
            // One arg() call fills all seven places in a single pass, so a value that itself held
            // something like %2 would not be replaced again. A missing status goes in as a bare
            // NULL, without quotes.
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_pay_type,f_status,f_operator) "
                                   "VALUES(%1,%2,%3,%4,%5,%6,%7)")
                        .arg(q(QStringLiteral("DJ%1").arg(++n)), q(day(o.offset)), q(QString::fromUtf8(o.member)),
                             QString::number(o.amount), q(QString::fromUtf8(o.pay)),
                             o.status ? q(QString::fromUtf8(o.status)) : QStringLiteral("NULL"),
                             q(QString::fromUtf8(o.op))));
        }
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void cards()
    {
        // 100 + 50 + 3 = 153. The 3 belongs to the order with a NULL status, which a plain "not
        // voided" comparison in SQL would drop, because comparing with NULL is never true.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("今日营业额")))), QStringLiteral("153"));
        // The month gives the same sum as the day because the other orders lie in an earlier
        // month.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("本月营业额")))), QStringLiteral("153"));
        // Counting orders is no turnover: all of them.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("今日单据")))), QStringLiteral("5"));
        // Five orders of today and two of forty days ago, voided and refunded ones included.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("累计单据")))), QStringLiteral("7"));
    }

    void charts()
    {
        // Only days with counted orders give a point; days without any are not filled in with
        // zeros.
        QCOMPARE(table(bindVars(statementOf("charts", QStringLiteral("近14日营收趋势")))),
                 QStringList{day(0) + QStringLiteral("|153")});
        // The chart runs from the oldest month to the newest, and the earlier month shows 200
        // without the voided 80.
        QCOMPARE(table(bindVars(statementOf("charts", QStringLiteral("近6月营收走势")))),
                 (QStringList{month(-40) + QStringLiteral("|200"), month(0) + QStringLiteral("|153")}));
        // Pay types count money taken, from the cash lines, which this fixture has none of (test_figures).
        QCOMPARE(table(bindVars(statementOf("charts", QStringLiteral("支付方式占比")))), QStringList());
    }

    void reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("expected");
        // The cells are day, number of orders and sum. The number leaves out the same orders as
        // the sum: 3 for today, not 5. Newest comes first, the reverse of the chart.
        QTest::newRow("每日营收汇总") << "每日营收汇总"
                                      << QStringList{day(0) + QStringLiteral("|3|153"),
                                                     day(-40) + QStringLiteral("|1|200")};
        QTest::newRow("每月营收汇总") << "每月营收汇总"
                                      << QStringList{month(0) + QStringLiteral("|3|153"),
                                                     month(-40) + QStringLiteral("|1|200")};
        QTest::newRow("支付方式汇总") << "支付方式汇总" << QStringList();
        // 林晓燕 has 100 + 50 + 200 = 350 from three orders; her voided 80 is left out. 陈思雨 took only
        // the voided 30 and the refunded 20, so she has no line at all.
        QTest::newRow("经办人业绩排行") << "经办人业绩排行" << lines("林晓燕|3|350\n周文静|1|3");
        // 甲 has 100 + 200 = 300; the voided 30 and 80 count neither in the sum nor in the number
        // of orders.
        QTest::newRow("客户消费排行") << "客户消费排行" << lines("甲|2|300\n乙|1|50\n丙|1|3");
        QTest::newRow("近30日营收趋势") << "近30日营收趋势" << QStringList{day(0) + QStringLiteral("|3|153")};
        // Lists and status counts keep every order.
        QTest::newRow("单据状态统计") << "单据状态统计"
                                      << lines("已结账|2|300\n已作废|2|110\n待付款|1|50\n已退款|1|20\n|1|3");
    }
    void reports()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, expected);
        // Lists are compared in order, so a change in a report's sorting fails here as well as a
        // wrong sum.
        QCOMPARE(table(ranged(statementOf("reports", report))), expected);
    }

    void detailListKeepsEveryOrder()
    {
        QCOMPARE(table(ranged(statementOf("reports", QStringLiteral("营业单据明细")))).size(), 7);
    }

    void homeQuickFigures()
    {
        Dashboard page;
        QStringList quick;
        for (QLabel *label : page.findChildren<QLabel *>(QStringLiteral("quickNum")))
            quick << label->text();
        // These are the figures of cards() again: orders today, turnover today, turnover this
        // month and all orders. The comparison also fixes the order of the labels.
        QCOMPARE(quick,
                 (QStringList{QStringLiteral("5"), QStringLiteral("153"), QStringLiteral("153"), QStringLiteral("7")}));
    }
};

QTEST_MAIN(TestTurnover)
#include "test_turnover.moc"
