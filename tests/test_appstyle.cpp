// The theme shades and the application style sheet built from the template.
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "ui/widgets/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

// Checks how a theme colour becomes an application style sheet and then pixels. The first tests
// set the global THEME() and search the text that appStyle() returns, or the template it is built
// from. The later ones apply that sheet to real widgets, grab them as images and compare single
// pixels. THEME() and the application's style sheet are shared by the whole process, so cleanup()
// puts both back after each test.
class TestAppStyle : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Both settings outlive a test function. Left alone, the purple or the broken colour of
        // one test would still be there for the next.
        qApp->setStyleSheet(QString());
        THEME() = QStringLiteral("#1E6F5C");
    }

    void shades_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::newRow("default green") << "#1E6F5C"
                                       << "#258a72"
                                       << "#185849";
        QTest::newRow("green lower case") << "#1e6f5c"
                                          << "#258a72"
                                          << "#185849";
        // The blue part, ED or 237, is close to the top of the range, so the light shade ends at
        // the limit FF, while the default green has room to rise from 6F (111) to 8a (138).
        QTest::newRow("shipped purple") << "#7C3AED"
                                        << "#9e65ff"
                                        << "#622ebc";
        QTest::newRow("purple lower case") << "#7c3aed"
                                           << "#9e65ff"
                                           << "#622ebc";
    }
    void shades()
    {
        QFETCH(QString, theme);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        THEME() = theme;
        // The shades come back in lower-case hex however the theme was typed, so both spellings of
        // a colour expect the same two strings.
        QCOMPARE(themeLight(), light);
        QCOMPARE(themeDark(), dark);

        const QString sheet = appStyle();
        // The closing percent sign is left out on purpose of the search: this one prefix finds a
        // leftover %THEME%, %THEME_L% or %THEME_D%.
        QVERIFY(!sheet.contains(QStringLiteral("%THEME")));
        QVERIFY2(sheet.contains(QStringLiteral("selection-background-color: ") + theme), "theme inserted as written");
        QVERIFY(sheet.contains(QStringLiteral("stop:0 ") + dark));
        QVERIFY(sheet.contains(QStringLiteral("stop:1 ") + light));
        // Only rows with lower-case letters can prove this. For #1e6f5c the sheet must not hold
        // #1E6F5C, while for #1E6F5C both spellings are the same string and the check would
        // contradict the one above.
        if (theme != theme.toUpper())
            QVERIFY2(!sheet.contains(theme.toUpper()), "a lower-case theme stays lower case");
    }

    void brokenThemeIsInsertedUnchanged()
    {
        THEME() = QStringLiteral("not-a-colour");
        // A text that is no colour has no shades of its own, so they are taken from the default
        // green. The theme itself gets no such fallback and reaches the sheet as typed.
        QCOMPARE(themeLight(), lightOf(QStringLiteral("#1E6F5C")));
        QCOMPARE(themeDark(), darkOf(QStringLiteral("#1E6F5C")));
        const QString sheet = appStyle();
        QVERIFY(sheet.contains(QStringLiteral("color: not-a-colour")));
        QVERIFY(!sheet.contains(QStringLiteral("%THEME")));
    }

    void templateAddressesEveryLook()
    {
        const QString templ = QString::fromUtf8(styleTemplate());
        for (const char *placeholder : {"%THEME%", "%THEME_L%", "%THEME_D%"})
            QVERIFY2(templ.contains(QLatin1String(placeholder)), placeholder);
        const char *names[] = {
            "topbar",    "logo",     "appTitle", "shopName", "clock",       "userChip",  "sidebar",    "brandArea",
            "brandText", "brandSub", "nav",      "content",  "card",        "cardTitle", "cardSub",    "pageTitle",
            "pageDesc",  "primary",  "danger",   "ghost",    "flat",        "niceCard",  "niceHead",   "niceTitle",
            "niceClose", "niceText", "niceIcon", "quickBar", "quickLabel",  "quickNum",  "legendChip", "statRow",
            "badge",     "hint",     "bigNum",   "kpiLabel", "sectionTitle"};
        for (const char *name : names) {
            // The word boundary keeps a short name from being satisfied by a longer one: #card
            // does not match inside #cardTitle, so card needs a selector of its own.
            const QRegularExpression selector(QStringLiteral("#%1\\b").arg(QLatin1String(name)));
            QVERIFY2(templ.contains(selector), name);
        }
        // The compiled-in template is the committed file.
        QFile committed(QStringLiteral(SOURCE_DIR "/resources/style.qss"));
        // Opened without the Text flag, so the comparison is byte for byte and a changed line
        // ending counts as a difference.
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QCOMPARE(committed.readAll(), styleTemplate());
    }

    void arrowImagesExist()
    {
        const QString sheet = appStyle();
        const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
        auto it = url.globalMatch(sheet);
        int found = 0;
        while (it.hasNext()) {
            const QString file = it.next().captured(1);
            // QImage is null when the file is missing or cannot be decoded, so this proves a
            // loadable picture and not just a path.
            QVERIFY2(!QImage(file).isNull(), qPrintable(file));
            ++found;
        }
        // Without the count the loop would pass on a sheet with no url() at all. It counts uses,
        // so one picture used twice counts as two.
        QCOMPARE(found, 2);
    }

    // What the user sees: the selected navigation entry is the theme colour.
    void selectedNavItemShowsTheTheme()
    {
        THEME() = QStringLiteral("#1E6F5C");
        qApp->setStyleSheet(appStyle());
        QTreeWidget nav;
        // The sheet finds widgets by object name; without it the tree would not get the navigation
        // look.
        nav.setObjectName(QStringLiteral("nav"));
        nav.setHeaderHidden(true);
        nav.setRootIsDecorated(false);
        nav.resize(216, 200);
        for (const QString &text : {QStringLiteral("工作台概览"), QStringLiteral("服务收银单")})
            nav.addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
        nav.setCurrentItem(nav.topLevelItem(1));
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        const QRect row = nav.visualItemRect(nav.topLevelItem(1));
        // visualItemRect() answers in viewport coordinates, so the viewport is grabbed and not the
        // tree around it.
        const QImage shot = nav.viewport()->grab().toImage();
        // Sampled near the right end of the row, away from the short text that starts at the left.
        QCOMPARE(shot.pixelColor(row.right() - 4, row.center().y()), QColor(QStringLiteral("#1E6F5C")));
        const QRect other = nav.visualItemRect(nav.topLevelItem(0));
        const QColor unselected = shot.pixelColor(other.right() - 4, other.center().y());
        QVERIFY2(unselected == QColor(QStringLiteral("#18263D")) || unselected == QColor(QStringLiteral("#243A5C")),
                 qPrintable(unselected.name()));
    }

    void primaryButtonRunsDarkToLight()
    {
        THEME() = QStringLiteral("#1E6F5C");
        qApp->setStyleSheet(appStyle());
        QPushButton button(QStringLiteral("保  存"));
        button.setObjectName(QStringLiteral("primary"));
        button.resize(200, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QImage shot = button.grab().toImage();
        // Height 8 of 40 lies above the centred caption, so the samples at x 10 and 190 hit the
        // gradient and not a letter.
        const QColor left = shot.pixelColor(10, 8);
        const QColor right = shot.pixelColor(shot.width() - 10, 8);
        QVERIFY2(left.lightness() < right.lightness(), "runs from dark to light");
        QVERIFY2(left.green() > left.red() && right.green() > right.red(), "both ends green");
        // The dark shade of this theme is #185849 with green 88, so 73 to 103 passes. The plain
        // theme colour, green 111, would not.
        QVERIFY(qAbs(left.green() - QColor(themeDark()).green()) < 16);
    }

    // Only the window's own sidebar is navy: the file dialog's place list carries the same object name.
    void sidebarColourStaysInTheMainWindow()
    {
        qApp->setStyleSheet(appStyle());
        QWidget sidebar;
        sidebar.setObjectName(QStringLiteral("sidebar"));
        // Makes a bare QWidget paint the background that the style sheet gives it.
        sidebar.setAttribute(Qt::WA_StyledBackground);
        sidebar.resize(100, 60);
        QListView places;
        places.setObjectName(QStringLiteral("sidebar"));
        places.resize(100, 60);
        QCOMPARE(sidebar.grab().toImage().pixelColor(50, 30), QColor(QStringLiteral("#18263D")));
        // The navy #18263D has a lightness of about 42, so a list caught by the sidebar rule would
        // fall far below 200.
        QVERIFY(places.viewport()->grab().toImage().pixelColor(50, 30).lightness() > 200);
    }
};

// Creates a QApplication, which the widgets and the application-wide style sheet need.
QTEST_MAIN(TestAppStyle)
#include "test_appstyle.moc"
