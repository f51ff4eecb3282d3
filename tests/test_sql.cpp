// Value rules of the SQL layer, the configuration store and the operation log.
#include "tests/enginetestutil.h"

#include "engine/base/sqlitestatement.h"

#include <QJsonArray>
#include <QRegularExpression>

// These tests run the value helpers, the bulk statement, the sorting of failures, the key and
// value store and the operation log against a real database. It is opened once for the whole
// class, so tables, triggers, settings and log rows left by one test are still there for the next;
// tests therefore create with IF NOT EXISTS, empty a table first or look at the newest row. The
// last SQL error and the current user are shared state as well, and a test that sets them by hand
// restores or clears them at its end. Several tests that lean on SQLite's own types, codes or
// texts skip themselves when a test server is set.
class TestSql : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useSchema(R"({"app":{"id":"t"}})");
        testutil::openDatabase(dir);
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        // A null QString must become the empty literal '' and not NULL or nothing at all, which
        // would break the statement around it.
        QTest::newRow("empty") << QString() << QStringLiteral("''");
        QTest::newRow("quote") << QStringLiteral("O'Neil") << QStringLiteral("'O''Neil'");
        // Each of the two quotes is doubled, giving four, and the enclosing pair makes six.
        QTest::newRow("two quotes") << QStringLiteral("''") << QStringLiteral("''''''");
        // Percent, underscore and backslash mean nothing special inside a plain SQL literal, so
        // only quotes are changed. A LIKE pattern would still treat the first two as wildcards.
        QTest::newRow("wildcards pass") << QStringLiteral("50%_\\") << QStringLiteral("'50%_\\'");
        QTest::newRow("chinese") << QStringLiteral("收银员") << QStringLiteral("'收银员'");
    }
    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(q(text), literal);
        // The literal reads back as the text itself.
        QCOMPARE(scalar(QStringLiteral("SELECT ") + literal, QStringLiteral("<none>")), text);
    }

    // A NUL inside a value would end the statement early: it is dropped, and the rest is stored.
    void nulInsideAValue()
    {
        testutil::WarningCatcher warnings;
        const QString withNul = QStringLiteral("一号") + QChar(0) + QStringLiteral("店");
        QCOMPARE(q(withNul), QStringLiteral("'一号店'"));
        setCfg(QStringLiteral("shop_name"), withNul);
        QCOMPARE(cfg(QStringLiteral("shop_name")), QStringLiteral("一号店"));
        // The same text goes through the three ways a value is written here: q() itself, the
        // configuration store and the log.
        QVERIFY(logAct(QStringLiteral("修改设置"), withNul));
        // Other tests write to the same log, so the entry just made is found as the one with the
        // highest id.
        QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("一号店"));
        QCOMPARE(warnings.sqlErrors(), 0);
    }

    // S() takes the text of a JSON string and nothing else: the number 5 gives the fallback, not
    // "5". An empty string is still a string, so it is returned as it is and does not fall back.
    void textOfJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << QJsonValue(QStringLiteral("x")) << QStringLiteral("x");
        QTest::newRow("empty string") << QJsonValue(QString()) << QString();
        QTest::newRow("number") << QJsonValue(5) << QStringLiteral("dflt");
        QTest::newRow("bool") << QJsonValue(true) << QStringLiteral("dflt");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringLiteral("dflt");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("dflt");
        QTest::newRow("object") << QJsonValue(QJsonObject()) << QStringLiteral("dflt");
    }
    void textOfJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(S(value, QStringLiteral("dflt")), expected);
    }

    // A flag is set by true or by a number other than zero, so -2 counts. Text is never converted:
    // the string "1" is not set, and neither is a missing member.
    void flags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("-2") << QJsonValue(-2) << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("string 1") << QJsonValue(QStringLiteral("1")) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void flags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, set);
        QCOMPARE(isFlag(value), set);
    }

    // As the rows show, characters other than digits, points and minus signs are dropped and the
    // rest is read as one number: "¥ 1,234.50" becomes 1234.50. What is left must parse as a
    // whole, so "1.2.3" and "5-3" give 0 and not their first part. A caller cannot tell such a 0
    // from a real one.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("plain") << QStringLiteral("12") << 12.0;
        QTest::newRow("money text") << QStringLiteral("¥ 1,234.50") << 1234.5;
        QTest::newRow("negative") << QStringLiteral("-3.25") << -3.25;
        QTest::newRow("unit word") << QStringLiteral("90分钟") << 90.0;
        QTest::newRow("no digits") << QStringLiteral("abc") << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << 0.0;
        QTest::newRow("inner minus") << QStringLiteral("5-3") << 0.0;
        QTest::newRow("lone minus") << QStringLiteral("-") << 0.0;
        // Dropping the e leaves "13", so exponent notation is not understood: the result is 13,
        // not 1000.
        QTest::newRow("exponent letters dropped") << QStringLiteral("1e3") << 13.0;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        // QCOMPARE allows doubles a small relative difference, but against 0.0 that leaves no
        // room, so the rows expecting 0 need exactly 0.
        QCOMPARE(toNum(text), number);
    }

    // scalar() returns the first value as text. Whole numbers are written without decimals and
    // fractions with two, so 0.1 + 0.2, which is slightly more than 0.3 in binary, reads "0.30".
    // Text passes untouched, which keeps the zeros of '007'.
    void scalars_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sum of doubles") << QStringLiteral("SELECT 0.1 + 0.2") << QStringLiteral("0.30");
        QTest::newRow("integer") << QStringLiteral("SELECT 100") << QStringLiteral("100");
        QTest::newRow("half") << QStringLiteral("SELECT 7.5") << QStringLiteral("7.50");
        QTest::newRow("negative whole") << QStringLiteral("SELECT -3") << QStringLiteral("-3");
        QTest::newRow("text") << QStringLiteral("SELECT 'abc'") << QStringLiteral("abc");
        QTest::newRow("digits as text") << QStringLiteral("SELECT '007'") << QStringLiteral("007");
        QTest::newRow("null") << QStringLiteral("SELECT NULL") << QStringLiteral("dflt");
        QTest::newRow("no row") << QStringLiteral("SELECT 1 WHERE 0") << QStringLiteral("dflt");
        // The row is held as a JSON object, whose members are sorted by name, so column a is first
        // although b is selected first. A query meant for scalar() should select a single column.
        QTest::newRow("first by name") << QStringLiteral("SELECT 2 AS b, 1 AS a") << QStringLiteral("1");
        // A failing query gives the same fallback as NULL or no row, so the result alone does not
        // show that anything went wrong.
        QTest::newRow("failing") << QStringLiteral("SELECT * FROM nowhere") << QStringLiteral("dflt");
    }
    void scalars()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(scalar(sql, QStringLiteral("dflt")), expected);
    }

    // Fractions are cut towards zero: 12.5 gives 12, and -12.9 gives -12 where rounding down would
    // give -13. A missing table and a text value both count as 0; the errors column tells them
    // apart, since only the missing table is reported.
    void counts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("errors");
        // The 2 are the accounts a newly opened database holds, so a test that adds a user to this
        // shared database would break this row.
        QTest::newRow("count") << QStringLiteral("SELECT COUNT(*) FROM sys_users") << 2 << 0;
        QTest::newRow("truncated") << QStringLiteral("SELECT 12.5") << 12 << 0;
        QTest::newRow("negative truncated") << QStringLiteral("SELECT -12.9") << -12 << 0;
        QTest::newRow("missing table") << QStringLiteral("SELECT COUNT(*) FROM no_such") << 0 << 1;
        QTest::newRow("text") << QStringLiteral("SELECT 'x'") << 0 << 0;
    }
    void counts()
    {
        QFETCH(QString, sql);
        QFETCH(int, count);
        QFETCH(int, errors);
        // The catcher has to exist before the query runs, or the warning would be missed.
        testutil::WarningCatcher catcher;
        QCOMPARE(countSql(sql), count);
        QCOMPARE(catcher.sqlErrors(), errors);
    }

    void rowsAreTyped()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("SQLite's own value types (blobs, untyped results)");
        // The first row holds one value of each SQLite type: integer, real, text, null and blob.
        // The second puts other types under the same columns, such as 5 under the NULL, so the
        // types checked below must come from each value and not from its column.
        const QList<QJsonObject> rows = queryRows(QStringLiteral(
            "SELECT 1 AS i, 2.5 AS d, '42' AS t, NULL AS n, x'4142' AS b UNION ALL SELECT 3, 4, 'x', 5, 6"));
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].value(QStringLiteral("i")).isDouble());
        QCOMPARE(rows[0].value(QStringLiteral("d")).toDouble(), 2.5);
        QCOMPARE(rows[0].value(QStringLiteral("t")).toString(), QStringLiteral("42"));
        QVERIFY(rows[0].value(QStringLiteral("n")).isNull());
        // JSON has no type for raw bytes, so the blob arrives as a string.
        QVERIFY(rows[0].value(QStringLiteral("b")).isString());
        QCOMPARE(rows[1].value(QStringLiteral("i")).toDouble(), 3.0);
        // Members are visited by name, not in SELECT order.
        QCOMPARE(rows[0].keys(), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("i"),
                                              QStringLiteral("n"), QStringLiteral("t")}));
    }

    void failuresAreReported()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("untyped SQLite columns and SQLite's error texts");
        testutil::WarningCatcher catcher;
        QVERIFY(!execSql(QStringLiteral("INSERT INTO nowhere VALUES(1)")));
        // The misspelt keyword fails to compile, and the caller gets an empty list, just as for a
        // query that matches nothing. The warning is the only difference.
        QVERIFY(queryRows(QStringLiteral("SELEC 1")).isEmpty());
        QCOMPARE(catcher.sqlErrors(), 2);
        const QStringList lines = testutil::WarningCatcher::lines();
        QVERIFY(lines[0].contains(QStringLiteral("\nSQL: INSERT INTO nowhere VALUES(1)")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" SELEC 1")));
        // Long statements are cut to 300 characters.
        const QString longSql = QStringLiteral("SELECT * FROM nowhere WHERE ") + QString(400, QLatin1Char('x'));
        execSql(longSql);
        // The statement has 428 characters: 28 up to the blank after WHERE, then 400 times x. Its
        // first 300 end with 272 of them, so a line that carried the whole statement would end in
        // x's only and fail here.
        QVERIFY(testutil::WarningCatcher::lines().last().endsWith(longSql.left(300)));
        // A valid statement after the failures shows that they left the connection usable.
        QVERIFY(execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS t1(a)")));
    }

    // The bulk statement binds straight to SQLite: values land as the Qt driver would store them, and a
    // failed run says why in the driver's terms and leaves the statement ready for the next values.
    void directStatementStoresWhatItIsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("null text is empty text") << QString() << QString();
        QTest::newRow("quote") << QStringLiteral("O'Neil") << QStringLiteral("O'Neil");
        // A bound value is not part of the SQL text, so signs that look like parameters inside it
        // are not treated as such.
        QTest::newRow("placeholders stay text") << QStringLiteral("%1 :name ?") << QStringLiteral("%1 :name ?");
        // The last character is one code point but two UTF-16 units, which makes this the row
        // where counting the wrong unit shows.
        QTest::newRow("beyond the basic plane") << QStringLiteral("足疗\U0001F600") << QStringLiteral("足疗\U0001F600");
    }
    void directStatementStoresWhatItIsGiven()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QVERIFY(execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS direct(id INTEGER PRIMARY KEY, t TEXT, n REAL)")));
        // The table outlives each data row, so it is emptied to start every row alike.
        QVERIFY(execSql(QStringLiteral("DELETE FROM direct")));
        SqliteStatement insert(QStringLiteral("INSERT INTO direct(t, n) VALUES(?, ?)"));
        QVERIFY(insert.isValid());
        // Positions count from 0 here, while SQLite's own binding functions count from 1.
        insert.bindText(0, text);
        insert.bindNumber(1, 12.5);
        QVERIFY(insert.run());
        const qint64 id = insert.lastInsertId();
        // typeof() would say null had the null QString been bound as NULL, so this is the check
        // that empty text is really stored as text. 12.5 is exact in binary and prints without
        // stray digits.
        QCOMPARE(scalar(QStringLiteral("SELECT typeof(t) || ' ' || n FROM direct WHERE id=%1").arg(id)),
                 QStringLiteral("text 12.5"));
        QCOMPARE(scalar(QStringLiteral("SELECT t FROM direct WHERE id=%1").arg(id)), stored);
        // SQLite's length() counts code points, not UTF-16 units: for the last row both sides give
        // 3, while QString::size() would be 4.
        QCOMPARE(scalar(QStringLiteral("SELECT length(t) FROM direct WHERE id=%1").arg(id)),
                 QString::number(stored.toUcs4().size()));
    }
    void directStatementFailures()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("SQLite's own error texts");
        QVERIFY(execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS once(k TEXT UNIQUE)")));
        SqliteStatement insert(QStringLiteral("INSERT INTO once(k) VALUES(?)"));
        const QString first = QStringLiteral("A");
        insert.bindText(0, first);
        QVERIFY(insert.run());
        // The same statement object is bound again after a success and, below, after a failure. A
        // run that did not reset it would make the next binding fail.
        insert.bindText(0, first);
        QVERIFY(!insert.run());
        QVERIFY2(insert.error().text().contains(QStringLiteral("UNIQUE constraint failed: once.k")),
                 qPrintable(insert.error().text()));
        // This is SQLite's extended code for a UNIQUE violation, 19 + 8 * 256 = 2067. The plain
        // constraint code 19 would not tell it from a NOT NULL or CHECK failure.
        QCOMPARE(insert.error().nativeErrorCode(), QStringLiteral("2067"));
        const QString second = QStringLiteral("B");
        insert.bindText(0, second);
        QVERIFY(insert.run());
        // Only A and B are stored; the refused second A left nothing behind.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM once")), 2);

        // The table is looked up when the statement is prepared, so the constructor already fails
        // and the error can be read without a run.
        const SqliteStatement broken(QStringLiteral("INSERT INTO nowhere VALUES(?)"));
        QVERIFY(!broken.isValid());
        QVERIFY2(broken.error().text().contains(QStringLiteral("no such table: nowhere")),
                 qPrintable(broken.error().text()));
    }

    // A failure is told by its code: words in a name or a raised text that echo another failure do not count.
    void failuresToldByTheirCode_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("seen");
        const QString table = QStringLiteral("CREATE TABLE IF NOT EXISTS coded(k TEXT UNIQUE, note TEXT NOT NULL)");
        QTest::newRow("a table named like a held database")
            << table << QStringLiteral("SELECT * FROM \"database is locked\"") << int(SqlFailure::Other)
            << QStringLiteral("no such table: database is locked");
        // The telling words are only the value for k. The insert fails because note is left out
        // and may not be null.
        QTest::newRow("a column named like a full disk")
            << table << QStringLiteral("INSERT INTO coded(k) VALUES('disk is full')") << int(SqlFailure::Refused)
            << QStringLiteral("NOT NULL constraint failed: coded.note");
        // The WHEN clause ties the trigger to the key 'b'. Triggers stay in the shared database,
        // and without the clause this one would also abort the inserts of the rows that follow.
        QTest::newRow("a trigger that says the database is busy")
            << QStringLiteral("CREATE TRIGGER IF NOT EXISTS coded_busy BEFORE INSERT ON coded WHEN NEW.k='b' "
                              "BEGIN SELECT RAISE(ABORT, 'database is busy'); END")
            << QStringLiteral("INSERT INTO coded(k,note) VALUES('b','n')") << int(SqlFailure::Trigger)
            << QStringLiteral("database is busy");
        QTest::newRow("a closed day's refusal")
            << QStringLiteral("CREATE TRIGGER IF NOT EXISTS coded_closed BEFORE INSERT ON coded WHEN NEW.k='c' "
                              "BEGIN SELECT RAISE(ABORT, '%1'); END")
                   .arg(dayClosedMessage())
            << QStringLiteral("INSERT INTO coded(k,note) VALUES('c','n')") << int(SqlFailure::Trigger)
            << dayClosedMessage();
        QTest::newRow("a duplicate") << table << QStringLiteral("INSERT INTO coded(k,note) VALUES('same','n')")
                                     << int(SqlFailure::Duplicate)
                                     << QStringLiteral("UNIQUE constraint failed: coded.k");
        // Row id 1 is taken by the row the test inserts beforehand, while the key 'x' is new, so
        // only the id collides. SQLite reports this under another extended code than a UNIQUE
        // column, and both must be sorted as Duplicate.
        QTest::newRow("a duplicate id") << table << QStringLiteral("INSERT INTO coded(rowid,k,note) VALUES(1,'x','n')")
                                        << int(SqlFailure::Duplicate)
                                        << QStringLiteral("UNIQUE constraint failed: coded.rowid");
    }
    void failuresToldByTheirCode()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("SQLite's result codes and rowid; the server's are sorted by SQLSTATE");
        QFETCH(QString, setup);
        QFETCH(QString, statement);
        // The table is made here too, since the trigger rows use their setup for the trigger alone
        // and a trigger needs its table.
        QVERIFY(execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS coded(k TEXT UNIQUE, note TEXT NOT NULL)")));
        // The row is still there when the next data row runs, so OR IGNORE turns the repeated
        // insert into nothing instead of a failure.
        QVERIFY(execSql(QStringLiteral("INSERT OR IGNORE INTO coded(rowid,k,note) VALUES(1,'same','n')")));
        QVERIFY(execSql(setup));
        testutil::WarningCatcher catcher;
        QVERIFY(!execSql(statement));
        // The error is fetched straight after the failing statement, before another one can
        // replace it.
        const QSqlError error = lastSqlError();
        QFETCH(int, kind);
        // The kinds are compared as int because the data column holds them as int, which spares
        // the enum a registration with Qt's type system.
        QVERIFY2(int(classifySqlError(error)) == kind, qPrintable(error.nativeErrorCode() + error.text()));
        QFETCH(QString, seen);
        QVERIFY2(sqlFailureText(error).contains(seen), qPrintable(sqlFailureText(error)));
        // failureMessage() works from the last recorded error and gives the caller's text back
        // unless a closed day caused the failure. The busy trigger is of the same kind, Trigger,
        // yet still gets the caller's text, so the kind alone does not decide.
        QCOMPARE(failureMessage(QStringLiteral("别的原因")),
                 seen == dayClosedMessage() ? dayClosedMessage() : QStringLiteral("别的原因"));
    }
    // The closed day's words count only as a trigger's abort.
    void theClosedDayIsATriggersAbort_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("closed");
        // All rows carry the same message and differ only in the code. A trigger's abort is 19 + 7
        // * 256 = 1811, a failed check 19 + 1 * 256 = 275; both are constraint failures, so the
        // extended part must be looked at.
        QTest::newRow("a trigger's abort") << "1811" << true;
        QTest::newRow("a plain error") << "1" << false;
        QTest::newRow("a check") << "275" << false;
    }
    void theClosedDayIsATriggersAbort()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("SQLite's result codes; the server's are sorted by SQLSTATE");
        QFETCH(QString, code);
        QFETCH(bool, closed);
        const QSqlError error(QStringLiteral("Unable to fetch row"), dayClosedMessage(), QSqlError::StatementError,
                              code);
        QCOMPARE(sqlFailureText(error) == dayClosedMessage(), closed);
        // noteSqlError() replaces the error that failureMessage() reads, so the earlier one is
        // kept here and put back at the end.
        const QSqlError before = lastSqlError();
        noteSqlError(error);
        QCOMPARE(failureMessage(QStringLiteral("别的原因")) == dayClosedMessage(), closed);
        noteSqlError(before);
    }

    void digestsAndClock()
    {
        QCOMPARE(sha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(sha256(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // The clock moves on, so only the shape of the time stamp is checked.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(nowStr())
                    .hasMatch());
        QCOMPARE(dayStr(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    void configStore()
    {
        QCOMPARE(cfg(QStringLiteral("never_written"), QStringLiteral("d")), QStringLiteral("d"));
        setCfg(QStringLiteral("k"), QStringLiteral("one"));
        // The quote and the %1 would spoil a statement that pasted the value in unquoted or filled
        // in its placeholders in more than one pass.
        setCfg(QStringLiteral("k"), QStringLiteral("it's %1 two"));
        QCOMPARE(cfg(QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("it's %1 two"));
        // Writing a key again replaces its value; a second row for it would leave open which of
        // them cfg() returns.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_config WHERE f_key='k'")), 1);
        // Empty text is a stored value and hides the fallback, while the NULL written below counts
        // as not set.
        setCfg(QStringLiteral("k"), QString());
        QCOMPARE(cfg(QStringLiteral("k"), QStringLiteral("d")), QString());
        execSql(QStringLiteral("INSERT INTO sys_config VALUES('nul', NULL)"));
        QCOMPARE(cfg(QStringLiteral("nul"), QStringLiteral("d")), QStringLiteral("d"));
    }

    void operationLog()
    {
        // The log is shared with the other tests, so it is emptied before exactly three rows are
        // expected.
        execSql(QStringLiteral("DELETE FROM sys_logs"));
        // With nobody logged in the entry is still written, under the names admin and 管理员.
        CUR_USER() = QJsonObject();
        logAct(QStringLiteral("新增记录"), QStringLiteral("detail %1 %2 '%' :id"));
        testutil::loginAs(5, QStringLiteral("u"), QStringLiteral("王小明"), QStringLiteral("收银员"));
        logAct(QStringLiteral("删除记录"));
        // A numeric name and a null role are not JSON strings, so both are treated as missing and
        // the third entry gets the same names as the first.
        CUR_USER() = QJsonObject{{QStringLiteral("name"), 3}, {QStringLiteral("role"), QJsonValue::Null}};
        logAct(QStringLiteral("x"), QStringLiteral("y"));
        const QList<QJsonObject> rows =
            queryRows(QStringLiteral("SELECT f_time,f_user,f_role,f_action,f_detail FROM sys_logs ORDER BY id"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value(QStringLiteral("f_user")).toString(), QStringLiteral("admin"));
        QCOMPARE(rows[0].value(QStringLiteral("f_role")).toString(), QStringLiteral("管理员"));
        QCOMPARE(rows[0].value(QStringLiteral("f_detail")).toString(), QStringLiteral("detail %1 %2 '%' :id"));
        // The log takes the person's name, not the login name "u".
        QCOMPARE(rows[1].value(QStringLiteral("f_user")).toString(), QStringLiteral("王小明"));
        QCOMPARE(rows[1].value(QStringLiteral("f_role")).toString(), QStringLiteral("收银员"));
        QCOMPARE(rows[1].value(QStringLiteral("f_detail")).toString(), QString());
        QCOMPARE(rows[2].value(QStringLiteral("f_user")).toString(), QStringLiteral("admin"));
        QCOMPARE(rows[2].value(QStringLiteral("f_role")).toString(), QStringLiteral("管理员"));
        QVERIFY(rows[0].value(QStringLiteral("f_time")).toString().startsWith(dayStr()));
        CUR_USER() = QJsonObject();
    }
};

QTEST_MAIN(TestSql)
#include "test_sql.moc"
