// The main window on a 1366 x 768 desk screen: fitting, remembered size and state, the navigation search,
// folding groups, the top bar's report and settings buttons, and views following their data.
#include "tests/testutil.h"
#include "ui/reports/reportpage.h"
#include "ui/settings/settingspage.h"
#include "ui/shell/mainwindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>

namespace {

// Drives a real MainWindow on a simulated 1366 x 768 screen and checks where it opens, what it
// remembers and how its navigation and top bar behave. Widgets are reached by object name or
// button text, so renaming one in the interface breaks the lookups here. Several tests build
// windows one after another on the same data folder, since what one leaves in the settings file is
// what the next must pick up. The screen has to be set up in main before the application object
// exists, and a fresh folder, database and login precede each test.
QTreeWidget *navOf(QWidget *w)
{
    return w->findChild<QTreeWidget *>(QStringLiteral("nav"));
}

QWidget *currentPage(QWidget *w)
{
    return w->findChild<QStackedWidget *>(QStringLiteral("content"))->currentWidget();
}

// Maps the child's top-left corner into the ancestor's coordinates, so widgets with different
// parents can be compared. The ancestor must really be a parent of the child at some depth, as
// mapTo requires.
QRect rectIn(const QWidget *child, const QWidget *ancestor)
{
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

// Lists the entries a search leaves over, in tree order. The iterator looks at an item's own
// hidden flag, so a child under a hidden group has to be dropped by asking its parent. A folded
// group still counts its children, because folding hides no item.
QStringList visibleEntries(QTreeWidget *nav)
{
    QStringList shown;
    for (QTreeWidgetItemIterator it(nav, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        // Items with a negative number are not pages and are left out. An item without a number
        // would read as 0 and be counted.
        if ((*it)->data(0, Qt::UserRole).toInt() >= 0 && !((*it)->parent() && (*it)->parent()->isHidden()))
            shown.append((*it)->text(0).trimmed());
    }
    return shown;
}

// Finds a group by its full header text, symbol and spaces included, and gives null when none
// matches. A change to that prefix in the navigation has to be made here too.
QTreeWidgetItem *groupHeader(QTreeWidget *nav, const QString &name)
{
    for (int i = 0; i < nav->topLevelItemCount(); ++i) {
        if (nav->topLevelItem(i)->text(0) == QStringLiteral("  ▦   ") + name)
            return nav->topLevelItem(i);
    }
    return nullptr;
}

// Finds a visible main window other than the given one. The given pointer is compared but never
// dereferenced, so it may belong to a window that is already gone.
MainWindow *otherMainWindow(const MainWindow *except)
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        auto *m = qobject_cast<MainWindow *>(w);
        if (m && m != except && m->isVisible())
            return m;
    }
    return nullptr;
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QRect area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    // Runs before each test function and each data row. The schema is set before the database is
    // opened, and the login comes last. Replacing dir deletes the previous folder, whose database
    // cleanup has closed by then.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup() { testutil::closeDatabase(); }

    // Guards the premise of the other tests: if the screen file set up in main were not picked up,
    // their sizes would mean nothing.
    void screenIsTheDeskScreen() { QCOMPARE(area().size(), QSize(1366, 768)); }

    // The preferred 1440 x 900 does not fit: the first start is maximised, and the top bar's buttons and the
    // overview's 刷新数据 lie inside the window without overlapping.
    void firstStartIsMaximisedWithEverythingOnScreen()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.isMaximized());
        QVERIFY(area().contains(w.geometry()));
        // A minimum height above the screen's would push the lower edge out of sight even when
        // maximised.
        QVERIFY(w.minimumHeight() <= area().height());
        QWidget *bar = w.findChild<QWidget *>(QStringLiteral("topbar"));
        QList<QWidget *> items;
        for (QWidget *child : bar->findChildren<QWidget *>()) {
            // The search for children goes down through all levels, but only direct children of
            // the bar are kept. A nested widget lies inside its own parent and would be reported
            // as an overlap.
            if (child->isVisible() && child->parentWidget() == bar)
                items.append(child);
        }
        // Without a lower bound the loops below would pass on an empty bar.
        QVERIFY(items.size() >= 10);
        for (int i = 0; i < items.size(); ++i) {
            QVERIFY2(w.rect().contains(rectIn(items.at(i), &w)), qPrintable(items.at(i)->objectName()));
            // Starting at i + 1 compares each pair once: ten items make 45 comparisons.
            for (int j = i + 1; j < items.size(); ++j)
                QVERIFY(!rectIn(items.at(i), &w).intersects(rectIn(items.at(j), &w)));
        }
        QPushButton *refresh = testutil::buttonWithText(&w, QStringLiteral("刷新数据"));
        QVERIFY(refresh && refresh->isVisible());
        QVERIFY(w.rect().contains(rectIn(refresh, &w)));
        QVERIFY(w.rect().contains(rectIn(testutil::buttonWithText(&w, QStringLiteral("退出")), &w)));
    }

    void sizeAndStateAreRemembered()
    {
        {
            MainWindow w;
            w.show();
            // A first start is maximised, so the window goes back to normal before it is given a
            // size of its own.
            w.showNormal();
            w.setGeometry(60, 40, 1200, 720);
            // State and geometry changes may arrive through events, so the comparison is retried
            // while the event loop runs.
            QTRY_COMPARE(w.geometry(), QRect(60, 40, 1200, 720));
        }
        {
            MainWindow w;
            w.show();
            QVERIFY(!w.isMaximized());
            QCOMPARE(w.geometry(), QRect(60, 40, 1200, 720));
            // Leaves this window maximised. The normal rectangle set by the first window must
            // survive that, as the third window is asked for it below.
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
        }
        MainWindow w;
        w.show();
        QVERIFY(w.isMaximized());
        // Back to normal it takes the remembered normal size again.
        w.showNormal();
        QTRY_COMPARE(w.geometry(), QRect(60, 40, 1200, 720));
    }

    // A place remembered on a larger screen is brought back within this one.
    void rememberedPlaceOffScreenComesBack()
    {
        {
            // The inner block ends the QSettings object, which writes its pending values out
            // before the window is built.
            QSettings ini(configFilePath(), QSettings::IniFormat);
            // Wrong in both ways: it starts at 2600, 1500, beyond the 1366 x 768 screen, and at
            // 2400 x 1300 it is also too large. Moving it alone would not be enough, it has to
            // shrink as well.
            ini.setValue(QStringLiteral("window/normal"), QRect(2600, 1500, 2400, 1300));
            ini.setValue(QStringLiteral("window/maximized"), false);
        }
        MainWindow w;
        w.show();
        QVERIFY(!w.isMaximized());
        QVERIFY2(area().contains(w.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(w.geometry().x())
                                                               .arg(w.geometry().y())
                                                               .arg(w.width())
                                                               .arg(w.height())));
    }

    // 切换用户 opens the next window where the last one was.
    void switchUserKeepsThePlace()
    {
        testutil::ModalAnswerer answerer;
        // Made with new because switching the user may dispose of the window, which an object on
        // the stack would not survive. The test itself deletes just the window that follows.
        auto *w = new MainWindow;
        w->show();
        w->showNormal();
        w->setGeometry(80, 44, 1190, 720);
        QTRY_COMPARE(w->geometry(), QRect(80, 44, 1190, 720));
        // Answers are queued before the click and used in order: the first dialog is accepted, the
        // second is filled in as the login.
        answerer.accept();
        answerer.push([](QDialog *login) {
            login->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(QStringLiteral("admin"));
            login->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(initialAdminPassword());
            testutil::buttonWithText(login, QStringLiteral("登  录"))->click();
        });
        testutil::buttonWithText(w, QStringLiteral("切换用户"))->click();
        // Looked up straight after the click without waiting, so the switch, login included, has
        // to be finished when click returns.
        MainWindow *next = otherMainWindow(w);
        QVERIFY(next);
        QVERIFY(!next->isMaximized());
        QCOMPARE(next->geometry(), QRect(80, 44, 1190, 720));
        delete next;
        // One pass of the event loop lets pending events run before cleanup closes the database.
        QTest::qWait(0);
    }

    void navigationSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");
        QTest::newRow("module name") << QStringLiteral("档案") << QStringLiteral("· 会员/顾客档案");
        QTest::newRow("report centre") << QStringLiteral("报表") << QStringLiteral("▤   统计报表中心");
    }
    void navigationSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, first);
        MainWindow w;
        w.show();
        QTreeWidget *nav = navOf(&w);
        const int all = int(visibleEntries(nav).size());
        // The number of entries the shipped schema gives. Adding or removing a page changes it,
        // and this number with it.
        QCOMPARE(all, 88);
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("navSearch"));
        QVERIFY(search);
        search->setFocus();
        search->setText(typed);
        const QStringList shown = visibleEntries(nav);
        // An empty result would let the loop below pass unchecked and leave first() without an
        // element, while an unchanged count would mean nothing was filtered.
        QVERIFY(!shown.isEmpty() && shown.size() < all);
        for (const QString &entry : shown)
            QVERIFY2(entry.contains(typed), qPrintable(entry));
        QCOMPARE(shown.first(), first);
        // Return opens the first hit: the tree's current item and the window title must both move
        // to it.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(nav->currentItem()->text(0).trimmed(), first);
        // The title's page name is what follows the first dash. The expected name is the last word
        // of the entry: "· 会员/顾客档案" gives "会员/顾客档案", and "▤   统计报表中心" gives "统计报表中心".
        QCOMPARE(w.windowTitle().section(QStringLiteral("  —  "), 1),
                 first.section(QLatin1Char(' '), -1).remove(QStringLiteral("· ")));
        search->clear();
        QCOMPARE(visibleEntries(nav).size(), all);
    }

    void navigationSearchMatchesGroupNames()
    {
        MainWindow w;
        QTreeWidget *nav = navOf(&w);
        const QString groupName = SCHEMA()
                                      .value(QStringLiteral("groups"))
                                      .toArray()
                                      .at(1)
                                      .toObject()
                                      .value(QStringLiteral("name"))
                                      .toString();
        // The pointer is taken before the search and used after it, so searching must hide items
        // and not rebuild the tree.
        QTreeWidgetItem *header = groupHeader(nav, groupName);
        QVERIFY(header);
        w.findChild<QLineEdit *>(QStringLiteral("navSearch"))->setText(groupName);
        QVERIFY(!header->isHidden());
        // Children stay although their own texts need not contain the group's name.
        for (int c = 0; c < header->childCount(); ++c)
            QVERIFY(!header->child(c)->isHidden());
    }

    // A group header folds and unfolds with a click; the folds come back in the next window, and a search
    // opens folded groups only while it is typed.
    void groupsFoldAndAreRemembered()
    {
        const QJsonArray groups = SCHEMA().value(QStringLiteral("groups")).toArray();
        const QString name = groups.at(0).toObject().value(QStringLiteral("name")).toString();
        QString childText;
        {
            MainWindow w;
            w.show();
            // The click below needs a laid-out tree, as it is aimed at the header's place on
            // screen.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTreeWidget *nav = navOf(&w);
            QTreeWidgetItem *header = groupHeader(nav, name);
            QVERIFY(header->isExpanded());
            // The bullet is cut off, leaving the bare name as a user would type it.
            childText = header->child(0)->text(0).trimmed().remove(QStringLiteral("· "));
            // The click goes to viewport coordinates, so a header scrolled out of view could not
            // be hit.
            nav->scrollToItem(header);
            QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(header).center());
            QVERIFY(!header->isExpanded());
            // Folding does not open a page.
            QCOMPARE(w.windowTitle().section(QStringLiteral("  —  "), 1), QStringLiteral("工作台概览"));
        }
        // This window is never shown, so the folds have to be restored while it is being built.
        MainWindow w;
        QTreeWidget *nav = navOf(&w);
        QTreeWidgetItem *header = groupHeader(nav, name);
        QVERIFY(!header->isExpanded());
        QVERIFY(groupHeader(nav, groups.at(1).toObject().value(QStringLiteral("name")).toString())->isExpanded());
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("navSearch"));
        search->setText(childText);
        QVERIFY(header->isExpanded());
        search->clear();
        QVERIFY(!header->isExpanded());
        // The stored list holds exactly the first group's id. Had the search's temporary opening
        // been saved as an unfold, the list would be empty here.
        QCOMPARE(QSettings(configFilePath(), QSettings::IniFormat).value(QStringLiteral("nav/folded")).toStringList(),
                 QStringList{groups.at(0).toObject().value(QStringLiteral("id")).toString()});
    }

    void topBarOpensReportsAndSettings()
    {
        MainWindow w;
        w.show();
        QPushButton *reports = w.findChild<QPushButton *>(QStringLiteral("reportShortcut"));
        QPushButton *settings = w.findChild<QPushButton *>(QStringLiteral("settingsShortcut"));
        QVERIFY(reports && settings);
        reports->click();
        QVERIFY(dynamic_cast<ReportPage *>(currentPage(&w)));
        // The navigation must mark the page opened from the top bar. The window publishes the
        // report entry's number as a property, and settings comes right after it.
        QCOMPARE(navOf(&w)->currentItem()->data(0, Qt::UserRole).toInt(), w.property("reportIdx").toInt());
        settings->click();
        QVERIFY(dynamic_cast<SettingsPage *>(currentPage(&w)));
        QCOMPARE(navOf(&w)->currentItem()->data(0, Qt::UserRole).toInt(), w.property("reportIdx").toInt() + 1);
        // Going back checks that the shortcut also works when its page has been opened before.
        reports->click();
        QVERIFY(dynamic_cast<ReportPage *>(currentPage(&w)));
    }

    // A very long shop name neither widens the overview past the window nor is cut mid-character in the top
    // bar: the overview wraps it, the top bar elides it with the whole name in the tooltip.
    void longShopNameStaysInside()
    {
        // Eight characters repeated 20 times plus "END" make 163. The ending shows whether the
        // tail of the name was lost.
        const QString name = QStringLiteral("超长门店名称测试").repeated(20) + QStringLiteral("END");
        setCfg(QStringLiteral("shop_name"), name);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Takes the page's own scroll area and not one nested deeper inside it.
        auto *scroll = currentPage(&w)->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(scroll);
        QTest::qWait(50);
        // A maximum of 0 means there is nothing to scroll to sideways, so the content fits the
        // width.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        auto *desc = currentPage(&w)->findChild<QLabel *>(QStringLiteral("pageDesc"));
        QVERIFY(desc->text().contains(name));
        QVERIFY(w.rect().contains(rectIn(desc, &w)));
        auto *badge = w.findChild<QLabel *>(QStringLiteral("badge"));
        // The second name, 103 characters long, is set while the window is open, so the bar has to
        // shorten its text anew on a change and not just at the start.
        for (const QString &shown : {name, name.left(100) + QStringLiteral("二号店")}) {
            setCfg(QStringLiteral("shop_name"), shown);
            auto *shop = w.findChild<QLabel *>(QStringLiteral("shopName"));
            // The ellipsis must stand right before the version part: the name is shortened and the
            // version stays readable.
            QVERIFY2(shop->text().startsWith(shown.left(4)) && shop->text().contains(QStringLiteral("…   ·   v")),
                     qPrintable(shop->text()));
            QVERIFY(shop->toolTip().startsWith(shown + QStringLiteral("   ·   v")));
            QVERIFY(shop->fontMetrics().horizontalAdvance(shop->text()) <= shop->contentsRect().width());
            // right() is the last pixel inside the rectangle, so a strict comparison means the two
            // labels share none.
            QVERIFY(rectIn(shop, &w).right() < rectIn(badge, &w).left());
        }
    }

    // The header's shop name follows the shop tab; the log and data tabs follow new log entries.
    void viewsFollowTheirData()
    {
        MainWindow w;
        w.show();
        w.findChild<QPushButton *>(QStringLiteral("settingsShortcut"))->click();
        setCfg(QStringLiteral("shop_name"), QStringLiteral("二号店"));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("shopName"))->text().startsWith(QStringLiteral("二号店   ·   v")));
        auto *logTable = w.findChild<QTableWidget *>(QStringLiteral("logTable"));
        auto *info = w.findChild<QLabel *>(QStringLiteral("databaseInfo"));
        QVERIFY(logTable && info);
        // Kept to tell later that the text was refreshed, whatever it says.
        const QString before = info->text();
        logAct(QStringLiteral("测试操作"), QStringLiteral("跟随"));
        QVERIFY(logTable && info);
        // Row 0 is the newest entry and column 3 its action. A missing cell gives an empty text,
        // so the retry below goes on while the table is being refilled.
        auto newestAction = [logTable] { return logTable->item(0, 3) ? logTable->item(0, 3)->text() : QString(); };
        QTRY_COMPARE(newestAction(), QStringLiteral("测试操作"));
        QTRY_VERIFY(info->text() != before);
        QVERIFY(info->text().contains(QStringLiteral("数据目录：") + DATA_DIR()));
    }
};

// Written out instead of using the QTest macro, because the platform and its screen have to be
// chosen before QApplication is constructed.
int main(int argc, char *argv[])
{
    // A desk screen of 1366 x 768 instead of the offscreen platform's default.
    QTemporaryDir screens;
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // With a ratio of 1 and equal logical and base resolution, nothing is scaled: the sizes in the
    // tests are the screen's own pixels.
    config.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1366, "height": 768,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing writes out the buffered text, so the platform finds a complete file.
    config.close();
    // The platform splits its options at colons, as in a drive letter: the file is named from its folder.
    const QString started = QDir::currentPath();
    QDir::setCurrent(screens.path());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    QApplication app(argc, argv);
    // The relative file name matters just while the application starts. Going back afterwards
    // keeps other relative paths valid and lets the temporary folder be removed at the end.
    QDir::setCurrent(started);
    TestWindowFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowfit.moc"
