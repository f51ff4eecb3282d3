// The day-end sheet's own figures from real bills: stored value sold against consumed, voids and refunds with
// their reasons, what is on account, each handover's difference, clocks and commission per technician; and the
// open work the day close asks about first.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/memberbalance.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/dayreport.h"
#include "engine/desk/receipt.h"

using namespace billtest;

namespace {

PayInput checkout(int bill, const QList<Payment> &parts)
{
    PayInput in;
    in.billId = bill;
    in.payments = parts;
    return in;
}

// Opens a bill for the lines and pays it in one go. Returns the bill's id, or 0 when the payment
// is refused, so a caller can pass the result straight to QVERIFY; the bill opened here is not
// removed in that case.
int paidBill(const QList<LineInput> &lines, const QList<Payment> &parts)
{
    const int bill = openBill(visit(lines)).id;
    return payBill(checkout(bill, parts)).outcome.ok() ? bill : 0;
}

// Flattens a receipt to one string. Each laid-out line has its runs of blanks squeezed to one, so
// a search such as "2 钟 90 分钟" does not depend on column padding, and the newline between lines
// keeps a match from spanning two of them.
QString sheetText(const Receipt &r)
{
    QStringList out;
    for (const ReceiptLine &l : layoutReceipt(r, receiptColumns(80)))
        out.append(l.text.simplified());
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestDayEndSheet : public QObject
{
    Q_OBJECT
private slots:
    // The date must agree with the '2026-03-09' written into the SQL rows and with the date the
    // figures are asked for; bills opened by a test take their day from the clock.
    void init() { setNowForTests(QDateTime(QDate(2026, 3, 9), QTime(20, 0))); }
    void cleanup() { setNowForTests(QDateTime()); }

    void figuresFollowTheDaysBills()
    {
        Shop shop;
        const int member = memberId();
        // Comes before the balance payment of 128, which draws on it. The two figures stay apart:
        // 300 sold and 128 used, not a net 172.
        QVERIFY(topUpBalance(member, 300, QStringLiteral("微信")).ok());
        QVERIFY(paidBill({service(QStringLiteral("足疗"), QStringLiteral("王芳"))},
                         {Payment{QStringLiteral("会员卡余额"), 128, 0}}));
        // The id is kept because the refund below needs a bill that has already been paid.
        const int refunded = paidBill({service(QStringLiteral("推拿"), QStringLiteral("李静"))},
                                      {Payment{QStringLiteral("现金"), 198, 0}});
        QVERIFY(refunded);
        QVERIFY(refundBill(refunded, QStringLiteral("顾客不满意")).ok());
        const int voided = openBill(visit({product(QStringLiteral("花茶"))})).id;
        QVERIFY(voidBill(voided, QStringLiteral("开错单")).ok());
        // On account with a part paid: only the rest is outstanding.
        const int onAccount = openBill(visit({product(QStringLiteral("精油"), 2)})).id;
        QVERIFY(payBill(checkout(onAccount,
                                 {Payment{QStringLiteral("现金"), 36, 0}, Payment{QStringLiteral("挂账"), 100, 0}}))
                    .outcome.ok());
        // Yesterday's clocks and commission are not the day's.
        QVERIFY(
            execSql(QStringLiteral("INSERT INTO m_clock_log(f_tech,f_room,f_state,f_minutes,f_date) "
                                   "VALUES('王芳','A01','已下钟',60,'2026-03-09'),"
                                   "('王芳','A02','已下钟',30,'2026-03-09'),('李静','A01','已下钟',90,'2026-03-08'),"
                                   "('李静','A01','已作废',0,'2026-03-09')")));
        // 王芳 has 40 + 12.5 = 52.5 on the day. 李静 has only a negative row on it, and her 99 belongs
        // to the day before.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_commission) VALUES('2026-03-09','王芳',"
                                       "40),('2026-03-09','王芳',12.5),('2026-03-09','李静',-30),('2026-03-08','李静',"
                                       "99)")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO sys_handover(f_from,f_to,f_user,f_diff) VALUES('2026-03-09 "
                                       "09:00:00','2026-03-09 15:00:00','许梦瑶',-5),('2026-03-08 15:00:00',"
                                       "'2026-03-08 23:00:00','许梦瑶',7)")));

        const DayFigures f = dayFigures(QDate(2026, 3, 9));
        QCOMPARE(f.storedSold, 300.0);
        QCOMPARE(f.storedUsed, 128.0);
        // Refunds and voids share one list, told apart by their action, and are expected in the
        // order they were made above: the refund first, then the void.
        QCOMPARE(f.voids.size(), 2);
        QCOMPARE(f.voids.at(0).action, QStringLiteral("单据退款"));
        QCOMPARE(f.voids.at(0).reason, QStringLiteral("顾客不满意"));
        QCOMPARE(f.voids.at(1).action, QStringLiteral("单据作废"));
        QCOMPARE(f.voids.at(1).reason, QStringLiteral("开错单"));
        QCOMPARE(f.onAccount, 1);
        // The bill was settled with 36 in cash and 100 on account, so 100 is due rather than 136.
        QCOMPARE(f.onAccountDue, 100.0);
        // Two handovers were inserted; the one with difference 7 lies wholly on the day before and
        // must not appear.
        QCOMPARE(f.shifts.size(), 1);
        QCOMPARE(f.shifts.first().difference, -5.0);
        QCOMPARE(f.shifts.first().from, QStringLiteral("09:00"));
        QCOMPARE(f.techs.size(), 2);
        QCOMPARE(f.techs.at(0).name, QStringLiteral("王芳"));
        // Clocks of 60 and 30 minutes give 2 clocks and 90 minutes.
        QCOMPARE(f.techs.at(0).clocks, 2);
        QCOMPARE(f.techs.at(0).minutes, 90);
        QCOMPARE(f.techs.at(0).commission, 52.5);
        // 李静's only clock on the day is voided and her 90-minute one is yesterday's, so she counts
        // none. She is still listed, because of her commission row.
        QCOMPARE(f.techs.at(1).clocks, 0);
        QCOMPARE(f.techs.at(1).commission, 0.0);
        // The negative row is held apart from the earned commission, which stays 0 instead of
        // becoming -30.
        QCOMPARE(f.techs.at(1).reversed, -30.0);

        // The one sheet carries every section, the reasons and the figures.
        const QString text = sheetText(dayEndSheet(QDate(2026, 3, 9)));
        for (const QString &part :
             {QStringLiteral("储值售出"), QStringLiteral("¥300.00"), QStringLiteral("储值消费"),
              QStringLiteral("¥128.00"), QStringLiteral("原因：顾客不满意"), QStringLiteral("原因：开错单"),
              QStringLiteral("挂账未收"), QStringLiteral("¥100.00"), QStringLiteral("许梦瑶"), QStringLiteral("¥-5.00"),
              QStringLiteral("2 钟 90 分钟"), QStringLiteral("¥52.50")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" missing in\n") + text));
        // 99 is yesterday's commission, the amount that would show if the sheet ignored the date.
        QVERIFY(!text.contains(QStringLiteral("¥99.00")));
    }

    void openWork_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing open") << "" << QStringList();
        QTest::newRow("running clock") << "clock" << QStringList{QStringLiteral("仍在服务的包间 1 间：A01")};
        // The expected text stops at the colon because the bill's number follows it and is not
        // fixed by the test; openWork therefore compares beginnings only.
        QTest::newRow("unpaid bill") << "unpaid" << QStringList{QStringLiteral("未结账的单据 1 单：")};
        QTest::newRow("paid and on account") << "paid" << QStringList();
        QTest::newRow("clock ended") << "ended" << QStringList();
    }
    void openWork()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, expected);
        Shop shop;
        const int bill = openBill(visit({product(QStringLiteral("花茶"))})).id;
        QVERIFY(bill > 0);
        if (setup == QStringLiteral("clock") || setup == QStringLiteral("ended"))
            QVERIFY(execSql(
                QStringLiteral("INSERT INTO m_clock_log(f_room,f_tech,f_state,f_start_at,f_date) VALUES("
                               "'A01','王芳',%1,'2026-03-09 19:00:00','2026-03-09')")
                    .arg(q(setup == QStringLiteral("clock") ? QStringLiteral("进行中") : QStringLiteral("已下钟")))));
        // Every row starts with an open bill, so all but "unpaid" must settle it here, or it would
        // be reported beside the clock the row is about.
        if (setup != QStringLiteral("unpaid")) {
            // On account counts as settled for the day close, although the money is still owed.
            const QString payType = setup == QStringLiteral("paid") ? QStringLiteral("挂账") : QStringLiteral("现金");
            QVERIFY(payBill(checkout(bill, {Payment{payType, 30, 0}})).outcome.ok());
        }
        const QStringList open = dayCloseOpenWork(QDate(2026, 3, 9));
        // A mismatch ends the test here, which keeps expected.at(i) within range in the loop
        // below.
        QCOMPARE(open.size(), expected.size());
        for (int i = 0; i < open.size(); ++i)
            QVERIFY2(open.at(i).startsWith(expected.at(i)), qPrintable(open.at(i)));
        // Another day's unpaid bill is not this day's.
        QVERIFY(dayCloseOpenWork(QDate(2026, 3, 10)).size() <= (setup == QStringLiteral("clock") ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(TestDayEndSheet)
#include "test_dayendsheet.moc"
