// Module page listing costs with 200,000 service orders: construction, refresh, search, last page,
// sorting and the full row read behind export. Run by hand: bench_modulepage [rows]
#include "engine/database.h"
#include "engine/globals.h"
#include "engine/records.h"
#include "engine/sql.h"
#include "ui/modules/modulepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace {

// The orders module as the shop uses it: 17 fields, 8 list columns, one summed column, two select filters.
const char kSchema[] = R"json({
 "app": {"id": "bench"},
 "modules": [{"id": "orders", "name": "服务收银单", "order": "id",
  "list": ["no", "date", "member", "phone", "amount", "pay_type", "status", "operator"],
  "search": ["no", "phone", "member"],
  "fields": [
   {"k": "no", "n": "单号", "w": 155, "req": 1, "uniq": 1, "auto": "DJ{YYYYMMDD}{N4}"},
   {"k": "date", "n": "单据日期", "t": "date", "w": 110},
   {"k": "member", "n": "客户/会员", "w": 130, "req": 1},
   {"k": "phone", "n": "联系电话", "w": 120},
   {"k": "amount", "n": "金额", "t": "money", "w": 110, "sum": 1},
   {"k": "pay_type", "n": "支付方式", "t": "select", "w": 110,
    "opts": ["现金", "微信", "支付宝", "银行卡", "POS刷卡", "会员卡余额", "挂账", "转账", "其他"]},
   {"k": "status", "n": "状态", "t": "select", "w": 100,
    "opts": ["待付款", "部分付款", "已结账", "挂账", "已作废", "已退款"]},
   {"k": "operator", "n": "经办人", "w": 100},
   {"k": "service", "n": "项目/服务", "w": 150, "req": 1},
   {"k": "price", "n": "单价", "t": "money", "w": 100},
   {"k": "qty", "n": "数量/课时", "t": "num", "w": 90},
   {"k": "duration", "n": "时长(分钟)", "t": "num", "w": 90},
   {"k": "tech", "n": "技师", "w": 110},
   {"k": "room", "n": "包间", "w": 110},
   {"k": "hours", "n": "钟数", "t": "num", "w": 90},
   {"k": "remark", "n": "备注", "t": "textarea", "hide": 1}
  ]}]
})json";

// Finds a button by its exact caption, since the page is driven here as a user would click it. It
// returns null when no caption matches, and the callers click the result directly, so a changed
// caption on the page must be changed here too.
QPushButton *button(QWidget *page, const QString &text)
{
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Fills m_orders with values that depend on n alone, so two runs with the same count work on the
// same rows. The single transaction saves a commit for each insert.
void fillOrders(int count)
{
    static const QStringList pay{QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"),
                                 QStringLiteral("银行卡")};
    static const QStringList status{QStringLiteral("待付款"), QStringLiteral("已结账"), QStringLiteral("已作废")};
    DB().transaction();
    for (int n = 1; n <= count; ++n) {
        // Placeholder %5 stands twice, so price and amount are equal at a quantity of 1. For n = 1
        // the row holds DJ00000001, 2023-01-02, 客户1, 13800000001, 51, 微信 and 已结账.
        execSql(
            QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_pay_type,f_status,f_operator,"
                           "f_service,f_price,f_qty,sys_ctime,sys_utime,sys_operator) VALUES(%1,%2,%3,%4,%5,%6,%7,"
                           "'前台','足疗',%5,1,'2024-05-17 10:00:00','2024-05-17 10:00:00','admin')")
                .arg(q(QStringLiteral("DJ%1").arg(n, 8, 10, QLatin1Char('0'))),
                     q(QDate(2023, 1, 1).addDays(n % 500).toString(QStringLiteral("yyyy-MM-dd"))),
                     q(QStringLiteral("客户%1").arg(n % 20000)),
                     q(QStringLiteral("138%1").arg(n, 8, 10, QLatin1Char('0'))), QString::number(50 + n % 300),
                     q(pay.at(n % pay.size())), q(status.at(n % status.size()))));
    }
    DB().commit();
}

// Runs the work the given number of times and returns the middle time, which one slow run does not
// shift: of 7 times it is the fourth smallest. runs must be at least 1, or the list is empty when
// it is read.
double medianMs(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
        // Events the work has queued are handled outside the timed span, so they do not add to the
        // next run.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads the platform name when QApplication is constructed, so the variable has to be set
    // before it. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTextStream out(stdout);

    // Declared before the page, so the page is destroyed first and the directory is removed after
    // it.
    QTemporaryDir dir;
    // Schema, id and directory are in place before initDatabase() runs, and the page is built only
    // after the rows exist, so its first refresh meets the full table.
    SCHEMA() = QJsonDocument::fromJson(QByteArray(kSchema)).object();
    APP_ID() = QStringLiteral("bench");
    EXE_DIR() = dir.path();
    initDatabase();
    QElapsedTimer fill;
    fill.start();
    fillOrders(count);
    out << "rows: " << count << " (inserted in " << fill.elapsed() << " ms)\n";

    const QJsonObject module = modules().first().toObject();
    QElapsedTimer build;
    build.start();
    ModulePage page(module, nullptr);
    page.resize(1400, 860);
    page.show();
    out << "construction with first refresh: " << build.elapsed() << " ms\n";

    auto *search = page.findChild<QLineEdit *>(QStringLiteral("searchBox"));
    auto *grid = page.findChild<QTableWidget *>(QStringLiteral("moduleGrid"));
    auto report = [&out](const char *what, double ms) {
        out << what << ": " << QString::number(ms, 'f', 1) << " ms\n";
    };

    report("refresh (60 rows, count, sum)", medianMs(7, [&] { page.refresh(); }));
    // Each run goes back to the first page before it steps on; otherwise every run would time a
    // later page. The figure therefore covers both clicks.
    report("next page", medianMs(7, [&] {
               button(&page, QStringLiteral("首页"))->click();
               button(&page, QStringLiteral("下一页 ›"))->click();
           }));
    report("last page (OFFSET ~199,940)", medianMs(7, [&] { button(&page, QStringLiteral("末页"))->click(); }));
    // With 200,000 rows the text is found in 客户1234 and in 客户12340 to 客户12349, 11 names with 10
    // orders each. That makes 110 matches, more than one page of 60 holds.
    search->setText(QStringLiteral("客户1234"));
    report("search 客户1234 (LIKE over 3 fields)",
           medianMs(7, [&] { button(&page, QStringLiteral("查询"))->click(); }));
    out << "  matches: " << grid->rowCount() << " shown\n";
    search->clear();
    // This box takes a pay type, whatever its object name says. The choice is made outside the
    // timed work, and by the fill a quarter of the orders carry 微信.
    page.findChild<QComboBox *>(QStringLiteral("statusFilter"))->setCurrentText(QStringLiteral("微信"));
    report("status filter 微信", medianMs(7, [&] { page.refresh(); }));
    button(&page, QStringLiteral("清空"))->click();
    // The header's signal is emitted directly, without a mouse event. Section 2 is the third entry
    // of the schema's list, member.
    report("sort by 客户/会员 (header click)", medianMs(7, [&] { emit grid->horizontalHeader()->sectionClicked(2); }));
    report("last page of that sort", medianMs(7, [&] { button(&page, QStringLiteral("末页"))->click(); }));
    button(&page, QStringLiteral("清空"))->click();
    // A box set to the text it already shows signals no change, so each run switches to 200 and
    // back to 60. Half of the time is the mean of the two switches.
    report("page size 200",
           medianMs(5, [&] {
               page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("200"));
               page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("60"));
           }) / 2);
    int exported = 0;
    report("allRows (export/print input)", medianMs(3, [&] { exported = int(page.allRows().size()); }));
    out << "  rows read: " << exported << "\n";
    return 0;
}
