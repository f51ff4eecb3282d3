// The module page from the keyboard, and its toolbar on a narrow desk screen.
#include "tests/modulefixture.h"

#include "ui/widgets/prompts.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using namespace fixture;

namespace {

// The page shown and active in a window of its own, as the main window shows it.
struct ShownPage
{
    // The width is that of the window, and the zero margins below pass all of it on to the page.
    // Showing the window does not yet make it active or exposed, so a test still has to wait for
    // that before it sends keys or measures.
    explicit ShownPage(const QString &module, int width = 1150)
    {
        window.resize(width, 700);
        page = new ModulePage(moduleById(module), &window);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(page);
        window.show();
    }
    // The window owns the page as its child and deletes it, so the pointer below must not be
    // deleted separately and is valid as long as this struct lives.
    QWidget window;
    ModulePage *page = nullptr;
};

// Widgets of the toolbar card that a user clicks or types into.
QList<QWidget *> toolbarControls(ModulePage *page)
{
    // The card is found by climbing two parents from the search box: first the row that holds the
    // box, then the card around the row. A further container between them would make this return
    // the controls of one row alone.
    QList<QWidget *> controls;
    QWidget *card = page->findChild<QLineEdit *>(QStringLiteral("searchBox"))->parentWidget()->parentWidget();
    for (QWidget *w : card->findChildren<QWidget *>()) {
        // isVisible() is true only when the window is shown too, so call this after show(). The
        // parent checks leave out the inner parts of a line edit or combo box, such as the edit
        // field of an editable combo, which would otherwise overlap their own parent.
        if (w->isVisible() &&
            (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) &&
            !qobject_cast<QLineEdit *>(w->parentWidget()) && !qobject_cast<QComboBox *>(w->parentWidget()))
            controls.append(w);
    }
    return controls;
}

// Gives the widget's rectangle in the ancestor's coordinates, so that widgets from different rows
// can be compared. The ancestor must really be a parent of the widget at some level, as mapTo()
// requires.
QRect rectIn(QWidget *w, QWidget *ancestor)
{
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

} // namespace

// A test fills a fresh database, shows a page, sends it a key and then looks at what followed: the
// dialogs recorded by ModalAnswerer, the page's labels, or a row count read by SQL. The answer to
// a dialog is set before the key is sent, because the dialog has already come and gone when
// keyClick() returns.
class TestModuleKeys : public QObject
{
    Q_OBJECT

private:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows
    // added by one case are not there for the next. The _data functions run before init() and
    // cannot use the database.
    std::unique_ptr<FixtureDatabase> database;

private slots:
    void init()
    {
        database = std::make_unique<FixtureDatabase>();
        // An empty hook replaces the one refreshExportAndPaging() installs, whose lambda refers to
        // a local variable of that finished test.
        setFileDialogHook({});
    }
    // Runs after a failed check too. The pages are locals of the tests, so they are gone before
    // their database is.
    void cleanup() { database.reset(); }

    void tooltipsNameTheKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::newRow("new") << QStringLiteral("＋ 新增") << QStringLiteral("Ctrl+N");
        // The edit button has two rows because its one tooltip has to name both keys.
        QTest::newRow("edit enter") << QStringLiteral("编辑") << QStringLiteral("Enter");
        QTest::newRow("edit F2") << QStringLiteral("编辑") << QStringLiteral("F2");
        QTest::newRow("delete") << QStringLiteral("删除") << QStringLiteral("Delete");
        QTest::newRow("refresh") << QStringLiteral("刷新") << QStringLiteral("F5");
        QTest::newRow("find") << QStringLiteral("查询") << QStringLiteral("Ctrl+F");
        QTest::newRow("print") << QStringLiteral("打印") << QStringLiteral("Ctrl+P");
        QTest::newRow("export") << QStringLiteral("导出") << QStringLiteral("Ctrl+E");
        QTest::newRow("previous") << QStringLiteral("‹ 上一页") << QStringLiteral("PgUp");
        QTest::newRow("next") << QStringLiteral("下一页 ›") << QStringLiteral("PgDn");
    }
    void tooltipsNameTheKeys()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        // The tooltips are there once the page is constructed, so it needs no window and no
        // waiting.
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        QPushButton *b = fixture::button(&page, button);
        QVERIFY(b);
        QVERIFY2(b->toolTip().contains(key), qPrintable(b->toolTip()));
    }

    // Each key opens what its button opens.
    void keysOpenTheirDialogs_data()
    {
        // The key and its modifiers travel as int, and the rows cast to int because the type
        // streamed in must match the column. The title is compared as a prefix, so a dialog may
        // add to it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onGrid");
        QTest::addColumn<QString>("title");
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << false
                                << QStringLiteral("新增 - 服务收银单");
        QTest::newRow("F2") << int(Qt::Key_F2) << 0 << false << QStringLiteral("编辑 - 服务收银单");
        QTest::newRow("Return on the grid") << int(Qt::Key_Return) << 0 << true << QStringLiteral("编辑 - 服务收银单");
        // Qt reports the Enter of the number pad as a key of its own with the keypad modifier, so
        // it needs a case beside Return.
        QTest::newRow("Enter on the grid")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << QStringLiteral("编辑 - 服务收银单");
        QTest::newRow("Delete on the grid") << int(Qt::Key_Delete) << 0 << true << QStringLiteral("确认删除");
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << false
                                << QStringLiteral("打印预览 - 服务收银单");
    }
    void keysOpenTheirDialogs()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, onGrid);
        QFETCH(QString, title);
        insertOrders(3);
        ShownPage shown(QStringLiteral("orders"));
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QTableView *g = grid(shown.page);
        // Edit and delete act on the current row, so one is chosen before any key is sent.
        testutil::setCurrentCell(g, 1, 0);
        // The cast gives both branches one type; a table view pointer and a page pointer have no
        // common type for the conditional operator to pick.
        QWidget *target = onGrid ? static_cast<QWidget *>(g) : shown.page;
        if (onGrid)
            g->setFocus();
        testutil::ModalAnswerer answerer;
        answerer.reject();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one dialog: a key handled by both the grid and the page would show up here as
        // two.
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen.at(0).title.startsWith(title), qPrintable(answerer.seen.at(0).title));
        // Declining changed nothing.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 3);
    }

    // The Delete key deletes as the button does: after the question, and for administrators only.
    void deleteKeyAsksAndChecksTheRole()
    {
        insertOrders(3);
        // countSql() returns the single number a statement yields, so it serves to read an id as
        // well as a count.
        const int cashier = countSql(QStringLiteral("SELECT id FROM sys_users WHERE f_user='user'"));
        testutil::loginAs(cashier, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        ShownPage shown(QStringLiteral("orders"));
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        QTableView *g = grid(shown.page);
        testutil::setCurrentCell(g, 0, 0);
        g->setFocus();
        testutil::ModalAnswerer answerer;
        // Accepting makes the check strict: if the question did come up for the cashier, the yes
        // would delete a row and the count would drop from 3 to 2.
        answerer.accept();
        QTest::keyClick(g, Qt::Key_Delete);
        // The role is refused before the question.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("权限不足"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 3);

        const int admin = countSql(QStringLiteral("SELECT id FROM sys_users WHERE f_user='admin'"));
        testutil::loginAs(admin, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The same page stays open across the change of login, so the refusal above cannot rest on
        // a role fixed when the page was built. The window has to be active again before it gets
        // the next key.
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        testutil::setCurrentCell(g, 0, 0);
        g->setFocus();
        answerer.accept();
        QTest::keyClick(g, Qt::Key_Delete);
        // The list keeps growing: entry 0 is still the cashier's refusal and entry 1 is the
        // administrator's question.
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("确认删除"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 2);
    }

    // Delete and Enter keep their meaning in the search box.
    void searchBoxKeepsItsKeys()
    {
        insertOrders(3);
        ShownPage shown(QStringLiteral("orders"));
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        testutil::setCurrentCell(grid(shown.page), 0, 0);
        auto *search = shown.page->findChild<QLineEdit *>(QStringLiteral("searchBox"));
        QTest::keyClick(shown.page, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("DJ0000022"));
        // No answer is set here because no dialog may open. A Delete or Return that reached the
        // grid, where a row is current, would be recorded and fail the last check on this list.
        testutil::ModalAnswerer answerer;
        // Left puts the cursor before the final 2 and Delete removes it: DJ0000022 becomes
        // DJ000002, which is the number of one order.
        QTest::keyClick(search, Qt::Key_Left);
        QTest::keyClick(search, Qt::Key_Delete);
        QCOMPARE(search->text(), QStringLiteral("DJ000002"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(badgeText(shown.page), QStringLiteral("共 1 条记录"));
        QVERIFY(answerer.seen.isEmpty());
        // Ctrl+F again selects what is there, ready to be typed over.
        grid(shown.page)->setFocus();
        QTest::keyClick(shown.page, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(search->selectedText(), QStringLiteral("DJ000002"));
    }

    void refreshExportAndPaging()
    {
        insertOrders(70);
        ShownPage shown(QStringLiteral("orders"));
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        // The page does not notice a row added behind its back; the badge stays at 70 until F5
        // reads the table again.
        insertOrders(1, 500);
        QCOMPARE(badgeText(shown.page), QStringLiteral("共 70 条记录"));
        QTest::keyClick(shown.page, Qt::Key_F5);
        QCOMPARE(badgeText(shown.page), QStringLiteral("共 71 条记录"));

        // 71 records at 60 a page make two pages, so the second PageDown has nowhere to go and
        // must leave the page number alone.
        QTest::keyClick(shown.page, Qt::Key_PageDown);
        QCOMPARE(pageText(shown.page), QStringLiteral("第 2 / 2 页"));
        QTest::keyClick(shown.page, Qt::Key_PageDown);
        QCOMPARE(pageText(shown.page), QStringLiteral("第 2 / 2 页"));
        QTest::keyClick(shown.page, Qt::Key_PageUp);
        QCOMPARE(pageText(shown.page), QStringLiteral("第 1 / 2 页"));

        QString caption;
        // The hook stands in for the file dialog and gives back no file name, as Qt's own dialogs
        // do when cancelled. It is enough to learn which dialog was asked for.
        setFileDialogHook([&](FileDialogKind, const QString &c, const QString &, const QString &) {
            caption = c;
            return QString();
        });
        QTest::keyClick(shown.page, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(caption, QStringLiteral("导出数据"));
    }

    // Only the page on show answers: the main window keeps every visited page in a stack.
    void hiddenPageIgnoresKeys()
    {
        insertOrders(3);
        QWidget window;
        auto *stack = new QStackedWidget(&window);
        auto *orders = new ModulePage(moduleById(QStringLiteral("orders")), stack);
        auto *customers = new ModulePage(moduleById(QStringLiteral("customers")), stack);
        stack->addWidget(orders);
        stack->addWidget(customers);
        stack->setCurrentWidget(customers);
        stack->resize(1150, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        testutil::ModalAnswerer answerer;
        answerer.reject();
        // The key goes to the window, not to one of the pages. Two dialogs, or one titled for
        // orders, would mean the hidden page had answered.
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen.at(0).title.startsWith(QStringLiteral("新增 - 会员/顾客档案")),
                 qPrintable(answerer.seen.at(0).title));
    }

    // At the width a 1366 x 768 screen leaves beside the navigation the toolbar wraps: nothing overlaps and
    // everything stays inside its card. A wide screen keeps one line.
    void toolbarFitsNarrowScreens_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        // Each width is the screen's less 216 pixels: 1366 gives 1150, 1024 gives 808 and 1920
        // gives 1704.
        QTest::newRow("1366 orders") << QStringLiteral("orders") << 1150 << false;
        QTest::newRow("1366 customers") << QStringLiteral("customers") << 1150 << false;
        QTest::newRow("1024") << QStringLiteral("orders") << 808 << false;
        QTest::newRow("1920") << QStringLiteral("orders") << 1704 << true;
    }
    void toolbarFitsNarrowScreens()
    {
        QFETCH(QString, module);
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        ShownPage shown(module, width);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const QList<QWidget *> controls = toolbarControls(shown.page);
        // Twelve controls in the first row, then the module's action buttons.
        QVERIFY(controls.size() >= 12);
        QWidget *card = controls.first()->parentWidget()->parentWidget();
        QSet<int> lines;
        for (int i = 0; i < controls.size(); ++i) {
            const QRect a = rectIn(controls.at(i), card);
            QVERIFY2(card->rect().contains(a), qPrintable(controls.at(i)->objectName()));
            // No control may be squeezed below the width it needs for its content. Combo boxes are
            // excused from this.
            QVERIFY(a.width() >= controls.at(i)->minimumSizeHint().width() ||
                    qobject_cast<QComboBox *>(controls.at(i)));
            // Centres are grouped by tens of pixels, so controls of slightly different height
            // still count as one line: centres at 24 and 27 both give 2, one at 64 gives 6.
            // Controls with a style sheet of their own are left out of the count.
            if (controls.at(i)->styleSheet().isEmpty())
                lines.insert(a.center().y() / 10);
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!a.intersects(rectIn(controls.at(j), card)),
                         qPrintable(QStringLiteral("%1 / %2").arg(i).arg(j)));
        }
        // Compares two truths, so the narrow rows fail if the toolbar does not wrap, just as the
        // wide row fails if it does.
        QCOMPARE(lines.size() == 1, oneLine);
        // The grid starts below the card.
        QVERIFY(rectIn(grid(shown.page), shown.page).top() >= rectIn(card, shown.page).bottom());
    }
};

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is declared in a source file, not in a header.
QTEST_MAIN(TestModuleKeys)
#include "test_modulekeys.moc"
