// The main window: navigation built from the schema, pages kept per index, titles, clock and account commands.
#include "engine/schema/appinfo.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/testutil.h"
#include "ui/accounts/logindialog.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/appstyle.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using testutil::ModalAnswerer;

using testutil::logCount;

namespace {

// Builds one module entry the way the schema JSON spells it, with each key in the list becoming a
// field object {"k": key}. An empty name or group leaves that key out altogether, so the fixture
// tests a missing key and not an empty string.
QJsonObject module(const QString &id, const QString &name, const QString &group,
                   const QStringList &keys = {QStringLiteral("a")})
{
    QJsonArray fields;
    for (const QString &k : keys)
        fields.append(QJsonObject{{QStringLiteral("k"), k}});
    QJsonObject m{{QStringLiteral("id"), id}, {QStringLiteral("fields"), fields}};
    if (!name.isEmpty())
        m.insert(QStringLiteral("name"), name);
    if (!group.isEmpty())
        m.insert(QStringLiteral("group"), group);
    return m;
}

// Group g2 is empty; module c names an unknown group and e none; module d has no name; orders feeds the
// overview's quick figures.
QByteArray fixtureSchema()
{
    const QJsonArray groups{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("g1")}, {QStringLiteral("name"), QStringLiteral("甲组")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("g2")}, {QStringLiteral("name"), QStringLiteral("空组")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("g3")}}};
    // The array order differs from the order on screen. Module c stands second here yet comes
    // fifth in the navigation, and d stands fourth yet comes second, so a test can tell display
    // numbering from schema numbering.
    const QJsonArray mods{module(QStringLiteral("a"), QStringLiteral("模块A"), QStringLiteral("g1")),
                          module(QStringLiteral("c"), QStringLiteral("模块C"), QStringLiteral("zz")),
                          module(QStringLiteral("b"), QStringLiteral("模块B"), QStringLiteral("g3")),
                          module(QStringLiteral("d"), QString(), QStringLiteral("g1")),
                          module(QStringLiteral("e"), QStringLiteral("模块E"), QString()),
                          module(QStringLiteral("orders"), QStringLiteral("服务单"), QStringLiteral("g3"),
                                 {QStringLiteral("date"), QStringLiteral("amount")})};
    // These values come back in the checks below: the name in window titles and questions, the
    // version as v1.2.3 beside the shop name, and the vendor in the line under the sidebar's
    // brand.
    const QJsonObject app{{QStringLiteral("id"), QStringLiteral("fx")},
                          {QStringLiteral("name"), QStringLiteral("Fx")},
                          {QStringLiteral("version"), QStringLiteral("1.2.3")},
                          {QStringLiteral("vendor"), QStringLiteral("某软件")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("app"), app},
                                     {QStringLiteral("groups"), groups},
                                     {QStringLiteral("modules"), mods}})
        .toJson();
}

QTreeWidget *navOf(MainWindow &w)
{
    return w.findChild<QTreeWidget *>(QStringLiteral("nav"));
}

QStackedWidget *contentOf(MainWindow &w)
{
    return w.findChild<QStackedWidget *>(QStringLiteral("content"));
}

// Walks the whole tree, children included, and returns the first entry whose user role holds the
// index. Group headers share the value -1, so a caller who wants a particular header must pass its
// text as well. The result is null when nothing matches.
QTreeWidgetItem *itemWithIndex(QTreeWidget *nav, int index, const QString &text = QString())
{
    for (QTreeWidgetItemIterator it(nav); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == index && (text.isEmpty() || (*it)->text(0) == text))
            return *it;
    return nullptr;
}

// Compares the whole caption, inner spaces included, and returns the first match below the widget.
// The login button, for instance, is found only with the two spaces in its text.
QPushButton *button(QWidget &w, const QString &text)
{
    const auto buttons = w.findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Makes an answer that is queued now and run later, when the dialog is open. The text is captured
// by value because this function has returned by then.
ModalAnswerer::Action typeText(const QString &text)
{
    return [text](QDialog *d) {
        auto *input = qobject_cast<QInputDialog *>(d);
        // A failed check returns from the lambda by default, not from the test function, so the
        // dialog is then left without this answer.
        QVERIFY(input);
        input->setTextValue(text);
        input->accept();
    };
}

// Fills in the login form through the object names of its fields and clicks the real button
// instead of calling accept(), so the password check of the dialog takes part in the test.
ModalAnswerer::Action logIn(const QString &user, const QString &password)
{
    return [user, password](QDialog *d) {
        QVERIFY(qobject_cast<LoginDialog *>(d));
        d->findChild<QLineEdit *>(QStringLiteral("loginUser"))->setText(user);
        d->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(password);
        button(*d, QStringLiteral("登  录"))->click();
    };
}

// Reads the stored password value straight from the table. Comparing it before and after a command
// shows whether the password was touched, without knowing how it is built.
QString adminDigest()
{
    return scalar(QStringLiteral("SELECT f_pwd FROM sys_users WHERE f_user='admin'"));
}

} // namespace

// Every test function, and every data row of one, starts with a new directory, the fixture schema
// and the administrator logged in. Tests may therefore write to the database and switch users
// without tidying up for the next one.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The steps depend on each other: the schema is set before the database is opened, and the
    // administrator's id can be looked up only once the database is open. A test that needs other
    // settings writes them after this and before it builds its window.
    void init()
    {
        // The new directory is created before reset() deletes the old object, whose destructor
        // removes the previous test's directory by default.
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixtureSchema());
        testutil::openDatabase(*dir);
        const int id = countSql(QStringLiteral("SELECT id FROM sys_users WHERE f_user='admin'"));
        testutil::loginAs(id, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    void navigationFollowsGroupsThenLooseModules()
    {
        MainWindow w;
        QTreeWidget *nav = navOf(w);
        // Flattens the two-level tree into one list, each entry written as caption=index and
        // children marked with ">". A single comparison then covers captions, numbers, nesting and
        // order.
        QStringList lines;
        for (int i = 0; i < nav->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = nav->topLevelItem(i);
            lines << top->text(0) + QLatin1Char('=') + top->data(0, Qt::UserRole).toString();
            for (int j = 0; j < top->childCount(); ++j)
                lines << QStringLiteral(">") + top->child(j)->text(0) + QLatin1Char('=') +
                             top->child(j)->data(0, Qt::UserRole).toString();
        }
        // Numbers run in display order and skip the headers, which hold -1. Group g1 takes a and d
        // as 1 and 2, g3 takes b and orders as 3 and 4, and the modules without a known group
        // follow at top level as 5 and 6. A module without a name shows as 模块, and an empty group
        // still gets its header.
        const QStringList expected{QStringLiteral("  ⌂   工作台概览=0"),   QStringLiteral("  ▦   甲组=-1"),
                                   QStringLiteral(">      · 模块A=1"),     QStringLiteral(">      · 模块=2"),
                                   QStringLiteral("  ▦   空组=-1"),        QStringLiteral("  ▦   分组=-1"),
                                   QStringLiteral(">      · 模块B=3"),     QStringLiteral(">      · 服务单=4"),
                                   QStringLiteral("      · 模块C=5"),      QStringLiteral("      · 模块E=6"),
                                   QStringLiteral("  ▤   统计报表中心=7"), QStringLiteral("  ⚙   系统设置=8")};
        QCOMPARE(lines, expected);
        // The six modules fill 1 to 6 after the overview's 0, so the report centre is 7 and the
        // settings page 8.
        QCOMPARE(w.property("reportIdx").toInt(), 7);
        QVERIFY(nav->topLevelItem(1)->isExpanded());
        QCOMPARE(nav->topLevelItem(1)->foreground(0).color(), QColor(QStringLiteral("#8FA3C4")));
        QCOMPARE(nav->topLevelItem(1)->font(0).pointSize(), 9);
        QCOMPARE(nav->topLevelItem(0)->font(0).pointSize(), 10);
        QVERIFY(nav->topLevelItem(0)->font(0).bold());
        // At start the overview shows but no entry is selected.
        QCOMPARE(nav->currentItem(), nullptr);
        QVERIFY(qobject_cast<Dashboard *>(contentOf(w)->currentWidget()));
        QCOMPARE(w.windowTitle(), QStringLiteral("Fx  —  工作台概览"));
    }

    void shippedSchemaNumbersReportCentreAndSettings()
    {
        // init() has already loaded the fixture, so schema, database and login are set up again
        // here, in the same order.
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        MainWindow w;
        const int modulesShown = int(modules().size());
        QCOMPARE(w.property("reportIdx").toInt(), modulesShown + 1);
        // This pins the shipped schema at 83 modules. Adding or removing one means changing 84
        // here and the two indexes below.
        QCOMPARE(w.property("reportIdx").toInt(), 84);
        QVERIFY(itemWithIndex(navOf(w), 85, QStringLiteral("  ⚙   系统设置")));
        QVERIFY(itemWithIndex(navOf(w), 84, QStringLiteral("  ▤   统计报表中心")));
    }

    void pagesAreCreatedOnceAndTitled_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("module") << 1 << QStringLiteral("Fx  —  模块A");
        // The title keeps the empty name and ends after the dash and its spaces, although the
        // navigation shows 模块 for the same module.
        QTest::newRow("nameless module") << 2 << QStringLiteral("Fx  —  ");
        QTest::newRow("loose module") << 6 << QStringLiteral("Fx  —  模块E");
        QTest::newRow("report centre") << 7 << QStringLiteral("Fx  —  统计报表中心");
        QTest::newRow("settings") << 8 << QStringLiteral("Fx  —  系统设置");
    }

    void pagesAreCreatedOnceAndTitled()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        MainWindow w;
        QTreeWidget *nav = navOf(w);
        QStackedWidget *content = contentOf(w);
        // Only the overview exists at the start; other pages are built on their first visit.
        QCOMPARE(content->count(), 1);
        // Selecting the entry goes through the tree as a click would, so this also covers the link
        // between the selection and the page switch.
        nav->setCurrentItem(itemWithIndex(nav, index));
        QWidget *page = content->currentWidget();
        QCOMPARE(content->count(), 2);
        // A page parented to the stack is deleted together with the window, so no one else has to
        // free it.
        QCOMPARE(page->parentWidget(), content);
        QCOMPARE(w.windowTitle(), title);

        // Leaving and coming back must show the same widget. Comparing the pointer catches a page
        // that was rebuilt, and the count of 2 catches one that was added a second time.
        nav->setCurrentItem(itemWithIndex(nav, 0));
        QCOMPARE(w.windowTitle(), QStringLiteral("Fx  —  工作台概览"));
        nav->setCurrentItem(itemWithIndex(nav, index));
        QCOMPARE(content->currentWidget(), page);
        QCOMPARE(content->count(), 2);
        QCOMPARE(w.windowTitle(), title);
    }

    void groupHeadersAndUnknownIndexesChangeNothing()
    {
        MainWindow w;
        QTreeWidget *nav = navOf(w);
        // Starts from a module page and not the overview, so that a wrong fall back to index 0
        // would show up as a change.
        nav->setCurrentItem(itemWithIndex(nav, 3));
        QWidget *page = contentOf(w)->currentWidget();
        const QString title = w.windowTitle();
        // Three headers carry -1, and the caption picks the empty group among them.
        nav->setCurrentItem(itemWithIndex(nav, -1, QStringLiteral("  ▦   空组")));
        QCOMPARE(contentOf(w)->currentWidget(), page);
        QCOMPARE(w.windowTitle(), title);
        // The settings page has the last valid index, 8, so 9 is the first one past the end; -1 is
        // the value the headers hold.
        w.switchPage(9);
        w.switchPage(-1);
        QCOMPARE(contentOf(w)->currentWidget(), page);
        QCOMPARE(contentOf(w)->count(), 2);
    }

    void overviewReloadsOnEveryVisit()
    {
        MainWindow w;
        // Looks the rows up again on each call, so no pointer is kept across a reload that may
        // replace them. With no rows it returns an empty string, which fails the comparison
        // instead of reading from an empty list.
        auto badgeOfFirstModule = [&w] {
            const auto rows = w.findChildren<QWidget *>(QStringLiteral("statRow"));
            return rows.isEmpty() ? QString() : rows.first()->findChild<QLabel *>(QStringLiteral("badge"))->text();
        };
        QCOMPARE(badgeOfFirstModule(), QStringLiteral("0 条"));
        // The row is written behind the window's back and nothing tells the overview about it. The
        // count can go from 0 to 1 only if the visit below reads the database again.
        execSql(QStringLiteral("INSERT INTO m_a(f_a) VALUES('x')"));
        w.switchPage(1);
        w.switchPage(0);
        QCOMPARE(badgeOfFirstModule(), QStringLiteral("1 条"));
    }

    void topBarSidebarAndStatusBar()
    {
        // Set before the window is built, because the shop name is checked without any refresh in
        // between.
        setCfg(QStringLiteral("shop_name"), QStringLiteral("一号店"));
        // A Chinese default locale must not change the English day names of the clock.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        MainWindow w;
        // The default locale belongs to the whole process, so it is put back before the first
        // check that could end the test early. No event loop runs before the clock is read, so its
        // text still dates from the construction under the Chinese locale.
        QLocale::setDefault(QLocale::c());
        const QStringList names{QStringLiteral("topbar"),   QStringLiteral("appTitle"),  QStringLiteral("shopName"),
                                QStringLiteral("badge"),    QStringLiteral("clock"),     QStringLiteral("userChip"),
                                QStringLiteral("sidebar"),  QStringLiteral("brandArea"), QStringLiteral("brandText"),
                                QStringLiteral("brandSub"), QStringLiteral("nav"),       QStringLiteral("content")};
        for (const QString &name : names)
            QVERIFY2(w.findChild<QWidget *>(name), qPrintable(name));
        auto label = [&w](const char *name) { return w.findChild<QLabel *>(QString::fromLatin1(name)); };
        QCOMPARE(label("appTitle")->text(), QStringLiteral("Fx"));
        // Equal minimum and maximum make the title's width fixed at 420 pixels, the limit that the
        // eliding test measures against.
        QCOMPARE(label("appTitle")->minimumWidth(), 420);
        QCOMPARE(label("appTitle")->maximumWidth(), 420);
        QCOMPARE(label("shopName")->text(), QStringLiteral("一号店   ·   v1.2.3"));
        QCOMPARE(label("userChip")->text(), QStringLiteral("  系统管理员  [管理员]  "));
        QCOMPARE(label("brandSub")->text(), QStringLiteral("某软件 · 门店管理平台"));
        QCOMPARE(label("brandText")->text(), QStringLiteral("功能导航"));
        // The pattern is anchored at both ends, so neither a Chinese day name nor any extra text
        // can pass.
        const QRegularExpression clockFormat(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  (Mon|Tue|Wed|Thu|Fri|Sat|Sun)$"));
        QVERIFY2(clockFormat.match(label("clock")->text()).hasMatch(), qPrintable(label("clock")->text()));
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("sidebar"))->width(), 216);
        // The 800 x 600 test screen has no room for the preferred 1440 x 900: the window opens maximised and
        // its minimum fits the screen.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(w.minimumWidth() <= area.width() && w.minimumHeight() <= area.height());
        QVERIFY(area.contains(w.geometry()));
        // texts() returns whole label texts and contains() compares whole strings, so path, user
        // and module count must all match to the last space. The 6 counts modules without a name
        // or a known group too.
        QVERIFY(texts(w.statusBar())
                    .contains(QStringLiteral("  数据库: ") + DATA_DIR() +
                              QStringLiteral("/fx.db      当前用户: 系统管理员      模块: 6 个")));
        QVERIFY(button(w, QStringLiteral("修改密码")) && button(w, QStringLiteral("切换用户")) &&
                button(w, QStringLiteral("退出")));
    }

    void longCustomTitleIsElidedInTheTopBar()
    {
        // The top bar's title font comes from the application style sheet; a title of 24 characters is wider
        // than the label and must end in an ellipsis instead of being cut off mid-character.
        qApp->setStyleSheet(appStyle());
        // With 24 characters in 420 pixels, each one must be wider than 17.5 pixels for the title
        // to overflow.
        setCfg(QStringLiteral("software_title"), QString(24, QChar(0x6F9C)));
        MainWindow w;
        auto *title = w.findChild<QLabel *>(QStringLiteral("appTitle"));
        // A style sheet's font reaches a widget when it is polished, which normally happens at its
        // first show. This window is never shown, so without the call the metrics could belong to
        // the default font.
        title->ensurePolished();
        const QString shown = title->text();
        const int advance = title->fontMetrics().horizontalAdvance(shown);
        const int fullAdvance = title->fontMetrics().horizontalAdvance(softwareTitle());
        // The sheet is taken off after the measuring and before the checks, because a failed check
        // returns at once and would leave it on for the tests that follow.
        qApp->setStyleSheet(QString());
        // Comes first so that a font too narrow to overflow is reported as an unsuitable fixture
        // and not as a missing ellipsis.
        QVERIFY2(fullAdvance > 420, "the fixture title must not fit");
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(advance <= 420);
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        const QString admin = initialAdminPassword();
        // The null new password means that no second prompt is expected: a wrong old password
        // leads straight to the message.
        QTest::newRow("wrong old") << "nope" << QString() << "验证失败"
                                   << "原密码不正确" << false;
        // This row and the next stand on both sides of the limit: five characters are refused, six
        // are accepted.
        QTest::newRow("5 characters") << admin << "abcde"
                                      << "格式错误"
                                      << "新密码至少6位" << false;
        QTest::newRow("6 characters") << admin << "abcdef"
                                      << "修改成功"
                                      << "密码已更新，请牢记新密码。" << true;
        // The text reaches six characters only with its leading space. Trimmed it would have five
        // and be refused, so success shows that the space counts and is stored.
        QTest::newRow("spaces kept") << admin << " 12345"
                                     << "修改成功"
                                     << "密码已更新，请牢记新密码。" << true;
    }

    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        MainWindow w;
        const QString before = adminDigest();
        // Answers are used in the order they are queued: the old password, the new one if it is
        // asked for, then the closing message. They must be queued before the click, which returns
        // only when the dialogs are done.
        ModalAnswerer answerer;
        answerer.push(typeText(oldPassword));
        // Tests for null and not for empty, as null is the mark for a prompt that does not come.
        // An answer queued for it would be left over and idle() would fail.
        if (!newPassword.isNull())
            answerer.push(typeText(newPassword));
        answerer.accept();
        button(w, QStringLiteral("修改密码"))->click();
        QVERIFY(answerer.idle());
        QCOMPARE(answerer.seen.last().title, title);
        QCOMPARE(answerer.seen.last().text, text);
        if (changed)
            QVERIFY(verifyPassword(newPassword, adminDigest()));
        else
            QCOMPARE(adminDigest(), before);
        // Refused attempts leave no log entry; a successful change leaves exactly one.
        QCOMPARE(logCount(QStringLiteral("修改密码")), changed ? 1 : 0);
    }

    void passwordPromptsUseChineseButtons()
    {
        MainWindow w;
        QStringList buttons;
        ModalAnswerer answerer;
        // The correct old password is needed here, since a wrong one would end the command before
        // the second prompt opens.
        answerer.push([&buttons](QDialog *d) {
            auto *input = qobject_cast<QInputDialog *>(d);
            QVERIFY(input);
            buttons << input->okButtonText() << input->cancelButtonText();
            input->setTextValue(initialAdminPassword());
            input->accept();
        });
        answerer.push([&buttons](QDialog *d) {
            auto *input = qobject_cast<QInputDialog *>(d);
            QVERIFY(input);
            QCOMPARE(input->textEchoMode(), QLineEdit::Password);
            buttons << input->okButtonText() << input->cancelButtonText();
            // Cancelling ends the command without a further message, so two answers are enough for
            // idle() to hold.
            input->reject();
        });
        button(w, QStringLiteral("修改密码"))->click();
        QVERIFY(answerer.idle());
        const QStringList chinese{QStringLiteral("确定"), QStringLiteral("取消")};
        QCOMPARE(buttons, chinese + chinese);
    }

    void changePasswordCancelled()
    {
        MainWindow w;
        const QString before = adminDigest();
        // The first round is cancelled at the old password and the second at the new one, which
        // makes 1 + 2 = 3 dialogs. A message shown after either cancel would raise that count.
        ModalAnswerer answerer;
        answerer.reject();
        button(w, QStringLiteral("修改密码"))->click();
        answerer.push(typeText(initialAdminPassword()));
        answerer.reject();
        button(w, QStringLiteral("修改密码"))->click();
        QCOMPARE(answerer.seen.size(), 3);
        QCOMPARE(adminDigest(), before);
        QCOMPARE(logCount(QStringLiteral("修改密码")), 0);
    }

    void switchUserCancelledKeepsTheWindow()
    {
        MainWindow w;
        w.show();
        w.switchPage(1);
        QWidget *page = contentOf(w)->currentWidget();
        ModalAnswerer answerer;
        answerer.reject(); // the question
        button(w, QStringLiteral("切换用户"))->click();
        QCOMPARE(logCount(QStringLiteral("切换用户")), 0);

        answerer.accept(); // the question
        answerer.reject(); // the login dialog
        button(w, QStringLiteral("切换用户"))->click();
        // The list keeps growing over both clicks: entry 0 is the refused question, 1 the accepted
        // one and 2 the login dialog.
        QCOMPARE(answerer.seen.size(), 3);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("切换用户"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("将返回登录界面，确定继续吗？"));
        QCOMPARE(answerer.seen.at(2).title, QStringLiteral("用户登录 - Fx"));
        // The entry is written once the question is accepted and stays even though the login was
        // then cancelled.
        QCOMPARE(logCount(QStringLiteral("切换用户")), 1);
        QVERIFY(w.isVisible());
        QCOMPARE(contentOf(w)->currentWidget(), page);
        QCOMPARE(CUR_USER().value(QStringLiteral("name")).toString(), QStringLiteral("系统管理员"));
    }

    void switchUserAcceptedOpensAFreshWindow()
    {
        // Allocated without an owner because a successful switch deletes the old window itself.
        // The QPointer turns null when that happens, so the deletion can be checked without
        // touching freed memory.
        QPointer<MainWindow> old = new MainWindow;
        old->show();
        ModalAnswerer answerer;
        answerer.accept();
        answerer.push(logIn(QStringLiteral("user"), initialCashierPassword()));
        button(*old, QStringLiteral("切换用户"))->click();
        QVERIFY(answerer.idle());
        // Deferred deletes are carried out by an event loop, and none is running in the test at
        // this point, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());

        // The command opens the new window itself and hands back no pointer, so it is searched for
        // among the top-level widgets. The old one is already gone and cannot be mistaken for it.
        MainWindow *fresh = nullptr;
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *t : tops)
            if (auto *m = qobject_cast<MainWindow *>(t))
                fresh = m;
        QVERIFY(fresh);
        // Takes ownership before the remaining checks, so the window is deleted even when one of
        // them fails.
        std::unique_ptr<MainWindow> owner(fresh);
        QVERIFY(fresh->isVisible());
        QCOMPARE(fresh->findChild<QLabel *>(QStringLiteral("userChip"))->text(),
                 QStringLiteral("  收银员  [收银员]  "));
        QCOMPARE(CUR_USER().value(QStringLiteral("role")).toString(), QStringLiteral("收银员"));
        // "切换用户" is stamped with the old user, "登录系统" with the new one.
        QCOMPARE(scalar(QStringLiteral("SELECT f_user FROM sys_logs WHERE f_action='切换用户'")),
                 QStringLiteral("系统管理员"));
        QCOMPARE(scalar(QStringLiteral("SELECT f_user FROM sys_logs WHERE f_action='登录系统'")),
                 QStringLiteral("收银员"));
        // Every role sees the same navigation.
        QCOMPARE(fresh->property("reportIdx").toInt(), 7);
    }

    void quitAsksFirst()
    {
        MainWindow w;
        ModalAnswerer answerer;
        answerer.reject();
        button(w, QStringLiteral("退出"))->click();
        QCOMPARE(logCount(QStringLiteral("退出系统")), 0);
        answerer.accept();
        button(w, QStringLiteral("退出"))->click();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("退出系统"));
        QCOMPARE(answerer.seen.at(1).text, QStringLiteral("确定要退出 Fx 吗？"));
        // Two clicks give one entry, so the refused question was not logged.
        QCOMPARE(logCount(QStringLiteral("退出系统")), 1);
    }

private:
    static QStringList texts(QWidget *w)
    {
        QStringList out;
        const auto labels = w->findChildren<QLabel *>();
        for (QLabel *l : labels)
            out << l->text();
        return out;
    }

    // Held as a member because the database files must outlive init(); they stay until the next
    // init() replaces the directory.
    std::unique_ptr<QTemporaryDir> dir;
};

// The windows and dialogs are widgets and need the QApplication that this macro creates.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
