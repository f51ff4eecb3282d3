#include "engine/datafile/database.h"

#include "engine/accounts/accounts.h"
#include "engine/base/commandline.h"
#include "engine/base/config.h"
#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/prompts.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/datafile/datafolder.h"
#include "engine/datafile/maintenance.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/dayclose.h"
#include "engine/lists/accesspaths.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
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

int databaseVersion()
{
    static const int version = [] {
        const QStringList parts = programVersion().split(QLatin1Char('.'));
        int stamp = 0;
        for (int i = 0; i < 3; ++i)
            stamp = stamp * 1000 + (i < parts.size() ? parts.at(i).toInt() : 0);
        return stamp;
    }();
    return version;
}

QString versionOfStamp(int stamp)
{
    return QStringLiteral("%1.%2.%3")
        .arg(QString::number(stamp / 1000000), QString::number(stamp / 1000 % 1000), QString::number(stamp % 1000));
}

// Every name a table of this program has: its system tables, module tables, the search index's tables and
// SQLite's own.
static bool isOwnTableName(const QString &name)
{
    for (const char *prefix : {"sys_", "m_", "ap_", "sqlite_"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

static int pragmaValue(QSqlQuery &query, const QString &pragma)
{
    return query.exec(QStringLiteral("PRAGMA ") + pragma) && query.next() ? query.value(0).toInt() : 0;
}

static QString checkOpenDatabase(QSqlDatabase &db, DatabaseCheck check, bool integrity)
{
    QSqlQuery query(db);
    if (integrity) {
        if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
            return QStringLiteral("不是有效的数据库文件（") + query.lastError().text() + QStringLiteral("）");
        if (query.value(0).toString() != QStringLiteral("ok"))
            return QStringLiteral("数据库文件已损坏：") + query.value(0).toString();
    }
    if (!query.exec(QStringLiteral("SELECT type, name FROM sqlite_master")))
        return QStringLiteral("不是有效的数据库文件（") + query.lastError().text() + QStringLiteral("）");
    int entries = 0;
    QSet<QString> tables;
    while (query.next()) {
        ++entries;
        if (query.value(0).toString() == QStringLiteral("table"))
            tables.insert(query.value(1).toString());
    }
    const int mark = pragmaValue(query, QStringLiteral("application_id"));
    const int stamp = pragmaValue(query, QStringLiteral("user_version"));
    if (mark != 0 && mark != databaseMark())
        return QStringLiteral("文件属于其他程序（文件标记 %1），不是本系统的数据库").arg(mark);
    if (mark == databaseMark() && stamp > databaseVersion())
        return QStringLiteral("文件由更新版本（%1）的本软件写入，本程序是 %2 版，不能使用它；请用新版本打开")
            .arg(versionOfStamp(stamp), versionOfStamp(databaseVersion()));
    if (check == DatabaseCheck::StartUp && entries == 0)
        return QString();
    if (mark == 0) {
        // Files from before the mark are recognised by the program's own tables, and by nothing else in them.
        QStringList names(tables.cbegin(), tables.cend());
        names.sort();
        for (const QString &table : std::as_const(names)) {
            if (!isOwnTableName(table))
                return QStringLiteral("文件没有本系统的标记，且含有其他程序的数据表 %1，不是本系统的数据库").arg(table);
        }
        for (const QString &table : systemTables()) {
            if (!tables.contains(table))
                return QStringLiteral("文件没有本系统的标记，且缺少本系统的数据表 %1，不是本系统的数据库").arg(table);
        }
    }
    if (!tables.contains(QStringLiteral("sys_users")))
        return QStringLiteral("缺少账号表");
    if (check == DatabaseCheck::StartUp && mark != 0)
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
    if (check == DatabaseCheck::StartUp)
        return QString();
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sys_users WHERE f_role='管理员' AND f_status='启用'")) ||
        !query.next() || query.value(0).toInt() < 1)
        return QStringLiteral("没有可登录的管理员账号");
    return QString();
}

// The file read as it lies, by itself: SQLite takes no lock and makes no log or index file beside it.
static QString immutableUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?immutable=1");
}

QString databaseFileProblem(const QString &path, DatabaseCheck check)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在");
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("文件无法读取（") + file.errorString() + QStringLiteral("）");
        if (file.read(16) != QByteArray("SQLite format 3\0", 16))
            return QStringLiteral("不是 SQLite 数据库文件");
    }
    // A log beside the file belongs to the database as SQLite reads it: then it is read with its log.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    const bool withLog = wal.exists() && wal.size() > 0;
    const QString connection = QStringLiteral("inspect_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(withLog ? path : immutableUri(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") +
                             (withLog ? QString() : QStringLiteral("QSQLITE_OPEN_URI;")) +
                             QLatin1String(connectOptions));
        // A whole check reads every page: for a backup, and for a log left by a crash; not at every start.
        problem =
            db.open() ? checkOpenDatabase(db, check, withLog || check == DatabaseCheck::Backup) : db.lastError().text();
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

FolderLockResult lockDataFolder(QString *problem)
{
    FolderLock &lock = folderLock();
    const QString path = DATA_DIR() + QLatin1Char('/') + APP_ID() + QStringLiteral(".lock");
    if (lock.file && lock.path == path && lock.file->isLocked())
        return FolderLockResult::Taken;
    lock.file.reset();
    lock.path.clear();
    const auto cannot = [problem](const QString &why) {
        if (problem)
            *problem = QStringLiteral("数据目录无法加锁：\n") + QDir::toNativeSeparators(DATA_DIR()) +
                       QStringLiteral("\n") + why;
        return FolderLockResult::CannotLock;
    };
    const QString noWrite = QStringLiteral("没有写入权限，无法在其中建立锁文件。程序不会更改目录的权限："
                                           "请为该目录授予写入权限，或用 --data 另选数据目录。");
    if (!QFileInfo(DATA_DIR()).isDir())
        return cannot(QStringLiteral("目录不存在，也无法创建。"));
    // A folder whose permissions deny writing is not taken into use, not even by an account that could
    // write anyway: whoever set them meant it.
    if (!folderIsWritable(DATA_DIR()))
        return cannot(noWrite);
    auto file = std::make_unique<QLockFile>(path);
    // Held for the life of the process: only a copy that is no longer running leaves a stale lock.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        lock.file = std::move(file);
        lock.path = path;
        return FolderLockResult::Taken;
    }
    switch (file->error()) {
    case QLockFile::LockFailedError:
        if (problem)
            *problem = QStringLiteral("该数据目录已由另一个程序窗口使用");
        return FolderLockResult::HeldByAnotherCopy;
    case QLockFile::PermissionError:
        return cannot(noWrite);
    default:
        return cannot(QStringLiteral("无法建立锁文件（磁盘已满或目录不可用）。"));
    }
}

void unlockDataFolder()
{
    folderLock().file.reset();
    folderLock().path.clear();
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

static bool createInitialAccounts()
{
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
        if (cfg(entry.first, QString()).isEmpty())
            setCfg(entry.first, entry.second);
    }
}

void protectDatabaseFiles()
{
    // The file holds the password hashes and the shop's data: other local users get neither. Rights are
    // only taken away: a file someone made read-only stays read-only.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The "user" flags tell what this account may do, not the file's mode.
    const QFile::Permissions mine = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString path = databasePath();
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QFile::Permissions mode = QFile::permissions(file);
        if (QFile::exists(file) && (mode & others))
            QFile::setPermissions(file, mode & mine);
    }
}

// A folder the program makes is its owner's alone; one that exists keeps the mode it has.
static void makeDataFolder(const QString &dir)
{
    if (QFileInfo::exists(dir))
        return;
    QDir().mkpath(QFileInfo(dir).absolutePath());
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A new database takes its name only once its first page, with the mark, is on disk: a start cut short
// leaves no file or one that is plainly this program's, never an empty one. Empty when it worked.
static QString createDatabaseFile(const QString &path)
{
    const QString working = path + QStringLiteral(".new");
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(working + suffix);
    {
        // Owner-only from the start; SQLite gives its log files the mode of the database file.
        QFile file(working);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return file.errorString();
    }
    QString error;
    const QString connection = QStringLiteral("create_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(working);
        if (db.open()) {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA application_id=%1").arg(databaseMark())) ||
                !query.exec(QStringLiteral("PRAGMA user_version=%1").arg(databaseVersion())))
                error = query.lastError().text();
        } else {
            error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (error.isEmpty() && !replaceFile(working, path))
        error = QStringLiteral("无法把新文件放到位");
    if (!error.isEmpty())
        QFile::remove(working);
    return error;
}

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
    makeDataFolder(DATA_DIR());

    const QString name = QStringLiteral("main");
    DB() = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (DB().isOpen())
        DB().close();
    QString lockProblem;
    switch (lockDataFolder(&lockProblem)) {
    case FolderLockResult::Taken:
        break;
    case FolderLockResult::HeldByAnotherCopy:
        showMessage(MessageKind::Warning, QStringLiteral("无法启动"), lockProblem);
        return;
    case FolderLockResult::CannotLock:
        refuse(QStringLiteral("无法打开数据库：\n") + lockProblem);
        return;
    }
    // Only now, with the folder ours, are half-written copies certainly nobody's work in progress.
    removeStaleWorkFiles();

    // Nothing is written to a file before it is known as this program's: a refused file keeps every byte.
    const QString path = databasePath();
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const QFileInfo wal(path + QStringLiteral("-wal"));
    bool fresh = !file.exists() && !(wal.exists() && wal.size() > 0);
    if (!fresh && file.isFile() && file.size() == 0 && !(wal.exists() && wal.size() > 0)) {
        // What this program creates is never empty: an empty file is most likely a database that lost its
        // contents, and a new shop in its place would hide that.
        if (!showMessage(
                MessageKind::Question, QStringLiteral("数据库文件为空"),
                QStringLiteral("数据库文件是空的（0 字节）：\n") + shown +
                    QStringLiteral("\n\n如果这是门店原有的数据库，它可能已被清空或损坏，请不要在此启用，"
                                   "先从备份恢复。\n确定把它作为一家新门店的数据库启用（并载入演示数据）吗？")))
            return;
        fresh = true;
    }
    if (!fresh) {
        const QString problem = databaseFileProblem(path, DatabaseCheck::StartUp);
        if (!problem.isEmpty()) {
            refuse(QStringLiteral("无法打开数据库：\n") + shown + QStringLiteral("\n") + problem +
                   QStringLiteral("\n文件保持原样，未做任何改动。"));
            return;
        }
    } else {
        const QString why = createDatabaseFile(path);
        if (!why.isEmpty()) {
            refuse(QStringLiteral("无法打开数据库：\n无法创建数据库文件 ") + shown + QStringLiteral("\n") + why);
            return;
        }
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
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));

    // Everything a start sets up lands together: a crash part-way leaves the file as it was.
    SqlTransaction setup;
    if (!setup.isActive()) {
        refuse(isBusyError(lastSqlError()) ? busyMessage() : QStringLiteral("数据库无法写入：\n") + setup.errorText());
        return;
    }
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
        createModuleTable(module.toObject());
        ensureColumns(module.toObject());
        createModuleIndexes(module.toObject());
    }
    // After the schema's own indexes, which they build on; an old database gains them here.
    for (const QJsonValue &module : list)
        ensureAccessPaths(module.toObject());
    installSettleTables();
    // Rows from before the links were kept get them now, once.
    if (!linkMoneyRowsOnce()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        refuse(QStringLiteral("数据库无法写入：\n") + why);
        return;
    }

    execSql(QStringLiteral("UPDATE sys_users SET f_user='user' WHERE f_user='sy' AND NOT EXISTS(SELECT 1 FROM "
                           "sys_users WHERE f_user='user')"));
    if (!createInitialAccounts()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        refuse(QStringLiteral("无法创建初始账号：\n") + why);
        return;
    }
    writeDefaultConfig();
    // Written on every start: it marks databases from before the mark, stamps the version that wrote the
    // file last, and proves the file can be written before anyone works in a window whose saves would fail.
    if (!execSql(QStringLiteral("PRAGMA application_id=%1").arg(databaseMark())) ||
        !execSql(QStringLiteral("PRAGMA user_version=%1").arg(databaseVersion())) || !setup.commit()) {
        const QString why = setup.errorText().isEmpty() ? sqlFailureText(lastSqlError()) : setup.errorText();
        setup.rollback();
        refuse(isBusyError(lastSqlError()) ? busyMessage() : QStringLiteral("数据库无法写入：\n") + why);
        return;
    }
}
