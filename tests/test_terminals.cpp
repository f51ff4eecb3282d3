// Several terminals on one shop: a second connection that acts on what the first just changed gets the refusal
// one terminal gives itself, and terminals working at once (this program started again as a terminal of its
// own, `--terminal`) never pay a bill twice, never run a room or a technician twice and never take one number
// twice; afterwards every bill, payment and ledger is whole. On the local file and, with a test server, on it.
#include "tests/billfixture.h"

#include "engine/base/dialect.h"
#include "engine/bill/billaudit.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/ledgercheck.h"
#include "engine/bill/memberbalance.h"
#include "engine/datafile/database.h"
#include "engine/datafile/ledgeropening.h"
#include "engine/desk/lineclocks.h"
#include "engine/desk/serviceclock.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QTextStream>
#include <QThread>

#include <memory>

using namespace billtest;

namespace {

const int kRooms = 12;

QString roomName(int i)
{
    return QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString techName(int i)
{
    return QStringLiteral("技师%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Rooms R01…R12, free, and as many technicians on duty today.
void seedFloor()
{
    for (int i = 1; i <= kRooms; ++i) {
        execBound(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES(?,'空闲')"), {roomName(i)});
        execBound(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES(?,?,'技师','在职')"),
                  {QStringLiteral("JS%1").arg(i), techName(i)});
    }
    // The shop's stock gets its opening rows, so that every stock figure is its ledger.
    openStockLedger();
}

bool busy(const QString &text)
{
    return text == busyMessage();
}

// The work of one terminal, as a user repeats an action the database was too busy for, or one told as not saved
// while the server was away, once it is back (one whose saving is unknown is read again by the next try's checks).
template <typename Act> auto retried(Act act)
{
    auto result = act();
    for (int i = 0; i < 200 && (busy(result.text) || result.text == lostServerMessage()); ++i) {
        QThread::msleep(busy(result.text) ? 20 : 100);
        result = act();
    }
    return result;
}

StartBill roomStart(int room, int tech)
{
    StartBill b;
    b.room = roomName(room);
    b.member = QStringLiteral("散客");
    StartLine line;
    line.service = QStringLiteral("足疗");
    line.tech = techName(tech);
    b.lines << line;
    return b;
}

PayInput cashFor(int bill)
{
    return PayInput{bill, {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}}, 0, false};
}

// Random desk work over every open bill of the shop, whoever opened it.
class Desk
{
public:
    explicit Desk(quint32 seed) : random(seed) {}
    int pick(int n) { return int(random.bounded(n)); }
    int someBill()
    {
        const QList<QJsonObject> rows =
            queryRows(QStringLiteral("SELECT id FROM m_orders WHERE f_status IN ('待付款','部分付款','已结账') "
                                     "ORDER BY id DESC LIMIT 30"));
        return rows.isEmpty() ? 0 : int(numberValue(rows.at(pick(int(rows.size()))).value(QStringLiteral("id"))));
    }
    QString step()
    {
        const int bill = someBill();
        switch (pick(10)) {
        case 0:
        case 1:
            return retried([&] {
                       return openBill(visit(
                           {product(QStringLiteral("花茶"), 1 + pick(2)), service(QStringLiteral("足疗"), QString())},
                           pick(2) == 0));
                   })
                .text;
        case 2:
            return retried([&] { return addLine(bill, product(QStringLiteral("精油"))); }).text;
        case 3: {
            const Bill b = loadBill(bill);
            return b.lines.isEmpty() ? QString() : retried([&] { return removeLine(b.lines.last().id); }).text;
        }
        case 4:
        case 5:
            return retried([&] { return payBill(cashFor(bill)).outcome; }).text;
        case 6: {
            const double half = toCents(loadBill(bill).header.due() / 2);
            return retried([&] {
                       return payBill(PayInput{bill, {Payment{QStringLiteral("微信"), half, 0}}, 0, true}).outcome;
                   })
                .text;
        }
        case 7:
            return retried([&] { return refundBill(bill, QStringLiteral("随机退款")); }).text;
        case 8:
            return retried([&] { return voidBill(bill, QStringLiteral("随机作废")); }).text;
        default:
            return pick(2) == 0 ? retried([&] { return topUpBalance(memberId(), 100, QStringLiteral("现金")); }).text
                                : retried([&] { return deductBalance(memberId(), 10 + pick(20)); }).text;
        }
    }

private:
    QRandomGenerator random;
};

// This program as a terminal of its own on the shop at `target` (a database file or a server's address): it sets
// up the small shop, opens bills, pays every open bill, starts the rooms, works at random or checks that every bill
// is whole, and writes a line per result. tools/terminalfaults.sh runs it too.
int runTerminal(const QStringList &args)
{
    const QString target = args.value(2);
    const QString work = args.value(3);
    const int count = args.value(4).toInt();
    testutil::useShippedSchema();
    QTextStream out(stdout);
    // A database file by its absolute path (C:/… on Windows), else a server's address.
    if (QDir::isAbsolutePath(target)) {
        DB() = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("main"));
        DB().setDatabaseName(target);
        DB().setConnectOptions(databaseConnectOptions());
        if (!DB().open())
            return 3;
        execSql(QStringLiteral("PRAGMA foreign_keys=ON"));
    } else {
        ServerAddress address;
        QString problem;
        if (!parseServerAddress(target, &address, &problem) || !initServerDatabase(address).outcome.ok())
            return 3;
    }
    testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
    if (work == QStringLiteral("shop")) {
        seedShop();
        // Stock for a long campaign; its opening row comes with the floor.
        execSql(QStringLiteral("UPDATE m_products SET f_stock=100000"));
        seedFloor();
    } else if (work == QStringLiteral("check")) {
        // What tools/terminalfaults.sh asks after its faults: every bill and ledger whole, no number twice.
        QStringList faults = billFaults() + ledgerProblems();
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT f_no FROM m_orders GROUP BY f_no HAVING "
                                                               "COUNT(*)>1")))
            faults << QStringLiteral("单号重复：") + S(row.value(QStringLiteral("f_no")));
        for (const QString &fault : std::as_const(faults))
            out << "fault " << fault << '\n';
    } else if (work == QStringLiteral("bills")) {
        for (int i = 0; i < count; ++i) {
            const BillOutcome o = retried([] { return openBill(visit({product(QStringLiteral("花茶"))}, false)); });
            out << (o.ok() ? QStringLiteral("opened ") + o.text : QStringLiteral("failed ") + o.text) << '\n';
        }
    } else if (work == QStringLiteral("pay")) {
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT id FROM m_orders ORDER BY id"))) {
            const int bill = int(numberValue(row.value(QStringLiteral("id"))));
            const BillOutcome o = retried([&] { return payBill(cashFor(bill)).outcome; });
            out << (o.ok() ? QStringLiteral("paid %1").arg(bill)
                           : QStringLiteral("refused %1 %2").arg(bill).arg(o.text))
                << Qt::endl;
        }
    } else if (work == QStringLiteral("rooms")) {
        // The second terminal asks each room for the next terminal's technician: rooms and technicians collide.
        const int shift = args.value(5).toInt();
        for (int i = 1; i <= kRooms; ++i) {
            const BillOutcome o = retried([&] { return startLines(roomStart(i, (i + shift - 1) % kRooms + 1)); });
            out << (o.ok() ? QStringLiteral("started") : QStringLiteral("refused ") + o.text) << '\n';
        }
    } else if (work == QStringLiteral("desk")) {
        Desk desk(args.value(5).toUInt());
        for (int i = 0; i < count; ++i) {
            const QString text = desk.step();
            if (busy(text))
                out << "busy\n";
        }
    }
    out << "end\n";
    out.flush();
    DB().close();
    return 0;
}

} // namespace

class TestTerminals : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;
    QSqlDatabase mine;
    QSqlDatabase other;

    // The second terminal's connection to the same shop.
    void openSecondTerminal()
    {
        mine = DB();
        other = addReaderDatabase(QStringLiteral("terminal2"), DB().databaseName(), databaseConnectOptions());
        QVERIFY(other.open());
        QSqlQuery(other).exec(onServer() ? QStringLiteral("SET client_min_messages TO warning")
                                         : QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    void closeSecondTerminal()
    {
        if (mine.isValid())
            DB() = mine;
        mine = QSqlDatabase();
        if (other.isValid()) {
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("terminal2"));
        }
    }

    // Where a terminal process finds the shop.
    QString target() const { return onServer() ? serverAddressText(activeServerAddress()) : DB().databaseName(); }

    // Runs two terminals at once, each with its own arguments, and gives each one's lines.
    QList<QStringList> runTerminals(const QStringList &first, const QStringList &second)
    {
        QList<QStringList> lines;
        std::vector<std::unique_ptr<QProcess>> terminals;
        for (const QStringList &args : {first, second}) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--terminal"), target()} + args);
            terminals.push_back(std::move(p));
        }
        for (auto &p : terminals) {
            p->waitForFinished(-1);
            // Windows writes the terminal's lines in text mode, ending in CR LF.
            const QStringList out = QString::fromUtf8(p->readAllStandardOutput())
                                        .remove(QLatin1Char('\r'))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            lines << out;
        }
        return lines;
    }

    void checkWhole()
    {
        const QStringList faults = billFaults() + ledgerProblems();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_no FROM m_orders GROUP BY f_no "
                                         "HAVING COUNT(*)>1) d")),
                 0);
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        seedFloor();
    }
    void cleanup()
    {
        closeSecondTerminal();
        shop.reset();
    }

    // The second terminal acts on what it still shows after the first acted: the refusal it gets is the one
    // the first terminal gets doing the same again, and it writes nothing.
    void secondTerminalIsRefusedAsTheFirst_data()
    {
        QTest::addColumn<QString>("act");
        QTest::newRow("checkout of one bill") << "checkout";
        QTest::newRow("one bill voided twice") << "void";
        QTest::newRow("one technician in two rooms") << "technician";
    }
    void secondTerminalIsRefusedAsTheFirst()
    {
        QFETCH(QString, act);
        const int bill = openBill(visit({product(QStringLiteral("精油"))}, false)).id;
        QVERIFY(bill > 0);
        openSecondTerminal();
        const auto second = [&]() -> BillOutcome {
            if (act == QStringLiteral("checkout"))
                return payBill(cashFor(bill)).outcome;
            if (act == QStringLiteral("void"))
                return voidBill(bill, QStringLiteral("客人离店"));
            return startLines(roomStart(2, 1));
        };
        // Both see it as open: the bill payable, the room and technician free.
        DB() = other;
        QCOMPARE(payRefusal(cashFor(bill)), QString());
        DB() = mine;
        const BillOutcome first = act == QStringLiteral("technician") ? startLines(roomStart(1, 1)) : second();
        QVERIFY2(first.ok(), qPrintable(first.text));
        const BillOutcome again = second();
        QCOMPARE(again.kind, BillOutcome::Refused);
        const QString before = snapshot();
        DB() = other;
        const BillOutcome told = second();
        DB() = mine;
        QCOMPARE(told.kind, BillOutcome::Refused);
        QCOMPARE(told.text, again.text);
        QCOMPARE(snapshot(), before);
    }

    // A second terminal starting a room the first just started adds its line to the room's bill, as one
    // terminal does: the room never holds two bills.
    void aRoomStartedFromTwoTerminalsHoldsOneBill()
    {
        openSecondTerminal();
        const BillOutcome first = startLines(roomStart(1, 1));
        QVERIFY2(first.ok(), qPrintable(first.text));
        DB() = other;
        const BillOutcome second = startLines(roomStart(1, 2));
        DB() = mine;
        QVERIFY2(second.ok(), qPrintable(second.text));
        QCOMPARE(second.id, first.id);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_order_id) FROM m_clock_log WHERE f_room='R01'")), 1);
    }

    // Two terminals opening 500 bills each at once: 1000 bills, 1000 numbers, each of today's form.
    void numbersNeverCollideAcrossTerminals()
    {
        const int each = 500;
        const QList<QStringList> lines = runTerminals({QStringLiteral("bills"), QString::number(each)},
                                                      {QStringLiteral("bills"), QString::number(each)});
        QSet<QString> numbers;
        static const QRegularExpression form(QStringLiteral("^DJ\\d{8}\\d{4}$"));
        for (const QStringList &terminal : lines) {
            QCOMPARE(terminal.size(), each + 1);
            QCOMPARE(terminal.last(), QStringLiteral("end"));
            for (int i = 0; i < each; ++i) {
                QVERIFY2(terminal.at(i).startsWith(QStringLiteral("opened ")), qPrintable(terminal.at(i)));
                const QString no = terminal.at(i).mid(7);
                QVERIFY2(form.match(no).hasMatch(), qPrintable(no));
                numbers.insert(no);
            }
        }
        QCOMPARE(numbers.size(), 2 * each);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_no) FROM m_orders")), 2 * each + 0);
        checkWhole();
    }

    // Two terminals paying the same 40 bills at once: each bill is paid once, the other terminal told it is paid.
    void eachBillIsPaidOnceAcrossTerminals()
    {
        const int bills = 40;
        for (int i = 0; i < bills; ++i)
            QVERIFY(openBill(visit({product(QStringLiteral("花茶"), 1 + i % 3)}, false)).ok());
        const QList<QStringList> lines = runTerminals({QStringLiteral("pay")}, {QStringLiteral("pay")});
        QHash<QString, int> paid;
        for (const QStringList &terminal : lines) {
            QCOMPARE(terminal.size(), bills + 1);
            for (int i = 0; i < bills; ++i) {
                const QStringList words = terminal.at(i).split(QLatin1Char(' '));
                if (words.first() == QStringLiteral("paid"))
                    ++paid[words.at(1)];
                else
                    QCOMPARE(terminal.at(i).section(QLatin1Char(' '), 2), payRefusal(cashFor(words.at(1).toInt())));
            }
        }
        QCOMPARE(paid.size(), bills);
        for (auto it = paid.cbegin(); it != paid.cend(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(QStringLiteral("bill %1 paid %2 times").arg(it.key()).arg(it.value())));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), bills);
        checkWhole();
    }

    // Two terminals starting every room at once, the second with the next room's technician: no room holds two
    // bills' clocks and no technician runs two clocks.
    void roomsAndTechniciansRunOnceAcrossTerminals()
    {
        const QList<QStringList> lines =
            runTerminals({QStringLiteral("rooms"), QStringLiteral("0"), QStringLiteral("0")},
                         {QStringLiteral("rooms"), QStringLiteral("0"), QStringLiteral("1")});
        int started = 0;
        for (const QStringList &terminal : lines) {
            QCOMPARE(terminal.last(), QStringLiteral("end"));
            started += int(terminal.count(QStringLiteral("started")));
        }
        QVERIFY(started > 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_state='进行中'")), started);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_room FROM m_clock_log WHERE f_state='进行中' "
                                         "GROUP BY f_room HAVING COUNT(DISTINCT f_order_id)>1) r")),
                 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM (SELECT f_tech FROM m_clock_log WHERE f_state='进行中' "
                                         "GROUP BY f_tech HAVING COUNT(*)>1) t")),
                 0);
        checkWhole();
    }

    // Two terminals doing random desk work on the same bills at once.
    void randomWorkOfTwoTerminalsStaysWhole()
    {
        const QString steps = qEnvironmentVariable("VELMAR_TERMINAL_STEPS", QStringLiteral("200"));
        for (int i = 0; i < 5; ++i)
            QVERIFY(openBill(visit({product(QStringLiteral("花茶"))})).ok());
        const QList<QStringList> lines = runTerminals({QStringLiteral("desk"), steps, QStringLiteral("11")},
                                                      {QStringLiteral("desk"), steps, QStringLiteral("12")});
        for (const QStringList &terminal : lines) {
            QCOMPARE(terminal.last(), QStringLiteral("end"));
            QCOMPARE(terminal.count(QStringLiteral("busy")), 0);
        }
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) > 20);
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_status='已结账'")) > 0);
        checkWhole();
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--terminal"))
        return runTerminal(args);
    TestTerminals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_terminals.moc"
