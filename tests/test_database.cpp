// Database initialisation, column migration and the legacy account rename.
#include "tests/enginetestutil.h"

#include <QDir>
#include <QJsonArray>

// The field options are picked so that each reaches a different rule in the checks below: uniq is
// given once as 1 and once as true, index holds the texts "yes" and "x", memo has no type at all,
// and code asks for both uniq and index. The rooms module has no unique, indexed or date field, so
// it must end up without indexes.
static const char *fixtureSchema = R"({
  "app": {"id": "shop", "version": "1.2.3", "shop": "小店", "tel": "0571-000"},
  "modules": [
    {"id": "orders", "fields": [
      {"k": "no", "t": "text", "uniq": 1, "auto": "DJ{YYYYMMDD}{N4}"},
      {"k": "date", "t": "date"},
      {"k": "at", "t": "datetime"},
      {"k": "amount", "t": "money"},
      {"k": "qty", "t": "num"},
      {"k": "paid", "t": "bool"},
      {"k": "memo"},
      {"k": "tag", "index": "yes"},
      {"k": "code", "uniq": true, "index": "x"}
    ]},
    {"id": "rooms", "fields": [{"k": "room"}, {"k": "room_type"}, {"k": "capacity", "t": "num"},
                               {"k": "room_status", "t": "select"}, {"k": "remark", "t": "textarea"}]}
  ]
})";

// Each entry is name, type and default joined by single spaces, in table order. A column without a
// default therefore ends in a space: f_room gives "f_room TEXT ", while f_capacity gives
// "f_capacity REAL 0". Expected texts must keep that trailing space.
static QStringList columnsOf(const QString &table)
{
    QStringList names;
    const QList<QJsonObject> rows = queryRows(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const QJsonObject &row : rows)
        names.append(row.value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                     row.value(QStringLiteral("type")).toString() + QLatin1Char(' ') +
                     S(row.value(QStringLiteral("dflt_value"))));
    return names;
}

// The set-up's own indexes; the access structures (ap_...) have their own test.
static QStringList indexesOf(const QString &table)
{
    QStringList names;
    // SQLite stores no sql text for the indexes it makes itself for constraints, so the IS NOT
    // NULL test drops those. The underscore is escaped because LIKE would otherwise take it for
    // any single character. The order by name lets callers compare whole lists.
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=%1 AND sql IS NOT NULL "
                       "AND name NOT LIKE 'ap\\_%' ESCAPE '\\' ORDER BY name")
            .arg(q(table)));
    for (const QJsonObject &row : rows)
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// Turns the accounts, the settings and SQLite's own list of tables and indexes into one text, a
// compact JSON line per row. Rows are sorted within their table and the tables keep a fixed order,
// so two dumps are equal exactly when the contents are. Rows of the module tables are not covered.
static QString dumpAll()
{
    QStringList out;
    const QStringList tables = {QStringLiteral("sys_users"), QStringLiteral("sys_config"),
                                QStringLiteral("sqlite_master")};
    for (const QString &t : tables) {
        const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT * FROM %1").arg(t));
        // Unordered on either database: rows written again may come back elsewhere.
        QStringList texts;
        for (const QJsonObject &row : rows)
            texts.append(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        texts.sort();
        out += texts;
    }
    return out.join(QLatin1Char('\n'));
}

// Most of these tests open a database in a temporary folder, alter it by hand, and open the same
// folder again, which plays the part of the next program start. What the second opening repairs or
// leaves alone is then read back with plain SQL.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a test that puts in a schema of its own
    // does not pass it on to the next.
    void init() { testutil::useSchema(fixtureSchema); }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void firstStart()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the database file and its name: a server shop has no file");
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        QVERIFY(DB().isOpen());
        QCOMPARE(DATA_DIR(), dir.path() + QStringLiteral("/data"));
        // The file takes its name from the app id in the schema, here "shop".
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/shop.db")));
        // Journal mode is kept in the database file, but foreign key checking belongs to the
        // connection and has to be switched on at each opening. Both are read through the
        // connection the program itself uses.
        QCOMPARE(scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        QCOMPARE(scalar(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));

        // The table name is also the failure message, so a failing run tells which table is
        // absent.
        for (const char *t : {"sys_users", "sys_logs", "sys_config", "sys_dict", "sys_notes", "m_orders", "m_rooms"})
            QVERIFY2(
                countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name='%1'").arg(QLatin1String(t))) ==
                    1,
                t);
        // Compares the complete list, so order counts too: id, then the fields as the schema lists
        // them, then the three sys_ columns. A num field becomes REAL with default 0; select and
        // textarea become TEXT without a default.
        QCOMPARE(columnsOf(QStringLiteral("m_rooms")),
                 (QStringList{QStringLiteral("id INTEGER "), QStringLiteral("f_room TEXT "),
                              QStringLiteral("f_room_type TEXT "), QStringLiteral("f_capacity REAL 0"),
                              QStringLiteral("f_room_status TEXT "), QStringLiteral("f_remark TEXT "),
                              QStringLiteral("sys_ctime TEXT "), QStringLiteral("sys_utime TEXT "),
                              QStringLiteral("sys_operator TEXT ")}));
        const QStringList orderColumns = columnsOf(QStringLiteral("m_orders"));
        QVERIFY(orderColumns.contains(QStringLiteral("f_amount REAL 0")));
        QVERIFY(orderColumns.contains(QStringLiteral("f_paid INTEGER 0")));
        QVERIFY(orderColumns.contains(QStringLiteral("f_memo TEXT ")));
        // uniq yields an idx_ index and index an ix_ one, so code, which asks for both, appears
        // twice. The date and datetime fields get an ix_ index without asking for it. amount, qty,
        // paid and memo get none.
        QCOMPARE(indexesOf(QStringLiteral("m_orders")),
                 (QStringList{QStringLiteral("idx_m_orders_code"), QStringLiteral("idx_m_orders_no"),
                              QStringLiteral("ix_m_orders_at"), QStringLiteral("ix_m_orders_code"),
                              QStringLiteral("ix_m_orders_date"), QStringLiteral("ix_m_orders_tag")}));
        QVERIFY(indexesOf(QStringLiteral("m_rooms")).isEmpty());

        // Ordering by id gives the accounts in the order they were inserted, which the positions 0
        // and 1 below rely on.
        const QList<QJsonObject> users =
            queryRows(QStringLiteral("SELECT f_user,f_name,f_pwd,f_role,f_status FROM sys_users ORDER BY id"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].value(QStringLiteral("f_user")).toString(), QStringLiteral("admin"));
        QCOMPARE(users[0].value(QStringLiteral("f_name")).toString(), QStringLiteral("系统管理员"));
        QCOMPARE(users[0].value(QStringLiteral("f_role")).toString(), QStringLiteral("管理员"));
        // Salted and stretched: the stored text names its scheme and holds no plain digest.
        const QString adminPwd = users[0].value(QStringLiteral("f_pwd")).toString();
        QVERIFY2(adminPwd.startsWith(QStringLiteral("$argon2id$")), qPrintable(adminPwd));
        // The salt makes the stored text unpredictable, so the password can only be checked by
        // verifying it, not by comparing it with a fixed hash.
        QVERIFY(verifyPassword(initialAdminPassword(), adminPwd));
        QVERIFY(!adminPwd.contains(sha256(initialAdminPassword())));
        QCOMPARE(users[1].value(QStringLiteral("f_user")).toString(), QStringLiteral("user"));
        QCOMPARE(users[1].value(QStringLiteral("f_role")).toString(), QStringLiteral("收银员"));
        QVERIFY(verifyPassword(initialCashierPassword(), users[1].value(QStringLiteral("f_pwd")).toString()));
        QCOMPARE(users[1].value(QStringLiteral("f_status")).toString(), QStringLiteral("启用"));
        // The checks above would pass with whatever these two functions return, as long as the
        // accounts were made from it. These lines pin the actual values.
        QCOMPARE(initialAdminPassword(), QStringLiteral("temp4729"));
        QCOMPARE(initialCashierPassword(), QStringLiteral("580917"));

        QCOMPARE(cfg(QStringLiteral("shop_name")), QStringLiteral("小店"));
        QCOMPARE(cfg(QStringLiteral("shop_tel")), QStringLiteral("0571-000"));
        // Getting an empty text rather than the fallback "missing" shows that the row exists with
        // an empty value: the schema gives no address, yet the key is written.
        QCOMPARE(cfg(QStringLiteral("shop_addr"), QStringLiteral("missing")), QString());
        QCOMPARE(cfg(QStringLiteral("receipt_footer")), QStringLiteral("谢谢惠顾，欢迎再次光临！"));
        QCOMPARE(cfg(QStringLiteral("init_version")), QStringLiteral("1.2.3"));
        // Older rows' links are filled in once; a new database has nothing to link and remembers that.
        QCOMPARE(cfg(QStringLiteral("money_links_v1")), QStringLiteral("1"));
        // So is the opening of the stock ledger.
        QCOMPARE(cfg(QStringLiteral("ledgers_opened")), QStringLiteral("1"));
        // The seven are shop_name, shop_tel, shop_addr, receipt_footer, init_version,
        // money_links_v1 and ledgers_opened. A further key written at the first start needs this
        // count raised.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_config")), 7);
    }

    // Every step of the set-up has to be repeatable: run on a finished database it may neither add
    // or rewrite content nor rely on a failing statement.
    void secondStartChangesNothing()
    {
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        const QString before = dumpAll();
        // Created after the first opening, so only errors from the second one are counted.
        testutil::WarningCatcher catcher;
        testutil::openDatabase(dir);
        QCOMPARE(catcher.sqlErrors(), 0);
        QCOMPARE(dumpAll(), before);
    }

    // One remaining account is enough to keep the defaults from being created again. If each
    // missing name were restored on its own, a deleted admin would return at the next start.
    void accountsNotRecreated()
    {
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        execSql(QStringLiteral("DELETE FROM sys_users WHERE f_user='admin'"));
        testutil::openDatabase(dir);
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT f_user FROM sys_users")), QStringLiteral("user"));
    }

    // An empty receipt_footer is treated like a missing one and filled again, while a value the
    // shop has changed must survive the restart.
    void clearedDefaultComesBack()
    {
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        setCfg(QStringLiteral("receipt_footer"), QString());
        setCfg(QStringLiteral("shop_name"), QStringLiteral("改过的名字"));
        testutil::openDatabase(dir);
        QCOMPARE(cfg(QStringLiteral("receipt_footer")), QStringLiteral("谢谢惠顾，欢迎再次光临！"));
        QCOMPARE(cfg(QStringLiteral("shop_name")), QStringLiteral("改过的名字"));
    }

    void columnMigration()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("reads SQLite's own column types (REAL); the server's are its own");
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        execSql(QStringLiteral("DROP TABLE m_orders"));
        // Stands for a table made by an earlier schema: most columns are missing, and the memo
        // column is spelt in capitals to provoke the name clash counted below.
        execSql(QStringLiteral("CREATE TABLE m_orders(id INTEGER PRIMARY KEY AUTOINCREMENT, f_no TEXT, F_MEMO TEXT, "
                               "sys_ctime TEXT, sys_utime TEXT, sys_operator TEXT)"));
        execSql(QStringLiteral("INSERT INTO m_orders(f_no) VALUES('old')"));
        // Starts counting only now, so the hand-written statements above cannot affect the
        // expected number of errors.
        testutil::WarningCatcher catcher;
        testutil::openDatabase(dir);
        const QStringList columns = columnsOf(QStringLiteral("m_orders"));
        QVERIFY(columns.contains(QStringLiteral("f_amount REAL 0")));
        QVERIFY(columns.contains(QStringLiteral("f_paid INTEGER 0")));
        // Names compare case-sensitively, so f_memo is attempted; SQLite refuses the duplicate name.
        QCOMPARE(catcher.sqlErrors(), 1);
        // The row that was there before must survive. It takes the default 0 in the added number
        // columns, while f_date, added without a default, reads as null.
        const QList<QJsonObject> rows =
            queryRows(QStringLiteral("SELECT f_no, f_amount, f_paid, f_date FROM m_orders"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("f_no")).toString(), QStringLiteral("old"));
        QCOMPARE(rows[0].value(QStringLiteral("f_amount")).toDouble(), 0.0);
        QCOMPARE(rows[0].value(QStringLiteral("f_paid")).toDouble(), 0.0);
        QVERIFY(rows[0].value(QStringLiteral("f_date")).isNull());
        // The unique index is also created on a table that already existed, not just on one made
        // from scratch.
        QVERIFY(indexesOf(QStringLiteral("m_orders")).contains(QStringLiteral("idx_m_orders_no")));
    }

    // In the first row sy becomes user. In the second the name user is already taken, so sy stays
    // as it is and no account is lost or doubled.
    void legacyRename_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("sy alone") << QStringList{QStringLiteral("admin"), QStringLiteral("sy")}
                                  << QStringList{QStringLiteral("admin"), QStringLiteral("user")};
        QTest::newRow("sy and user") << QStringList{QStringLiteral("sy"), QStringLiteral("user")}
                                     << QStringList{QStringLiteral("sy"), QStringLiteral("user")};
    }
    void legacyRename()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        // Clears the default accounts so that the table holds only those of the data row; inserted
        // in list order, they can be compared by id.
        execSql(QStringLiteral("DELETE FROM sys_users"));
        for (const QString &a : std::as_const(accounts))
            execSql(QStringLiteral("INSERT INTO sys_users(f_user,f_pwd,f_role) VALUES(%1,'p','r')").arg(q(a)));
        testutil::openDatabase(dir);
        QStringList names;
        const QList<QJsonObject> rows = queryRows(QStringLiteral("SELECT f_user, f_pwd FROM sys_users ORDER BY id"));
        for (const QJsonObject &row : rows) {
            names.append(row.value(QStringLiteral("f_user")).toString());
            // The password must still be the inserted "p": the account is renamed in place, not
            // replaced by a new default one.
            QCOMPARE(row.value(QStringLiteral("f_pwd")).toString(), QStringLiteral("p"));
        }
        QCOMPARE(names, after);
    }

    void defaultsWithoutAppObject()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the database file's name: a server shop has no file");
        // Replaces the schema from init, and has to come before the opening, which creates the
        // database from it.
        testutil::useSchema(R"({"modules":[]})");
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/data/app.db")));
        QCOMPARE(cfg(QStringLiteral("shop_name")), QStringLiteral("我的门店"));
        // The fallback "x" is not returned, so the key was stored even though the schema has no
        // version to put in it.
        QCOMPARE(cfg(QStringLiteral("init_version"), QStringLiteral("x")), QString());
    }

    // Each module breaks the expected shape differently. Text in place of the field list still
    // gives the table m_a. The field 7 has neither key nor type and becomes a TEXT column named
    // "f_". A money field without a key becomes "f_" as REAL with default 0. The bare 5 only has
    // to be survived.
    void malformedModulesDoNotCrash()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("reads SQLite's own column types (REAL); the server's are its own");
        testutil::useSchema(
            R"({"modules":[5, {"id":"a","fields":"no"}, {"id":"b","fields":[7]}, {"id":"c","fields":[{"t":"money"}]}]})");
        QTemporaryDir dir;
        testutil::openDatabase(dir);
        QVERIFY(DB().isOpen());
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_a")), 0);
        QVERIFY(columnsOf(QStringLiteral("m_b")).contains(QStringLiteral("f_ TEXT ")));
        QVERIFY(columnsOf(QStringLiteral("m_c")).contains(QStringLiteral("f_ REAL 0")));
    }

    void unopenableFiles_data()
    {
        QTest::addColumn<bool>("garbageFile");
        QTest::newRow("not a database") << true;
        QTest::newRow("folder not writable") << false;
    }
    // Both rows must end the same way: no open database, and a failed outcome carrying a title and
    // text for the user instead of a crash.
    void unopenableFiles()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("files that are not databases: a server shop has no file");
        QFETCH(bool, garbageFile);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        if (garbageFile) {
            // The file object lives only inside this block, so its content is flushed and the file
            // closed before the database is opened.
            QFile f(dir.path() + QStringLiteral("/data/shop.db"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // SQLite does not read a file when it is merely opened; a wrong header shows up at the
            // first statement. The start must therefore notice a failure that comes after a
            // successful open.
            f.write(QByteArray(4096, 'x'));
        } else {
            // Root may write anywhere; a file where the folder should be fails for everyone.
            QDir(dir.path()).rmdir(QStringLiteral("data"));
            QFile f(dir.path() + QStringLiteral("/data"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const DatabaseStart start = testutil::openDatabase(dir);
        QVERIFY(!DB().isOpen());
        QCOMPARE(int(start.outcome.kind), int(Outcome::Failed));
        QCOMPARE(start.outcome.title, QStringLiteral("数据库错误"));
        // Only the fixed beginning is compared; the text after the line break is left open.
        QVERIFY(start.outcome.text.startsWith(QStringLiteral("无法打开数据库：\n")));
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included here, or its
// meta-object code would be missing at link time.
QTEST_MAIN(TestDatabase)
#include "test_database.moc"
