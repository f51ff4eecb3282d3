// A top-up taken in cash opens the drawer as a cash checkout does: with the top-up receipt on the thermal
// printer, or on its own when no receipt goes there; a top-up by another pay type leaves the drawer shut.
#include "tests/billfixture.h"
#include "tests/escposdecode.h"
#include "tests/gridutil.h"
#include "tests/testutil.h"

#include "engine/base/config.h"
#include "engine/desk/actions.h"
#include "engine/desk/escpos.h"
#include "engine/schema/modules.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/receiptprint.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

using namespace billtest;

namespace {

// A file that can't be opened reads as empty bytes, just like a printer that was sent nothing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The file lp0 in a temporary folder stands in for the thermal printer. Each data row gets a new
// shop and a new folder, tops a member up through the customers page and then judges the bytes
// that reached lp0.
class TestTopUpDrawer : public QObject
{
    Q_OBJECT
    std::unique_ptr<Shop> shop;
    std::unique_ptr<QTemporaryDir> dir;

    QString device() const { return dir->filePath(QStringLiteral("lp0")); }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        dir = std::make_unique<QTemporaryDir>();
        setCfg(QStringLiteral("raw_printer"), device());
        // Opening for writing creates lp0 with no bytes in it, and the local QFile closes it when
        // init() returns, so what the test reads later was written by the top-up.
        QFile plugged(device());
        QVERIFY(plugged.open(QIODevice::WriteOnly));
    }
    void cleanup()
    {
        // Only the desktop row sets this path, but it is cleared after each row so that it never
        // outlives the folder it points into.
        setReceiptOutputFileForTest(QString());
        dir.reset();
        shop.reset();
    }

    // receipt: "roll" the top-up receipt goes to the thermal printer and is printed; "declined" it would, but the
    // cashier prints none; "off" the shop prints no receipts; "desktop" it goes to the desktop printer.
    // shown: what the thermal printer got: "receipt+pulse", "receipt", "pulse" or "nothing".
    void cashTopUpOpensTheDrawer_data()
    {
        QTest::addColumn<QString>("payType");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<bool>("drawerSetting");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cash, receipt on the roll") << "现金"
                                                   << "roll" << true << "receipt+pulse";
        QTest::newRow("cash, receipt declined") << "现金"
                                                << "declined" << true << "pulse";
        QTest::newRow("cash, no receipts") << "现金"
                                           << "off" << true << "pulse";
        QTest::newRow("cash, receipt on the desktop printer") << "现金"
                                                              << "desktop" << true << "pulse";
        // Only the setting differs from the first row, so the missing pulse is down to
        // drawer_on_cash.
        QTest::newRow("cash, drawer switched off") << "现金"
                                                   << "roll" << false << "receipt";
        // The drawer setting stays on in both WeChat rows, so the pay type alone keeps the drawer
        // shut.
        QTest::newRow("WeChat") << "微信"
                                << "roll" << true << "receipt";
        QTest::newRow("WeChat, no receipts") << "微信"
                                             << "off" << true << "nothing";
    }
    void cashTopUpOpensTheDrawer()
    {
        QFETCH(QString, payType);
        QFETCH(QString, receipt);
        QFETCH(bool, drawerSetting);
        QFETCH(QString, shown);
        setCfg(QStringLiteral("drawer_on_cash"), drawerSetting ? QStringLiteral("1") : QStringLiteral("0"));
        // Every row except "off" makes the shop ask first, and that question needs its own answer
        // in the queue below.
        setCfg(QStringLiteral("receipt_mode"),
               receipt == QStringLiteral("off") ? QStringLiteral("不打印") : QStringLiteral("询问"));
        // The "off" row still lists the top-up receipt here, so receipt_mode alone stops the
        // paper. The "desktop" row lists another document instead, which sends the top-up receipt
        // away from lp0.
        setCfg(QStringLiteral("raw_print_docs"),
               receipt == QStringLiteral("desktop") ? QStringLiteral("收银小票") : QStringLiteral("充值小票"));
        if (receipt == QStringLiteral("desktop"))
            setReceiptOutputFileForTest(dir->filePath(QStringLiteral("topup.pdf")));

        const QJsonObject customers = findModule(QStringLiteral("customers"));
        ModulePage page(customers);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        testutil::setCurrentCell(grid, 0, 0);
        // The dialogs run inside runAction(), so their answers are queued beforehand and in the
        // order of appearance: amount and pay type, the success message, then the receipt
        // question.
        testutil::ModalAnswerer answers;
        answers.push([payType](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("param_amt"))->setText(QStringLiteral("300"));
            auto *pay = d->findChild<QComboBox *>(QStringLiteral("param_pay_type"));
            pay->setCurrentIndex(pay->findText(payType));
            d->findChild<QPushButton *>(QStringLiteral("primary"))->click();
        });
        answers.accept(); // 操作成功
        // The "off" row queues nothing here because no question comes; the queue has to match the
        // dialogs for the idle() check after the run.
        if (receipt == QStringLiteral("declined"))
            answers.reject(); // 是否打印充值小票
        else if (receipt != QStringLiteral("off"))
            answers.accept();
        page.runAction(findAction(customers, QStringLiteral("会员充值")));
        QVERIFY(answers.idle());
        // The balance is checked before the printer, so a row can't pass on its bytes when the
        // top-up was not booked.
        QCOMPARE(balanceText(), QStringLiteral("800"));

        const QByteArray bytes = fileBytes(device());
        // Without a receipt the whole file is compared byte for byte: the pulse must be all that
        // was sent, or there must be no bytes at all.
        if (shown == QStringLiteral("pulse") || shown == QStringLiteral("nothing")) {
            QCOMPARE(bytes, shown == QStringLiteral("pulse") ? escposDrawerPulse() : QByteArray());
            return;
        }
        const escpos::Printout out = escpos::decode(bytes);
        QVERIFY2(out.unknown.isEmpty(), qPrintable(out.unknown.join(QLatin1Char('\n'))));
        QCOMPARE(out.events.count(QStringLiteral("cut")), 1);
        // The drawer pulse comes after the paper cut. A receipt without it must therefore end on
        // the cut itself.
        QCOMPARE(out.events.last(),
                 shown == QStringLiteral("receipt+pulse") ? QStringLiteral("pulse 0 25 250") : QStringLiteral("cut"));
    }

private:
    static QString balanceText()
    {
        // The cast drops the fraction, so the text compares as "800" and not "800.0".
        return scalar(QStringLiteral("SELECT CAST(f_balance AS INTEGER) FROM m_customers WHERE f_card_no='HY001'"));
    }
};

QTEST_MAIN(TestTopUpDrawer)
#include "test_topupdrawer.moc"
