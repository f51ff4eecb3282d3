// Receipts on the thermal printer from the desk: a cash checkout prints the order as ESC/POS with the drawer's
// pulse, another payment leaves the drawer shut, a receipt for the desktop printer still opens the drawer on
// cash, an unplugged printer is told once and the order prints later; the shop tab chooses per document and
// opens the drawer by hand.
#include "engine/desk/escpos.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/escposdecode.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"
#include "ui/modules/modulepage.h"
#include "ui/settings/shoptab.h"
#include "ui/widgets/receiptprint.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Drives the real checkout and settings screens and then reads what reached the thermal printer,
// which is a plain file in the temporary directory. A test saves an order, checkOut() queues the
// answers to the coming dialogs and runs the payment action, and the file is decoded or compared
// byte for byte. The print job records and the list of dialogs seen show whether the attempt
// counted and what the cashier was told. init() creates the device file and sets the printer and
// its documents, which single tests then change.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the decoded lines so a test can look for a text without knowing which line the layout put
// it on.
QString printedText(const escpos::Printout &out)
{
    QStringList texts;
    for (const escpos::Line &line : out.lines)
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class TestEscposPrint : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    QString device() const { return dir->filePath(QStringLiteral("lp0")); }

    // Returns the new order's id, or 0 if saving failed, so callers can check the result as a
    // truth value. The highest id is the new order because each test saves just one.
    int newOrder(const QString &no)
    {
        const QJsonObject module = findModule(QStringLiteral("orders"));
        const QString error = saveRecord(module,
                                         {{QStringLiteral("no"), no},
                                          {QStringLiteral("member"), QStringLiteral("散客")},
                                          {QStringLiteral("amount"), QStringLiteral("120")},
                                          {QStringLiteral("status"), QStringLiteral("待付款")},
                                          {QStringLiteral("service"), QStringLiteral("推拿")}},
                                         0);
        return error.isEmpty() ? countSql(QStringLiteral("SELECT MAX(id) FROM m_orders")) : 0;
    }

    // 收款结账 of the only order, paid as given; the cash prompt is answered with 200.
    void checkOut(const QString &payType, testutil::ModalAnswerer &answerer, int messagesAfter = 0)
    {
        // The page is built after the order is saved, so its grid holds the order, and the action
        // works on the current row, here the first.
        const QJsonObject module = findModule(QStringLiteral("orders"));
        ModulePage page(module);
        testutil::setCurrentCell(page.findChild<QTableView *>(QStringLiteral("moduleGrid")), 0, 0);
        // The answers are queued before the action runs, in the order the dialogs will appear,
        // because each modal dialog holds up runAction until it is closed.
        answerer.push([payType](QDialog *d) {
            // The whole bill by one pay type: the other amounts cleared, the rest put on that one.
            for (QLineEdit *amount : d->findChildren<QLineEdit *>()) {
                // Only the fields named "pay_..." are amounts by pay type; the dialog's other
                // inputs are left as they are.
                if (amount->objectName().startsWith(QStringLiteral("pay_")))
                    amount->clear();
            }
            for (QPushButton *fill : d->findChildren<QPushButton *>()) {
                // The fill buttons all carry the same text, so the end of the tooltip tells which
                // pay type one belongs to. They are clicked after the clearing, so the full amount
                // goes to that type.
                if (fill->text() == QStringLiteral("补齐") && fill->toolTip().endsWith(payType))
                    fill->click();
            }
            d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"))->click();
        });
        answerer.accept(); // 操作成功
        if (payType == QStringLiteral("现金")) {
            // Cash asks for the money handed over: 200 against an order of 120 leaves 80 in
            // change. The button in that same prompt also asks for the receipt, so no separate
            // question follows.
            answerer.push([](QDialog *d) {
                d->findChild<QLineEdit *>(QStringLiteral("tendered"))->setText(QStringLiteral("200"));
                testutil::buttonWithText(d, QStringLiteral("打印小票"))->click();
            });
        } else {
            answerer.accept(); // 是否打印小票
        }
        for (int i = 0; i < messagesAfter; ++i)
            answerer.accept();
        // The action is looked up by its name in the shipped schema; if none matches, nothing runs
        // and the queued answers stay unused, which the callers' idle() check shows.
        for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
            if (S(a.toObject().value(QStringLiteral("n"))) == QStringLiteral("收款结账"))
                page.runAction(a.toObject());
        }
    }

    int printJobs(const QString &no)
    {
        return countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_print_job WHERE f_biz_no=%1").arg(q(no)));
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // A fixed clock keeps the times on the receipt from depending on when the test runs.
        setNowForTests(QDateTime(QDate(2024, 5, 1), QTime(14, 30)));
        setCfg(QStringLiteral("shop_name"), QStringLiteral("澜庭养生会所"));
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("询问"));
        setCfg(QStringLiteral("raw_printer"), device());
        setCfg(QStringLiteral("raw_print_docs"), QStringLiteral("收银小票,交班单"));
        // The printer, plugged in.
        QFile plugged(device());
        QVERIFY(plugged.open(QIODevice::WriteOnly));
    }

    void cleanup()
    {
        // The output file and the test clock are not tied to the database or its directory, so
        // both are put back by hand, or they would carry over into the next test.
        setReceiptOutputFileForTest(QString());
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    void checkoutPrintsOnTheThermalPrinter_data()
    {
        QTest::addColumn<QString>("payType");
        QTest::addColumn<bool>("pulse");
        QTest::newRow("cash opens the drawer") << QStringLiteral("现金") << true;
        QTest::newRow("WeChat leaves it shut") << QStringLiteral("微信") << false;
    }

    void checkoutPrintsOnTheThermalPrinter()
    {
        QFETCH(QString, payType);
        QFETCH(bool, pulse);
        QVERIFY(newOrder(QStringLiteral("DJ202405010021")));
        testutil::ModalAnswerer answerer;
        checkOut(payType, answerer);
        QVERIFY(answerer.idle());
        // init() made the file empty, so it holds just what this checkout sent.
        const escpos::Printout out = escpos::decode(fileBytes(device()));
        QVERIFY2(out.unknown.isEmpty(), qPrintable(out.unknown.join(QLatin1Char('\n'))));
        const QString text = printedText(out);
        QVERIFY2(text.contains(QStringLiteral("DJ202405010021")), qPrintable(text));
        QVERIFY(out.lines.first().bold && out.lines.first().text.contains(QStringLiteral("澜庭养生会所")));
        // Change is printed only for cash, so the column that expects the pulse serves for this
        // check too.
        QCOMPARE(text.contains(QStringLiteral("找零")), pulse);
        // The pulse comes after the cut, so it is the last event for cash; for WeChat nothing
        // follows the cut.
        QCOMPARE(out.events.last(), pulse ? QStringLiteral("pulse 0 25 250") : QStringLiteral("cut"));
        QCOMPARE(out.events.count(QStringLiteral("cut")), 1);
        QCOMPARE(printJobs(QStringLiteral("DJ202405010021")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_printer FROM m_fx_print_job")), QStringLiteral("ESC/POS ") + device());
    }

    void desktopReceiptStillOpensTheDrawer()
    {
        // With the receipt off the list it goes to the desktop printer, whose output is sent to a
        // PDF file here.
        setCfg(QStringLiteral("raw_print_docs"), QStringLiteral("交班单"));
        setReceiptOutputFileForTest(dir->filePath(QStringLiteral("r.pdf")));
        QVERIFY(newOrder(QStringLiteral("DJ202405010022")));
        testutil::ModalAnswerer answerer;
        checkOut(QStringLiteral("现金"), answerer);
        QVERIFY(answerer.idle());
        QVERIFY(QFile::exists(dir->filePath(QStringLiteral("r.pdf"))));
        // An exact match: the thermal printer gets the pulse alone and no part of the receipt.
        QCOMPARE(fileBytes(device()), escposDrawerPulse());
    }

    void unpluggedPrinterIsToldOnceAndPrintsLater()
    {
        // The directory "unplugged" does not exist, so the device cannot be opened.
        setCfg(QStringLiteral("raw_printer"), dir->filePath(QStringLiteral("unplugged/lp0")));
        const int id = newOrder(QStringLiteral("DJ202405010023"));
        QVERIFY(id);
        testutil::ModalAnswerer answerer;
        checkOut(QStringLiteral("现金"), answerer, 1);
        QVERIFY(answerer.idle());
        // The checkout dialog, the success message, the cash prompt and one message about the
        // printer: a second complaint would make it five.
        QCOMPARE(answerer.seen.size(), 4);
        QCOMPARE(answerer.seen.last().title, QStringLiteral("热敏打印机无法连接"));
        QVERIFY(answerer.seen.last().text.contains(QStringLiteral("补打")));
        // A print that failed leaves no job record, so the reprint below is counted as the first.
        QCOMPARE(printJobs(QStringLiteral("DJ202405010023")), 0);
        // The order was paid all the same.
        QCOMPARE(scalar(QStringLiteral("SELECT f_status FROM m_orders WHERE id=%1").arg(id)), QStringLiteral("已结账"));

        setCfg(QStringLiteral("raw_printer"), device());
        // The same order prints from its id alone, with no new checkout, once the setting names a
        // device that exists.
        QVERIFY(printOrderReceipt(id, nullptr));
        QVERIFY(printedText(escpos::decode(fileBytes(device()))).contains(QStringLiteral("DJ202405010023")));
        QCOMPARE(printJobs(QStringLiteral("DJ202405010023")), 1);
    }

    void shopTabChoosesAndOpensTheDrawer()
    {
        // Cleared before the tab is built, so that both documents start on the system printer.
        setCfg(QStringLiteral("raw_print_docs"), QString());
        ShopTab tab;
        auto *target = tab.findChild<QComboBox *>(QStringLiteral("raw_printer"));
        QCOMPARE(target->currentText(), device());
        auto *slip = tab.findChild<QComboBox *>(QStringLiteral("print_to_交班单"));
        auto *sheet = tab.findChild<QComboBox *>(QStringLiteral("print_to_日结单"));
        QVERIFY(slip && sheet);
        QCOMPARE(slip->currentText(), QStringLiteral("系统打印机"));
        // Index 0 is the system printer, as just checked; index 1 sends the document to the
        // thermal printer.
        slip->setCurrentIndex(1);
        sheet->setCurrentIndex(1);
        testutil::ModalAnswerer answerer;
        // One answer, for the message after saving. The count of dialogs at the end shows that the
        // drawer button brought up none.
        answerer.accept();
        testutil::buttonWithText(&tab, QStringLiteral("保存设置"))->click();
        QCOMPARE(cfg(QStringLiteral("raw_print_docs")), QStringLiteral("交班单,日结单"));
        QVERIFY(printsRaw(QStringLiteral("交班单")));
        // The receipt's own choice was not touched, so saving must not add it to the list.
        QVERIFY(!printsRaw(QStringLiteral("收银小票")));

        testutil::buttonWithText(&tab, QStringLiteral("钱箱"))->click();
        // Saving the settings must have sent nothing, since the file holds just the one pulse from
        // the button.
        QCOMPARE(fileBytes(device()), escposDrawerPulse());
        QCOMPARE(testutil::logCount(QStringLiteral("打开钱箱")), 1);
        QCOMPARE(answerer.seen.size(), 1);
    }
};

QTEST_MAIN(TestEscposPrint)
#include "test_escposprint.moc"
