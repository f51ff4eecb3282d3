/*
 * Opens the SQLite database and brings it up to date at start-up, and judges database files, this
 * one or a backup, without changing them. initDatabase drives the rest in a fixed order: lock the
 * folder, check a left-over log, open and probe the file, compare its mark, then set up tables,
 * columns, indexes, triggers, accounts and settings in one transaction. A refused start shows a
 * message and leaves DB() closed. The folder lock and DATA_DIR() are shared state: paths follow
 * DATA_DIR() at each use, and the lock comes before any work on the database file.
 */
#include "engine/database.h"

#include "engine/accesspaths.h"
#include "engine/accounts.h"
#include "engine/config.h"
#include "engine/dayclose.h"
#include "engine/globals.h"
#include "engine/maintenance.h"
#include "engine/overview.h"
#include "engine/prompts.h"
#include "engine/records.h"
#include "engine/sql.h"
#include "engine/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <memory>
#include <sqlite3.h>

QString databasePath()
{
    return DATA_DIR() + QLatin1Char('/') + APP_ID() + QStringLiteral(".db");
}

int databaseMark()
{
    // "VLMR"
    return 0x564C4D52;
}

// A write that waits longer than this for another program gives up, so the window stays usable.
static const char *const connectOptions = "QSQLITE_BUSY_TIMEOUT=1000";

static const QStringList &systemTables()
{
    static const QStringList tables = {QStringLiteral("sys_users"), QStringLiteral("sys_logs"),
                                       QStringLiteral("sys_config"), QStringLiteral("sys_dict"),
                                       QStringLiteral("sys_notes")};
    return tables;
}

// Returns the first reason to reject the file, or an empty string. The tests run from the file as
// a whole down to single accounts, because later queries rely on what earlier ones found.
static QString checkOpenDatabase(QSqlDatabase &db, DatabaseCheck check)
{
    QSqlQuery query(db);
    // A file that is no database fails at this first read. A sound file answers with the single
    // row ok; otherwise the first row describes a problem.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return QStringLiteral("不是有效的数据库文件（") + query.lastError().text() + QStringLiteral("）");
    if (query.value(0).toString() != QStringLiteral("ok"))
        return QStringLiteral("数据库文件已损坏：") + query.value(0).toString();
    int mark = 0;
    if (query.exec(QStringLiteral("PRAGMA application_id")) && query.next())
        mark = query.value(0).toInt();
    QSet<QString> tables;
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        return query.lastError().text();
    while (query.next())
        tables.insert(query.value(0).toString());
    // A new file has mark 0 and no tables. As a backup it goes on and is rejected below for its
    // first missing table.
    if (check == DatabaseCheck::StartUp && tables.isEmpty() && mark == 0)
        return QString();
    if (mark != 0 && mark != databaseMark())
        return QStringLiteral("文件属于其他程序");
    // Files from before the mark are recognised by the program's own tables.
    for (const QString &table : systemTables()) {
        if (mark == 0 && !tables.contains(table))
            return QStringLiteral("缺少本系统的数据表 ") + table;
    }
    if (!tables.contains(QStringLiteral("sys_users")))
        return QStringLiteral("缺少账号表");
    if (check == DatabaseCheck::StartUp)
        return QString();
    QSet<QString> columns;
    if (query.exec(QStringLiteral("PRAGMA table_info(sys_users)"))) {
        while (query.next())
            columns.insert(query.value(1).toString());
    }
    const QStringList needed = {QStringLiteral("f_user"), QStringLiteral("f_pwd"), QStringLiteral("f_role"),
                                QStringLiteral("f_status")};
    for (const QString &column : needed) {
        if (!columns.contains(column))
            return QStringLiteral("账号表缺少列 ") + column;
    }
    // The columns were confirmed above, so this can name f_role and f_status. The texts must match
    // those createInitialAccounts stores, or a backup with a working administrator would be
    // rejected.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_role='管理员' AND f_status='启用'")) ||
        !query.next() || query.value(0).toInt() < 1)
        return QStringLiteral("没有可登录的管理员账号");
    return QString();
}

QString databaseFileProblem(const QString &path, DatabaseCheck check)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在");
    // A fresh name per call keeps this connection apart from DB() and from other inspections, so
    // the open database is not replaced.
    const QString connection = QStringLiteral("inspect_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString problem;
    {
        // The handle lives in its own block because removeDatabase needs every handle to the
        // connection gone first; moving it out would leave the connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") + QLatin1String(connectOptions));
        problem = db.open() ? checkOpenDatabase(db, check) : db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return problem;
}

namespace {

struct FolderLock
{
    QString path;
    std::unique_ptr<QLockFile> file;
};

FolderLock &folderLock()
{
    static FolderLock lock;
    return lock;
}

} // namespace

bool lockDataFolder()
{
    FolderLock &lock = folderLock();
    const QString path = DATA_DIR() + QLatin1Char('/') + APP_ID() + QStringLiteral(".lock");
    // Asking again for the same folder keeps the lock already held; for another folder the old
    // QLockFile is replaced, which releases its lock.
    if (lock.file && lock.path == path && lock.file->isLocked())
        return true;
    lock.file = std::make_unique<QLockFile>(path);
    lock.path = path;
    // Held for the life of the process: only a copy that is no longer running leaves a stale lock.
    lock.file->setStaleLockTime(0);
    if (lock.file->tryLock(0))
        return true;
    // A folder that cannot be written is reported by the write check after opening.
    return lock.file->error() != QLockFile::LockFailedError;
}

void unlockDataFolder()
{
    folderLock().file.reset();
    folderLock().path.clear();
}

// The default also fills rows that exist when ensureColumns adds the column: an added money field
// reads 0 in old rows, an added text field NULL.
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

// Needs the table to exist: with no table, table_info returns no rows and each ALTER TABLE fails.
// Columns no longer listed in the module are kept with their data.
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
        // A key listed twice in the module is then added once; a second ALTER TABLE for it would
        // fail.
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
    // Leaves an existing table as it is, so fields added to a module later reach it only through
    // ensureColumns.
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
        // SQLite lets NULL repeat in a unique index, but not an empty text. The prefixes idx_ and
        // ix_ keep the two kinds apart: a unique date field with key date in table t gets both
        // idx_t_date and ix_t_date.
        if (isFlag(field.value(QStringLiteral("uniq"))))
            execSql(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_%2 ON %1(%3)").arg(table, key, column));
        const QString type = fieldType(field);
        if (!S(field.value(QStringLiteral("index"))).isEmpty() || type == QStringLiteral("date") ||
            type == QStringLiteral("datetime"))
            execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_%2 ON %1(%3)").arg(table, key, column));
    }
}

static bool createInitialAccounts()
{
    // As long as one account remains, a deleted or renamed initial account does not come back at
    // the next start.
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sys_users")) != 0)
        return true;
    const QString insert = QStringLiteral("INSERT INTO sys_users(f_user,f_name,f_pwd,f_role,f_phone,f_status,f_ctime) "
                                          "VALUES(%1,%2,%3,%4,'','启用',%5)");
    return execSql(insert.arg(q(QStringLiteral("admin")), q(QStringLiteral("系统管理员")),
                              q(hashPassword(initialAdminPassword())), q(QStringLiteral("管理员")), q(nowStr()))) &&
           execSql(insert.arg(q(QStringLiteral("user")), q(QStringLiteral("收银员")),
                              q(hashPassword(initialCashierPassword())), q(QStringLiteral("收银员")), q(nowStr())));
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
        // A value already present is kept, so init_version stays that of the start that first
        // wrote it while the program moves on.
        if (cfg(entry.first, QString()).isEmpty())
            setCfg(entry.first, entry.second);
    }
}

void protectDatabaseFiles()
{
    // The file holds the password hashes and the shop's data: other local users get neither.
    QFile::setPermissions(DATA_DIR(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = databasePath();
    // SQLite creates the two side files as needed, hence the existence test. The log can hold
    // committed rows not yet in the main file, so it needs the same protection.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(file))
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Callers with a running transaction roll it back first, because this closes the connection under
// it.
static void refuse(const QString &text)
{
    if (DB().isOpen())
        DB().close();
    showMessage(MessageKind::Error, QStringLiteral("数据库错误"), text);
}

void initDatabase(const QString &dataDir)
{
    // Before SQLite's first use in the process: it need not keep memory statistics, whose lock every
    // allocation takes. Later calls are refused by SQLite and change nothing.
    static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryStatistics);
    DATA_DIR() = dataDir.isEmpty() ? EXE_DIR() + QStringLiteral("/data") : dataDir;
    QDir().mkpath(DATA_DIR());

    const QString name = QStringLiteral("main");
    // A repeated call reuses the connection, and the false argument fetches it without opening it.
    // It must be closed before the name and options are set, since these take effect at the next
    // open.
    DB() = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (DB().isOpen())
        DB().close();
    if (!lockDataFolder()) {
        showMessage(MessageKind::Warning, QStringLiteral("无法启动"),
                    QStringLiteral("该数据目录已由另一个程序窗口使用"));
        return;
    }
    // Only now, with the folder ours, are half-written copies certainly nobody's work in progress.
    removeStaleWorkFiles();

    const QString path = databasePath();
    // A log beside the file is replayed on opening; whose log it is shows only in what it replays to.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    // An empty log has nothing to replay. The check uses a read-only connection, so a foreign log
    // is not written into the database file before its result has been judged.
    if (wal.exists() && wal.size() > 0) {
        const QString problem = databaseFileProblem(path, DatabaseCheck::StartUp);
        if (!problem.isEmpty()) {
            refuse(QStringLiteral("数据库文件未通过检查，文件保持原样：\n") + path + QStringLiteral("\n") + problem);
            return;
        }
    }

    // Created owner-only from the start; SQLite gives its log files the mode of the database file.
    if (!QFile::exists(path)) {
        QFile file(path);
        // NewOnly fails rather than truncating a file that has appeared since the test. SQLite
        // takes the empty file for a new database.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            file.close();
    }
    protectDatabaseFiles();

    DB().setDatabaseName(path);
    DB().setConnectOptions(QLatin1String(connectOptions));
    // Opening is lazy in SQLite: a first statement shows whether the file really is a database.
    noteDatabaseOpened();
    bool opened = DB().open();
    QString error = DB().lastError().text();
    if (opened) {
        QSqlQuery probe(DB());
        if (!probe.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !probe.next() ||
            !probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            error = sqlFailureText(probe.lastError());
            probe.finish();
            DB().close();
            opened = false;
        }
    }
    if (!opened) {
        showMessage(MessageKind::Error, QStringLiteral("数据库错误"), QStringLiteral("无法打开数据库：\n") + error);
        return;
    }
    const int mark = countSql(QStringLiteral("PRAGMA application_id"));
    if (mark != 0 && mark != databaseMark()) {
        refuse(QStringLiteral("数据库文件属于其他程序，未做任何改动：\n") + path);
        return;
    }
    // With WAL, NORMAL syncs at checkpoints rather than at each commit: a power cut can lose the
    // latest commits but does not corrupt the file.
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite ignores this setting inside a transaction, so it must come before setup begins. Like
    // synchronous, it belongs to the connection and is repeated at each start.
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));

    // Everything a start sets up lands together: a crash part-way leaves the file as it was.
    SqlTransaction setup;
    if (!setup.isActive()) {
        refuse(isBusyError(lastSqlError()) ? busyMessage() : QStringLiteral("数据库无法写入：\n") + setup.errorText());
        return;
    }
    // IF NOT EXISTS does not alter a table, so a column added here later needs its own ALTER TABLE
    // for databases already in use.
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
    createLoginFailTable();

    const QJsonArray list = modules();
    for (const QJsonValue &module : list) {
        // Table, then columns, then indexes: an index may name a column that ensureColumns has
        // only just added to an old table.
        createModuleTable(module.toObject());
        ensureColumns(module.toObject());
        createModuleIndexes(module.toObject());
    }
    // After the schema's own indexes, which they build on; an old database gains them here.
    for (const QJsonValue &module : list)
        ensureAccessPaths(module.toObject());
    // Comes after the module tables, because its triggers are created on them.
    installSettleTables();

    // The NOT EXISTS guard keeps the rename from breaking the UNIQUE rule on f_user.
    execSql(QStringLiteral("UPDATE sys_users SET f_user='user' WHERE f_user='sy' AND NOT EXISTS(SELECT 1 FROM "
                           "sys_users WHERE f_user='user')"));
    if (!createInitialAccounts()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        refuse(QStringLiteral("无法创建初始账号：\n") + why);
        return;
    }
    writeDefaultConfig();
    // Written on every start: it marks databases from before the mark, and it proves the file can be
    // written before anyone works in a window whose saves would fail.
    if (!execSql(QStringLiteral("PRAGMA application_id=%1").arg(databaseMark())) || !setup.commit()) {
        const QString why = setup.errorText().isEmpty() ? sqlFailureText(lastSqlError()) : setup.errorText();
        setup.rollback();
        refuse(isBusyError(lastSqlError()) ? busyMessage() : QStringLiteral("数据库无法写入：\n") + why);
        return;
    }
}
