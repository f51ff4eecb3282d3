// Edit and delete from the module page: selection, confirmation, the role check and the log.
#include "tests/modulefixture.h"

#include <QApplication>
#include <QMenu>

using namespace fixture;

namespace {

int orderCount()
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders"));
}

// Opens the grid's context menu and chooses `entry` once the menu is up.
void chooseFromContextMenu(ModulePage &page, const QString &entry)
{
    // The choice is queued before the signal goes out, because a menu with its own event loop
    // holds up the emit until it closes. The timer still fires inside that loop.
    QTimer::singleShot(50, &page, [entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            if (a->text() == entry) {
                // Making the entry current and pressing Return triggers it as a keyboard user
                // would, which also closes the menu.
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // An entry that isn't there must not leave the menu open, or the emit below would wait on
        // it and the test would hang.
        menu->close();
    });
    emit grid(&page)->customContextMenuRequested(QPoint(5, 5));
}

} // namespace

// Drives a real ModulePage over a new fixture database per test. A ModalAnswerer is given its
// answer before the click, since a modal dialog blocks the click until it is closed, and
// afterwards its seen list tells which dialogs came up. The fixture's own login may delete;
// cashierIsRefused changes it.
class TestCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FixtureDatabase> database;

private slots:
    void init() { database = std::make_unique<FixtureDatabase>(); }
    void cleanup() { database.reset(); }

    void noSelectionWarns_data()
    {
        QTest::addColumn<QString>("via");
        QTest::newRow("edit button") << QStringLiteral("编辑");
        QTest::newRow("delete button") << QStringLiteral("删除");
        QTest::newRow("edit entry") << QStringLiteral("编辑选中记录");
        QTest::newRow("delete entry") << QStringLiteral("删除选中记录");
    }
    void noSelectionWarns()
    {
        QFETCH(QString, via);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        // The length of the caption picks the way in: 编辑 and 删除 have two characters and are
        // buttons, the longer texts are entries of the context menu.
        if (via.size() == 2)
            button(&page, via)->click();
        else
            chooseFromContextMenu(page, via);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("提示"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("请先选中一条记录"));
    }

    void declinedConfirmationKeepsRecord()
    {
        insertOrders(3);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::setCurrentCell(grid(&page), 1, 0);
        testutil::ModalAnswerer answerer;
        answerer.reject();
        button(&page, QStringLiteral("删除"))->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("确认删除"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("确定要删除选中的这条记录吗？删除后不可恢复。"));
        QCOMPARE(orderCount(), 3);
        // A declined question must leave no trace in the log either, as a log row would claim a
        // deletion that didn't happen.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='删除记录'")), 0);
    }

    void cashierIsRefused()
    {
        insertOrders(3);
        // The role changes before the page is built, so the page belongs to the cashier from the
        // start.
        testutil::loginAs(2, QStringLiteral("cashier"), QStringLiteral("收银员小王"), QStringLiteral("收银员"));
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        testutil::setCurrentCell(grid(&page), 0, 0);
        testutil::ModalAnswerer answerer;
        // An accepting answer makes the test strict: if the confirmation did come up, it would be
        // agreed to and the record count below would drop to 2.
        answerer.accept();
        button(&page, QStringLiteral("删除"))->click();
        // Refused before the question: nobody is asked to confirm what their role may not do.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("权限不足"));
        QCOMPARE(answerer.seen.at(0).text, QStringLiteral("仅管理员可执行删除操作"));
        QCOMPARE(orderCount(), 3);
        QCOMPARE(testutil::rowCount(grid(&page)), 3);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='删除记录'")), 0);
    }

    void administratorDeletesAndLogs()
    {
        // A page holds 60 rows, so 65 orders leave 5 on the second page, and 4 once one of them is
        // deleted.
        insertOrders(65);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        button(&page, QStringLiteral("末页"))->click();
        QCOMPARE(pageText(&page), QStringLiteral("第 2 / 2 页"));
        testutil::setCurrentCell(grid(&page), 0, 0);
        // Read before the deletion, because the row and its selection are gone afterwards.
        const int id = page.selectedId();
        QVERIFY(id > 0);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        chooseFromContextMenu(page, QStringLiteral("删除选中记录"));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(orderCount(), 64);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE id=%1").arg(id)), 0);
        QCOMPARE(logCount(QStringLiteral("删除记录"), QStringLiteral("服务收银单 #%1").arg(id)), 1);
        // The page position is kept.
        QCOMPARE(pageText(&page), QStringLiteral("第 2 / 2 页"));
        QCOMPARE(testutil::rowCount(grid(&page)), 4);
    }

    void editKeepsPositionAndRefreshes()
    {
        insertOrders(65);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        button(&page, QStringLiteral("下一页 ›"))->click();
        testutil::setCurrentCell(grid(&page), 2, 0);
        const int id = page.selectedId();
        testutil::ModalAnswerer answerer;
        // The pushed function runs on the open dialog: it finds the member field by its object
        // name, changes it and saves. Without the click on save the dialog would stay open and
        // block the signal below.
        answerer.push([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("edit_member"))->setText(QStringLiteral("改过的"));
            button(d, QStringLiteral("保  存"))->click();
        });
        emit grid(&page)->doubleClicked(testutil::cell(grid(&page), 2, 1));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("编辑 - 服务收银单"));
        QCOMPARE(pageText(&page), QStringLiteral("第 2 / 2 页"));
        // The grid is read again after saving: the same row must show the new member, which proves
        // that the page was refreshed without losing its place.
        QCOMPARE(testutil::cellText(grid(&page), 2, 2), QStringLiteral("改过的"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_member FROM m_orders WHERE id=%1").arg(id)), QStringLiteral("改过的"));

        // A cancelled edit changes nothing.
        answerer.reject();
        button(&page, QStringLiteral("编辑"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        // The one log row comes from the saved edit above; the cancelled one must not add a
        // second.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='编辑记录'")), 1);
    }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
