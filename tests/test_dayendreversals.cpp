// What the day-end sheet makes of a bill paid from a member's card and voided or refunded: the money given back
// to the card is a line of its own on the day it is given back, whichever day the bill was, never negative
// consumption; the commission taken back (dated with what it takes back) is its technician's own line.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/dayreport.h"
#include "engine/desk/receipt.h"

using namespace billtest;

namespace {

const QDate kServed(2026, 3, 8);
const QDate kReversed(2026, 3, 9);

QString sheetText(const QDate &day)
{
    QStringList out;
    for (const ReceiptLine &l : layoutReceipt(dayEndSheet(day), receiptColumns(80)))
        out.append(l.text.simplified());
    // An item's figures may be laid out under its name: one line of words per sheet.
    return out.join(QLatin1Char(' '));
}

// A card-paid 推拿 (¥198) served by 李静, earning 10 % commission, on the served day.
int servedBill()
{
    execBound(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_status) VALUES(?,?,?,?)"),
              {QStringLiteral("服务提成"), QStringLiteral("项目服务提成"), 10, QStringLiteral("启用")});
    const int bill = openBill(visit({service(QStringLiteral("推拿"), QStringLiteral("李静"))})).id;
    PayInput pay;
    pay.billId = bill;
    pay.payments = {Payment{QStringLiteral("会员卡余额"), 198, 0}};
    return payBill(pay).outcome.ok() ? bill : 0;
}

} // namespace

class TestDayEndReversals : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setNowForTests(QDateTime()); }

    void reversalOfAnEarlierBill_data()
    {
        QTest::addColumn<bool>("refund");
        QTest::newRow("refunded") << true;
        QTest::newRow("voided") << false;
    }
    void reversalOfAnEarlierBill()
    {
        QFETCH(bool, refund);
        setNowForTests(QDateTime(kServed, QTime(15, 0)));
        Shop shop;
        const int bill = servedBill();
        QVERIFY(bill > 0);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_commission>0")) == 1);
        setNowForTests(QDateTime(kReversed, QTime(11, 0)));
        QVERIFY(refund ? refundBill(bill, QStringLiteral("顾客投诉")).ok()
                       : voidBill(bill, QStringLiteral("收错卡")).ok());

        const QString text = sheetText(kReversed);
        QVERIFY2(!text.contains(QStringLiteral("¥-198.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("储值消费 0 笔 ¥0.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("储值退回 1 笔 ¥198.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("售出减消费 ¥198.00")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("李静")), qPrintable(text));
        const DayFigures f = dayFigures(kReversed);
        QCOMPARE(f.storedUsed, 0.0);
        QCOMPARE(f.storedUsedLines, 0);
        QCOMPARE(f.storedBack, 198.0);
        QCOMPARE(f.storedBackLines, 1);
        QVERIFY(f.techs.isEmpty());

        // The served day keeps what was taken; the commission taken back is a reversal beside what was earned.
        const QString served = sheetText(kServed);
        QVERIFY2(served.contains(QStringLiteral("储值消费 1 笔 ¥198.00")), qPrintable(served));
        QVERIFY2(!served.contains(QStringLiteral("储值退回")), qPrintable(served));
        QVERIFY2(served.contains(QStringLiteral("李静 0 钟 0 分钟 ¥19.80")), qPrintable(served));
        QVERIFY2(served.contains(QStringLiteral("李静 提成冲回 ¥-19.80")), qPrintable(served));
        const DayFigures s = dayFigures(kServed);
        QCOMPARE(s.storedUsed, 198.0);
        QCOMPARE(s.storedBack, 0.0);
        QCOMPARE(s.techs.size(), 1);
        QCOMPARE(s.techs.first().commission, 19.8);
        QCOMPARE(s.techs.first().reversed, -19.8);
    }

    void reversalOfTheSameDay()
    {
        setNowForTests(QDateTime(kReversed, QTime(10, 0)));
        Shop shop;
        const int bill = servedBill();
        QVERIFY(bill > 0);
        QVERIFY(refundBill(bill, QStringLiteral("顾客投诉")).ok());
        const QString text = sheetText(kReversed);
        QVERIFY2(text.contains(QStringLiteral("储值消费 1 笔 ¥198.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("储值退回 1 笔 ¥198.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("售出减消费 ¥0.00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("李静 0 钟 0 分钟 ¥19.80")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("李静 提成冲回 ¥-19.80")), qPrintable(text));
        // A reversal with nothing earned the same day reads as a reversal alone.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_commission) VALUES('2026-03-09','王芳',"
                                       "-30)")));
        const QString alone = sheetText(kReversed);
        QVERIFY2(alone.contains(QStringLiteral("王芳 提成冲回 ¥-30.00")), qPrintable(alone));
        QVERIFY2(!alone.contains(QStringLiteral("王芳 0 钟")), qPrintable(alone));
    }
};

QTEST_GUILESS_MAIN(TestDayEndReversals)
#include "test_dayendreversals.moc"
