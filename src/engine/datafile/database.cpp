#include "engine/datafile/database.h"

#include "engine/base/background.h"
#include "engine/base/commandline.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/datafolder.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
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

QString databaseConnectOptions()
{
    // A write that waits longer than this for another program gives up, so the window stays usable.
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000");
}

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
                             (withLog ? QString() : QStringLiteral("QSQLITE_OPEN_URI;")) + databaseConnectOptions());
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

// Process numbers are reused (Wine hands out the same small ones at once): a lock naming this process on this
// computer was left by a copy that is gone, as this process holds no lock of its own.
static bool lockNamesThisProcess(const QLockFile &file)
{
    // The host as the lock file records it: Windows' computer name there, the host name elsewhere.
#ifdef Q_OS_WIN
    const QString thisHost = qEnvironmentVariable("COMPUTERNAME");
#else
    const QString thisHost = QSysInfo::machineHostName();
#endif
    qint64 pid = 0;
    QString host, app;
    return file.getLockInfo(&pid, &host, &app) && pid == QCoreApplication::applicationPid() &&
           (host.isEmpty() || host == thisHost);
}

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
    if (file->tryLock(0) || (lockNamesThisProcess(*file) && file->removeStaleLockFile() && file->tryLock(0))) {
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
    return fieldTypeRule(fieldTypeOf(field)).column;
}

void ensureColumns(const QJsonObject &module)
{
    const QString table = tableName(module);
    QSet<QString> existing;
    const QList<QJsonObject> info = queryRows(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const QJsonObject &row : info)
        existing.insert(S(row.value(QStringLiteral("name"))));
    for (const FieldDef &field : moduleDefOf(module).fields) {
        const QString column = field.column();
        if (existing.contains(column))
            continue;
        execSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, field.rule().column));
        existing.insert(column);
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

void foldLargeLogBeside()
{
    const QString path = DB().databaseName();
    if (onServer() || QFileInfo(path + QStringLiteral("-wal")).size() < 64 * 1024 * 1024)
        return;
    runOnWorkerThread([path] {
        const QString name = QStringLiteral("log_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}
