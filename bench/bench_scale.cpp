// The program at shop scale: 100,000 members and, by default, 100,000 and 1,000,000 service orders.
// For every step it prints the program's time (through its own classes), the time of the plain statements
// on raw SQLite over a database as the set-up alone builds it (no extra access structures), their ratio,
// and whether counts, sums and the rows shown are the same. Run by hand: bench_scale [orders ...]
#include "bench/windowprobe.h"
#include "engine/accounts/accounts.h"
#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/datafile/maintenance.h"
#include "engine/import/csvimport.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/modules.h"
#include "engine/schema/statementvars.h"
#include "engine/startup/initdatabase.h"
#include "ui/modules/modulepage.h"
#include "ui/reports/reportpage.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/prompts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <sqlite3.h>
#include <thread>

namespace {

// Shared by the raw SQLite errors and the result rows, so that both appear in the order in which
// they happen.
QTextStream out(stdout);

// ---- raw SQLite ---------------------------------------------------------------------------------------

struct Raw
{
    // The struct owns this handle and closes it in the destructor. Pass a Raw by reference: a copy
    // would close the same handle a second time.
    sqlite3 *db = nullptr;
    // Read-only mode neither writes to the file nor creates it, which keeps the plain copy
    // unchanged for the whole run. The other mode creates a missing file.
    explicit Raw(const QString &path, bool readOnly = false)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), nullptr);
    }
    // sqlite3_close() refuses while a prepared statement is still open, so whoever prepares one on
    // this handle has to finalize it before the Raw goes out of scope.
    ~Raw() { sqlite3_close(db); }
    void exec(const QString &sql) const
    {
        // SQLite allocates the error text, so it is given back with sqlite3_free(). An error is
        // printed and the run goes on.
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            out << "raw error: " << error << " in " << sql.left(120) << "\n";
            sqlite3_free(error);
        }
    }
    // Runs a statement and reads every cell of every row as text: the same work a caller does.
    QList<QStringList> rows(const QString &sql) const
    {
        QList<QStringList> result;
        sqlite3_stmt *st = nullptr;
        // After a failed prepare st stays null, so there is nothing to finalize on this way out;
        // the caller gets an empty list.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            out << "raw error: " << sqlite3_errmsg(db) << " in " << sql.left(160) << "\n";
            return result;
        }
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            row.reserve(n);
            // The pointer from sqlite3_column_text() holds only until the next step, and
            // fromUtf8() copies the text before that. An SQL NULL gives a null pointer and thus a
            // null string, so each row still has n cells.
            for (int i = 0; i < n; ++i)
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
            result.append(row);
        }
        sqlite3_finalize(st);
        return result;
    }
    // Returns the first cell of the first row, for counts and sums. No row, a failed statement and
    // an SQL NULL (SUM over no rows) all come back as an empty string.
    QString value(const QString &sql) const
    {
        const QList<QStringList> r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }
};

// ---- data ---------------------------------------------------------------------------------------------

const QStringList kSurnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
                            QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("黄"), QStringLiteral("赵"),
                            QStringLiteral("吴"), QStringLiteral("周"), QStringLiteral("徐"), QStringLiteral("孙"),
                            QStringLiteral("马"), QStringLiteral("朱"), QStringLiteral("胡"), QStringLiteral("郭"),
                            QStringLiteral("何"), QStringLiteral("高"), QStringLiteral("林"), QStringLiteral("罗")};
// Each character is one given-name syllable, picked by index. A name is a surname with one or two
// of them.
const QString kGiven = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红梅琳雪婷慧颖晨浩宇"
                                      "欣然子轩梓涵一诺思远佳怡雨泽博文");
const QStringList kPay{QStringLiteral("现金"),   QStringLiteral("微信"),    QStringLiteral("支付宝"),
                       QStringLiteral("银行卡"), QStringLiteral("POS刷卡"), QStringLiteral("会员卡余额"),
                       QStringLiteral("挂账"),   QStringLiteral("转账"),    QStringLiteral("其他")};
// The positions matter: fillData() picks index 2, 已结账, for most orders. A new status put before it
// would change that share.
const QStringList kStatus{QStringLiteral("待付款"), QStringLiteral("部分付款"), QStringLiteral("已结账"),
                          QStringLiteral("挂账"),   QStringLiteral("已作废"),   QStringLiteral("已退款")};
const QStringList kOperators{QStringLiteral("前台小王"), QStringLiteral("收银小李"), QStringLiteral("店长周"),
                             QStringLiteral("前台小陈"), QStringLiteral("收银小赵")};
const QStringList kServices{QStringLiteral("足疗"), QStringLiteral("全身推拿"), QStringLiteral("精油SPA"),
                            QStringLiteral("艾灸"), QStringLiteral("拔罐"),     QStringLiteral("采耳")};
// The generated orders spread over this many days, the last of them today. The second import file
// uses the same span.
const int kDays = 1000;

// Both lists grow together, so one index means one person: index 0 is the member with card
// HY00000001. The searches and the import files take their texts from here.
struct Members
{
    QStringList names;
    QStringList phones;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, which it needs because the array dies when this
// function returns. Parameters count from 1.
void bindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Writes members first and orders after them, because an order takes the name and phone of a
// member already generated. members must be above 0 when there are orders. Returns the names and
// phones for the later steps.
Members fillData(const Raw &raw, int members, int orders)
{
    // The fixed seed gives the same people, amounts and statuses on every run of one size; only
    // the dates move with today. One more call to rng in the loops shifts every value drawn after
    // it.
    QRandomGenerator rng(20240517);
    Members m;
    raw.exec(QStringLiteral("BEGIN"));
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO m_customers(f_card_no,f_name,f_phone,f_level,f_balance,f_points,f_status,"
                       "sys_ctime,sys_utime,sys_operator) VALUES(?,?,?,?,?,?,?,?,?,'admin')",
                       -1, &st, nullptr);
    // The statement is prepared once and reset for each row. Resetting keeps the old bindings, so
    // every parameter has to be bound again or it would carry over from the row before.
    for (int i = 1; i <= members; ++i) {
        QString name = kSurnames.at(int(rng.bounded(kSurnames.size())));
        name += kGiven.at(int(rng.bounded(kGiven.size())));
        // Two names out of three get a second given-name character, so the table holds names of
        // two and of three characters.
        if (rng.bounded(3) != 0)
            name += kGiven.at(int(rng.bounded(kGiven.size())));
        // Padding to nine digits keeps each phone at 11 characters: 42 becomes 13000000042.
        const QString phone = QStringLiteral("13%1").arg(rng.bounded(1000000000u), 9, 10, QLatin1Char('0'));
        m.names.append(name);
        m.phones.append(phone);
        bindText(st, 1, QStringLiteral("HY%1").arg(i, 8, 10, QLatin1Char('0')));
        bindText(st, 2, name);
        bindText(st, 3, phone);
        bindText(st, 4, QStringLiteral("普通会员"));
        sqlite3_bind_double(st, 5, double(rng.bounded(5000)));
        sqlite3_bind_double(st, 6, double(rng.bounded(900)));
        bindText(st, 7, QStringLiteral("正常"));
        bindText(st, 8, QStringLiteral("2024-01-01 10:00:00"));
        bindText(st, 9, QStringLiteral("2024-01-01 10:00:00"));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(raw.db,
                       "INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,f_operator,"
                       "f_service,f_price,f_qty,f_duration,f_tech,f_room,f_hours,f_remark,sys_ctime,sys_utime,"
                       "sys_operator) VALUES(?,?,?,?,?,?,?,?,?,?,1,60,'技师01','包间A',1,'',?,?,'admin')",
                       -1, &st, nullptr);
    // One day less than kDays, because the first day counts too: day 999 is today.
    const QDate first = QDate::currentDate().addDays(-(kDays - 1));
    int lastDay = -1;
    int seq = 0;
    for (int i = 0; i < orders; ++i) {
        // Spreads the orders evenly in rising date order. With 100,000 orders each day gets 100,
        // so i = 250 falls on day 2. The product is taken in 64 bits because i * 1000 leaves the
        // int range beyond about 2.1 million orders.
        const int day = int(qint64(i) * kDays / orders);
        // The sequence starts again at 1 on each new day, and lastDay = -1 makes the first order
        // open a day as well. Days only rise, so a number does not repeat: with 100,000 orders, i
        // = 100 is sequence 0001 of day 1.
        seq = day == lastDay ? seq + 1 : 1;
        lastDay = day;
        const QDate date = first.addDays(day);
        // One draw for both name and phone, so that the two belong to the same member.
        const int who = int(rng.bounded(members));
        const double amount = double(58 + rng.bounded(640));
        const QString stamp = date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
        bindText(
            st, 1,
            QStringLiteral("DJ%1%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(seq, 4, 10, QLatin1Char('0')));
        bindText(st, 2, date.toString(QStringLiteral("yyyy-MM-dd")));
        bindText(st, 3, m.names.at(who));
        bindText(st, 4, m.phones.at(who));
        sqlite3_bind_double(st, 5, amount);
        bindText(st, 6, kPay.at(int(rng.bounded(kPay.size()))));
        // Seven of ten orders are 已结账 straight away, and the other three draw from all six
        // statuses. That makes about 75 % 已结账 and about 5 % for each of the others.
        bindText(st, 7, kStatus.at(int(rng.bounded(10)) < 7 ? 2 : int(rng.bounded(kStatus.size()))));
        bindText(st, 8, kOperators.at(int(rng.bounded(kOperators.size()))));
        bindText(st, 9, kServices.at(int(rng.bounded(kServices.size()))));
        // The price equals the amount because the statement fixes the quantity at 1.
        sqlite3_bind_double(st, 10, amount);
        bindText(st, 11, stamp);
        bindText(st, 12, stamp);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    raw.exec(QStringLiteral("COMMIT"));
    return m;
}

// ---- timing -------------------------------------------------------------------------------------------

double medianMs(int runs, const std::function<void()> &work)
{
    // The callers pass 3 or 5 runs, so the middle element is a true median. Events left by the
    // work are handled between the runs, outside the timer.
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Fewer runs for slow work, so the slow original statements do not take the whole evening.
double timeMs(const std::function<void()> &work)
{
    // The first run decides how many follow. Above 3000 ms it is the result itself; above 300 ms
    // three more runs give the median, otherwise five. The work therefore runs 1, 4 or 6 times and
    // has to leave the same state after each run, or the caller must allow for it, as the sort
    // check does.
    QElapsedTimer probe;
    probe.start();
    work();
    const double first = double(probe.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    if (first > 3000)
        return first;
    return medianMs(first > 300 ? 3 : 5, work);
}

// Reads one figure of the process in kB. The key includes its colon: for "VmRSS:" a line "VmRSS:
// 51200 kB" gives 51200. Where /proc does not exist, or the key is missing, the result is 0.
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

// On Linux, writing 5 to clear_refs sets the peak (VmHWM) back to the present memory use. Without
// this the peak of an earlier step would hide that of the next one.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

WindowProbe *probe = nullptr;
double pendingBlocked = -1;

// Starts a step's watch of the window.
void watchWindow()
{
    QCoreApplication::processEvents();
    probe->take();
}

// Ends it: the longest wait goes beside the step's next line.
void windowWatched()
{
    QCoreApplication::processEvents();
    pendingBlocked = probe->take();
}

struct Line
{
    int size = 0;
    QString step;
    double program = -1;
    double raw = -1;
    double blocked = -1;
    QString check;
};
QList<Line> table;
int currentSize = 0;

QString msText(double ms)
{
    return ms >= 0 ? QString::number(ms, 'f', 1) : QStringLiteral("—");
}

void report(const QString &step, double program, double raw, const QString &check = QString())
{
    table.append({currentSize, step, program, raw, pendingBlocked, check});
    const QString ratio = program >= 0 && raw > 0 ? QString::number(program / raw, 'f', 2) : QStringLiteral("—");
    out << qSetFieldWidth(44) << Qt::left << step << qSetFieldWidth(0) << " | " << qSetFieldWidth(10) << Qt::right
        << msText(program) << qSetFieldWidth(0) << " ms | " << qSetFieldWidth(10) << msText(raw) << qSetFieldWidth(0)
        << " ms | " << qSetFieldWidth(6) << ratio << qSetFieldWidth(0) << " | window " << qSetFieldWidth(8)
        << msText(pendingBlocked) << qSetFieldWidth(0) << " ms | " << check << "\n";
    out.flush();
    pendingBlocked = -1;
}

// Steps whose program time grows faster than log n from one size to the next larger one (a quarter over
// the ratio of the logarithms, and by more than 5 ms, so that noise is not flagged).
void flagGrowth()
{
    QList<int> sizes;
    for (const Line &l : std::as_const(table)) {
        if (!sizes.contains(l.size))
            sizes.append(l.size);
    }
    std::sort(sizes.begin(), sizes.end());
    if (sizes.size() < 2)
        return;
    const int small = sizes.at(sizes.size() - 2);
    const int large = sizes.last();
    const double allowed = std::log(double(large)) / std::log(double(small)) * 1.25;
    out << "\n== growth from " << small << " to " << large << " orders (allowed x" << QString::number(allowed, 'f', 2)
        << ") ==\n";
    int flagged = 0;
    // Lines of the same name (a step's "its last page") pair up in order.
    auto nth = [](int size, int index) {
        int n = 0;
        for (int i = 0; i < index; ++i)
            n += table.at(i).size == size && table.at(i).step == table.at(index).step ? 1 : 0;
        return n;
    };
    for (int i = 0; i < table.size(); ++i) {
        const Line &a = table.at(i);
        if (a.size != small || a.program < 0)
            continue;
        for (int j = 0; j < table.size(); ++j) {
            const Line &b = table.at(j);
            if (b.size != large || b.step != a.step || b.program < 0 || nth(large, j) != nth(small, i))
                continue;
            if (b.program > a.program * allowed && b.program - a.program > 5) {
                out << "GROWS FASTER THAN LOG N: " << a.step << " " << msText(a.program) << " ms -> "
                    << msText(b.program) << " ms\n";
                ++flagged;
            }
            break;
        }
    }
    out << flagged << " steps flagged\n";
}

// ---- the list statements as the plain page runs them ----------------------------------------------------

struct ListState
{
    QString keyword;
    QString payType;
    QString status;
    // The defaults describe a freshly opened page: newest id first, first page, 60 rows. A step
    // that changes the page must change this state in the same way, or the comparison reports a
    // difference.
    QString sortColumn = QStringLiteral("id");
    QString sortOrder = QStringLiteral("DESC");
    // Counts from 0, so the second page is 1 and starts at offset 60.
    int pageIndex = 0;
    int pageSize = 60;
};

// The keywords compared below hold no % or _, so a LIKE without ESCAPE finds what the page finds.
QString plainWhere(const ListState &s)
{
    // Builds the condition shared by count, sum and rows. Keyword 138 with pay type 微信 gives the
    // three LIKE tests in parentheses, then AND f_pay_type='微信'. The parentheses are needed
    // because AND binds tighter than OR.
    QStringList conditions;
    if (!s.keyword.isEmpty()) {
        // Doubling single quotes keeps a quote in the keyword inside the SQL string.
        QString escaped = s.keyword;
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        QStringList tests;
        // In the pattern the first and last percent signs are SQL wildcards, and the %2 between
        // them is the placeholder: keyword 138 becomes '%138%'.
        for (const QString &column : {QStringLiteral("f_no"), QStringLiteral("f_phone"), QStringLiteral("f_member")})
            tests.append(QStringLiteral("%1 LIKE '%%2%'").arg(column, escaped));
        conditions.append(QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!s.payType.isEmpty())
        conditions.append(QStringLiteral("f_pay_type=") + q(s.payType));
    if (!s.status.isEmpty())
        conditions.append(QStringLiteral("f_status=") + q(s.status));
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// comparePage() relies on this order: id is cell 0 and f_no cell 1. It also splits the text at the
// commas to find the sort column, so no blanks may stand after them.
const QString kColumns = QStringLiteral("id,f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,f_operator,"
                                        "f_service,f_price,f_qty,f_duration,f_tech,f_room,f_hours,f_remark");

// The sum stays text as SQLite gives it, and is empty when no row matches.
struct ListResult
{
    int count = 0;
    QString sum;
    QList<QStringList> rows;
};

// Runs the three statements a plain list page needs, all with the same condition. The order has no
// second key, so SQLite is free in how it arranges rows with equal sort values.
ListResult plainList(const Raw &raw, const ListState &s)
{
    const QString where = plainWhere(s);
    ListResult r;
    r.count = raw.value(QStringLiteral("SELECT COUNT(*) FROM m_orders") + where).toInt();
    // The offset is multiplied in 64 bits, so a late page cannot overflow it.
    r.rows = raw.rows(QStringLiteral("SELECT %1 FROM m_orders%2 ORDER BY %3 %4 LIMIT %5 OFFSET %6")
                          .arg(kColumns, where, s.sortColumn, s.sortOrder, QString::number(s.pageSize),
                               QString::number(qint64(s.pageIndex) * s.pageSize)));
    r.sum = raw.value(QStringLiteral("SELECT SUM(f_amount) FROM m_orders") + where);
    return r;
}

// Matches the whole caption and returns null if no button has it. Callers click the result
// directly, so a caption changed on a page has to be changed here as well.
QPushButton *button(QWidget *page, const QString &text)
{
    const auto all = page->findChildren<QPushButton *>();
    for (QPushButton *b : all) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A missing label gives an empty text, so comparePage() reports a difference where a null pointer
// would end the run.
QString labelText(QWidget *page, const QString &objectName, int nth = 0)
{
    const auto all = page->findChildren<QLabel *>(objectName);
    return nth < all.size() ? all.at(nth)->text() : QString();
}

// The page shows what the plain statements return: the count, the money sum and the rows (ids and the
// shown order number, member and amount). Rows tied on the sort key may come in another order, since no
// statement fixes it; those are compared as sets within each run of equal keys.
QString comparePage(ModulePage &page, const ListResult &plain, const ListState &s)
{
    QStringList faults;
    if (labelText(&page, QStringLiteral("badge")) != QStringLiteral("共 %1 条记录").arg(plain.count))
        faults.append(QStringLiteral("count ") + labelText(&page, QStringLiteral("badge")) + QStringLiteral(" vs ") +
                      QString::number(plain.count));
    // The expected text is built as the label shows it, with two decimals. Only the start of the
    // label is compared, so it may show more after the sum.
    const QString sum = QStringLiteral("金额合计: ¥ ") + QString::number(toNum(plain.sum), 'f', 2);
    if (!labelText(&page, QStringLiteral("kpiLabel")).startsWith(sum))
        faults.append(QStringLiteral("sum ") + labelText(&page, QStringLiteral("kpiLabel")) + QStringLiteral(" vs ") +
                      sum);
    auto *view = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
    QAbstractItemModel *model = view->model();
    // The counts must agree before cells are read, because the loop below uses the model's row
    // number as index into the plain rows.
    if (model->rowCount() != plain.rows.size()) {
        faults.append(QStringLiteral("rows %1 vs %2").arg(model->rowCount()).arg(plain.rows.size()));
    } else {
        const int keyIndex = int(kColumns.split(QLatin1Char(',')).indexOf(s.sortColumn));
        QStringList keysShown, keysExpected;
        QList<QPair<QString, int>> a, b;
        // The keys of the first and last row. A run of equal keys may reach over the edge of the
        // page, where the two sides can rightly show different rows of it, so rows with these keys
        // are left out. Sorting by id has no ties and skips nothing.
        const QString lastKey = plain.rows.isEmpty() ? QString() : plain.rows.last().at(keyIndex);
        const QString firstKey = plain.rows.isEmpty() ? QString() : plain.rows.first().at(keyIndex);
        for (int r = 0; r < model->rowCount(); ++r) {
            // The id comes from the user data of the first column, while the same cell's display
            // text is the order number.
            const int id = model->index(r, 0).data(Qt::UserRole).toInt();
            const QStringList &row = plain.rows.at(r);
            if (id == row.at(0).toInt() && model->index(r, 0).data().toString() != row.at(1))
                faults.append(QStringLiteral("cell text row %1").arg(r));
            // Only the last run of equal keys may be cut differently by the page's limit.
            if (s.sortColumn != QStringLiteral("id") && (row.at(keyIndex) == lastKey || row.at(keyIndex) == firstKey))
                continue;
            // Both entries take the key from the plain row and differ only in the id. After
            // sorting, ids 11,10 on the page equal 10,11 from the plain statement under one key,
            // while an id that strayed into another run shows as a difference.
            a.append({row.at(keyIndex), id});
            b.append({row.at(keyIndex), row.at(0).toInt()});
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            faults.append(QStringLiteral("page rows differ"));
    }
    return faults.isEmpty() ? QStringLiteral("same")
                            : QStringLiteral("DIFFERENT: ") + faults.join(QStringLiteral("; "));
}

// Counts the statements started on the program's connection during the import. It is global
// because a plain C callback has no object to keep it in.
int statementCounter = 0;
int countStatement(unsigned, void *, void *, void *)
{
    ++statementCounter;
    return 0;
}

void traceStatements()
{
    // The variant holds a sqlite3 pointer, so data() points at that pointer and is dereferenced
    // once to get the connection. The driver still owns the connection; it must not be closed
    // here.
    const QVariant handle = DB().driver()->handle();
    if (auto *db = *static_cast<sqlite3 *const *>(handle.data()))
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, nullptr);
}

// The whole orders list to CSV through the page's own source and writer, against the same rows read by
// raw SQLite and written as CSV lines.
void exportWholeList(const QJsonObject &module, const Raw &plain, const QTemporaryDir &dir)
{
    ModulePage page(module, nullptr);
    const QString csvPath = dir.filePath(QStringLiteral("orders.csv"));
    resetPeakMemory();
    const qint64 before = memoryKb("VmRSS:");
    watchWindow();
    QElapsedTimer t;
    t.start();
    const bool written = writeCsvFileFrom(csvPath, page.headers(), page.outputSource(), [](qint64, qint64) {
        QCoreApplication::processEvents();
        return true;
    });
    const double programMs = double(t.nsecsElapsed()) / 1e6;
    windowWatched();
    const qint64 peak = memoryKb("VmHWM:");
    const qint64 bytes = QFileInfo(csvPath).size();
    QFile::remove(csvPath);
    QElapsedTimer r;
    r.start();
    {
        QFile f(dir.filePath(QStringLiteral("plain.csv")));
        f.open(QIODevice::WriteOnly);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(plain.db, ("SELECT " + kColumns.toUtf8() + " FROM m_orders ORDER BY id DESC").constData(),
                           -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        QByteArray line;
        while (sqlite3_step(st) == SQLITE_ROW) {
            line.clear();
            for (int i = 1; i < n; ++i) {
                if (i > 1)
                    line += ',';
                line += reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            }
            line += '\n';
            f.write(line);
        }
        sqlite3_finalize(st);
    }
    const double rawMs = double(r.nsecsElapsed()) / 1e6;
    QFile::remove(dir.filePath(QStringLiteral("plain.csv")));
    report(QStringLiteral("export the orders list to CSV"), programMs, rawMs,
           QStringLiteral("%1, %2 MB written, peak memory +%3 MB")
               .arg(written ? QStringLiteral("written") : QStringLiteral("FAILED"))
               .arg(bytes / 1048576)
               .arg((peak - before) / 1024));
}

// The login as its dialog runs it (the password check at its real cost on a worker thread), then the main
// window until the overview's cards have all arrived.
void loginToSettledOverview()
{
    QElapsedTimer clock;
    watchWindow();
    clock.start();
    const QString password = initialAdminPassword();
    const LoginStart started = beginLogin(QStringLiteral("admin"));
    std::atomic<bool> matched{false};
    std::atomic<bool> checked{false};
    std::thread check([&] {
        matched = checkLoginPassword(password, started.stored);
        checked = true;
    });
    while (!checked)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    check.join();
    const LoginResult result = finishLogin(QStringLiteral("admin"), password, started, matched);
    const double checkMs = double(clock.nsecsElapsed()) / 1e6;
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto *dash = window.findChild<Dashboard *>();
    while (dash && clock.elapsed() < 60000 && dash->property("busy").toBool())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double settledMs = double(clock.nsecsElapsed()) / 1e6;
    windowWatched();
    report(QStringLiteral("login -> overview settled"), settledMs, -1,
           QStringLiteral("%1, password check %2 ms (worker)")
               .arg(result.outcome == LoginResult::Success ? QStringLiteral("logged in") : QStringLiteral("FAILED"))
               .arg(checkMs, 0, 'f', 0));
}

// ---- one size -----------------------------------------------------------------------------------------

void runSize(int orders, int members)
{
    out << "\n== " << orders << " orders, " << members << " members ==\n";
    QTemporaryDir dir;
    const QString exeDir = dir.path();
    EXE_DIR() = exeDir;

    // The database as the set-up builds it, then stripped of every structure added for speed, so the plain
    // statements run on the layout the plain set-up gives.
    initDatabase();
    const QString path = databasePath();
    {
        const QList<QJsonObject> extra =
            queryRows(QStringLiteral("SELECT type,name FROM sqlite_master WHERE name LIKE 'ap\\_%' ESCAPE '\\' AND "
                                     "type IN ('trigger','index','table') ORDER BY type='table'"));
        for (const QJsonObject &o : extra) {
            const QString type = S(o.value(QStringLiteral("type")));
            const QString name = S(o.value(QStringLiteral("name")));
            if (type == QStringLiteral("table") && name.contains(QStringLiteral("_fts_")) &&
                (name.endsWith(QStringLiteral("_data")) || name.endsWith(QStringLiteral("_idx")) ||
                 name.endsWith(QStringLiteral("_docsize")) || name.endsWith(QStringLiteral("_config")) ||
                 name.endsWith(QStringLiteral("_content"))))
                continue;
            execSql(QStringLiteral("DROP %1 IF EXISTS %2").arg(type.toUpper(), name));
        }
    }
    DB().close();

    // A kept database (BENCH_DB_DIR) is filled once and copied for each run; the data is the same either way.
    const QString keptDir = qEnvironmentVariable("BENCH_DB_DIR");
    const QString kept =
        keptDir.isEmpty() ? QString() : QDir(keptDir).filePath(QStringLiteral("orders-%1.db").arg(orders));
    QElapsedTimer fill;
    fill.start();
    Members m;
    // For trying one step again: the database as a first start left it (BENCH_KEEP_STARTED), structures built.
    const QString started = qEnvironmentVariable("BENCH_REUSE_STARTED");
    if (!kept.isEmpty() && QFile::exists(kept)) {
        QFile::remove(path);
        QFile::copy(started.isEmpty() ? kept : started, path);
        m = fillData(Raw(QStringLiteral(":memory:")), members, 0);
        out << "data copied from " << kept << " in " << fill.elapsed() << " ms\n";
    } else {
        {
            Raw raw(path);
            m = fillData(raw, members, orders);
        }
        out << "data written in " << fill.elapsed() << " ms (prepared inserts, one transaction)\n";
        if (!kept.isEmpty()) {
            QDir().mkpath(keptDir);
            QFile::copy(path, kept);
        }
    }
    // The plain statements read their own copy, which never gains the program's structures.
    const QString plainPath = kept.isEmpty() ? dir.filePath(QStringLiteral("plain.db")) : kept;
    if (kept.isEmpty())
        QFile::copy(path, plainPath);
    const Raw plain(plainPath, true);
    plain.exec(QStringLiteral("PRAGMA cache_size=-65536"));

    // Start-up on the old database: the set-up gains its missing structures (once), then the main window.
    if (!qEnvironmentVariableIsEmpty("BENCH_ONLY_FILL"))
        return;
    QElapsedTimer gain;
    watchWindow();
    gain.start();
    // As the program starts: its progress window answers while the structures are built.
    DatabaseStartOptions shown;
    shown.progress = [](const QString &, const QString &) {
        return WorkProgress([](qint64, qint64) {
            QCoreApplication::processEvents();
            return true;
        });
    };
    initDatabase(QString(), shown);
    const double gainMs = double(gain.nsecsElapsed()) / 1e6;
    windowWatched();
    report(QStringLiteral("first start: structures built"), gainMs, -1);
    DB().close();
    // The database as the program has it, for trying the real program on it.
    if (!qEnvironmentVariableIsEmpty("BENCH_KEEP_STARTED")) {
        // The start's log may still be folding into the file beside it.
        waitForBackgroundWork();
        QFile::remove(qEnvironmentVariable("BENCH_KEEP_STARTED"));
        QFile::copy(path, qEnvironmentVariable("BENCH_KEEP_STARTED"));
        return;
    }
    CUR_USER() = QJsonObject{{QStringLiteral("id"), 1},
                             {QStringLiteral("user"), QStringLiteral("admin")},
                             {QStringLiteral("name"), QStringLiteral("系统管理员")},
                             {QStringLiteral("role"), QStringLiteral("管理员")}};
    double startMs = 0;
    {
        QElapsedTimer start;
        watchWindow();
        start.start();
        initDatabase();
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        startMs = double(start.nsecsElapsed()) / 1e6;
        windowWatched();
    }
    report(QStringLiteral("start-up to the overview"), startMs, -1);
    loginToSettledOverview();

    // ---- module page ----
    const QJsonObject module = findModule(QStringLiteral("orders"));
    const bool onlyImport = !qEnvironmentVariableIsEmpty("BENCH_ONLY_IMPORT");
    auto page = std::make_unique<ModulePage>(module, nullptr);
    page->resize(1400, 860);
    page->show();
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *statusBox = page->findChild<QComboBox *>(QStringLiteral("statusFilter"));
    auto *categoryBox = page->findChild<QComboBox *>(QStringLiteral("categoryFilter"));
    auto *sizeBox = page->findChild<QComboBox *>(QStringLiteral("pageSizeBox"));
    auto *view = page->findChild<QTableView *>(QStringLiteral("moduleGrid"));

    auto step = [&](const QString &name, const std::function<void()> &action, const ListState &s) {
        QElapsedTimer wall;
        watchWindow();
        wall.start();
        // The rows shown change with a reset of the grid's model: within the action, or when a worker's page
        // arrives after it.
        double shownMs = -1;
        const QAbstractItemModel *rows = page->findChild<QTableView *>(QStringLiteral("moduleGrid"))->model();
        const QMetaObject::Connection shown = QObject::connect(rows, &QAbstractItemModel::modelReset,
                                                               [&] { shownMs = double(wall.nsecsElapsed()) / 1e6; });
        const double programMs = timeMs(action);
        const bool pageLater = shownMs < 0;
        // A count read off the window's thread: the page is shown, the figures follow.
        auto *badge = page->findChild<QLabel *>(QStringLiteral("badge"));
        const bool later = badge->property("busy").toBool();
        while (badge->property("busy").toBool() ||
               page->findChild<QLabel *>(QStringLiteral("kpiLabel"))->property("busy").toBool())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double settledMs = double(wall.nsecsElapsed()) / 1e6;
        windowWatched();
        QObject::disconnect(shown);
        ListResult expected;
        const double rawMs = timeMs([&] { expected = plainList(plain, s); });
        report(name, programMs, rawMs, comparePage(*page, expected, s));
        if (later && pageLater)
            report(QStringLiteral("  page arrived (worker thread)"), shownMs, rawMs);
        if (later)
            report(QStringLiteral("  count and sum arrived (worker thread)"), settledMs, rawMs);
    };
    auto resetPage = [&] {
        search->clear();
        button(page.get(), QStringLiteral("清空"))->click();
    };

    ListState s;
    const bool onlyExport = !qEnvironmentVariableIsEmpty("BENCH_ONLY_EXPORT");
    if (onlyExport)
        exportWholeList(module, plain, dir);
    if (!onlyImport && !onlyExport) {
        step(
            QStringLiteral("orders page refresh (count, 60 rows, sum)"), [&] { page->refresh(); }, s);
        s.pageIndex = 1;
        step(
            QStringLiteral("next page"),
            [&] {
                button(page.get(), QStringLiteral("首页"))->click();
                button(page.get(), QStringLiteral("下一页 ›"))->click();
            },
            s);
        s.pageIndex = (orders - 1) / 60;
        step(
            QStringLiteral("last page"), [&] { button(page.get(), QStringLiteral("末页"))->click(); }, s);
        s = ListState();
        button(page.get(), QStringLiteral("首页"))->click();

        const QList<QPair<QString, QString>> keywords{
            {QStringLiteral("search phone"), m.phones.at(4321)},
            {QStringLiteral("search name"), m.names.at(1234).size() >= 3 ? m.names.at(1234) : m.names.at(1235)},
            {QStringLiteral("search order no"),
             QStringLiteral("DJ") + QDate::currentDate().addDays(-40).toString(QStringLiteral("yyyyMMdd")) +
                 QStringLiteral("0007")},
            {QStringLiteral("search part of a phone (5 digits)"), m.phones.at(77).mid(4, 5)},
            {QStringLiteral("search two characters"), m.names.at(99).left(2)},
            // Broad prefixes: a year's order numbers, a common phone prefix.
            {QStringLiteral("broad search order-number prefix"),
             QStringLiteral("DJ") + QString::number(QDate::currentDate().addYears(-1).year())},
            {QStringLiteral("broad search phone prefix"), QStringLiteral("138")},
        };
        for (const auto &kw : keywords) {
            s = ListState();
            s.keyword = kw.second;
            search->setText(kw.second);
            step(
                kw.first + QStringLiteral(" ") + kw.second,
                [&] { button(page.get(), QStringLiteral("查询"))->click(); }, s);
        }
        resetPage();

        s = ListState();
        s.payType = QStringLiteral("微信");
        step(
            QStringLiteral("pay-type filter 微信"),
            [&] {
                statusBox->setCurrentIndex(0);
                statusBox->setCurrentText(QStringLiteral("微信"));
            },
            s);
        s.pageIndex = (plainList(plain, s).count - 1) / 60;
        step(
            QStringLiteral("  its last page"), [&] { button(page.get(), QStringLiteral("末页"))->click(); }, s);
        resetPage();
        s = ListState();
        s.status = QStringLiteral("挂账");
        step(
            QStringLiteral("status filter 挂账"),
            [&] {
                categoryBox->setCurrentIndex(0);
                categoryBox->setCurrentText(QStringLiteral("挂账"));
            },
            s);
        s.payType = QStringLiteral("现金");
        step(
            QStringLiteral("both filters 现金 + 挂账"),
            [&] {
                statusBox->setCurrentIndex(0);
                statusBox->setCurrentText(QStringLiteral("现金"));
            },
            s);
        resetPage();

        const QStringList listKeys{QStringLiteral("no"),     QStringLiteral("date"),    QStringLiteral("member"),
                                   QStringLiteral("phone"),  QStringLiteral("amount"),  QStringLiteral("pay_type"),
                                   QStringLiteral("status"), QStringLiteral("operator")};
        QHeaderView *header = view->horizontalHeader();
        for (int i = 0; i < listKeys.size(); ++i) {
            // Each click flips the order; the timed clicks alternate, the check runs on the ascending one.
            watchWindow();
            const double programMs = timeMs([&] { emit header->sectionClicked(i); });
            windowWatched();
            s = ListState();
            s.sortColumn = QStringLiteral("f_") + listKeys.at(i);
            // Ends ascending: an odd number of clicks from the first.
            ListResult expected;
            const double rawMs = timeMs([&] { expected = plainList(plain, s); });
            const QString caption = view->model()->headerData(i, Qt::Horizontal).toString();
            QString check;
            for (int tries = 0; tries < 2; ++tries) {
                check = comparePage(*page, expected, s);
                if (check == QStringLiteral("same"))
                    break;
                emit header->sectionClicked(i);
            }
            report(QStringLiteral("sort by ") + caption, programMs, rawMs, check);
            s.pageIndex = (orders - 1) / 60;
            step(
                QStringLiteral("  its last page"), [&] { button(page.get(), QStringLiteral("末页"))->click(); }, s);
        }
        button(page.get(), QStringLiteral("清空"))->click();
        // Back to the module's own order: a new page.
        page = std::make_unique<ModulePage>(module, nullptr);
        page->show();
        sizeBox = page->findChild<QComboBox *>(QStringLiteral("pageSizeBox"));
        s = ListState();
        s.pageSize = 200;
        step(
            QStringLiteral("page size 200"),
            [&] {
                sizeBox->setCurrentText(QStringLiteral("60"));
                sizeBox->setCurrentText(QStringLiteral("200"));
            },
            s);
        page.reset();

        // ---- home overview ----
        {
            const QStringList statements = [] {
                QStringList list{
                    QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_date=:today"),
                    QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE f_date=:today"),
                    QStringLiteral("SELECT IFNULL(ROUND(SUM(f_amount),2),0) FROM m_orders WHERE "
                                   "substr(f_date,1,7)=:month"),
                    QStringLiteral("SELECT COUNT(*) FROM m_orders")};
                for (const char *key : {"cards", "charts", "todos"}) {
                    const QJsonArray a = SCHEMA().value(QString::fromLatin1(key)).toArray();
                    for (int i = 0; i < a.size() && (qstrcmp(key, "charts") != 0 || i < 2); ++i)
                        list.append(S(a.at(i).toObject().value(QStringLiteral("sql"))));
                }
                list.append(QStringLiteral("SELECT * FROM m_rooms ORDER BY id LIMIT 24"));
                const QJsonArray mods = modules();
                for (int i = 0; i < mods.size() && i < 12; ++i)
                    list.append(QStringLiteral("SELECT COUNT(*) FROM m_") +
                                S(mods.at(i).toObject().value(QStringLiteral("id"))));
                return list;
            }();
            QStringList plainValues;
            const double rawMs = timeMs([&] {
                plainValues.clear();
                for (const QString &sql : statements) {
                    const QList<QStringList> rows = plain.rows(bindVars(sql));
                    plainValues.append(rows.isEmpty() ? QString() : rows.first().join(QLatin1Char('|')));
                }
            });
            Dashboard *dash = nullptr;
            QElapsedTimer first;
            watchWindow();
            first.start();
            auto holder = std::make_unique<Dashboard>(nullptr);
            dash = holder.get();
            dash->show();
            QCoreApplication::processEvents();
            const double firstMs = double(first.nsecsElapsed()) / 1e6;
            // Values that a worker delivers arrive through the event loop.
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 60000 && dash->property("busy").toBool())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const double settled = double(wait.nsecsElapsed()) / 1e6 + firstMs;
            windowWatched();
            report(QStringLiteral("home overview: first visit"), firstMs, rawMs);
            watchWindow();
            const double revisit = timeMs([&] { dash->reload(); });
            windowWatched();
            report(QStringLiteral("home overview: revisit, nothing changed"), revisit, rawMs);
            const QStringList kpis = [&] {
                QStringList v;
                const auto labels = dash->findChildren<QLabel *>(QStringLiteral("bigNum"));
                for (QLabel *l : labels)
                    v.append(l->text());
                return v;
            }();
            // The cards against the plain statements, formatted as the SQL layer formats them.
            QStringList faults;
            const QJsonArray cards = SCHEMA().value(QStringLiteral("cards")).toArray();
            for (int i = 0; i < cards.size() && i < kpis.size(); ++i) {
                const QString expected = numText(toNum(plainValues.at(4 + i)));
                if (kpis.at(i) != expected)
                    faults.append(QStringLiteral("%1: %2 vs %3")
                                      .arg(S(cards.at(i).toObject().value(QStringLiteral("n"))), kpis.at(i), expected));
            }
            report(QStringLiteral("  cards settled after first visit"), settled, rawMs,
                   faults.isEmpty() ? QStringLiteral("cards same") : faults.join(QStringLiteral("; ")));
            execSql(QStringLiteral("UPDATE m_orders SET f_amount=f_amount WHERE id=1"));
            watchWindow();
            const double changed = timeMs([&] {
                execSql(QStringLiteral("UPDATE m_orders SET f_amount=f_amount WHERE id=1"));
                dash->reload();
                QElapsedTimer w;
                w.start();
                while (w.elapsed() < 60000 && dash->property("busy").toBool())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            });
            windowWatched();
            report(QStringLiteral("home overview: revisit after a change"), changed, rawMs);
        }

        // ---- reports ----
        {
            auto reportPage = std::make_unique<ReportPage>(nullptr);
            reportPage->resize(1400, 860);
            reportPage->show();
            auto *list = reportPage->findChild<QListWidget *>(QStringLiteral("reportList"));
            auto *from = reportPage->findChild<QDateEdit *>(QStringLiteral("fromDate"));
            auto *to = reportPage->findChild<QDateEdit *>(QStringLiteral("toDate"));
            const QJsonArray all = reports();
            auto runReport = [&](const QString &name, int days) {
                for (int i = 0; i < all.size(); ++i) {
                    if (S(all.at(i).toObject().value(QStringLiteral("n"))) == name)
                        list->setCurrentRow(i);
                }
                from->setDate(QDate::currentDate().addDays(-(days - 1)));
                to->setDate(QDate::currentDate());
                // The statement runs on a worker thread: the click's own time, then until the rows are shown.
                QElapsedTimer click;
                click.start();
                button(reportPage.get(), QStringLiteral("生成报表"))->click();
                const double clickMs = double(click.nsecsElapsed()) / 1e6;
                while (reportPage->isRunning())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QCoreApplication::processEvents();
                return clickMs;
            };
            auto rawReport = [&](const QString &name, int days) {
                for (const QJsonValue &v : all) {
                    if (S(v.toObject().value(QStringLiteral("n"))) != name)
                        continue;
                    const QJsonObject range{
                        {QStringLiteral("from"),
                         QDate::currentDate().addDays(-(days - 1)).toString(QStringLiteral("yyyy-MM-dd"))},
                        {QStringLiteral("to"), dayStr()}};
                    return plain.rows(bindVars(S(v.toObject().value(QStringLiteral("sql"))), range));
                }
                return QList<QStringList>();
            };
            auto *tableView = reportPage->findChild<QTableView *>(QStringLiteral("reportTable"));
            for (int days : {30, 365}) {
                const QString name = QStringLiteral("营业单据明细");
                resetPeakMemory();
                const qint64 before = memoryKb("VmRSS:");
                runReport(QStringLiteral("单据状态统计"), 30);
                double clickMs = 0;
                watchWindow();
                const double programMs = timeMs([&] { clickMs = runReport(name, days); });
                windowWatched();
                const qint64 peak = memoryKb("VmHWM:");
                QList<QStringList> expected;
                const double rawMs = timeMs([&] { expected = rawReport(name, days); });
                QAbstractItemModel *model = tableView->model();
                QString check = reportPage->resultRowCount() == expected.size()
                                    ? QStringLiteral("same rows (%1)").arg(expected.size())
                                    : QStringLiteral("DIFFERENT rows %1 vs %2")
                                          .arg(reportPage->resultRowCount())
                                          .arg(expected.size());
                // Compared by the order number column, found by its header.
                int noColumn = -1;
                for (int j = 0; j < model->columnCount(); ++j) {
                    if (model->headerData(j, Qt::Horizontal).toString() == QStringLiteral("单号"))
                        noColumn = j;
                }
                for (int r : {0, int(expected.size()) / 2, int(expected.size()) - 1}) {
                    if (r >= 0 && r < model->rowCount() && noColumn >= 0 &&
                        model->index(r, noColumn).data().toString() != expected.at(r).at(0))
                        check = QStringLiteral("DIFFERENT row %1").arg(r);
                }
                if (reportPage->resultRowCount() != expected.size()) {
                    const QString range =
                        QStringLiteral(" WHERE f_date>=%1 AND f_date<=%2")
                            .arg(q(QDate::currentDate().addDays(-(days - 1)).toString(QStringLiteral("yyyy-MM-dd"))),
                                 q(dayStr()));
                    check +=
                        QStringLiteral(" (orders in range: program file %1, plain copy %2; newest program order %3)")
                            .arg(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders") + range))
                            .arg(plain.value(QStringLiteral("SELECT COUNT(*) FROM m_orders") + range))
                            .arg(scalar(
                                QStringLiteral("SELECT f_no||' '||IFNULL(f_date,'')||' '||IFNULL(sys_operator,'') "
                                               "FROM m_orders ORDER BY id DESC LIMIT 1")));
                }
                report(QStringLiteral("report %1, %2 days").arg(name).arg(days), programMs, rawMs,
                       check + QStringLiteral(", memory +%1 MB").arg((peak - before) / 1024));
                report(QStringLiteral("  of it on the window's thread"), clickMs, -1);
                QElapsedTimer scroll;
                scroll.start();
                for (int k = 0; k < 40; ++k) {
                    tableView->verticalScrollBar();
                    tableView->scrollTo(model->index(int(qint64(expected.size()) * k / 40), 0));
                    tableView->viewport()->repaint();
                }
                report(QStringLiteral("  40 scroll jumps with repaint"), double(scroll.nsecsElapsed()) / 1e6, -1);
                const double switchMs = timeMs([&] { runReport(QStringLiteral("单据状态统计"), 30); });
                report(QStringLiteral("  switching to a small report"), switchMs, -1);
            }
        }

        // ---- output ----
        {
            ListState all;
            const QList<QStringList> raw10k = plain.rows(
                QStringLiteral("SELECT f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,f_operator FROM "
                               "m_orders ORDER BY id DESC LIMIT 10000"));
            const QStringList headers{QStringLiteral("单号"),      QStringLiteral("单据日期"),
                                      QStringLiteral("客户/会员"), QStringLiteral("联系电话"),
                                      QStringLiteral("金额"),      QStringLiteral("支付方式"),
                                      QStringLiteral("状态"),      QStringLiteral("经办人")};
            const QString csvPath = dir.filePath(QStringLiteral("list.csv"));
            const double csvMs = timeMs([&] { writeCsvFile(csvPath, headers, raw10k); });
            for (int n : {1000, 5000, 10000}) {
                const QList<QStringList> rows = raw10k.mid(0, n);
                const QString pdfPath = dir.filePath(QStringLiteral("list.pdf"));
                QElapsedTimer pdf;
                pdf.start();
                writePdfFile(pdfPath, headers, rows, QStringLiteral("服务收银单"));
                if (n == 1000 && !qEnvironmentVariableIsEmpty("BENCH_KEEP_PDF"))
                    QFile::copy(pdfPath, qEnvironmentVariable("BENCH_KEEP_PDF"));
                report(QStringLiteral("PDF of %1 list rows").arg(n), double(pdf.nsecsElapsed()) / 1e6,
                       n == 10000 ? csvMs : -1,
                       n == 10000 ? QStringLiteral("reference: CSV of the 10,000 rows") : QString());
            }
        }
        exportWholeList(module, plain, dir);
        {
            resetPeakMemory();
            const qint64 before = memoryKb("VmRSS:");
            const QString target = dir.filePath(QStringLiteral("export"));
            QDir().mkpath(target);
            QElapsedTimer ex;
            ex.start();
            const int files = exportAllTables(target);
            report(QStringLiteral("export of every table (数据维护)"), double(ex.nsecsElapsed()) / 1e6, -1,
                   QStringLiteral("%1 files, peak memory +%2 MB").arg(files).arg((memoryKb("VmHWM:") - before) / 1024));
        }
    }
    // ---- import ----
    if (qEnvironmentVariableIsEmpty("BENCH_NO_IMPORT") && !onlyExport) {
        const int importRows = qEnvironmentVariableIsEmpty("BENCH_IMPORT_ROWS")
                                   ? 100000
                                   : qEnvironmentVariable("BENCH_IMPORT_ROWS").toInt();
        const QString csv = dir.filePath(QStringLiteral("import.csv"));
        {
            QFile f(csv);
            f.open(QIODevice::WriteOnly);
            QByteArray bytes("\xEF\xBB\xBF单号,单据日期,客户/会员,联系电话,金额,支付方式,状态,经办人,项目/服务\n");
            for (int i = 0; i < importRows; ++i) {
                bytes += QStringLiteral("IM%1,%2,%3,%4,%5,微信,已结账,前台小王,足疗\n")
                             .arg(i, 8, 10, QLatin1Char('0'))
                             .arg(dayStr(), m.names.at(i % members), m.phones.at(i % members))
                             .arg(100 + i % 300)
                             .toUtf8();
            }
            f.write(bytes);
        }
        // The plain way on a copy: one uniqueness count and one insert per line, each on its own.
        double plainRate = 0;
        {
            const QString copy = dir.filePath(QStringLiteral("plain_import.db"));
            QFile::copy(plainPath, copy);
            Raw raw(copy);
            raw.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            raw.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            const int sample = 2000;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < sample; ++i) {
                const QString no = QStringLiteral("PL%1").arg(i, 8, 10, QLatin1Char('0'));
                raw.value(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no=%1 AND id<>0").arg(q(no)));
                raw.exec(
                    QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,"
                                   "f_operator,f_service,sys_ctime,sys_utime,sys_operator) VALUES(%1,%2,%3,%4,%5,"
                                   "'微信','已结账','前台小王','足疗',%6,%6,'admin')")
                        .arg(q(no), q(dayStr()), q(m.names.at(i)), q(m.phones.at(i)), QString::number(100 + i % 300),
                             q(nowStr())));
            }
            plainRate = sample / (double(t.nsecsElapsed()) / 1e9);
        }
        // The program's database as the import finds it, for the structures' cost on writes below.
        execSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString structured = dir.filePath(QStringLiteral("structured.db"));
        QFile::copy(path, structured);
        if (!qEnvironmentVariableIsEmpty("BENCH_KEEP_DB")) {
            QFile::copy(path, qEnvironmentVariable("BENCH_KEEP_DB"));
            QFile::copy(csv, qEnvironmentVariable("BENCH_KEEP_DB") + QStringLiteral(".csv"));
        }
        setFileDialogHook([csv](FileDialogKind, const QString &, const QString &, const QString &) { return csv; });
        auto importPage = std::make_unique<ModulePage>(module, nullptr);
        const int before = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
        traceStatements();
        statementCounter = 0;
        QElapsedTimer t;
        t.start();
        // The page's import is this call between its file dialog and its summary message.
        if (!qEnvironmentVariableIsEmpty("BENCH_ONLY_IMPORT")) {
            out << "import starts\n";
            out.flush();
        }
        // The page's progress window paints at each call: the window waits at most the time between two.
        const ImportProgress painting = [](qint64, qint64) {
            QCoreApplication::processEvents();
            return true;
        };
        watchWindow();
        const CsvImportResult imported = importCsvFile(module, csv, painting);
        windowWatched();
        importPage->refresh();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const int added = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) - before;
        const double rate = added / (ms / 1000);
        report(QStringLiteral("CSV import of %1 orders").arg(importRows), ms, importRows / plainRate * 1000,
               QStringLiteral("%1 added (%5 reported), %2 rows/s (plain way %3 rows/s), %4 statements")
                   .arg(added)
                   .arg(qRound(rate))
                   .arg(qRound(plainRate))
                   .arg(statementCounter)
                   .arg(imported.imported));
        // What the structures cost on writes: the file's rows as prepared inserts in one transaction on raw
        // SQLite, into the set-up's layout and into the program's, with every index and trigger live.
        auto preparedInserts = [&](const QString &file) {
            Raw raw(file);
            raw.exec(QStringLiteral("PRAGMA cache_size=-131072"));
            const QString now = nowStr();
            sqlite3_stmt *st = nullptr;
            QElapsedTimer t;
            t.start();
            raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
            sqlite3_prepare_v2(raw.db,
                               "INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,"
                               "f_operator,f_service,sys_ctime,sys_utime,sys_operator) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                               -1, &st, nullptr);
            for (int i = 0; i < importRows; ++i) {
                bindText(st, 1, QStringLiteral("RW%1").arg(i, 8, 10, QLatin1Char('0')));
                bindText(st, 2, dayStr());
                bindText(st, 3, m.names.at(i % members));
                bindText(st, 4, m.phones.at(i % members));
                sqlite3_bind_double(st, 5, 100 + i % 300);
                bindText(st, 6, QStringLiteral("微信"));
                bindText(st, 7, QStringLiteral("已结账"));
                bindText(st, 8, QStringLiteral("前台小王"));
                bindText(st, 9, QStringLiteral("足疗"));
                bindText(st, 10, now);
                bindText(st, 11, now);
                bindText(st, 12, QStringLiteral("admin"));
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            raw.exec(QStringLiteral("COMMIT"));
            return double(t.nsecsElapsed()) / 1e6;
        };
        const double setupLayout = preparedInserts(dir.filePath(QStringLiteral("plain_import.db")));
        const double programLayout = preparedInserts(structured);
        report(QStringLiteral("  prepared inserts, program's structures"), programLayout, setupLayout,
               QStringLiteral("%1 rows/s with them, %2 rows/s with the set-up's indexes alone")
                   .arg(qRound(importRows / (programLayout / 1000)))
                   .arg(qRound(importRows / (setupLayout / 1000))));

        // Everything still answers the same after the import.
        ListState after;
        search = importPage->findChild<QLineEdit *>(QStringLiteral("searchBox"));
        search->setText(m.phones.at(4321));
        after.keyword = m.phones.at(4321);
        Raw fresh(path, true);
        // The plain statements on the imported data: the program's file, read by raw SQLite.
        const double programMs = timeMs([&] { button(importPage.get(), QStringLiteral("查询"))->click(); });
        ListResult expected;
        const double rawMs = timeMs([&] { expected = plainList(fresh, after); });
        ModulePage &p = *importPage;
        page.reset();
        report(QStringLiteral("  search phone after the import"), programMs, rawMs, comparePage(p, expected, after));
        sqlite3_trace_v2(*static_cast<sqlite3 *const *>(DB().driver()->handle().data()), 0, nullptr, nullptr);

        // A file as a shop would bring it: days over the whole period, every pay type, status and cashier, so
        // that the date and filter indexes take their rows all over instead of at one end.
        {
            QFile f(csv);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QByteArray bytes("\xEF\xBB\xBF单号,单据日期,客户/会员,联系电话,金额,支付方式,状态,经办人,项目/服务\n");
            const QDate first = QDate::currentDate().addDays(-(kDays - 1));
            for (int i = 0; i < importRows; ++i) {
                bytes += QStringLiteral("IS%1,%2,%3,%4,%5,%6,%7,%8,%9\n")
                             .arg(i, 8, 10, QLatin1Char('0'))
                             .arg(first.addDays((i * 7919) % kDays).toString(QStringLiteral("yyyy-MM-dd")),
                                  m.names.at((i * 31) % members), m.phones.at((i * 31) % members))
                             .arg(100 + (i * 13) % 700)
                             .arg(kPay.at(i % kPay.size()), kStatus.at((i / 3) % kStatus.size()),
                                  kOperators.at((i / 7) % kOperators.size()), kServices.at(i % kServices.size()))
                             .toUtf8();
            }
            f.write(bytes);
        }
        const int beforeSpread = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
        QElapsedTimer spread;
        spread.start();
        watchWindow();
        const CsvImportResult spreadResult = importCsvFile(module, csv, painting);
        windowWatched();
        importPage->refresh();
        const double spreadMs = double(spread.nsecsElapsed()) / 1e6;
        const int spreadAdded = countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")) - beforeSpread;
        report(QStringLiteral("CSV import of %1 orders over all days").arg(importRows), spreadMs, -1,
               QStringLiteral("%1 added (%2 reported), %3 rows/s")
                   .arg(spreadAdded)
                   .arg(spreadResult.imported)
                   .arg(qRound(spreadAdded / (spreadMs / 1000))));
        setFileDialogHook({});
    }
    DB().close();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = S(appInfo().value(QStringLiteral("id")), QStringLiteral("app"));
    THEME() = S(appInfo().value(QStringLiteral("theme")), QStringLiteral("#1E6F5C"));
    out << "step | program | plain statements on raw SQLite | ratio | results\n";
    WindowProbe windowProbe;
    probe = &windowProbe;
    for (int n : sizes) {
        currentSize = n;
        runSize(n, 100000);
    }
    flagGrowth();
    return 0;
}
