// The schema read once into definitions: what cannot be read is listed, defaults hold, and the definitions
// follow the schema when it changes.
#include "engine/datafile/database.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "tests/enginetestutil.h"

#include <QJsonDocument>
#include <QSet>

namespace {

// Feeds small JSON schemas through readSchema, loadSchema and schemaDef and checks the
// definitions, the problem texts and the per-type rules that come out. Texts go in either directly
// through readSchema, or through the shared SCHEMA(), from which schemaDef() and findModule()
// answer. Tests that use SCHEMA() set it themselves first, so they don't depend on the order in
// which they run. The last test goes on to a real database and follows a value from saving to
// reading back.
QJsonObject parsed(const QByteArray &json)
{
    // A text that does not parse, or whose top level is not an object, gives an empty object here
    // without any error. A mistyped literal would therefore read as a schema with no modules.
    return QJsonDocument::fromJson(json).object();
}

// Two modules: orders with a member link and picker, members.
const char *kGood = R"({"modules":[
 {"id":"orders","name":"收银单","fields":[
   {"k":"no","n":"单号","t":"text","auto":"DJ{N4}"},
   {"k":"member","n":"会员","ref":{"mod":"members","show":"name","fill":{"member_id":"id"}}},
   {"k":"member_id","t":"num","link":"members","hide":1,"ro":1},
   {"k":"amount","n":"金额","t":"money","sum":1,"w":0}]},
 {"id":"members","name":"会员","fields":[{"k":"name","n":"姓名"}]}]})";

} // namespace

class TestSchemaReader : public QObject
{
    Q_OBJECT

private slots:
    // Reads the schema the program ships with, so a problem in it fails here by name. The module
    // count is exact and has to be changed along with the schema whenever a module is added or
    // removed.
    void shippedSchemaReadsWhole()
    {
        const SchemaRead read = readSchema(parsed(schemaText()));
        QCOMPARE(read.problems, QStringList());
        QCOMPARE(read.schema.modules.size(), 83);
        QVERIFY(read.schema.module(QStringLiteral("orders")));
    }

    void problems_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("problems");
        // Appended to the row with the dangling ref, so that the schema there has one module that
        // does exist besides the one that does not.
        const QByteArray members = R"({"id":"members","name":"会员","fields":[{"k":"name"}]})";
        QTest::newRow("unknown type")
            << QByteArray(R"({"modules":[{"id":"a","name":"甲","fields":[{"k":"x","t":"colour"}]}]})")
            << QStringList{QStringLiteral("模块【甲】字段【x】：未知的字段类型“colour”")};
        // This module has no name, so the message falls back to its id. The second x has a valid
        // type, which leaves the repeated key as the one problem.
        QTest::newRow("key twice") << QByteArray(R"({"modules":[{"id":"a","fields":[{"k":"x"},{"k":"x","t":"num"}]}]})")
                                   << QStringList{QStringLiteral("模块【a】字段【x】：字段键重复")};
        // Without a key the field can only be named by its position, which is counted from 1:
        // array index 0 is reported as field 1.
        QTest::newRow("no key") << QByteArray(R"({"modules":[{"id":"a","name":"甲","fields":[{"n":"名称"}]}]})")
                                << QStringList{QStringLiteral("模块【甲】：第 1 个字段没有键（k）")};
        QTest::newRow("ref to nothing")
            << (R"({"modules":[{"id":"a","name":"甲","fields":[{"k":"m","ref":{"mod":"gone","show":"name"}}]},)" +
                members + "]}")
            << QStringList{QStringLiteral("模块【甲】字段【m】：ref 指向不存在的模块“gone”")};
        QTest::newRow("link to nothing")
            << QByteArray(R"({"modules":[{"id":"a","name":"甲","fields":[{"k":"m_id","t":"num","link":"gone"}]}]})")
            << QStringList{QStringLiteral("模块【甲】字段【m_id】：link 指向不存在的模块“gone”")};
        // The second module with the id is the one reported, under its own name 乙, not the first
        // holder of the id.
        QTest::newRow("module twice") << QByteArray(R"({"modules":[{"id":"a","name":"甲"},{"id":"a","name":"乙"}]})")
                                      << QStringList{QStringLiteral("模块【乙】：模块标识“a”重复")};
        // Reading goes on after a problem. The bad type of x and the dangling link of y are both
        // listed, in the order the fields stand in the schema.
        QTest::newRow("several, in schema order")
            << QByteArray(R"({"modules":[{"id":"a","fields":[{"k":"x","t":"int"},{"k":"y","link":"b"}]}]})")
            << QStringList{QStringLiteral("模块【a】字段【x】：未知的字段类型“int”"),
                           QStringLiteral("模块【a】字段【y】：link 指向不存在的模块“b”")};
        // Read leniently: a member of another JSON type takes its default and is no problem.
        QTest::newRow("type not text") << QByteArray(R"({"modules":[{"id":"a","fields":[{"k":"x","t":5}]}]})")
                                       << QStringList();
        QTest::newRow("good") << QByteArray(kGood) << QStringList();
        QTest::newRow("empty") << QByteArray("{}") << QStringList();
    }
    void problems()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, problems);
        QCOMPARE(readSchema(parsed(json)).problems, problems);
    }

    void loadRefusesWhatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failure");
        // An empty failure means the exact text is not compared: the detail comes from the JSON
        // parser, so only the heading and the presence of some detail are checked.
        QTest::newRow("not json") << QByteArray("{\"modules\": [") << QString();
        QTest::newRow("not an object") << QByteArray("[]") << QStringLiteral("软件配置解析失败：\n顶层不是对象");
        QTest::newRow("two problems")
            << QByteArray(R"({"modules":[{"id":"a","fields":[{"k":"x","t":"int"},{"k":"x"}]}]})")
            << QStringLiteral(
                   "软件配置解析失败：\n模块【a】字段【x】：未知的字段类型“int”\n模块【a】字段【x】：字段键重复");
    }
    void loadRefusesWhatCannotBeRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failure);
        // A known good schema is in place before the bad one is loaded, so that the last
        // comparison can show a refused load leaves the current schema as it was.
        SCHEMA() = parsed(kGood);
        const QString text = loadSchema(json);
        QVERIFY(text.startsWith(QStringLiteral("软件配置解析失败：\n")));
        // The heading is 10 characters long with its line break, so more than 10 means that at
        // least one character of explanation follows it.
        QVERIFY(text.size() > 10);
        if (!failure.isEmpty())
            QCOMPARE(text, failure);
        QCOMPARE(SCHEMA(), parsed(kGood));
    }

    void loadTakesAReadableSchema()
    {
        // Emptied first, so that the comparison below can only hold if loadSchema itself stored
        // the schema. An empty string returned from loadSchema means success.
        SCHEMA() = QJsonObject();
        QCOMPARE(loadSchema(kGood), QString());
        QCOMPARE(SCHEMA(), parsed(kGood));
        QCOMPARE(schemaDef().modules.size(), 2);
    }

    void definitionsHoldTheMembersAndDefaults()
    {
        SCHEMA() = parsed(kGood);
        const ModuleDef *orders = schemaDef().module(QStringLiteral("orders"));
        QVERIFY(orders);
        QCOMPARE(orders->table(), QStringLiteral("m_orders"));
        const FieldDef *member = orders->field(QStringLiteral("member"));
        // QVERIFY leaves the test function when it fails, so these checks also guard the pointer
        // and the optional ref that the next lines dereference.
        QVERIFY(member && member->ref);
        QCOMPARE(member->type, FieldType::Text);
        // The type is Text by default because the schema has no "t" for this field; typeWritten
        // keeps that apart from a field that spells out "text".
        QVERIFY(!member->typeWritten);
        QCOMPARE(member->ref->module, QStringLiteral("members"));
        // Each pair holds the key of the field to fill in this module first, then the key read
        // from the referenced module: "member_id":"id" becomes (member_id, id).
        QCOMPARE(member->ref->fill,
                 (QList<QPair<QString, QString>>{{QStringLiteral("member_id"), QStringLiteral("id")}}));
        const FieldDef *link = orders->field(QStringLiteral("member_id"));
        // The schema writes these flags as the number 1, not as true, and they must still read as
        // set.
        QVERIFY(link && link->isLink() && link->hide && link->ro && !link->formWritable());
        const FieldDef *amount = orders->field(QStringLiteral("amount"));
        QVERIFY(amount && amount->sum && amount->isNumber());
        QCOMPARE(amount->width, 120); // below 1 counts as missing
        QCOMPARE(amount->column(), QStringLiteral("f_amount"));
        QCOMPARE(orders->field(QStringLiteral("no"))->autoPattern, QStringLiteral("DJ{N4}"));
        QCOMPARE(orders->field(QStringLiteral("no"))->caption, QStringLiteral("单号"));
        // An unknown key or module id gives a null pointer, so callers have to check before use.
        QVERIFY(!orders->field(QStringLiteral("nothing")));
        QVERIFY(!schemaDef().module(QStringLiteral("nothing")));
    }

    void definitionsFollowTheSchema()
    {
        SCHEMA() = parsed(kGood);
        // Asks for the definitions once before the change, so that they have already been built
        // from the old schema. Without this, definitions that failed to follow a later change
        // would go unnoticed.
        QVERIFY(schemaDef().module(QStringLiteral("orders")));
        // Qt's JSON values are copies, so an edit deep inside does not reach SCHEMA() by itself.
        // Each level is taken out, changed and put back into the one above, and the assignment at
        // the end makes it count.
        QJsonObject changed = SCHEMA();
        QJsonArray modules = changed.value(QStringLiteral("modules")).toArray();
        QJsonObject members = modules.at(1).toObject();
        members.insert(QStringLiteral("fields"),
                       QJsonArray{QJsonObject{{QStringLiteral("k"), QStringLiteral("phone")}}});
        // Must come before removeAt(0), which moves members from index 1 to index 0.
        modules.replace(1, members);
        modules.removeAt(0);
        changed.insert(QStringLiteral("modules"), modules);
        SCHEMA() = changed;
        QVERIFY(!schemaDef().module(QStringLiteral("orders")));
        QVERIFY(hasField(findModule(QStringLiteral("members")), QStringLiteral("phone")));
        QVERIFY(!hasField(findModule(QStringLiteral("members")), QStringLiteral("name")));
    }

    void aModuleOutsideTheSchemaIsReadOnItsOwn()
    {
        SCHEMA() = parsed(kGood);
        // This is a copy. Changing its fields makes a module that has the id of one in the schema
        // but other contents.
        QJsonObject orders = findModule(QStringLiteral("orders"));
        QVERIFY(hasField(orders, QStringLiteral("amount")));
        orders.insert(QStringLiteral("fields"),
                      QJsonArray{QJsonObject{{QStringLiteral("k"), QStringLiteral("other")}}});
        // The answer has to come from the object passed in. Looking it up by its id alone would
        // still find amount, as the first check on the same id did.
        QVERIFY(!hasField(orders, QStringLiteral("amount")));
        QVERIFY(hasField(orders, QStringLiteral("other")));
        // The module in the schema keeps its own fields, whatever was asked about the changed copy
        // in between.
        QVERIFY(hasField(findModule(QStringLiteral("orders")), QStringLiteral("amount")));
    }

    // Every type has its own row in the table, named as the schema writes it: a type without one would
    // silently take the rules of another.
    void everyTypeHasItsRow()
    {
        const QStringList names{QStringLiteral("text"),     QStringLiteral("select"),   QStringLiteral("bool"),
                                QStringLiteral("money"),    QStringLiteral("num"),      QStringLiteral("date"),
                                QStringLiteral("datetime"), QStringLiteral("time"),     QStringLiteral("textarea"),
                                QStringLiteral("image"),    QStringLiteral("password"), QStringLiteral("readonly")};
        QSet<int> seen;
        for (const QString &name : names) {
            const std::optional<FieldType> type = fieldTypeNamed(name);
            // Stops the test before an empty optional is dereferenced below.
            QVERIFY2(type, qPrintable(name));
            QCOMPARE(fieldTypeRule(*type).type, *type);
            QCOMPARE(QString(fieldTypeRule(*type).name), name);
            seen.insert(int(*type));
        }
        QCOMPARE(seen.size(), names.size());
        // Ties the list of names to the enum: with 12 names, Readonly must have the value 11. This
        // relies on Readonly being the last enumerator and on values that run from 0 without gaps,
        // so a type added before it fails here until its name is listed.
        QCOMPARE(seen.size(), int(FieldType::Readonly) + 1);
        // Names match by exact case, and an empty name is no type.
        QVERIFY(!fieldTypeNamed(QStringLiteral("Text")));
        QVERIFY(!fieldTypeNamed(QString()));
    }

    // The per-type table as the schema format gives it: the column type, what a list shows, how a value is
    // stored and what the form reads back.
    void fieldTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("storage");
        struct Row
        {
            const char *name, *type, *column, *value, *shown, *back, *storage;
        };
        // Shown and back can differ. A money value of 12.5 is listed as "¥ 12.50" but returns to
        // the form as "12.50", without the sign. A bool given as "1" is shown unchanged, yet comes
        // back as 是 once it has been stored as an integer.
        const Row rows[] = {
            {"text", "text", "TEXT", "12", "12", "12", "text"},
            {"unknown reads as text", "colour", "TEXT", "12", "12", "12", "text"},
            {"money", "money", "REAL DEFAULT 0", "12.5", "¥ 12.50", "12.50", "real"},
            {"num", "num", "REAL DEFAULT 0", "3.0", "3", "3", "real"},
            {"bool", "bool", "INTEGER DEFAULT 0", "是", "是", "是", "integer"},
            {"bool no", "bool", "INTEGER DEFAULT 0", "否", "否", "否", "integer"},
            {"bool typed 1", "bool", "INTEGER DEFAULT 0", "1", "1", "是", "integer"},
            {"date", "date", "TEXT", "2026-05-01", "2026-05-01", "2026-05-01", "text"},
            {"select", "select", "TEXT", "现金", "现金", "现金", "text"},
            {"readonly", "readonly", "TEXT", "x", "x", "x", "text"},
        };
        for (const Row &r : rows)
            QTest::newRow(r.name) << QString::fromUtf8(r.type) << QString::fromUtf8(r.column)
                                  << QString::fromUtf8(r.value) << QString::fromUtf8(r.shown)
                                  << QString::fromUtf8(r.back) << QString::fromUtf8(r.storage);
    }
    void fieldTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, back);
        QFETCH(QString, storage);
        // Describes the same field x as the schema text below, so the rules checked on it directly
        // also apply to the stored column.
        const QJsonObject field{{QStringLiteral("k"), QStringLiteral("x")}, {QStringLiteral("t"), type}};
        QCOMPARE(columnType(field), column);
        QCOMPARE(fieldDisplayText(fieldTypeOf(field), value), shown);
        QTemporaryDir dir;
        testutil::useSchema(QStringLiteral(R"({"app":{"id":"t"},"modules":[{"id":"m","fields":[{"k":"x","t":"%1"}]}]})")
                                .arg(type)
                                .toUtf8());
        testutil::openDatabase(dir);
        const QJsonObject module = findModule(QStringLiteral("m"));
        // Record id 0 saves a new record, and an empty string returned means it was stored. The
        // new id is read from the table afterwards.
        QCOMPARE(saveRecord(module, QJsonObject{{QStringLiteral("x"), value}}, 0), QString());
        // SQLite's typeof gives the storage class of the value itself, not the declared type of
        // the column, so this shows how the value was really stored.
        QCOMPARE(scalar(QStringLiteral("SELECT typeof(f_x) FROM m_m")), storage);
        const int id = scalar(QStringLiteral("SELECT id FROM m_m")).toInt();
        QCOMPARE(recVal(loadRecord(module, id), field), back);
        // Closed while dir still exists, because QTemporaryDir removes its folder at the end of
        // this function.
        testutil::closeDatabase();
    }
};

QTEST_GUILESS_MAIN(TestSchemaReader)
#include "test_schemareader.moc"
