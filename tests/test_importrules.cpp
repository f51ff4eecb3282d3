// A CSV import follows the record form's rules: columns the form does not let anyone type are not taken, a
// select takes its options, numbers keep the form's sign, and a line whose text the file cannot give as it is
// (another encoding, a lone surrogate) is refused with its reason rather than stored changed.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/base/textcodecs.h"
#include "engine/desk/handover.h"
#include "engine/import/csvimport.h"
#include "engine/lists/searchindex.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/prompts.h"

#include <QFile>
#include <QLineEdit>
#include <QValidator>

namespace {

QString today()
{
    return todayDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray gbk(const QString &text)
{
    return encodeGb18030(text);
}

QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The reasons of a result as "text count: lines", in their order.
QStringList reasons(const CsvImportResult &result)
{
    QStringList texts;
    for (const CsvImportResult::Reason &r : result.reasons) {
        QStringList lines;
        for (int line : r.lines)
            lines.append(QString::number(line));
        texts.append(QStringLiteral("%1 %2: %3").arg(r.text).arg(r.count).arg(lines.join(QLatin1Char(','))));
    }
    return texts;
}

QString column(const QString &sql)
{
    return scalar(sql, QStringLiteral("<none>"));
}

} // namespace

class TestImportRules : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *dir = nullptr;

    CsvImportResult import(const QString &moduleId, const QByteArray &bytes)
    {
        const QString path = dir->filePath(QStringLiteral("in.csv"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        file.close();
        return importCsvFile(findModule(moduleId), path);
    }

private slots:
    void initTestCase() { testutil::useShippedSchema(); }
    void init()
    {
        dir = new QTemporaryDir();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanup()
    {
        setFileDialogHook(nullptr);
        testutil::closeDatabase();
        delete dir;
    }

    // A cashier's file with a settled state, a pay type and a negative amount does not lower the shift's cash.
    void aFileCannotSettleAnOrderOrTakeCash()
    {
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        const CsvImportResult result =
            import(QStringLiteral("orders"), QStringLiteral("单号,单据日期,客户/会员,金额,状态,支付方式,项目/服务\n"
                                                            "NEGIMP1,%1,甲,-999,已结账,现金,足疗\n"
                                                            "POSIMP1,%1,乙,120,已结账,现金,足疗\n")
                                                 .arg(today())
                                                 .toUtf8());
        QCOMPARE(int(result.status), int(CsvImportResult::Status::Done));
        QCOMPARE(result.imported, 1);
        QCOMPARE(reasons(result), QStringList{QStringLiteral("【金额】不能为负数 1: 2")});
        QCOMPARE(result.ignored, (QStringList{QStringLiteral("状态"), QStringLiteral("支付方式")}));
        // The order that came in waits for its payment like any new one.
        QCOMPARE(column(QStringLiteral("SELECT f_status||'/'||f_pay_type FROM m_orders")), QStringLiteral("待付款/"));
        const Takings takings =
            computeTakings(QDateTime(todayDate(), QTime(0, 0)), QDateTime(todayDate().addDays(1), QTime(0, 0)));
        QCOMPARE(takings.total, 0.0);
        QCOMPARE(takings.cash, 0.0);
    }

    // What the form shows read-only, and links to other records, are not taken from a file; opening balances
    // an administrator brings in still are.
    void readOnlyAndLinkColumnsAreNotTaken_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("ignored");
        QTest::newRow("order state starts as a new order's")
            << "orders" << QByteArray("单号,客户/会员,项目/服务,状态\nA1,甲,足疗,已退款\n") << "f_status"
            << "待付款" << QStringList{QStringLiteral("状态")};
        QTest::newRow("order member link")
            << "orders" << QByteArray("单号,客户/会员,项目/服务,member_id\nA1,甲,足疗,7\n") << "IFNULL(f_member_id,0)"
            << "0" << QStringList{QStringLiteral("会员ID")};
        QTest::newRow("cash line's order link")
            << "cashflow" << QByteArray("收支项目,金额,单据ID,f_member_id\n房租,10,5,6\n")
            << "IFNULL(f_order_id,0)+IFNULL(f_member_id,0)"
            << "0" << QStringList{QStringLiteral("单据ID"), QStringLiteral("会员ID")};
        QTest::newRow("opening points are taken with their ledger row")
            << "customers" << QByteArray("会员卡号,姓名,手机号,累计积分\nHY1,甲,1,300\n")
            << "CAST(f_points AS INTEGER) || '/' || (SELECT CAST(SUM(l.f_points) AS INTEGER) FROM m_points_log l WHERE "
               "l.f_member_id=m_customers.id)"
            << "300/300" << QStringList();
        QTest::newRow("opening balance is taken")
            << "customers" << QByteArray("会员卡号,姓名,手机号,账户余额\nHY1,甲,1,\"1,200.50\"\n")
            << "printf('%.2f',f_balance)"
            << "1200.50" << QStringList();
    }
    void readOnlyAndLinkColumnsAreNotTaken()
    {
        QFETCH(QString, moduleId);
        QFETCH(QByteArray, csv);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QStringList, ignored);
        const CsvImportResult result = import(moduleId, QString::fromUtf8(csv).toUtf8());
        QCOMPARE(result.imported, 1);
        QCOMPARE(result.ignored, ignored);
        QCOMPARE(column(QStringLiteral("SELECT %1 FROM m_%2").arg(stored, moduleId)), expected);
    }

    // The page's summary names the columns it left out.
    void summaryNamesTheColumnsLeftOut()
    {
        const QString path = dir->filePath(QStringLiteral("page.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("单号,客户/会员,支付方式,项目/服务,状态\nA1,甲,微信,足疗,已结账\n").toUtf8());
        file.close();
        setFileDialogHook([path](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        ModulePage page(findModule(QStringLiteral("orders")), nullptr);
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        QCOMPARE(answerer.seen.value(0).text,
                 QStringLiteral("成功导入 1 条，跳过/失败 0 条\n以下列由系统填写，未从文件导入：支付方式、状态"));
    }

    // A select takes only its options, as its box does; a value outside them would count nowhere.
    void selectsTakeOnlyTheirOptions_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("taken");
        QTest::newRow("option") << "支出" << true;
        QTest::newRow("left empty") << "" << true;
        QTest::newRow("no option") << "收益" << false;
        QTest::newRow("option with another case of space") << "收 入" << false;
    }
    void selectsTakeOnlyTheirOptions()
    {
        QFETCH(QString, cell);
        QFETCH(bool, taken);
        const CsvImportResult result =
            import(QStringLiteral("cashflow"),
                   QStringLiteral("日期,收支类型,收支项目,金额\n%1,%2,房租,100\n").arg(today(), cell).toUtf8());
        QCOMPARE(result.imported, taken ? 1 : 0);
        QCOMPARE(reasons(result),
                 taken ? QStringList() : QStringList{QStringLiteral("【收支类型】不是可选的值（收入、支出） 1: 2")});
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow")), taken ? 1 : 0);
    }

    // The form and the import agree on the sign of a number: refused where the module takes no negative value.
    void formAndImportAgreeOnNegatives_data()
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("minusTyped");
        QTest::newRow("order amount") << "orders"
                                      << "amount"
                                      << "-999" << false << false;
        QTest::newRow("order quantity") << "orders"
                                        << "qty"
                                        << "-1" << false << false;
        QTest::newRow("order hours") << "orders"
                                     << "hours"
                                     << "-0.01" << false << false;
        QTest::newRow("order amount 0") << "orders"
                                        << "amount"
                                        << "0" << true << false;
        QTest::newRow("cash line") << "cashflow"
                                   << "amount"
                                   << "-5" << false << false;
        QTest::newRow("stock count difference") << "stock_check"
                                                << "diff"
                                                << "-3" << true << true;
    }
    void formAndImportAgreeOnNegatives()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        const QJsonObject module = findModule(moduleId);
        // The number and every required text field typed in (the modules here need no other kind).
        QStringList keys;
        for (const QJsonValue &v : fields(module)) {
            const QJsonObject field = v.toObject();
            const QString k = field.value(QStringLiteral("k")).toString();
            if (k == key || (isFlag(field.value(QStringLiteral("req"))) &&
                             field.value(QStringLiteral("auto")).toString().isEmpty()))
                keys.append(k);
        }
        QStringList cells;
        for (const QString &k : std::as_const(keys))
            cells.append(k == key ? value : QStringLiteral("x"));
        const CsvImportResult result =
            import(moduleId, (keys.join(QLatin1Char(',')) + QLatin1Char('\n') + cells.join(QLatin1Char(','))).toUtf8());
        QCOMPARE(result.imported, taken ? 1 : 0);

        FormDialog form(module, 0, nullptr);
        for (const QString &k : std::as_const(keys)) {
            auto *line = form.findChild<QLineEdit *>(QStringLiteral("edit_") + k);
            QVERIFY(line);
            line->setText(k == key ? value : QStringLiteral("x"));
        }
        auto *edit = form.findChild<QLineEdit *>(QStringLiteral("edit_") + key);
        QVERIFY(edit);
        // Typing the minus sign into the empty editor is not taken where the save would refuse it.
        QFETCH(bool, minusTyped);
        const QString entered = edit->text();
        edit->clear();
        QString typed = QStringLiteral("-");
        int at = 1;
        QCOMPARE(edit->validator()->validate(typed, at) != QValidator::Invalid, minusTyped);
        edit->setText(entered);
        testutil::ModalAnswerer answerer;
        form.doSave();
        QCOMPARE(form.result() == QDialog::Accepted, taken);
        if (!taken) {
            QCOMPARE(answerer.seen.value(0).title, QStringLiteral("格式错误"));
            QCOMPARE(answerer.seen.value(0).text, reasons(result).value(0).section(QLatin1Char(' '), 0, 0));
        }
    }

    // A line that the file's encoding cannot read is refused whole, with its line; the rest come in as written.
    void undecodableLinesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray head = QStringLiteral("会员卡号,姓名,手机号\nHY1,张三丰,1\n").toUtf8();
        const QByteArray tail = QStringLiteral("HY3,赵六郎,3\n").toUtf8();
        const QString utf8 = QStringLiteral("无法按文件的编码（UTF-8）读取，可能混入了其他编码的文字 1: 3");
        QTest::newRow("a GB18030 line in UTF-8")
            << head + QByteArray("HY2,") + gbk(QStringLiteral("王五")) + ",2\n" + tail << utf8;
        QTest::newRow("with a byte order mark")
            << QByteArray("\xEF\xBB\xBF") + head + QByteArray("HY2,\xE7\x8E,2\n") + tail << utf8;
        QTest::newRow("an encoded surrogate") << head + QByteArray("HY2,\xED\xA0\x80x,2\n") + tail << utf8;
        QTest::newRow("lines ending in CR alone")
            << QStringLiteral("会员卡号,姓名,手机号\rHY1,张三丰,1\r").toUtf8() + QByteArray("HY2,\xFF,2\r") +
                   QStringLiteral("HY3,赵六郎,3\r").toUtf8()
            << utf8;
        QTest::newRow("a broken line in GB18030")
            << gbk(QStringLiteral("会员卡号,姓名,手机号\nHY1,张三丰,1\n")) + QByteArray("HY2,\x81\x20,2\n") +
                   gbk(QStringLiteral("HY3,赵六郎,3\n"))
            << QStringLiteral("无法按文件的编码（GB18030）读取，可能混入了其他编码的文字 1: 3");
        QTest::newRow("a quoted line break spans the broken line")
            << head + QByteArray("HY2,\"two\n\xFF lines\",2\n") + tail << utf8;
    }
    void undecodableLinesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const CsvImportResult result = import(QStringLiteral("customers"), bytes);
        QCOMPARE(reasons(result), QStringList{reason});
        QCOMPARE(result.imported, 2);
        QCOMPARE(column(QStringLiteral("SELECT group_concat(f_card_no||'='||f_name, ';') FROM m_customers")),
                 QStringLiteral("HY1=张三丰;HY3=赵六郎"));
    }

    // A lone surrogate is refused, never stored as another character; a pair (an emoji) is kept as it is.
    void loneSurrogatesAreRefused()
    {
        const QString emoji = QStringLiteral("小\U0001F600");
        const QString text = QStringLiteral("会员卡号,姓名,手机号\nHY1,") + emoji + QStringLiteral(",1\nHY2,") +
                             QChar(0xD800) + QStringLiteral("x,2\nHY3,") + QChar(0xDC00) + QStringLiteral(",3\n");
        const CsvImportResult result = import(QStringLiteral("customers"), utf16le(text));
        QCOMPARE(reasons(result), QStringList{QStringLiteral("含有无效的字符（不成对的 UTF-16 代理项） 2: 3,4")});
        QCOMPARE(result.imported, 1);
        QCOMPARE(column(QStringLiteral("SELECT group_concat(f_card_no||'='||f_name, ';') FROM m_customers")),
                 QStringLiteral("HY1=") + emoji);
    }

    // Text typed or pasted into a form is held to the same: a lone surrogate is refused, never stored changed.
    void savedTextWithALoneSurrogateIsRefused()
    {
        const QString name = QStringLiteral("张") + QChar(0xD800) + QStringLiteral("x");
        const QJsonObject record{{QStringLiteral("card_no"), QStringLiteral("HY1")},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("phone"), QStringLiteral("1")}};
        QCOMPARE(
            saveRecordLogged(findModule(QStringLiteral("customers")), record, 0, QStringLiteral("新增记录"), QString()),
            QStringLiteral("【姓名】含有无效的字符（不成对的 UTF-16 代理项）"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers")), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("新增记录")), 0);
    }

    // A number whose money is still on the books (its order deleted before deleting was guarded) does not come
    // back as a new order that would inherit that money, in a small file and in a bulk one.
    void aNumberThatTookMoneyIsNotImportedAgain_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("small file") << 3;
        QTest::newRow("bulk file") << 1500;
    }
    void aNumberThatTookMoneyIsNotImportedAgain()
    {
        QFETCH(int, lines);
        execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related) "
                               "VALUES(%1,'收入','营业收款',88,'现金','DJ000002')")
                    .arg(q(today())));
        QByteArray csv = QStringLiteral("单号,客户/会员,项目/服务,金额\n").toUtf8();
        for (int i = 1; i <= lines; ++i)
            csv += QStringLiteral("DJ%1,客%1,足疗,50\n").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        const CsvImportResult result = import(QStringLiteral("orders"), csv);
        QCOMPARE(reasons(result), QStringList{RecordInserter::heldRefusal() + QStringLiteral(" 1: 3")});
        QCOMPARE(result.imported, lines - 1);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE f_no='DJ000002'")), 0);
        // The line taken out again left the search index as the rows are.
        QVERIFY(execSql(QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')")
                            .arg(searchIndexTable(findModule(QStringLiteral("orders"))))));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %1 MATCH '客000003'")
                              .arg(searchIndexTable(findModule(QStringLiteral("orders"))))),
                 1);
    }
};

QTEST_MAIN(TestImportRules)
#include "test_importrules.moc"
