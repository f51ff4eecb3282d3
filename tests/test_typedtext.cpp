// Typed text: control characters never reach a single-line input, and labels show what users typed as text.
#include "tests/modulefixture.h"

#include "engine/base/config.h"
#include "ui/accounts/logindialog.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/modules/formdialog.h"
#include "ui/settings/adduserdialog.h"
#include "ui/settings/settingspage.h"
#include "ui/shell/mainwindow.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/passwordprompt.h"
#include "ui/widgets/typedtext.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

using namespace fixture;

namespace {

// One field for each kind of input, all of which put a line edit on the form. formInputs() expects
// exactly six edits, so a field added here changes that number too.
QJsonObject inputsModule()
{
    static const char text[] = R"json({"id": "inputs", "name": "输入类型",
     "fields": [
      {"k": "name", "n": "名称"},
      {"k": "pwd", "n": "口令", "t": "password"},
      {"k": "price", "n": "单价", "t": "money"},
      {"k": "count", "n": "数量", "t": "num"},
      {"k": "pic", "n": "照片", "t": "image"},
      {"k": "free", "n": "自由选择", "t": "select", "opts": ["x"], "editable": 1}
     ]})json";
    return QJsonDocument::fromJson(text).object();
}

// The 65 control characters: U+0000 to U+001F, then U+007F to U+009F.
QList<QChar> controlCharacters()
{
    QList<QChar> all;
    for (char16_t c = 0; c < 0x20; ++c)
        all.append(QChar(c));
    for (char16_t c = 0x7F; c <= 0x9F; ++c)
        all.append(QChar(c));
    return all;
}

// Names an edit for a failure message. An edit without an object name, such as one inside a
// compound widget, takes the name of its nearest named parent; the window's class follows, as in
// edit_name@FormDialog.
QString describe(QLineEdit *edit)
{
    QString name = edit->objectName();
    for (QWidget *w = edit->parentWidget(); name.isEmpty() && w; w = w->parentWidget())
        name = w->objectName();
    return name + QLatin1Char('@') + QString::fromLatin1(edit->window()->metaObject()->className());
}

// Puts "1", c, "2" into the edit in the three ways text arrives from outside: the context menu's paste,
// the paste key and an input method's commit. Each time only "12" may arrive.
void enterEveryControlCharacter(QLineEdit *edit, QStringList *failures)
{
    // The paste key and the input method act on the edit that has the focus, so it is focused
    // before the first character.
    edit->setFocus();
    for (const QChar c : controlCharacters()) {
        // Digits stand on both sides so that the money and number inputs accept the cleaned text
        // too. QString keeps its length separately, so a NUL in the middle doesn't cut the text
        // short.
        const QString dirty = QStringLiteral("1") + c + QStringLiteral("2");
        const QString code = QString::number(c.unicode(), 16);
        edit->clear();
        QGuiApplication::clipboard()->setText(dirty);
        // Calls the slot directly, without any key event.
        edit->paste();
        if (edit->text() != QStringLiteral("12"))
            failures->append(describe(edit) + QStringLiteral(" paste U+") + code);
        edit->clear();
        // Here the paste starts from a key press, so a filter that only watched one of the two
        // routes would be caught.
        QTest::keySequence(edit, QKeySequence::Paste);
        if (edit->text() != QStringLiteral("12"))
            failures->append(describe(edit) + QStringLiteral(" paste key U+") + code);
        edit->clear();
        // A commit comes as an event of its own and never touches the clipboard.
        QInputMethodEvent commit;
        commit.setCommitString(dirty);
        QApplication::sendEvent(edit, &commit);
        if (edit->text() != QStringLiteral("12"))
            failures->append(describe(edit) + QStringLiteral(" input method U+") + code);
    }
    edit->clear();
}

// Every shown, writable line edit below root.
int enterIntoVisibleEdits(QWidget *root, QStringList *failures)
{
    // The number of edits tried goes back to the caller, which checks it: with no edit found the
    // failure list would stay empty and the test would pass without trying anything.
    int tried = 0;
    const QList<QLineEdit *> edits = root->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // isVisible() is also false when a parent is hidden, so edits on a tab that isn't current
        // are skipped here.
        if (!edit->isVisible() || edit->isReadOnly() || !edit->isEnabled())
            continue;
        enterEveryControlCharacter(edit, failures);
        ++tried;
    }
    return tried;
}

// Replaces the whole content by way of the clipboard, so the text passes through the same cleaning
// as a user's paste.
void paste(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QGuiApplication::clipboard()->setText(text);
    edit->paste();
}

} // namespace

// Each slot builds real pages or dialogs and works on the line edits inside them. Failures are
// gathered in a list and shown together, so one run names every edit and character that let
// something through.
class TestTypedText : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    // The filter sits on the application object and is installed once, before the first widget is
    // built, so it covers the inputs of all slots.
    void initTestCase() { installTypedTextFilter(*qApp); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QJsonObject schema = QJsonDocument::fromJson(schemaJson()).object();
        // value() and toArray() return copies, so the enlarged array has to be put back into the
        // schema before it is used.
        QJsonArray all = schema.value(QStringLiteral("modules")).toArray();
        all.append(inputsModule());
        schema.insert(QStringLiteral("modules"), all);
        testutil::useSchema(QJsonDocument(schema).toJson());
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    // The database is closed here, while its folder still exists; the next init() then replaces
    // the folder.
    void cleanup() { testutil::closeDatabase(); }

    void formInputs()
    {
        FormDialog form(inputsModule(), 0, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList failures;
        // One edit for each field of inputsModule(): a lower number means that an input was hidden
        // or read-only and so went untested.
        QCOMPARE(enterIntoVisibleEdits(&form, &failures), 6);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void pageSearchBox()
    {
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QStringList failures;
        // The page may show other inputs as well, so only a minimum is asked for.
        QVERIFY(enterIntoVisibleEdits(&page, &failures) >= 1);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void settingsTabs()
    {
        QMainWindow window;
        // A bare window with a label named appTitle takes the place of the program's main window
        // for the settings page.
        auto *appTitle = new QLabel(&window);
        appTitle->setObjectName(QStringLiteral("appTitle"));
        SettingsPage page(&window, nullptr);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *tabs = page.findChild<QTabWidget *>();
        QStringList failures;
        int tried = 0;
        // Only the current tab's edits are visible, so each tab is brought to the front before its
        // inputs are tried.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            tried += enterIntoVisibleEdits(tabs->currentWidget(), &failures);
        }
        QVERIFY(tried >= 4);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void dialogs()
    {
        // The list is shared by all the blocks below. Each dialog lives in its own block and is
        // gone before the next one opens.
        QStringList failures;
        {
            AddUserDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(enterIntoVisibleEdits(&dialog, &failures), 4);
        }
        {
            LoginDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(enterIntoVisibleEdits(&dialog, &failures), 2);
        }
        {
            const QJsonObject action =
                QJsonDocument::fromJson(R"({"n": "演示", "params": [{"k": "note", "n": "备注", "t": "text"},
                                        {"k": "amt", "n": "金额", "t": "money"}]})")
                    .object();
            ActionParamDialog dialog(action, nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(enterIntoVisibleEdits(&dialog, &failures), 2);
        }
        {
            // The toolkit's own input dialog, as the password prompt runs it.
            testutil::ModalAnswerer answerer;
            // Set from inside the prompt, which is open only while askPassword() runs. It stays 0
            // if the answer never ran, and the check further down then fails.
            int tried = 0;
            answerer.push([&](QDialog *prompt) {
                tried = enterIntoVisibleEdits(prompt, &failures);
                // The round above leaves the edit empty. A last paste with a NUL inside gives the
                // prompt something to return, so the cleaned text can be checked in the caller's
                // hands too.
                for (QLineEdit *edit : prompt->findChildren<QLineEdit *>()) {
                    if (edit->isVisible())
                        paste(edit, QStringLiteral("pass") + QChar(0) + QStringLiteral("word"));
                }
                prompt->accept();
            });
            bool ok = false;
            // Blocks until the queued answer accepts the prompt, which is why the answer is pushed
            // first.
            const QString typed = askPassword(nullptr, QStringLiteral("验证"), QStringLiteral("密码"), &ok);
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
            QCOMPARE(tried, 1);
            QCOMPARE(typed, QStringLiteral("password"));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The cursor stays where the pasted text ended, less what was dropped.
    void cursorAfterTheCleanedPaste()
    {
        FormDialog form(inputsModule(), 0, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit *name = form.findChild<QLineEdit *>(QStringLiteral("edit_name"));
        name->setText(QStringLiteral("ab"));
        name->setCursorPosition(1);
        // Six characters are pasted at position 1 of "ab" and four of them are dropped. "12"
        // remains, giving a12b, and the cursor stands at 1 + 2 = 3 rather than at the end of the
        // text.
        QGuiApplication::clipboard()->setText(QStringLiteral("\n1\t2\r\n"));
        name->paste();
        QCOMPARE(name->text(), QStringLiteral("a12b"));
        QCOMPARE(name->cursorPosition(), 3);
    }

    // A title pasted with a NUL in it is stored and logged without it, and the message says so truly.
    void titleWithANulIsSavedWithoutIt()
    {
        QMainWindow window;
        auto *appTitle = new QLabel(&window);
        appTitle->setObjectName(QStringLiteral("appTitle"));
        SettingsPage page(&window, nullptr);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *titleEdit = page.findChild<QLineEdit *>(QStringLiteral("titleEdit"));
        titleEdit->setFocus();
        paste(titleEdit, QStringLiteral("新") + QChar(0) + QStringLiteral("标题"));
        testutil::WarningCatcher warnings;
        testutil::ModalAnswerer answerer;
        // Saving ends in a message box that would wait for a user, so its answer is queued before
        // the click.
        answerer.accept();
        testutil::buttonWithText(&page, QStringLiteral("保存标题"))->click();
        // value(0) gives an empty entry when no dialog came up, so the comparison fails in the
        // normal way instead of reading past the end of the list.
        QCOMPARE(answerer.seen.value(0).title, QStringLiteral("已保存"));
        QCOMPARE(cfg(QStringLiteral("software_title")), QStringLiteral("新标题"));
        // The log line must hold the cleaned title as well, and there must be exactly one.
        QCOMPARE(logCount(QStringLiteral("修改软件标题"), QStringLiteral("新标题")), 1);
        QCOMPARE(warnings.sqlErrors(), 0);
    }

    void searchWithANulFindsWithoutIt()
    {
        insertOrders(3);
        ModulePage page(moduleById(QStringLiteral("orders")), nullptr);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *search = page.findChild<QLineEdit *>(QStringLiteral("searchBox"));
        search->setFocus();
        testutil::WarningCatcher warnings;
        paste(search, QStringLiteral("客户") + QChar(0) + QStringLiteral("2"));
        // Pasting only fills the box; Return starts the search.
        QTest::keyClick(search, Qt::Key_Return);
        // One of the three orders matches 客户2, so the NUL neither emptied the result nor widened
        // it.
        QCOMPARE(badgeText(&page), QStringLiteral("共 1 条记录"));
        QCOMPARE(warnings.sqlErrors(), 0);
    }

    // Markup typed into the title, the shop name or a user's name is shown as typed.
    void labelsShowTypedTextAsText()
    {
        const QString markup = QStringLiteral("<b>粗体</b><img src=x>");
        // The markup is stored and the user logged in before the window is built, so its labels
        // get these texts from the start.
        setCfg(QStringLiteral("software_title"), markup);
        setCfg(QStringLiteral("shop_name"), QStringLiteral("<i>店</i>"));
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("<u>管理员</u>"), QStringLiteral("管理员"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList richLabels;
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        int shown = 0;
        for (const QLabel *label : labels) {
            // Only labels that carry some of the typed markup matter here; fixed texts may use
            // whatever format they like.
            if (!label->text().contains(QLatin1Char('<')))
                continue;
            ++shown;
            // text() returns the source string whether or not it is drawn as markup, so only the
            // format tells. The default, AutoText, would render this text as rich text and counts
            // as a failure.
            if (label->textFormat() != Qt::PlainText)
                richLabels.append(label->objectName() + QLatin1Char('=') + label->text());
        }
        // The top bar's title and shop name, the user chip, the status bar and the overview's greeting.
        QVERIFY2(shown >= 5, qPrintable(QString::number(shown)));
        QVERIFY2(richLabels.isEmpty(), qPrintable(richLabels.join(QLatin1Char('\n'))));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("appTitle"))->text(), markup);

        SettingsPage settings(&window, nullptr);
        auto *tabs = settings.findChild<QTabWidget *>();
        // The last tab is the one that repeats the title; a tab added after it would make this
        // check look in the wrong place.
        tabs->setCurrentIndex(tabs->count() - 1);
        // Remembers that the title was found at all, since the loop alone would pass on a tab
        // without it.
        bool aboutTitle = false;
        for (const QLabel *label : tabs->currentWidget()->findChildren<QLabel *>()) {
            if (label->text() == markup) {
                aboutTitle = true;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(aboutTitle);

        NiceDialog message(NiceDialog::Info, markup, QStringLiteral("<h1>大</h1>"), nullptr);
        QCOMPARE(message.findChild<QLabel *>(QStringLiteral("niceText"))->textFormat(), Qt::PlainText);
        QCOMPARE(message.findChild<QLabel *>(QStringLiteral("niceTitle"))->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestTypedText)
#include "test_typedtext.moc"
