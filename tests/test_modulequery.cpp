// The module list query without a window: conditions, filters, sort, paging and sums.
#include "engine/lists/modulequery.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>

// Three select fields sit in orders with nothing but their order to tell them apart, so pay and
// state are expected as the two filters and kind is left over. The tagged module brings its own
// sort column, a condition holding :user, and a second filter marked with filter2.
static const char *querySchema = R"({
  "app": {"id": "mq"},
  "modules": [
    {"id": "orders", "list": ["no", "member", "amount", "qty", "pay"], "search": ["no", "member"],
     "fields": [
      {"k": "no", "n": "单号"}, {"k": "member", "n": "客户"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1}, {"k": "qty", "n": "数量", "t": "num", "sum": 1},
      {"k": "pay", "n": "支付方式", "t": "select", "opts": ["现金", "微信"]},
      {"k": "state", "n": "状态", "t": "select", "opts": ["待付款", "已结账"]},
      {"k": "kind", "n": "类型", "t": "select", "opts": ["散客", "会员"]}
    ]},
    {"id": "tagged", "order": "f_no", "where": "f_no<>:user", "fields": [
      {"k": "no"}, {"k": "state", "t": "select", "opts": ["甲", "乙"]},
      {"k": "group", "t": "select", "filter2": 1, "opts": ["一组", "二组"]}
    ]}
  ]
})";

// The slots share one database, filled once with 25 orders. Counts such as 13 cash orders rest on
// exactly those rows, so a slot that adds rows has to delete them again before it asserts. Each
// slot builds its own ModuleQuery, so keyword, filters, sort and page do not carry over.
class TestModuleQuery : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useSchema(querySchema);
        testutil::openDatabase(dir);
        // The name given here is what moduleConditionIsBound expects to see in place of :user.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
        // Row n gets the number D plus three digits, the amount n*10 and the quantity 1; odd n
        // pays 现金, even n 微信. Row 7 is D007 for 客户2 with 70 in 现金. That makes 13 cash rows and 12
        // others.
        for (int n = 1; n <= 25; ++n) {
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount,f_qty,f_pay,f_state) "
                                   "VALUES('D%1','客户%2',%3,1,'%4','待付款')")
                        .arg(n, 3, 10, QLatin1Char('0'))
                        .arg(n % 5)
                        .arg(n * 10)
                        .arg(n % 2 ? QStringLiteral("现金") : QStringLiteral("微信")));
        }
    }

    void filterColumns()
    {
        const ModuleQuery orders(findModule(QStringLiteral("orders")));
        QCOMPARE(orders.statusColumn(), QStringLiteral("f_pay"));
        QCOMPARE(orders.statusOptions(), QStringList({QStringLiteral("现金"), QStringLiteral("微信")}));
        QCOMPARE(orders.categoryColumn(), QStringLiteral("f_state"));
        const ModuleQuery tagged(findModule(QStringLiteral("tagged")));
        QCOMPARE(tagged.statusColumn(), QStringLiteral("f_state"));
        QCOMPARE(tagged.categoryColumn(), QStringLiteral("f_group"));
        QCOMPARE(tagged.categoryOptions(), QStringList({QStringLiteral("一组"), QStringLiteral("二组")}));
    }

    void whereClause_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("where");
        QTest::newRow("nothing") << QString() << QString() << QString() << QString();
        QTest::newRow("blank keyword") << QStringLiteral("   ") << QString() << QString() << QString();
        // The keyword loses its outer spaces, its quote is doubled, and the search fields are
        // joined by OR inside parentheses, so that a later AND would apply to the whole group.
        QTest::newRow("quote") << QStringLiteral(" a'b ") << QString() << QString()
                               << QStringLiteral(" WHERE (f_no LIKE '%a''b%' ESCAPE '\\' OR f_member LIKE '%a''b%' "
                                                 "ESCAPE '\\')");
        QTest::newRow("wildcards and escape are letters")
            << QStringLiteral("5%_\\") << QString() << QString()
            << QStringLiteral(" WHERE (f_no LIKE '%5\\%\\_\\\\%' ESCAPE '\\' OR f_member LIKE '%5\\%\\_\\\\%' "
                              "ESCAPE '\\')");
        // A placeholder inside the typed text is text, never read again as one.
        QTest::newRow("placeholder") << QStringLiteral("%2%1") << QString() << QString()
                                     << QStringLiteral(" WHERE (f_no LIKE '%\\%2\\%1%' ESCAPE '\\' OR f_member "
                                                       "LIKE '%\\%2\\%1%' ESCAPE '\\')");
        // Filters are plain equalities, status before category; the order counts because the text
        // is compared as a whole.
        QTest::newRow("status and category") << QString() << QStringLiteral("微信") << QStringLiteral("已结账")
                                             << QStringLiteral(" WHERE f_pay='微信' AND f_state='已结账'");
        QTest::newRow("quoted filter value")
            << QString() << QStringLiteral("x'y") << QString() << QStringLiteral(" WHERE f_pay='x''y'");
    }

    void whereClause()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, status);
        QFETCH(QString, category);
        QFETCH(QString, where);
        ModuleQuery query(findModule(QStringLiteral("orders")));
        query.setKeyword(keyword);
        query.setStatus(status);
        query.setCategory(category);
        QCOMPARE(query.whereClause(), where);
    }

    void moduleConditionIsBound()
    {
        ModuleQuery query(findModule(QStringLiteral("tagged")));
        query.setStatus(QStringLiteral("甲"));
        // The module's own condition comes last and in parentheses, which would keep an OR inside
        // it from loosening the status filter.
        QCOMPARE(query.whereClause(), QStringLiteral(" WHERE f_state='甲' AND (f_no<>'管理员')"));
        QCOMPARE(query.sortColumn(), QStringLiteral("f_no"));
    }

    void countPageAndSums()
    {
        ModuleQuery query(findModule(QStringLiteral("orders")));
        query.setStatus(QStringLiteral("现金"));
        // Pages count from zero, so index 1 with size 5 skips five rows.
        query.setPage(1, 5);
        QCOMPARE(query.count(), 13);
        // Thirteen rows fill pages 0 and 1 with five each and leave three on page 2; an empty list
        // still has page 0 as its last, not -1.
        QCOMPARE(query.lastPage(13), 2);
        QCOMPARE(query.lastPage(0), 0);
        // Newest first by default: ids 25, 23, ... ; the second page of five starts at the sixth.
        const QList<QJsonObject> rows = query.pageRows();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first().value(QStringLiteral("f_no")).toString(), QStringLiteral("D015"));
        // The sums cover the 13 filtered rows, not the five on the page: the odd numbers from 1 to
        // 25 add up to 169, so the amount is 1690.
        int amount = 0;
        for (int n = 1; n <= 25; n += 2)
            amount += n * 10;
        QCOMPARE(query.sumsText(), QStringLiteral("金额合计: ¥ %1.00    数量合计: 13").arg(amount));
        QCOMPARE(query.allRows().size(), 13);
    }

    void sortToggles()
    {
        ModuleQuery query(findModule(QStringLiteral("orders")));
        // Starting away from the first page makes it visible that a new sort goes back to page 0.
        query.setPage(3, 5);
        QVERIFY(query.sortByListColumn(2));
        QCOMPARE(query.sortColumn(), QStringLiteral("f_amount"));
        QCOMPARE(query.sortOrder(), QStringLiteral("ASC"));
        QCOMPARE(query.pageIndex(), 0);
        QCOMPARE(query.pageRows().first().value(QStringLiteral("f_no")).toString(), QStringLiteral("D001"));
        QVERIFY(query.sortByListColumn(2));
        QCOMPARE(query.sortOrder(), QStringLiteral("DESC"));
        QCOMPARE(query.pageRows().first().value(QStringLiteral("f_no")).toString(), QStringLiteral("D025"));
        // The list has five columns, 0 to 4. An index outside them returns false and leaves the
        // sort as it was.
        QVERIFY(!query.sortByListColumn(5));
        QVERIFY(!query.sortByListColumn(-1));
        QCOMPARE(query.sortColumn(), QStringLiteral("f_amount"));
    }

    // A remark with a percent sign or a name with an underscore is searched for as typed.
    void searchTakesWildcardsLiterally_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");
        // Read as a wildcard, this keyword would also find D020, whose number contains 20.
        QTest::newRow("percent") << QStringLiteral("20%") << QStringList{QStringLiteral("X1")};
        QTest::newRow("underscore") << QStringLiteral("王_芳") << QStringList{QStringLiteral("X2")};
        QTest::newRow("underscore alone") << QStringLiteral("_") << QStringList{QStringLiteral("X2")};
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringList{QStringLiteral("X4")};
        // As a pattern this would match D001, D011 and others; taken literally it matches no row.
        QTest::newRow("percent inside") << QStringLiteral("D%1") << QStringList{};
    }
    void searchTakesWildcardsLiterally()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);
        for (const auto &[no, member] : {std::pair{"X1", "满100减20%"}, std::pair{"X2", "王_芳"},
                                         std::pair{"X3", "王a芳"}, std::pair{"X4", "a\\b"}})
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member) VALUES(%1,%2)")
                        .arg(q(QLatin1String(no)), q(QString::fromUtf8(member))));
        ModuleQuery query(findModule(QStringLiteral("orders")));
        query.setKeyword(keyword);
        QStringList nos;
        for (const QJsonObject &row : query.allRows())
            nos.append(row.value(QStringLiteral("f_no")).toString());
        // Rows and count are collected before the X rows are deleted, and compared after. A
        // failing QCOMPARE leaves the function at once, so comparing first could leave those rows
        // behind for the next data row.
        const int count = query.count();
        execSql(QStringLiteral("DELETE FROM m_orders WHERE f_no LIKE 'X%'"));
        QCOMPARE(nos, found);
        QCOMPARE(count, found.size());
    }
};

QTEST_MAIN(TestModuleQuery)
#include "test_modulequery.moc"
