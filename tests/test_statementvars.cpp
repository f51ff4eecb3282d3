// Statement variables: built-ins, context members, and one-pass substitution.
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

using Values = QList<QPair<QString, QString>>;

// Checks how names such as :today or :p_amt in a statement are replaced by SQL literals. Most
// cases give bindVars a statement, with or without a context object, and compare the resulting
// text. Two tests also run the result in the database, one of them through statementValues and
// substituteNames, so that the quoting and bracketing are judged by SQLite itself. The schema and
// database are set up once and shared, while the login is renewed before each case because some
// tests replace it.
class TestStatementVars : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        // The quote in the shop's name is deliberate: the "shop quoted" row needs it to see the
        // quote doubled.
        testutil::useSchema("{\"app\":{\"shop\":\"A'B店\"}}");
        testutil::openDatabase(dir);
    }
    void init()
    {
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    void builtins_data()
    {
        const QDate d = QDate::currentDate();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << ":today" << q(d.toString(QStringLiteral("yyyy-MM-dd")));
        // :month is the start of :month_start. Were the shorter name replaced first, the text
        // would end up as a quoted month followed by a stray _start.
        QTest::newRow("month_start before month") << ":month_start|:month"
                                                  << q(d.toString(QStringLiteral("yyyy-MM")) + QStringLiteral("-01")) +
                                                         QStringLiteral("|") + q(d.toString(QStringLiteral("yyyy-MM")));
        QTest::newRow("year_start") << ":year_start"
                                    << q(d.toString(QStringLiteral("yyyy")) + QStringLiteral("-01-01"));
        // The value is the name shown for the user, not the login name admin.
        QTest::newRow("user") << "f=:user" << QStringLiteral("f='系统管理员'");
        QTest::newRow("shop quoted") << ":shop" << QStringLiteral("'A''B店'");
        // Without a context the id is a bare 0, so the statement stays valid SQL.
        QTest::newRow("id without context") << "id=:id" << QStringLiteral("id=0");
        // :to must stay as it is, although :today begins with the same letters.
        QTest::newRow("to stays") << "x<=:to AND y>=:from" << QStringLiteral("x<=:to AND y>=:from");
        // A name with no value is left in the text, not replaced by an empty string or NULL.
        QTest::newRow("unknown stays") << ":nothing :p_x" << QStringLiteral(":nothing :p_x");
        // Quotes in the statement are not looked at. The value brings its own pair, so ':today'
        // ends up with two quotes on each side.
        QTest::newRow("inside quotes too")
            << "':today'" << QStringLiteral("'") + q(d.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral("'");
        // A name also matches at the start of a longer word: :todays becomes the quoted date
        // followed by s.
        QTest::newRow("prefix of longer word")
            << ":todays" << q(d.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral("s");
        QTest::newRow("case sensitive") << ":TODAY" << QStringLiteral(":TODAY");
    }
    void builtins()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(bindVars(sql), expected);
    }

    void now()
    {
        const QString bound = bindVars(QStringLiteral(":now"));
        // 21 is the 19 characters of a date and time to the second plus the two quotes around
        // them.
        QCOMPARE(bound.size(), 21);
        QVERIFY(bound.startsWith(QStringLiteral("'") + dayStr()));
    }

    void noUserMeansAdmin()
    {
        // Clears the logged-in user in place; init logs the administrator in again before the next
        // test.
        CUR_USER() = QJsonObject();
        QCOMPARE(bindVars(QStringLiteral(":user")), QStringLiteral("'admin'"));
    }

    void context_data()
    {
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The type in the context decides the form: the number 7 goes in bare, the text 100 goes
        // in quoted.
        QTest::newRow("action example") << QJsonObject{{QStringLiteral("id"), 7},
                                                       {QStringLiteral("p_amt"), QStringLiteral("100")}}
                                        << "SET f_balance=f_balance+:p_amt WHERE id=:id"
                                        << "SET f_balance=f_balance+'100' WHERE id=7";
        QTest::newRow("quote doubled") << QJsonObject{{QStringLiteral("p_name"), QStringLiteral("O'Neil")}}
                                       << "f=:p_name"
                                       << "f='O''Neil'";
        QTest::newRow("number") << QJsonObject{{QStringLiteral("p_n"), 2.5}} << ":p_n"
                                << "2.5";
        // Every digit: an id or amount cut to six figures would name another row or another sum.
        QTest::newRow("big number") << QJsonObject{{QStringLiteral("p_n"), 7654321}} << ":p_n"
                                    << "7654321";
        QTest::newRow("amount with cents") << QJsonObject{{QStringLiteral("p_n"), 12345.67}} << ":p_n"
                                           << "12345.67";
        // Neither gets quotes or becomes NULL: true gives 0 here, just as null does.
        QTest::newRow("bool and null") << QJsonObject{{QStringLiteral("p_b"), true},
                                                      {QStringLiteral("p_z"), QJsonValue()}}
                                       << ":p_b :p_z"
                                       << "0 0";
        // The id goes in as a whole number whatever type it came as, so the text 12 loses its
        // quotes.
        QTest::newRow("id as text") << QJsonObject{{QStringLiteral("id"), QStringLiteral("12")}} << ":id"
                                    << "12";
        // Cut, not rounded, which would give 10.
        QTest::newRow("id fraction truncated") << QJsonObject{{QStringLiteral("id"), 9.8}} << ":id"
                                               << "9";
        // Held at 2147483647, the largest 32-bit value, and not wrapped round to some other id.
        QTest::newRow("id beyond 32 bits held at the top") << QJsonObject{{QStringLiteral("id"), 1e12}} << ":id"
                                                           << "2147483647";
        QTest::newRow("id far below held at the bottom")
            << QJsonObject{{QStringLiteral("id"), QStringLiteral("-99999999999")}} << ":id"
            << "(-2147483648)";
        // p_a is the start of p_amt. If it were matched first, :p_amt would come out as 'A'mt.
        QTest::newRow("longer name wins")
            << QJsonObject{{QStringLiteral("p_a"), QStringLiteral("A")}, {QStringLiteral("p_amt"), QStringLiteral("5")}}
            << ":p_a,:p_amt"
            << "'A','5'";
        // A typed value holding another variable's name is never read again.
        QTest::newRow("value not rescanned") << QJsonObject{{QStringLiteral("p_a"), QStringLiteral(":p_b")},
                                                            {QStringLiteral("p_b"), QStringLiteral("') OR 1=1 --")}}
                                             << "f=:p_a AND g=:p_b"
                                             << "f=':p_b' AND g=''') OR 1=1 --'";
        QTest::newRow("value holding a built-in")
            << QJsonObject{{QStringLiteral("p_a"), QStringLiteral(":today :id")}} << ":p_a"
            << "':today :id'";
        // Without the brackets this would read f--5, and SQL takes -- as the start of a comment.
        QTest::newRow("negative number bracketed") << QJsonObject{{QStringLiteral("p_n"), -5}} << "f-:p_n"
                                                   << "f-(-5)";
        // Both the value and the statement hold %1. Filling the text in with QString::arg would
        // replace these marks, so they must come through untouched.
        QTest::newRow("percent signs") << QJsonObject{{QStringLiteral("p_a"), QStringLiteral("%1%2")}} << ":p_a %1"
                                       << "'%1%2' %1";
    }
    void context()
    {
        QFETCH(QJsonObject, context);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(bindVars(sql, context), expected);
    }

    void userValueNotRescanned()
    {
        // The user's name itself holds two built-in names, which must stay as typed.
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral(":shop :today"), QStringLiteral("管理员"));
        QCOMPARE(bindVars(QStringLiteral(":user")), QStringLiteral("':shop :today'"));
    }

    // After a minus sign a bare negative number makes "--", which comments out the rest of the line.
    void negativeNumberAfterMinusSign_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");
        // 10-(-5)+1 is 16. Unbracketed, everything after 10 would be a comment and the answer
        // would be 10.
        QTest::newRow("context number") << "SELECT 10-:n+1" << QJsonObject{{QStringLiteral("n"), -5}} << Values()
                                        << "16";
        QTest::newRow("id") << "SELECT 10-:id+1" << QJsonObject{{QStringLiteral("id"), -3}} << Values() << "14";
        // 10-(-2.5)*2 is 15: a value handed in by the caller as text gets its brackets too.
        QTest::newRow("caller's value") << "SELECT 10-:v*2" << QJsonObject()
                                        << Values{{QStringLiteral(":v"), QStringLiteral("-2.5")}} << "15";
        QTest::newRow("positive stays bare")
            << "SELECT 10-:v*2" << QJsonObject() << Values{{QStringLiteral(":v"), QStringLiteral("2.5")}} << "5";
    }
    void negativeNumberAfterMinusSign()
    {
        QFETCH(QString, sql);
        QFETCH(QJsonObject, context);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        // The caller's pairs are added to those taken from the context. Their names carry the
        // colon, as in :v, while context members are named without it.
        QCOMPARE(scalar(substituteNames(sql, statementValues(sql, context) + values)), expected);
    }

    void boundStatementRuns()
    {
        execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT)"));
        execSql(QStringLiteral("INSERT INTO t(id, v) VALUES(3, 'old')"));
        // The doubled quote must be read back by SQLite as a single one, so the row holds it's and
        // not it''s.
        const QString sql =
            bindVars(QStringLiteral("UPDATE t SET v=:p_v WHERE id=:id"),
                     QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("p_v"), QStringLiteral("it's")}});
        QVERIFY(execSql(sql));
        QCOMPARE(scalar(QStringLiteral("SELECT v FROM t WHERE id=3")), QStringLiteral("it's"));
    }
};

QTEST_MAIN(TestStatementVars)
#include "test_statementvars.moc"
