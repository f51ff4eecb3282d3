// A headless copy of the program's data work for crash tests: each mode starts the way the program
// does and then seeds, imports, runs actions, backs up or restores in a loop until it is killed.
// "check" starts again afterwards and tells whether what was committed survived whole.
//
//   killdriver prepare DIR         fresh data folder with demo data, two backups and the counts to expect
//   killdriver seed|import|bulk|members|actions|orders|backup|restore|settle DIR
//   killdriver check KIND DIR      prints "OK ..." or "FAIL ...", exit code 0 or 1
#include "engine/actions.h"
#include "engine/config.h"
#include "engine/csvimport.h"
#include "engine/database.h"
#include "engine/dayclose.h"
#include "engine/demodata.h"
#include "engine/globals.h"
#include "engine/handover.h"
#include "engine/maintenance.h"
#include "engine/records.h"
#include "engine/resources.h"
#include "engine/sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <cstdio>
#include <functional>

namespace {

const int rowsPerImport = 200;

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
    EXE_DIR() = folder;
    initDatabase(folder + QStringLiteral("/data"));
    if (!DB().isOpen())
        return false;
    if (seed)
        seedDemoData();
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

double number(const QString &sql)
{
    return toNum(scalar(sql, QStringLiteral("0")));
}

int prepare(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (!startUp(folder))
        return 1;
    QJsonObject facts;
    facts.insert(QStringLiteral("cashflow"), count(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")));
    facts.insert(QStringLiteral("topups"),
                 count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='会员充值'")));
    facts.insert(QStringLiteral("balance"), number(QStringLiteral("SELECT f_balance FROM m_customers WHERE id=1")));
    facts.insert(QStringLiteral("balanceLog"), count(QStringLiteral("SELECT COUNT(*) FROM m_fx_balance_log")));
    // Two backups to restore in turn, told apart by their number of orders.
    const QString a = folder + QStringLiteral("/a.db");
    const QString b = folder + QStringLiteral("/b.db");
    backupDatabase(a);
    facts.insert(QStringLiteral("ordersA"), count(QStringLiteral("SELECT COUNT(*) FROM m_orders")));
    for (int i = 0; i < 7; ++i)
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member) VALUES('KB%1','乙')").arg(i));
    backupDatabase(b);
    facts.insert(QStringLiteral("ordersB"), count(QStringLiteral("SELECT COUNT(*) FROM m_orders")));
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
    for (int round = 0;; ++round) {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(fileText(QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(round)));
        file.close();
        const CsvImportResult result = importCsvFile(module, csv);
        say(QStringLiteral("%1 %2 %3").arg(label).arg(round).arg(result.imported));
    }
}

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
const QString bulkClosedDay = QStringLiteral("2024-05-01");

int runBulkImports(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    QString error;
    if (!isDayClosed(bulkClosedDay) && !closeDay(QDate::fromString(bulkClosedDay, Qt::ISODate), &error))
        return 1;
    return importInRounds(folder, QStringLiteral("orders"), QStringLiteral("bulk"), [](const QString &batch) {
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

int runActions(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    const QJsonObject module = findModule(QStringLiteral("customers"));
    const QJsonObject action = findAction(module, QStringLiteral("会员充值"));
    for (int round = 0;; ++round) {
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
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) SELECT "
                           "'KT001','杀测会员','13900000000',0,0,'正常' WHERE NOT EXISTS(SELECT 1 FROM m_customers "
                           "WHERE f_card_no='KT001')"));
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    const QJsonObject customers = findModule(QStringLiteral("customers"));
    const int member = count(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='KT001'"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const auto run = [&](const QString &name, int id, const QJsonObject &params) {
        return executeAction(orders, findAction(orders, name), id, params).ok();
    };
    for (int round = count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KO%'"));; ++round) {
        if (number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='KT001'")) < 300)
            executeAction(customers, findAction(customers, QStringLiteral("会员充值")), member,
                          {{QStringLiteral("p_amt"), QStringLiteral("1000")},
                           {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        const QString no = QStringLiteral("KO%1").arg(round, 6, 10, QLatin1Char('0'));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service) "
                               "VALUES(%1,%2,'KT001','',%3,'待付款','足疗')")
                    .arg(q(no), q(today), QString::number(50 + round % 7 + 0.25 * (round % 3))));
        const int id = count(QStringLiteral("SELECT id FROM m_orders WHERE f_no=%1").arg(q(no)));
        const QString part = round % 2 ? QStringLiteral("会员卡余额") : QStringLiteral("现金");
        bool ok = run(QStringLiteral("部分收款"), id,
                      {{QStringLiteral("p_amt"), QStringLiteral("20")}, {QStringLiteral("p_pay_type"), part}});
        if (round % 4 != 1)
            ok = ok && run(QStringLiteral("收款结账"), id,
                           {{QStringLiteral("p_pay_type"),
                             round % 3 ? QStringLiteral("会员卡余额") : QStringLiteral("微信")}});
        if (round % 3 == 0)
            ok = ok && run(QStringLiteral("单据作废"), id, {{QStringLiteral("p_reason"), QStringLiteral("杀测")}});
        else if (round % 5 == 0)
            ok = ok && run(QStringLiteral("单据退款"), id, {{QStringLiteral("p_reason"), QStringLiteral("杀测")}});
        say(QStringLiteral("order %1 %2").arg(no, ok ? QStringLiteral("ok") : QStringLiteral("refused")));
    }
}

int runBackups(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    // Ever new names: one a second would be too slow to catch a backup in the middle.
    const QDateTime base = QDateTime::currentDateTime();
    for (int round = 0;; ++round) {
        const bool done =
            backupDatabase(backupFilePath(base.addSecs(round + qint64(QCoreApplication::applicationPid()) * 100000)));
        say(QStringLiteral("backup %1 %2").arg(round).arg(done));
    }
}

int runRestores(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    for (int round = 0;; ++round) {
        const QString source = folder + (round % 2 ? QStringLiteral("/b.db") : QStringLiteral("/a.db"));
        const RestoreResult result = restoreDatabaseFrom(source);
        say(QStringLiteral("restore %1 %2").arg(round).arg(int(result)));
    }
}

// A day at a time from 2001: a cash line, the shift's handover, the day closed, every other day reopened.
int runSettle(const QString &folder)
{
    if (!startUp(folder))
        return 1;
    const QJsonObject cashflow = findModule(QStringLiteral("cashflow"));
    const int start = count(QStringLiteral("SELECT COUNT(*) FROM sys_dayclose"));
    for (int round = start;; ++round) {
        const QDate day = QDate(2001, 1, 1).addDays(round);
        const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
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
        const bool closed = closeDay(day, &error);
        const bool reopened = round % 2 == 1 && reopenDay(day, QStringLiteral("测试"), &error);
        say(QStringLiteral("settle %1 %2 %3 %4").arg(d).arg(id).arg(closed).arg(reopened));
    }
}

QStringList leftovers(const QString &folder)
{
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
    int found = -1;
    {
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

int check(const QString &kind, const QString &folder)
{
    QStringList faults;
    const int guardsAsLeft = kind == QStringLiteral("bulk") ? insertGuardsAsLeft(folder) : 3;
    if (guardsAsLeft != 3)
        faults << QStringLiteral("insert triggers as the kill left them: ") + QString::number(guardsAsLeft);
    if (!startUp(folder)) {
        say(QStringLiteral("FAIL start-up refused the database"));
        return 1;
    }
    if (scalar(QStringLiteral("PRAGMA quick_check")) != QStringLiteral("ok"))
        faults << QStringLiteral("quick_check");
    if (count(QStringLiteral("PRAGMA application_id")) != databaseMark())
        faults << QStringLiteral("mark");
    if (scalar(QStringLiteral("SELECT group_concat(f_user) FROM (SELECT f_user FROM sys_users WHERE f_user IN "
                              "('admin','user') ORDER BY f_user)")) != QStringLiteral("admin,user"))
        faults << QStringLiteral("accounts");
    if (!leftovers(folder).isEmpty())
        faults << QStringLiteral("leftovers ") + leftovers(folder).join(QLatin1Char(' '));
    const QJsonObject facts = expected(folder);
    QString detail;
    if (kind == QStringLiteral("seed")) {
        if (cfg(QStringLiteral("seed_v1")) != QStringLiteral("1620"))
            faults << QStringLiteral("seed_v1=") + cfg(QStringLiteral("seed_v1"));
        if (count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='初始化演示数据'")) != 1)
            faults << QStringLiteral("seed log entries");
        for (const QJsonValue &m : modules()) {
            const int rows = count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(m.toObject())));
            if (rows < 20)
                faults << tableName(m.toObject()) + QStringLiteral(" has ") + QString::number(rows);
        }
    } else if (kind == QStringLiteral("import")) {
        const int rows = count(QStringLiteral("SELECT COUNT(*) FROM m_cashflow WHERE f_item LIKE 'KT-%'"));
        const int logged = count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导入数据' AND f_detail "
                                                "LIKE '%成功%1条'")
                                     .arg(rowsPerImport));
        detail = QStringLiteral("imports=%1 rows=%2").arg(logged).arg(rows);
        if (rows != logged * rowsPerImport)
            faults << QStringLiteral("rows without their log entry: ") + detail;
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
        const QStringList triggers = {QStringLiteral("dayclose_m_orders_insert"), fts + QStringLiteral("_ai"),
                                      fts + QStringLiteral("_ad")};
        const int guards = count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name IN "
                                                "(%1,%2,%3)")
                                     .arg(q(triggers.at(0)), q(triggers.at(1)), q(triggers.at(2))));
        const bool indexWhole = execSql(QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')").arg(fts));
        const int indexed = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %1 MATCH '\"KX-\"'").arg(fts));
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
        if (cash != logged || ledger != logged ||
            qAbs(balance - facts.value(QStringLiteral("balance")).toDouble() - 10.0 * logged) > 0.001)
            faults << QStringLiteral("money without its log entry: ") + detail;
    } else if (kind == QStringLiteral("orders")) {
        // What each order's lines took agrees with its status, the card with its ledger, each reversal with
        // its log entry.
        const QString net = QStringLiteral("IFNULL((SELECT SUM(CASE c.f_type WHEN '收入' THEN c.f_amount ELSE "
                                           "-c.f_amount END) FROM m_cashflow c WHERE c.f_related=o.f_no),0)");
        const QString wrong =
            QStringLiteral("SELECT COUNT(*) FROM m_orders o WHERE o.f_no LIKE 'KO%' AND NOT ("
                           "(o.f_status='待付款' AND ABS(%1)<0.001) OR (o.f_status='部分付款' AND ABS(%1-20)<0.001) OR "
                           "(o.f_status='已结账' AND ABS(%1-o.f_amount)<0.001) OR (o.f_status IN ('已作废','已退款') "
                           "AND ABS(%1)<0.001))")
                .arg(net);
        const int badOrders = count(wrong);
        const double balance = number(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='KT001'"));
        const double ledger = number(
            QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM m_fx_balance_log WHERE f_member='杀测会员 / KT001'"));
        const double last = number(QStringLiteral(
            "SELECT f_balance FROM m_fx_balance_log WHERE f_member='杀测会员 / KT001' ORDER BY id DESC LIMIT 1"));
        const int unlogged = count(QStringLiteral(
            "SELECT COUNT(*) FROM m_orders o WHERE o.f_no LIKE 'KO%' AND o.f_status IN ('已作废','已退款') AND NOT "
            "EXISTS(SELECT 1 FROM sys_logs l WHERE l.f_action=CASE o.f_status WHEN '已作废' THEN '单据作废' ELSE "
            "'单据退款' END AND l.f_detail LIKE '服务收银单 #'||o.id||' %')"));
        const int orderCount = count(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'KO%'"));
        detail = QStringLiteral("orders=%1 wrong=%2 unlogged=%3 balance=%4 ledger=%5")
                     .arg(orderCount)
                     .arg(badOrders)
                     .arg(unlogged)
                     .arg(balance)
                     .arg(ledger);
        if (badOrders > 0 || unlogged > 0 || qAbs(balance - ledger) > 0.001 ||
            (orderCount > 0 && qAbs(balance - last) > 0.001))
            faults << QStringLiteral("order money out of step: ") + detail;
    } else if (kind == QStringLiteral("backup")) {
        const QStringList names = QDir(backupFolder()).entryList({QStringLiteral("*.db")}, QDir::Files);
        int bad = 0;
        for (const QString &name : names) {
            if (!databaseFileProblem(backupFolder() + QLatin1Char('/') + name, DatabaseCheck::Backup).isEmpty())
                ++bad;
        }
        detail = QStringLiteral("backups=%1").arg(names.size());
        if (bad > 0)
            faults << QStringLiteral("%1 of %2 backups fail the check").arg(bad).arg(names.size());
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
        if (summaries != days || closeLogs != days || reopenLogs != reopenedDays)
            faults << QStringLiteral("day close without its row or log entry");
        if (unlocked)
            faults << QStringLiteral("closed day not locked");
    } else if (kind == QStringLiteral("restore")) {
        const int orders = count(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
        detail = QStringLiteral("orders=%1 restores logged=%2")
                     .arg(orders)
                     .arg(count(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='恢复备份'")));
        if (orders != facts.value(QStringLiteral("ordersA")).toInt() &&
            orders != facts.value(QStringLiteral("ordersB")).toInt())
            faults << QStringLiteral("mixed database: ") + detail;
    }
    say((faults.isEmpty() ? QStringLiteral("OK ") : QStringLiteral("FAIL ")) + faults.join(QStringLiteral("; ")) +
        QLatin1Char(' ') + detail);
    return faults.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: killdriver prepare|seed|import|bulk|members|actions|orders|backup|restore|settle DIR | "
                     "check KIND DIR\n");
        return 2;
    }
    const QString mode = args.at(1);
    if (mode == QStringLiteral("check") && args.size() >= 4)
        return check(args.at(2), QDir(args.at(3)).absolutePath());
    const QString folder = QDir(args.at(2)).absolutePath();
    if (mode == QStringLiteral("prepare"))
        return prepare(folder);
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
    if (mode == QStringLiteral("backup"))
        return runBackups(folder);
    if (mode == QStringLiteral("restore"))
        return runRestores(folder);
    if (mode == QStringLiteral("settle"))
        return runSettle(folder);
    return 2;
}
