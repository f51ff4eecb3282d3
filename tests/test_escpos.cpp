// ESC/POS bytes read back as a printer reads them: the receipt's lines in GB18030 with the shop name and the
// total bold and double height, the feed and the cut, the drawer's pulse only when asked; sending to a device
// or a queue that is not there; 钱箱 by hand for administrators only.
#include "engine/desk/escpos.h"
#include "tests/enginetestutil.h"
#include "tests/escposdecode.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Builds receipts as ESC/POS bytes, sends them to a plain file that plays the printer, and decodes
// them again into lines and events to compare with what was laid out. A receipt passes through
// layoutReceipt, which makes lines with a bold flag, then escposReceipt, which makes the bytes,
// and sendToRawPrinter, which delivers them. The later tests cover the settings that pick the
// target and the documents, and who may open the drawer. init() must create the device file first,
// since sending never creates one.
const char *fixture = R"({"app": {"id": "ep", "name": "小票"}, "modules": [{"id": "a", "fields": [{"k": "x"}]}]})";

Receipt sample()
{
    Receipt r;
    r.title = QStringLiteral("澜庭养生会所（万达店）");
    r.heading = {QStringLiteral("电话：021-68881234"), QStringLiteral("收银小票")};
    r.info = {{QStringLiteral("单号"), QStringLiteral("DJ202405010001")},
              {QStringLiteral("会员"), QStringLiteral("欧阳娜娜")}};
    // Counting two columns for each Chinese character and full-width bracket, this name is 48
    // columns wide, more than the 32 used in the tests below, so it has to be broken over several
    // lines.
    r.items = {{QStringLiteral("足底按摩（加长版）Deluxe Foot Reflexology 90分钟"),
                QStringLiteral("技师 小王 1钟 × ¥128.00"), QStringLiteral("¥128.00")},
               {QStringLiteral("会员折扣"), QString(), QStringLiteral("-¥12.80")}};
    r.totals = {{QStringLiteral("合计"), QStringLiteral("¥115.20")},
                {QStringLiteral("支付方式"), QStringLiteral("现金")}};
    // These characters test the encoding: the first lies outside the 16-bit range, so QString
    // holds it as a surrogate pair that must not be split or lost on the way.
    r.footer = {QStringLiteral("谢谢惠顾 𠀀 ☺ €")};
    return r;
}

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so a test that
// expects nothing printed cannot tell the two apart.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEscpos : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        // cleanup() leaves the old directory in place; it is deleted here, by when its database
        // has been closed.
        dir.reset(new QTemporaryDir);
        testutil::useSchema(fixture);
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The printer, plugged in.
        QFile device(dir->filePath(QStringLiteral("lp0")));
        // Opening for writing is enough to create the empty file, and it is closed when init()
        // returns, before a test sends to it.
        QVERIFY(device.open(QIODevice::WriteOnly));
    }

    void cleanup() { testutil::closeDatabase(); }

    void bytesReadBackAsTheReceipt_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("drawer");
        QTest::newRow("58 mm") << 58 << false;
        QTest::newRow("80 mm, cash") << 80 << true;
    }

    void bytesReadBackAsTheReceipt()
    {
        // The yen sign is a four-byte code in GB18030. Where the system's converter gives
        // something else, the amounts could not read back as typed, so the test is skipped instead
        // of failing.
        if (gb18030(QStringLiteral("¥")) != QByteArray("\x81\x30\x84\x36"))
            QSKIP("this system has GBK, not the whole of GB18030 (as Wine): ¥ has no code there");
        QFETCH(int, paper);
        QFETCH(bool, drawer);
        const QList<ReceiptLine> laid = layoutReceipt(sample(), receiptColumns(paper));
        const escpos::Printout out = escpos::decode(escposReceipt(laid, drawer));
        QVERIFY2(out.unknown.isEmpty(), qPrintable(out.unknown.join(QLatin1Char('\n'))));
        QCOMPARE(out.lines.size(), laid.size());
        for (int i = 0; i < laid.size(); ++i) {
            QCOMPARE(out.lines.at(i).text, laid.at(i).text);
            QCOMPARE(out.lines.at(i).bold, laid.at(i).bold);
            // The one bold flag of a laid-out line drives both effects, so double height is
            // compared with bold.
            QCOMPARE(out.lines.at(i).tall, laid.at(i).bold);
            // Double height makes a line no wider, so bold lines are held to the same number of
            // columns as the rest.
            QVERIFY(textColumns(out.lines.at(i).text) <= receiptColumns(paper));
        }
        QVERIFY(out.lines.first().text.contains(QStringLiteral("澜庭养生会所")));
        QVERIFY(out.lines.first().bold);
        int total = -1;
        // Keeps the index of the last line that starts with the label and stays at -1 if there is
        // none. The check for more than 0 then also rules out the first line, which is the title.
        for (int i = 0; i < out.lines.size(); ++i)
            total = out.lines.at(i).text.startsWith(QStringLiteral("合计")) ? i : total;
        QVERIFY(total > 0);
        QVERIFY(out.lines.at(total).bold && out.lines.at(total).tall);
        // Bold has to be switched off again after the total, or the rest of the receipt would
        // print bold too.
        QVERIFY(!out.lines.at(total + 1).bold);
        QVERIFY(out.lines.last().text.contains(QStringLiteral("𠀀 ☺ €")));
        // Whatever follows the last text line must be exactly the feed, the cut and, if asked for,
        // the pulse, in that order. The feed comes first so that the last lines are past the knife
        // when the paper is cut.
        QStringList tail = out.events.mid(out.events.lastIndexOf(QStringLiteral("line")) + 1);
        QStringList expected{QStringLiteral("feed 4"), QStringLiteral("cut")};
        if (drawer)
            expected.append(QStringLiteral("pulse 0 25 250"));
        QCOMPARE(tail, expected);
        QCOMPARE(out.events.mid(0, 2), (QStringList{QStringLiteral("init"), QStringLiteral("chinese")}));
    }

    // A name typed or imported with printer commands in it prints as text and opens nothing.
    void commandsInTheTextAreNotSent()
    {
        Receipt r = sample();
        // The same command the decoder reports as "pulse 0 25 250": ESC p, then 0, 0x19 = 25 and
        // 0xFA = 250.
        const QString pulse = QString(QChar(0x1B)) + QStringLiteral("p") + QChar(0) + QChar(0x19) + QChar(0xFA);
        const QString cut = QString(QChar(0x1D)) + QStringLiteral("VB") + QChar(0);
        r.info.append({QStringLiteral("会员"), QStringLiteral("王") + pulse + QStringLiteral("五") + cut});
        r.items.append(
            {QStringLiteral("足疗") + QChar(0x1B) + QStringLiteral("@"), QString(), QStringLiteral("¥1.00")});
        // Laid out with the drawer off, so a pulse among the events could come only from the text.
        const escpos::Printout out = escpos::decode(escposReceipt(layoutReceipt(r, 32), false));
        QVERIFY2(out.unknown.isEmpty(), qPrintable(out.unknown.join(QLatin1Char('\n'))));
        QVERIFY(out.events.filter(QStringLiteral("pulse")).isEmpty());
        QCOMPARE(out.events.count(QStringLiteral("cut")), 1);
        // The one init is the job's own; a second would mean that the ESC @ in the item's name got
        // through.
        QCOMPARE(out.events.count(QStringLiteral("init")), 1);
        // Lines laid out elsewhere are held to the same.
        const escpos::Printout direct = escpos::decode(escposReceipt({{QStringLiteral("王") + pulse, false}}, false));
        // layoutReceipt is left out here, so escposReceipt itself has to drop the control
        // characters.
        QVERIFY2(direct.events.filter(QStringLiteral("pulse")).isEmpty(),
                 qPrintable(direct.events.join(QLatin1Char(' '))));
        QCOMPARE(direct.lines.size(), 1);
        // ESC, NUL and 0x19 are gone, while the "p" and the character 0xFA stay, being printable.
        // The leftover looks odd on paper but can no longer form a command.
        QCOMPARE(direct.lines.first().text, QStringLiteral("王p") + QChar(0xFA));
    }

    void gb18030IsTheChineseCodePage()
    {
        if (gb18030(QStringLiteral("¥")) != QByteArray("\x81\x30\x84\x36"))
            QSKIP("this system has GBK, not the whole of GB18030 (as Wine): ¥ has no code there");
        // Three lengths of code: two bytes for each common Chinese character, four for the yen
        // sign, and ASCII unchanged in one.
        QCOMPARE(gb18030(QStringLiteral("合计")).toHex(), QByteArray("bacfbcc6"));
        QCOMPARE(gb18030(QStringLiteral("¥")).toHex(), QByteArray("81308436"));
        QCOMPARE(gb18030(QStringLiteral("A1")), QByteArray("A1"));
    }

    void sendingToWhatIsNotThere_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("unplugged device") << QStringLiteral("/nonexistent/usb/lp0");
        QTest::newRow("no such device beside others") << QStringLiteral("@/lp9");
        QTest::newRow("no such queue") << QStringLiteral("cups:velmar-no-such-queue");
        QTest::newRow("nothing set") << QString();
    }

    void sendingToWhatIsNotThere()
    {
        QFETCH(QString, target);
        // The _data slot runs before init() has made this row's directory, so the path can be
        // filled in only here.
        target.replace(QLatin1Char('@'), dir->path());
        const RawPrintOutcome outcome = sendToRawPrinter(target, escposDrawerPulse());
        QVERIFY(!outcome.sent);
        QVERIFY(!outcome.error.isEmpty());
        // Nothing is made where the device would be.
        QVERIFY(target.isEmpty() || target.startsWith(QLatin1String("cups:")) || !QFileInfo::exists(target));
    }

    void deviceReceivesEveryJobWhole()
    {
        const QString device = dir->filePath(QStringLiteral("lp0"));
        const QByteArray first = escposReceipt(layoutReceipt(sample(), 32), false);
        QVERIFY(sendToRawPrinter(device, first).sent);
        QVERIFY(sendToRawPrinter(device, escposDrawerPulse()).sent);
        // On a plain file the jobs add up, so the second must land after the first without
        // truncating or overwriting it.
        QCOMPARE(fileBytes(device), first + escposDrawerPulse());
    }

    void drawerByHandIsForAdministrators_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("opens");
        QTest::newRow("administrator") << QStringLiteral("管理员") << true;
        QTest::newRow("cashier") << QStringLiteral("收银员") << false;
    }

    void drawerByHandIsForAdministrators()
    {
        QFETCH(QString, role);
        QFETCH(bool, opens);
        const QString device = dir->filePath(QStringLiteral("lp0"));
        setCfg(QStringLiteral("raw_printer"), device);
        // The role is set in the user's row and in the session alike, so the two agree whichever
        // one is consulted.
        QVERIFY(execSql(QStringLiteral("UPDATE sys_users SET f_role=%1 WHERE id=2").arg(q(role))));
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), role);
        const Outcome outcome = openCashDrawerByHand();
        QCOMPARE(int(outcome.kind), int(opens ? Outcome::Done : Outcome::Refused));
        if (!opens)
            QVERIFY2(outcome.text.contains(QStringLiteral("仅管理员可手动打开钱箱")), qPrintable(outcome.text));
        // A refusal must come before anything is sent: the device file stays empty and no log
        // entry is written.
        QCOMPARE(fileBytes(device), opens ? escposDrawerPulse() : QByteArray());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='打开钱箱'")), opens ? 1 : 0);
        const escpos::Printout out = escpos::decode(escposDrawerPulse());
        QCOMPARE(out.events, (QStringList{QStringLiteral("init"), QStringLiteral("pulse 0 25 250")}));
    }

    void drawerByHandOnAnUnpluggedPrinterFails()
    {
        setCfg(QStringLiteral("raw_printer"), dir->filePath(QStringLiteral("gone/lp0")));
        // init() logged in an administrator, so the role check passes and the result is Failed,
        // not Refused. The message names the path, which tells the shop which printer to look at.
        const Outcome outcome = openCashDrawerByHand();
        QCOMPARE(int(outcome.kind), int(Outcome::Failed));
        QVERIFY(outcome.text.contains(QStringLiteral("gone/lp0")));
        // Only a drawer that was really sent its pulse is logged.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='打开钱箱'")), 0);
    }

    void documentsGoWhereTheShopChose()
    {
        setCfg(QStringLiteral("raw_print_docs"), QStringLiteral("收银小票,日结单"));
        // Being on the list is not enough: with no raw_printer set, the document does not go to
        // the thermal printer.
        QVERIFY(!printsRaw(QStringLiteral("收银小票")));
        setCfg(QStringLiteral("raw_printer"), QStringLiteral(" /dev/usb/lp0 "));
        // Blanks around the typed path are trimmed, as they would otherwise name a different file.
        QCOMPARE(rawPrinterTarget(), QStringLiteral("/dev/usb/lp0"));
        QVERIFY(printsRaw(QStringLiteral("收银小票")));
        QVERIFY(!printsRaw(QStringLiteral("交班单")));
        QVERIFY(printsRaw(QStringLiteral("日结单")));
        // With drawer_on_cash not set the drawer opens on cash; it takes an explicit "0" to turn
        // that off.
        QVERIFY(drawerOpensOnCash());
        setCfg(QStringLiteral("drawer_on_cash"), QStringLiteral("0"));
        QVERIFY(!drawerOpensOnCash());
    }
};

QTEST_GUILESS_MAIN(TestEscpos)
#include "test_escpos.moc"
