// Automatic codes: daily sequence, gaps, other days, width overflow.
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>

// Checks autoCode against a one-module schema whose four fields hold a numbered daily pattern, a
// pattern with split date parts, no pattern, and a pattern without a number. initTestCase loads
// the schema, opens the database and keeps the module, its first field and today's date for the
// tests that follow. init empties m_staff before each test, so the expected code depends only on
// rows that test stores. Codes are stored by plain SQL, then autoCode is asked for the next one.
class TestAutoCode : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QJsonObject module;
    QJsonObject field;
    QString day;

    void store(const QString &code)
    {
        // A failed QVERIFY leaves only this helper; the calling test goes on with the failure
        // recorded.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_staff(f_job_no) VALUES(%1)").arg(q(code))));
    }

private slots:
    void initTestCase()
    {
        testutil::useSchema(R"({"modules":[{"id":"staff","fields":[
            {"k":"job_no","uniq":1,"auto":"YG{YYYYMMDD}{N4}"},
            {"k":"other","auto":"X{YYYY}-{MM}-{DD}/{N2}"},
            {"k":"plain"},
            {"k":"fixed","auto":"FIX{YYYYMMDD}"}]}]})");
        testutil::openDatabase(dir);
        module = modules().first().toObject();
        field = fields(module).at(0).toObject();
        day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    }
    void init() { execSql(QStringLiteral("DELETE FROM m_staff")); }

    void firstOfTheDay()
    {
        QCOMPARE(autoCode(module, field), QStringLiteral("YG%1%2").arg(day, QStringLiteral("0001")));
    }

    void stepsOverTakenNumbers()
    {
        store(QStringLiteral("YG") + day + QStringLiteral("0001"));
        store(QStringLiteral("YG") + day + QStringLiteral("0002"));
        QCOMPARE(autoCode(module, field), QStringLiteral("YG") + day + QStringLiteral("0003"));
        // With 0001 gone a single row is left. Counting rows would give 0002 and filling the gap
        // 0001; 0003 shows that the highest number decides.
        execSql(QStringLiteral("DELETE FROM m_staff WHERE f_job_no LIKE '%0001'"));
        QCOMPARE(autoCode(module, field), QStringLiteral("YG") + day + QStringLiteral("0003"));
    }

    void otherDaysDoNotCount()
    {
        store(QStringLiteral("YG199901010001"));
        store(QStringLiteral("YG199901010002"));
        QCOMPARE(autoCode(module, field), QStringLiteral("YG") + day + QStringLiteral("0001"));
    }

    void widthOverflow()
    {
        // One transaction spares a separate commit for each of the 10,000 inserts.
        QVERIFY(DB().transaction());
        // The width 4 is a minimum, so 10000 takes five digits. As text 9999 sorts above 10000, so
        // a text maximum would offer 10000 again instead of 10001.
        for (int n = 1; n <= 10000; ++n)
            store(QStringLiteral("YG%1%2").arg(day).arg(n, 4, 10, QLatin1Char('0')));
        QVERIFY(DB().commit());
        QCOMPARE(autoCode(module, field), QStringLiteral("YG") + day + QStringLiteral("10001"));
    }

    void tokens()
    {
        const QJsonObject other = fields(module).at(1).toObject();
        const QDate d = QDate::currentDate();
        QCOMPARE(autoCode(module, other), QStringLiteral("X%1-%2-%3/01")
                                              .arg(d.toString(QStringLiteral("yyyy")), d.toString(QStringLiteral("MM")),
                                                   d.toString(QStringLiteral("dd"))));
    }

    void emptyPatternRunsNothing()
    {
        testutil::WarningCatcher catcher;
        QCOMPARE(autoCode(module, fields(module).at(2).toObject()), QString());
        QCOMPARE(autoCode(QJsonObject(), QJsonObject()), QString());
        QCOMPARE(catcher.sqlErrors(), 0);
    }

    void patternWithoutNumber()
    {
        const QJsonObject fixed = fields(module).at(3).toObject();
        QCOMPARE(autoCode(module, fixed), QStringLiteral("FIX") + day);
    }

    void quoteInValueDoesNotBreakTheCount()
    {
        // A code column that holds odd texts is only compared, never executed.
        store(QStringLiteral("YG") + day + QStringLiteral("0001'; DROP TABLE m_staff; --"));
        QCOMPARE(autoCode(module, field), QStringLiteral("YG") + day + QStringLiteral("0002"));
        // One remaining row proves that the table survived and the odd text was stored as data.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_staff")), 1);
    }
};

QTEST_MAIN(TestAutoCode)
#include "test_autocode.moc"
