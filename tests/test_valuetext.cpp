// Reading typed and stored texts as numbers, dates and times.
#include "engine/base/valuetext.h"

#include <QTest>

// The _data slots list the texts with their expected results, and QTEST compares each result with
// the column of that name in the current row.
class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void numberInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        // "start" marks a text that is no number yet but can become one by typing on, such as "-".
        // A finished number is not a start, so no row has both set.
        QTest::addColumn<bool>("start");
        QTest::newRow("whole") << QStringLiteral("1200") << true << false;
        QTest::newRow("two decimals") << QStringLiteral("-12.05") << true << false;
        QTest::newRow("point at end") << QStringLiteral("12.") << true << false;
        QTest::newRow("leading point") << QStringLiteral("+.5") << true << false;
        // The limit itself is allowed, on both sides of zero; one hundredth more is refused.
        QTest::newRow("limit") << QStringLiteral("1000000000000") << true << false;
        QTest::newRow("negative limit") << QStringLiteral("-1000000000000.00") << true << false;
        QTest::newRow("over the limit") << QStringLiteral("1000000000000.01") << false << false;
        // A third decimal is refused, not rounded away.
        QTest::newRow("three decimals") << QStringLiteral("1.005") << false << false;
        QTest::newRow("group separator") << QStringLiteral("1,200") << false << false;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << false;
        // Blanks are not trimmed, so the caller has to pass the text without them.
        QTest::newRow("blank around") << QStringLiteral(" 7") << false << false;
        QTest::newRow("empty") << QString() << false << true;
        QTest::newRow("sign") << QStringLiteral("-") << false << true;
        QTest::newRow("sign and point") << QStringLiteral("-.") << false << true;
        QTest::newRow("two signs") << QStringLiteral("--") << false << false;
    }
    void numberInput()
    {
        QFETCH(QString, text);
        QTEST(isNumberInput(text), "number");
        QTEST(isNumberInputStart(text), "start");
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("iso") << QStringLiteral("2024-05-01") << QDate(2024, 5, 1);
        QTest::newRow("short iso") << QStringLiteral("2024-5-1") << QDate(2024, 5, 1);
        QTest::newRow("slashes") << QStringLiteral("2024/5/1") << QDate(2024, 5, 1);
        QTest::newRow("dots") << QStringLiteral("2024.05.01") << QDate(2024, 5, 1);
        QTest::newRow("compact") << QStringLiteral("20240501") << QDate(2024, 5, 1);
        // Both separators must be the same, although each is accepted on its own.
        QTest::newRow("mixed separators") << QStringLiteral("2024-05/01") << QDate();
        // 2024 is a leap year, yet February still ends on the 29th. The text is refused and not
        // carried over into March.
        QTest::newRow("no such day") << QStringLiteral("2024/2/30") << QDate();
        QTest::newRow("words") << QStringLiteral("五月一日") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QTEST(readDate(text), "date");
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("HH:mm") << QStringLiteral("09:30") << QTime(9, 30);
        QTest::newRow("H:mm") << QStringLiteral("9:30") << QTime(9, 30);
        QTest::newRow("seconds") << QStringLiteral("21:05:40") << QTime(21, 5, 40);
        // Hour 24 is refused; it is not read as midnight of the next day.
        QTest::newRow("hour 24") << QStringLiteral("24:00") << QTime();
        // The hour may have one digit but the minute needs two, so 9:3 is not guessed to be 9:03
        // or 9:30.
        QTest::newRow("one minute digit") << QStringLiteral("9:3") << QTime();
    }
    void times()
    {
        QFETCH(QString, text);
        QTEST(readTime(text), "time");
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        // The expected moments are built from this date in local time, which is what QDateTime
        // uses when no zone is given.
        const QDate may1(2024, 5, 1);
        QTest::newRow("stored form") << QStringLiteral("2024-05-01 09:30:15") << QDateTime(may1, QTime(9, 30, 15));
        // Seconds that are left out count as zero.
        QTest::newRow("minutes") << QStringLiteral("2024-05-01 09:30") << QDateTime(may1, QTime(9, 30));
        QTest::newRow("slashes") << QStringLiteral("2024/5/1 9:30") << QDateTime(may1, QTime(9, 30));
        QTest::newRow("T") << QStringLiteral("2024-05-01T09:30:00") << QDateTime(may1, QTime(9, 30));
        // A date alone gives no moment; it is not filled up with midnight.
        QTest::newRow("date only") << QStringLiteral("2024-05-01") << QDateTime();
        // An impossible hour makes the whole text invalid, even though its date part is good.
        QTest::newRow("bad time") << QStringLiteral("2024-05-01 25:00") << QDateTime();
    }
    void dateTimes()
    {
        QFETCH(QString, text);
        QTEST(readDateTime(text), "moment");
    }
};

QTEST_MAIN(TestValueText)
#include "test_valuetext.moc"
