// The styled message dialog: looks per kind, answers, wrapping and dragging.
#include "engine/base/globals.h"
#include "tests/testutil.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/nicedialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

// The footer buttons from left to right (the header's "×" is not one of them).
QList<QPushButton *> footerButtons(NiceDialog &dialog)
{
    // Skips the header button by object name rather than by caption, because its "×" is only text
    // and says nothing about where the button sits.
    QList<QPushButton *> buttons;
    const auto all = dialog.findChildren<QPushButton *>();
    for (QPushButton *b : all) {
        if (b->objectName() != QStringLiteral("niceClose"))
            buttons.append(b);
    }
    // findChildren() follows the object tree, not the screen, so the order comes from x(). That
    // position is settled only after layout, so the dialog must be shown before this is called.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return buttons;
}

QStringList captions(const QList<QPushButton *> &buttons)
{
    QStringList list;
    for (QPushButton *b : buttons)
        list.append(b->text());
    return list;
}

// Finds the first button whose caption matches exactly, header "×" included, or returns null. The
// two spaces inside "取  消" and "确  定" count: "取消" finds nothing.
QPushButton *buttonWithText(QDialog *dialog, const QString &text)
{
    const auto all = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : all) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// Each test builds its own dialogs; what they share is the theme and style sheet set once in
// initTestCase(). A slot with a `_data` twin runs once per row of that table.
class TestNiceDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The theme is set before appStyle() is called and before any dialog exists. The colours
        // expected in kinds() belong to this value, so changing it here means changing them there.
        THEME() = QStringLiteral("#7C3AED");
        qApp->setStyleSheet(appStyle());
    }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QStringList>("buttons");
        const QStringList single{QStringLiteral("知道了")};
        QTest::newRow("info") << 0 << "#2F6BD8"
                              << "i" << single;
        QTest::newRow("success") << 1 << "#1E9E6A"
                                 << "✓" << single;
        QTest::newRow("warning") << 2 << "#E2960F"
                                 << "!" << single;
        QTest::newRow("error") << 3 << "#D64545"
                               << "×" << single;
        // The one row with two buttons, listed from left to right because kinds() compares them
        // with the order on screen.
        QTest::newRow("question") << 4 << "#7C3AED"
                                  << "?" << QStringList{QStringLiteral("取  消"), QStringLiteral("确  定")};
        // Numbers beyond the five kinds above are cast to Kind all the same. They must still give
        // a usable dialog: theme colour, "i" and a single button.
        QTest::newRow("unknown kind") << 5 << "#7C3AED"
                                      << "i" << single;
        QTest::newRow("unknown kind 7") << 7 << "#7C3AED"
                                        << "i" << single;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, color);
        QFETCH(QString, glyph);
        QFETCH(QStringList, buttons);
        NiceDialog dialog(NiceDialog::Kind(kind), QStringLiteral("标题"), QStringLiteral("内容"));
        dialog.show();
        // Layout and style must have been applied before button positions are read and pixels are
        // sampled below.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        auto *icon = dialog.findChild<QLabel *>(QStringLiteral("niceIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->text(), glyph);
        QVERIFY(icon->styleSheet().startsWith(QStringLiteral("background:") + color + QLatin1Char(';')));
        const QImage iconShot = icon->grab().toImage();
        // The style sheet text shows only what was asked for; this pixel near the top edge of the
        // icon shows that the colour is really painted.
        QCOMPARE(iconShot.pixelColor(26, 8), QColor(color));

        const QList<QPushButton *> footer = footerButtons(dialog);
        QCOMPARE(captions(footer), buttons);
        // The rightmost button is the main one: "确  定" for a question, the sole button otherwise.
        QPushButton *main = footer.last();
        QCOMPARE(main->objectName(), QStringLiteral("primary"));
        QVERIFY(main->isDefault());
        // Whatever the kind, the main button wears the theme.
        const QString sheet = main->styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("stop:0 #622ebc,stop:1 #9e65ff")));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton:hover{background:#9e65ff;}")));
        // Sampled just inside the left edge, where the gradient is still close to its first stop.
        // Red runs from 98 to 158, so 4 pixels into a button 100 wide adds about 2, well within
        // the tolerance of 11.
        const QColor start = main->grab().toImage().pixelColor(4, main->height() / 2);
        QVERIFY2(qAbs(start.red() - 0x62) < 12 && qAbs(start.blue() - 0xBC) < 12, qPrintable(start.name()));

        QCOMPARE(dialog.windowTitle(), QStringLiteral("标题"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("niceTitle"))->text(), QStringLiteral("标题"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("niceText"))->text(), QStringLiteral("内容"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // In `how`, "enter" and "escape" stand for keys and anything else is the caption of the
        // button to click. Closing by "×" or Escape rejects even when the dialog has just one
        // button.
        QTest::newRow("question: Enter") << 4 << "enter" << int(QDialog::Accepted);
        QTest::newRow("question: 确  定") << 4 << "确  定" << int(QDialog::Accepted);
        QTest::newRow("question: 取  消") << 4 << "取  消" << int(QDialog::Rejected);
        QTest::newRow("question: ×") << 4 << "×" << int(QDialog::Rejected);
        QTest::newRow("question: Escape") << 4 << "escape" << int(QDialog::Rejected);
        QTest::newRow("warning: Enter") << 2 << "enter" << int(QDialog::Accepted);
        QTest::newRow("warning: 知道了") << 2 << "知道了" << int(QDialog::Accepted);
        QTest::newRow("warning: ×") << 2 << "×" << int(QDialog::Rejected);
        QTest::newRow("warning: Escape") << 2 << "escape" << int(QDialog::Rejected);
    }
    void answers()
    {
        QFETCH(int, kind);
        QFETCH(QString, how);
        QFETCH(int, result);
        testutil::ModalAnswerer answerer;
        // Queued before exec(), which blocks until the dialog is answered. A failing QVERIFY in
        // here leaves only this lambda, so the key or click after it is then not sent.
        answerer.push([how](QDialog *d) {
            // Keys go where a user's keys would: to the focused widget of the active dialog.
            QVERIFY(QTest::qWaitForWindowActive(d));
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            if (how == QStringLiteral("enter"))
                QTest::keyClick(target, Qt::Key_Return);
            else if (how == QStringLiteral("escape"))
                QTest::keyClick(target, Qt::Key_Escape);
            else if (QPushButton *b = buttonWithText(d, how))
                QTest::mouseClick(b, Qt::LeftButton);
        });
        NiceDialog dialog(NiceDialog::Kind(kind), QStringLiteral("切换用户"),
                          QStringLiteral("将返回登录界面，确定继续吗？"));
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(!answerer.seen.first().unexpected);
        QCOMPARE(answerer.seen.first().text, QStringLiteral("将返回登录界面，确定继续吗？"));
    }

    // The call must not return before the dialog is answered: the answer is queued first, and one
    // dialog must have been seen by the time the next line runs.
    void niceMsgWaitsForTheAnswer()
    {
        testutil::ModalAnswerer answerer;
        answerer.accept();
        niceMsg(NiceDialog::Info, QStringLiteral("修改成功"), QStringLiteral("密码已更新，请牢记新密码。"));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("修改成功"));
        QVERIFY(answerer.idle());
    }

    void longTextWrapsAndTheDialogGrows()
    {
        // Both dialogs have the same kind and title, so a difference in size can come only from
        // the text.
        NiceDialog shortOne(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请输入账号和密码"));
        QString longText;
        for (int i = 0; i < 12; ++i)
            longText += QStringLiteral("数据库文件无法写入，请检查磁盘空间与目录权限后重试。");
        NiceDialog longOne(NiceDialog::Warning, QStringLiteral("提示"), longText);
        shortOne.show();
        longOne.show();
        QVERIFY(QTest::qWaitForWindowExposed(&longOne));
        QVERIFY(shortOne.width() >= 440);
        // The long text has 12 × 26 = 312 characters. Even at 10 pixels each, one line would need
        // 3120 pixels, so a width below 800 is possible only with wrapping.
        QVERIFY2(longOne.width() < 800, "wraps instead of widening");
        QVERIFY2(longOne.height() > shortOne.height() + 60, "grows in height");
        auto *text = longOne.findChild<QLabel *>(QStringLiteral("niceText"));
        QVERIFY(text->wordWrap());
        // The label must be at least as tall as its text needs at the width it was given, or the
        // last lines would be cut off.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->geometry().right() < longOne.findChild<QWidget *>(QStringLiteral("niceCard"))->width());
    }

    void draggingMovesTheDialog()
    {
        NiceDialog dialog(NiceDialog::Question, QStringLiteral("退出系统"), QStringLiteral("确定要退出吗？"));
        dialog.move(200, 150);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *head = dialog.findChild<QWidget *>(QStringLiteral("niceHead"));
        QVERIFY(head);
        // Read back instead of assumed to be (200, 150), since the window system may place the
        // window elsewhere. The positions expected below are offsets from it.
        const QPoint start = dialog.pos();

        // Positions are global, so each step maps them into the header where it is now.
        auto press = [](QWidget *w, QPoint global) {
            QTest::mousePress(w, Qt::LeftButton, {}, w->mapFromGlobal(global));
        };
        // Mapping at the time of the call matters: once the dialog has moved by (40, 10), the
        // global point grip + (100, 50) is (120, 60) in the header, not (160, 70).
        auto moveTo = [](QWidget *w, QPoint global) { QTest::mouseMove(w, w->mapFromGlobal(global)); };
        auto release = [](QWidget *w, QPoint global) {
            QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(global));
        };

        const QPoint grip = head->mapToGlobal(QPoint(60, 20));
        press(head, grip);
        moveTo(head, grip + QPoint(40, 10));
        // Offsets count from the press, not from the previous move: the dialog must end at (100,
        // 50), where adding up both steps would give (140, 60).
        moveTo(head, grip + QPoint(100, 50));
        release(head, grip + QPoint(100, 50));
        QCOMPARE(dialog.pos(), start + QPoint(100, 50));

        // A second drag, from elsewhere on the header, continues from the new place.
        const QPoint grip2 = head->mapToGlobal(QPoint(200, 30));
        press(head, grip2);
        moveTo(head, grip2 + QPoint(-30, 20));
        release(head, grip2 + QPoint(-30, 20));
        // (100, 50) from the first drag plus (-30, 20) from this one.
        QCOMPARE(dialog.pos(), start + QPoint(70, 70));

        // Moving without a held button, or pressing a button, does not drag.
        moveTo(head, grip2 + QPoint(50, 50));
        QCOMPARE(dialog.pos(), start + QPoint(70, 70));
        QPushButton *cancel = buttonWithText(&dialog, QStringLiteral("取  消"));
        const QPoint onButton = cancel->mapToGlobal(QPoint(10, 10));
        QTest::mousePress(cancel, Qt::LeftButton, {}, QPoint(10, 10));
        moveTo(cancel, onButton + QPoint(5, 5));
        // Compared while the button is still held, because the release completes a click and may
        // close the dialog.
        QCOMPARE(dialog.pos(), start + QPoint(70, 70));
        QTest::mouseRelease(cancel, Qt::LeftButton, {}, cancel->mapFromGlobal(onButton + QPoint(5, 5)));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for Q_OBJECT to
// link.
QTEST_MAIN(TestNiceDialog)
#include "test_nicedialog.moc"
