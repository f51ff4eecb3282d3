// Handover and day close at shop scale: a year of orders and cash-flow lines (by default 1,000,000 of
// each), then the takings of one shift, of one day and closing that day, each timed; and the cost the
// day lock adds to saving a record. Run by hand: bench_settle [rows]
#include "bench/benchutil.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/handover.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 here: the loop below then writes nothing and the timings
    // run on empty tables.
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    // The folder and the database in it are deleted when `dir` goes out of scope, so it has to
    // live until the last timing is done.
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    const QStringList pays{QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"),
                           QStringLiteral("银行卡")};
    const QDateTime first(QDate(2024, 1, 1), QTime(9, 0));
    const double fill = benchutil::timed([&] {
        // One transaction around the whole loop; without it each INSERT would commit on its own
        // and the fill would mostly measure commits.
        DB().transaction();
        for (int i = 0; i < rows; ++i) {
            // Spread over a year, 9:00 to 23:00.
            const QDateTime at = first.addDays(i % 365).addSecs((i / 365) % (14 * 3600));
            // The statements below place their values without quotes, so every text has to come
            // out of q() already quoted. For i = 366 the day is 366 % 365 = 1 and the second 366 /
            // 365 = 1, which gives 2024-01-02 09:00:01.
            const QString stamp = q(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            const QString day = q(at.date().toString(QStringLiteral("yyyy-MM-dd")));
            const QString no = q(QStringLiteral("B%1").arg(i));
            const QString pay = q(pays.at(i % pays.size()));
            // Every fiftieth order is voided, yet its cash-flow line is written like the others;
            // the two rows share the number B<i>.
            const QString status = q(i % 50 == 0 ? QStringLiteral("已作废") : QStringLiteral("已结账"));
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_pay_type,f_status,"
                                   "f_service,sys_ctime,sys_utime) VALUES(%1,%2,'客',98,%3,%4,'足疗',%5,%5)")
                        .arg(no, day, pay, status, stamp));
            execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                   "sys_ctime,sys_utime) VALUES(%1,'收入','营业收款',98,%2,%3,%4,%4)")
                        .arg(day, pay, no, stamp));
        }
        DB().commit();
    });
    out << rows << " orders and cash-flow lines written in " << qRound(fill) << " ms\n";
    // This is 152 days after the first date, so it holds the rows with i % 365 = 152: 2740 of them
    // for 1,000,000 rows.
    const QDate day(2024, 6, 1);
    Takings shift;
    const double shiftMs =
        benchutil::timed([&] { shift = computeTakings(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(17, 0))); });
    out << "takings of one shift (" << shift.orders << " orders, total " << shift.total << "): " << shiftMs << " ms\n";
    Takings whole;
    const double dayMs = benchutil::timed(
        [&] { whole = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))); });
    out << "takings of one day (" << whole.orders << " orders): " << dayMs << " ms\n";
    QString error;
    // Closing comes after both takings so that they are measured on a day still open. A refusal
    // does not stop the run: its text is printed behind the time.
    const double closeMs = benchutil::timed([&] { closeDay(day, &error); });
    out << "closing the day: " << closeMs << " ms " << error << "\n";
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    // These saves run once a day has been closed, and carry a date a month later than that day. As
    // there are 1000, the total in milliseconds also reads as microseconds per save.
    const double saves = benchutil::timed([&] {
        for (int i = 0; i < 1000; ++i)
            saveRecord(orders,
                       {{QStringLiteral("no"), QStringLiteral("S%1").arg(i)},
                        {QStringLiteral("date"), QStringLiteral("2024-07-01")},
                        {QStringLiteral("member"), QStringLiteral("客")},
                        {QStringLiteral("service"), QStringLiteral("足疗")}},
                       0);
    });
    out << "1000 saves with the day lock: " << saves << " ms\n";
    return 0;
}
