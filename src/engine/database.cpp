#include "engine/database.h"

#include "engine/config.h"
#include "engine/dayclose.h"
#include "engine/globals.h"
#include "engine/prompts.h"
#include "engine/records.h"
#include "engine/sql.h"

#include <QDir>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

QString databasePath()
{
    return DATA_DIR() + QLatin1Char('/') + APP_ID() + QStringLiteral(".db");
}

QString columnType(const QJsonObject &field)
{
    const QString type = fieldType(field);
    if (type == QStringLiteral("money") || type == QStringLiteral("num"))
        return QStringLiteral("REAL DEFAULT 0");
    if (type == QStringLiteral("bool"))
        return QStringLiteral("INTEGER DEFAULT 0");
    return QStringLiteral("TEXT");
}

static QString columnName(const QJsonValue &field)
{
    return QStringLiteral("f_") + S(field.toObject().value(QStringLiteral("k")));
}

void ensureColumns(const QJsonObject &module)
{
    const QString table = tableName(module);
    QSet<QString> existing;
    const QList<QJsonObject> info = queryRows(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const QJsonObject &row : info)
        existing.insert(S(row.value(QStringLiteral("name"))));
    const QJsonArray list = fields(module);
    for (const QJsonValue &field : list) {
        const QString column = columnName(field);
        if (existing.contains(column))
            continue;
        execSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, columnType(field.toObject())));
        existing.insert(column);
    }
}

static void createModuleTable(const QJsonObject &module)
{
    const QString table = tableName(module);
    QStringList columns;
    const QJsonArray list = fields(module);
    for (const QJsonValue &field : list)
        columns.append(QStringLiteral("%1 %2").arg(columnName(field), columnType(field.toObject())));
    columns << QStringLiteral("sys_ctime TEXT") << QStringLiteral("sys_utime TEXT")
            << QStringLiteral("sys_operator TEXT");
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, %2)")
                .arg(table, columns.join(QStringLiteral(", "))));
}

static void createModuleIndexes(const QJsonObject &module)
{
    const QString table = tableName(module);
    const QJsonArray list = fields(module);
    for (const QJsonValue &value : list) {
        const QJsonObject field = value.toObject();
        const QString key = S(field.value(QStringLiteral("k")));
        const QString column = QStringLiteral("f_") + key;
        if (isFlag(field.value(QStringLiteral("uniq"))))
            execSql(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_%2 ON %1(%3)").arg(table, key, column));
        const QString type = fieldType(field);
        if (!S(field.value(QStringLiteral("index"))).isEmpty() || type == QStringLiteral("date") ||
            type == QStringLiteral("datetime"))
            execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_%2 ON %1(%3)").arg(table, key, column));
    }
}

static void createInitialAccounts()
{
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")) != 0)
        return;
    const QString insert = QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_phone,f_status,f_ctime) "
                                          "VALUES(%1,%2,%3,%4,'','启用',%5)");
    execSql(insert.arg(q(QStringLiteral("admin")), q(QStringLiteral("系统管理员")), q(sha256(initialAdminPassword())),
                       q(QStringLiteral("管理员")), q(nowStr())));
    execSql(insert.arg(q(QStringLiteral("user")), q(QStringLiteral("收银员")), q(sha256(initialCashierPassword())),
                       q(QStringLiteral("收银员")), q(nowStr())));
}

static void writeDefaultConfig()
{
    const QJsonObject app = appInfo();
    const QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("shop_name"), S(app.value(QStringLiteral("shop")), QStringLiteral("我的门店"))},
        {QStringLiteral("shop_tel"), S(app.value(QStringLiteral("tel")))},
        {QStringLiteral("shop_addr"), QString()},
        {QStringLiteral("receipt_footer"), QStringLiteral("谢谢惠顾，欢迎再次光临！")},
        {QStringLiteral("init_version"), S(app.value(QStringLiteral("version")))},
    };
    for (const auto &entry : defaults) {
        if (cfg(entry.first, QString()).isEmpty())
            setCfg(entry.first, entry.second);
    }
}

void initDatabase(const QString &dataDir)
{
    DATA_DIR() = dataDir.isEmpty() ? EXE_DIR() + QStringLiteral("/data") : dataDir;
    QDir().mkpath(DATA_DIR());

    const QString name = QStringLiteral("main");
    DB() = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    DB().setDatabaseName(databasePath());
    // Opening is lazy in SQLite: a first statement shows whether the file really is a database.
    bool opened = DB().open();
    QString error = DB().lastError().text();
    if (opened) {
        QSqlQuery probe(DB());
        if (!probe.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !probe.next() ||
            !probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            error = probe.lastError().text();
            probe.finish();
            DB().close();
            opened = false;
        }
    }
    if (!opened) {
        showMessage(MessageKind::Error, QStringLiteral("数据库错误"), QStringLiteral("无法打开数据库：\n") + error);
        return;
    }
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));

    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_users(id INTEGER PRIMARY KEY AUTOINCREMENT, f_user TEXT "
                           "UNIQUE, f_name TEXT, f_pwd TEXT, f_role TEXT, f_phone TEXT, f_status TEXT DEFAULT '启用', "
                           "f_ctime TEXT)"));
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_logs(id INTEGER PRIMARY KEY AUTOINCREMENT, f_time TEXT, "
                           "f_user TEXT, f_role TEXT, f_action TEXT, f_detail TEXT)"));
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_config(f_key TEXT PRIMARY KEY, f_val TEXT)"));
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_dict(id INTEGER PRIMARY KEY AUTOINCREMENT, f_type TEXT, "
                           "f_val TEXT, f_note TEXT)"));
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_notes(id INTEGER PRIMARY KEY AUTOINCREMENT, f_time TEXT, "
                           "f_user TEXT, f_text TEXT, f_done INTEGER DEFAULT 0)"));

    const QJsonArray list = modules();
    for (const QJsonValue &module : list) {
        createModuleTable(module.toObject());
        ensureColumns(module.toObject());
        createModuleIndexes(module.toObject());
    }
    installSettleTables();

    execSql(QStringLiteral("UPDATE sys_users SET f_user='user' WHERE f_user='sy' AND NOT EXISTS(SELECT 1 FROM "
                           "sys_users WHERE f_user='user')"));
    createInitialAccounts();
    writeDefaultConfig();
}
