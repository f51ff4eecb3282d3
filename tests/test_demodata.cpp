// Demo data: the one-time seeding decision, the rows of the shipped script and the committed script itself.
#include "engine/datafile/demodata.h"
#include "engine/schema/autocode.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"
#include "tools/demoscript.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Reads a file below the source tree, SOURCE_DIR being a string literal macro joined to "/" at
// compile time. A file that cannot be opened gives an empty array, so the caller checks for
// emptiness before comparing. Without the Text flag the line ends come through unchanged, which a
// byte-for-byte comparison needs.
QByteArray readSourceFile(const QString &relative)
{
    QFile file(QStringLiteral(SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The opening rows of the stock and points ledgers: what the script's rows do not account for of each product's
// stock and each member's points.
int openingRows(const QString &table)
{
    // Only rows that point at an existing product are counted. An opening row with a dangling
    // product id is left out here but still stands in the table, so the totals checked by the
    // tests would no longer match.
    if (table == QStringLiteral("m_stock_ledger"))
        return countSql(
            QStringLiteral("SELECT COUNT(*) FROM m_stock_ledger WHERE f_ltype='期初' AND sys_operator='系统' "
                           "AND f_product_id IN (SELECT id FROM m_products)"));
    if (table == QStringLiteral("m_points_log"))
        return countSql(
            QStringLiteral("SELECT COUNT(*) FROM m_points_log WHERE f_kind='期初' AND sys_operator='系统' AND "
                           "f_member_id IN (SELECT id FROM m_customers)"));
    // Any other table holds no opening rows, so its expected total is kDemoRowsPerModule alone.
    return 0;
}

// Adds up the rows of every module's table. The log entry that seeding writes is not part of the
// sum: failedCommitRecordsNothingImported expects 0 here while sys_logs holds a row.
int moduleRows()
{
    int total = 0;
    for (const QJsonValue &m : modules())
        total += countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(m.toObject())));
    return total;
}

// SQLite's 'now' is UTC; around midnight the demo dates differ from the local ones by a day.
bool localAndUtcDatesAgree()
{
    // At UTC+8, for instance, 07:00 local time is 23:00 UTC of the day before, so this is false
    // until 08:00. Tests that compare a local date with the demo rows skip themselves then.
    return QDate::currentDate() == QDateTime::currentDateTimeUtc().date();
}

} // namespace

// Each test starts on a new database and looks at what seedDemoData() leaves in three places: the
// module tables, the seed_v1 setting and sys_logs. The setting ends as the number of imported
// rows, as "skip-existing" when records were already there, or keeps "cleared". The last two tests
// read the script as text and seed nothing.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void seedsEveryModuleOnce();
    void databaseWithRecordsIsNotSeeded();
    void clearedDatabaseIsNotSeeded();
    void failedCommitRecordsNothingImported();
    void rowsFollowTheConventions();
    void autoCodesContinueAfterTheDemoCodes_data();
    void autoCodesContinueAfterTheDemoCodes();
    void todaysTurnoverIsTheFirstOrder();
    void demoOrdersHaveNoStrayMoney();
    void committedScriptIsTheGeneratorOutput();
    void scriptShape();

private:
    // Made by init() and deleted by cleanup() for every test and every data row, so no rows pass
    // from one to the next.
    QTemporaryDir *dir = nullptr;
};

// Qt Test runs this before each test function and each data row, but not before a _data function.
// A failed check here keeps the test body from running.
void TestDemoData::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    testutil::useShippedSchema();
    testutil::openDatabase(*dir);
    QVERIFY(DB().isOpen());
}

// The database is closed first because deleting the QTemporaryDir removes its files, and some
// platforms refuse to remove a file that is still open.
void TestDemoData::cleanup()
{
    testutil::closeDatabase();
    delete dir;
    dir = nullptr;
}

void TestDemoData::seedsEveryModuleOnce()
{
    // Set up before seeding so that SQL errors raised during the import are counted.
    testutil::WarningCatcher catcher;
    seedDemoData();
    QCOMPARE(catcher.sqlErrors(), 0);
    // 1640 is 82 modules of 20 rows. The order lines and the opening rows are made outside the
    // script and are not in this figure.
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("1640"));
    for (const QJsonValue &m : modules()) {
        const QString table = tableName(m.toObject());
        const int opening = openingRows(table);
        // The first count takes in the opening rows, the second only the script's. With 5 opening
        // rows a ledger would hold 25 rows, 20 of them by 系统预置; a row from any other source would
        // break the first comparison.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), kDemoRowsPerModule + opening);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE sys_operator='系统预置'").arg(table)),
                 kDemoRowsPerModule);
    }
    // The oldest entry is taken, so the import has to be the first thing logged in a new database.
    const QList<QJsonObject> log = queryRows(QStringLiteral("SELECT * FROM sys_logs ORDER BY id LIMIT 1"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().value(QStringLiteral("f_action")).toString(), QStringLiteral("初始化演示数据"));
    QCOMPARE(log.first().value(QStringLiteral("f_detail")).toString(), QStringLiteral("已导入 1640 条示例记录"));
    QCOMPARE(log.first().value(QStringLiteral("f_user")).toString(), QStringLiteral("admin"));
    QCOMPARE(log.first().value(QStringLiteral("f_role")).toString(), QStringLiteral("管理员"));

    // The decision is final: a second run, even after every record is gone, adds nothing.
    execSql(QStringLiteral("DELETE FROM m_orders"));
    seedDemoData();
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders")), 0);
    // There are 83 modules, the order lines included. With m_orders emptied, 82 still hold their
    // 20 rows, so the lines outlive the orders deleted here. The opening rows are counted afresh
    // and added.
    QCOMPARE(moduleRows(), 82 * kDemoRowsPerModule + openingRows(QStringLiteral("m_stock_ledger")) +
                               openingRows(QStringLiteral("m_points_log")));
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='初始化演示数据'")), 1);
}

void TestDemoData::databaseWithRecordsIsNotSeeded()
{
    // A single record in one module's table is enough to rule out the import, and it must be the
    // only row afterwards.
    QVERIFY(execSql(QStringLiteral("INSERT INTO m_fx_member_freeze(f_no, f_member) VALUES('DJ1', '自有记录')")));
    seedDemoData();
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("skip-existing"));
    QCOMPARE(moduleRows(), 1);
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='初始化演示数据'")), 0);
}

void TestDemoData::clearedDatabaseIsNotSeeded()
{
    // The tables are empty here, so only the stored value can hold the import back. It must also
    // stay "cleared" and not turn into "skip-existing".
    setCfg(QStringLiteral("seed_v1"), QStringLiteral("cleared"));
    seedDemoData();
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("cleared"));
    QCOMPARE(moduleRows(), 0);
}

void TestDemoData::failedCommitRecordsNothingImported()
{
    // A deferred foreign key violation makes the final commit fail after every insert succeeded.
    QVERIFY(execSql(QStringLiteral("PRAGMA foreign_keys=ON")));
    QVERIFY(execSql(QStringLiteral("CREATE TABLE zz_parent(id INTEGER PRIMARY KEY)")));
    QVERIFY(execSql(
        QStringLiteral("CREATE TABLE zz_child(pid INTEGER REFERENCES zz_parent(id) DEFERRABLE INITIALLY DEFERRED)")));
    // Each staff row adds a child row with pid 999. As the constraint is deferred, the insert
    // itself succeeds and the violation is only reported at commit.
    QVERIFY(execSql(
        QStringLiteral("CREATE TRIGGER zz_staff AFTER INSERT ON m_staff BEGIN INSERT INTO zz_child VALUES(999); END")));
    testutil::WarningCatcher catcher;
    seedDemoData();
    // Exactly one error: the commit. A second one would mean that an insert had failed too.
    QCOMPARE(catcher.sqlErrors(), 1);
    QCOMPARE(moduleRows(), 0);
    // The rows are gone with the transaction, yet the attempt is still recorded, in the setting as
    // "0" and in the log as 0 imported records.
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("0"));
    QCOMPARE(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='初始化演示数据'")),
             QStringLiteral("已导入 0 条示例记录"));
}

void TestDemoData::rowsFollowTheConventions()
{
    seedDemoData();
    // SQLite evaluates this itself, so the demo dates are compared with the same UTC day they were
    // made from and no skip is needed around midnight.
    const QString today = QStringLiteral("date('now')");
    for (const QJsonValue &m : modules()) {
        const QJsonObject module = m.toObject();
        // A bill's lines are its orders' own, made from them (test_democoherence checks them).
        if (module.value(QStringLiteral("id")).toString() == QStringLiteral("order_lines"))
            continue;
        const QString table = tableName(module);
        const QString name = module.value(QStringLiteral("name")).toString();
        // Record times spread from today back five months, one distinct day per row.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT date(sys_ctime)) FROM %1").arg(table)),
                 kDemoRowsPerModule);
        // The comparison is done in SQL, which gives 1 or 0, and scalar() hands that back as text.
        // The ledgers' opening rows are not filtered out, so their days must be among those the
        // demo rows use.
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(date(sys_ctime)) = %1 FROM %2").arg(today, table)),
                 QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT MIN(date(sys_ctime)) = date('now','-155 days') FROM %1").arg(table)),
                 QStringLiteral("1"));
        for (const QJsonValue &f : fields(module)) {
            const QJsonObject field = f.toObject();
            const QString column = QStringLiteral("f_") + field.value(QStringLiteral("k")).toString();
            const FieldType type = fieldTypeOf(field);
            // A commission rule's scope left empty fits every line of its kind.
            if (table == QStringLiteral("m_commission_rule") &&
                QStringList{QStringLiteral("f_service"), QStringLiteral("f_product"), QStringLiteral("f_category"),
                            QStringLiteral("f_customer")}
                    .contains(column))
                continue;
            const QString where = QStringLiteral("%1 IS NULL OR %1=''").arg(column);
            // Every field holds a value (an absent attendance time only for an absence or a day off).
            const int empty = countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
            // A link holds an id only where the row names a record that exists.
            // A discount's reason only where there is a discount (the demo's orders take none).
            const bool reasonOfNoDiscount = column == QStringLiteral("f_discount_reason") &&
                                            countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f_discount<>0 AND "
                                                                    "COALESCE(f_discount_reason,'')=''")
                                                         .arg(table)) == 0;
            // The discount query above runs only for the column f_discount_reason, thanks to the
            // short-circuit; on a table without f_discount it would fail. It excuses empty reasons
            // only while no row with a discount lacks one. Time fields and links are not checked
            // for emptiness at all.
            if (type != FieldType::Time && !field.contains(QStringLiteral("link")) && !reasonOfNoDiscount)
                QVERIFY2(empty == 0, qPrintable(table + QLatin1Char('.') + column));
            if (type == FieldType::Select) {
                const QStringList options = optValues(field);
                const int distinct = countSql(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2").arg(column, table));
                // With 5 options all 5 must occur; with 25 only the first 20 can, one for each
                // row.
                QCOMPARE(distinct, std::min(static_cast<int>(options.size()), kDemoRowsPerModule));
                // Looks for each expected option by name. Together with the distinct count this
                // also shows that the column holds no value from outside the option list.
                for (int i = 0; i < std::min(static_cast<int>(options.size()), kDemoRowsPerModule); ++i)
                    QVERIFY2(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=%3")
                                          .arg(table, column, q(options.at(i)))) > 0,
                             qPrintable(table + QLatin1Char('.') + column + QLatin1Char(' ') + options.at(i)));
            }
            // SQLite can keep text in a numeric column, so the stored type is checked. A price
            // stored as text or a NULL would be counted here.
            if ((type == FieldType::Money || type == FieldType::Num) && !field.contains(QStringLiteral("link")))
                QVERIFY2(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE typeof(%2) NOT IN ('real','integer')")
                                      .arg(table, column)) == 0,
                         qPrintable(table + QLatin1Char('.') + column));
            // COUNT(DISTINCT) passes over NULLs, so a missing value lowers the figure just as a
            // repeated one does.
            if (isFlag(field.value(QStringLiteral("uniq"))))
                QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2").arg(column, table)),
                         kDemoRowsPerModule);
            // Checks the shape and zero padding, not the calendar: 2026-3-6 is caught, 2026-19-39
            // is not. A NULL is not counted here; the check for empty fields deals with it.
            if (type == FieldType::Date)
                QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 NOT GLOB "
                                                 "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'")
                                      .arg(table, column)),
                         0);
        }
        // The operator filter leaves out the opening rows, which would otherwise shift the
        // numbering below.
        const QList<QJsonObject> remarks =
            queryRows(QStringLiteral("SELECT f_remark FROM %1 WHERE sys_operator='系统预置' ORDER BY id").arg(table));
        // The remark ends with the module's name and the row's number padded to two digits, so the
        // first row ends in #01 and the twentieth in #20.
        for (int r = 0; r < remarks.size(); ++r)
            QVERIFY(remarks.at(r)
                        .value(QStringLiteral("f_remark"))
                        .toString()
                        .endsWith(QStringLiteral("（%1#%2）").arg(name).arg(r + 1, 2, 10, QLatin1Char('0'))));
    }
    // The main date of the orders walks back through the fixed offsets.
    const QList<QJsonObject> offsets = queryRows(
        QStringLiteral("SELECT CAST(julianday('now','start of day') - julianday(f_date) AS INTEGER) AS n FROM m_orders "
                       "ORDER BY id"));
    // The numbers come back as JSON doubles; QString::number prints 20.0 as "20", which keeps the
    // joined list free of decimals.
    QStringList days;
    for (const QJsonObject &row : offsets)
        days << QString::number(row.value(QStringLiteral("n")).toDouble());
    // Fourteen days in a row, then wider gaps, twenty offsets in all. The last one, 155, is the
    // same distance as the oldest record time checked above.
    QCOMPARE(days.join(QLatin1Char(',')), QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13,20,35,65,95,125,155"));
    // The room board shows every room state.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_room) FROM m_rooms")), kDemoRowsPerModule);
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(DISTINCT f_room_status) FROM m_rooms")), 5);
    // Amounts add up where they depend on each other.
    QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_orders WHERE abs(f_amount - f_price*f_qty) > 0.001")), 0);
    // Amounts are floating point, so a tiny rounding difference is allowed; an error of one cent,
    // 0.01, is still ten times the tolerance.
    QCOMPARE(
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_receivable WHERE abs(f_balance - (f_amount-f_paid)) > 0.001")),
        0);
    // Stock equal to the minimum counts as low. Both sides must have products, so that a low-stock
    // list is neither empty nor the whole table.
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_products WHERE f_stock<=f_min_stock")) > 0);
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_products WHERE f_stock>f_min_stock")) > 0);
}

void TestDemoData::autoCodesContinueAfterTheDemoCodes_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("key");
    // This function runs before init(), so the schema has to be loaded here for modules() to list
    // anything.
    testutil::useShippedSchema();
    for (const QJsonValue &m : modules()) {
        for (const QJsonValue &f : fields(m.toObject())) {
            // Only fields with an "auto" pattern get a row. Each row then runs on a freshly seeded
            // database of its own.
            if (f.toObject().value(QStringLiteral("auto")).toString().isEmpty())
                continue;
            const QString module = m.toObject().value(QStringLiteral("id")).toString();
            const QString key = f.toObject().value(QStringLiteral("k")).toString();
            QTest::newRow(qPrintable(module + QLatin1Char('.') + key)) << module << key;
        }
    }
}

void TestDemoData::autoCodesContinueAfterTheDemoCodes()
{
    QFETCH(QString, module);
    QFETCH(QString, key);
    // The expected code is built from the local date, while the demo rows follow SQLite's UTC day;
    // where the two differ the number would not continue from theirs.
    if (!localAndUtcDatesAgree())
        QSKIP("local and UTC dates differ");
    seedDemoData();
    const QJsonObject mod = findModule(module);
    QJsonObject field;
    for (const QJsonValue &f : fields(mod)) {
        if (f.toObject().value(QStringLiteral("k")).toString() == key)
            field = f.toObject();
    }
    // The first two characters of the pattern are the prefix. With DJ on 6 March 2026 the expected
    // code is DJ202603060021: the demo rows have used 0001 to 0020.
    const QString pattern = field.value(QStringLiteral("auto")).toString();
    const QString expected =
        pattern.left(2) + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0021");
    QCOMPARE(autoCode(mod, field), expected);
}

void TestDemoData::todaysTurnoverIsTheFirstOrder()
{
    if (!localAndUtcDatesAgree())
        QSKIP("local and UTC dates differ");
    seedDemoData();
    // The card is picked by position, so its name is checked first; a reordered schema then fails
    // with a clear message.
    const QJsonObject card = SCHEMA().value(QStringLiteral("cards")).toArray().first().toObject();
    QCOMPARE(card.value(QStringLiteral("n")).toString(), QStringLiteral("今日营业额"));
    const QList<QJsonObject> todays =
        queryRows(bindVars(QStringLiteral("SELECT id, f_amount FROM m_orders WHERE f_date=:today")));
    // Among the offsets only the first is 0, so just one order is dated today, and it is the first
    // row inserted.
    QCOMPARE(todays.size(), 1);
    QCOMPARE(todays.first().value(QStringLiteral("id")).toDouble(), 1.0);
    const double amount = todays.first().value(QStringLiteral("f_amount")).toDouble();
    QVERIFY(amount > 0);
    // The card's own SQL is run and compared as text, so the order's amount goes through numText()
    // to get the same form.
    QCOMPARE(scalar(bindVars(card.value(QStringLiteral("sql")).toString())), numText(amount));
}

// A cash-flow line naming an order counts as that order's money: a demo rent line naming an unpaid order
// would make its checkout take the rent as well. The lines that name orders are the orders' own takings and
// give-backs, and none names an order still to be paid.
void TestDemoData::demoOrdersHaveNoStrayMoney()
{
    seedDemoData();
    // Without this the zero below would also hold if no cash-flow line named an order.
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c JOIN m_orders o ON c.f_related=o.f_no")) > 0);
    // Counts lines that break any of the three rules. IFNULL turns a missing order id into 0,
    // which no order has, so a line that names an order by number but lacks its id is caught as
    // well.
    QCOMPARE(
        countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c JOIN m_orders o ON c.f_related=o.f_no WHERE "
                                "o.f_status IN ('待付款','挂账') OR c.f_item NOT IN ('营业收款','作废退款','单据退款') "
                                "OR IFNULL(c.f_order_id,0)<>o.id")),
        0);
    // The other kind must exist too: lines for which no order is found, those with an empty
    // f_related included.
    QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_cashflow c WHERE NOT EXISTS(SELECT 1 FROM m_orders o "
                                    "WHERE o.f_no=c.f_related)")) > 0);
}

void TestDemoData::committedScriptIsTheGeneratorOutput()
{
    const QByteArray schemaFile = readSourceFile(QStringLiteral("resources/schema.json"));
    const QByteArray scriptFile = readSourceFile(QStringLiteral("resources/demo.sql"));
    // Two unreadable files must not pass as equal, since both would read as empty.
    QVERIFY(!schemaFile.isEmpty());
    QVERIFY(!scriptFile.isEmpty());
    const QJsonObject schema = QJsonDocument::fromJson(schemaFile).object();
    // The generator gets the schema parsed from the source file and not the loaded one, so this
    // comparison does not depend on what is built into the program.
    const QByteArray generated = demoScript(schema);
    QVERIFY2(generated == scriptFile,
             "resources/demo.sql is stale: run gendemo resources/schema.json resources/demo.sql");
    // A second run must give the same bytes, so nothing that varies between calls, such as a clock
    // or random numbers, may enter the script.
    QCOMPARE(demoScript(schema), generated);
    // The program carries the committed files.
    QVERIFY(schemaText() == schemaFile);
    QVERIFY(demoScriptText() == scriptFile);
}

void TestDemoData::scriptShape()
{
    const QString script = QString::fromUtf8(demoScriptText());
    QVERIFY(script.startsWith(QLatin1Char('\n')));
    // Each non-empty line has to be one whole INSERT. A line break inside a value would raise the
    // count and shift the rows checked below.
    const QStringList lines = script.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 82 * kDemoRowsPerModule);
    const QJsonArray all = modules();
    int seeded = 0;
    for (int m = 0; m < all.size(); ++m) {
        const QJsonObject module = all.at(m).toObject();
        // A bill's lines come from its orders when the script has run.
        if (module.value(QStringLiteral("id")).toString() == QStringLiteral("order_lines"))
            continue;
        // Link columns are left out of the expected column list, so the script may not set them in
        // its inserts.
        QStringList columns;
        for (const QJsonValue &f : fields(module)) {
            if (!f.toObject().contains(QStringLiteral("link")))
                columns << QStringLiteral("f_") + f.toObject().value(QStringLiteral("k")).toString();
        }
        columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
        const QString head =
            QStringLiteral("INSERT INTO %1(%2) VALUES(").arg(tableName(module), columns.join(QLatin1Char(',')));
        for (int r = 0; r < kDemoRowsPerModule; ++r) {
            const QString &line = lines.at(seeded * kDemoRowsPerModule + r);
            QVERIFY2(line.startsWith(head), qPrintable(line.left(80)));
            QVERIFY(line.endsWith(QStringLiteral(",'系统预置');")));
        }
        // Counted apart from m because the skipped module has no block; indexing with m would be
        // 20 lines off for every module after it.
        ++seeded;
    }
    // Invented telephone numbers only.
    static const QRegularExpression phone(QStringLiteral("'1[0-9]{10}'"));
    // The pattern takes quoted eleven-digit strings that begin with 1. The match includes the
    // opening quote, which is why the prefix compared below has one too.
    QRegularExpressionMatchIterator it = phone.globalMatch(script);
    while (it.hasNext())
        QVERIFY(it.next().captured().startsWith(QStringLiteral("'1380000")));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below for
// the program to link.
QTEST_MAIN(TestDemoData)
#include "test_demodata.moc"
