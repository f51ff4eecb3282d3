// The month's flows at scale: the monthly statement for 50 technicians over a month of 1,000,000 bills, and a
// checkout that moves stock, points and commission while those ledgers hold 10,000,000 rows each. Each step prints
// the program's time, the same work as plain SQL on raw SQLite, and the ratio.
// Run by hand: bench_month [bills] [ledger rows]
#include "bench/benchutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/bill/bill.h"
#include "engine/bill/billmoney.h"
#include "engine/lists/keptfigures.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/reporttable.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QTextStream>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

// Shared by step(), printSlowestStatements() and main(). Text waits in its buffer until a flush,
// which the first two do at their end.
QTextStream out(stdout);

// The statement as plain SQL over the month's rows themselves, with no kept figures: every service line in force
// and every commission row of the range, by technician.
const char *const kRowStatement =
    "SELECT x.sid, SUM(x.rc), SUM(x.pc), SUM(x.ec), SUM(x.mins), SUM(x.n), ROUND(SUM(x.amt),2), ROUND(SUM(x.comm),2) "
    "FROM (SELECT f_tech_id AS sid, SUM(CASE WHEN f_clock_type='轮钟' THEN f_qty ELSE 0 END) AS rc, SUM(CASE WHEN "
    "f_clock_type='点钟' THEN f_qty ELSE 0 END) AS pc, SUM(CASE WHEN f_clock_type='加钟' THEN f_qty ELSE 0 END) AS ec, "
    "SUM(COALESCE(f_minutes,0)) AS mins, COUNT(*) AS n, SUM(f_amount) AS amt, 0 AS comm FROM m_order_lines WHERE "
    "f_date>=:from AND f_date<=:to AND f_kind='服务' AND f_state='有效' AND COALESCE(f_tech,'')<>'' GROUP BY f_tech_id "
    "UNION ALL SELECT f_staff_id, 0, 0, 0, 0, 0, 0, SUM(f_commission) FROM m_tech_comm WHERE f_date>=:from AND "
    "f_date<=:to GROUP BY f_staff_id) x GROUP BY x.sid ORDER BY 8 DESC, 1";

// Reads the eight columns of kRowStatement, so the loop's limit must follow that SELECT. Numbers
// become text with two decimals, 128 as 128.00, the same form sameFigures() gives the program's
// cells; otherwise 128 and 128.00 would count as different.
QList<QStringList> plainRows(SqliteStatement &statement)
{
    QList<QStringList> rows;
    statement.rewind();
    while (statement.nextRow()) {
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << QString::number(statement.columnValue(c).toDouble(), 'f', 2);
        rows << cells;
    }
    return rows;
}

// The program's rows (技师, 轮钟, 点钟, 加钟, 总钟数, 服务分钟, 服务明细, 业绩金额, 提成金额, …) against the plain
// ones, as sets of technicians' figures.
bool sameFigures(const QList<QStringList> &program, const QList<QStringList> &plain)
{
    QStringList a, b;
    // Column 0 is the technician and column 4 the total of the clock types, which the plain query
    // does not return. The seven left stand in the order of the plain columns after the id: three
    // clock types, minutes, line count, amount and commission.
    const QList<int> columns{1, 2, 3, 5, 6, 7, 8};
    for (const QStringList &row : program) {
        QStringList figures;
        for (int c : columns)
            figures << QString::number(row.value(c).toDouble(), 'f', 2);
        a << figures.join(QLatin1Char('|'));
    }
    for (const QStringList &row : plain)
        b << row.mid(1).join(QLatin1Char('|'));
    // The two sides may list technicians in different orders, so both are sorted as text before
    // the comparison. Repeated rows still count, but who owns a row of figures is not compared.
    a.sort();
    b.sort();
    return a == b;
}

void step(const char *what, double program, double plain)
{
    // The 0.01 ms floor under the plain time keeps the division finite: 3 ms against 0 ms prints a
    // ratio of 300.00.
    out << what << ": program " << QString::number(program, 'f', 1) << " ms, plain SQL "
        << QString::number(plain, 'f', 1) << " ms, ratio " << QString::number(program / std::max(plain, 0.01), 'f', 2)
        << "\n";
    out.flush();
}

// 50 technicians; `bills` bills of January 2031, each a service line (clock type by turn) and a product line, and
// one commission row per service line.
// The tables' insert triggers (search index, day lock) set aside while they are filled, as a large import does.
QStringList setTriggersAside(const QStringList &tables)
{
    // The CREATE texts are collected before the triggers are dropped, since SQLite removes them
    // from sqlite_master with the drop. They must reach putTriggersBack(), or the tables stay
    // without triggers.
    QStringList kept;
    for (const QJsonObject &r :
         queryRows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND tbl_name IN ('%1')")
                       .arg(tables.join(QStringLiteral("','"))))) {
        kept << r.value(QStringLiteral("sql")).toString();
        execSql(QStringLiteral("DROP TRIGGER ") + r.value(QStringLiteral("name")).toString());
    }
    // 262,144 KiB, or 256 MiB, of page cache for this connection; putTriggersBack() does not undo
    // it.
    execSql(QStringLiteral("PRAGMA cache_size=-262144"));
    return kept;
}

// Call this after the rows are written: a trigger created earlier would fire for each insert that
// follows. Rows already there do not set it off.
void putTriggersBack(const QStringList &kept)
{
    for (const QString &sql : kept)
        execSql(sql);
}

void fillMonth(int bills)
{
    const QStringList kept =
        setTriggersAside({QStringLiteral("m_orders"), QStringLiteral("m_order_lines"), QStringLiteral("m_tech_comm")});
    // The staff rows take their ids from SQLite. The bills below use 1 to 50 as technician ids,
    // which fits as long as m_staff was empty before this insert.
    execSql(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50) INSERT INTO "
                       "m_staff(f_job_no,f_name,f_role,f_status,f_base_pay) SELECT 'T'||i,'技师'||i,'技师','在职',3000 "
                       "FROM n"));
    execSql(QStringLiteral("BEGIN"));
    SqliteStatement order(QStringLiteral("INSERT INTO m_orders(id,f_no,f_date,f_member,f_amount,f_status) VALUES(?,?,?,"
                                         "'散客',228,'已结账')"));
    SqliteStatement line(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_tech,"
                                        "f_tech_id,f_clock_type,f_minutes,f_qty,f_price,f_amount,f_state) VALUES(?,?,?,"
                                        "?,?,?,?,?,?,1,?,?,'有效')"));
    SqliteStatement comm(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_item,f_amount,f_rate,f_commission,"
                                        "f_order_id,f_line_id,f_staff_id) VALUES(?,?,'足疗',128,10,12.8,?,?,?)"));
    const QStringList types = {QStringLiteral("轮钟"), QStringLiteral("点钟"), QStringLiteral("加钟")};
    for (int b = 1; b <= bills; ++b) {
        const QString no = QStringLiteral("D%1").arg(b);
        // Day 1 + b % 31 stays within January: bill 30 falls on the 31st and bill 31 on the 1st.
        // The zero in front of a single digit matters, because the statement compares dates as
        // text.
        const QString day = QStringLiteral("2031-01-%1").arg(1 + b % 31, 2, 10, QLatin1Char('0'));
        // Bill 49 goes to technician 50 and bill 50 to technician 1. The clock type turns with b %
        // 3, and as 3 and 50 share no factor, a technician gets all three types over 150 bills.
        const int tech = 1 + b % 50;
        const QString name = QStringLiteral("技师%1").arg(tech);
        order.bindInteger(0, b);
        order.bindText(1, no);
        order.bindText(2, day);
        order.run();
        // The first line is a service with technician, clock type and 60 minutes; the second is a
        // product with these empty or zero, which kRowStatement leaves out by its f_kind
        // condition.
        for (int k = 0; k < 2; ++k) {
            line.bindInteger(0, b);
            line.bindText(1, no);
            line.bindText(2, day);
            line.bindText(3, k == 0 ? QStringLiteral("服务") : QStringLiteral("产品"));
            line.bindText(4, k == 0 ? QStringLiteral("足疗") : QStringLiteral("精油"));
            line.bindText(5, k == 0 ? name : QString());
            line.bindInteger(6, k == 0 ? tech : 0);
            line.bindText(7, k == 0 ? types.at(b % 3) : QString());
            line.bindInteger(8, k == 0 ? 60 : 0);
            line.bindNumber(9, k == 0 ? 128 : 100);
            line.bindNumber(10, k == 0 ? 128 : 100);
            line.run();
            // The commission row needs the id of the service line, so it is written straight after
            // that line: SQLite keeps one last row id per connection, and the next insert replaces
            // it. The amount is 10 percent of 128, hence 12.8.
            if (k == 0) {
                comm.bindText(0, day);
                comm.bindText(1, name);
                comm.bindInteger(2, b);
                comm.bindInteger(3, line.lastInsertId());
                comm.bindInteger(4, tech);
                comm.run();
            }
        }
    }
    execSql(QStringLiteral("COMMIT"));
    // The triggers were away during the inserts, so figures they would have kept up have not seen
    // these rows. That is why the rebuild below follows.
    putTriggersBack(kept);
    // The kept figures counted once over what was written, as an import's end does.
    for (const QString &id : {QStringLiteral("orders"), QStringLiteral("order_lines"), QStringLiteral("tech_comm")}) {
        // The old table is dropped first, so ensure() does not meet one that was made before the
        // fill.
        for (const KeptFigures &f : ModuleQuery(findModule(id)).allKeptFigures()) {
            execSql(QStringLiteral("DROP TABLE IF EXISTS ") + f.figureTable());
            f.ensure();
        }
    }
}

// `rows` stock rows and points rows spread over 1,000 products and 10,000 members.
void fillLedgers(int rows)
{
    // Products and the members below get their ids from SQLite, while the ledger rows use 1 to
    // 1,000 and 1 to 10,000. Both tables have to be empty beforehand for these to meet.
    execSql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) INSERT INTO "
        "m_products(f_code,f_name,f_price,f_stock,f_status) SELECT 'P'||i,'商品'||i,68,0,'在售' FROM n"));
    execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000) INSERT INTO "
                           "m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) SELECT 'M'||i,'会员'||i,"
                           "'139'||i,0,0,'正常' FROM n"));
    const QStringList kept = setTriggersAside({QStringLiteral("m_stock_ledger"), QStringLiteral("m_points_log")});
    execSql(QStringLiteral("BEGIN"));
    SqliteStatement stock(QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,"
                                         "f_product_id,f_order_id) VALUES('2031-01-05','商品','采购入库',1,0,?,?)"));
    SqliteStatement points(QStringLiteral("INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,"
                                          "f_member_id,f_order_id) VALUES('2031-01-05','会员','获得',1,0,?,?)"));
    // With 10,000,000 rows a product gets 10,000 stock rows and a member 1,000 points rows. The
    // order ids repeat after 1,000,000, the default number of bills.
    for (int r = 0; r < rows; ++r) {
        stock.bindInteger(0, 1 + r % 1000);
        stock.bindInteger(1, 1 + r % 1000000);
        stock.run();
        points.bindInteger(0, 1 + r % 10000);
        points.bindInteger(1, 1 + r % 1000000);
        points.run();
    }
    execSql(QStringLiteral("COMMIT"));
    putTriggersBack(kept);
    // Stock and points started at 0, so they are now set to the sums of their ledgers. This has to
    // follow the fill. In the default run a product ends with a stock of 10,000 and a member with
    // 1,000 points.
    execSql(QStringLiteral("UPDATE m_products SET f_stock=(SELECT SUM(f_qty) FROM m_stock_ledger WHERE f_product_id="
                           "m_products.id)"));
    execSql(QStringLiteral("UPDATE m_customers SET f_points=(SELECT SUM(f_points) FROM m_points_log WHERE f_member_id="
                           "m_customers.id)"));
}

// Each statement a step runs, with the time SQLite spent in it (its triggers included), slowest first.
QList<QPair<qint64, QString>> profiled;

// SQLite calls this when a statement finishes; with the profile event the third argument is the
// statement and the fourth points to its time in nanoseconds. fromUtf8() copies the text, so the
// entry outlives the statement. The text has its parameters unfilled, and a null text is stored as
// empty.
int profileStatement(unsigned, void *, void *statement, void *ns)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    profiled.append({*static_cast<qint64 *>(ns), QString::fromUtf8(sql ? sql : "")});
    return 0;
}

// Runs `work` once with profiling on and prints what it cost inside SQLite. Just the statements of
// the connection behind DB() are seen.
void printSlowestStatements(const std::function<void()> &work)
{
    // Qt's handle is a QVariant that holds a sqlite3 pointer, so constData() points to that
    // pointer and has to be dereferenced once. The connection must be open and use the SQLite
    // driver.
    sqlite3 *db = *static_cast<sqlite3 *const *>(DB().driver()->handle().constData());
    // The list is global because the callback gets no context, so entries of an earlier call have
    // to be cleared.
    profiled.clear();
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, profileStatement, nullptr);
    work();
    // A zero mask ends the profiling before anything else runs, so later queries do not join the
    // list.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    std::sort(profiled.begin(), profiled.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qint64 total = 0;
    for (const auto &p : profiled)
        total += p.first;
    out << "  " << profiled.size() << " statements, " << QString::number(total / 1e6, 'f', 1) << " ms in SQLite; "
        << "the slowest:\n";
    // mid(0, 5) also works with fewer than five entries. simplified() folds line breaks, so a
    // statement prints on one line.
    for (const auto &p : profiled.mid(0, 5))
        out << "  " << QString::number(p.first / 1e6, 'f', 2) << " ms  " << p.second.left(160).simplified() << "\n";
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int bills = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int ledger = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000000;
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    // The day is inside the month that the bills fill and the statement covers.
    setNowForTests(QDateTime(QDate(2031, 1, 20), QTime(15, 0)));
    const double filled = benchutil::timed([&] { fillMonth(bills); });
    out << bills << " bills of one month with their lines and commission written in " << qRound(filled) << " ms\n";
    execSql(QStringLiteral("ANALYZE"));
    // Moves the log's pages into the database file and empties the log, so the timed reads do not
    // have to look through what the fill left there.
    execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    QJsonObject report;
    // The report is found by its exact name. If none matches, `report` stays an empty object.
    for (const ReportDef &r : schemaDef().reports) {
        if (r.name == QStringLiteral("技师月度业绩与提成"))
            report = r.json;
    }
    const QDate from(2031, 1, 1), to(2031, 1, 31);
    ReportTable table;
    const double program = benchutil::timed([&] { table = runReportTable(report, from, to); });
    ReportResult kept;
    // This second way of making the statement, as the page does it, gets its own time in the text;
    // the ratio from step() uses the first one.
    const double page = benchutil::timed([&] { kept.run(report, from, to); });
    QList<QStringList> rawRows;
    // replace() changes both places where each marker stands. The dates repeat `from` and `to`
    // above and have to change with them, or the two results cover different ranges.
    SqliteStatement plain(QString::fromUtf8(kRowStatement)
                              .replace(QStringLiteral(":from"), QStringLiteral("'2031-01-01'"))
                              .replace(QStringLiteral(":to"), QStringLiteral("'2031-01-31'")));
    const double raw = benchutil::timed([&] { rawRows = plainRows(plain); });
    // A mismatch changes just this word; the program goes on and still returns 0.
    out << "statement rows: " << table.rows.size() << " technicians, the page's result " << kept.rowCount()
        << " rows in " << QString::number(page, 'f', 1) << " ms; the same figures as the plain statement over the "
        << "rows: " << (sameFigures(table.rows, rawRows) ? "yes" : "NO") << "\n";
    step("monthly statement, 50 technicians, one month", program, raw);

    const double ledgersFilled = benchutil::timed([&] { fillLedgers(ledger); });
    out << ledger << " stock rows and " << ledger << " points rows written in " << qRound(ledgersFilled) << " ms\n";
    // The fill's log folded into the file first, so that the checkout timed does not pay for the fill's checkpoint.
    execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // A member's bill of a service and two products, paid in cash: commission, stock and points move with it.
    LineInput foot;
    foot.serviceId = 0;
    foot.kind = LineKind::Fee;
    foot.item = QStringLiteral("服务费");
    foot.price = 128;
    LineInput oil;
    oil.kind = LineKind::Product;
    oil.productId = 7;
    oil.qty = 2;
    oil.tech = QStringLiteral("技师7");
    OpenBillInput in;
    // Member 7 is written as 会员7 by fillLedgers(), so name and id point to the same row.
    in.member = QStringLiteral("会员7");
    in.memberId = 7;
    in.lines = {foot, oil};
    // The first checkout after the fill reads its pages from the disk; the second, timed, finds them as a shop
    // that is open finds them.
    QString text;
    double first = 0;
    double checkout = 0;
    // Both rounds run the same code, each writing its time through the pointer. A round opens its
    // own bill, since the one before is already paid; opening it and reading the amount due stay
    // outside the timing. `text` keeps the outcome of the second round.
    for (double *timed : {&first, &checkout}) {
        const int bill = openBill(in).id;
        PayInput pay;
        pay.billId = bill;
        pay.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
        *timed = benchutil::timed([&] { text = payBill(pay).outcome.text; });
    }
    out << "checkout: " << text << "; the first after the fill " << QString::number(first, 'f', 1) << " ms\n";
    {
        // A third bill is used for the profile, so the cost of collecting statements does not
        // enter the checkout time above.
        const int bill = openBill(in).id;
        PayInput pay;
        pay.billId = bill;
        pay.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
        printSlowestStatements([&] { payBill(pay); });
    }
    // The plain counterpart of the checkout. 264 is the fee of 128 plus two products at 68, the
    // price fillLedgers() gave them; the balances are written as 0 and not worked out. It uses
    // product 8 and member 8, not the 7 of the bills above.
    SqliteStatement cash(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_order_id) "
                                        "VALUES('2031-01-20','收入','营业收款',"
                                        "264,'现金',1)"));
    SqliteStatement move(QStringLiteral("UPDATE m_products SET f_stock=f_stock-2 WHERE id=8"));
    SqliteStatement row(QStringLiteral("INSERT INTO m_stock_ledger(f_date,f_product,f_ltype,f_qty,f_balance,"
                                       "f_product_id,f_order_id) VALUES('2031-01-20','商品8','销售出库',-2,0,8,1)"));
    SqliteStatement pts(QStringLiteral("INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,"
                                       "f_member_id,f_order_id) VALUES('2031-01-20','会员8','获得',264,0,8,1)"));
    // One transaction around the four writes, so the plain time has a single commit in it. The
    // triggers are back by now, so those on the tables written here fire for the plain statements
    // as well.
    const double plainCheckout = benchutil::timed([&] {
        execSql(QStringLiteral("BEGIN"));
        cash.run();
        move.run();
        row.run();
        pts.run();
        execSql(QStringLiteral("COMMIT"));
    });
    step("checkout with stock and points ledgers of that size", checkout, plainCheckout);
    return 0;
}
