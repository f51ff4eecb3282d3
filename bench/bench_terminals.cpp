// Several terminals on one PostgreSQL shop at scale: by default 1,000,000 orders in a new database on the server
// VELMAR_TEST_SERVER names ("host=… port=… user=…", a user that may create databases). Each step prints the
// program's time (its own classes, median of 5), the same work as plain statements on the server, and their
// ratio: the orders list's first page with its count and sums, a keyword search, the last page, a checkout (a
// bill opened and paid), and the time until a change committed on one terminal reaches another one listening.
// Run by hand: bench_terminals [orders]; the database is dropped at the end.
#include "bench/benchutil.h"

#include "engine/base/changes.h"
#include "engine/base/dialect.h"
#include "engine/base/sql.h"
#include "engine/bill/bill.h"
#include "engine/bill/billmoney.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

// Runs the step five times and takes the middle of the sorted times, so a slow first run or one
// hiccup does not count: 9, 2, 3, 2, 4 gives 3. A step that writes therefore leaves its rows
// behind five times.
double median(std::function<void()> step)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i)
        times << benchutil::timed(step);
    std::sort(times.begin(), times.end());
    return times.at(2);
}

// A ratio above 1 means the program is slower than the plain statements: 3 ms against 2 ms prints
// 1.50. A plain time of 0 stands for no comparison and prints 0.00 instead of dividing by zero.
void report(const QString &what, double program, double plain)
{
    out << QStringLiteral("%1  program %2 ms  plain %3 ms  ratio %4\n")
               .arg(what, -28)
               .arg(program, 8, 'f', 2)
               .arg(plain, 8, 'f', 2)
               .arg(plain > 0 ? program / plain : 0, 5, 'f', 2);
    out.flush();
}

// Runs one statement while connected to the `postgres` database, because PostgreSQL cannot drop
// the database a session is connected to, nor create or drop one inside a transaction. False means
// that either the connection or the statement failed; the reason is not passed on.
bool admin(const QString &server, const QString &sql)
{
    ServerAddress address;
    QString problem;
    parseServerAddress(server + QStringLiteral(" dbname=postgres"), &address, &problem);
    bool ok = false;
    {
        // The handle lives in a block of its own, so it is gone before removeDatabase() takes the
        // connection away; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        ok = openServerConnection(db, address, &problem) && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    return ok;
}

// Steps through every row, so the time includes fetching the result and not just running the
// query. A failed query counts 0 rows.
int plainRows(const QString &sql)
{
    QSqlQuery query(DB());
    // Has to be set before exec(); it spares Qt from keeping rows for moving backwards.
    query.setForwardOnly(true);
    query.exec(sql);
    int n = 0;
    while (query.next())
        ++n;
    return n;
}

void fill(int orders)
{
    // Both sides of checkoutStep() sell this product, finding it by name, and both pay its price
    // of 30. The large stock keeps repeated sales from running out.
    execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_price,f_stock,f_status) VALUES('SP1','花茶',30,"
                           "100000000,'在售')"));
    out << "filling " << orders << " orders: "
        << benchutil::timed([orders] {
               // The server makes the rows itself, without a round trip for each. At 800 orders a
               // day, g = 4321 falls on day 5, 2024-01-06, as DJ202401060321 for 顾客4321, with an
               // amount of 30 + 121 = 151.
               execSql(
                   QStringLiteral(
                       "INSERT INTO "
                       "m_orders(f_no,f_date,f_member,f_amount,f_price,f_qty,f_status,f_pay_type,f_service) "
                       "SELECT 'DJ' || to_char(DATE '2024-01-01' + (g / 800), 'YYYYMMDD') || lpad((g % 800)::text, 4, "
                       "'0'), to_char(DATE '2024-01-01' + (g / 800), 'YYYY-MM-DD'), '顾客' || (g % 5000), 30 + g % "
                       "200, "
                       "30 + g % 200, 1, '已结账', '现金', '足疗' FROM generate_series(1, %1) g")
                       .arg(orders));
               // Gives the planner statistics on the new rows, so the steps do not run on plans
               // chosen for an empty table.
               execSql(QStringLiteral("ANALYZE"));
           }) / 1000
        << " s\n";
}

void listSteps()
{
    ModuleQuery orders(findModule(QStringLiteral("orders")));
    int total = 0;
    // figures() goes first because pageRows() is given its count.
    report(QStringLiteral("orders: first page + figures"), median([&] {
               total = orders.figures().count;
               orders.pageRows(total);
           }),
           median([] {
               plainRows(QStringLiteral("SELECT COUNT(*), SUM(f_amount) FROM m_orders"));
               plainRows(QStringLiteral("SELECT * FROM m_orders ORDER BY id DESC LIMIT 50"));
           }));
    // The keyword stays set on `orders`, so this has to follow the unfiltered step. Members repeat
    // every 5000 orders, so 1,000,000 orders hold 200 matches.
    orders.setKeyword(QStringLiteral("顾客4321"));
    report(QStringLiteral("orders: keyword search"), median([&] { orders.pageRows(orders.figures().count); }),
           median([] {
               plainRows(QStringLiteral("SELECT * FROM m_orders WHERE f_member ILIKE '%顾客4321%' ORDER BY id DESC "
                                        "LIMIT 50"));
           }));
}

void checkoutStep()
{
    // Looked up once, outside the timed step, so the program's side is not charged for it.
    const int product = countSql(QStringLiteral("SELECT id FROM m_products WHERE f_name='花茶'"));
    report(QStringLiteral("checkout: open + pay a bill"), median([product] {
               LineInput line;
               line.kind = LineKind::Product;
               line.productId = product;
               OpenBillInput in;
               in.lines << line;
               const int bill = openBill(in).id;
               // The 30 paid matches the price fill() gave the product; change the two together.
               payBill(PayInput{bill, {Payment{QStringLiteral("现金"), 30, 0}}, 0, false});
           }),
           median([] {
               QSqlQuery q(DB());
               // All the writes up to COMMIT form one transaction, so the plain side pays for a
               // single commit.
               q.exec(QStringLiteral("BEGIN"));
               // The clock gives each run an order number of its own, and RETURNING hands back the
               // new id without a second query.
               q.exec(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_status) VALUES('P' || "
                                     "clock_timestamp()::text,'2024-01-01','散客',30,'待付款') RETURNING id"));
               q.next();
               const QString id = q.value(0).toString();
               q.exec(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_kind,f_item,f_qty,f_price,f_amount) "
                                     "VALUES(%1,'产品','花茶',1,30,30)")
                          .arg(id));
               q.exec(QStringLiteral("UPDATE m_products SET f_stock=f_stock-1 WHERE f_name='花茶'"));
               q.exec(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_amount,f_pay_type,f_order_id) VALUES("
                                     "'2024-01-01','收入',30,'现金',%1)")
                          .arg(id));
               q.exec(QStringLiteral("UPDATE m_orders SET f_status='已结账' WHERE id=%1").arg(id));
               q.exec(QStringLiteral("COMMIT"));
           }));
}

// A change committed on a second connection until the first one is told of it.
void notifyStep()
{
    // A second connection plays the other terminal; the change has to come from there, while this
    // thread waits on the first one.
    QSqlDatabase other = addReaderDatabase(QStringLiteral("bench_other"), QString(), QString());
    other.open();
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        bool told = false;
        // The table name is ignored, so a signal for any table ends the wait.
        QMetaObject::Connection c = QObject::connect(DataEvents::instance(), &DataEvents::serverTableChanged,
                                                     [&told](const QString &) { told = true; });
        QElapsedTimer t;
        t.start();
        // The price keeps its value, but PostgreSQL still writes the row and fires its triggers.
        // With no transaction open the statement commits at once, and PostgreSQL delivers
        // notifications only after a commit.
        QSqlQuery(other).exec(QStringLiteral("UPDATE m_products SET f_price=f_price WHERE f_name='花茶'"));
        // The signal can arrive only while events are processed, so the loop keeps pumping them.
        // After 5 seconds it gives up, and the pass counts with about 5000 ms.
        while (!told && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        times << t.nsecsElapsed() / 1e6;
        // The lambda holds a reference to this pass's `told`, so it must be disconnected before
        // that variable goes away.
        QObject::disconnect(c);
    }
    std::sort(times.begin(), times.end());
    report(QStringLiteral("another terminal told"), times.at(2), 0);
    other.close();
    // Replacing the handle releases the connection, which removeDatabase() needs.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_other"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString server = qEnvironmentVariable("VELMAR_TEST_SERVER");
    if (server.isEmpty()) {
        out << "set VELMAR_TEST_SERVER=\"host=… port=… user=…\"\n";
        return 2;
    }
    const int orders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    // The process id keeps two runs on the same server from using one database.
    const QString name = QStringLiteral("bench_terminals_%1").arg(QCoreApplication::applicationPid());
    // template0 accepts an encoding that differs from the one the server's default template has.
    admin(server, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    QTemporaryDir dir;
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = QStringLiteral("bench");
    EXE_DIR() = dir.path();
    DATA_DIR() = dir.path();
    ServerAddress address;
    QString problem;
    parseServerAddress(server + QStringLiteral(" dbname=") + name, &address, &problem);
    // The result of CREATE DATABASE is not looked at above, so a database that could not be made
    // shows up here.
    if (!initServerDatabase(address).outcome.ok()) {
        out << "no server shop\n";
        return 2;
    }
    CUR_USER() = QJsonObject{{QStringLiteral("id"), 1},
                             {QStringLiteral("user"), QStringLiteral("admin")},
                             {QStringLiteral("name"), QStringLiteral("admin")},
                             {QStringLiteral("role"), QStringLiteral("管理员")}};
    // The order matters: the list steps read what fill() wrote, before the checkouts add orders of
    // their own.
    fill(orders);
    listSteps();
    checkoutStep();
    notifyStep();
    // The program's own connection is closed and its handle released before the drop. FORCE ends
    // whatever sessions are still connected, which would otherwise make the server refuse.
    DB().close();
    DB() = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("main"));
    admin(server, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    return 0;
}
