// Settings page: software title, shop information and the about tab.
#include "tests/testutil.h"
#include "ui/settings/settingspage.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>

using testutil::buttonWithText;

namespace {

// aboutCountsTheSchema depends on these entries: four modules, 3 + 2 = 5 fields and two reports.
// Module "c" has no name and an empty field list, "d" has no field list at all, so both gaps are
// covered.
const char *fixture = R"({
  "app": {"id": "st", "name": "产品名", "version": "1.2.3", "vendor": "测试厂商"},
  "modules": [
    {"id": "a", "name": "甲模块", "fields": [{"k": "x"}, {"k": "y"}, {"k": "z"}]},
    {"id": "b", "name": "乙/模块", "fields": [{"k": "x"}, {"k": "w", "t": "money"}]},
    {"id": "c", "fields": []},
    {"id": "d", "name": "丁模块"}
  ],
  "reports": [{"n": "r1", "sql": "SELECT 1"}, {"n": "r2", "sql": "SELECT 2"}]
})";

QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts;
}

// A stand-in for the main window: a title bar and the top-left title label.
struct FakeMainWindow
{
    QMainWindow window;
    // Not owned here: the label belongs to the central widget and that to the window, so it is
    // deleted together with `window`.
    QLabel *appTitle = nullptr;
    FakeMainWindow()
    {
        auto *central = new QWidget(&window);
        appTitle = new QLabel(central);
        // The page is handed only the window, so the label has to be found from there.
        appTitle->setObjectName(QStringLiteral("appTitle"));
        // longTitleIsElidedInTheLabel checks against this same 420, so change both together.
        appTitle->setFixedWidth(420);
        window.setCentralWidget(central);
    }
};

} // namespace

// The temporary directory lives as long as the test object, so the tests all open their database
// in the same place. A test must not assume an empty log; init writes the two settings the tests
// start from.
class TestSettingsTitle : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init()
    {
        testutil::useSchema(fixture);
        testutil::openDatabase(dir);
        // The title and shop tests run as a cashier, so saving these settings must not depend on
        // being an administrator.
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        // With an empty title the page falls back to the app name of the schema, 产品名.
        setCfg(QStringLiteral("software_title"), QString());
        setCfg(QStringLiteral("shop_name"), QStringLiteral("一号店"));
    }

    // The order is more than looks: aboutCountsTheSchema picks its tab by index 5.
    void sixTabsInOrder()
    {
        SettingsPage page(nullptr, nullptr);
        auto *tabs = page.findChild<QTabWidget *>();
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions.append(tabs->tabText(i));
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("门店信息"), QStringLiteral("软件标题"), QStringLiteral("用户与权限"),
                              QStringLiteral("操作日志"), QStringLiteral("数据维护"), QStringLiteral("关于软件")}));
    }

    void titleLengthAndTrimming()
    {
        testutil::ModalAnswerer answerer;
        FakeMainWindow main;
        SettingsPage page(&main.window, nullptr);
        auto *edit = page.findChild<QLineEdit *>(QStringLiteral("titleEdit"));
        QCOMPARE(edit->text(), QStringLiteral("产品名"));

        // a to x is 24 letters. The y typed as the 25th must be dropped by the field itself,
        // before saveTitle sees it.
        const QString twentyFour = QStringLiteral("abcdefghijklmnopqrstuvwx");
        edit->clear();
        QTest::keyClicks(edit, twentyFour + QStringLiteral("y"));
        QCOMPARE(edit->text(), twentyFour);
        // Answers are queued before the click, because click() runs the handler at once and a
        // modal dialog would block it until somebody closes it.
        answerer.accept();
        buttonWithText(&page, QStringLiteral("保存标题"))->click();
        QCOMPARE(cfg(QStringLiteral("software_title")), twentyFour);
        QCOMPARE(answerer.seen.last().title, QStringLiteral("已保存"));

        // Two blanks in front and one behind are cut off before saving, so the setting, the window
        // title, the label and the log detail all carry the three characters alone. Only the
        // window title adds the shop name.
        edit->setText(QStringLiteral("  新标题 "));
        answerer.accept();
        buttonWithText(&page, QStringLiteral("保存标题"))->click();
        QCOMPARE(cfg(QStringLiteral("software_title")), QStringLiteral("新标题"));
        QCOMPARE(main.window.windowTitle(), QStringLiteral("新标题  —  一号店"));
        QCOMPARE(main.appTitle->text(), QStringLiteral("新标题"));
        QCOMPARE(countSql(QStringLiteral(
                     "SELECT COUNT(*) FROM sys_logs WHERE f_action='修改软件标题' AND f_detail='新标题'")),
                 1);

        // Refusals leave the stored title alone.
        edit->setText(QStringLiteral("   "));
        answerer.accept();
        buttonWithText(&page, QStringLiteral("保存标题"))->click();
        QCOMPARE(answerer.seen.last().title, QStringLiteral("格式错误"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("软件标题不能为空，请输入名称。"));
        answerer.accept();
        // The field cannot hold 25 characters, so saveTitle is called directly to reach its own
        // length check.
        page.saveTitle(QString(25, QChar(0x540D)));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("软件标题建议不超过 24 个字，请精简后重试。"));
        QCOMPARE(cfg(QStringLiteral("software_title")), QStringLiteral("新标题"));
        // An answer left in the queue would mean that an expected dialog did not appear.
        QVERIFY(answerer.idle());
    }

    void restoreDefault()
    {
        testutil::ModalAnswerer answerer;
        FakeMainWindow main;
        // Without a shop name the window title keeps its separator and ends in blanks, as compared
        // below.
        setCfg(QStringLiteral("shop_name"), QString());
        SettingsPage page(&main.window, nullptr);
        page.saveTitle(QStringLiteral("临时标题"));
        auto *edit = page.findChild<QLineEdit *>(QStringLiteral("titleEdit"));

        answerer.reject();
        buttonWithText(&page, QStringLiteral("恢复默认"))->click();
        QCOMPARE(cfg(QStringLiteral("software_title")), QStringLiteral("临时标题"));

        // Two dialogs follow: the question whether to restore, then the notice that it was done.
        answerer.accept();
        answerer.accept();
        buttonWithText(&page, QStringLiteral("恢复默认"))->click();
        // The fallback "absent" would come back if the key were gone. Getting an empty string
        // shows that the setting is still stored, with an empty value.
        QCOMPARE(cfg(QStringLiteral("software_title"), QStringLiteral("absent")), QString());
        QCOMPARE(edit->text(), QStringLiteral("产品名"));
        QCOMPARE(main.window.windowTitle(), QStringLiteral("产品名  —  "));
        QCOMPARE(main.appTitle->text(), QStringLiteral("产品名"));
        QCOMPARE(answerer.seen.last().title, QStringLiteral("已恢复"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("软件标题已恢复为默认名称「产品名」。"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='恢复默认软件标题'")), 1);
    }

    void longTitleIsElidedInTheLabel()
    {
        FakeMainWindow main;
        // The font is enlarged so that the title cannot fit: at 96 dpi 20 points are about 27
        // pixels, so 24 full-width characters need some 640 of the 420 available.
        QFont big = main.appTitle->font();
        big.setPointSize(20);
        big.setBold(true);
        main.appTitle->setFont(big);
        SettingsPage page(&main.window, nullptr);
        // Written straight to the setting and followed by applyTitle(), so just the display is
        // tested. U+2026 at the end is the ellipsis.
        setCfg(QStringLiteral("software_title"), QString(24, QChar(0x9F98)));
        page.applyTitle();
        QVERIFY(main.appTitle->text().endsWith(QChar(0x2026)));
        QVERIFY(main.appTitle->fontMetrics().horizontalAdvance(main.appTitle->text()) <= 420);
    }

    void shopValuesSavedAsTyped_data()
    {
        QTest::addColumn<QStringList>("values");
        // Each value is a trap: outer blanks must survive, an apostrophe ends an unquoted SQL
        // literal, and %1 would be replaced if the text went through QString::arg.
        QTest::newRow("typed") << QStringList{QStringLiteral(" 二号店 "), QStringLiteral("010-1"),
                                              QStringLiteral("路'1号"), QStringLiteral("%1 谢谢")};
        QTest::newRow("empty") << QStringList{QString(), QString(), QString(), QString()};
    }
    void shopValuesSavedAsTyped()
    {
        QFETCH(QStringList, values);
        testutil::ModalAnswerer answerer;
        SettingsPage page(nullptr, nullptr);
        const QStringList keys{QStringLiteral("shop_name"), QStringLiteral("shop_tel"), QStringLiteral("shop_addr"),
                               QStringLiteral("receipt_footer")};
        // init runs before each data row, so the shop name is 一号店 again even after the "typed" row
        // saved another.
        QCOMPARE(page.findChild<QLineEdit *>(keys.at(0))->text(), QStringLiteral("一号店"));
        for (int i = 0; i < keys.size(); ++i)
            page.findChild<QLineEdit *>(keys.at(i))->setText(values.at(i));
        answerer.accept();
        buttonWithText(&page, QStringLiteral("保存设置"))->click();
        // As in restoreDefault, the fallback tells a stored empty value from a missing key, which
        // matters for the "empty" row.
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(cfg(keys.at(i), QStringLiteral("absent")), values.at(i));
        QCOMPARE(answerer.seen.last().title, QStringLiteral("已保存"));
        QCOMPARE(answerer.seen.last().text, QStringLiteral("门店信息已保存，打印与小票将使用新信息。"));
        QCOMPARE(
            countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='修改门店设置' AND f_detail=''")), 1);
        // The next data row uses the same directory and also expects exactly one entry.
        execSql(QStringLiteral("DELETE FROM sys_logs"));
    }

    void aboutCountsTheSchema()
    {
        setCfg(QStringLiteral("software_title"), QStringLiteral("自定义标题"));
        SettingsPage page(nullptr, nullptr);
        // Index 5 is 关于软件, the last of the six tabs.
        QWidget *about = page.findChild<QTabWidget *>()->widget(5);
        const QStringList texts = labelTexts(about);
        QVERIFY(texts.contains(QStringLiteral("自定义标题")));
        QVERIFY(texts.contains(QStringLiteral("◆  版本：v1.2.3   发布：专业版")));
        // Modules "c" and "d" add no fields but still count as modules. In the list of names
        // below, the unnamed "c" leaves a blank between two separators.
        QVERIFY(texts.contains(QStringLiteral("◆  功能：业务模块 4 个，业务字段 5 项，统计报表 2 张")));
        QVERIFY(texts.contains(QStringLiteral("甲模块 · 乙/模块 ·  · 丁模块")));
        QCOMPARE(texts.last(), QStringLiteral("© 测试厂商"));
    }
};

QTEST_MAIN(TestSettingsTitle)
#include "test_settings_title.moc"
