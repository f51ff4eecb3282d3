// Money figures say what they are: takings per pay type from the cash lines, income and expense apart in
// reports and list totals, and give-backs of voided or refunded orders never counted as expense.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/overview.h"
#include "engine/lists/reporttable.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"
#include "ui/modules/modulepage.h"
#include "ui/shell/dashboard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Seeded rows and expected detail rows take their date from here, and ranged() builds its bounds
// from the same todayDate(), so the rows fall on the last day of the range.
QString today()
{
    return todayDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Rows as "a|b|c" lines, columns in the statement's order; NULL shows as "-".
QStringList table(const QString &sql)
{
    QSqlQuery query(DB());
    QStringList lines;
    // A failed statement becomes a single "error: ..." row, so the comparison that follows fails
    // with the database's message instead of an unexplained empty list.
    if (!query.exec(sql))
        return {QStringLiteral("error: ") + query.lastError().text()};
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            // NULL has to be caught before the conversion, since toString() turns it into an empty
            // string. The rent row needs both forms: "-" for the amounts it has none of, and an
            // empty cell for its blank related number.
            if (v.isNull())
                cells << QStringLiteral("-");
            else
                cells << (v.metaType().id() == QMetaType::Double ? numText(v.toDouble()) : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Names come from the record of the executed statement, which describes the selected columns even
// when there are no rows. A statement that fails gives an empty list, so the column comparison
// fails too.
QStringList columnNames(const QString &sql)
{
    QSqlQuery query(DB());
    query.exec(sql);
    QStringList names;
    for (int i = 0; i < query.record().count(); ++i)
        names << query.record().fieldName(i);
    return names;
}

// Looks in one array of the schema ("reports", "cards" or "charts") for the entry whose "n" is the
// name, and gives its SQL. The first match wins; an unknown name gives a null string.
QString statementOf(const char *member, const QString &name)
{
    for (const QJsonValue &v : SCHEMA().value(QLatin1String(member)).toArray()) {
        if (v.toObject().value(QStringLiteral("n")).toString() == name)
            return v.toObject().value(QStringLiteral("sql")).toString();
    }
    return QString();
}

// Fills the report's from and to with the 31 days that end today, both ends written as yyyy-MM-dd
// like the stored dates. Rows seeded today are therefore found only if the upper bound is
// inclusive.
QString ranged(const QString &sql)
{
    return bindVars(sql, QJsonObject{{QStringLiteral("from"), todayDate().addDays(-30).toString(Qt::ISODate)},
                                     {QStringLiteral("to"), today()}});
}

// "a|b|c" as its cells.
QStringList cells(const char *text)
{
    // Empty parts are kept, so blank cells hold their place: "合计||9" is three cells, the middle
    // one empty.
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

QStringList lines(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void addOrder(int id, const char *no, double amount, const char *pay, const char *status)
{
    // QString::number() writes six significant digits by default, enough for the whole amounts
    // seeded here. A failed insert is recorded as a failure and leaves this helper only, not its
    // caller.
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(id,f_no,f_date,f_member,f_amount,f_pay_type,f_status) "
                                   "VALUES(%1,%2,%3,'甲',%4,%5,%6)")
                        .arg(QString::number(id), q(QString::fromUtf8(no)), q(today()), QString::number(amount),
                             q(QString::fromUtf8(pay)), q(QString::fromUtf8(status)))));
}

// orderId 0: a line that names its order by number only, as lines written before the link did.
void addLine(const char *type, const char *item, double amount, const char *pay, int orderId, const char *related)
{
    // An orderId of 0 is written as a real NULL, not as the number 0, so such a line has no order
    // id to be matched by and f_related is all that names its order.
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                   "f_order_id,f_operator) VALUES(%1,%2,%3,%4,%5,%6,%7,'林晓燕')")
                        .arg(q(today()), q(QString::fromUtf8(type)), q(QString::fromUtf8(item)),
                             QString::number(amount), q(QString::fromUtf8(pay)), q(QString::fromUtf8(related)),
                             orderId > 0 ? QString::number(orderId) : QStringLiteral("NULL"))));
}

// Gives a copy of the module's definition, so a test may change its search or its fields without
// touching what modules() hands to the others. An unknown id gives an empty object.
QJsonObject shippedModule(const QString &id)
{
    for (const QJsonValue &m : modules()) {
        if (m.toObject().value(QStringLiteral("id")).toString() == id)
            return m.toObject();
    }
    return QJsonObject();
}

} // namespace

// The database is seeded once and shared by all the tests, which then mostly read. A test that
// added rows to m_cashflow, m_orders or m_purchase would shift the totals of the tests after it;
// the one insert made later goes to m_receivable, which no other test here sums.
class TestFigures : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the directory is removed only after cleanupTestCase()
    // has closed the database in it.
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // DJ1 paid 100 in cash and 198 from the card; DJ2 is unpaid with a pay type left on it; DJ3 took 80 by
        // bank card and was voided; DJ4 took 60 by Alipay and was refunded, its lines naming it by number
        // only; DJ5 has 120 of 200 paid by WeChat. Besides: a top-up of 300 in cash and 500 of rent.
        addOrder(1, "DJ1", 298, "会员卡余额", "已结账");
        addOrder(2, "DJ2", 50, "现金", "待付款");
        addOrder(3, "DJ3", 80, "银行卡", "已作废");
        addOrder(4, "DJ4", 60, "支付宝", "已退款");
        addOrder(5, "DJ5", 200, "微信", "部分付款");
        // The totals expected below rest on these nine lines: income 100 + 198 + 80 + 60 + 120 +
        // 300 = 858, give-backs 80 + 60 = 140, rent 500, and so a net of 858 - 140 - 500 = 218.
        addLine("收入", "营业收款", 100, "现金", 1, "DJ1");
        addLine("收入", "营业收款", 198, "会员卡余额", 1, "DJ1");
        addLine("收入", "营业收款", 80, "银行卡", 3, "DJ3");
        addLine("支出", "作废退款", 80, "银行卡", 3, "DJ3");
        addLine("收入", "营业收款", 60, "支付宝", 0, "DJ4");
        addLine("支出", "单据退款", 60, "支付宝", 0, "DJ4");
        addLine("收入", "营业收款", 120, "微信", 5, "DJ5");
        addLine("收入", "会员充值", 300, "现金", 0, "YE0001");
        addLine("支出", "房租", 500, "微信", 0, "");
        // A purchase of 1000 received and one of 300 cancelled.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_purchase(f_date,f_supplier,f_qty,f_amount,f_status) VALUES"
                                       "(%1,'丰源',10,1000,'已入库'),(%1,'丰源',3,300,'已取消')")
                            .arg(q(today()))));
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("expected");
        // Split payments split, the unpaid order nowhere, give-backs out again under their pay type.
        QTest::newRow("支付方式汇总")
            << "支付方式汇总" << cells("支付方式|笔数|收款金额|退回金额|实收金额")
            << lines("会员卡余额|1|198|0|198\n微信|1|120|0|120\n现金|1|100|0|100\n支付宝|1|60|60|0\n银行卡|1|80|80|0");
        // Income of 营业收款 is 100 + 198 + 80 + 60 + 120 = 558 over five lines, voided and refunded
        // orders included. Their give-backs are stored as 支出 but come out under a type of their
        // own, with a negative net and nothing in the expense column.
        QTest::newRow("收支分类汇总")
            << "收支分类汇总" << cells("收支类型|收支项目|笔数|收入金额|退回金额|支出金额|净额")
            << lines("收入|营业收款|5|558|0|0|558\n收入|会员充值|1|300|0|0|300\n"
                     "作废/退款退回|作废退款|1|0|80|0|-80\n作废/退款退回|单据退款|1|0|60|0|-60\n"
                     "支出|房租|1|0|0|500|-500");
        // Rows of one day are expected in the reverse order of their insertion. An amount stands
        // in just one of the three money columns and the other two are NULL, not 0, hence the
        // dashes.
        QTest::newRow("收支流水明细")
            << "收支流水明细" << cells("日期|收支类型|收支项目|收入金额|退回金额|支出金额|支付方式|关联单号|经办人")
            << QStringList{
                   today() + QStringLiteral("|支出|房租|-|-|500|微信||林晓燕"),
                   today() + QStringLiteral("|收入|会员充值|300|-|-|现金|YE0001|林晓燕"),
                   today() + QStringLiteral("|收入|营业收款|120|-|-|微信|DJ5|林晓燕"),
                   today() + QStringLiteral("|支出|单据退款|-|60|-|支付宝|DJ4|林晓燕"),
                   today() + QStringLiteral("|收入|营业收款|60|-|-|支付宝|DJ4|林晓燕"),
                   today() + QStringLiteral("|支出|作废退款|-|80|-|银行卡|DJ3|林晓燕"),
                   today() + QStringLiteral("|收入|营业收款|80|-|-|银行卡|DJ3|林晓燕"),
                   today() + QStringLiteral("|收入|营业收款|198|-|-|会员卡余额|DJ1|林晓燕"),
                   today() + QStringLiteral("|收入|营业收款|100|-|-|现金|DJ1|林晓燕"),
               };
        // A cancelled purchase bought nothing.
        QTest::newRow("采购订单汇总") << "采购订单汇总" << cells("供应商|订单数|采购数量|采购金额")
                                      << QStringList{QStringLiteral("丰源|1|10|1000")};
    }
    void reports()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, expected);
        const QString sql = ranged(statementOf("reports", report));
        // Headings are compared before rows, so a renamed or moved column is reported as such and
        // not as a puzzling difference in the cells.
        QCOMPARE(columnNames(sql), columns);
        QCOMPARE(table(sql), expected);
    }

    // Text columns stay blank in the totals row and counts are added like amounts: 5 + 1 + 1 + 1 +
    // 1 = 9 lines. By pay type the net is 558 - 140 = 418, because the top-up of 300 and the rent
    // are no takings of orders.
    void reportTotalsKeepIncomeAndExpenseApart_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("totals");
        QTest::newRow("收支分类汇总") << "收支分类汇总" << cells("合计||9|858|140|500|218");
        QTest::newRow("收支流水明细") << "收支流水明细" << cells("合计|||858|140|500|||");
        QTest::newRow("支付方式汇总") << "支付方式汇总" << cells("合计|5|558|140|418");
    }
    void reportTotalsKeepIncomeAndExpenseApart()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, totals);
        QJsonObject found;
        for (const QJsonValue &v : SCHEMA().value(QStringLiteral("reports")).toArray()) {
            if (v.toObject().value(QStringLiteral("n")).toString() == report)
                found = v.toObject();
        }
        // Here the whole report entry goes through runReportTable(), which adds the totals itself;
        // reports() runs only the bare SQL. The range is the same 31 days.
        QCOMPARE(runReportTable(found, todayDate().addDays(-30), todayDate()).totals, totals);
    }

    // The list splits by the line's type alone, so give-backs count as 支出 here: 80 + 60 + 500 =
    // 640, where the reports show 140 and 500 apart. The net of 218 is the same either way.
    void listTotals_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("payType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all lines") << QString() << QString()
                                   << QStringLiteral("收入合计 ¥858.00 · 支出合计 ¥640.00 · 净额 ¥218.00");
        // WeChat took 120 for DJ5 and paid the rent of 500, so the net is -380, its minus sign
        // written before the currency sign.
        QTest::newRow("one pay type") << QString() << QStringLiteral("微信")
                                      << QStringLiteral("收入合计 ¥120.00 · 支出合计 ¥500.00 · 净额 -¥380.00");
        QTest::newRow("no income") << QStringLiteral("房租") << QString()
                                   << QStringLiteral("收入合计 ¥0.00 · 支出合计 ¥500.00 · 净额 -¥500.00");
        // With no line left the sums must read as zeros, not as a blank text.
        QTest::newRow("nothing matches") << QStringLiteral("无此项") << QString()
                                         << QStringLiteral("收入合计 ¥0.00 · 支出合计 ¥0.00 · 净额 ¥0.00");
    }
    void listTotals()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, payType);
        QFETCH(QString, expected);
        QJsonObject module = shippedModule(QStringLiteral("cashflow"));
        // Narrows the keyword search to the item in this copy of the module, so 房租 can match only
        // by what the line is for.
        module.insert(QStringLiteral("search"), QJsonArray{QStringLiteral("item")});
        ModuleQuery query(module);
        query.setKeyword(keyword);
        query.setCategory(payType);
        QCOMPARE(query.sumsText(), expected);
        // The one-pass figures a worker thread reads give the same text.
        const QJsonObject row = queryRows(query.figuresStatement()).value(0);
        QStringList sums;
        // The row names its sums s0, s1 and so on, and the loop ends at the first name missing.
        // Seventeen significant digits carry a double through text and back unchanged.
        for (int i = 0; row.contains(QStringLiteral("s%1").arg(i)); ++i)
            sums << QString::number(row.value(QStringLiteral("s%1").arg(i)).toDouble(), 'g', 17);
        QCOMPARE(query.sumsTextOf(sums), expected);
    }

    // A split needs a field that exists and both a plus and a minus value. Lacking one of these,
    // the list must fall back to a single sum over both types: 858 + 640 = 1498.
    void incompleteSplitIsAPlainSum_data()
    {
        QTest::addColumn<QJsonObject>("sumBy");
        QTest::newRow("no such field")
            << QJsonDocument::fromJson(R"({"field": "nope", "plus": "收入", "minus": "支出"})").object();
        QTest::newRow("no minus") << QJsonDocument::fromJson(R"({"field": "type", "plus": "收入"})").object();
    }
    void incompleteSplitIsAPlainSum()
    {
        QFETCH(QJsonObject, sumBy);
        QJsonObject module = shippedModule(QStringLiteral("cashflow"));
        QJsonArray all = module.value(QStringLiteral("fields")).toArray();
        for (int i = 0; i < all.size(); ++i) {
            QJsonObject field = all.at(i).toObject();
            if (field.value(QStringLiteral("k")).toString() == QStringLiteral("amount")) {
                field.insert(QStringLiteral("sum_by"), sumBy);
                // toObject() gave a copy, so the changed field has to be put back into the array,
                // and the array into the module further down.
                all.replace(i, field);
            }
        }
        module.insert(QStringLiteral("fields"), all);
        QCOMPARE(ModuleQuery(module).sumsText(), QStringLiteral("金额合计: ¥ 1498.00"));
    }

    // The split needs the type beside the amount: a filtered count and its sums still read one index alone.
    void splitSumsReadACoveringIndex()
    {
        ModuleQuery query(shippedModule(QStringLiteral("cashflow")));
        query.setCategory(QStringLiteral("微信"));
        QStringList details;
        // EXPLAIN QUERY PLAN returns a row per step of SQLite's plan. A single step means no
        // second search and no temporary sorting, and COVERING INDEX in it means the table itself
        // is not read.
        for (const QJsonObject &step : queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + query.figuresStatement()))
            details << S(step.value(QStringLiteral("detail")));
        QCOMPARE(details.size(), 1);
        QVERIFY2(details.first().contains(QStringLiteral("COVERING INDEX")), qPrintable(details.first()));
    }

    void receivablesAndPayablesApart()
    {
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_receivable(f_no,f_rtype,f_amount) VALUES"
                                       "('YS1','应收',100),('YS2','应付',30.5),('YS3','应收',0.25)")));
        // The same split under other labels: 100 + 0.25 = 100.25 against 30.50 leaves 69.75. Whole
        // and fractional amounts are mixed to check the two decimals.
        QCOMPARE(ModuleQuery(shippedModule(QStringLiteral("receivable"))).sumsText(),
                 QStringLiteral("应收合计 ¥100.25 · 应付合计 ¥30.50 · 净额 ¥69.75"));
    }

    void pageBadgeShowsIncomeExpenseAndNet()
    {
        ModulePage page(shippedModule(QStringLiteral("cashflow")), nullptr);
        // The label is found by its object name, so renaming it in the page breaks this test; the
        // check below keeps a missing one from being dereferenced.
        QLabel *badge = page.findChild<QLabel *>(QStringLiteral("kpiLabel"));
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("收入合计 ¥858.00 · 支出合计 ¥640.00 · 净额 ¥218.00"));
    }

    void overviewExpenseLeavesGiveBacksOut()
    {
        // Only the rent of 500 counts; with the give-backs of 140 in it the card would read 640.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("本月支出")))), QStringLiteral("500"));
        // The month is a range of the date index, as for the one-table cards.
        QVERIFY(!readsManyRows(bindVars(statementOf("cards", QStringLiteral("本月支出"))), 0));
        Dashboard page;
        const auto captions = page.findChildren<QLabel *>(QStringLiteral("kpiLabel"));
        const auto values = page.findChildren<QLabel *>(QStringLiteral("bigNum"));
        // Captions and values are two separate lists paired by position, so they must be equally
        // long before one index may serve both.
        QCOMPARE(captions.size(), values.size());
        int shown = 0;
        for (int i = 0; i < captions.size(); ++i) {
            if (captions.at(i)->text() == QStringLiteral("本月支出")) {
                QCOMPARE(values.at(i)->text(), QStringLiteral("500"));
                ++shown;
            }
        }
        // Without this count the loop would pass even if the dashboard had no such card at all.
        QCOMPARE(shown, 1);
    }

    void purchaseCardLeavesCancelledOut()
    {
        // The received purchase alone makes 1000; the cancelled one would raise it to 1300.
        QCOMPARE(scalar(bindVars(statementOf("cards", QStringLiteral("本月采购额")))), QStringLiteral("1000"));
    }

    void payTypeChartShowsTakings()
    {
        // Alipay (60 - 60) and bank card (80 - 80) net to zero and are left out of the chart. Cash
        // is 100 without the top-up of 300, and WeChat 120 without the rent.
        QCOMPARE(table(bindVars(statementOf("charts", QStringLiteral("支付方式占比")))),
                 lines("会员卡余额|198\n微信|120\n现金|100"));
    }
};

// QTEST_MAIN supplies main() and the application object the page and dashboard widgets need. The
// .moc file is included after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFigures)
#include "test_figures.moc"
