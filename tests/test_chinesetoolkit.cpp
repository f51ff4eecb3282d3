// Chinese whatever the machine's locale: the calendar pop-up names months and days in Chinese, Qt's own file,
// print, colour and font dialogs speak Chinese, numbers follow zh_CN; the header clock and the home greeting
// keep their English day names.
#include "tests/testutil.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/startup.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDateEdit>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Collects the window title and the texts of all buttons and labels at any depth, hidden ones
// included. The separator keeps a searched word from matching across two neighbouring widgets.
QString shownTexts(QWidget *root)
{
    QStringList texts{root->windowTitle()};
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        texts.append(b->text());
    for (QLabel *l : root->findChildren<QLabel *>())
        texts.append(l->text());
    return texts.join(QLatin1Char('|'));
}

} // namespace

// The toolkit is installed once for the whole run, while the database and the login are renewed
// around each test. The calendar and dialog tests look for Chinese words in Qt's own widgets; the
// last test builds the program's windows and expects English day names there.
class TestChineseToolkit : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    // The default locale is made English first, so a later zh_CN can only come from
    // installChineseToolkit and not from the machine. If Qt's own Chinese translation file is
    // absent, the skip here passes over every test in the class.
    void initTestCase()
    {
        // The machine speaks English; the program does not.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installChineseToolkit(*qApp);
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("qt6-translations-l10n not installed");
    }

    void init()
    {
        // Replacing the pointer deletes the previous test's directory, whose database cleanup has
        // already closed. The new directory must exist before the database is opened in it, and
        // the login comes after that.
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    void cleanup() { testutil::closeDatabase(); }

    void calendarPopupSpeaksChinese()
    {
        QDateEdit edit(QDate(2024, 5, 6));
        edit.setCalendarPopup(true);
        edit.show();
        // Qt returns a calendar here only because the pop-up was switched on above; otherwise the
        // pointer is null.
        QCalendarWidget *calendar = edit.calendarWidget();
        QVERIFY(calendar);
        calendar->show();
        // This object name and the view's below are Qt's internal ones, so a Qt that renames them
        // fails at the null checks and not at the texts.
        auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("五月"));
        auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        QStringList days;
        // Row 0 of the calendar's model holds the day names, not dates.
        for (int c = 0; c < view->model()->columnCount(); ++c)
            days.append(view->model()->data(view->model()->index(0, c)).toString());
        QVERIFY2(days.contains(QStringLiteral("周一")) && days.contains(QStringLiteral("周日")),
                 qPrintable(days.join(QLatin1Char(' '))));
        // US English would format this number the same way, so the locale name on the next line is
        // what tells the two apart.
        QCOMPARE(QLocale().toString(1234567.5, 'f', 2), QStringLiteral("1,234,567.50"));
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    }

    // The first column picks the branch that builds the dialog, the second is a word its texts
    // must contain.
    void toolkitDialogsSpeakChinese_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("word");
        QTest::newRow("file chooser") << QStringLiteral("file") << QStringLiteral("取消");
        QTest::newRow("colour") << QStringLiteral("colour") << QStringLiteral("自定义颜色");
        QTest::newRow("font") << QStringLiteral("font") << QStringLiteral("字体");
        QTest::newRow("print") << QStringLiteral("print") << QStringLiteral("打印");
    }

    void toolkitDialogsSpeakChinese()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, word);
        // Declared before the dialog pointer so that it is destroyed after it: the print dialog
        // keeps a pointer to this printer.
        QPrinter printer;
        std::unique_ptr<QDialog> shown;
        if (dialog == QLatin1String("file")) {
            auto *files = new QFileDialog(nullptr, QStringLiteral("导出数据"), dir->path());
            // A native dialog is drawn by the platform and has no Qt child widgets for shownTexts
            // to read.
            files->setOption(QFileDialog::DontUseNativeDialog);
            shown.reset(files);
        } else if (dialog == QLatin1String("colour")) {
            auto *colours = new QColorDialog;
            colours->setOption(QColorDialog::DontUseNativeDialog);
            shown.reset(colours);
        } else if (dialog == QLatin1String("font")) {
            auto *fonts = new QFontDialog;
            fonts->setOption(QFontDialog::DontUseNativeDialog);
            shown.reset(fonts);
        } else {
            shown.reset(new QPrintDialog(&printer));
        }
        testutil::ModalAnswerer answerer;
        QString texts;
        // Queued before exec(), which blocks until the dialog closes. The texts are copied while
        // the dialog is open, and reject() then lets exec() return.
        answerer.push([&texts](QDialog *d) {
            texts = shownTexts(d);
            d->reject();
        });
        shown->exec();
        QVERIFY(answerer.idle());
        QVERIFY2(texts.contains(word), qPrintable(texts));
        // Catches a half-translated dialog, where the expected word is there but a standard button
        // stayed English.
        QVERIFY2(!texts.contains(QStringLiteral("Cancel")), qPrintable(texts));
    }

    void clockAndGreetingKeepEnglishDays()
    {
        MainWindow window;
        const QString clock = window.findChild<QLabel *>(QStringLiteral("clock"))->text();
        // The clock text must end in two spaces and a three-letter English day, whichever day the
        // test runs on.
        QVERIFY2(QRegularExpression(QStringLiteral("  (Mon|Tue|Wed|Thu|Fri|Sat|Sun)$")).match(clock).hasMatch(),
                 qPrintable(clock));
        Dashboard home;
        QString greeting;
        // More than one label may bear this name, so all their texts are joined and the greeting
        // is searched for among them.
        for (QLabel *label : home.findChildren<QLabel *>(QStringLiteral("pageDesc")))
            greeting += label->text() + QLatin1Char('\n');
        // Expects the Chinese date's closing 日 directly followed by the full English day name, as
        // in "日 Monday · ".
        QVERIFY2(QRegularExpression(QStringLiteral("日 (Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday) · "))
                     .match(greeting)
                     .hasMatch(),
                 qPrintable(greeting));
    }
};

QTEST_MAIN(TestChineseToolkit)
#include "test_chinesetoolkit.moc"
