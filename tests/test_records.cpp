// Schema accessors and the record operations.
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>

// Three modules, each shaped for its own cases: "orders" names an unknown key and a number in its
// list, "plain" has no list or search so the defaults apply, and "wide" has more fields than a
// default list takes. accessors() depends on the exact order and on which fields are hidden.
static const char *fixtureSchema = R"({
  "app": {"id": "rec"},
  "modules": [
    {"id": "orders", "list": ["no", "missing", "date", 5], "search": ["no", "member"],
     "fields": [
      {"k": "no", "n": "单号", "uniq": 1},
      {"k": "date", "t": "date"},
      {"k": "member", "req": 1},
      {"k": "amount", "t": "money"},
      {"k": "qty", "t": "num"},
      {"k": "paid", "t": "bool"},
      {"k": "stamp", "t": "text", "ro": 1},
      {"k": "shown", "t": "readonly", "ro": 1},
      {"k": "level", "t": "select", "def": "普通", "opts": ["a", {"v": "b"}, {"x": 1}, 3]},
      {"k": "card", "uniq": true},
      {"k": "remark", "t": "textarea", "hide": 1}
    ]},
    {"id": "plain", "fields": [
      {"k": "note", "t": "textarea"}, {"k": "a"}, {"k": "b"}, {"k": "c"}, {"k": "hidden", "hide": 1},
      {"k": "s", "t": "select"}, {"k": "d"}
    ]},
    {"id": "wide", "fields": [
      {"k": "f1"}, {"k": "f2", "hide": 1}, {"k": "f3"}, {"k": "f4"}, {"k": "f5"}, {"k": "f6"}, {"k": "f7"},
      {"k": "f8"}, {"k": "f9"}, {"k": "f10"}, {"k": "f11"}, {"k": "f12"}, {"k": "f13"}, {"k": "f14"},
      {"k": "f15"}, {"k": "f16"}, {"k": "f17"}, {"k": "f18"}, {"k": "f19"}, {"k": "f20"}
    ]}
  ]
})";

// Takes field objects as well as plain strings. An element of another kind gives an empty string,
// so it shows up in a comparison instead of vanishing.
static QStringList keysOf(const QJsonArray &array)
{
    QStringList keys;
    for (const QJsonValue &v : array)
        keys.append(v.isObject() ? v.toObject().value(QStringLiteral("k")).toString() : v.toString());
    return keys;
}

// An unknown key gives an empty object, not a failure, so a mistyped key in a test surfaces only
// later, as a field without type or default.
static QJsonObject fieldByKey(const QJsonObject &module, const QString &key)
{
    const QJsonArray list = fields(module);
    for (const QJsonValue &f : list) {
        if (f.toObject().value(QStringLiteral("k")).toString() == key)
            return f.toObject();
    }
    return QJsonObject();
}

// The tests share one database and one schema, opened once. They stay independent of each other
// because init() empties m_orders and restores the administrator before each test function and
// each data row.
class TestRecords : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Filled in initTestCase(), since findModule() can find the module only after the schema is in
    // use.
    QJsonObject orders;

private slots:
    // The order matters: the schema is set first, then the database is opened, and the module is
    // looked up last. No test creates m_orders itself; they all rely on it existing after this.
    void initTestCase()
    {
        testutil::useSchema(fixtureSchema);
        testutil::openDatabase(dir);
        orders = findModule(QStringLiteral("orders"));
    }
    // The login is reset as well as the table, because some tests switch to the cashier. The tests
    // that take MAX(id) or the first row as the record just saved rely on the empty table.
    void init()
    {
        execSql(QStringLiteral("DELETE FROM m_orders"));
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }

    void accessors()
    {
        QCOMPARE(modules().size(), 3);
        QVERIFY(reports().isEmpty());
        QCOMPARE(tableName(orders), QStringLiteral("m_orders"));
        // A module without an id gives the bare prefix, so the result is not empty and cannot
        // serve as a check for a missing module.
        QCOMPARE(tableName(QJsonObject()), QStringLiteral("m_"));
        QVERIFY(fields(QJsonObject{{QStringLiteral("fields"), 3}}).isEmpty());
        // Of the four list entries, "missing" and 5 match no field and are dropped; the rest keep
        // the order of the list.
        QCOMPARE(keysOf(listFields(orders)), (QStringList{QStringLiteral("no"), QStringLiteral("date")}));
        // Without a list, the fields that are not hidden are taken in schema order, the textarea
        // included.
        QCOMPARE(keysOf(listFields(findModule(QStringLiteral("plain")))),
                 (QStringList{QStringLiteral("note"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("s"), QStringLiteral("d")}));
        // Of the 20 fields, f2 is hidden, which leaves 19; the default list stops at 14. That is
        // f1 and then f3 to f15.
        const QStringList wide = keysOf(listFields(findModule(QStringLiteral("wide"))));
        QCOMPARE(wide.size(), 14);
        QCOMPARE(wide.first(), QStringLiteral("f1"));
        QCOMPARE(wide.at(1), QStringLiteral("f3"));
        QCOMPARE(wide.last(), QStringLiteral("f15"));
        QCOMPARE(keysOf(searchFields(orders)), (QStringList{QStringLiteral("no"), QStringLiteral("member")}));
        // The default search fields leave out the textarea and the hidden field and stop at four,
        // so "d" is not reached though it is declared just like "a".
        QCOMPARE(keysOf(searchFields(findModule(QStringLiteral("plain")))),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("s")}));
        // An option without usable text becomes an empty string instead of being skipped, so the
        // result keeps the length and positions of "opts".
        QCOMPARE(optValues(fieldByKey(orders, QStringLiteral("level"))),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QString()}));
    }

    void displayText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("money whole") << "amount" << QJsonValue(5) << "5.00";
        QTest::newRow("money cents") << "amount" << QJsonValue(12.345) << "12.35";
        // A plain number shows decimals only when it has a fraction, and then two of them: 3 stays
        // "3", 2.5 becomes "2.50". Money has two in either case.
        QTest::newRow("num whole") << "qty" << QJsonValue(3) << "3";
        QTest::newRow("num fraction") << "qty" << QJsonValue(2.5) << "2.50";
        QTest::newRow("num negative") << "qty" << QJsonValue(-4) << "-4";
        QTest::newRow("bool zero") << "paid" << QJsonValue(0) << "否";
        QTest::newRow("bool one") << "paid" << QJsonValue(1) << "是";
        QTest::newRow("text") << "member" << QJsonValue(QStringLiteral("张三")) << "张三";
        // The Undefined value marks a row without the column. Both this and a null fall back to
        // "def", or to empty text where the field has none.
        QTest::newRow("missing uses def") << "level" << QJsonValue(QJsonValue::Undefined) << "普通";
        QTest::newRow("null uses def") << "level" << QJsonValue(QJsonValue::Null) << "普通";
        QTest::newRow("missing no def") << "member" << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("number in text field") << "member" << QJsonValue(7) << "7";
        // Unlike the number above, a JSON boolean in a text field gives empty text, not "true".
        QTest::newRow("boolean value") << "member" << QJsonValue(true) << "";
    }
    void displayText()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QJsonObject row;
        // The row uses column names with the "f_" prefix, while the schema field is found by the
        // bare key.
        if (!value.isUndefined())
            row.insert(QStringLiteral("f_") + key, value);
        QCOMPARE(recVal(row, fieldByKey(orders, key)), text);
    }

    void insertAndUpdate()
    {
        // The number holds a quote, a "%2" and a ":id", which would break the statement or be
        // replaced if the value were pasted into the SQL, passed through arg() or read as a
        // placeholder. The card is a number where text is expected, and the date is left out.
        const QJsonObject record{{QStringLiteral("no"), QStringLiteral("A'1 %2 :id")},
                                 {QStringLiteral("member"), QStringLiteral("李四")},
                                 {QStringLiteral("amount"), QStringLiteral("¥ 1,200.50")},
                                 {QStringLiteral("qty"), QString()},
                                 {QStringLiteral("paid"), QStringLiteral("是")},
                                 {QStringLiteral("stamp"), QStringLiteral("first")},
                                 {QStringLiteral("shown"), QStringLiteral("s1")},
                                 {QStringLiteral("card"), 5}};
        // Id 0 inserts a new record, any other id here updates that one; an empty string means
        // success, otherwise it is the error text.
        QCOMPARE(saveRecord(orders, record, 0), QString());
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        QJsonObject row = loadRecord(orders, id);
        QCOMPARE(row.value(QStringLiteral("f_no")).toString(), QStringLiteral("A'1 %2 :id"));
        // The currency sign, the space and the thousands comma are stripped before conversion, so
        // "¥ 1,200.50" is stored as 1200.5; an empty number is stored as 0.
        QCOMPARE(row.value(QStringLiteral("f_amount")).toDouble(), 1200.5);
        QCOMPARE(row.value(QStringLiteral("f_qty")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("f_paid")).toDouble(), 1.0);
        // Missing and non-text members are stored as empty text, not NULL.
        QCOMPARE(row.value(QStringLiteral("f_date")).toString(), QString());
        // toString() gives an empty string for NULL too, so only this check tells stored empty
        // text from NULL.
        QVERIFY(row.value(QStringLiteral("f_date")).isString());
        QCOMPARE(row.value(QStringLiteral("f_card")).toString(), QString());
        QCOMPARE(row.value(QStringLiteral("sys_operator")).toString(), QStringLiteral("系统管理员"));
        QCOMPARE(row.value(QStringLiteral("sys_ctime")).toString(), row.value(QStringLiteral("sys_utime")).toString());

        // Moves the creation time far back. Otherwise both saves could fall within the same
        // second, and an update that overwrote it would go unnoticed.
        execSql(QStringLiteral("UPDATE m_orders SET sys_ctime='2000-01-01 00:00:00' WHERE id=%1").arg(id));
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        QJsonObject changed = record;
        changed.insert(QStringLiteral("stamp"), QStringLiteral("second"));
        changed.insert(QStringLiteral("shown"), QStringLiteral("s2"));
        changed.insert(QStringLiteral("paid"), QStringLiteral("否"));
        changed.insert(QStringLiteral("qty"), QStringLiteral("3.5"));
        QCOMPARE(saveRecord(orders, changed, id), QString());
        row = loadRecord(orders, id);
        // Both fields are marked "ro", yet only the one of type text keeps its first value on
        // update; the one of type "readonly" takes the new value.
        QCOMPARE(row.value(QStringLiteral("f_stamp")).toString(), QStringLiteral("first"));
        QCOMPARE(row.value(QStringLiteral("f_shown")).toString(), QStringLiteral("s2"));
        QCOMPARE(row.value(QStringLiteral("f_paid")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("f_qty")).toDouble(), 3.5);
        QCOMPARE(row.value(QStringLiteral("sys_ctime")).toString(), QStringLiteral("2000-01-01 00:00:00"));
        QCOMPARE(row.value(QStringLiteral("sys_operator")).toString(), QStringLiteral("收银员"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
    }

    // Only the exact texts listed first count as true, and case matters: "TRUE" is stored as 0.
    void boolTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::newRow("是") << "是" << 1.0;
        QTest::newRow("1") << "1" << 1.0;
        QTest::newRow("true") << "true" << 1.0;
        QTest::newRow("TRUE") << "TRUE" << 0.0;
        QTest::newRow("yes") << "yes" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void boolTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, stored);
        // The record lacks the required "member" and is still saved, so saveRecord() does not
        // enforce "req"; a caller has to check that beforehand.
        QCOMPARE(saveRecord(orders, QJsonObject{{QStringLiteral("paid"), text}}, 0), QString());
        QCOMPARE(
            queryRows(QStringLiteral("SELECT f_paid FROM m_orders")).first().value(QStringLiteral("f_paid")).toDouble(),
            stored);
    }

    void duplicates()
    {
        const QJsonObject first{{QStringLiteral("no"), QStringLiteral("N1")},
                                {QStringLiteral("card"), QStringLiteral("C1")}};
        // The last argument is the id to leave out of the search; 0 leaves out none, as for a
        // record not yet saved.
        QVERIFY(!recordExists(orders, first, 0));
        QCOMPARE(saveRecord(orders, first, 0), QString());
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        QVERIFY(recordExists(orders, first, 0));
        QVERIFY(!recordExists(orders, first, id)); // the record itself does not count
        // One matching unique field is enough; this record has no number at all.
        QVERIFY(recordExists(orders, QJsonObject{{QStringLiteral("card"), QStringLiteral("C1")}}, 0));
        QVERIFY(!recordExists(orders, QJsonObject{{QStringLiteral("no"), QString()}}, 0));
        QVERIFY(!recordExists(orders, QJsonObject{{QStringLiteral("no"), QStringLiteral("n'1%")}}, 0));
        // Without the check the unique index refuses the second insert and the error text comes back.
        testutil::WarningCatcher catcher;
        QVERIFY(!saveRecord(orders, first, 0).isEmpty());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);
    }

    void deleteNeedsAdministrator()
    {
        QCOMPARE(saveRecord(orders, QJsonObject{{QStringLiteral("no"), QStringLiteral("D1")}}, 0), QString());
        const int id = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        const Outcome refused = deleteRecord(orders, id);
        QCOMPARE(int(refused.kind), int(Outcome::Refused));
        QCOMPARE(refused.title, QStringLiteral("权限不足"));
        QCOMPARE(refused.text, QStringLiteral("仅管理员可执行删除操作"));
        // The refusal must come before any change, so the row is still counted here.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 1);

        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // The same call now succeeds: the right is judged by the user logged in at the time of the
        // call.
        QVERIFY(deleteRecord(orders, id).ok());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
        // A deleted id loads as an empty object, not an error. recVal() then shows the field's
        // default, so displayed text alone does not tell that the record is gone.
        QVERIFY(loadRecord(orders, id).isEmpty());
        QCOMPARE(recVal(loadRecord(orders, id), fieldByKey(orders, QStringLiteral("level"))), QStringLiteral("普通"));
    }
};

QTEST_MAIN(TestRecords)
#include "test_records.moc"
