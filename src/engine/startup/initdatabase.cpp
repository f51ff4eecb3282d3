#include "engine/startup/initdatabase.h"

#include "engine/accounts/accounts.h"
#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/datastamp.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/base/transaction.h"
#include "engine/bill/commission.h"
#include "engine/bill/points.h"
#include "engine/bookings/bookings.h"
#include "engine/datafile/database.h"
#include "engine/datafile/datafolder.h"
#include "engine/datafile/demodata.h"
#include "engine/datafile/ledgeropening.h"
#include "engine/datafile/maintenance.h"
#include "engine/datafile/moneylinks.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/queueledger.h"
#include "engine/lists/accesspaths.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>
#include <memory>
#include <sqlite3.h>

static void createModuleTable(const QJsonObject &module)
{
    const QString table = tableName(module);
    QStringList columns;
    for (const FieldDef &field : moduleDefOf(module).fields)
        columns.append(QStringLiteral("%1 %2").arg(field.column(), QString(field.rule().column)));
    columns << QStringLiteral("sys_ctime TEXT") << QStringLiteral("sys_utime TEXT")
            << QStringLiteral("sys_operator TEXT");
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, %2)")
                .arg(table, columns.join(QStringLiteral(", "))));
}

static void createModuleIndexes(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    const QString table = def.table();
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        const QString column = field.column();
        if (field.uniq)
            execSql(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_%2 ON %1(%3)").arg(table, key, column));
        if (!field.index.isEmpty() || field.rule().indexed)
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
    const AppDef &app = schemaDef().app;
    const QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("shop_name"), app.shop},
        {QStringLiteral("shop_tel"), app.tel},
        {QStringLiteral("shop_addr"), QString()},
        {QStringLiteral("receipt_footer"), QStringLiteral("谢谢惠顾，欢迎再次光临！")},
        {QStringLiteral("init_version"), app.version},
    };
    for (const auto &entry : defaults) {
        if (cfg(entry.first, QString()).isEmpty())
            setCfg(entry.first, entry.second);
    }
}

// A folder the program makes is its owner's alone; one that exists keeps the mode it has.
static void makeDataFolder(const QString &dir)
{
    if (QFileInfo::exists(dir))
        return;
    makeOwnerOnlyFolder(dir);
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
        // Owner-only from the start; SQLite gives its log files the mode of the database file. On Windows
        // the file inherits its folder's rights instead, as the modes would become rights of their own.
        QFile file(working);
#ifdef Q_OS_WIN
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
#else
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
#endif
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

// A start that goes no further: the connection closed, the reason for the user.
static Outcome startFailure(const QString &text)
{
    if (DB().isOpen())
        DB().close();
    return Outcome::failed(QStringLiteral("数据库错误"), text);
}

// The main connection, with the data folder locked for this copy; a refusal when it is not ours.
static Outcome takeDataFolder()
{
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
        return Outcome::refused(QStringLiteral("无法启动"), lockProblem);
    case FolderLockResult::CannotLock:
        return startFailure(QStringLiteral("无法打开数据库：\n") + lockProblem);
    }
    return Outcome::done();
}

// Nothing is written to a file before it is known as this program's: a refused file keeps every byte.
// A missing file is created; an empty one only when the user agreed (`takeEmptyFile`).
static DatabaseStart checkOrCreateDatabaseFile(const QString &path, bool takeEmptyFile)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const QFileInfo wal(path + QStringLiteral("-wal"));
    bool fresh = !file.exists() && !(wal.exists() && wal.size() > 0);
    if (!fresh && file.isFile() && file.size() == 0 && !(wal.exists() && wal.size() > 0)) {
        // What this program creates is never empty: an empty file is most likely a database that lost its
        // contents, and a new shop in its place would hide that.
        if (!takeEmptyFile) {
            if (DB().isOpen())
                DB().close();
            return {Outcome::refused(
                        QStringLiteral("数据库文件为空"),
                        QStringLiteral("数据库文件是空的（0 字节）：\n") + shown +
                            QStringLiteral("\n\n如果这是门店原有的数据库，它可能已被清空或损坏，请不要在此启用，"
                                           "先从备份恢复。\n确定把它作为一家新门店的数据库启用（并载入演示数据）吗？")),
                    true};
        }
        fresh = true;
    }
    if (!fresh) {
        const QString problem = databaseFileProblem(path, DatabaseCheck::StartUp);
        if (!problem.isEmpty())
            return {startFailure(QStringLiteral("无法打开数据库：\n") + shown + QStringLiteral("\n") + problem +
                                 QStringLiteral("\n文件保持原样，未做任何改动。")),
                    false};
    } else {
        const QString why = createDatabaseFile(path);
        if (!why.isEmpty())
            return {startFailure(QStringLiteral("无法打开数据库：\n无法创建数据库文件 ") + shown +
                                 QStringLiteral("\n") + why),
                    false};
    }
    return {Outcome::done(), false};
}

// A failure when the file does not open as a database.
static Outcome openDatabase(const QString &path)
{
    DB().setDatabaseName(path);
    DB().setConnectOptions(databaseConnectOptions());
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
    if (!opened)
        return startFailure(QStringLiteral("无法打开数据库：\n") + error);
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));
    return Outcome::done();
}

static void createTables(const ProgressDisplay &progress)
{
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
        ensureAccessPaths(module.toObject(), progress);
    installSettleTables();
    ensureMonthLockTable();
    ensureMemberSpendingIndex();
    installQueueLedger();
}

// The server functions the translated statements use, and the check that no newer version wrote the
// database (a file keeps that stamp in its header). Empty when it may go on, else the reason.
static QString setUpServer()
{
    // Terminals starting together on an empty database set it up one after the other.
    execSql(QStringLiteral("SELECT pg_advisory_xact_lock(7201)"));
    takeUntranslatedStatements();
    for (const QString &statement : serverFunctionsSql()) {
        if (!execSql(statement))
            return QStringLiteral("数据库无法写入：\n") + sqlFailureText(lastSqlError());
    }
    execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS sys_config(f_key TEXT PRIMARY KEY, f_val TEXT)"));
    const int stamp = countSql(QStringLiteral("SELECT f_val FROM sys_config WHERE f_key='db_version'"));
    if (stamp > databaseVersion())
        return QStringLiteral("无法打开数据库：\n该数据库由更新的版本 %1 写入，请使用该版本或更新的程序。")
            .arg(versionOfStamp(stamp));
    return QString();
}

// Everything a start sets up lands together: a crash part-way leaves the file as it was.
static Outcome setUpDatabase(const DatabaseStartOptions &options)
{
    // The last window the structures' build opened stays up, told by SQLite, through the rest and the commit.
    WorkProgress window;
    const ProgressDisplay &progress = options.progress;
    const ProgressDisplay keeping = !progress ? ProgressDisplay() : [&](const QString &title, const QString &label) {
        window = progress(title, label);
        return window;
    };
    std::unique_ptr<StatementPulse> pulse;
    SqlTransaction setup;
    if (!setup.isActive())
        return startFailure(isBusyError(lastSqlError()) ? busyMessage()
                                                        : QStringLiteral("数据库无法写入：\n") + setup.errorText());
    if (onServer()) {
        const QString why = setUpServer();
        if (!why.isEmpty()) {
            setup.rollback();
            return startFailure(why);
        }
    }
    createTables(keeping);
    if (window) {
        pulse = std::make_unique<StatementPulse>(window);
        pulse->set(1, 1);
    }
    // Rows from before the links were kept get them now, once.
    if (!linkMoneyRowsOnce() || !openLedgersOnce() || !linkCommissionStaffOnce() || !linkTimesCardServicesOnce()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        return startFailure(QStringLiteral("数据库无法写入：\n") + why);
    }

    // Points past their validity expire at the start as at the day close; a failure here leaves them for the close.
    expirePoints();

    // Bookings from before real times: their 时段 text read into times; then the overlap guard over them.
    if (!migrateBookingSlots()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        return startFailure(QStringLiteral("数据库无法写入：\n") + why);
    }
    installBookingGuards();

    execSql(QStringLiteral("UPDATE sys_users SET f_user='user' WHERE f_user='sy' AND NOT EXISTS(SELECT 1 FROM "
                           "sys_users WHERE f_user='user')"));
    if (!createInitialAccounts()) {
        const QString why = sqlFailureText(lastSqlError());
        setup.rollback();
        return startFailure(QStringLiteral("无法创建初始账号：\n") + why);
    }
    writeDefaultConfig();
    // A first start's demo shop lands with its tables: a start cut short leaves neither.
    if (options.seedDemo)
        seedDemoData();
    // Written on every start: it marks databases from before the mark, stamps the version that wrote the
    // file last, and proves the file can be written before anyone works in a window whose saves would fail.
    execSql(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    if (onServer()) {
        setCfg(QStringLiteral("db_version"), QString::number(databaseVersion()));
        execSql(serverNotifySql());
        // A structure the server could not be given (a guard, a kept figure) would leave the shop unguarded.
        const QStringList untranslated = takeUntranslatedStatements();
        if (!untranslated.isEmpty()) {
            setup.rollback();
            return startFailure(QStringLiteral("数据库服务器无法执行程序的这条语句，未启动：\n") +
                                untranslated.first().left(300));
        }
    }
    if (!execSql(QStringLiteral("PRAGMA application_id=%1").arg(databaseMark())) ||
        !execSql(QStringLiteral("PRAGMA user_version=%1").arg(databaseVersion())) || !setup.commit()) {
        const QString why = setup.errorText().isEmpty() ? sqlFailureText(lastSqlError()) : setup.errorText();
        setup.rollback();
        execSql(QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
        return startFailure(isBusyError(lastSqlError()) ? busyMessage() : QStringLiteral("数据库无法写入：\n") + why);
    }
    foldLargeLogBeside();
    execSql(QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
    return Outcome::done();
}

Outcome setUpShop(const DatabaseStartOptions &options)
{
    return setUpDatabase(options);
}

DatabaseStart initDatabase(const QString &dataDir, const DatabaseStartOptions &options)
{
    // Before SQLite's first use in the process: it need not keep memory statistics, whose lock every
    // allocation takes. Later calls are refused by SQLite and change nothing.
    static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryStatistics);
    setActiveServerAddress(ServerAddress());
    DATA_DIR() = dataDir.isEmpty() ? EXE_DIR() + QStringLiteral("/data") : dataDir;
    makeDataFolder(DATA_DIR());
    const Outcome folder = takeDataFolder();
    if (!folder.ok())
        return {folder, false};
    // Only now, with the folder ours, are half-written copies certainly nobody's work in progress.
    removeStaleWorkFiles();
    const QString path = databasePath();
    const DatabaseStart file = checkOrCreateDatabaseFile(path, options.takeEmptyFile);
    if (!file.outcome.ok())
        return file;
    protectDatabaseFiles();
    const Outcome opened = openDatabase(path);
    if (!opened.ok())
        return {opened, false};
    return {setUpDatabase(options), false};
}

DatabaseStart initServerDatabase(const ServerAddress &address, const DatabaseStartOptions &options)
{
    const QString name = QStringLiteral("main");
    if (QSqlDatabase::contains(name)) {
        DB() = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    DB() = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!DB().isValid())
        return {startFailure(QStringLiteral("无法连接数据库服务器：\n缺少 PostgreSQL 驱动（libqt6sql6-psql）")), false};
    setActiveServerAddress(ServerAddress());
    QString problem;
    if (!openServerConnection(DB(), address, &problem))
        return {startFailure(QStringLiteral("无法连接数据库服务器 ") + serverAddressLabel(address) +
                             QStringLiteral("：\n") + problem),
                false};
    prepareServerSession();
    const Outcome setUp = setUpDatabase(options);
    if (setUp.ok()) {
        setActiveServerAddress(address);
        listenForServerChanges();
    }
    return {setUp, false};
}
