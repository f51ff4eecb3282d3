// Bills with lines at shop scale: by default 1,000,000 orders written the way an older version wrote them (no
// lines), migrated at start-up to one line each, then given 1.5 more lines a bill on average (2.5 a bill). Each step
// prints the program's time (its own classes), the same work as plain statements on raw SQLite, and their ratio:
// the migration (orders a second), opening the orders page, a search, a checkout of a 6-line bill by 3 pay types,
// the order form's draft of five edits tried, a refund of two chosen lines, and the room board's reload. Run by
// hand: bench_bills [orders]
#include "bench/benchutil.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/bill/bill.h"
#include "engine/bill/billdraft.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/datafile/billmigration.h"
#include "engine/datafile/database.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"
#include "ui/modules/modulepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace {

// Text stays in this stream's buffer until report() flushes it or the program ends, so a raw error
// can show up together with the next step's line.
QTextStream out(stdout);

// Holds one connection of its own beside the program's and closes it when the scope ends. It is
// handed on by reference, because a copied Raw would close the same handle a second time.
struct Raw
{
    sqlite3 *db = nullptr;
    explicit Raw(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~Raw() { sqlite3_close(db); }
    // Failures are printed and the run goes on, so a step whose plain statements failed still gets
    // a time. A raw error line above a step means that its plain figure can't be trusted.
    void exec(const QString &sql) const
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            out << "raw error: " << error << " in " << sql.left(120) << "\n";
            // SQLite allocates the message, so it has to go back through sqlite3_free rather than
            // free or delete.
            sqlite3_free(error);
        }
    }
    // Every cell of every row read as text, as a caller would.
    int rows(const QString &sql) const
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            out << "raw error: " << sqlite3_errmsg(db) << " in " << sql.left(160) << "\n";
            return 0;
        }
        int n = 0;
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                sqlite3_column_text(st, i);
            ++n;
        }
        // A statement that is not finalized would make sqlite3_close refuse to close the
        // connection.
        sqlite3_finalize(st);
        return n;
    }
};

// Returns the median of five runs in milliseconds. The work must be repeatable, since it runs five
// times on the same database: plain steps that write end in a ROLLBACK for this reason, and steps
// that use up a bill are timed by hand in main().
double ms(const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
        // Events left over from a run are handled after its time is taken, so that they don't fall
        // into the next run's time.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    // Times of 9, 4, 5, 30 and 4 ms sort to 4, 4, 5, 9, 30 and give 5, so one slow run, such as a
    // first one on a cold cache, doesn't move the result.
    return times.at(2);
}

// The ratio is the program's time over the plain one: 30 ms against 20 ms prints 1.50. A plain
// time of zero prints a dash instead of dividing.
void report(const QString &step, double program, double raw, const QString &note = QString())
{
    // A stream's field width stays set until it is changed, so it goes back to 0 after each padded
    // value; otherwise the separators would be padded as well.
    out << qSetFieldWidth(46) << Qt::left << step << qSetFieldWidth(0) << " | " << qSetFieldWidth(10) << Qt::right
        << QString::number(program, 'f', 1) << qSetFieldWidth(0) << " ms | " << qSetFieldWidth(10)
        << QString::number(raw, 'f', 1) << qSetFieldWidth(0) << " ms | " << qSetFieldWidth(6)
        << (raw > 0 ? QString::number(program / raw, 'f', 2) : QStringLiteral("—")) << qSetFieldWidth(0) << " | "
        << note << "\n";
    // Shows a finished step at once, while the next one may run for a long time.
    out.flush();
}

// Orders as an older version wrote them: one service each, no lines; a cash line for the paid ones.
void fillOrders(const Raw &raw, int orders)
{
    // One transaction around the whole fill. Without it each insert would commit by itself, and a
    // million orders with their cash lines would take far longer.
    raw.exec(QStringLiteral("BEGIN"));
    // Later steps name these rows by number: moreLines() writes service 3 as 采耳 and product 2 as
    // 花茶, and sixLineBill() asks for services and products 1 to 3. The order of the rows here
    // therefore matters, and so does that the ids start at 1.
    raw.exec(
        QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('足疗',128,60),('推拿',198,90),"
                       "('采耳',68,30)"));
    // The stock of 1e7 is far above what the bench sells, as sixLineBill() takes two of each
    // product.
    raw.exec(QStringLiteral(
        "INSERT INTO m_products(f_code,f_name,f_price,f_status,f_stock) VALUES('P1','精油',68,'在售',1e7),"
        "('P2','花茶',30,'在售',1e7),('P3','艾条',45,'在售',1e7)"));
    raw.exec(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES('T1','王芳','技师','在职'),"
                            "('T2','李静','技师','在职'),('T3','赵敏','技师','在职')"));
    // The member that sixLineBill() names as id 1. The balance covers the 200 taken at each
    // checkout, and the opening entry in the balance log below carries the same amount, so the two
    // agree.
    raw.exec(
        QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES('HY1','张美玲',"
                       "'13800000001',100000000,'正常')"));
    raw.exec(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_member_id) "
                            "VALUES('QC1','2024-01-01','张美玲 / HY1','期初',100000000,100000000,1)"));
    raw.exec(
        QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('A01','空闲'),('A02','空闲'),('A03','空闲')"));
    sqlite3_stmt *st = nullptr;
    // Parameters are used more than once: ?3 is both amount and price, which fits a quantity of 1,
    // and ?2 is the bill's date as well as its created and updated time.
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,f_operator,"
                       "f_service,f_price,f_qty,f_duration,f_tech,f_room,f_hours,sys_ctime,sys_utime,sys_operator) "
                       "VALUES(?1,?2,'客人','13900000000',?3,'现金',?4,'收银',?5,?3,1,60,?6,'A01',1,?2,?2,'admin')",
                       -1, &st, nullptr);
    sqlite3_stmt *cash = nullptr;
    // last_insert_rowid() ties the cash line to the order inserted just before on this connection.
    // The two statements must therefore run back to back, with no other insert in between.
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_order_id) "
                       "VALUES(?2,'收入','营业收款',?3,'现金',?1,last_insert_rowid())",
                       -1, &cash, nullptr);
    const char *services[] = {"足疗", "推拿", "采耳"};
    const char *techs[] = {"王芳", "李静", "赵敏"};
    const double prices[] = {128, 198, 68};
    // Starts 999 days back, so that the 1000 days used below end today.
    const QDate first = QDate::currentDate().addDays(-999);
    for (int i = 0; i < orders; ++i) {
        const QByteArray no = QStringLiteral("DJ%1").arg(i, 9, 10, QLatin1Char('0')).toUtf8();
        // Spreads the orders evenly over 1000 days. With 1,000,000 orders, number 456,700 falls
        // 456 days after the first, and the last one, 999,999, gives 999, which is today. The
        // product is taken in 64 bits because i * 1000 would overflow an int beyond about 2.1
        // million orders.
        const QByteArray day = first.addDays(qint64(i) * 1000 / orders).toString(Qt::ISODate).toUtf8();
        // One order in five is left unpaid (0, 5, 10 and so on) and gets no cash line.
        const bool paid = i % 5 != 0;
        // SQLITE_TRANSIENT has SQLite copy the text, as these byte arrays last for one turn of the
        // loop. The literals bound below live as long as the program and need no copy.
        sqlite3_bind_text(st, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, prices[i % 3]);
        sqlite3_bind_text(st, 4, paid ? "已结账" : "待付款", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, services[i % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, techs[i % 3], -1, SQLITE_STATIC);
        sqlite3_step(st);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(st);
        if (paid) {
            sqlite3_bind_text(cash, 1, no.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(cash, 2, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(cash, 3, prices[i % 3]);
            sqlite3_step(cash);
            sqlite3_reset(cash);
        }
    }
    sqlite3_finalize(st);
    sqlite3_finalize(cash);
    raw.exec(QStringLiteral("COMMIT"));
}

// The plain statement a migration needs at least: one line per order from its own fields.
const QString kPlainMigration = QStringLiteral(
    "INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_tech,f_room,f_minutes,f_qty,f_price,"
    "f_discount,f_amount,f_state) SELECT id,f_no,f_date,'服务',f_service,f_tech,f_room,f_duration,f_qty,f_price,0,"
    "f_amount,'有效' FROM m_orders o WHERE NOT EXISTS(SELECT 1 FROM m_order_lines l WHERE l.f_order_id=o.id)");

// 1.5 more lines a bill on average: a product on every bill, a second service on every other.
void moreLines(const Raw &raw)
{
    // Runs after the migration, which has given each order its first line. Run before it, these
    // lines would make the orders look migrated to a check for orders without lines, such as the
    // one in kPlainMigration.
    raw.exec(QStringLiteral("BEGIN"));
    raw.exec(
        QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_product_id,f_qty,"
                       "f_price,f_discount,f_amount,f_state) SELECT id,f_no,f_date,'产品','花茶',2,1,30,0,30,'有效' "
                       "FROM m_orders"));
    raw.exec(
        QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_order_no,f_date,f_kind,f_item,f_service_id,f_tech,"
                       "f_qty,f_price,f_discount,f_amount,f_state) SELECT id,f_no,f_date,'服务','采耳',3,'赵敏',1,68,"
                       "0,68,'有效' FROM m_orders WHERE id%2=0"));
    // Brings each bill's amount back in line with its lines. An even-numbered bill with a 198
    // service, for instance, becomes 198 + 30 + 68 = 296, and an odd-numbered one with a 128
    // service becomes 128 + 30 = 158.
    raw.exec(QStringLiteral("UPDATE m_orders SET f_amount=(SELECT SUM(f_amount) FROM m_order_lines l WHERE "
                            "l.f_order_id=m_orders.id)"));
    raw.exec(QStringLiteral("COMMIT"));
}

// Stores a new unpaid bill at each call and returns its id. Nothing takes these bills away again,
// so callers open them outside the timed part.
int sixLineBill()
{
    OpenBillInput in;
    in.member = QStringLiteral("张美玲");
    in.memberId = 1;
    in.room = QStringLiteral("A02");
    // Services and products alternate: indexes 0, 2 and 4 are services, 1, 3 and 5 products. The
    // draft and refund steps pick indexes 1 and 3 of the loaded lines, which are products as long
    // as the lines come back in this order.
    for (int i = 1; i <= 3; ++i) {
        LineInput s;
        s.serviceId = i;
        in.lines << s;
        LineInput p;
        p.kind = LineKind::Product;
        p.productId = i;
        p.qty = 2;
        in.lines << p;
    }
    return openBill(in).id;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Text that isn't a number reads as 0 and leaves the order table unfilled.
    const int orders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    // The folder and the database in it are deleted when main() returns, so the database is closed
    // before that.
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    const QString path = DB().databaseName();
    out << "bills: " << orders << " orders, then 2.5 lines a bill\n";
    out << "step                                           |    program |  plain SQL | ratio | note\n";
    {
        // The block closes this connection before the program's own goes on with the file.
        Raw raw(path);
        fillOrders(raw, orders);
    }
    // The plain statement on a copy, the program's migration on the database itself.
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    // Taken before the program's migration, so that both sides start from the same orders without
    // lines. VACUUM can't run inside a transaction, so none may be open here.
    execSql(QStringLiteral("VACUUM INTO %1").arg(q(copy)));
    double plainMs = 0;
    {
        Raw raw(copy);
        QElapsedTimer t;
        t.start();
        // BEGIN and COMMIT are inside the timed span, so the plain figure includes the cost of
        // making the new lines permanent.
        raw.exec(QStringLiteral("BEGIN"));
        raw.exec(kPlainMigration);
        raw.exec(QStringLiteral("COMMIT"));
        plainMs = t.nsecsElapsed() / 1e6;
    }
    // Possible now that the block above has closed its connection to the copy.
    QFile::remove(copy);
    int reports = 0;
    QElapsedTimer t;
    t.start();
    // Timed once instead of through ms(), since it changes the database for good and a second run
    // would find the orders already migrated.
    const bool migrated = migrateOrdersToBills([&reports](qint64, qint64) { ++reports; });
    const double migrationMs = t.nsecsElapsed() / 1e6;
    // The rates are orders over seconds: 1,000,000 orders in 20,000 ms print 50,000 orders/s. The
    // note says all migrated when the migration reports success and a separate count finds no
    // order without lines.
    report(QStringLiteral("migration of %1 orders").arg(orders), migrationMs, plainMs,
           QStringLiteral("%1 orders/s (plain %2/s), %3 progress reports, %4")
               .arg(qint64(orders / (migrationMs / 1000)))
               .arg(qint64(orders / (plainMs / 1000)))
               .arg(reports)
               .arg(migrated && ordersWithoutLines() == 0 ? QStringLiteral("all migrated") : QStringLiteral("FAILED")));
    {
        Raw raw(path);
        moreLines(raw);
    }
    out << "lines: " << countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines")) << "\n";
    // Stays open beside the program's connection for the remaining steps. Both work on the same
    // file, so a write transaction begun here has to end before the program writes again.
    Raw raw(path);

    // The orders page: one row per bill, its count and sum.
    const QJsonObject module = findModule(QStringLiteral("orders"));
    // Kept outside the lambda, because the search step works on the page that the last run leaves
    // open.
    std::unique_ptr<ModulePage> page;
    const double openMs = ms([&] {
        // The new page is built before the assignment destroys the old one, so from the second run
        // on the time includes taking down the previous page.
        page = std::make_unique<ModulePage>(module, nullptr);
        page->resize(1366, 768);
        page->show();
        page->refresh();
    });
    const double openPlain = ms([&] {
        raw.rows(QStringLiteral("SELECT COUNT(*), SUM(f_amount) FROM m_orders"));
        raw.rows(QStringLiteral("SELECT * FROM m_orders ORDER BY id DESC LIMIT 60"));
    });
    // Looked up by object name; a page without such a label leaves the note empty.
    auto *badge = page->findChild<QLabel *>(QStringLiteral("badge"));
    report(QStringLiteral("open the orders page"), openMs, openPlain, badge ? badge->text() : QString());
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("searchBox"));
    // Bill numbers have nine digits after DJ, so this matches DJ000456700 to DJ000456799: 100
    // bills of the default million, more than the 60 rows the plain query reads. With 456,700
    // orders or fewer, none of the filled bills matches.
    const QString keyword = QStringLiteral("DJ0004567");
    const double searchMs = ms([&] {
        search->setText(keyword);
        // The button is found by its caption, so a changed caption would leave the search
        // unstarted while the step still prints a time.
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("查询"))
                b->click();
        }
        // Here events are handled inside the timed span, so work that the click puts off, such as
        // repainting, counts as part of the search.
        QCoreApplication::processEvents();
    });
    const double searchPlain = ms([&] {
        // A pattern that starts with % can't use an ordinary index, so SQLite has to test rows one
        // after another until it has 60 matches.
        raw.rows(QStringLiteral("SELECT * FROM m_orders WHERE f_no LIKE '%DJ0004567%' OR f_phone LIKE '%DJ0004567%' OR "
                                "f_member LIKE '%DJ0004567%' ORDER BY id DESC LIMIT 60"));
    });
    report(QStringLiteral("search a bill number"), searchMs, searchPlain);

    // Checkout of a 6-line bill by card, WeChat and cash with change.
    QList<double> payTimes;
    // A bill is settled by its payment, so each run gets a fresh one. Opening it and reading what
    // is due happen before the clock starts.
    for (int i = 0; i < 5; ++i) {
        const int bill = sixLineBill();
        const double due = loadBill(bill).header.due();
        QElapsedTimer c;
        c.start();
        // Card and WeChat take 200 + 88 = 288, and cash takes what is left: a due of 680 leaves
        // 392. The bill must therefore come to more than 288 for the cash part to be positive.
        const PayResult paid =
            payBill(PayInput{bill,
                             {Payment{QStringLiteral("会员卡余额"), 200, 0}, Payment{QStringLiteral("微信"), 88, 0},
                              Payment{QStringLiteral("现金"), toCents(due - 288), 0}},
                             due,
                             false});
        payTimes << c.nsecsElapsed() / 1e6;
        if (!paid.outcome.ok())
            out << "checkout refused: " << paid.outcome.text << "\n";
    }
    std::sort(payTimes.begin(), payTimes.end());
    // One bill is enough for the plain side, as each run is rolled back and leaves it unpaid.
    const int plainBill = sixLineBill();
    const double payPlain = ms([&] {
        // IMMEDIATE takes the write lock at the start instead of at the first write.
        raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
        raw.rows(QStringLiteral("SELECT * FROM m_order_lines WHERE f_order_id=%1").arg(plainBill));
        raw.rows(QStringLiteral("SELECT SUM(f_amount) FROM m_cashflow WHERE f_order_id=%1").arg(plainBill));
        raw.exec(QStringLiteral("UPDATE m_customers SET f_balance=f_balance-200 WHERE id=1"));
        raw.exec(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_kind,f_amount,f_member_id,f_order_id) VALUES("
                                "'X','消费',-200,1,%1)")
                     .arg(plainBill));
        for (const char *type : {"会员卡余额", "微信", "现金"})
            raw.exec(
                QStringLiteral("INSERT INTO m_cashflow(f_type,f_amount,f_pay_type,f_order_id) VALUES('收入',1,'%1',%2)")
                    .arg(QString::fromUtf8(type))
                    .arg(plainBill));
        raw.exec(QStringLiteral("UPDATE m_orders SET f_status='已结账' WHERE id=%1").arg(plainBill));
        // Puts the balance, cash lines and status back for the next run. It also means that the
        // plain time contains no commit, which matters when reading the ratio.
        raw.exec(QStringLiteral("ROLLBACK"));
    });
    report(QStringLiteral("checkout of a 6-line bill, 3 payments"), payTimes.at(2), payPlain);

    // The order form's draft: five edits on a 6-line bill tried (and rolled back) as the fifth is made.
    {
        const int bill = sixLineBill();
        // The ids of stored lines are needed below, since a quantity edit names the line it
        // changes.
        const QList<BillLine> lines = loadBill(bill).lines;
        QList<BillEdit> edits;
        for (int i = 0; i < 2; ++i) {
            BillEdit add;
            add.line.kind = LineKind::Product;
            add.line.productId = 1 + i;
            edits << add;
        }
        for (int i = 0; i < 2; ++i) {
            BillEdit qty;
            qty.kind = BillEdit::Quantity;
            // 1 + 2 * i gives indexes 1 and 3, the first two products of sixLineBill().
            qty.lineId = lines.at(1 + 2 * i).id;
            qty.value = 3;
            edits << qty;
        }
        BillEdit off;
        off.kind = BillEdit::Discount;
        off.value = 10;
        off.reason = QStringLiteral("熟客");
        edits << off;
        bool tried = false;
        // The same bill serves all five runs because a try leaves nothing behind. The flag holds
        // the outcome of the last run.
        const double draftMs = ms([&] { tried = tryBillEdits(bill, edits).outcome.ok(); });
        const double draftPlain = ms([&] {
            raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (int i = 0; i < 2; ++i)
                raw.exec(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_kind,f_item,f_qty,f_price,f_amount,"
                                        "f_state) VALUES(%1,'产品','精油',1,68,68,'有效')")
                             .arg(bill));
            for (int i = 0; i < 2; ++i)
                raw.exec(QStringLiteral("UPDATE m_order_lines SET f_qty=3, f_amount=3*f_price WHERE id=%1")
                             .arg(lines.at(1 + 2 * i).id));
            // One arg() call fills both places marked %1. The new amount is the sum of the changed
            // lines less the discount of 10, so this has to follow the inserts and updates above.
            raw.exec(QStringLiteral("UPDATE m_orders SET f_discount=10, f_amount=(SELECT SUM(f_amount) FROM "
                                    "m_order_lines WHERE f_order_id=%1)-10 WHERE id=%1")
                         .arg(bill));
            // Reads the lines back before the rollback, while the edits can still be seen.
            raw.rows(QStringLiteral("SELECT * FROM m_order_lines WHERE f_order_id=%1").arg(bill));
            raw.exec(QStringLiteral("ROLLBACK"));
        });
        report(QStringLiteral("order form draft tried, 5 edits"), draftMs, draftPlain,
               tried ? QStringLiteral("rolled back") : QStringLiteral("REFUSED"));
    }

    // A refund of two chosen lines of a paid 6-line bill, a fresh bill each time.
    {
        QList<double> refundTimes;
        QString note = QStringLiteral("given back");
        // Declared outside the loop because the plain side below works on the bill and lines of
        // the last run.
        int bill = 0;
        QList<BillLine> lines;
        for (int i = 0; i < 5; ++i) {
            bill = sixLineBill();
            const PayResult paid =
                payBill(PayInput{bill, {Payment{QStringLiteral("微信"), loadBill(bill).header.due(), 0}}, 0, false});
            // A refused payment would make the refund that follows meaningless, so the message
            // gives the bill and its number of cash lines to look into.
            if (!paid.outcome.ok())
                out << "checkout before the refund refused: " << paid.outcome.text << " (bill #" << bill << ", "
                    << countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_order_id=%1").arg(bill))
                    << " cash lines)\n";
            lines = loadBill(bill).lines;
            QElapsedTimer c;
            c.start();
            // Gives back the lines at indexes 1 and 3, the same ones the plain statements use.
            const BillOutcome back = refundBill(bill, QStringLiteral("退"), {lines.at(1).id, lines.at(3).id});
            refundTimes << c.nsecsElapsed() / 1e6;
            // A refusal replaces the note, so the printed row shows the reason next to the time;
            // with several, the last one stays.
            if (!back.ok())
                note = back.text;
        }
        std::sort(refundTimes.begin(), refundTimes.end());
        // This bill has already been refunded by the program. The plain statements don't look at
        // its state, so they do the same amount of work in each run.
        const double refundPlain = ms([&] {
            raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
            raw.rows(QStringLiteral("SELECT * FROM m_order_lines WHERE f_order_id=%1").arg(bill));
            raw.rows(QStringLiteral("SELECT f_pay_type, SUM(f_amount) FROM m_cashflow WHERE f_order_id=%1 GROUP BY 1")
                         .arg(bill));
            // One outgoing cash line for each returned line, linked to it by f_line_id. The amount
            // of 1 is a placeholder, as the cost of the write is what counts.
            for (int at : {1, 3})
                raw.exec(QStringLiteral("INSERT INTO m_cashflow(f_type,f_amount,f_pay_type,f_order_id,f_line_id) "
                                        "VALUES('支出',1,'微信',%1,%2)")
                             .arg(bill)
                             .arg(lines.at(at).id));
            raw.exec(QStringLiteral("UPDATE m_order_lines SET f_state='已退款' WHERE id IN (%1,%2)")
                         .arg(lines.at(1).id)
                         .arg(lines.at(3).id));
            raw.exec(QStringLiteral("UPDATE m_orders SET f_amount=f_amount-1 WHERE id=%1").arg(bill));
            raw.exec(QStringLiteral("ROLLBACK"));
        });
        report(QStringLiteral("refund of 2 chosen lines"), refundTimes.at(2), refundPlain, note);
    }

    // The board: rooms, each room's latest bill and its running clocks.
    int tiles = 0;
    const double boardMs = ms([&tiles] { tiles = int(loadBoard().size()); });
    const double boardPlain = ms([&] {
        raw.rows(QStringLiteral("SELECT * FROM m_rooms ORDER BY id LIMIT 24"));
        // The three rooms that fillOrders() adds. The filled orders are in A01 and the six-line
        // bills in A02; where a room has no bill, MAX(id) is null and the query returns no row.
        for (const char *room : {"A01", "A02", "A03"})
            raw.rows(QStringLiteral("SELECT * FROM m_orders WHERE id=(SELECT MAX(id) FROM m_orders WHERE f_room='%1')")
                         .arg(QString::fromUtf8(room)));
        raw.rows(QStringLiteral("SELECT * FROM m_clock_log WHERE f_state='进行中'"));
    });
    report(QStringLiteral("room board reload"), boardMs, boardPlain, QStringLiteral("%1 tiles").arg(tiles));
    // The page goes first, while the connection it was built on is still open.
    page.reset();
    DB().close();
    unlockDataFolder();
    return 0;
}
