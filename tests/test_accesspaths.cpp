// The structures behind fast lists: created with the tables, gained by an old database, kept in step with
// the schema and with every write, and giving the same rows as the plain statements.
#include "engine/lists/accesspaths.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/searchindex.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>

// Builds the text of a schema with one module, orders, whose search and list settings a test can
// choose. Both arguments are pasted in as JSON text, so they must be complete arrays. The set-up
// of the first two fields matters to the index tests: "no" is unique and "date" has the date type.
static QByteArray schemaWith(const QString &search, const QString &list)
{
    // The placeholder's number decides what goes in, not its position: %2 stands first in the text
    // but receives the list. The two-argument arg() fills both in one pass, so a percent sign
    // inside an argument is not replaced again.
    return QStringLiteral(R"({
  "app": {"id": "ap"},
  "modules": [
    {"id": "orders", "list": %2, "search": %1,
     "fields": [
      {"k": "no", "n": "单号", "uniq": 1}, {"k": "date", "n": "日期", "t": "date"},
      {"k": "member", "n": "客户"}, {"k": "phone", "n": "电话"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1},
      {"k": "pay", "n": "支付方式", "t": "select", "opts": ["现金", "微信"]},
      {"k": "state", "n": "状态", "t": "select", "opts": ["待付款", "已结账"]}
    ]}
  ]
})")
        .arg(search, list)
        .toUtf8();
}

// plainIds spells out these same three columns in its SQL. A change here needs the same change
// there, or the two sides of the search comparison look at different columns.
static const QString kSearch = QStringLiteral(R"(["no", "member", "phone"])");
// The column numbers in the sort tests are zero-based positions in this array: 2 is member, 3
// amount, 4 pay and 5 state. Phone is searched but not listed.
static const QString kList = QStringLiteral(R"(["no", "date", "member", "amount", "pay", "state"])");

// Reads the module from the current schema at each call, so after followsTheSchema loads another
// schema the same call gives the new definition.
static QJsonObject orders()
{
    return modules().first().toObject();
}

// Lists the names with the prefix "ap_" of one object type. The underscore is a wildcard in LIKE,
// so it is escaped to match the literal prefix. The order by name lets the result be compared with
// a fixed list.
static QStringList objectsOf(const QString &type)
{
    QStringList names;
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type=%1 AND name LIKE 'ap\\_%' ESCAPE '\\' ORDER BY name")
            .arg(q(type)));
    for (const QJsonObject &row : rows)
        names.append(S(row.value(QStringLiteral("name"))));
    return names;
}

// Date and state are the same for each order, so tests vary the remaining columns. The texts are
// filled in by one arg() call, which is why a value such as "满100减20%" cannot disturb the
// placeholders.
static void insertOrder(const QString &no, const QString &member, const QString &phone, double amount,
                        const QString &pay = QStringLiteral("现金"))
{
    execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay,f_state) "
                           "VALUES(%1,'2025-03-07',%2,%3,%4,%5,'已结账')")
                .arg(q(no), q(member), q(phone), QString::number(amount), q(pay)));
}

// The ids a plain LIKE finds in the searched columns, newest first.
static QList<int> plainIds(const QString &keyword)
{
    // The keyword's own % and _ have to count as letters, so the pattern comes from likeContains
    // and each LIKE below names the backslash as its escape character.
    const QString pattern = q(likeContains(keyword));
    QList<int> ids;
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT id FROM m_orders WHERE (f_no LIKE %1 ESCAPE '\\' OR f_member LIKE %1 ESCAPE '\\' OR "
                       "f_phone LIKE %1 ESCAPE '\\') ORDER BY id DESC")
            .arg(pattern));
    for (const QJsonObject &row : rows)
        ids.append(row.value(QStringLiteral("id")).toInt());
    return ids;
}

// Runs the same search through ModuleQuery. One page of 1000 rows holds all the rows a test
// inserts, and the order is left at the default, which has to be newest first to equal plainIds,
// as the lists are compared position by position.
static QList<int> queryIds(const QString &keyword)
{
    ModuleQuery query(orders());
    query.setKeyword(keyword);
    query.setPage(0, 1000);
    QList<int> ids;
    for (const QJsonObject &row : query.pageRows())
        ids.append(row.value(QStringLiteral("id")).toInt());
    return ids;
}

// Qt Test calls init before and cleanup after each test function, and again for each row that a
// function's _data partner supplies. Tests therefore start from an empty orders table, while the
// temporary folder is shared by all of them.
class TestAccessPaths : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // The order matters: the schema has to be in place before the database opens, because the
    // tables and their indexes are made from it at that moment.
    void init()
    {
        // Loaded again each time, because followsTheSchema leaves a narrower schema behind.
        testutil::useSchema(schemaWith(kSearch, kList));
        QVERIFY(dir.isValid());
        // The folder outlives a single test, so the previous test's file is still there. Before
        // the first test there is none, and the failed removal does no harm.
        QFile::remove(dir.filePath(QStringLiteral("data/ap.db")));
        // A new shop: on a server, a new database.
        testutil::dropServerDatabase();
        testutil::openDatabase(dir);
    }
    // The next init deletes the database file, so the connection has to be closed by then.
    void cleanup() { testutil::closeDatabase(); }

    void createdWithTheTables()
    {
        // No second index where the set-up's unique or date index already serves the column.
        QCOMPARE(objectsOf(QStringLiteral("index")),
                 (QStringList{QStringLiteral("ap_m_orders_amount"), QStringLiteral("ap_m_orders_member"),
                              QStringLiteral("ap_m_orders_pay"), QStringLiteral("ap_m_orders_pay_state"),
                              QStringLiteral("ap_m_orders_state")}));
        // Three families of triggers with three suffixes each make nine. The later tests check
        // just that number, so a new trigger changes them too.
        QCOMPARE(objectsOf(QStringLiteral("trigger")),
                 (QStringList{QStringLiteral("ap_day_m_orders_ad"), QStringLiteral("ap_day_m_orders_ai"),
                              QStringLiteral("ap_day_m_orders_au"), QStringLiteral("ap_fig_m_orders_ad"),
                              QStringLiteral("ap_fig_m_orders_ai"), QStringLiteral("ap_fig_m_orders_au"),
                              QStringLiteral("ap_fts_m_orders_ad"), QStringLiteral("ap_fts_m_orders_ai"),
                              QStringLiteral("ap_fts_m_orders_au")}));
        // On a server the trigram indexes serve the LIKE tests: there is no full-text table to narrow by.
        QCOMPARE(hasSearchIndex(orders()), testutil::testServer().isEmpty());
        // Three characters or more go through the index, % and _ among them (they are letters); shorter
        // texts test every row.
        ModuleQuery query(orders());
        query.setKeyword(QStringLiteral("王小明"));
        const bool narrowed = testutil::testServer().isEmpty();
        QCOMPARE(query.countStatement().contains(QStringLiteral("MATCH")), narrowed);
        // The narrowing belongs to the finished statement and not to the shared filter text, so
        // the clause stays free of MATCH with or without a full-text table.
        QVERIFY(!query.whereClause().contains(QStringLiteral("MATCH")));
        // Two characters are below the limit of three, so no MATCH may appear, whichever database
        // is used. Each setKeyword replaces the keyword set before it on the same query.
        query.setKeyword(QStringLiteral("小明"));
        QVERIFY(!query.countStatement().contains(QStringLiteral("MATCH")));
        query.setKeyword(QStringLiteral("DJ%25"));
        QCOMPARE(query.countStatement().contains(QStringLiteral("MATCH")), narrowed);
    }

    // The expected rows are not listed here; plainIds works them out for each keyword. The cases
    // cover both sides of the three-character limit, letter case, and characters that mean
    // something to LIKE, to SQL quoting or to a full-text phrase.
    void searchGivesThePlainRows_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("phone") << QStringLiteral("13800001111");
        QTest::newRow("part of a phone") << QStringLiteral("0001");
        QTest::newRow("name") << QStringLiteral("王小明");
        QTest::newRow("two characters") << QStringLiteral("小明");
        QTest::newRow("one character") << QStringLiteral("王");
        QTest::newRow("order number, other case") << QStringLiteral("dj2025");
        QTest::newRow("wildcard percent") << QStringLiteral("%");
        // Taken as a wildcard, the underscore would match the 2 in "DJ20250307001"; taken as a
        // letter, it matches no row.
        QTest::newRow("wildcard underscore") << QStringLiteral("DJ_025");
        QTest::newRow("percent as a letter") << QStringLiteral("20%");
        QTest::newRow("underscore as a letter") << QStringLiteral("王_芳");
        QTest::newRow("quote") << QStringLiteral("O'B");
        QTest::newRow("double quote") << QStringLiteral("a\"b");
        QTest::newRow("no match") << QStringLiteral("不存在的");
        QTest::newRow("non-ASCII case stays exact") << QStringLiteral("ÉCOLE");
    }
    // The inserted rows come in near pairs, so a wrong treatment of a keyword changes the result.
    // For "小明" both ways must give the second row and then the first.
    void searchGivesThePlainRows()
    {
        QFETCH(QString, keyword);
        insertOrder(QStringLiteral("DJ20250307001"), QStringLiteral("王小明"), QStringLiteral("13800001111"), 10);
        insertOrder(QStringLiteral("DJ20250307002"), QStringLiteral("李小明"), QStringLiteral("13900002222"), 20);
        insertOrder(QStringLiteral("dj20250307003"), QStringLiteral("O'Brien"), QStringLiteral("a\"b"), 30);
        insertOrder(QStringLiteral("X4"), QStringLiteral("école"), QString(), 40);
        insertOrder(QStringLiteral("X5"), QStringLiteral("ÉCOLE"), QString(), 50);
        // Member and phone stay NULL in this row. It must neither upset the index nor turn up for
        // a keyword that its number does not contain.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('X6')"));
        // This row and the next tell letters from wildcards: "20%" and "王_芳" belong to X7 alone,
        // but read as patterns they would also take in "减200" and "王a芳" of X8.
        insertOrder(QStringLiteral("X7"), QStringLiteral("王_芳"), QStringLiteral("满100减20%"), 60);
        insertOrder(QStringLiteral("X8"), QStringLiteral("王a芳"), QStringLiteral("满100减200"), 70);
        QCOMPARE(queryIds(keyword), plainIds(keyword));
    }

    // Takes one row through insert, update and delete. The names have three characters, so the
    // searches go through the full-text table and would miss a row whose trigger had not done its
    // work.
    void writesKeepTheIndexInStep()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("reads SQLite's full-text table; the server's trigram indexes keep themselves");
        insertOrder(QStringLiteral("A1"), QStringLiteral("张三丰"), QStringLiteral("13500000001"), 10);
        QCOMPARE(queryIds(QStringLiteral("张三丰")).size(), 1);
        // The old name has to leave the index and the new one enter it; the two searches that
        // follow check one half each.
        execSql(QStringLiteral("UPDATE m_orders SET f_member='赵四海' WHERE f_no='A1'"));
        QCOMPARE(queryIds(QStringLiteral("张三丰")).size(), 0);
        QCOMPARE(queryIds(QStringLiteral("赵四海")).size(), 1);
        // A change to a column the index does not hold leaves it as it was.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=99 WHERE f_no='A1'"));
        QCOMPARE(queryIds(QStringLiteral("赵四海")).size(), 1);
        execSql(QStringLiteral("DELETE FROM m_orders WHERE f_no='A1'"));
        QCOMPARE(queryIds(QStringLiteral("赵四海")).size(), 0);
        // Asks the full-text table itself, because an entry left over from a deleted order need
        // not show in a search that returns orders. The inner double quotes make the name a single
        // phrase.
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM ap_fts_m_orders WHERE ap_fts_m_orders MATCH '\"赵四海\"'")),
            QStringLiteral("0"));
    }

    void oldDatabaseGainsThemAtStart()
    {
        // Inserted before the structures are dropped, so the next start has to fill this row into
        // the new index; no trigger will fire for it.
        insertOrder(QStringLiteral("B1"), QStringLiteral("钱多多"), QStringLiteral("13600000001"), 10);
        // A database from before: none of the structures, rows already there.
        for (const QString &t : objectsOf(QStringLiteral("trigger")))
            execSql(QStringLiteral("DROP TRIGGER ") + t);
        execSql(QStringLiteral("DROP TABLE ap_fts_m_orders"));
        for (const QString &i : objectsOf(QStringLiteral("index")))
            execSql(QStringLiteral("DROP INDEX ") + i);
        QVERIFY(!hasSearchIndex(orders()));
        // Opening the same folder again stands for the next program start, which is where missing
        // structures are made.
        testutil::openDatabase(dir);
        QCOMPARE(objectsOf(QStringLiteral("index")).size(), 5);
        QCOMPARE(objectsOf(QStringLiteral("trigger")).size(), 9);
        // On a server the trigram indexes serve the LIKE tests: there is no full-text table to narrow by.
        QCOMPARE(hasSearchIndex(orders()), testutil::testServer().isEmpty());
        QCOMPARE(queryIds(QStringLiteral("钱多多")).size(), 1);
    }

    void followsTheSchema()
    {
        insertOrder(QStringLiteral("C1"), QStringLiteral("孙悟空"), QStringLiteral("13700000001"), 10);
        // Phone leaves the search and the member column the list; the next start follows.
        testutil::closeDatabase();
        // In this schema member is in neither array, while number and phone are still searched.
        // Both the index on member and the columns of the full-text table have to change.
        testutil::useSchema(schemaWith(QStringLiteral(R"(["no", "phone"])"),
                                       QStringLiteral(R"(["no", "date", "amount", "pay", "state"])")));
        testutil::openDatabase(dir);
        QVERIFY(!objectsOf(QStringLiteral("index")).contains(QStringLiteral("ap_m_orders_member")));
        // On a server the trigram indexes serve the LIKE tests: there is no full-text table to narrow by.
        QCOMPARE(hasSearchIndex(orders()), testutil::testServer().isEmpty());
        // The name is still stored in the row but no longer searched. The phone number in the next
        // line must be found, which shows that the older row was taken into the rebuilt index.
        QCOMPARE(queryIds(QStringLiteral("孙悟空")).size(), 0);
        QCOMPARE(queryIds(QStringLiteral("13700000001")).size(), 1);
        // A second start with the same schema changes nothing.
        const QString before = scalar(QStringLiteral("SELECT group_concat(name||sql) FROM sqlite_master"));
        testutil::openDatabase(dir);
        // Compares the names and definitions of all objects that have SQL text. For the indexes
        // SQLite makes itself the sql column is NULL, and group_concat leaves those out.
        QCOMPARE(scalar(QStringLiteral("SELECT group_concat(name||sql) FROM sqlite_master")), before);
    }

    // Each statement of a filtered or sorted page reads an index in the order it needs: no table scan under a
    // filter and no sort of the rows found (on a large table either takes seconds).
    void filtersAndSortsReadAnIndex_data()
    {
        // Going by the values used below, status filters the pay column and category the state
        // column. A sort column of -1 leaves the default order.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("sortColumn");
        QTest::newRow("status") << QStringLiteral("现金") << QString() << -1;
        QTest::newRow("category") << QString() << QStringLiteral("已结账") << -1;
        QTest::newRow("both") << QStringLiteral("现金") << QStringLiteral("已结账") << -1;
        QTest::newRow("sort by status") << QString() << QString() << 4;
        QTest::newRow("sort by status under its filter") << QStringLiteral("现金") << QString() << 4;
        // With pay fixed by the filter, an index over pay and state already holds the matching
        // rows in state order, so no sort is needed.
        QTest::newRow("sort by category under the status") << QStringLiteral("现金") << QString() << 5;
        QTest::newRow("sort by member") << QString() << QString() << 2;
        QTest::newRow("sort by amount") << QString() << QString() << 3;
    }
    // Looks at the query plans instead of measuring time, so the test needs no rows. It takes in
    // the count, the page and the sums, since a list page needs all of them.
    void filtersAndSortsReadAnIndex()
    {
        QFETCH(QString, status);
        QFETCH(QString, category);
        QFETCH(int, sortColumn);
        ModuleQuery query(orders());
        query.setStatus(status);
        query.setCategory(category);
        if (sortColumn >= 0)
            query.sortByListColumn(sortColumn);
        query.setPage(3, 60);
        QStringList statements{query.countStatement(), query.pageStatement()};
        for (const auto &sum : query.sumStatements())
            statements.append(sum.second);
        const bool filtered = !status.isEmpty() || !category.isEmpty();
        for (const QString &statement : std::as_const(statements)) {
            for (const QJsonObject &step : queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + statement)) {
                const QString detail = S(step.value(QStringLiteral("detail")));
                // SQLite reports a separate sorting step with these words. They are refused
                // without a filter too.
                QVERIFY2(!detail.contains(QStringLiteral("TEMP B-TREE")),
                         qPrintable(statement + QStringLiteral(" / ") + detail));
                // Without a filter, reading the whole table is accepted. Under one, a step such as
                // "SCAN m_orders" fails, while a SEARCH step or a SCAN that names an INDEX passes.
                QVERIFY2(!filtered || !detail.startsWith(QStringLiteral("SCAN")) ||
                             detail.contains(QStringLiteral("INDEX")),
                         qPrintable(statement + QStringLiteral(" / ") + detail));
            }
        }
    }

    void bulkInsertCatchesUp()
    {
        insertOrder(QStringLiteral("D1"), QStringLiteral("周一号"), QString(), 1);
        // The highest id before the bulk insert marks where catching up begins. D1 lies at the
        // mark and was indexed by its trigger already.
        const qint64 last = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        // Suspending, inserting and resuming share one transaction, so a failure in between cannot
        // leave rows stored with the index behind them.
        QVERIFY(DB().transaction());
        suspendSearchIndex(orders());
        insertOrder(QStringLiteral("D2"), QStringLiteral("周二号"), QString(), 2);
        insertOrder(QStringLiteral("D3"), QStringLiteral("周三号"), QString(), 3);
        resumeSearchIndex(orders(), last);
        QVERIFY(DB().commit());
        QCOMPARE(queryIds(QStringLiteral("周二号")).size(), 1);
        QCOMPARE(queryIds(QStringLiteral("周三号")).size(), 1);
        QCOMPARE(objectsOf(QStringLiteral("trigger")).size(), 9);
        // And the next row is indexed by its trigger again.
        insertOrder(QStringLiteral("D4"), QStringLiteral("周四号"), QString(), 4);
        QCOMPARE(queryIds(QStringLiteral("周四号")).size(), 1);
    }

    void farPagesFromTheOtherEnd_data()
    {
        QTest::addColumn<int>("column");
        // The number of calls to sortByListColumn: the first sorts ascending, and a second on the
        // same column turns to descending.
        QTest::addColumn<int>("clicks");
        QTest::newRow("id, newest first") << -1 << 0;
        QTest::newRow("member ascending") << 2 << 1;
        QTest::newRow("member descending") << 2 << 2;
        QTest::newRow("amount ascending") << 3 << 1;
        QTest::newRow("pay descending") << 4 << 2;
    }
    void farPagesFromTheOtherEnd()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        // Ties on every sort key, and NULLs, which sort first.
        for (int n = 0; n < 47; ++n)
            insertOrder(QStringLiteral("E%1").arg(n), n % 5 == 0 ? QString() : QStringLiteral("客%1").arg(n % 4),
                        QString(), n % 3, n % 2 ? QStringLiteral("现金") : QStringLiteral("微信"));
        // The numbers 0, 5, 10 up to 45 gave ten rows without a member. insertOrder writes quoted
        // text, so NULL has to be put in afterwards.
        execSql(QStringLiteral("UPDATE m_orders SET f_member=NULL WHERE f_member=''"));
        ModuleQuery query(orders());
        for (int i = 0; i < clicks; ++i)
            query.sortByListColumn(column);
        query.setPage(0, 1000);
        const QList<QJsonObject> all = query.pageRows();
        QCOMPARE(all.size(), 47);
        // Of 47 rows, page 4 holds the last seven and page 5 lies past the end, where both ways
        // must give an empty list.
        for (int page = 0; page <= 5; ++page) {
            query.setPage(page, 10);
            const QList<QJsonObject> forward = query.pageRows();
            // Knowing the total, the query can start from the nearer end: page 3 has 30 rows
            // before it but 47 - 40 = 7 after it. The rows must still come back in forward order,
            // with ties resolved as in the full list.
            const QList<QJsonObject> fromEnd = query.pageRows(47);
            QCOMPARE(fromEnd, forward);
            QCOMPARE(forward, all.mid(page * 10, 10));
        }
    }
};

QTEST_MAIN(TestAccessPaths)
#include "test_accesspaths.moc"
