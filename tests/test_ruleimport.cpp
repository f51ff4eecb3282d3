// Commission rules brought in from a file keep the form's rule: a line with neither a percentage nor a fixed
// amount is refused with its line number, and nothing of it is stored.
#include "tests/enginetestutil.h"

#include "engine/import/csvimport.h"
#include "engine/schema/modules.h"

#include <QFile>
#include <QtTest>
#include <memory>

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
        file.close();
        const CsvImportResult result = importCsvFile(findModule(QStringLiteral("commission_rule")), path);
        QCOMPARE(result.imported, imported);
        QList<int> refusedLines;
        for (const CsvImportResult::Reason &reason : result.reasons) {
            QCOMPARE(reason.text, QStringLiteral("请填写提成比例或固定提成（至少一项）"));
            refusedLines += reason.lines;
        }
        QCOMPARE(refusedLines, refused);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_commission_rule WHERE TRIM(COALESCE(CAST(f_rate AS "
                                         "TEXT),''))='' AND TRIM(COALESCE(CAST(f_fixed AS TEXT),''))=''")),
                 0);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_commission_rule")), imported);
    }
};

QTEST_GUILESS_MAIN(TestRuleImport)
#include "test_ruleimport.moc"
