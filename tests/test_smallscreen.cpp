// A 1024 x 600 screen: the record form fits the screen with its buttons in reach, and the overview grows
// downwards instead of sideways.
#include "engine/base/fonts.h"
#include "engine/datafile/demodata.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "tests/testutil.h"
#include "ui/modules/formdialog.h"
#include "ui/shell/dashboard.h"
#include "ui/widgets/appstyle.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>

namespace {

QRect rectIn(const QWidget *child, const QWidget *ancestor)
{
    return QRect(child->mapTo(ancestor, QPoint(0, 0)), child->size());
}

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup() { testutil::closeDatabase(); }

    void screenIsSmall() { QCOMPARE(area().size(), QSize(1024, 600)); }

    void recordFormFitsWithItsButtons_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("orders") << QStringLiteral("orders");
        QTest::newRow("members") << QStringLiteral("customers");
    }
    void recordFormFitsWithItsButtons()
    {
        QFETCH(QString, module);
        const QJsonObject found = findModule(module);
        QVERIFY(!found.isEmpty());
        FormDialog form(found, 0, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Room is left for a title bar above the dialog.
        QVERIFY2(form.height() + 40 <= area().height(), qPrintable(QString::number(form.height())));
        QVERIFY(form.width() <= area().width());
        QVERIFY(area().contains(form.geometry()));
        for (const QString &caption : {QStringLiteral("取消"), QStringLiteral("保  存")}) {
            QPushButton *button = testutil::buttonWithText(&form, caption);
            QVERIFY(button && button->isVisible());
            QVERIFY(form.rect().contains(rectIn(button, &form)));
        }
        // The fields scroll inside the form.
        QVERIFY(form.findChild<QScrollArea *>());
    }

    void overviewDoesNotScrollSideways_data()
    {
        QTest::addColumn<int>("width");
        // The page beside the 216 wide navigation, maximised and at the window's least width on this screen.
        QTest::newRow("maximised") << 1024 - 216;
        QTest::newRow("least window") << 1024 - 16 - 216;
    }
    void overviewDoesNotScrollSideways()
    {
        QFETCH(int, width);
        // The shop's demonstration data: room tiles, lists of what is due and recent entries.
        seedDemoData();
        Dashboard page;
        page.resize(width, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *scroll = page.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir screens;
    QFile config(screens.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    // The platform splits its options at colons, as in a drive letter: the file is named from its folder.
    const QString started = QDir::currentPath();
    QDir::setCurrent(screens.path());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    QApplication app(argc, argv);
    QDir::setCurrent(started);
    // The program's own look: its style, fonts and style sheet decide how wide things are.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 10));
    setupFonts();
    testutil::useShippedSchema();
    app.setStyleSheet(appStyle());
    TestSmallScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_smallscreen.moc"
