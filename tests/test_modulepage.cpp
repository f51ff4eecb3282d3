// The module list page: paging, search, sorting, display texts, filters, sums and the row copy.
#include "tests/modulefixture.h"
#include "ui/modules/moduletablemodel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>

using namespace fixture;

// A typical test inserts rows, builds a page, which runs its first refresh while being
// constructed, works its buttons and boxes, and reads the labels and grid back. No page here is
// shown: click() and the emitted signals work on hidden widgets too. On small tables the results
// are checked straight after the click. On the table of fillLargeOrders() they come from a worker
// thread, so those tests wait with the QTRY macros, which let the event loop run.
class TestModulePage : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test and each data row, so record ids and counts start from the same
    // state every time.
    std::unique_ptr<FixtureDatabase> database;

    // Over the size at which a scan of every row leaves the window's thread.
    static void fillLargeOrders()
    {
        // The recursive query counts i from 1 to 20100 and makes one order of each. Every third
        // member name starts with dJ, so order 3 is DJ000003 for dJ客户3 with 3.50, and order 100 is
        // for 客户100 with 0.50. A failed QVERIFY leaves this helper but not the test that called
        // it; the failure is still recorded.
        QVERIFY(execSql(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20100) "
            "INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
            "SELECT printf('DJ%06d',i),'2024-05-01',CASE WHEN i%3=0 THEN 'dJ客户'||i ELSE '客户'||i END,i%50+0.5,1,"
            "'现金','待付款' FROM n")));
    }

private slots:
    // Must come before any page is built, since a page queries the database in its constructor.
    void init() { database = std::make_unique<FixtureDatabase>(); }
    void cleanup() { database.reset(); }

    void constructionShowsModuleAndColumns()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("服务收银单"));
        QCOMPARE(page.headers(),
                 (QStringList{QStringLiteral("单号"), QStringLiteral("单据日期"), QStringLiteral("客户/会员"),
                              QStringLiteral("金额"), QStringLiteral("数量"), QStringLiteral("支付方式"),
                              QStringLiteral("状态")}));
        QTableView *g = grid(&page);
        QCOMPARE(g->model()->columnCount(), 7);
        QCOMPARE(g->columnWidth(0), 155);
        QCOMPARE(g->columnWidth(2), 120);
        // The placeholder names the fields that the keyword is compared with, the same two that
        // whereClauseShape() finds in the condition.
        QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->placeholderText(),
                 QStringLiteral("搜索 单号 / 客户/会员"));
        QVERIFY(button(&page, QStringLiteral("作废单据")));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("快捷业务："));
        ModulePage plain(moduleById(QStringLiteral("plain")), nullptr);
        // findChild() finds hidden widgets as well, so a null here means the label was not made at
        // all for this module.
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("sectionTitle")));
    }

    void emptyModule()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QCOMPARE(testutil::rowCount(grid(&page)), 0);
        QCOMPARE(badgeText(&page), QStringLiteral("共 0 条记录"));
        // No records still make one page, not zero, so the page number keeps a valid range.
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 1 页"));
        QCOMPARE(sumText(&page), QStringLiteral("金额合计: ¥ 0.00    数量合计: 0"));
        // Neither button may move past the only page, or the label would read page 2 of 1.
        button(&page, QStringLiteral("下一页 ›"))->click();
        button(&page, QStringLiteral("末页"))->click();
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 1 页"));
    }

    void paging_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("afterNext");
        QTest::addColumn<QString>("afterLast");
        QTest::addColumn<int>("lastRows");
        // The rows sit on both sides of the default page size of 60: 60 records just fill one
        // page, and one more opens a second page with a single row. 250 records need five pages,
        // with 250 - 4 * 60 = 10 rows on the last.
        QTest::newRow("60 records") << 60 << QStringLiteral("第 1 / 1 页") << QStringLiteral("第 1 / 1 页") << 60;
        QTest::newRow("61 records") << 61 << QStringLiteral("第 2 / 2 页") << QStringLiteral("第 2 / 2 页") << 1;
        QTest::newRow("250 records") << 250 << QStringLiteral("第 2 / 5 页") << QStringLiteral("第 5 / 5 页") << 10;
    }
    void paging()
    {
        QFETCH(int, records);
        insertOrders(records);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // A page holds 60 rows unless the page size box says otherwise, so 61 and 250 records both
        // show 60 at first.
        QCOMPARE(testutil::rowCount(grid(&page)), qMin(records, 60));
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(records));
        // Newest first.
        QCOMPARE(testutil::cellText(grid(&page), 0, 0), QStringLiteral("DJ%1").arg(records, 6, 10, QLatin1Char('0')));
        button(&page, QStringLiteral("下一页 ›"))->click();
        QTEST(pageText(&page), "afterNext");
        button(&page, QStringLiteral("末页"))->click();
        QTEST(pageText(&page), "afterLast");
        // QTEST compares with a column declared as int, so the row count is cast to that type.
        QTEST(int(testutil::rowCount(grid(&page))), "lastRows");
        // With the newest record first, the oldest one has to be the last row of the last page; a
        // wrong offset would show another number here.
        QCOMPARE(testutil::cellText(grid(&page), testutil::rowCount(grid(&page)) - 1, 0), QStringLiteral("DJ000001"));
        button(&page, QStringLiteral("首页"))->click();
        QVERIFY(pageText(&page).startsWith(QStringLiteral("第 1 / ")));
        // From the first page the previous button has to stay where it is.
        button(&page, QStringLiteral("‹ 上一页"))->click();
        QVERIFY(pageText(&page).startsWith(QStringLiteral("第 1 / ")));
    }

    void pageSizeChangeReturnsToFirstPage()
    {
        insertOrders(200);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        button(&page, QStringLiteral("下一页 ›"))->click();
        button(&page, QStringLiteral("下一页 ›"))->click();
        // 200 records at 60 a page are four pages, and two steps lead to the third, so that the
        // return to page 1 below can be seen.
        QCOMPARE(pageText(&page), QStringLiteral("第 3 / 4 页"));
        // 30 rows a page turn 200 records into seven pages, the last with 20 rows. The old page
        // number means other rows under the new size, so the page starts again at 1.
        page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("30"));
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 7 页"));
        QCOMPARE(testutil::rowCount(grid(&page)), 30);
        page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("200"));
        QCOMPARE(testutil::rowCount(grid(&page)), 200);
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 1 页"));
    }

    void keywordSearch_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("matches");
        // The quote would end the SQL text early if it were not doubled, and the statement would
        // fail.
        QTest::newRow("single quote") << QStringLiteral("O'Neil") << 1;
        // No stored number or member contains a percent sign or an underscore, hence 0. Taken as
        // wildcards, the first would match any text, and A_ would match A1, A2 and A4.
        QTest::newRow("percent is a letter, no wildcard") << QStringLiteral("%") << 0;
        QTest::newRow("underscore is a letter, no wildcard") << QStringLiteral("A_") << 0;
        QTest::newRow("plain text") << QStringLiteral("客户") << 2;
        QTest::newRow("number part") << QStringLiteral("DJ9") << 1;
        QTest::newRow("no match") << QStringLiteral("nobody") << 0;
    }
    void keywordSearch()
    {
        QFETCH(QString, keyword);
        QFETCH(int, matches);
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'A1','O''Neil'"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'A2','客户甲'"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member"), QStringLiteral("'DJ9','客户乙'"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no"), QStringLiteral("'A4'"));
        // This row sets neither of the searched columns. It belongs to the 5 records of the
        // unfiltered list, but no keyword finds it.
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_status"), QStringLiteral("'已结账'"));
        // Created before the page so that it hears the statements of the constructor too.
        testutil::WarningCatcher warnings;
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        auto *search = page.findChild<QLineEdit *>(QStringLiteral("searchBox"));
        search->setText(keyword);
        QCOMPARE(badgeText(&page), QStringLiteral("共 5 条记录")); // typing alone starts no query
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(matches));
        QCOMPARE(testutil::rowCount(grid(&page)), matches);
        // Broken SQL could also show an empty list, which the rows expecting 0 matches would take
        // for success; this check tells the two apart.
        QCOMPARE(warnings.sqlErrors(), 0);
        if (keyword == QStringLiteral("O'Neil"))
            QCOMPARE(testutil::cellText(grid(&page), 0, 2), QStringLiteral("O'Neil"));
    }

    void sortingByHeader()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member,f_amount"), QStringLiteral("'N1','b',30"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member,f_amount"), QStringLiteral("'N2','c',10"));
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_member,f_amount"), QStringLiteral("'N3','a',20"));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // Before any header click the order is that of insertion reversed.
        QCOMPARE(column(&page, 0), (QStringList{QStringLiteral("N3"), QStringLiteral("N2"), QStringLiteral("N1")}));
        QHeaderView *header = grid(&page)->horizontalHeader();
        // The signal is emitted directly, since a header that is not on screen cannot be clicked
        // with the mouse. A first click on a column sorts upwards, a second one on the same column
        // downwards.
        emit header->sectionClicked(2);
        QCOMPARE(column(&page, 2), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        emit header->sectionClicked(2);
        QCOMPARE(column(&page, 2), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
        // A click on another column starts upwards again and does not carry over the downward
        // order of the last one.
        emit header->sectionClicked(3);
        QCOMPARE(column(&page, 3),
                 (QStringList{QStringLiteral("¥ 10.00"), QStringLiteral("¥ 20.00"), QStringLiteral("¥ 30.00")}));
        // Qt's own sort arrow stays off although the list is sorted.
        QVERIFY(!header->isSortIndicatorShown());
    }

    void displayTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("money 12.5") << QStringLiteral("money") << QStringLiteral("12.5") << QStringLiteral("¥ 12.50");
        // The thousands comma is dropped before the number is read; otherwise the text would not
        // parse, and the cell would show 0.00 as abc does.
        QTest::newRow("money comma") << QStringLiteral("money") << QStringLiteral("1,200")
                                     << QStringLiteral("¥ 1200.00");
        QTest::newRow("money text") << QStringLiteral("money") << QStringLiteral("abc") << QStringLiteral("¥ 0.00");
        QTest::newRow("money negative") << QStringLiteral("money") << QStringLiteral("-3") << QStringLiteral("¥ -3.00");
        // A whole number within the range of int is shown without decimals, any other with two.
        // 5000000000 is whole but above 2147483647, so it gets them as well.
        QTest::newRow("num whole") << QStringLiteral("num") << QStringLiteral("3") << QStringLiteral("3");
        QTest::newRow("num fraction") << QStringLiteral("num") << QStringLiteral("2.5") << QStringLiteral("2.50");
        QTest::newRow("num beyond int") << QStringLiteral("num") << QStringLiteral("5000000000")
                                        << QStringLiteral("5000000000.00");
        // Plain text passes through untouched, with the spaces at both ends kept.
        QTest::newRow("text") << QStringLiteral("text") << QStringLiteral(" a ") << QStringLiteral(" a ");
    }
    void displayTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        // The function is static and takes value and type, so the conversion is tested without a
        // page or a table.
        QTEST(ModuleTableModel::displayText(value, type), "shown");
    }

    void gridCellsShowTypedTextsAndTints()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_amount,f_qty,f_status"),
                  QStringLiteral("'A',12.5,3,'已结账'"));
        // The member column holds a status word on purpose, to show that the tint depends on the
        // text of the cell and not on its column.
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_amount,f_qty,f_status,f_member"),
                  QStringLiteral("'B','abc',2.5,'待确认','已作废'"));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QTableView *g = grid(&page);
        // Row 0 is B (newest first).
        QCOMPARE(testutil::cellText(g, 1, 3), QStringLiteral("¥ 12.50"));
        QCOMPARE(testutil::cellText(g, 1, 4), QStringLiteral("3"));
        QCOMPARE(testutil::cellText(g, 0, 3), QStringLiteral("¥ 0.00"));
        QCOMPARE(testutil::cellText(g, 0, 4), QStringLiteral("2.50"));
        QCOMPARE(testutil::cell(g, 1, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(testutil::cellBrush(g, 1, 6, Qt::ForegroundRole).color(), QColor(QStringLiteral("#16A34A")));
        // The background is the text colour at an alpha of 26 out of 255, about a tenth. rgb()
        // leaves the alpha out, which is why the next check can compare it with the solid colour.
        QCOMPARE(testutil::cellBrush(g, 1, 6, Qt::BackgroundRole).color().alpha(), 26);
        QCOMPARE(testutil::cellBrush(g, 1, 6, Qt::BackgroundRole).color().rgb(),
                 QColor(QStringLiteral("#16A34A")).rgb());
        // A status word tints whatever column it stands in; an unknown word stays plain.
        QCOMPARE(testutil::cellBrush(g, 0, 2, Qt::ForegroundRole).color(), QColor(QStringLiteral("#94A3B8")));
        QCOMPARE(testutil::cellBrush(g, 0, 6, Qt::ForegroundRole).color(), QColor(QStringLiteral("#F59E0B")));
        QCOMPARE(testutil::cellBrush(g, 1, 1, Qt::BackgroundRole).style(), Qt::NoBrush);
        // The first cell of a row carries the record id under UserRole. B was inserted second into
        // an empty table, so its id is 2.
        QCOMPARE(testutil::cell(g, 0, 0).data(Qt::UserRole).toInt(), 2);
        QCOMPARE(g->rowHeight(0), 33);
    }

    void filtersFromSelectFields()
    {
        ModulePage orders(moduleById(QStringLiteral("orders")), nullptr);
        auto *status = orders.findChild<QComboBox *>(QStringLiteral("statusFilter"));
        auto *category = orders.findChild<QComboBox *>(QStringLiteral("categoryFilter"));
        // The count includes the leading item that stands for no filter, so 4 means three pay
        // types.
        QCOMPARE(status->count(), 4);
        // The first item names the field each box filters: here pay types, then the order status.
        QCOMPARE(status->itemText(0), QStringLiteral("全部支付方式"));
        QCOMPARE(status->itemText(2), QStringLiteral("微信"));
        QCOMPARE(category->itemText(0), QStringLiteral("全部状态"));
        QCOMPARE(category->itemText(1), QStringLiteral("待付款"));
        // isHidden() tells whether a widget was hidden on purpose. isVisible() would be false for
        // all of these boxes, because their pages are not on screen.
        QVERIFY(!category->isHidden());

        ModulePage single(moduleById(QStringLiteral("single")), nullptr);
        QCOMPARE(single.findChild<QComboBox *>(QStringLiteral("statusFilter"))->count(), 3);
        QVERIFY(single.findChild<QComboBox *>(QStringLiteral("categoryFilter"))->isHidden());

        ModulePage plain(moduleById(QStringLiteral("plain")), nullptr);
        // Without a select field the first box stays in place with its one general item, while the
        // second box is hidden.
        QCOMPARE(plain.findChild<QComboBox *>(QStringLiteral("statusFilter"))->count(), 1);
        QCOMPARE(plain.findChild<QComboBox *>(QStringLiteral("statusFilter"))->itemText(0), QStringLiteral("全部状态"));
        QVERIFY(!plain.findChild<QComboBox *>(QStringLiteral("statusFilter"))->isHidden());
        QVERIFY(plain.findChild<QComboBox *>(QStringLiteral("categoryFilter"))->isHidden());

        // filter2 sends its field to the second box; the first other select takes the first box.
        ModulePage tagged(moduleById(QStringLiteral("tagged")), nullptr);
        auto *taggedStatus = tagged.findChild<QComboBox *>(QStringLiteral("statusFilter"));
        auto *taggedCategory = tagged.findChild<QComboBox *>(QStringLiteral("categoryFilter"));
        QCOMPARE(taggedStatus->count(), 3);
        QCOMPARE(taggedStatus->itemText(1), QStringLiteral("a1"));
        QCOMPARE(taggedCategory->count(), 3);
        QCOMPARE(taggedCategory->itemText(1), QStringLiteral("b1"));
        QCOMPARE(taggedStatus->itemText(0), QStringLiteral("全部甲"));
        QCOMPARE(taggedCategory->itemText(0), QStringLiteral("全部乙"));
        // The rows are added after the page was built. Choosing b1 makes it query again, and of
        // the two new rows just the one with a2 has b1.
        execSql(QStringLiteral("INSERT INTO m_tagged(f_a,f_b) VALUES('a1','b2'),('a2','b1')"));
        taggedCategory->setCurrentIndex(1);
        QCOMPARE(badgeText(&tagged), QStringLiteral("共 1 条记录"));
        QCOMPARE(testutil::cellText(grid(&tagged), 0, 0), QStringLiteral("a2"));
    }

    void filtersSearchClearAndSums()
    {
        insertOrders(200);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // amounts 1..200: total 20100; qty 1 each.
        QCOMPARE(sumText(&page), QStringLiteral("金额合计: ¥ 20100.00    数量合计: 200"));
        // Leaves page 1 first, so that the filter below can be seen to bring the page back to it.
        button(&page, QStringLiteral("下一页 ›"))->click();
        auto *status = page.findChild<QComboBox *>(QStringLiteral("statusFilter"));
        auto *category = page.findChild<QComboBox *>(QStringLiteral("categoryFilter"));
        // The even amounts 2 to 200 add up to 10100 over 100 records, which fill two pages of 60.
        status->setCurrentText(QStringLiteral("微信")); // even numbers
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 2 页"));
        QCOMPARE(badgeText(&page), QStringLiteral("共 100 条记录"));
        QCOMPARE(sumText(&page), QStringLiteral("金额合计: ¥ 10100.00    数量合计: 100"));
        // Both boxes must hold at once. If they were joined by OR, records would be found here.
        category->setCurrentText(QStringLiteral("待付款")); // odd numbers: none paid by 微信
        QCOMPARE(badgeText(&page), QStringLiteral("共 0 条记录"));
        category->setCurrentText(QStringLiteral("已结账"));
        auto *search = page.findChild<QLineEdit *>(QStringLiteral("searchBox"));
        search->setText(QStringLiteral("客户1"));
        button(&page, QStringLiteral("查询"))->click();
        // Even numbers containing 客户1: 10,12,...,18, 100..198 even, 1x0.. -> count them.
        int expected = 0;
        // The loop counts the even numbers starting with 1: 5 from 10 to 18 with a sum of 70, and
        // 50 from 100 to 198 with a sum of 7450, so 55 records and 7520.00. Order numbers do not
        // add to this, as they do not contain the keyword.
        double amount = 0;
        for (int n = 2; n <= 200; n += 2) {
            if (QStringLiteral("客户%1").arg(n).contains(QStringLiteral("客户1"))) {
                ++expected;
                amount += n;
            }
        }
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected));
        QCOMPARE(sumText(&page),
                 QStringLiteral("金额合计: ¥ %1    数量合计: %2").arg(QString::number(amount, 'f', 2)).arg(expected));
        QVERIFY(page.whereClause().contains(QStringLiteral("f_pay_type='微信'")));
        // Clearing has to undo all three conditions, the keyword and both boxes, and list the 200
        // records again without a further click.
        button(&page, QStringLiteral("清空"))->click();
        QVERIFY(search->text().isEmpty());
        QCOMPARE(status->currentIndex(), 0);
        QCOMPARE(category->currentIndex(), 0);
        QCOMPARE(badgeText(&page), QStringLiteral("共 200 条记录"));
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / 4 页"));
        // With nothing to filter by, the clause is empty and has no WHERE word either, so it can
        // be appended to a statement as it is.
        QCOMPARE(page.whereClause(), QString());
    }

    void whereClauseShape()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The spaces at both ends are trimmed and the quote is doubled, so the keyword becomes
        // '%a''b%' in the SQL. The two LIKE tests are joined by OR and need their brackets, or the
        // AND that follows would bind to the second one alone.
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("  a'b  "));
        page.findChild<QComboBox *>(QStringLiteral("statusFilter"))->setCurrentIndex(1);
        QCOMPARE(page.whereClause(),
                 QStringLiteral(" WHERE (f_no LIKE '%a''b%' ESCAPE '\\' OR f_member LIKE '%a''b%' ESCAPE '\\') AND "
                                "f_pay_type='现金'"));

        ModulePage today(moduleById(QStringLiteral("today")), nullptr);
        // The module's own condition is put in brackets too, with today's date already filled in.
        QCOMPARE(today.whereClause(), QStringLiteral(" WHERE (f_date=%1)").arg(q(dayStr())));
        // One row is dated today and the other in 2001, so the count of 1 shows that the condition
        // really reaches the listing.
        execSql(
            QStringLiteral("INSERT INTO m_today(f_date,f_title) VALUES(%1,'x'),('2001-01-01','y')").arg(q(dayStr())));
        today.refresh();
        QCOMPARE(badgeText(&today), QStringLiteral("共 1 条记录"));
    }

    // A condition naming a missing column makes every listing statement fail once, so the failures count
    // the statements of each refresh: count, page and the two sums.
    void eachEventRunsOneRefreshOfFourStatements()
    {
        QJsonObject orders = moduleById(QStringLiteral("orders"));
        // Changes a local copy of the module description; the other tests get theirs from
        // moduleById() again.
        orders.insert(QStringLiteral("where"), QStringLiteral("f_missing=1"));
        testutil::WarningCatcher warnings;
        ModulePage page(orders, nullptr);
        // All four statements are tried even though the first has failed already. The figures
        // below are running totals, so each step has to add exactly 4.
        QCOMPARE(warnings.sqlErrors(), 4);
        button(&page, QStringLiteral("刷新"))->click();
        QCOMPARE(warnings.sqlErrors(), 8);
        // The index has to differ from the current one, as setting the same index again emits no
        // signal and would start no refresh.
        page.findChild<QComboBox *>(QStringLiteral("statusFilter"))->setCurrentIndex(2);
        QCOMPARE(warnings.sqlErrors(), 12);
        page.findChild<QComboBox *>(QStringLiteral("categoryFilter"))->setCurrentIndex(1);
        QCOMPARE(warnings.sqlErrors(), 16);
        // Clearing resets two boxes and the keyword in one go. If each reset box started a refresh
        // of its own, the total would go beyond 20.
        button(&page, QStringLiteral("清空"))->click();
        QCOMPARE(warnings.sqlErrors(), 20);
        page.findChild<QComboBox *>(QStringLiteral("pageSizeBox"))->setCurrentText(QStringLiteral("100"));
        QCOMPARE(warnings.sqlErrors(), 24);
        // Failed statements leave zeros in the badge and the sums, not blank labels.
        QCOMPARE(badgeText(&page), QStringLiteral("共 0 条记录"));
        QCOMPARE(sumText(&page), QStringLiteral("金额合计: ¥ 0.00    数量合计: 0"));
    }

    // A refresh (after an edit, an action) keeps the row the user had chosen.
    void currentRowSurvivesARefresh()
    {
        insertOrders(5);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::setCurrentCell(grid(&page), 2, 0);
        const int id = page.selectedId();
        // Without this check the comparison below would also pass if no row were chosen before and
        // after the refresh.
        QVERIFY(id > 0);
        page.refresh();
        // With nothing added or removed the record keeps its place, so both the row number and the
        // id have to be the same as before.
        QCOMPARE(grid(&page)->currentIndex().row(), 2);
        QCOMPARE(page.selectedId(), id);
    }

    void copyRowSummary()
    {
        insertRow(QStringLiteral("m_orders"), QStringLiteral("f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status"),
                  QStringLiteral("'DJ1','2024-05-17','张三',12.5,2,'微信','已结账'"));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // A known text marks the clipboard, so that a copy which does nothing can be told from one
        // that writes an empty text.
        QApplication::clipboard()->setText(QStringLiteral("unchanged"));
        auto chooseFromMenu = [&page](const QString &entry) {
            // The menu runs its own event loop until it is closed, so the choice has to be
            // scheduled before the signal opens it. The entry must match a menu text exactly, or
            // nothing is chosen.
            QTimer::singleShot(50, &page, [entry] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu);
                const QList<QAction *> actions = menu->actions();
                // actions() counts the separator too: four entries and one line between them.
                QCOMPARE(actions.size(), 5);
                QVERIFY(actions.at(2)->isSeparator());
                for (QAction *a : actions) {
                    if (a->text() == entry) {
                        menu->setActiveAction(a);
                        QTest::keyClick(menu, Qt::Key_Return);
                    }
                }
            });
            // Stands in for a right click: with a custom menu policy the view emits this signal,
            // and the page builds its menu in answer.
            emit grid(&page)->customContextMenuRequested(QPoint(10, 10));
        };
        // An index of -1 leaves no current cell. Copying then has no row to work on and must leave
        // the clipboard as it was.
        testutil::setCurrentCell(grid(&page), -1, -1);
        chooseFromMenu(QStringLiteral("复制本行关键信息"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
        // The current cell is in the amount column, yet the whole row is copied. The amount is
        // written as 12.50, without the currency sign that the grid shows.
        testutil::setCurrentCell(grid(&page), 0, 3);
        chooseFromMenu(QStringLiteral("复制本行关键信息"));
        QCOMPARE(
            QApplication::clipboard()->text(),
            QStringLiteral("单号: DJ1  |  单据日期: 2024-05-17  |  客户/会员: 张三  |  金额: 12.50  |  数量: 2  |  "
                           "支付方式: 微信  |  状态: 已结账"));
    }

    void allRowsFollowConditionsAndOrder()
    {
        insertOrders(130);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        // The odd orders have this status, 65 out of 130, so they run over one page and the step
        // to page 2 is possible.
        page.findChild<QComboBox *>(QStringLiteral("categoryFilter"))->setCurrentText(QStringLiteral("待付款"));
        button(&page, QStringLiteral("下一页 ›"))->click();
        // All 65 rows come back although page 2 shows just five of them: the filter and the order
        // apply, the paging does not. The first is 129, the highest odd number, and the cells hold
        // the display texts of the grid.
        const QList<QStringList> rows = page.allRows();
        QCOMPARE(rows.size(), 65);
        QCOMPARE(rows.first().value(0), QStringLiteral("DJ000129"));
        QCOMPARE(rows.last(), (QStringList{QStringLiteral("DJ000001"), QStringLiteral("2024-05-17"),
                                           QStringLiteral("客户1"), QStringLiteral("¥ 1.00"), QStringLiteral("1"),
                                           QStringLiteral("现金"), QStringLiteral("待付款")}));
    }

    // On a large table a keyword the trigram index cannot serve leaves its page, count and sums to a worker
    // thread: the rows shown stay until the new page arrives, the badge waits, and page and figures are those of
    // the plain LIKE statements.
    void shortKeywordFiguresFollowFromAWorker_data()
    {
        QTest::addColumn<QString>("keyword");
        // A trigram index needs at least three characters to look up, and each of these keywords
        // has two.
        QTest::newRow("two characters") << QStringLiteral("户1");
        QTest::newRow("ASCII case") << QStringLiteral("dj");
        // Expects no match, since the percent sign is searched for as a character. As a wildcard
        // it would match thousands of rows.
        QTest::newRow("percent sign as typed") << QStringLiteral("1%");
        QTest::newRow("none found") << QStringLiteral("无此");
    }
    void shortKeywordFiguresFollowFromAWorker()
    {
        QFETCH(QString, keyword);
        fillLargeOrders();
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        const QString firstBefore = testutil::cellText(grid(&page), 0, 0);
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(keyword);
        button(&page, QStringLiteral("查询"))->click();
        auto *badge = page.findChild<QLabel *>(QStringLiteral("badge"));
        // These checks come straight after click(), before the test lets the event loop run, so
        // they see the state in which the worker has been asked and its answer has not been taken
        // in.
        QVERIFY(badge->property("busy").toBool());
        QCOMPARE(badgeText(&page), QStringLiteral("共 … 条记录"));
        QCOMPARE(testutil::rowCount(grid(&page)), 60);
        QCOMPARE(testutil::cellText(grid(&page), 0, 0), firstBefore);
        // The badge and the sums each have a busy mark, so both have to be clear before the
        // figures are compared. The macro runs the event loop meanwhile, without which no result
        // could arrive.
        QTRY_VERIFY_WITH_TIMEOUT(
            !badge->property("busy").toBool() &&
                !page.findChildren<QLabel *>(QStringLiteral("kpiLabel")).value(0)->property("busy").toBool(),
            10000);
        // The number of matches is worked out by a plain statement over the same table, so the
        // test does not depend on how the page finds its rows. The one argument fills both places
        // of %1.
        const QString like =
            QStringLiteral(" FROM m_orders WHERE (f_no LIKE %1 ESCAPE '\\' OR f_member LIKE %1 ESCAPE '\\')")
                .arg(q(likeContains(keyword)));
        const int expected = countSql(QStringLiteral("SELECT COUNT(*)") + like);
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected));
        // Rounds up to whole pages: 60 matches give 59 / 60 + 1 = 1 page and 61 give 2. No matches
        // at all still show one page.
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / %1 页").arg(expected < 1 ? 1 : (expected - 1) / 60 + 1));
        // TOTAL gives 0.0 when no row matches, where SUM would give NULL, so the keywords without
        // a match can be compared in the same way.
        QVERIFY2(sumText(&page).startsWith(
                     QStringLiteral("金额合计: ¥ ") +
                     QString::number(toNum(scalar(QStringLiteral("SELECT TOTAL(f_amount)") + like)), 'f', 2)),
                 qPrintable(sumText(&page)));
        QCOMPARE(int(testutil::rowCount(grid(&page))), qMin(expected, 60));
        // Without a match there is no first row to read.
        if (expected > 0)
            QCOMPARE(testutil::cellText(grid(&page), 0, 0),
                     scalar(QStringLiteral("SELECT f_no") + like + QStringLiteral(" ORDER BY id DESC LIMIT 1")));
    }

    // Paging before the count came back never counts on the window's thread: the last page waits for the
    // count, and a late count of an earlier search is dropped.
    void theLastPageWaitsForTheCount()
    {
        fillLargeOrders();
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        auto *search = page.findChild<QLineEdit *>(QStringLiteral("searchBox"));
        // One character matches all 20100 orders, so a late answer to this search would show
        // figures far from those of the second one.
        search->setText(QStringLiteral("户"));
        button(&page, QStringLiteral("查询"))->click();
        // Asked again before the first count came back: only the second one is shown.
        search->setText(QStringLiteral("户7"));
        button(&page, QStringLiteral("查询"))->click();
        const int expected = countSql(
            QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE (f_no LIKE '%户7%' OR f_member LIKE '%户7%')"));
        // Numbers starting with 7 are 1 + 10 + 100 + 1000 = 1111, so there are 1110 / 60 + 1 = 19
        // pages, and the last one holds 1111 - 18 * 60 = 31 rows.
        const int pages = (expected - 1) / 60 + 1;
        // The button is pressed while the number of pages is still unknown. The wish has to be
        // remembered and carried out when the count arrives; until then the label keeps page 1 and
        // leaves the total open.
        button(&page, QStringLiteral("末页"))->click();
        auto *badge = page.findChild<QLabel *>(QStringLiteral("badge"));
        QVERIFY(badge->property("busy").toBool());
        QCOMPARE(pageText(&page), QStringLiteral("第 1 / … 页"));
        QTRY_COMPARE_WITH_TIMEOUT(pageText(&page), QStringLiteral("第 %1 / %1 页").arg(pages), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(int(testutil::rowCount(grid(&page))), expected - (pages - 1) * 60, 10000);
        // Gives the answer to the first search time to arrive late. The same three figures are
        // then compared again and must not have moved.
        QTest::qWait(200);
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected));
        QCOMPARE(pageText(&page), QStringLiteral("第 %1 / %1 页").arg(pages));
        QCOMPARE(int(testutil::rowCount(grid(&page))), expected - (pages - 1) * 60);
    }

    // Once a short keyword's figures are in, its other pages show them at once, until the data changes; the
    // next page before them follows from a full page shown.
    void figuresHoldUntilTheDataChanges()
    {
        fillLargeOrders();
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("户1"));
        button(&page, QStringLiteral("查询"))->click();
        auto *badge = page.findChild<QLabel *>(QStringLiteral("badge"));
        QTRY_COMPARE_WITH_TIMEOUT(int(testutil::rowCount(grid(&page))), 60, 10000);
        button(&page, QStringLiteral("下一页 ›"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!badge->property("busy").toBool(), 10000);
        const QString like = QStringLiteral(" FROM m_orders WHERE (f_no LIKE '%户1%' OR f_member LIKE '%户1%')");
        // Numbers starting with 1 are 1 + 10 + 100 + 1000 + 10000 = 11111, which makes 186 pages.
        const int expected = countSql(QStringLiteral("SELECT COUNT(*)") + like);
        const int pages = (expected - 1) / 60 + 1;
        // Offset 60 is the first row of page 2. Counting down from DJ019999, that is DJ019939. The
        // rows may arrive after the count, so they are waited for on their own.
        QTRY_COMPARE_WITH_TIMEOUT(
            testutil::cellText(grid(&page), 0, 0),
            scalar(QStringLiteral("SELECT f_no") + like + QStringLiteral(" ORDER BY id DESC LIMIT 1 OFFSET 60")),
            10000);
        QCOMPARE(pageText(&page), QStringLiteral("第 2 / %1 页").arg(pages));

        button(&page, QStringLiteral("下一页 ›"))->click();
        // Checked without waiting: the count is kept from before, so a further page of the same
        // search does not set the badge to busy again. The rows of that page may still take a
        // moment, as the wait below allows.
        QVERIFY(!badge->property("busy").toBool());
        QCOMPARE(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected));
        QCOMPARE(pageText(&page), QStringLiteral("第 3 / %1 页").arg(pages));
        QTRY_COMPARE_WITH_TIMEOUT(
            testutil::cellText(grid(&page), 0, 0),
            scalar(QStringLiteral("SELECT f_no") + like + QStringLiteral(" ORDER BY id DESC LIMIT 1 OFFSET 120")),
            10000);

        // The new member name contains the keyword, so the count has to rise by exactly one, to
        // 11112.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_member,f_amount) VALUES('NEW1','客户1新',1)")));
        button(&page, QStringLiteral("刷新"))->click();
        // The insert has made the kept figures stale. If the refresh reused them, the badge would
        // not be busy and would go on showing the old count.
        QVERIFY(badge->property("busy").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(badgeText(&page), QStringLiteral("共 %1 条记录").arg(expected + 1), 10000);
    }
};

// Supplies main() with a QApplication, which the widgets and the clipboard need. The moc file
// follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestModulePage)
#include "test_modulepage.moc"
