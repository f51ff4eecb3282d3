// How many statements each user action runs on the database, counted by SQLite itself: a step that starts
// running more of them (one per row, say) shows here before it shows on a large database.
#include "tests/modulefixture.h"

#include "ui/shell/dashboard.h"

#include <QHeaderView>
#include <QSqlDriver>
#include <sqlite3.h>

using namespace fixture;

namespace {

QStringList seen;

int traced(unsigned, void *, void *statement, void *)
{
    // What triggers and the full-text module run inside a statement is part of that statement: those come
    // as "-- TRIGGER ..." or name their schema ('main'.'...').
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    const QString text = QString::fromUtf8(sql ? sql : "");
    if (!text.startsWith(QStringLiteral("--")) && !text.contains(QStringLiteral("'main'")))
        seen.append(text);
    return 0;
}

sqlite3 *handle()
{
    const QVariant h = DB().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

class Counter
{
public:
    Counter()
    {
        seen.clear();
        sqlite3_trace_v2(handle(), SQLITE_TRACE_STMT, traced, nullptr);
    }
    ~Counter() { sqlite3_trace_v2(handle(), 0, nullptr, nullptr); }
    int take()
    {
        const int n = int(seen.size());
        last = seen;
        seen.clear();
        return n;
    }
    QString lastText() const { return last.join(QStringLiteral("\n")); }

private:
    QStringList last;
};

} // namespace

class TestStatementCount : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FixtureDatabase> database;

private slots:
    void init()
    {
        database = std::make_unique<FixtureDatabase>();
        insertOrders(130);
    }
    void cleanup() { database.reset(); }

    void modulePage()
    {
        Counter counter;
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The kept figures looked for once for this opening of the file; then the kept count and sums in one
        // statement, and the page; the search index waits for a keyword.
        const int built = counter.take();
        QVERIFY2(built == 3, qPrintable(counter.lastText()));
        auto step = [&](const char *what, int expected, const std::function<void()> &action) {
            action();
            const int n = counter.take();
            QVERIFY2(n == expected, qPrintable(QStringLiteral("%1: %2 statements\n%3")
                                                   .arg(QString::fromLatin1(what))
                                                   .arg(n)
                                                   .arg(counter.lastText())));
        };
        // Without a keyword every list reads the kept figures and its page.
        step("refresh", 2, [&] { button(&page, QStringLiteral("刷新"))->click(); });
        step("next page", 2, [&] { button(&page, QStringLiteral("下一页 ›"))->click(); });
        step("last page", 2, [&] { button(&page, QStringLiteral("末页"))->click(); });
        step("status filter", 2,
             [&] { page.findChild<QComboBox *>(QStringLiteral("statusFilter"))->setCurrentIndex(1); });
        // A keyword: the table's size (its largest id) decides where it is searched, the search index is looked
        // for the first time; then count, stamp, sums, page.
        step("search", 8, [&] {
            page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("客户12"));
            button(&page, QStringLiteral("查询"))->click();
        });
        step("clear", 2, [&] { button(&page, QStringLiteral("清空"))->click(); });
        step("sort", 2, [&] { emit grid(&page)->horizontalHeader()->sectionClicked(2); });
        step("page size", 2, [&] {
            page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("100"));
        });
        // A write in between changes nothing in how they are read.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=f_amount+1 WHERE id=1"));
        counter.take();
        step("refresh after a change", 2, [&] { button(&page, QStringLiteral("刷新"))->click(); });
    }

    void homeOverview()
    {
        testutil::closeDatabase();
        QTemporaryDir dir;
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        Dashboard page;
        Counter counter;
        // Nothing changed: only the stamp, the header's shop name and what the live room board asks itself;
        // no figure is computed again.
        page.reload();
        const int idle = counter.take();
        QVERIFY2(idle <= 8, qPrintable(counter.lastText()));
        for (const QJsonValue &card : SCHEMA().value(QStringLiteral("cards")).toArray()) {
            const QString sql = card.toObject().value(QStringLiteral("sql")).toString();
            QVERIFY2(!counter.lastText().contains(sql.left(40)), qPrintable(sql));
        }
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_amount) VALUES('N1',date('now'),5)"));
        counter.take();
        page.reload();
        const int full = counter.take();
        // Every figure once, with its plan asked once: no statement per row or per tile.
        const int figures = int(SCHEMA().value(QStringLiteral("cards")).toArray().size() +
                                qMin<qsizetype>(2, SCHEMA().value(QStringLiteral("charts")).toArray().size()) +
                                SCHEMA().value(QStringLiteral("todos")).toArray().size()) +
                            4 + qMin<int>(12, int(modules().size()));
        QVERIFY2(full <= 2 * figures + 30,
                 qPrintable(QString::number(full) + QStringLiteral("\n") + counter.lastText()));
        QVERIFY(full > idle);
    }
};

QTEST_MAIN(TestStatementCount)
#include "test_statementcount.moc"
