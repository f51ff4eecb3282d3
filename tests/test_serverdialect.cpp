// What the dialect seam makes of SQLite's own forms for the server, what it refuses loudly, and (run once per
// database) searches that find the same rows on both.
#include "engine/base/dialect.h"
#include "engine/base/sql.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QSqlError>

// One module is enough for the searches. The phone is searched but not listed, so a hit on it
// shows that the search is not limited to the visible columns; the amount is a money field, so
// digits are searched in a number too.
static QByteArray searchSchema()
{
    return QByteArrayLiteral(R"({
  "app": {"id": "sd"},
  "modules": [
    {"id": "orders", "list": ["no", "member", "amount"], "search": ["no", "member", "phone", "amount"],
     "fields": [
      {"k": "no", "n": "单号", "uniq": 1}, {"k": "member", "n": "客户"}, {"k": "phone", "n": "电话"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1}
    ]}
  ]
})");
}

// The translation tests compare text and need no database. The search test, and the refusal test
// when a server is set up, open one in the directory that init() makes for every data row.
class TestServerDialect : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        // Drops what earlier rows recorded, so that the checks after serverSql() speak of their
        // own statement alone.
        takeUntranslatedStatements();
    }
    void cleanup()
    {
        // Closed before the directory goes, since some systems do not delete a file that is still
        // open. This also runs after tests that opened no database.
        testutil::closeDatabase();
        delete dir;
        dir = nullptr;
    }

    // The expected text is compared whole, so spacing and the case of keywords count as well.
    void sqliteFormsForTheServer_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("server");
        // GLOB matches the whole value while a regular expression matches anywhere, hence the
        // added ^ and $. The bracket classes mean the same in both and pass through; * becomes .*
        // and NOT GLOB becomes !~.
        QTest::newRow("not glob") << "SELECT COUNT(*) FROM m WHERE f_date NOT GLOB '[0-9][0-9]-[0-9]*'"
                                  << "SELECT COUNT(*) FROM m WHERE f_date !~ '^[0-9][0-9]-[0-9].*$'";
        // A ? becomes a dot, so a real dot has to be escaped or it would match any character. The
        // doubled quote stays doubled because the pattern is still inside an SQL string.
        QTest::newRow("glob, its letters kept") << "SELECT 1 FROM m WHERE f_a GLOB 'a?.b*' AND f_b GLOB 'it''s'"
                                                << "SELECT 1 FROM m WHERE f_a ~ '^a.\\.b.*$' AND f_b ~ '^it''s$'";
        // SQLite takes 1 and 0 as conditions, PostgreSQL wants a boolean. The 1 after ORDER BY is
        // a column position and must stay a number.
        QTest::newRow("a whole condition of 1 or 0") << "SELECT 1 FROM t WHERE 1 AND a=1 OR 0 ORDER BY 1"
                                                     << "SELECT 1 FROM t WHERE TRUE AND a=1 OR FALSE ORDER BY 1";
        QTest::newRow("numbers in conditions stay") << "SELECT 1 FROM t WHERE a=1 AND 1=b AND c IN (1) LIMIT 1"
                                                    << "SELECT 1 FROM t WHERE a=1 AND 1=b AND c IN (1) LIMIT 1";
        // The second 1 follows an AND and is followed by one, just like a bare condition, yet it
        // is the upper end of BETWEEN. Turning it into TRUE would break the range.
        QTest::newRow("a range's ends stay") << "SELECT 1 FROM t WHERE id BETWEEN 1 AND 1 AND NOT x ORDER BY id"
                                             << "SELECT 1 FROM t WHERE id BETWEEN 1 AND 1 AND NOT x ORDER BY id";
        // In SQLite a leading + keeps a column from being looked up through an index and changes
        // no value. PostgreSQL has no such operator for text, so it is dropped, while the +
        // between a and b is real addition and stays.
        QTest::newRow("unary plus") << "SELECT a+b FROM m_orders o WHERE +o.f_status='x' AND +f_b=1 ORDER BY +o.id"
                                    << "SELECT a+b FROM m_orders o WHERE o.f_status='x' AND f_b=1 ORDER BY o.id";
        // The two forms put the rule in different places: OR IGNORE stands before the table, ON
        // CONFLICT DO NOTHING after the values.
        QTest::newRow("insert or ignore") << "INSERT OR IGNORE INTO t(a,b) VALUES(1,IFNULL(x,2))"
                                          << "INSERT INTO t(a,b) VALUES(1,COALESCE(x,2)) ON CONFLICT DO NOTHING";
        // SQLite's IS NOT NULL gives 1 or 0 and can be subtracted; a PostgreSQL boolean cannot, so
        // the arithmetic one becomes a CASE. The same words in the WHERE clause are a plain
        // condition and stay.
        QTest::newRow("a count of values")
            << "UPDATE ap_f SET c=c-(old.f_a IS NOT NULL) WHERE (f_b IS NOT NULL)"
            << "UPDATE ap_f SET c=c-(CASE WHEN old.f_a IS NULL THEN 0 ELSE 1 END) WHERE (f_b IS NOT NULL)";
        // PostgreSQL's REAL has half the width of SQLite's, hence DOUBLE PRECISION. The
        // statement's original text is kept in sl_objects, and the old entry is deleted first so
        // that creating the table again leaves one row.
        QTest::newRow("table of kept figures")
            << "CREATE TABLE ap_fig_m(k TEXT PRIMARY KEY, n INTEGER NOT NULL, s REAL NOT NULL)"
            << "CREATE TABLE ap_fig_m(k TEXT PRIMARY KEY, n INTEGER NOT NULL, s DOUBLE PRECISION NOT NULL); DELETE "
               "FROM sl_objects WHERE name = 'ap_fig_m'; INSERT INTO sl_objects(type, name, tbl_name, sql) "
               "VALUES('table', 'ap_fig_m', 'ap_fig_m', 'CREATE TABLE ap_fig_m(k TEXT PRIMARY KEY, n INTEGER NOT "
               "NULL, s REAL NOT NULL)')";
        QTest::newRow("its table dropped") << "DROP TABLE IF EXISTS ap_fig_m"
                                           << "SELECT sl_drop_table('ap_fig_m')";
    }
    void sqliteFormsForTheServer()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, server);
        QCOMPARE(serverSql(sqlite), server);
        QVERIFY(takeUntranslatedStatements().isEmpty());
    }

    // The body and the trigger line are looked for as fragments, since the function's wrapping is
    // not spelled out here. Most bodies run up to IF TG_OP, which also pins down that nothing
    // stands between the translated statements and that ending.
    void triggerBodiesBecomeFunctions_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("refusal without a condition")
            << "CREATE TRIGGER ql_update BEFORE UPDATE ON e BEGIN SELECT RAISE(ABORT, '不能修改'); END"
            << "BEGIN RAISE EXCEPTION USING MESSAGE = '不能修改', ERRCODE = 'P0001'; IF TG_OP"
            << "CREATE TRIGGER ql_update BEFORE UPDATE ON e FOR EACH ROW";
        // In PostgreSQL a bare n on the right would be ambiguous between the stored row and
        // excluded, so it gets the table's name. The n being assigned must stay bare.
        QTest::newRow("a kept figure's upsert")
            << "CREATE TRIGGER ap_fig_t_ai AFTER INSERT ON t BEGIN INSERT INTO ap_fig_t(k,n) VALUES(quote(new.f_a),1) "
               "ON CONFLICT(k) DO UPDATE SET n=n+excluded.n; END"
            << "BEGIN INSERT INTO ap_fig_t(k,n) VALUES(quote(new.f_a),1) ON CONFLICT(k) DO UPDATE SET "
               "n=ap_fig_t.n+excluded.n; IF TG_OP"
            << "CREATE TRIGGER ap_fig_t_ai AFTER INSERT ON t FOR EACH ROW";
        // The WHEN condition moves from the trigger line into an IF around both writes, so the
        // trigger line expected below has none.
        QTest::newRow("two writes under a condition")
            << "CREATE TRIGGER x_au AFTER UPDATE OF f_a ON t WHEN NEW.f_a<>OLD.f_a BEGIN UPDATE f SET n=n-1 WHERE "
               "k=old.f_a; DELETE FROM f WHERE n=0; END"
            << "BEGIN IF NEW.f_a<>OLD.f_a THEN UPDATE f SET n=n-1 WHERE k=old.f_a; DELETE FROM f WHERE n=0; END IF; "
               "IF TG_OP"
            << "CREATE TRIGGER x_au AFTER UPDATE OF f_a ON t FOR EACH ROW";
        // Column names outside ASCII must survive both in the OF list and in the condition.
        QTest::newRow("columns named in Chinese")
            << "CREATE TRIGGER d_update BEFORE UPDATE OF f_日期, f_金额 ON m_x WHEN NEW.f_日期='x' BEGIN SELECT "
               "RAISE(ABORT, 'no'); END"
            << "BEGIN IF NEW.f_日期='x' THEN RAISE EXCEPTION"
            << "CREATE TRIGGER d_update BEFORE UPDATE OF f_日期, f_金额 ON m_x FOR EACH ROW";
    }
    void triggerBodiesBecomeFunctions()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, body);
        QFETCH(QString, trigger);
        const QString server = serverSql(sqlite);
        QVERIFY2(server.contains(body), qPrintable(server));
        QVERIFY2(server.contains(trigger), qPrintable(server));
        QVERIFY(takeUntranslatedStatements().isEmpty());
    }

    // These have no faithful counterpart, and guessing one would change data quietly. OR REPLACE,
    // for one, does not name the columns whose conflict is meant, which PostgreSQL's DO UPDATE
    // requires.
    void untranslatableStatementsFailLoudly_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("trigger on a view") << "CREATE TRIGGER v_ins INSTEAD OF INSERT ON v BEGIN INSERT INTO t "
                                              "VALUES(new.a); END";
        QTest::newRow("trigger reading rows") << "CREATE TRIGGER t_ai AFTER INSERT ON t BEGIN SELECT 1; END";
        QTest::newRow("refusal inside a write")
            << "CREATE TRIGGER t_bi BEFORE INSERT ON t BEGIN UPDATE u SET a=RAISE(ABORT, 'x'); END";
        QTest::newRow("empty trigger") << "CREATE TRIGGER t_bi BEFORE INSERT ON t BEGIN END";
        QTest::newRow("insert or replace") << "INSERT OR REPLACE INTO t(a) VALUES(1)";
        QTest::newRow("attached file") << "ATTACH DATABASE 'other.db' AS other";
        QTest::newRow("other virtual table") << "CREATE VIRTUAL TABLE v USING rtree(id, a, b)";
    }
    void untranslatableStatementsFailLoudly()
    {
        QFETCH(QString, sqlite);
        const QString server = serverSql(sqlite);
        // What comes back is a DO block in place of the statement. It still can be sent, and it
        // carries the message the user gets.
        QVERIFY2(server.startsWith(QLatin1String("DO $sl$")), qPrintable(server));
        QVERIFY(server.contains(QStringLiteral("数据库服务器无法执行这条语句")));
        QVERIFY(!takeUntranslatedStatements().isEmpty());
        // Without a test server the check ends here and the row passes on the text alone.
        if (testutil::testServer().isEmpty())
            return;
        // On the server the statement fails with its own text, and nothing of it is left behind.
        testutil::useSchema(searchSchema());
        QVERIFY(testutil::openDatabase(*dir).outcome.ok());
        testutil::WarningCatcher catcher;
        QVERIFY(!execSql(sqlite));
        QVERIFY2(sqlFailureText(lastSqlError()).contains(QStringLiteral("数据库服务器无法执行这条语句")),
                 qPrintable(sqlFailureText(lastSqlError())));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name IN "
                                         "('v_ins','t_ai','t_bi')")),
                 0);
    }

    // Runs on the file and (as its server copy) on the server, with the same answers.
    void searchFindsTheSameRows_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("found");
        QTest::newRow("phone") << "13800001111"
                               << "DJ1";
        QTest::newRow("part of a phone") << "0000"
                                         << "DJ1 DJ2";
        QTest::newRow("name, three characters") << "王小明"
                                                << "DJ1";
        QTest::newRow("two characters") << "小明"
                                        << "DJ1 DJ2";
        QTest::newRow("one character") << "王"
                                       << "DJ1 X7";
        QTest::newRow("number, other case") << "dj"
                                            << "DJ1 DJ2 dj3";
        QTest::newRow("ASCII letters, other case") << "o'brien"
                                                   << "dj3";
        QTest::newRow("an amount by its digits") << "1234"
                                                 << "X7";
        // Read as a wildcard, 20% would also find DJ2 through its amount of 20.
        QTest::newRow("percent is a letter") << "20%"
                                             << "X7";
        QTest::newRow("underscore is a letter") << "王_芳"
                                                << "X7";
        QTest::newRow("double quote") << "a\"b"
                                      << "dj3";
        QTest::newRow("nothing") << "不存在的"
                                 << "";
    }
    void searchFindsTheSameRows()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, found);
        testutil::useSchema(searchSchema());
        QVERIFY(testutil::openDatabase(*dir).outcome.ok());
        // The phone column also carries the odd texts, a double quote and a percent sign, so one
        // set of four rows serves all the keywords. The doubled quote in O''Brien is SQL's way to
        // write one.
        const QStringList rows{
            QStringLiteral("'DJ1','王小明','13800001111',10"), QStringLiteral("'DJ2','李小明','13900002222',20"),
            QStringLiteral("'dj3','O''Brien','a\"b',30"), QStringLiteral("'X7','王_芳','满100减20%',1234.5")};
        for (const QString &row : rows)
            QVERIFY(
                execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_phone,f_amount) VALUES(%1)").arg(row)));
        ModuleQuery query(modules().first().toObject());
        query.setKeyword(keyword);
        query.setPage(0, 100);
        QStringList numbers;
        for (const QJsonObject &row : query.pageRows())
            numbers.append(S(row.value(QStringLiteral("f_no"))));
        // The order of the page is not under test. Sorting by character code puts capitals before
        // small letters, so the expected text reads DJ1 DJ2 dj3.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers.join(QLatin1Char(' ')), found);
        // The count is asked separately from the rows and must apply the same filter. A page of
        // 100 holds all four rows, so the two numbers can be compared.
        QCOMPARE(query.count(), int(numbers.size()));
    }

private:
    // Owned by hand: made in init(), deleted and set to null in cleanup().
    QTemporaryDir *dir = nullptr;
};

// Nothing here shows a widget, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestServerDialect)
#include "test_serverdialect.moc"
