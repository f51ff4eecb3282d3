// The member's page at scale: 100,000 members and 1,000,000 bills (two lines each) with their ledger, card and
// points rows; the header and the first page of each tab for 200 members, then a deep page of a member with
// 10,000 bills. Each step prints the program's time, the same reads as plain SQL on raw SQLite, and the ratio;
// the query plans show the member's index at work.
// Run by hand: bench_member [members] [bills]
#include "bench/benchutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/members/memberview.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

QTextStream out(stdout);

// Both times are in milliseconds. The divisor is held at 0.01 or more, so a plain time that rounds
// to nothing cannot divide by zero: 0.05 ms against 0.004 ms prints a ratio of 5.00, not 12.50.
// The flush shows a step's result before the next long step starts.
void step(const char *what, double program, double plain)
{
    out << what << ": program " << QString::number(program, 'f', 1) << " ms, plain SQL "
        << QString::number(plain, 'f', 1) << " ms, ratio " << QString::number(program / std::max(plain, 0.01), 'f', 2)
        << "\n";
    out.flush();
}

// Drops the triggers of the given tables and returns their CREATE statements, which SQLite keeps
// in sqlite_master. The caller must run these again, because after the drop the returned list is
// the one place that holds them.
QStringList setTriggersAside(const QStringList &tables)
{
    QStringList kept;
    for (const QJsonObject &r :
         queryRows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND tbl_name IN ('%1')")
                       .arg(tables.join(QStringLiteral("','"))))) {
        kept << r.value(QStringLiteral("sql")).toString();
        execSql(QStringLiteral("DROP TRIGGER ") + r.value(QStringLiteral("name")).toString());
    }
    // A negative cache_size counts KiB, so this is 256 MiB. Nothing here sets it back, so the
    // connection keeps the larger cache after the fill as well.
    execSql(QStringLiteral("PRAGMA cache_size=-262144"));
    return kept;
}

// Member m has bills m, m+members, ...; member 1 has `heavy` more on top.
void fill(int members, int bills, int heavy)
{
    const QStringList tables = {QStringLiteral("m_customers"),     QStringLiteral("m_orders"),
                                QStringLiteral("m_order_lines"),   QStringLiteral("m_fx_balance_log"),
                                QStringLiteral("m_fx_times_card"), QStringLiteral("m_points_log")};
    const QStringList kept = setTriggersAside(tables);
    // One transaction around the whole fill spares a commit for each of the millions of inserts.
    execSql(QStringLiteral("BEGIN"));
    // The recursive query counts i from 1 to `members` and stores it as the id, so ids run without
    // gaps. The member numbers computed below for bills and cards rely on that.
    execSql(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) INSERT INTO "
                       "m_customers(id,f_card_no,f_name,f_phone,f_level,f_balance,f_points,f_status) SELECT i,'M'||i,"
                       "'会员'||i,'139'||i,'银卡会员',100,10,'正常' FROM n")
            .arg(members));
    SqliteStatement order(QStringLiteral("INSERT INTO m_orders(id,f_no,f_date,f_member,f_amount,f_pay_type,f_status,"
                                         "f_operator,f_service,f_member_id) VALUES(?,?,'2031-01-05','会员',228,'微信',"
                                         "'已结账','收银员','足疗、精油',?)"));
    SqliteStatement line(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_tech,"
                                        "f_qty,f_price,f_amount,f_state) VALUES(?,?,'2031-01-05',?,?,?,1,?,?,'有效')"));
    SqliteStatement ledger(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,"
                                          "f_pay_type,f_member_id,f_order_id) VALUES(?,'2031-01-05','会员','消费',-128,"
                                          "100,'会员卡余额',?,?)"));
    SqliteStatement points(QStringLiteral("INSERT INTO m_points_log(f_date,f_member,f_kind,f_points,f_balance,"
                                          "f_member_id,f_order_id) VALUES('2031-01-05','会员','获得',228,10,?,?)"));
    const int total = bills + heavy;
    for (int b = 1; b <= total; ++b) {
        // With 100,000 members, bill 1 goes to member 1, bill 100,000 to member 100,000 and bill
        // 100,001 to member 1 again. Bills past `bills` all go to member 1, who ends with 10 +
        // 10,000 = 10,010 in the default run.
        const int member = b <= bills ? 1 + (b - 1) % members : 1;
        const QString no = QStringLiteral("D%1").arg(b);
        // The bill's id is set from b instead of being left to SQLite, so the lines, the ledger
        // row and the points row can refer to it without reading it back.
        order.bindInteger(0, b);
        order.bindText(1, no);
        order.bindInteger(2, member);
        order.run();
        for (int k = 0; k < 2; ++k) {
            line.bindInteger(0, b);
            line.bindText(1, no);
            line.bindText(2, k == 0 ? QStringLiteral("服务") : QStringLiteral("产品"));
            line.bindText(3, k == 0 ? QStringLiteral("足疗") : QStringLiteral("精油"));
            line.bindText(4, k == 0 ? QStringLiteral("技师") : QString());
            line.bindNumber(5, k == 0 ? 128 : 100);
            line.bindNumber(6, k == 0 ? 128 : 100);
            line.run();
        }
        const QString ledgerNo = QStringLiteral("YE%1").arg(b);
        ledger.bindText(0, ledgerNo);
        ledger.bindInteger(1, member);
        ledger.bindInteger(2, b);
        ledger.run();
        points.bindInteger(0, member);
        points.bindInteger(1, b);
        points.run();
    }
    // QString::arg() has no escape for a percent sign: in %%2 the first one stays as SQL's modulo
    // and %2 takes the second argument, which gives (i-1)%100000. With 200,000 cards, i=1 and
    // i=100,001 both belong to member 1, so a member has two cards.
    execSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) INSERT INTO "
                           "m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_start_date,f_end_date,"
                           "f_status,f_service,f_member_id) SELECT 'CK'||i,'会员','足疗10次卡',10,2,8,'2031-01-01',"
                           "'2031-12-31','有效','足疗',1+(i-1)%%2 FROM n")
                .arg(members * 2)
                .arg(members));
    execSql(QStringLiteral("COMMIT"));
    // The triggers return after the commit, so they fired for none of the rows above and act again
    // on later writes.
    for (const QString &sql : kept)
        execSql(sql);
}

// The member's header comes first, then a count and a first page for each tab. Each text must hold
// exactly one question mark, the member's id: plainPage() binds index 0 alone, and showPlans()
// puts a number in its place. The bills query takes its 50 bills before the join; a LIMIT after it
// would count lines, and two lines a bill would leave 25 bills.
const char *const kPlain[] = {
    "SELECT id, f_name, f_card_no, f_phone, f_level, f_status, f_balance, f_points FROM m_customers WHERE id=?",
    "SELECT COUNT(*) FROM m_fx_balance_log WHERE f_member_id=?",
    "SELECT f_no, f_date, f_kind, f_amount, f_balance, f_pay_type, f_operator, f_remark FROM m_fx_balance_log WHERE "
    "f_member_id=? ORDER BY id DESC LIMIT 50",
    "SELECT COUNT(*) FROM m_orders WHERE f_member_id=?",
    "SELECT o.f_no, o.f_date, o.f_amount, o.f_status, l.f_item, l.f_amount FROM (SELECT id, f_no, f_date, f_amount, "
    "f_status FROM m_orders WHERE f_member_id=? ORDER BY id DESC LIMIT 50) o JOIN m_order_lines l ON l.f_order_id=o.id",
    "SELECT COUNT(*) FROM m_fx_times_card WHERE f_member_id=?",
    "SELECT f_no, f_card_name, f_left, f_end_date FROM m_fx_times_card WHERE f_member_id=? ORDER BY id DESC LIMIT 50",
    "SELECT COUNT(*) FROM m_points_log WHERE f_member_id=?",
    "SELECT f_date, f_kind, f_points, f_balance FROM m_points_log WHERE f_member_id=? ORDER BY id DESC LIMIT 50"};

// The plain reads of one member's page: every row stepped through.
void plainPage(QList<SqliteStatement *> &statements, int member)
{
    for (SqliteStatement *s : statements) {
        // The rewind has to precede the binding, since SQLite refuses to bind to a statement that
        // has been stepped and not reset.
        s->rewind();
        s->bindInteger(0, member);
        // SQLite produces rows as they are stepped to, so the empty loop is what makes it do the
        // whole read.
        while (s->nextRow()) {
        }
    }
}

// The results are dropped because just the time matters. Offset 0 and 50 rows match the LIMIT 50
// of the plain queries; a change to one page size needs the same change to the other.
void programPage(int member)
{
    memberSummary(member);
    for (MemberTab tab : {MemberTab::Ledger, MemberTab::Bills, MemberTab::Cards, MemberTab::Points})
        memberRows(member, tab, 0, 50);
}

void showPlans()
{
    // queryRows() is given finished SQL with nothing to bind, so member 7 stands in for the
    // parameter. EXPLAIN QUERY PLAN describes the search without running it.
    for (const char *sql : kPlain) {
        QString plan;
        for (const QJsonObject &r : queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") +
                                              QString::fromUtf8(sql).replace(QLatin1Char('?'), QLatin1Char('7'))))
            plan += r.value(QStringLiteral("detail")).toString() + QStringLiteral("; ");
        out << "  plan: " << plan << "\n";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int members = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int bills = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    // The page number computed for the deep read below repeats this 10,000 as a literal, so the
    // two must change together.
    const int heavy = 10000;
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    // The fixed day lies after the bills' date, 2031-01-05, and within the cards' term, so the
    // result does not depend on the day of the run.
    setNowForTests(QDateTime(QDate(2031, 1, 20), QTime(15, 0)));
    const double filled = benchutil::timed([&] { fill(members, bills, heavy); });
    out << members << " members, " << bills + heavy << " bills with two lines, a ledger and a points row each, "
        << members * 2 << " times cards written in " << qRound(filled) << " ms\n";
    // The statistics are gathered after the fill, so that the planner knows the real table sizes
    // when it makes the plans shown and timed below.
    execSql(QStringLiteral("ANALYZE"));
    showPlans();

    // One statement per query serves the whole sample. The list holds plain pointers, which this
    // function owns until qDeleteAll() at the end.
    QList<SqliteStatement *> statements;
    for (const char *sql : kPlain)
        statements << new SqliteStatement(QString::fromUtf8(sql));
    QList<int> sample;
    QRandomGenerator random(7);
    // bounded(members - 1) gives 0 to members - 2, so the sample lies between 2 and `members` and
    // leaves out member 1, whose extra bills would distort the mean. The fixed seed picks the same
    // members on each run of the same size; a member may come up twice.
    for (int i = 0; i < 200; ++i)
        sample << 2 + int(random.bounded(members - 1));
    const double program = benchutil::timed([&] {
        for (int m : sample)
            programPage(m);
    });
    const double plain = benchutil::timed([&] {
        for (int m : sample)
            plainPage(statements, m);
    });
    step("member's page (header + first page of four tabs), per member over 200", program / 200, plain / 200);

    // A member with 10,000 bills: the last page of the bills.
    const int last = (10000 + bills / members - 1) / 50;
    MemberRows rows;
    // In the default run `last` is (10000 + 10 - 1) / 50 = 200, counted from 0. The offset is
    // therefore 10,000, and the page holds the remaining 10 of the 10,010 bills.
    const double deep = benchutil::timed([&] { rows = memberRows(1, MemberTab::Bills, last * 50, 50); });
    // The inner query skips the offset before the join, so it steps over bills and not over their
    // lines. It does not count the bills, while memberRows() also returns a total; the ratio
    // includes that difference.
    SqliteStatement deepPlain(
        QStringLiteral("SELECT o.f_no, l.f_item FROM (SELECT id, f_no FROM m_orders WHERE "
                       "f_member_id=1 ORDER BY id DESC LIMIT 50 OFFSET %1) o JOIN m_order_lines l "
                       "ON l.f_order_id=o.id")
            .arg(last * 50));
    // No rewind is needed here, as this statement is new and runs once.
    const double deepRaw = benchutil::timed([&] {
        while (deepPlain.nextRow()) {
        }
    });
    out << "member 1: " << rows.total << " bills, last page " << rows.rows.size() << " rows\n";
    step("last page of 10,000 bills of one member", deep, deepRaw);
    qDeleteAll(statements);
    return 0;
}
