// A schema that parses but cannot be read is refused at start-up as a bad schema is, naming what is wrong.
#include "tests/testutil.h"
#include "ui/shell/startup.h"

#include <QDir>

// Runs the whole start-up with a schema that is valid JSON but has an unreadable field. The run
// must end with exit code 1 after a single message box that names the problem, and the data folder
// must not have been created.
class TestSchemaStartup : public QObject
{
    Q_OBJECT

private slots:
    void init() { testutil::closeDatabase(); }

    void unreadableSchema_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown type")
            << QByteArray(R"({"app":{"id":"x"},"modules":[{"id":"a","fields":[{"k":"v","t":"colour"}]}]})")
            << QStringLiteral("模块【a】字段【v】：未知的字段类型“colour”");
        QTest::newRow("link to nothing")
            << QByteArray(R"({"app":{"id":"x"},"modules":[{"id":"a","fields":[{"k":"m","t":"num","link":"gone"}]}]})")
            << QStringLiteral("模块【a】字段【m】：link 指向不存在的模块“gone”");
    }
    void unreadableSchema()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // Has to be in place before runApplication, which shows its message box from inside the
        // call and would otherwise wait there for a user.
        testutil::ModalAnswerer answerer;
        answerer.accept();
        QCOMPARE(runApplication(*qApp, schema, dir.path()), 1);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("配置错误"));
        QCOMPARE(answerer.seen[0].text, QStringLiteral("软件配置解析失败：\n") + problem);
        QVERIFY(!QDir(dir.path() + QStringLiteral("/data")).exists());
    }
};

QTEST_MAIN(TestSchemaStartup)
#include "test_schemastartup.moc"
