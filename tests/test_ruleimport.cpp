// Commission rules brought in from a file keep the form's rule: a line with neither a percentage nor a fixed
// amount is refused with its line number, and nothing of it is stored. The rules that pay money (commission,
// top-up bonuses, level discounts) are an administrator's: anyone else's new rule, change, deletion or import is
// refused and nothing changes.
#include "tests/enginetestutil.h"

#include "engine/import/csvimport.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

// Tests work on a throwaway database that init builds in a new temporary folder and cleanup drops
// again, so rows from one data row never reach the next. They start signed in as an administrator,
// and the permission test switches to a cashier halfway.
class TestRuleImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        testutil::useShippedSchema();
        testutil::openDatabase(*folder);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
    }
    void cleanup()
    {
        // The database file lives in the temporary folder, so it is closed before the folder is
        // deleted.
        testutil::closeDatabase();
        folder.reset();
    }

    void aRuleWithNeitherAmountIsRefused_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("imported");
        QTest::addColumn<QList<int>>("refused");
        const QByteArray head = "规则名称,提成类型,提成比例(%),固定提成,状态\n";
        QTest::newRow("a rate, a fixed amount, both")
            << head + "甲,点钟提成,10,,启用\n乙,轮钟提成,,8,启用\n丙,加钟提成,5,3,"
                      "启用\n"
            << 3 << QList<int>{};
        QTest::newRow("neither, between two good ones")
            << head + "甲,点钟提成,10,,启用\n空,轮钟提成,,,启用\n乙,加钟提成,,6,启用\n"
            << 2 << QList<int>{3};
        QTest::newRow("no amount columns at all")
            << QByteArray("规则名称,提成类型\n甲,点钟提成\n乙,轮钟提成\n") << 0 << QList<int>{2, 3};
        QTest::newRow("a zero counts as given, as on the form") << head + "零,点钟提成,0,,启用\n空白,轮钟提成,,,启用\n"
                                                                << 1 << QList<int>{3};
    }
    void aRuleWithNeitherAmountIsRefused()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, imported);
        QFETCH(QList<int>, refused);
        const QString path = folder->filePath(QStringLiteral("rules.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        // Closing flushes the buffered bytes, which the importer then reads through the path.
        file.close();
        const CsvImportResult result = importCsvFile(findModule(QStringLiteral("commission_rule")), path);
        QCOMPARE(result.imported, imported);
        QList<int> refusedLines;
        // A reason carries one text and the lines it applies to, so the line lists are joined
        // before they are compared.
        for (const CsvImportResult::Reason &reason : result.reasons) {
            QCOMPARE(reason.text, QStringLiteral("请填写提成比例或固定提成（至少一项）"));
            refusedLines += reason.lines;
        }
        QCOMPARE(refusedLines, refused);
        // NULL, empty text and spaces all count as blank here. A stored 0 becomes the text '0' and
        // so does not.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_commission_rule WHERE TRIM(COALESCE(CAST(f_rate AS "
                                         "TEXT),''))='' AND TRIM(COALESCE(CAST(f_fixed AS TEXT),''))=''")),
                 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_commission_rule")), imported);
    }

    // Three modules times four operations give twelve rows. The file text travels with all of
    // them, though only the import writes it out.
    void onlyAnAdministratorChangesRules_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("file");
        for (const char *op : {"new", "edit", "delete", "import"}) {
            QTest::addRow("commission rule, %s", op)
                << "commission_rule" << op << "规则名称,提成类型,提成比例(%)\n甲,点钟提成,90\n";
            QTest::addRow("top-up bonus, %s", op)
                << "recharge_rule" << op
                << "规则名称,规则类型,奖励内容,门槛金额,状态\n充1送1000,充值赠送,赠送储值1000元,1,启用\n";
            QTest::addRow("member level, %s", op) << "fx_vip_level" << op << "会员等级,服务折扣\n普通会员,1\n";
        }
    }
    // Puts one row in place by plain SQL, signs in as a cashier, tries the write and compares the
    // whole table before and after.
    void onlyAnAdministratorChangesRules()
    {
        QFETCH(QString, module);
        QFETCH(QString, write);
        QFETCH(QString, file);
        const QJsonObject m = findModule(module);
        QVERIFY(!m.isEmpty());
        const QString table = tableName(m);
        // The key of the module's first field lets the same code fill three different tables.
        const QString firstKey = fields(m).at(0).toObject().value(QStringLiteral("k")).toString();
        QVERIFY(execSql(QStringLiteral("INSERT INTO %1(f_%2) VALUES('已有')").arg(table, firstKey)));
        // The highest id is the row just inserted, which the edit and delete cases aim at.
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM ") + table);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
        // Turns the table into one string in id order, so an added, missing or altered row shows
        // up as a difference.
        const auto rows = [&table] {
            QString all;
            for (const QJsonObject &row : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
                all += QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
            return all;
        };
        const QString before = rows();
        const QJsonObject record{{firstKey, QStringLiteral("收银员的规则")},
                                 {QStringLiteral("rate"), QStringLiteral("90")},
                                 {QStringLiteral("rtype"), QStringLiteral("充值赠送")},
                                 {QStringLiteral("reward"), QStringLiteral("赠送储值1000元")},
                                 {QStringLiteral("amount"), QStringLiteral("1")}};
        bool refused = false;
        // An id of 0 asks for a new record. An empty answer from the save means success, so a
        // non-empty one is the refusal.
        if (write == QStringLiteral("new") || write == QStringLiteral("edit")) {
            refused =
                !saveRecordLogged(m, record, write == QStringLiteral("new") ? 0 : id, QStringLiteral("保存"), QString())
                     .isEmpty();
        } else if (write == QStringLiteral("delete")) {
            refused = !deleteRecordLogged(m, id, QString()).ok();
        } else {
            const QString path = folder->filePath(QStringLiteral("rules.csv"));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.toUtf8());
            out.close();
            const CsvImportResult result = importCsvFile(m, path);
            // A file with only bad lines also imports nothing, so the import as a whole must
            // report failure too.
            refused = result.imported == 0 && result.status == CsvImportResult::Status::Failed;
        }
        QVERIFY(refused);
        QCOMPARE(rows(), before);
    }
};

// These tests show no windows, so a plain core application is enough.
QTEST_GUILESS_MAIN(TestRuleImport)
#include "test_ruleimport.moc"
