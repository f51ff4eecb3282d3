// A headless copy of the program's data work for crash tests: each mode starts the way the program
// does and then seeds, imports, runs actions, backs up or restores in a loop until it is killed.
// "check" starts again afterwards and tells whether what was committed survived whole.
//
//   killdriver prepare DIR         fresh data folder with demo data, two backups and the counts to expect
//   killdriver seed|import|bulk|members|actions|orders|money|backup|autobackup|restore|settle|export|bills|
//              migration|month|topups|bookings|desk|linerefunds|formsave DIR
//   killdriver check KIND DIR      prints "OK ..." or "FAIL ...", exit code 0 or 1
#include "deskkill.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/datafile/autobackup.h"
#include "engine/datafile/billmigration.h"
#include "engine/datafile/database.h"
#include "engine/datafile/demodata.h"
#include "engine/datafile/maintenance.h"
#include "engine/desk/actions.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/handover.h"
#include "engine/desk/serviceclock.h"
#include "engine/import/csvimport.h"
#include "engine/import/importrun.h"
#include "engine/lists/modulequery.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/daylock.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/startup/initdatabase.h"
#include "killtest/billkill.h"
#include "killtest/killbookings.h"
#include "killtest/linekill.h"
#include "killtest/monthkinds.h"
#include "killtest/workbookkill.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

// The import and members runs build their files with this many lines, and check() multiplies
// logged imports by it, so a folder must be checked with the value it was filled with. Four logged
// imports mean 800 rows.
const int rowsPerImport = 200;

// The flush matters because the process ends by being killed: text still waiting in the stdio
// buffer would be lost, and the last rounds would be missing from the output when it goes to a
// pipe or a file.
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The start-up of the program, without windows: schema, data folder, database, demo data.
bool startUp(const QString &folder, bool seed = true)
{
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = S(appInfo().value(QStringLiteral("id")), QStringLiteral("app"));
    // The test folder takes the place of the program's own directory, and the database goes into
    // its data subfolder. leftovers() and insertGuardsAsLeft() look for files under that same
    // subfolder.
    EXE_DIR() = folder;
    initDatabase(folder + QStringLiteral("/data"));
    if (!DB().isOpen())
        return false;
    // Seeding is called on each start, including the one check() makes, so a seeding cut off by a
    // kill gets another turn before anything is counted. The seed check also relies on a finished
    // seeding not being logged a second time.
    if (seed)
        seedDemoData();
    // The actions and log entries need a logged-in user, and no login window runs here. A missing
    // admin row still lets the start-up succeed with CUR_USER left as it was; check() reports the
    // missing account by a query of its own.
    const QList<QJsonObject> admin =
        queryRows(QStringLiteral("SELECT id, f_user, f_name, f_role FROM sys_users WHERE f_user='admin'"));
    if (!admin.isEmpty()) {
        CUR_USER() = QJsonObject{{QStringLiteral("id"), admin.first().value(QStringLiteral("id"))},
                                 {QStringLiteral("user"), QStringLiteral("admin")},
                                 {QStringLiteral("name"), admin.first().value(QStringLiteral("f_name"))},
                                 {QStringLiteral("role"), admin.first().value(QStringLiteral("f_role"))}};
    }
    return true;
}

QString expectedPath(const QString &folder)
{
    return folder + QStringLiteral("/expected.json");
}

QJsonObject expected(const QString &folder)
{
    QFile file(expectedPath(folder));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

int count(const QString &sql)
{
    return countSql(sql);
}

// Sums and balances come back as double, which is why the comparisons made with them allow a
// margin such as 0.005 or 0.001 and never ask for exact equality.
double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("0")));
}

// Builds the state the other modes start from. The facts are counted after the demo data is in and
// before any runner works on it, so check() can subtract them and see just what the campaign
// added.
int prepare(const QString &folder)
{
    // Everything under the folder goes first, so DIR has to be one that may be lost. Rows from an
    // earlier campaign would otherwise end up in the counts written below.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (!startUp(folder))
        return 1;
    QJsonObject facts;
    // These starting figures are subtracted in the actions check. With 40 cash-flow lines here and
    // 47 afterwards, seven lines are new, and there must be seven new top-up entries in the log
    // and seven new ledger rows as well.
    facts.insert(QStringLiteral("cashflow"), count(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")));
    facts.insert(QStringLiteral("topups"),
                 count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='会员充值'")));
    facts.insert(QStringLiteral("balance"), number(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=1")));
    facts.insert(QStringLiteral("balanceLog"), count(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log")));
    // Two backups to restore in turn, told apart by their number of orders.
    const QString a = folder + QStringLiteral("/a.db");
    const QString b = folder + QStringLiteral("/b.db");
    // Each count has to describe the backup just written, so no order may be added between the
    // backup and its count. The seven orders inserted next make the second backup differ: 25
    // orders in a.db would mean 32 in b.db.
    backupDatabase(a);
    facts.insert(QStringLiteral("ordersA"), count(QStringLiteral("SELECT COUNT(*) FROM m_orders")));
    for (int i = 0; i < 7; ++i)
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member) VALUES('KB%1','乙')").arg(i));
    backupDatabase(b);
    facts.insert(QStringLiteral("ordersB"), count(QStringLiteral("SELECT COUNT(*) FROM m_orders")));
    // Takes the extra orders out of the live database again, which brings its count back to
    // ordersA. A kill before the first restore has landed then still leaves a number the restore
    // check accepts.
    execSql(QStringLiteral("DELETE FROM m_orders WHERE f_no LIKE 'KB%'"));
    QFile file(expectedPath(folder));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(facts).toJson());
    say(QStringLiteral("prepared"));
    return 0;
}

// Imports file after file into the module until killed; `fileText` writes a round's file from its batch name
// (process and round), which the rows carry so that a partly landed import would show.
int importInRounds(const QString &folder, const QString &moduleId, const QString &label,
                   const std::function<QByteArray(const QString &batch)> &fileText)
{
    const QJsonObject module = findModule(moduleId);
    const QString csv = folder + QStringLiteral("/%1.csv").arg(label);
    // The loop has no end of its own: it stops when the process is killed, or with code 1 when the
    // file cannot be opened for writing.
    for (int round = 0;; ++round) {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        // The process id keeps a later run's batches apart from those of an earlier one, although
        // both count their rounds from 0. Process 4711 in round 2 writes the batch 4711_2.
        file.write(fileText(QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(round)));
        // Closing writes out what QFile still buffers. The import opens the same path on its own,
        // so it would read a shortened file if it started before this.
        file.close();
        // As the page imports: on a worker with a connection of its own.
        const std::shared_ptr<CsvImportRun> run = startCsvImport(module, csv);
        // The result is read only after the worker has set finished, since until then it is still
        // being filled in. The shared pointer keeps the run alive for as long as this loop looks
        // at it.
        while (!run->finished)
            QThread::msleep(5);
        const CsvImportResult &result = run->result;
        say(QStringLiteral("%1 %2 %3").arg(label).arg(round).arg(result.imported));
    }
}

// Row 7 of batch 4711_2 becomes item KT-4711_2-7 with the remark 导入4711_2. check() finds the
// campaign's rows by the KT- prefix and counts distinct remarks, which gives the number of batches
// that left any row.
int runImports(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    return importInRounds(folder, QStringLiteral("cashflow"), QStringLiteral("import"), [](const QString &batch) {
        QByteArray text = "日期,收支类型,收支项目,金额,备注\n";
        for (int i = 0; i < rowsPerImport; ++i)
            text += QStringLiteral("2024-05-01,收入,KT-%1-%2,10,导入%1\n").arg(batch).arg(i).toUtf8();
        return text;
    });
}

// Large order imports, the way that sets the day-close guard and the search index's triggers aside while
// the lines go in: each import lands whole with its log entry, the guards are back, the closed day took no row.
const int bulkLines = 3000;
// The generator puts a third of the lines on this day and check() looks for rows on it, so both
// must read the same constant. It is closed before the first import begins.
const QString bulkClosedDay = QStringLiteral("2024-05-01");

int runBulkImports(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    QString error;
    // A second run on the same folder finds the day closed already and goes straight on. If the
    // closing fails the run gives up, because the lines meant to be refused would then be accepted
    // and every later count would be off.
    if (!isDayClosed(bulkClosedDay) && !closeDay(QDate::fromString(bulkClosedDay, Qt::ISODate), &error))
        return 1;
    return importInRounds(folder, QStringLiteral("orders"), QStringLiteral("bulk"), [](const QString &batch) {
        // For i from 0 to 2999 the test i % 3 == 0 picks 1000 lines for the closed day and leaves
        // 2000 on the day after. check() expects that second number in the log entry and in the
        // table.
        QByteArray text = "单号,单据日期,客户/会员,联系电话,金额,状态\n";
        // Every third line falls on the closed day and is refused.
        for (int i = 0; i < bulkLines; ++i)
            text += QStringLiteral("KX-%1-%2,%3,客%2,139%2,8,已结账\n")
                        .arg(batch)
                        .arg(i)
                        .arg(i % 3 == 0 ? bulkClosedDay : QStringLiteral("2024-05-02"))
                        .toUtf8();
        return text;
    });
}

// Members with balances: each imported balance must arrive with its opening ledger row, or neither.
int runMemberImports(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    return importInRounds(folder, QStringLiteral("customers"), QStringLiteral("members"), [](const QString &batch) {
        QByteArray text = "会员卡号,姓名,账户余额,备注\n";
        for (int i = 0; i < rowsPerImport; ++i)
            text +=
                QStringLiteral("KM-%1-%2,会员%2,%3,导入%1\n").arg(batch).arg(i).arg(i % 4 == 0 ? 0 : i + 0.5).toUtf8();
        return text;
    });
}

// Tops up the same customer by 10 again and again. A round that commits must leave one log entry,
// one cash-flow line, one ledger row and 10 more on the balance, and check() compares these four
// with each other.
int runActions(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    const QJsonObject module = findModule(QStringLiteral("customers"));
    const QJsonObject action = findAction(module, QStringLiteral("会员充值"));
    for (int round = 0;; ++round) {
        // Customer 1 is the one whose starting balance prepare() wrote down, so the check holds
        // only while the top-ups go to this id.
        const ActionOutcome result = executeAction(
            module, action, 1,
            {{QStringLiteral("p_amt"), QStringLiteral("10")}, {QStringLiteral("p_pay_type"), QStringLiteral("微信")}});
        say(QStringLiteral("action %1 %2").arg(round).arg(result.ok() ? QStringLiteral("ok") : result.text));
    }
}

// Orders of one member taken in parts, checked out, voided and refunded, the card topped up as it runs low.
int runOrders(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    // The NOT EXISTS condition lets every restart use the same member again. The member begins
    // with no balance and no ledger rows, so from then on the balance must equal the sum of the
    // ledger.
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) SELECT "
                           "'KT001','杀测会员','13900000000',0,0,'正常' WHERE NOT EXISTS(SELECT 1 FROM m_customers "
                           "WHERE f_card_no='KT001')"));
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    const QJsonObject customers = findModule(QStringLiteral("customers"));
    const int member = count(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='KT001'"));
    const QString today = todayDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Reports only whether the action went through. The steps below chain on it with ok &&, so
    // after one refusal the rest of the round is skipped and the order is printed as refused.
    const auto run = [&](const QString &name, int id, const QJsonObject &params) {
        return executeAction(orders, findAction(orders, name), id, params).ok();
    };
    // Numbering goes on where the killed process stopped: each round inserts one order and none is
    // deleted, so the count is the next free number. With KO000000 to KO000011 in the table the
    // next order is KO000012.
    for (int round = count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KO%'"));; ++round) {
        // An order comes to 56.5 at most, so a card holding 300 or more can pay for the coming
        // round and the payments are not refused for lack of balance.
        if (number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='KT001'")) < 300)
            executeAction(customers, findAction(customers, QStringLiteral("会员充值")), member,
                          {{QStringLiteral("p_amt"), QStringLiteral("1000")},
                           {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        const QString no = QStringLiteral("KO%1").arg(round, 6, 10, QLatin1Char('0'));
        // The order is inserted unpaid and committed before any payment, so a kill right after it
        // leaves 待付款 with no lines, which the check accepts. Round 8 costs 50 + 1 + 0.5 = 51.5.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service) "
                               "VALUES(%1,%2,'KT001','',%3,'待付款','足疗')")
                    .arg(q(no), q(today), QString::number(50 + round % 7 + 0.25 * (round % 3))));
        const int id = count(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
        // Odd rounds take the first 20 from the card and even ones in cash, so the part payment
        // goes through the ledger in one case and past it in the other.
        const QString part = round % 2 ? QStringLiteral("会员卡余额") : QStringLiteral("现金");
        bool ok = run(QStringLiteral("部分收款"), id,
                      {{QStringLiteral("p_amt"), QStringLiteral("20")}, {QStringLiteral("p_pay_type"), part}});
        // Rounds 1, 5, 9 and so on are not checked out. Round 1 stays at 部分付款 with its 20 taken,
        // while 5 is refunded and 9 voided from that state, so reversals of half-paid orders occur
        // too.
        if (round % 4 != 1)
            ok = ok && run(QStringLiteral("收款结账"), id,
                           {{QStringLiteral("p_pay_type"),
                             round % 3 ? QStringLiteral("会员卡余额") : QStringLiteral("微信")}});
        // A number divisible by both 3 and 5, such as 15, is voided and not refunded as well,
        // because an order can be reversed by just one of the two branches.
        if (round % 3 == 0)
            ok = ok && run(QStringLiteral("单据作废"), id, {{QStringLiteral("p_reason"), QStringLiteral("杀测作废")}});
        else if (round % 5 == 0)
            ok = ok && run(QStringLiteral("单据退款"), id, {{QStringLiteral("p_reason"), QStringLiteral("杀测退款")}});
        say(QStringLiteral("order %1 %2").arg(no, ok ? QStringLiteral("ok") : QStringLiteral("refused")));
    }
}

// The money kind: two members with balances and times cards, served by two cashiers taking turns.
const QStringList moneyCards = {QStringLiteral("KTM-A"), QStringLiteral("KTM-B")};
// Runs parallel to moneyCards: one index picks the card number, the name and the last digit of the
// phone number. Entries in the two lists have to be added or moved together.
const QStringList moneyNames = {QStringLiteral("杀测甲"), QStringLiteral("杀测乙")};
// The accounts take turns by shift, and check() requires both of them to exist in sys_users
// whatever kind was run.
const QStringList moneyAccounts = {QStringLiteral("admin"), QStringLiteral("user")};
const QString moneyService = QStringLiteral("足疗");
const QString moneyRoom = QStringLiteral("VIP包间1");
// With three rounds to a shift, rounds 0 to 2 belong to admin, 3 to 5 to user and 6 to 8 to admin
// again. The handover is made in the last round of each shift.
const int roundsPerShift = 3;

// The logged-in user becomes the account, as after its login.
bool logIn(const QString &user)
{
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id, f_name, f_role FROM sys_users WHERE f_user=%1").arg(q(user)));
    // An unknown account leaves the current user untouched, so later work would still be booked
    // under the previous cashier.
    if (rows.isEmpty())
        return false;
    CUR_USER() = QJsonObject{{QStringLiteral("id"), rows.first().value(QStringLiteral("id"))},
                             {QStringLiteral("user"), user},
                             {QStringLiteral("name"), rows.first().value(QStringLiteral("f_name"))},
                             {QStringLiteral("role"), rows.first().value(QStringLiteral("f_role"))}};
    return true;
}

// The members and the room the rounds use, set up once in one transaction.
bool setUpMoney()
{
    // The inserts and the room update are committed together at the end. A kill in between leaves
    // none of them, and the next start can run the whole set-up again.
    SqlTransaction txn;
    if (!txn.isActive())
        return false;
    for (int i = 0; i < moneyCards.size(); ++i) {
        if (!execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) "
                                    "SELECT %1,%2,%3,0,0,'正常' WHERE NOT EXISTS(SELECT 1 FROM m_customers WHERE "
                                    "f_card_no=%1)")
                         .arg(q(moneyCards.at(i)), q(moneyNames.at(i)), q(QStringLiteral("1390000000%1").arg(i)))))
            return false;
    }
    // A card of each member for another service, which an order of the campaign's service must never use.
    for (int i = 0; i < moneyCards.size(); ++i) {
        // The card takes its f_member_id from the member's own row, so the members must be
        // inserted before this loop; without a matching member the SELECT yields nothing and no
        // card is made. Its six uses must still all be left when check() looks at the KTD- cards.
        if (!execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,"
                                    "f_start_date,f_end_date,f_status,f_service,f_member_id) SELECT %1,%2,'精油六次卡',"
                                    "6,0,6,%3,'','有效','精油SPA',id FROM m_customers WHERE f_card_no=%4 AND NOT "
                                    "EXISTS(SELECT 1 FROM m_fx_times_card WHERE f_no=%1)")
                         .arg(q(QStringLiteral("KTD-%1").arg(i)), q(moneyNames.at(i)),
                              q(todayDate().toString(Qt::ISODate)), q(moneyCards.at(i)))))
            return false;
    }
    // The room is the campaign's own from now on: free, and left to it by the demo's rooms.
    if (!execSql(QStringLiteral("UPDATE m_rooms SET f_room_status='空闲' WHERE f_room=%1 AND f_room_status NOT IN "
                                "('空闲','使用中','清洁中')")
                     .arg(q(moneyRoom))))
        return false;
    return txn.commit();
}

int memberId(int which)
{
    return count(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no=%1").arg(q(moneyCards.at(which))));
}

// A new times card for the service when the member's cards are nearly used up.
void keepTimesCard(int which)
{
    const int member = memberId(which);
    // Adds up what is left on the member's valid cards for this service. SUM over no cards is
    // NULL, which IFNULL turns into 0, so a member without cards gets one. With one use left a new
    // card brings the total to seven.
    if (count(QStringLiteral("SELECT IFNULL(SUM(f_left),0) FROM m_fx_times_card WHERE f_member_id=%1 AND "
                             "f_status='有效' AND f_service=%2")
                  .arg(member)
                  .arg(q(moneyService))) >= 2)
        return;
    // The number of cards made so far becomes the next suffix: after three cards of member 0 the
    // new one is KTC-0-0003. This works because the campaign never deletes its cards.
    const int cards = count(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card WHERE f_no LIKE %1")
                                .arg(q(QStringLiteral("KTC-%1-%").arg(which))));
    // The card starts with used 0 and left equal to the total, the same relation
    // timesCardsOffUses() later tests against the cash-flow lines.
    execSql(QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_start_date,"
                           "f_end_date,f_status,f_service,f_member_id) VALUES(%1,%2,'足疗六次卡',6,0,6,%3,'','有效',%4,"
                           "%5)")
                .arg(q(QStringLiteral("KTC-%1-%2").arg(which).arg(cards, 4, 10, QLatin1Char('0'))),
                     q(moneyNames.at(which)), q(todayDate().toString(Qt::ISODate)), q(moneyService))
                .arg(member));
}

// A busy or dirty room left by a kill is made free again.
void freeRoom()
{
    const QString status =
        scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room=%1").arg(q(moneyRoom)));
    if (status == QStringLiteral("使用中"))
        endClocks(moneyRoom);
    // The status is read a second time because it may have changed: a room that endClocks() leaves
    // in 清洁中 still has to be cleaned before a new clock can start in it.
    if (scalar(QStringLiteral("SELECT f_room_status FROM m_rooms WHERE f_room=%1").arg(q(moneyRoom))) ==
        QStringLiteral("清洁中"))
        finishCleaning(moneyRoom);
}

// Round after round: top-ups, orders paid in cash, by WeChat, from the balance or with a times card, some in
// parts, some voided or refunded, a clock with its commission now and then, 余额扣款; every few rounds the
// cashier hands over and the other one logs in.
int runMoney(const QString &folder)
{
    if (!startUp(folder) || !setUpMoney())
        return 1;
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    const QJsonObject customers = findModule(QStringLiteral("customers"));
    // Gives an empty text on success and the action's name with its message on refusal, which
    // note() collects. Unlike in runOrders() a refusal does not end the round; the later steps
    // still run and the printed line lists what was refused.
    const auto run = [&](const QJsonObject &module, const QString &name, int id, const QJsonObject &params) {
        const ActionOutcome outcome = executeAction(module, findAction(module, name), id, params);
        return outcome.ok() ? QString() : name + QLatin1Char(' ') + outcome.text;
    };
    // The payment type changes every second round while the member changes every round, so each
    // member gets to use each type. Rounds 0 and 1 pay in cash, 2 and 3 by WeChat, 4 and 5 from
    // the balance, 6 and 7 with a times card, then cash again.
    QStringList payTypes = {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("会员卡余额"),
                            QStringLiteral("次卡")};
    // Orders hold the member's card number in f_member, so this condition finds all of the
    // campaign's orders, including those from clocks, whose numbers do not start with KP.
    const QString mine = QStringLiteral("f_member IN (%1,%2)").arg(q(moneyCards.at(0)), q(moneyCards.at(1)));
    // Rounds go on from the last numbered order: a round that made no order (a refused clock) must not make the
    // next run reuse its number, which would pay the older order again.
    const int first = count(QStringLiteral("SELECT COALESCE(MAX(CAST(substr(f_no,3) AS INTEGER)),-1)+1 FROM m_orders "
                                           "WHERE f_no LIKE 'KP%' AND ") +
                            mine);
    // The larger of two counts is used. After rounds 0 to 7 the newest KP order is KP000006, which
    // gives 7; with the two clock orders of rounds 3 and 7 counted there are 8 orders, so the run
    // goes on at 8. Had round 3 been refused, both figures would be 7 and KP000007 would still be
    // unused.
    for (int round = std::max(first, count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE ") + mine));; ++round) {
        const QString account = moneyAccounts.at((round / roundsPerShift) % 2);
        logIn(account);
        const int which = round % 2;
        const int member = memberId(which);
        QStringList refused;
        const auto note = [&refused](const QString &text) {
            if (!text.isEmpty())
                refused << text;
        };
        // An order costs at most 66.5, so 400 covers the coming round with room to spare. The
        // check needs no record of these top-ups, since it compares the balance with the ledger
        // and not with an expected sum.
        if (number(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=%1").arg(member)) < 400)
            note(run(customers, QStringLiteral("会员充值"), member,
                     {{QStringLiteral("p_amt"), QStringLiteral("500")},
                      {QStringLiteral("p_pay_type"), round % 3 ? QStringLiteral("现金") : QStringLiteral("微信")}}));
        keepTimesCard(which);
        const QString pay = payTypes.at((round / 2) % payTypes.size());
        // The quarter steps make sums with cents, as in round 10: 60 + 3 + 0.25 = 63.25.
        const double amount = 60 + round % 7 + 0.25 * (round % 3);
        const bool clocked = round % 4 == 3;
        // Clocked orders and times card orders are never split. A card use is counted as one line
        // per use in timesCardsOffUses(), not as an amount.
        const bool part = !clocked && pay != QStringLiteral("次卡") && round % 3 == 1;
        const double partAmount = 10 + 0.5 * (round % 4);
        // Leaves some orders part-paid for good. Round 4 is the first: it takes 10.00 from an
        // order of 64.25, is never checked out and matches neither reversal rule below.
        const bool leftAtPart = part && round % 7 == 4;
        int id = 0;
        if (clocked) {
            // A kill during an earlier clocked round can leave the room in use or waiting for
            // cleaning, and the new clock needs it free.
            freeRoom();
            StartRequest request;
            request.room = moneyRoom;
            request.member = moneyCards.at(which);
            request.phone = QStringLiteral("1390000000%1").arg(which);
            request.service = moneyService;
            request.tech = queueHead();
            request.price = amount;
            request.minutes = 60;
            // Started an hour ago, so that the clock served its minutes and earns its commission.
            QString no;
            setNowForTests(nowTime().addSecs(-3600));
            note(startClock(request, &no));
            // The shifted time is ended before the checkout, which therefore sees the sixty
            // minutes as gone. Left in place, it would also give the wrong time to every line and
            // handover that follows.
            setNowForTests(QDateTime());
            // When the clock was refused there is normally no order to find and id stays 0, which
            // skips both the checkout here and the reversal further down.
            id = count(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
            if (id > 0)
                note(checkoutRoom(moneyRoom, id, pay));
            // Cleaning is finished in the same round, so the next clocked round, four rounds
            // later, finds the room free again.
            finishCleaning(moneyRoom);
        } else {
            const QString no = QStringLiteral("KP%1").arg(round, 6, 10, QLatin1Char('0'));
            // The remark holds the part payment as text, such as 10.00, and is written together
            // with the order, before any money is taken. Whenever the kill comes, check() can read
            // from the order itself how much a 部分付款 order should have received.
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service,"
                                   "f_operator,f_member_id,f_remark) VALUES(%1,%2,%3,'',%4,'待付款',%5,%6,%7,%8)")
                        .arg(q(no), q(todayDate().toString(Qt::ISODate)), q(moneyCards.at(which)),
                             QString::number(amount), q(moneyService), q(currentUserName()))
                        .arg(member)
                        .arg(q(part ? QString::number(partAmount, 'f', 2) : QString())));
            id = count(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
            if (part)
                note(run(orders, QStringLiteral("部分收款"), id,
                         {{QStringLiteral("p_amt"), QString::number(partAmount, 'f', 2)},
                          {QStringLiteral("p_pay_type"),
                           round % 2 ? QStringLiteral("会员卡余额") : QStringLiteral("现金")}}));
            if (!leftAtPart)
                note(run(orders, QStringLiteral("收款结账"), id, {{QStringLiteral("p_pay_type"), pay}}));
        }
        const QJsonObject reason{{QStringLiteral("p_reason"), QStringLiteral("杀测第%1轮").arg(round)}};
        // Void comes before refund where both rules fit: round 12 is divisible by 3 and leaves 2
        // when divided by 5, and it is only voided. Round 2 is the first to be refunded.
        if (id > 0 && round % 3 == 0)
            note(run(orders, QStringLiteral("单据作废"), id, reason));
        else if (id > 0 && round % 5 == 2)
            note(run(orders, QStringLiteral("单据退款"), id, reason));
        // Rounds 2, 6, 10 and so on take 3.5 off the card without an order, so the ledger also
        // holds rows that no order accounts for.
        if (round % 4 == 2)
            note(run(customers, QStringLiteral("余额扣款"), member,
                     {{QStringLiteral("p_amt"), QStringLiteral("3.5")},
                      {QStringLiteral("p_note"), QStringLiteral("杀测扣款")}}));
        // Done at the end of rounds 2, 5, 8 and so on, while the cashier of the shift is still
        // logged in; the next round begins by logging in the other one.
        if (round % roundsPerShift == roundsPerShift - 1) {
            Handover h;
            h.takings = shiftTakings();
            h.shift = shiftNameAt(nowTime().time());
            // The counted cash is set to the computed cash, so a handover never has a difference.
            // handoverFaults() depends on this when it compares f_counted with the stored takings.
            h.counted = h.takings.cash;
            QString error;
            // An id of 0 means that the handover was not saved, and the reason is then in error.
            if (saveHandover(h, &error) == 0)
                note(QStringLiteral("交班 ") + error);
        }
        say(QStringLiteral("money %1 %2 %3 %4")
                .arg(round)
                .arg(account, pay, refused.isEmpty() ? QStringLiteral("ok") : refused.join(QStringLiteral(" | "))));
    }
}

int runBackups(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    // Ever new names: one a second would be too slow to catch a backup in the middle.
    const QDateTime base = QDateTime::currentDateTime();
    for (int round = 0;; ++round) {
        // Each process gets a range of 100000 seconds of its own, one per round, so runs with
        // neighbouring process ids do not write the same names. The product is computed as qint64
        // because a process id of 30000 already gives 3,000,000,000 seconds, more than a 32-bit
        // int holds.
        const bool done =
            backupDatabase(backupFilePath(base.addSecs(round + qint64(QCoreApplication::applicationPid()) * 100000)));
        say(QStringLiteral("backup %1 %2").arg(round).arg(done));
    }
}

// Scheduled backups as day close and closing the program write them, an hour apart on the program's clock,
// with a second folder, each after some committed work; the clock starts after the newest backup so names
// never repeat across runs.
int runAutoBackups(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    // The second backup folder lies inside the test folder under a fixed name, and the autobackup
    // check looks for the copies at this same path.
    const QString stick = folder + QStringLiteral("/stick");
    QDir().mkpath(stick);
    setCfg(QStringLiteral("backup_copy_dir"), stick);
    const QList<BackupFile> backups = listBackups();
    QDateTime at = QDateTime::currentDateTime();
    if (!backups.isEmpty() && backups.first().when > at)
        at = backups.first().when;
    for (int round = 0;; ++round) {
        logAct(QStringLiteral("营业记录"), QString::number(round));
        // The time moves on before it is used, so even the first backup is named later than the
        // newest existing one. A step of 3700 seconds is a little over an hour; ten rounds cover
        // 10 hours, 16 minutes and 40 seconds.
        at = at.addSecs(3700);
        setNowForTests(at);
        const AutoBackupOutcome outcome = autoBackup(round % 2 ? QStringLiteral("关闭程序") : QStringLiteral("日结"));
        say(QStringLiteral("autobackup %1 %2 %3").arg(round).arg(int(outcome.kind)).arg(outcome.copyProblem));
    }
}

int runRestores(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    // Restores alternate between two files with different numbers of orders, so each one really
    // changes the database. A kill in the middle must leave one whole state or the other, which is
    // what the order count shows.
    for (int round = 0;; ++round) {
        const QString source = folder + (round % 2 ? QStringLiteral("/b.db") : QStringLiteral("/a.db"));
        const RestoreResult result = restoreDatabaseFrom(source);
        say(QStringLiteral("restore %1 %2").arg(round).arg(int(result)));
    }
}

QString exportPath(const QString &folder)
{
    return folder + QStringLiteral("/orders.csv");
}

// The orders exported over and over to one file, each export logged; every fifth round the log is cleared.
int runExports(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    const QStringList headers{QStringLiteral("单号"), QStringLiteral("客户")};
    for (int round = 0;; ++round) {
        // The rows are the orders in the table followed by 20000 filler lines. The check repeats
        // this sum, so a change to the number of filler lines has to be made in both places.
        const TableRows rows = [] {
            TableRows all;
            for (const QJsonObject &row : queryRows(QStringLiteral("SELECT f_no,f_member FROM m_orders ORDER BY id")))
                all.append({S(row.value(QStringLiteral("f_no"))), S(row.value(QStringLiteral("f_member")))});
            // Enough rows that a kill lands in the writing.
            for (int i = 0; i < 20000; ++i)
                all.append({QStringLiteral("X%1").arg(i), QStringLiteral("批量")});
            return all;
        }();
        // Every round writes to the same path, so from the second round on a kill can hit the
        // replacing of an existing file as well as the writing of a new one.
        const Outcome exported =
            exportCsvTo(exportPath(folder), headers, tableSource(rows), {}, QStringLiteral("服务收银单"));
        // The log is cleared in rounds 4, 9, 14 and so on. In the other rounds a plain done
        // outcome is used, so the line below can print a kind each time.
        const Outcome cleared = round % 5 == 4 ? clearOperationLog() : Outcome::done();
        say(QStringLiteral("export %1 %2 %3").arg(round).arg(int(exported.kind)).arg(int(cleared.kind)));
    }
}

// A day at a time from 2001: a cash line, the shift's handover, the day closed, every other day reopened.
int runSettle(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    const QJsonObject cashflow = findModule(QStringLiteral("cashflow"));
    // A reopened day keeps its row in sys_dayclose with f_closed=0, so the number of rows is the
    // number of days already closed once. With three rows the run goes on at 2001-01-04.
    const int start = count(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose"));
    for (int round = start;; ++round) {
        const QDate day = QDate(2001, 1, 1).addDays(round);
        const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
        // A kill after this line but before the day is closed makes the next run start with the
        // same day again. It then has a second cash line and perhaps a second handover, which is
        // why the check compares totals and does not expect one handover per day.
        saveRecord(cashflow,
                   {{QStringLiteral("date"), d},
                    {QStringLiteral("type"), QStringLiteral("收入")},
                    {QStringLiteral("item"), QStringLiteral("KS-") + d},
                    {QStringLiteral("amount"), QStringLiteral("10")},
                    {QStringLiteral("pay_type"), QStringLiteral("现金")}},
                   0);
        Handover h;
        h.takings = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 0)));
        h.shift = QStringLiteral("晚班");
        h.counted = h.takings.cash;
        QString error;
        const int id = saveHandover(h, &error);
        // The cash line and the handover are done first, since a closed day refuses changes to its
        // cash-flow lines.
        const bool closed = closeDay(day, &error);
        // Only odd rounds reopen, and only if the closing worked. 2001-01-01 stays closed and
        // 2001-01-02 is reopened, so the check finds days in both states.
        const bool reopened = round % 2 == 1 && reopenDay(day, QStringLiteral("测试"), &error);
        say(QStringLiteral("settle %1 %2 %3 %4").arg(d).arg(id).arg(closed).arg(reopened));
    }
}

QStringList leftovers(const QString &folder)
{
    // Looks for files whose names show unfinished work, in the data folder and its backup folder.
    // check() calls it after its own start-up, so it reports just what was still there once the
    // program had started again.
    QStringList found;
    const QStringList places = {folder + QStringLiteral("/data"), folder + QStringLiteral("/data/backup")};
    for (const QString &place : places) {
        const QStringList names =
            QDir(place).entryList({QStringLiteral("*.partial*"), QStringLiteral("*.restore*")}, QDir::Files);
        for (const QString &name : names)
            found.append(name);
    }
    return found;
}

// The insert triggers (and the search index's delete trigger, set aside with them) as the kill left them, read
// before a start-up would make them again.
int insertGuardsAsLeft(const QString &folder)
{
    // The result is -1 when the database cannot be opened or read, otherwise the number of the
    // three triggers found. check() wants exactly 3, so both cases show up as faults.
    int found = -1;
    {
        // A separate connection is used because the program's own start-up would change what is to
        // be seen. The inner block matters as well: the QSqlDatabase object must be gone before
        // removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("as_left"));
        db.setDatabaseName(folder + QStringLiteral("/data/velmar.db"));
        if (db.open())
            found =
                scalarOf(queryRowsOn(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' "
                                                        "AND name IN ('dayclose_m_orders_insert','ap_fts_m_orders_ai',"
                                                        "'ap_fts_m_orders_ad')")),
                         QStringLiteral("-1"))
                    .toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("as_left"));
    return found;
}

bool hasColumn(const QString &table, const QString &column)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(%1) WHERE name=%2").arg(q(table), q(column))) >
           0;
}

// Net of cash-flow lines: income in, any 支出 out.
const QString netAmount =
    QStringLiteral("IFNULL(SUM(CASE f_type WHEN '收入' THEN f_amount WHEN '支出' THEN -f_amount ELSE 0 END),0)");

// The lines of order o: by its id where the line carries one, else by its number.
QString linesOfOrder(const QString &line)
{
    // The query around it must call the orders table o. A line with an order id is matched by the
    // id alone, so it cannot count for another order with the same number. The test for an empty
    // number keeps orders without one from collecting every line that has an empty f_related.
    return QStringLiteral("(%1.f_order_id=o.id OR (IFNULL(%1.f_order_id,0)=0 AND %1.f_related=o.f_no AND "
                          "o.f_no<>''))")
        .arg(line);
}

// Orders (o) whose lines disagree with the status; a part-paid order keeps the part it took in its remark, or
// has took `part` when the remark is empty.
int ordersOutOfStep(const QString &where, const QString &part)
{
    // Inside the subquery the plain f_type and f_amount of netAmount mean the columns of the
    // cash-flow line, because SQL looks in the inner table first, even though the order has an
    // f_amount too.
    const QString net =
        QStringLiteral("(SELECT %1 FROM m_cashflow c WHERE %2)").arg(netAmount, linesOfOrder(QStringLiteral("c")));
    // An order of 63.25 with lines of 10 and 53.25 must be 已结账; once voided, a line of 63.25 going
    // out brings it back to 0. An unpaid order must have a net of 0 and a part-paid one exactly
    // its part. Any status text outside the listed ones counts as a fault.
    return count(
        QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND NOT ((o.f_status='待付款' AND "
                       "ABS(%2)<0.005) OR (o.f_status='部分付款' AND ABS(%2-%3)<0.005) OR (o.f_status='已结账' "
                       "AND ABS(%2-o.f_amount)<0.005) OR (o.f_status IN ('已作废','已退款') AND ABS(%2)<0.005))")
            .arg(where, net, part));
}

// Voided and refunded orders (o) without their log entry, and log entries of reversals not in the table.
QPair<int, int> reversalsUnlogged(const QString &where)
{
    // The entry names the order by its id, alone or followed by what the reversal took back.
    const QString entry = QStringLiteral(
        "l.f_action=CASE o.f_status WHEN '已作废' THEN '单据作废' ELSE '单据退款' END AND (l.f_detail='服务收银单 "
        "#'||o.id OR l.f_detail LIKE '服务收银单 #'||o.id||' %')");
    // In the entry condition the space before the % sign is needed: without it the entry of order
    // 12 would also count for order 1.
    const int missing = count(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND o.f_status IN ('已作废',"
                                             "'已退款') AND NOT EXISTS(SELECT 1 FROM sys_logs l WHERE %2)")
                                  .arg(where, entry));
    const int entries =
        count(QStringLiteral("SELECT COUNT(*) FROM sys_logs l JOIN m_orders o ON %1 WHERE %2").arg(entry, where));
    const int reversed = count(
        QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND o.f_status IN ('已作废','已退款')").arg(where));
    // Both figures are needed. If one of two reversed orders has two entries and the other has
    // none, the difference is 0 and only the missing count shows the fault; an entry too many
    // shows only in the difference.
    return {missing, entries - reversed};
}

// Members whose balance is not the sum of their ledger rows (by the member's id where the row has one, else by
// "name / card_no"), or whose newest row shows another balance.
int membersOffLedger(const QString &where)
{
    // This text is put into the query twice, once for the sum and once for the newest row, so both
    // look at the same ledger rows. The row's id decides when it is set; the name is tried only
    // for rows without one.
    const QString rows = QStringLiteral("FROM m_fx_balance_log l WHERE (IFNULL(l.f_member_id,0)>0 AND "
                                        "l.f_member_id=c.id) OR (IFNULL(l.f_member_id,0)=0 AND "
                                        "l.f_member=c.f_name||' / '||c.f_card_no)");
    // Rows of +500, -63.25 and -3.5 need a balance of 433.25, and the newest row must show 433.25
    // too. The first test finds a lost row or a lost balance update, the second a running balance
    // that went wrong. A member without rows must have a balance of 0.
    return count(QStringLiteral("SELECT COUNT(*) FROM m_customers c WHERE %1 AND (ABS(c.f_balance-(SELECT "
                                "IFNULL(SUM(l.f_amount),0) %2))>0.005 OR ABS(c.f_balance-IFNULL((SELECT l.f_balance %2 "
                                "ORDER BY l.id DESC LIMIT 1),0))>0.005)")
                     .arg(where, rows));
}

// Times cards whose left and used counts are not the total less the net uses: 次卡 income lines of the card
// (by its id, else the card's number in the remark) less the 次卡 支出 lines given back for them.
int timesCardsOffUses(const QString &where)
{
    const QString income = QStringLiteral("c.f_pay_type='次卡' AND c.f_type='收入' AND (c.f_card_id=t.id OR "
                                          "(IFNULL(c.f_card_id,0)=0 AND c.f_remark='次卡 '||t.f_no))");
    const QString uses = QStringLiteral("(SELECT COUNT(*) FROM m_cashflow c WHERE %1)").arg(income);
    // A line given back without a card id is tied to the card through f_related: some use of this
    // card must carry the same order number.
    const QString backs =
        QStringLiteral("(SELECT COUNT(*) FROM m_cashflow r WHERE r.f_pay_type='次卡' AND r.f_type='支出' AND "
                       "(r.f_card_id=t.id OR (IFNULL(r.f_card_id,0)=0 AND EXISTS(SELECT 1 FROM m_cashflow c WHERE %1 "
                       "AND c.f_related=r.f_related))))")
            .arg(income);
    // A card of six with two uses and one given back has a net use of 1, so f_left must be 5 and
    // f_used 1. Each column is compared by itself, so a kill between two separate updates would
    // show.
    return count(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card t WHERE %1 AND (t.f_left<>t.f_total-(%2-%3) OR "
                                "t.f_used<>%2-%3)")
                     .arg(where, uses, backs));
}

// Each handover per cashier against the cash-flow lines it covers: the lines of its cashiers after the last line
// their previous handover read (the first: stamped since its start) up to the last line it read. The stored cash
// must be those lines' cash, shifts follow each other without a gap or overlap, and over all handovers of a
// cashier the cash is that of all the cashier's lines handed over. Returns the faults; counts what it read.
QStringList handoverFaults(int *handovers, double *handedOver)
{
    QStringList faults;
    // The cashier of a line is its f_operator, or sys_operator when that is blank. The sums below
    // compare this name with the ones listed in the handover.
    const QString owner = QStringLiteral("COALESCE(NULLIF(TRIM(IFNULL(f_operator,'')),''), IFNULL(sys_operator,''))");
    // Only cash counts here: income adds, 支出 subtracts, and lines with another payment type or
    // direction add nothing.
    const QString cash = QStringLiteral("IFNULL(SUM(CASE WHEN f_pay_type='现金' THEN CASE f_type WHEN '收入' THEN "
                                        "f_amount WHEN '支出' THEN -f_amount ELSE 0 END ELSE 0 END),0)");
    const QString stamp = QStringLiteral("COALESCE(NULLIF(sys_ctime,''), f_date || ' 00:00:00')");
    // What is known of one cashier while the handovers are read in order. lastLine is -1 until the
    // first handover has been seen, start keeps the beginning of that first one, and stored adds
    // up the cash of all of them.
    struct Shift
    {
        qint64 lastLine = -1;
        QString end, start;
        double stored = 0;
    };
    QHash<QString, Shift> shifts;
    // The order by id is essential, because each handover is judged against the one before it of
    // the same cashier. Handovers without f_line_to cannot be tied to lines and are left out.
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id, f_from, f_to, f_line_to, f_cashiers, f_counted, json_extract(f_takings,"
                                 "'$.cash') AS cash FROM sys_handover WHERE f_line_to IS NOT NULL ORDER BY id"));
    *handovers = rows.size();
    *handedOver = 0;
    for (const QJsonObject &row : rows) {
        const QString id = QString::number(qint64(numberValue(row.value(QStringLiteral("id")))));
        const qint64 lineTo = qint64(numberValue(row.value(QStringLiteral("f_line_to"))));
        const QString from = S(row.value(QStringLiteral("f_from")));
        const double stored = numberValue(row.value(QStringLiteral("cash")));
        double lines = 0;
        for (const QJsonValue &name :
             QJsonDocument::fromJson(S(row.value(QStringLiteral("f_cashiers"))).toUtf8()).array()) {
            const QString cashier = name.toString();
            Shift &shift = shifts[cashier];
            QString window;
            // The first handover has no earlier line to go on from, so it takes the lines stamped
            // since its start and dated no earlier than that day.
            if (shift.lastLine < 0) {
                window = QStringLiteral("%1 >= %2 AND f_date >= %3").arg(stamp, q(from), q(from.left(10)));
                shift.start = from;
            } else {
                window = QStringLiteral("id > %1").arg(shift.lastLine);
                if (from != shift.end)
                    faults << QStringLiteral("handover #%1 starts at %2, the one before ended at %3")
                                  .arg(id, from, shift.end);
                if (lineTo < shift.lastLine)
                    faults << QStringLiteral("handover #%1 reads lines of the one before").arg(id);
            }
            lines += number(QStringLiteral("SELECT %1 FROM m_cashflow WHERE %2 AND id <= %3 AND %4=%5")
                                .arg(cash, window)
                                .arg(lineTo)
                                .arg(owner, q(cashier)));
            // Taking the maximum keeps the mark from moving back after a faulty handover, so that
            // its lines are not counted again for the next one.
            shift.lastLine = std::max(shift.lastLine, lineTo);
            shift.end = S(row.value(QStringLiteral("f_to")));
            shift.stored += stored;
        }
        if (qAbs(lines - stored) > 0.005)
            faults << QStringLiteral("handover #%1 holds cash %2, its lines %3").arg(id).arg(stored).arg(lines);
        if (qAbs(numberValue(row.value(QStringLiteral("f_counted"))) - stored) > 0.005)
            faults << QStringLiteral("handover #%1 counted %2 of %3")
                          .arg(id)
                          .arg(numberValue(row.value(QStringLiteral("f_counted"))))
                          .arg(stored);
        *handedOver += stored;
    }
    // Adds up the whole span in one query, from the cashier's first start to the last line read,
    // and compares it with the sum of the stored figures. It does not depend on how the single
    // shifts were cut.
    for (auto it = shifts.cbegin(); it != shifts.cend(); ++it) {
        const double all = number(QStringLiteral("SELECT %1 FROM m_cashflow WHERE %2 >= %3 AND id <= %4 AND %5=%6")
                                      .arg(cash, stamp, q(it->start))
                                      .arg(it->lastLine)
                                      .arg(owner, q(it.key())));
        if (qAbs(all - it->stored) > 0.005)
            faults
                << QStringLiteral("%1 handed over %2 of the %3 in cash lines").arg(it.key()).arg(it->stored).arg(all);
    }
    return faults;
}

// Every module's kept figures against a recount of its rows, group by group.
QStringList keptFiguresFaults()
{
    QStringList faults;
    for (const QJsonValue &m : modules()) {
        for (const KeptFigures &f : ModuleQuery(m.toObject()).allKeptFigures()) {
            // Figures that are not ready are reported as such and not recounted, since a
            // comparison with them would tell nothing more.
            if (!f.ready()) {
                faults << f.figureTable() + QStringLiteral(" not in step");
                continue;
            }
            // The two lists describe the same row, one read from the figure table and one computed
            // from the source. They are compared as text, so a column added to one must be added
            // to the other at the same position.
            QStringList keys, kept{QStringLiteral("k"), QStringLiteral("n")},
                counted{QStringLiteral("k"), QStringLiteral("COUNT(*)")};
            // quote() writes NULL, an empty text, a number and a numeric text differently, so such
            // groups stay apart. The key has to be built the way the figure table stores its k, or
            // every group would seem to differ.
            for (const QString &g : f.groupColumns())
                keys.append(QStringLiteral("quote(%1)").arg(g));
            // Rounding both sides to four places hides the tiny differences that come from adding
            // the same numbers in another order. TOTAL gives 0.0 where SUM would give NULL, and
            // COUNT of the column leaves NULLs out.
            for (const QString &c : f.sumColumns()) {
                kept << QStringLiteral("ROUND(%1,4)").arg(KeptFigures::sumColumn(c)) << KeptFigures::countColumn(c);
                counted << QStringLiteral("ROUND(TOTAL(%1),4)").arg(c) << QStringLiteral("COUNT(%1)").arg(c);
            }
            // Without group columns the key is a constant, so all source rows fall into one group.
            const QString key = keys.isEmpty() ? QStringLiteral("''") : keys.join(QStringLiteral("||','||"));
            const QString a =
                scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM %2 ORDER BY k)")
                           .arg(kept.join(QStringLiteral("||'|'||")), f.figureTable()));
            const QString b = scalar(
                QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM (SELECT %2 AS k, * FROM %3) "
                               "GROUP BY k ORDER BY k)")
                    .arg(counted.join(QStringLiteral("||'|'||")), key, f.sourceTable()));
            if (a != b)
                faults << f.figureTable() + QStringLiteral(" differs from a recount");
        }
    }
    return faults;
}

// Runs the general checks first and then the branch for the kind. A kind without a branch gets
// just the general ones. Faults are collected and printed together at the end, so one run shows
// all that broke.
int check(const QString &kind, const QString &folder)
{
    QStringList faults;
    // This must come before startUp(), which puts missing triggers back. The other kinds take 3,
    // the value for all present, so they pass without the file being read.
    const int guardsAsLeft = kind == QStringLiteral("bulk") ? insertGuardsAsLeft(folder) : 3;
    if (guardsAsLeft != 3)
        faults << QStringLiteral("insert triggers as the kill left them: ") + QString::number(guardsAsLeft);
    // Nothing further can be asked of a database that does not open, so this is reported alone and
    // the check ends here.
    if (!startUp(folder)) {
        say(QStringLiteral("FAIL start-up refused the database"));
        return 1;
    }
    if (scalar(QStringLiteral("PRAGMA integrity_check")) != QStringLiteral("ok"))
        faults << QStringLiteral("integrity_check");
    if (count(QStringLiteral("PRAGMA application_id")) != databaseMark())
        faults << QStringLiteral("mark");
    // The inner ORDER BY fixes the order of the joined names, so the text is admin,user only when
    // both accounts exist exactly once.
    if (scalar(QStringLiteral("SELECT group_concat(f_user) FROM (SELECT f_user FROM sys_users WHERE f_user IN "
                              "('admin','user') ORDER BY f_user)")) != QStringLiteral("admin,user"))
        faults << QStringLiteral("accounts");
    faults << keptFiguresFaults();
    if (!leftovers(folder).isEmpty())
        faults << QStringLiteral("leftovers ") + leftovers(folder).join(QLatin1Char(' '));
    const QJsonObject facts = expected(folder);
    QString detail;
    if (kind == QStringLiteral("seed")) {
        if (cfg(QStringLiteral("seed_v1")) != QStringLiteral("1640"))
            faults << QStringLiteral("seed_v1=") + cfg(QStringLiteral("seed_v1"));
        // Exactly one entry is wanted: none would mean that the seeding never finished, two that a
        // later start did it again over existing rows.
        if (count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='初始化演示数据'")) != 1)
            faults << QStringLiteral("seed log entries");
        for (const QJsonValue &m : modules()) {
            const int rows = count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(m.toObject())));
            if (rows < 20)
                faults << tableName(m.toObject()) + QStringLiteral(" has ") + QString::number(rows);
        }
    } else if (kind == QStringLiteral("import")) {
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item LIKE 'KT-%'"));
        // The pattern contains the full number of rows, so only imports that took all 200 are
        // counted. Rows from one that landed in part have no matching entry and make the totals
        // differ.
        const int logged = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据' AND f_detail "
                                                "LIKE '%成功%1条'")
                                     .arg(rowsPerImport));
        detail = QStringLiteral("imports=%1 rows=%2").arg(logged).arg(rows);
        if (rows != logged * rowsPerImport)
            faults << QStringLiteral("rows without their log entry: ") + detail;
        // Compares batches as well as rows: two halves of different imports add up to the rows of
        // one, but they carry two different remarks.
        const int rounds =
            count(QStringLiteral("SELECT COUNT(DISTINCT f_remark) FROM m_cashflow WHERE f_item LIKE 'KT-%'"));
        if (rounds != logged)
            faults << QStringLiteral("part of an import: ") + QString::number(rounds);
    } else if (kind == QStringLiteral("bulk")) {
        const int perImport = bulkLines - bulkLines / 3;
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KX-%'"));
        const int logged = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据' AND f_detail "
                                                "LIKE '%成功%1条'")
                                     .arg(perImport));
        const int onClosedDay = count(
            QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KX-%' AND f_date=%1").arg(q(bulkClosedDay)));
        const QString fts = QStringLiteral("ap_fts_m_orders");
        // The same three triggers as in insertGuardsAsLeft(), looked at here after the start-up.
        // The first look tells how the kill left them, this one whether the running program has
        // them.
        const QStringList triggers = {QStringLiteral("dayclose_m_orders_insert"), fts + QStringLiteral("_ai"),
                                      fts + QStringLiteral("_ad")};
        const int guards = count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name IN "
                                                "(%1,%2,%3)")
                                     .arg(q(triggers.at(0)), q(triggers.at(1)), q(triggers.at(2))));
        // This is the FTS5 command that makes the index check itself; an inconsistency is raised
        // as an SQL error, so execSql() returns false. The MATCH count in the next statement then
        // tells whether the imported orders can be found through the index.
        const bool indexWhole = execSql(QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')").arg(fts));
        const int indexed = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %1 MATCH '\"KX-\"'").arg(fts));
        // 4 is the FTS5 default for automerge, and the row is absent when it was never set. Any
        // other value means that a setting made for the import was not put back.
        const QString merge = scalar(QStringLiteral("SELECT v FROM %1_config WHERE k='automerge'").arg(fts));
        detail = QStringLiteral("imports=%1 rows=%2 indexed=%3").arg(logged).arg(rows).arg(indexed);
        if (rows != logged * perImport)
            faults << QStringLiteral("rows without their log entry: ") + detail;
        if (onClosedDay != 0)
            faults << QStringLiteral("rows on the closed day: ") + QString::number(onClosedDay);
        if (guards != 3)
            faults << QStringLiteral("insert triggers missing");
        if (!indexWhole || indexed != rows)
            faults << QStringLiteral("search index: ") + detail;
        if (!merge.isEmpty() && merge != QStringLiteral("4"))
            faults << QStringLiteral("automerge=") + merge;
        // The trial insert has to be refused. It comes after all the counting, because a row that
        // got in would begin with KX- and change the figures above.
        if (execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date) VALUES('KX-probe',%1)").arg(q(bulkClosedDay))))
            faults << QStringLiteral("the closed day took a new row");
    } else if (kind == QStringLiteral("members")) {
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE f_card_no LIKE 'KM-%'"));
        const int logged = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据' AND f_detail "
                                                "LIKE '会员/顾客档案%成功%1条'")
                                     .arg(rowsPerImport));
        const int opened = count(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log WHERE f_kind='期初' AND "
                                                "f_member LIKE '% / KM-%'"));
        const int funded = count(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE f_card_no LIKE 'KM-%' AND "
                                                "f_balance<>0"));
        // Set differences both ways: a balance with no matching opening row, an opening row with no member.
        const int unmatched = count(QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT f_name||' / '||f_card_no, ROUND(f_balance,2) FROM m_customers WHERE "
            "f_card_no "
            "LIKE 'KM-%' AND f_balance<>0 EXCEPT SELECT f_member, ROUND(f_amount,2) FROM m_fx_balance_log WHERE "
            "f_kind='期初' AND ROUND(f_balance,2)=ROUND(f_amount,2))"));
        const int stray = count(
            QStringLiteral("SELECT COUNT(*) FROM (SELECT f_member FROM m_fx_balance_log WHERE f_kind='期初' AND "
                           "f_member LIKE '% / KM-%' "
                           "EXCEPT SELECT f_name||' / '||f_card_no FROM m_customers WHERE f_card_no LIKE 'KM-%')"));
        detail = QStringLiteral("imports=%1 members=%2 opening=%3").arg(logged).arg(rows).arg(opened);
        if (rows != logged * rowsPerImport)
            faults << QStringLiteral("members without their log entry: ") + detail;
        // EXCEPT works on sets, so an opening row written twice leaves both differences empty.
        // Only the comparison of opened with funded shows it: 151 rows for 150 funded members.
        if (opened != funded || unmatched != 0 || stray != 0)
            faults << QStringLiteral("balances without their opening row: funded=%1 opened=%2 unmatched=%3 stray=%4")
                          .arg(funded)
                          .arg(opened)
                          .arg(unmatched)
                          .arg(stray);
    } else if (kind == QStringLiteral("actions")) {
        const int logged = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='会员充值'")) -
                           facts.value(QStringLiteral("topups")).toInt();
        const int cash =
            count(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")) - facts.value(QStringLiteral("cashflow")).toInt();
        const int ledger = count(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log")) -
                           facts.value(QStringLiteral("balanceLog")).toInt();
        const double balance = number(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=1"));
        detail =
            QStringLiteral("runs=%1 cashflow=%2 ledger=%3 balance=%4").arg(logged).arg(cash).arg(ledger).arg(balance);
        // With 37 new log entries there must be 37 new cash-flow lines, 37 new ledger rows and 370
        // more on the balance. A kill between two separate commits would leave one of these behind
        // the others.
        if (cash != logged || ledger != logged ||
            qAbs(balance - facts.value(QStringLiteral("balance")).toDouble() - 10.0 * logged) > 0.001)
            faults << QStringLiteral("money without its log entry: ") + detail;
    } else if (kind == QStringLiteral("desk")) {
        faults << deskLinesFaults(&detail);
    } else if (kind == QStringLiteral("linerefunds") || kind == QStringLiteral("formsave")) {
        faults << lineKillFaults(kind == QStringLiteral("formsave"), &detail);
    } else if (kind == QStringLiteral("orders")) {
        // What each order's lines took agrees with its status, the card with its ledger, each reversal with
        // its log entry.
        const QString ko = QStringLiteral("o.f_no LIKE 'KO%'");
        // 20 is the part payment runOrders() takes each time, so the two numbers have to change
        // together.
        const int badOrders = ordersOutOfStep(ko, QStringLiteral("20"));
        const double balance = number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='KT001'"));
        const double ledger = number(
            QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member='杀测会员 / KT001'"));
        const double last = number(QStringLiteral(
            "SELECT f_balance FROM m_fx_balance_log WHERE f_member='杀测会员 / KT001' ORDER BY id DESC LIMIT 1"));
        const QPair<int, int> unlogged = reversalsUnlogged(ko);
        const int orderCount = count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KO%'"));
        detail = QStringLiteral("orders=%1 wrong=%2 unlogged=%3 balance=%4 ledger=%5")
                     .arg(orderCount)
                     .arg(badOrders)
                     .arg(unlogged.first)
                     .arg(balance)
                     .arg(ledger);
        // The newest ledger row is compared only when there are orders, while the sum is compared
        // in any case. An unlogged reversal and a surplus entry are each a fault on their own.
        if (badOrders > 0 || unlogged.first > 0 || unlogged.second != 0 || qAbs(balance - ledger) > 0.001 ||
            (orderCount > 0 && qAbs(balance - last) > 0.001))
            faults << QStringLiteral("order money out of step: ") + detail;
    } else if (kind == QStringLiteral("money")) {
        const QString members = QStringLiteral("c.f_card_no IN (%1,%2)").arg(q(moneyCards.at(0)), q(moneyCards.at(1)));
        const QString mine = QStringLiteral("o.f_member IN (%1,%2)").arg(q(moneyCards.at(0)), q(moneyCards.at(1)));
        const int orderCount = count(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE ") + mine);
        // The amount comes from the remark that runMoney() wrote with the order. An empty remark
        // reads as 0, which does no harm, as only 部分付款 orders use the value.
        const int badOrders = ordersOutOfStep(mine, QStringLiteral("CAST(o.f_remark AS REAL)"));
        const QPair<int, int> unlogged = reversalsUnlogged(mine);
        const int offLedger = membersOffLedger(members);
        // Takes in the cards for the other service too. They are never meant to be used, so a use
        // booked on one without changing the card shows up here.
        const QString campaignCards = QStringLiteral("(t.f_no LIKE 'KTC-%' OR t.f_no LIKE 'KTD-%')");
        const int cards = count(QStringLiteral("SELECT COUNT(*) FROM m_fx_times_card t WHERE ") + campaignCards);
        const int offUses = timesCardsOffUses(campaignCards);
        // Uses of a card for another service than the order's: only told.
        const int offService = count(
            QStringLiteral("SELECT COUNT(*) FROM m_cashflow c JOIN m_fx_times_card t ON (c.f_card_id=t.id OR "
                           "(IFNULL(c.f_card_id,0)=0 AND c.f_remark='次卡 '||t.f_no)) JOIN m_orders o ON %1 WHERE "
                           "c.f_pay_type='次卡' AND c.f_type='收入' AND IFNULL(t.f_service,'')<>IFNULL(o.f_service,'') "
                           "AND %2")
                .arg(linesOfOrder(QStringLiteral("c")), mine));
        int handovers = 0;
        double handedOver = 0;
        const QStringList handover = handoverFaults(&handovers, &handedOver);
        // Commission of a voided or refunded order is taken back: its rows net to nothing.
        int commissionLeft = -1;
        const QString reversed = QStringLiteral("%1 AND o.f_status IN ('已作废','已退款')").arg(mine);
        // Without the column commissionLeft keeps its -1 and adds no fault, since commission rows
        // can then not be tied to an order by its id.
        if (hasColumn(QStringLiteral("m_tech_comm"), QStringLiteral("f_order_id")))
            commissionLeft = count(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND ABS((SELECT "
                                                  "IFNULL(SUM(f_commission),0) FROM m_tech_comm WHERE "
                                                  "f_order_id=o.id))>0.005")
                                       .arg(reversed));
        // Rows without the order's id, by its number: only told.
        const int commissionByNumber = count(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE %1 AND ABS((SELECT "
                                                            "IFNULL(SUM(f_commission),0) FROM m_tech_comm WHERE "
                                                            "IFNULL(f_order_id,0)=0 AND f_order_no=o.f_no))>0.005")
                                                 .arg(reversed));
        const int commissioned =
            count(QStringLiteral(
                      "SELECT COUNT(DISTINCT t.f_order_no) FROM m_tech_comm t JOIN m_orders o ON t.f_order_no=o.f_no "
                      "WHERE ") +
                  mine);
        detail = QStringLiteral("orders=%1 reversed=%2 commissioned=%3 cards=%4 handovers=%5 cash handed over=%6 "
                                "commission kept by number=%7 times card uses for another service=%8")
                     .arg(orderCount)
                     .arg(count(QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE ") + reversed))
                     .arg(commissioned)
                     .arg(cards)
                     .arg(handovers)
                     .arg(handedOver, 0, 'f', 2)
                     .arg(commissionByNumber)
                     .arg(offService);
        if (badOrders > 0)
            faults << QStringLiteral("%1 orders whose lines disagree with their status").arg(badOrders);
        if (unlogged.first > 0 || unlogged.second != 0)
            faults << QStringLiteral("reversals without their log entry: %1, entries without a reversal: %2")
                          .arg(unlogged.first)
                          .arg(unlogged.second);
        if (offLedger > 0)
            faults << QStringLiteral("%1 members off their ledger").arg(offLedger);
        if (offUses > 0)
            faults << QStringLiteral("%1 times cards off their uses").arg(offUses);
        faults << handover;
        if (commissionLeft > 0)
            faults << QStringLiteral("%1 reversed orders keep commission").arg(commissionLeft);
    } else if (kind == QStringLiteral("bills") || kind == QStringLiteral("migration")) {
        // The check's own start-up migrated what a kill left unmigrated, as the program's start does.
        migrateOrdersToBills();
        faults << billKillFaults(kind == QStringLiteral("migration"));
        detail = QStringLiteral("%1 bills, %2 lines")
                     .arg(count(QStringLiteral("SELECT COUNT(*) FROM m_orders")))
                     .arg(count(QStringLiteral("SELECT COUNT(*) FROM m_order_lines")));
    } else if (kind == QStringLiteral("bookings")) {
        faults << checkBookings(&detail);
    } else if (kind == QStringLiteral("backup") || kind == QStringLiteral("autobackup")) {
        QStringList folders{backupFolder()};
        // Copies in the second folder have to pass the same test as the backups in the first.
        if (kind == QStringLiteral("autobackup"))
            folders.append(folder + QStringLiteral("/stick"));
        int bad = 0;
        int total = 0;
        for (const QString &place : std::as_const(folders)) {
            const QStringList names = QDir(place).entryList({QStringLiteral("*.db")}, QDir::Files);
            total += int(names.size());
            for (const QString &name : names) {
                if (!databaseFileProblem(place + QLatin1Char('/') + name, DatabaseCheck::Backup).isEmpty())
                    ++bad;
            }
        }
        detail = QStringLiteral("backups=%1").arg(total);
        if (bad > 0)
            faults << QStringLiteral("%1 of %2 backups fail the check").arg(bad).arg(total);
        // The two that prepare made, whatever came after.
        if (listBackups().size() < 2)
            faults << QStringLiteral("earlier backups lost");
    } else if (kind == QStringLiteral("settle")) {
        // Each handover has its row and log entry; each closed or reopened day its summary row and log entries.
        const int handovers = count(QStringLiteral("SELECT COUNT(*) FROM sys_handover"));
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM m_daily_settle WHERE f_shift='晚班' AND f_remark "
                                              "LIKE '交班 %' AND id IN (SELECT f_settle_id FROM sys_handover)"));
        const int handoverLogs = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='交班'"));
        const int days = count(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose"));
        const int reopenedDays = count(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose WHERE f_closed=0"));
        const int summaries = count(QStringLiteral("SELECT COUNT(*) FROM m_daily_settle WHERE f_shift='日结' AND "
                                                   "f_date IN (SELECT f_day FROM sys_dayclose)"));
        const int closeLogs = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='日结'"));
        const int reopenLogs = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='反日结'"));
        // A closed day refuses its own lines still.
        const int unlocked =
            count(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose WHERE f_closed=1")) > 0 &&
                    execSql(QStringLiteral("UPDATE m_cashflow SET f_amount=f_amount WHERE f_date=(SELECT "
                                           "MAX(f_day) FROM sys_dayclose WHERE f_closed=1)"))
                ? 1
                : 0;
        detail = QStringLiteral("handovers=%1 rows=%2 logs=%3 days=%4 reopened=%5 summaries=%6 closeLogs=%7 "
                                "reopenLogs=%8")
                     .arg(handovers)
                     .arg(rows)
                     .arg(handoverLogs)
                     .arg(days)
                     .arg(reopenedDays)
                     .arg(summaries)
                     .arg(closeLogs)
                     .arg(reopenLogs);
        if (rows != handovers || handoverLogs != handovers)
            faults << QStringLiteral("handover without its row or log entry");
        // After rounds 0 to 4 there are five days, five summaries and five closing entries, and
        // two reopened days with two entries, from rounds 1 and 3. This holds across restarts
        // because a day that has a row is not taken again.
        if (summaries != days || closeLogs != days || reopenLogs != reopenedDays)
            faults << QStringLiteral("day close without its row or log entry");
        // The trial update sets f_amount to itself, so it asks the lock without altering any
        // figure should it go through.
        if (unlocked)
            faults << QStringLiteral("closed day not locked");
    } else if (kind == QStringLiteral("export")) {
        // The file is whole or absent: its header and every row, never a part; an export is logged only once
        // its file is in place, and a clearing of the log keeps exactly its own entry, first.
        QFile file(exportPath(folder));
        // One line per order, the filler lines and the header: 25 orders make 20026 lines.
        // Counting newlines works as long as no exported field contains one.
        const int expectedLines = count(QStringLiteral("SELECT COUNT(*) FROM m_orders")) + 20000 + 1;
        const bool present = file.open(QIODevice::ReadOnly);
        const QByteArray bytes = present ? file.readAll() : QByteArray();
        const int lines = int(bytes.count('\n'));
        const int exports = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导出数据'"));
        const int clears = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='清空日志'"));
        const int clearFirst = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='清空日志' AND "
                                                    "id=(SELECT MIN(id) FROM sys_logs)"));
        detail = QStringLiteral("file=%1 lines=%2 exports logged=%3 clears=%4")
                     .arg(present)
                     .arg(lines)
                     .arg(exports)
                     .arg(clears);
        // A whole file starts with the UTF-8 byte order mark, has every line and ends with a
        // newline. A missing file is accepted here, since the kill may have come before the first
        // export was done.
        if (present && (!bytes.startsWith("\xEF\xBB\xBF") || lines != expectedLines || !bytes.endsWith('\n')))
            faults << QStringLiteral("a partial export in place");
        // Only this direction is a fault. A file without an entry is normal after a kill between
        // the writing and the logging, or after the log was cleared.
        if (exports > 0 && !present)
            faults << QStringLiteral("an export logged without its file");
        // Each clearing removes the entry of the one before, so there is at most one, and it must
        // be the oldest entry in the log.
        if (clears > 1 || clears != clearFirst)
            faults << QStringLiteral("a clearing of the log kept more than its own entry");
    } else if (kind == QStringLiteral("workbook")) {
        faults << workbookFaults(folder, &detail);
    } else if (kind == QStringLiteral("month")) {
        faults << monthFaults(&detail);
    } else if (kind == QStringLiteral("topups")) {
        faults << topUpFaults(&detail);
    } else if (kind == QStringLiteral("restore")) {
        const int orders = count(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
        detail = QStringLiteral("orders=%1 restores logged=%2")
                     .arg(orders)
                     .arg(count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='恢复备份'")));
        // prepare() wrote down both numbers, for example 25 and 32. Any other count means that the
        // database is neither of the two backups.
        if (orders != facts.value(QStringLiteral("ordersA")).toInt() &&
            orders != facts.value(QStringLiteral("ordersB")).toInt())
            faults << QStringLiteral("mixed database: ") + detail;
    }
    say((faults.isEmpty() ? QStringLiteral("OK ") : QStringLiteral("FAIL ")) + faults.join(QStringLiteral("; ")) +
        QLatin1Char(' ') + detail);
    return faults.isEmpty() ? 0 : 1;
}

} // namespace

// Exit code 2 means a wrong call, 1 a failed start or check, 0 a finished prepare or seed or a
// passed check. The looping modes return only when they could not go on.
int main(int argc, char *argv[])
{
    // The application object has to exist before the first database connection, because Qt needs
    // it to load the SQL drivers.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: killdriver "
                     "prepare|seed|import|bulk|members|actions|orders|money|backup|autobackup|restore|settle|"
                     "export|bills|migration|month|topups|bookings|desk|linerefunds|formsave DIR | check KIND DIR\n");
        return 2;
    }
    const QString mode = args.at(1);
    // A check call without its DIR does not enter this branch; it matches no mode below and ends
    // with code 2 before any database is opened.
    if (mode == QStringLiteral("check") && args.size() >= 4)
        return check(args.at(2), QDir(args.at(3)).absolutePath());
    // The path is made absolute, so the files built from it do not depend on the current
    // directory.
    const QString folder = QDir(args.at(2)).absolutePath();
    if (mode == QStringLiteral("prepare"))
        return prepare(folder);
    // Creates the folder if needed but does not empty it, unlike prepare, so a killed seeding can
    // be taken up again in the same place. This mode ends by itself instead of looping.
    if (mode == QStringLiteral("seed")) {
        QDir().mkpath(folder);
        return startUp(folder) ? 0 : 1;
    }
    if (mode == QStringLiteral("import"))
        return runImports(folder);
    if (mode == QStringLiteral("members"))
        return runMemberImports(folder);
    if (mode == QStringLiteral("bulk"))
        return runBulkImports(folder);
    if (mode == QStringLiteral("actions"))
        return runActions(folder);
    if (mode == QStringLiteral("orders"))
        return runOrders(folder);
    if (mode == QStringLiteral("money"))
        return runMoney(folder);
    if (mode == QStringLiteral("bills"))
        return startUp(folder) ? runBillRounds() : 1;
    if (mode == QStringLiteral("migration"))
        return startUp(folder) ? runBillMigrations() : 1;
    if (mode == QStringLiteral("backup"))
        return runBackups(folder);
    if (mode == QStringLiteral("restore"))
        return runRestores(folder);
    if (mode == QStringLiteral("autobackup"))
        return runAutoBackups(folder);
    if (mode == QStringLiteral("settle"))
        return runSettle(folder);
    if (mode == QStringLiteral("export"))
        return runExports(folder);
    // startUp() has a second parameter with a default value, which a std::function taking one
    // argument cannot supply. The small lambda does, and the same goes for the month and topups
    // modes.
    if (mode == QStringLiteral("workbook"))
        return runWorkbooks(
            folder, [](const QString &f) { return startUp(f); }, say);
    if (mode == QStringLiteral("month"))
        return runMonth(folder, [](const QString &f) { return startUp(f); });
    if (mode == QStringLiteral("topups"))
        return runTopUps(folder, [](const QString &f) { return startUp(f); });
    // The folder is bound into the callback here, so runBookings() can start the program without
    // knowing the path.
    if (mode == QStringLiteral("bookings"))
        return runBookings([&folder] { return startUp(folder); }, say);
    if (mode == QStringLiteral("desk"))
        return startUp(folder) ? runDeskLines() : 1;
    if (mode == QStringLiteral("linerefunds"))
        return startUp(folder) ? runLineRefunds() : 1;
    if (mode == QStringLiteral("formsave"))
        return startUp(folder) ? runFormSaves() : 1;
    return 2;
}
