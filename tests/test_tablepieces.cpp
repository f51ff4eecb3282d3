// A module list read one piece at a time by place (as a long print preview reads its pages) gives the same
// rows as the list read from its first row, in every order and filter, going forward, back and jumping.
#include "engine/lists/modulequery.h"
#include "engine/output/tablepages.h"
#include "engine/schema/modules.h"
#include "tests/enginetestutil.h"

#include <QRandomGenerator>

static const char *piecesSchema = R"({
  "app": {"id": "tp"},
  "modules": [
    {"id": "orders", "list": ["no", "member", "amount", "pay"], "search": ["no", "member"],
     "fields": [
      {"k": "no", "n": "单号"}, {"k": "member", "n": "客户"},
      {"k": "amount", "n": "金额", "t": "money", "sum": 1},
      {"k": "pay", "n": "支付方式", "t": "select", "opts": ["现金", "微信"]}
    ]}
  ]
})";

namespace {

TableRows readAll(const TableSource &source)
{
    source.rewind();
    TableRows rows;
    for (TableRows piece = source.next(100);; piece = source.next(100)) {
        rows += piece;
        if (piece.size() < 100)
            return rows;
    }
}

} // namespace

class TestTablePieces : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useSchema(piecesSchema);
        testutil::openDatabase(dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
        DB().transaction();
        for (int n = 1; n <= 600; ++n) {
            // Amounts repeat, and some are missing, so that a sort by them has ties and empty cells.
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount,f_pay) VALUES('D%1','客户%2',%3,'%4')")
                        .arg(n, 4, 10, QLatin1Char('0'))
                        .arg(n % 37)
                        .arg(n % 11 == 0 ? QStringLiteral("NULL") : QString::number(n % 13))
                        .arg(n % 3 ? QStringLiteral("现金") : QStringLiteral("微信")));
        }
        DB().commit();
        // Gaps in the ids, as deleted rows leave them.
        execSql(QStringLiteral("DELETE FROM m_orders WHERE id % 17 = 0"));
    }

    void piecesMatchTheList_data()
    {
        QTest::addColumn<int>("sortClicks");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("pay");
        QTest::newRow("newest first") << 0 << QString() << QString();
        QTest::newRow("by amount, ties") << 1 << QString() << QString();
        QTest::newRow("by amount, descending") << 2 << QString() << QString();
        QTest::newRow("keyword") << 0 << QStringLiteral("客户1") << QString();
        QTest::newRow("filter and keyword, by amount") << 1 << QStringLiteral("客户2") << QStringLiteral("微信");
        QTest::newRow("filter") << 0 << QString() << QStringLiteral("现金");
    }
    void piecesMatchTheList()
    {
        QFETCH(int, sortClicks);
        QFETCH(QString, keyword);
        QFETCH(QString, pay);
        ModuleQuery query(findModule(QStringLiteral("orders")));
        for (int i = 0; i < sortClicks; ++i)
            query.sortByListColumn(2);
        query.setKeyword(keyword);
        query.setStatus(pay);
        const TableSource source = query.listRowsSource([](int, const QString &text) { return text; });
        const TableRows all = readAll(source);
        QCOMPARE(qint64(all.size()), source.rows);
        // Past the end stays at the end, never the first rows again.
        QCOMPARE(source.next(5), TableRows());
        QVERIFY(all.size() > 20);
        const int size = 7;
        const qint64 pages = (all.size() + size - 1) / size;
        auto check = [&](qint64 page) {
            const TableRows piece = source.at(page * size, size);
            QCOMPARE(piece, all.mid(page * size, size));
        };
        // Forward from the first, back from the last, then jumps to anywhere and their neighbours.
        for (qint64 page = 0; page < pages; ++page)
            check(page);
        for (qint64 page = pages - 1; page >= 0; --page)
            check(page);
        QRandomGenerator random(7);
        for (int i = 0; i < 60; ++i) {
            const qint64 page = random.bounded(int(pages));
            check(page);
            check(std::max<qint64>(0, page - 1));
            check(std::min(pages - 1, page + 1));
        }
        // Reading by place leaves the stream where it stood.
        source.rewind();
        source.next(5);
        source.at(40, 3);
        QCOMPARE(source.next(2), all.mid(5, 2));
        QCOMPARE(source.at(all.size(), size), TableRows());
    }

    // A long table's pages follow from its row count; each page holds the rows its place says.
    void longTablePages()
    {
        TableRows rows;
        for (int n = 0; n < 12000; ++n)
            rows.append(
                {QStringLiteral("R%1").arg(n), n == 7000 ? QStringLiteral("长").repeated(400) : QStringLiteral("x")});
        const TableSource source = tableSource(rows);
        const TablePages pages(QSizeF(1000, 700), {QStringLiteral("号"), QStringLiteral("备注")}, source,
                               QStringLiteral("表"));
        QVERIFY(pages.oneLineRows());
        QCOMPARE(pages.rowCount(), qint64(12000));
        qint64 total = 0;
        for (int p = 0; p < pages.pageCount(); ++p) {
            QCOMPARE(pages.firstRow(p), total);
            const TableRows on = pages.pageRows(p);
            QCOMPARE(on, rows.mid(total, pages.rowsOn(p)));
            total += pages.rowsOn(p);
            if (p > 0 && p + 1 < pages.pageCount() && pages.rowsOn(p) > 0)
                QCOMPARE(pages.rowsOn(p), pages.rowsOn(1));
        }
        QCOMPARE(total, qint64(12000));
        QVERIFY(pages.rowsOn(0) < pages.rowsOn(1)); // the title takes room on the first
        // The long cell stays on its one line: its page holds as many rows as any other.
        int page = 0;
        while (pages.firstRow(page) + pages.rowsOn(page) <= 7000)
            ++page;
        QCOMPARE(pages.rowsOn(page), pages.rowsOn(1));
    }

    void shortTableMeasuresEveryRow()
    {
        TableRows rows;
        for (int n = 0; n < 60; ++n)
            rows.append({QStringLiteral("R%1").arg(n), QStringLiteral("x")});
        const QStringList headers{QStringLiteral("号"), QStringLiteral("备注")};
        const TablePages plain(QSizeF(1000, 700), headers, tableSource(rows), QStringLiteral("表"));
        rows[3][1] = QStringLiteral("长").repeated(400);
        const TablePages wrapped(QSizeF(1000, 700), headers, tableSource(rows), QStringLiteral("表"));
        QVERIFY(!wrapped.oneLineRows());
        QCOMPARE(wrapped.rowCount(), qint64(60));
        // The long cell wraps onto more lines, so its page holds fewer rows.
        QVERIFY(wrapped.rowsOn(0) < plain.rowsOn(0));
    }
};

QTEST_MAIN(TestTablePieces)
#include "test_tablepieces.moc"
