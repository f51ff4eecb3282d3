// The CSV import on its own, in a process of its own, so that its memory is the import's and not a caller's:
//   bench_import write FILE ROWS        writes a shop's orders file of ROWS lines (days, pay types and
//                                       cashiers all over, new order numbers)
//   bench_import run DATA_FOLDER FILE   starts on the folder's database (its structures built if missing),
//                                       then imports FILE into 服务收银单 as the page does, and prints the rows
//                                       per second, the peak resident memory of the import alone (VmHWM after
//                                       the peak is reset) and the longest time between two progress calls
//                                       (the window's longest wait: the page paints at each call)
//   bench_import worker DATA_FOLDER FILE the same import as the page runs it now, on a worker with its own
//                                       connection, and the window's longest wait (a 1 ms timer's longest gap)
//   bench_import check DATA_FOLDER      the database whole, its kept figures equal to a recount, the import's
//                                       triggers back, and the orders as one import left them (for kill -9)
#include "bench/windowprobe.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/import/csvimport.h"
#include "engine/import/importrun.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/startup/initdatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTextStream>
#include <algorithm>
#include <malloc.h>
#include <sqlite3.h>

namespace {

QTextStream out(stdout);

// Reads one figure in kB from the process status: "VmRSS:   123456 kB" gives 123456. The key
// includes the colon, so that it can't match a longer name. Without /proc, or without such a line,
// the result is 0.
qint64 memoryKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

int writeFile(const QString &path, int rows)
{
    const QStringList pay{QStringLiteral("现金"),   QStringLiteral("微信"),    QStringLiteral("支付宝"),
                          QStringLiteral("银行卡"), QStringLiteral("POS刷卡"), QStringLiteral("会员卡余额"),
                          QStringLiteral("挂账"),   QStringLiteral("转账"),    QStringLiteral("其他")};
    const QStringList status{QStringLiteral("待付款"), QStringLiteral("部分付款"), QStringLiteral("已结账"),
                             QStringLiteral("挂账"),   QStringLiteral("已作废"),   QStringLiteral("已退款")};
    const QStringList cashiers{QStringLiteral("前台小王"), QStringLiteral("收银小李"), QStringLiteral("店长周")};
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红梅琳雪婷慧颖");
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // A fixed seed gives the same names, phones and amounts for the same number of rows. The dates
    // move along, as they count back from today.
    QRandomGenerator rng(77);
    const QDate first = QDate::currentDate().addDays(-999);
    // Starts with the UTF-8 byte order mark, then the header, whose nine columns are in the order
    // of the values written below.
    f.write("\xEF\xBB\xBF单号,单据日期,客户/会员,联系电话,金额,支付方式,状态,经办人,项目/服务\n");
    QByteArray chunk;
    for (int i = 0; i < rows; ++i) {
        const QString name = QString(surnames.at(int(rng.bounded(surnames.size())))) +
                             given.at(int(rng.bounded(given.size()))) + given.at(int(rng.bounded(given.size())));
        // Numbers run from IS000000000 in each file, so two files share their numbers. Phones are
        // 13 and nine digits, amounts 58 to 697. Pay type, status and cashier turn at different
        // speeds to mix their combinations: row 25 gets pay type 25 % 9 = 7, status 8 % 6 = 2 and
        // cashier 3 % 3 = 0.
        chunk += QStringLiteral("IS%1,%2,%3,13%4,%5,%6,%7,%8,足疗\n")
                     .arg(i, 9, 10, QLatin1Char('0'))
                     .arg(first.addDays(int(rng.bounded(1000))).toString(QStringLiteral("yyyy-MM-dd")), name)
                     .arg(rng.bounded(1000000000u), 9, 10, QLatin1Char('0'))
                     .arg(58 + rng.bounded(640))
                     .arg(pay.at(i % pay.size()), status.at((i / 3) % status.size()), cashiers.at((i / 7) % 3))
                     .toUtf8();
        // Rows are gathered to about 1 MB before a write, which keeps memory small however many
        // rows are asked for; what is left over is written after the loop.
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    out << rows << " rows, " << f.size() / 1048576 << " MB written to " << path << "\n";
    return 0;
}

// Sets up by hand the globals the program works with, including an administrator as the current
// user, as nobody logs in here. The database is looked for in the folder's data subfolder.
bool startOn(const QString &folder)
{
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = S(appInfo().value(QStringLiteral("id")), QStringLiteral("app"));
    EXE_DIR() = folder;
    CUR_USER() = QJsonObject{{QStringLiteral("id"), 1},
                             {QStringLiteral("user"), QStringLiteral("admin")},
                             {QStringLiteral("name"), QStringLiteral("系统管理员")},
                             {QStringLiteral("role"), QStringLiteral("管理员")}};
    return initDatabase(folder + QStringLiteral("/data")).outcome.ok();
}

int run(const QString &folder, const QString &path)
{
    QElapsedTimer startTimer;
    startTimer.start();
    if (!startOn(folder)) {
        out << "start-up refused the database\n";
        return 1;
    }
    const QJsonObject module = findModule(QStringLiteral("orders"));
    // Counted before the import, so that the rows added can be told from those already there.
    const qint64 before = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
    out << "started in " << startTimer.elapsed() << " ms on " << before << " orders; resident "
        << memoryKb("VmRSS:") / 1024 << " MB\n";
    out.flush();
    // Writing 5 here resets the kernel's peak figure, VmHWM, to the present size. Without it the
    // peak could be that of the start-up. If the file can't be opened, the run goes on with the
    // old peak.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    // The write may still sit in the file's buffer; closing sends it to the kernel, so this has to
    // come before the starting size is read.
    refs.close();
    const qint64 baseKb = memoryKb("VmRSS:");
    // The driver's handle is a QVariant that holds a sqlite3 pointer, so constData() is the
    // address of that pointer and has to be dereferenced once. It is valid while this connection
    // stays open.
    sqlite3 *connection = *static_cast<sqlite3 *const *>(DB().driver()->handle().constData());
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    qint64 lastDone = 0;
    qint64 calls = 0;
    // Resident memory while the lines go in and while the search index and kept figures catch up after them.
    qint64 linesKb = 0;
    qint64 sqliteKb = 0;
    qint64 heapKb = 0;
    qint64 endKb = 0;
    // Called by the import on this thread. It records memory peaks and the gap since the call
    // before, which stands for how long a window would have gone without painting.
    const ImportProgress progress = [&](qint64 done, qint64 total) {
        // Calls with lines still to go count toward the first phase; once done reaches total, they
        // count toward the catch-up after it.
        qint64 &phase = done < total ? linesKb : endKb;
        phase = std::max(phase, memoryKb("VmRSS:"));
        int used = 0;
        int highwater = 0;
        sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
        sqliteKb = std::max(sqliteKb, qint64(used / 1024));
        heapKb = std::max(heapKb, qint64(mallinfo2().uordblks / 1024));
        if (!qEnvironmentVariableIsEmpty("BENCH_TRACE_MEMORY") && done % 100000 == 0)
            out << "  at line " << done << ": heap " << mallinfo2().uordblks / 1048576 << " MB in use, page cache "
                << used / 1048576 << " MB, resident " << memoryKb("VmRSS:") / 1024 << " MB\n";
        // Taken after the memory readings above, so their cost is part of the gap that is
        // measured.
        const qint64 now = clock.nsecsElapsed();
        // Prints gaps of more than 50 ms when the environment variable is set.
        if (!qEnvironmentVariableIsEmpty("BENCH_TRACE_WAITS") && now - last > 50000000)
            out << "  wait of " << (now - last) / 1000000 << " ms before the call at " << done << " of " << total
                << "\n";
        if (now - last > longest) {
            longest = now - last;
            // Keeps the line reached at the earlier call, where the wait began, and not the one at
            // which it ended.
            longestAt = lastDone;
        }
        last = now;
        lastDone = done;
        ++calls;
        return true;
    };
    const CsvImportResult result = importCsvFile(module, path, progress);
    const qint64 end = clock.nsecsElapsed();
    // The time from the last call until the import returns is a wait too. -1 marks it, and the
    // report below then names the commit instead of a line.
    if (end - last > longest) {
        longest = end - last;
        longestAt = -1;
    }
    const double seconds = double(end) / 1e9;
    // Counted in the table rather than taken from the import's own result, so the two printed
    // numbers can be compared.
    const qint64 added = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) - before;
    out << "imported " << result.imported << " (" << added << " added, " << result.skipped << " skipped, status "
        << int(result.status) << ") in " << QString::number(seconds, 'f', 1) << " s: " << qRound(added / seconds)
        << " rows/s\n";
    // The import's share is the peak less the size before it began: a peak of 300 MB over 80 MB
    // gives 220 MB more.
    out << "import memory: peak " << memoryKb("VmHWM:") / 1024 << " MB resident (" << baseKb / 1024
        << " MB before it began), " << (memoryKb("VmHWM:") - baseKb) / 1024 << " MB more; at most " << linesKb / 1024
        << " MB while the lines went in, " << endKb / 1024
        << " MB in the catch-up after them; SQLite's page cache held at most " << sqliteKb / 1024 << " MB, the heap "
        << heapKb / 1024 << " MB in use\n";
    out << "window's longest wait: " << QString::number(double(longest) / 1e6, 'f', 1) << " ms, after line "
        << (longestAt < 0 ? QStringLiteral("the last call (the commit)") : QString::number(longestAt)) << "; " << calls
        << " progress calls\n";
    return result.status == CsvImportResult::Status::Done ? 0 : 1;
}

int runOnWorker(const QString &folder, const QString &path)
{
    if (!startOn(folder)) {
        out << "start-up refused the database\n";
        return 1;
    }
    const QJsonObject module = findModule(QStringLiteral("orders"));
    const qint64 before = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
    QElapsedTimer clock;
    clock.start();
    // Started before the import, so that the time startCsvImport() itself takes on this thread can
    // show up as a wait.
    WindowProbe probe;
    const std::shared_ptr<CsvImportRun> run = startCsvImport(module, path);
    // The event loop has to run here in place of a plain wait, because timers on this thread fire
    // only while events are handled.
    QEventLoop waiting;
    QTimer poll;
    poll.setInterval(20);
    // The end is noticed by asking every 20 ms, so the printed time can be longer than the import
    // by about that much.
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (run->finished)
            waiting.quit();
    });
    poll.start();
    waiting.exec();
    // Read before the count below, whose query would hold up this thread and could pass for a wait
    // of the import.
    const double longest = probe.take();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 added = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) - before;
    out << "worker imported " << run->result.imported << " (" << added << " added, status " << int(run->result.status)
        << ") in " << QString::number(seconds, 'f', 1) << " s: " << qRound(added / seconds)
        << " rows/s; window's longest wait " << QString::number(longest, 'f', 1) << " ms\n";
    return run->result.status == CsvImportResult::Status::Done ? 0 : 1;
}

// Every kept figure against a recount of its rows, group by group.
QStringList keptFiguresFaults(const QJsonObject &module)
{
    QStringList faults;
    for (const KeptFigures &f : ModuleQuery(module).allKeptFigures()) {
        // Figures that are not in step with their table are reported as such and not compared,
        // since a difference would say nothing more.
        if (!f.ready()) {
            faults << f.figureTable() + QStringLiteral(" not in step");
            continue;
        }
        QStringList keys, kept{QStringLiteral("k"), QStringLiteral("n")},
            counted{QStringLiteral("k"), QStringLiteral("COUNT(*)")};
        // quote() writes a value as an SQL literal, so a missing value (NULL) and an empty text
        // ('') stay separate groups, and a null can't turn the whole joined key into null.
        for (const QString &g : f.groupColumns())
            keys.append(QStringLiteral("quote(%1)").arg(g));
        for (const QString &c : f.sumColumns()) {
            // Sums are rounded to four places, since adding the same fractions in another order
            // can change the last digits. TOTAL gives 0.0 where SUM would give null for a group
            // without values; a null would blank out that group's whole row of text.
            kept << QStringLiteral("ROUND(%1,4)").arg(KeptFigures::sumColumn(c)) << KeptFigures::countColumn(c);
            counted << QStringLiteral("ROUND(TOTAL(%1),4)").arg(c) << QStringLiteral("COUNT(%1)").arg(c);
        }
        // Figures without group columns have one group, whose key is the empty text.
        const QString key = keys.isEmpty() ? QStringLiteral("''") : keys.join(QStringLiteral("||','||"));
        // Each group becomes one text of key, row count, then sum and count for each summed
        // column, such as '现金'|3|384.0|3. Both sides are sorted by key and joined, so one
        // comparison covers the whole table.
        const QString a = scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM %2 ORDER BY k)")
                                     .arg(kept.join(QStringLiteral("||'|'||")), f.figureTable()));
        const QString b =
            scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM (SELECT %2 AS k, * FROM "
                                  "%3) GROUP BY k ORDER BY k)")
                       .arg(counted.join(QStringLiteral("||'|'||")), key, f.sourceTable()));
        if (a != b)
            faults << f.figureTable() + QStringLiteral(" differs from a recount");
    }
    return faults;
}

int check(const QString &folder)
{
    // Opening the database comes first because SQLite then undoes a transaction that a killed
    // process left unfinished; the checks below look at what remains.
    if (!startOn(folder)) {
        out << "FAIL start-up refused the database\n";
        return 1;
    }
    QStringList faults;
    // A sound database answers with the single word ok; anything else is a fault.
    if (scalar(QStringLiteral("PRAGMA integrity_check")) != QStringLiteral("ok"))
        faults << QStringLiteral("integrity_check");
    const QJsonObject module = findModule(QStringLiteral("orders"));
    faults << keptFiguresFaults(module);
    // An import is whole or absent: its rows and its log entry together.
    const qint64 imported = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no LIKE 'IS%'"));
    // Takes the number that follows 成功 in each import's log text: + 2 skips those two characters,
    // and the cast reads the digits up to the first other character, so 成功500 adds 500. COALESCE
    // turns the null sum of an empty log into 0. The comparison holds while the imports logged
    // here come from files made by the write command, whose numbers begin with IS.
    const qint64 logged = countSql(QStringLiteral("SELECT COALESCE(SUM(CAST(substr(f_detail, instr(f_detail, '成功') "
                                                  "+ 2) AS INTEGER)), 0) FROM sys_logs WHERE f_action='导入数据'"));
    if (imported != logged)
        faults << QStringLiteral("%1 imported rows, %2 logged").arg(imported).arg(logged);
    // The search index holds every order.
    const QString fts = QStringLiteral("ap_fts_m_orders");
    // Looked at only where the index exists. The docsize table of a full-text index has one row
    // for each indexed document, so its count must equal the number of orders.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name=%1").arg(q(fts))) == 1 &&
        countSql(QStringLiteral("SELECT COUNT(*) FROM %1_docsize").arg(fts)) !=
            countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")))
        faults << QStringLiteral("search index rows differ from the orders");
    out << (faults.isEmpty() ? QStringLiteral("OK") : QStringLiteral("FAIL ") + faults.join(QStringLiteral("; ")))
        << " (" << imported << " imported rows)\n";
    return faults.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The counts include the program's own name, so write, run and worker take two more arguments
    // each and check takes one.
    if (args.size() == 4 && args.at(1) == QStringLiteral("write"))
        return writeFile(args.at(2), args.at(3).toInt());
    if (args.size() == 4 && args.at(1) == QStringLiteral("run"))
        return run(args.at(2), args.at(3));
    if (args.size() == 4 && args.at(1) == QStringLiteral("worker"))
        return runOnWorker(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QStringLiteral("check"))
        return check(args.at(2));
    out << "bench_import write FILE ROWS | run DATA_FOLDER FILE | worker DATA_FOLDER FILE | check DATA_FOLDER\n";
    // 2 stands for a wrong call, apart from the 1 that the commands return on failure, so a script
    // can tell them apart.
    return 2;
}
