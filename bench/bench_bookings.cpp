// The booking calendar at 50 technicians and 100,000 stored bookings: the day grid read and drawn, the week of
// one technician, and the overlap check a booking runs, each against the same statements on raw SQLite.
//   bench_bookings [bookings]       (default 100000)
#include "bench/benchutil.h"
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bookings/bookings.h"
#include "ui/bookings/daygrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Also the number of rooms, so that technician n can have room n to himself.
constexpr int kTechs = 50;

void fill(int bookings)
{
    // One transaction for the whole fill, so that 100,000 inserts don't commit one by one. The
    // later raw connections see the rows because it is committed at the end.
    SqlTransaction txn;
    // The role ends in 师, which the plain staff query in main() looks for. One arg() call fills
    // both places marked %1, giving B7 and 技师7 for t = 7.
    for (int t = 0; t < kTechs; ++t)
        execSql(
            QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES('B%1','技师%1','技师','在职')")
                .arg(t));
    for (int r = 0; r < kTechs; ++r)
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('房%1','空闲')").arg(r));
    // Five bookings a technician a day, an hour apart from 10:00, going back as many days as it takes.
    const QDate today = todayDate();
    // The technician changes fastest, then the hour, then the day, so each full day holds 50 * 5 =
    // 250 bookings and the default 100,000 reach 400 days back. Booking 12,345 goes to technician
    // 45, slot 1 and day 49: 12:00 to 13:00, 49 days ago.
    for (int i = 0; i < bookings; ++i) {
        const int tech = i % kTechs;
        const int slot = (i / kTechs) % 5;
        const int day = i / (kTechs * 5);
        // Slots start two hours apart, at 10, 12, 14, 16 and 18, and last one hour, so a
        // technician's bookings don't overlap.
        const QDateTime start(today.addDays(-day), QTime(10 + 2 * slot, 0));
        // Today's bookings are stored as 预约, the status the plain overlap query looks for, and
        // earlier ones as 已到店. Each booking gets a party number of its own, i + 1.
        execBound(QStringLiteral("INSERT INTO m_bookings(f_no,f_customer,f_service,f_tech,f_room,f_status,f_start_at,"
                                 "f_end_at,f_party_id) VALUES(?,?,?,?,?,?,?,?,?)"),
                  {QStringLiteral("YY%1").arg(i), QStringLiteral("客户%1").arg(i), QStringLiteral("全身推拿"),
                   QStringLiteral("技师%1").arg(tech), QStringLiteral("房%1").arg(tech),
                   day == 0 ? QStringLiteral("预约") : QStringLiteral("已到店"),
                   start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                   start.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), i + 1});
    }
    txn.commit();
}

// The same statement on a raw SQLite connection, stepped to the end; milliseconds per run.
double raw(const QString &path, const QString &sql, int runs)
{
    sqlite3 *db = nullptr;
    // Opened read-only, and outside the timed part, as is the closing. Preparing the statement is
    // timed in each run.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = benchutil::timed([&] {
        for (int i = 0; i < runs; ++i) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
            // Steps through the rows without reading their columns, so the plain time holds no
            // cost for turning values into text.
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            sqlite3_finalize(stmt);
        }
    });
    sqlite3_close(db);
    return ms / runs;
}

// A plain time of zero prints a ratio of 0 instead of dividing.
void line(const char *step, double ours, double plain)
{
    std::printf("%-44s %9.3f ms   raw SQLite %9.3f ms   ratio %5.2f\n", step, ours, plain,
                plain > 0 ? ours / plain : 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int bookings = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    const double filled = benchutil::timed([&] { fill(bookings); });
    std::printf("%d bookings of %d technicians stored in %.0f ms\n", bookings, kTechs, filled);
    const QString path = DB().databaseName();
    const QDate today = todayDate();

    // The day grid: its columns and the day's bookings read, then the blocks drawn at 1366 x 768.
    DayGrid grid;
    // The grid is never shown: render() paints it into an image of the same size, so no window
    // system takes part in the time.
    grid.resize(1366, 700);
    QImage image(1366, 700, QImage::Format_ARGB32);
    const int runs = 20;
    QStringList techs;
    QList<GridBlock> blocks;
    const double read = benchutil::timed([&] {
                            for (int i = 0; i < runs; ++i) {
                                // The technicians are read before the bookings because a block
                                // stores its column as an index into this list. indexOf gives -1
                                // for a technician who isn't in it.
                                techs = calendarTechs(today);
                                blocks.clear();
                                for (const BookingView &v : bookingsOfDay(today))
                                    blocks.append({v.id, static_cast<int>(techs.indexOf(v.tech)), v.start, v.end,
                                                   v.customer, v.service, v.status, v.late});
                            }
                        }) /
                        runs;
    const double draw = benchutil::timed([&] {
                            for (int i = 0; i < runs; ++i) {
                                // In the day view each column is a technician, so today's date is
                                // repeated once for each of them.
                                grid.setColumns(techs, QList<QDate>(techs.size(), today));
                                grid.setBlocks(blocks);
                                grid.resize(1366, 700);
                                // The painter is destroyed at the end of each turn, which ends its
                                // work on the image before the next one begins on it.
                                QPainter painter(&image);
                                grid.render(&painter);
                            }
                        }) /
                        runs;
    // Times are stored as year-first text of fixed width, so comparing them as text orders them by
    // time. The range takes in today's midnight and leaves out tomorrow's.
    const QString from = today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString to = today.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString daySql =
        QStringLiteral("SELECT * FROM m_bookings WHERE f_start_at>='%1' AND f_start_at<'%2' ORDER BY "
                       "f_start_at, id")
            .arg(from, to);
    // Filling the grid needs three reads, and their times are added: the day's bookings, the
    // technicians in service, and the technicians who have a booking that day.
    const double plainRead =
        raw(path, daySql, runs) +
        raw(path,
            QStringLiteral(
                "SELECT f_name FROM m_staff WHERE COALESCE(f_status,'')='在职' AND f_role LIKE '%师' ORDER BY id"),
            runs) +
        raw(path,
            QStringLiteral("SELECT DISTINCT f_tech FROM m_bookings WHERE f_start_at>='%1' AND f_start_at<'%2'")
                .arg(from, to),
            runs);
    line("day grid, 50 technicians: read", read, plainRead);
    std::printf("%-44s %9.3f ms   (no plain equivalent)\n", "day grid: drawn at 1366 x 700", draw);
    std::printf("%-44s %9.3f ms   target < 100 ms\n", "day grid: read + drawn", read + draw);
    std::printf("  (%lld bookings on the day)\n", static_cast<long long>(blocks.size()));

    // Seven days ending today. With five bookings a day, technician 7 has 35 of them, provided the
    // fill reaches back that far.
    const double week = benchutil::timed([&] {
                            for (int i = 0; i < runs; ++i)
                                bookingsOfWeek(QStringLiteral("技师7"), today.addDays(-6));
                        }) /
                        runs;
    line("week of one technician (read)", week,
         raw(path,
             QStringLiteral("SELECT * FROM m_bookings WHERE f_tech='技师7' AND f_start_at>='%1' AND f_start_at<'%2'")
                 .arg(today.addDays(-6).toString(QStringLiteral("yyyy-MM-dd")), to),
             runs));

    // The overlap check of one service: technician and room against live bookings and running clocks.
    const int checks = 1000;
    // 12:30 to 13:30 cuts into the 12:00 to 13:00 booking that each technician and room has today,
    // so the check is timed on times that do clash.
    const QDateTime start(today, QTime(12, 30));
    const double clash = benchutil::timed([&] {
                             // 1000 checks go round the 50 technicians 20 times, each paired with
                             // his own room.
                             for (int i = 0; i < checks; ++i)
                                 bookingClash(QStringLiteral("技师%1").arg(i % kTechs),
                                              QStringLiteral("房%1").arg(i % kTechs), start, start.addSecs(3600));
                         }) /
                         checks;
    const QString s = start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString e = start.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Two spans overlap when each starts before the other ends. A booking from 12:00 to 13:00
    // matches, as 12:00 < 13:30 and 13:00 > 12:30; the one at 14:00 doesn't. With strict
    // comparisons, a booking that ends exactly at 12:30 is no clash either.
    const auto overlap = [&](const QString &table, const QString &column, const QString &value, const QString &live,
                             const QString &end) {
        return raw(path,
                   QStringLiteral("SELECT * FROM %1 WHERE %2='%3' AND %4 AND f_start_at<'%5' AND %6>'%7' LIMIT 1")
                       .arg(table, column, value, live, e, end, s),
                   checks);
    };
    // One check covers four lookups, technician and room in both the bookings and the running
    // clocks, so their times are added. Clocks are compared by their planned end.
    const double plain = overlap(QStringLiteral("m_bookings"), QStringLiteral("f_tech"), QStringLiteral("技师7"),
                                 QStringLiteral("f_status='预约'"), QStringLiteral("f_end_at")) +
                         overlap(QStringLiteral("m_bookings"), QStringLiteral("f_room"), QStringLiteral("房7"),
                                 QStringLiteral("f_status='预约'"), QStringLiteral("f_end_at")) +
                         overlap(QStringLiteral("m_clock_log"), QStringLiteral("f_tech"), QStringLiteral("技师7"),
                                 QStringLiteral("f_state='进行中'"), QStringLiteral("f_plan_end")) +
                         overlap(QStringLiteral("m_clock_log"), QStringLiteral("f_room"), QStringLiteral("房7"),
                                 QStringLiteral("f_state='进行中'"), QStringLiteral("f_plan_end"));
    line("overlap check (technician + room + clocks)", clash, plain);
    std::printf("%-44s %9.3f ms   target < 5 ms\n", "overlap check", clash);
    return 0;
}
