#include "engine/datafile/maintenance.h"

#include "engine/accounts/accounts.h"
#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/datastamp.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/datafile/database.h"
#include "engine/output/tableoutput.h"
#include "engine/output/xlsxoutput.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

std::function<void(const QString &)> &showFolderHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Folds the write-ahead log into the database file; false when another connection kept part of it.
bool checkpointDatabase()
{
    // This program's own readers (the overview's, a report's) let go of the log first.
    waitForBackgroundWork();
    const QList<QJsonObject> rows = queryRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!rows.isEmpty() && rows.first().value(QStringLiteral("busy")).toDouble() != 0.0) {
        // Another program kept the log open: reported like any other busy statement.
        noteSqlError(
            QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError, QStringLiteral("5")));
        return false;
    }
    return !rows.isEmpty();
}

// After the connection closed, a log that still holds pages means the file alone is not the whole database.
bool walIsEmpty(const QString &databaseFile)
{
    const QFileInfo wal(databaseFile + QStringLiteral("-wal"));
    return !wal.exists() || wal.size() == 0;
}

bool reopenDatabase()
{
    noteDatabaseOpened();
    // A restored file brings the mode of its source.
    protectDatabaseFiles();
    if (!DB().open()) {
        qWarning().noquote() << "[SQL ERROR]" << DB().lastError().text();
        return false;
    }
    execSql(QStringLiteral("PRAGMA journal_mode=WAL"));
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));
    return true;
}

void removeDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

// A copy may inherit a read-only mode from its source; the database must stay writable.
void makeWritable(const QString &path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
}

QString exportCell(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'f', 2);
    default:
        return value.toString();
    }
}

} // namespace

bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    const QString nativeFrom = QDir::toNativeSeparators(from);
    const QString nativeTo = QDir::toNativeSeparators(to);
    return MoveFileExW(reinterpret_cast<const wchar_t *>(nativeFrom.utf16()),
                       reinterpret_cast<const wchar_t *>(nativeTo.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString backupFolder()
{
    return DATA_DIR() + QStringLiteral("/backup");
}

QString backupFilePath(const QDateTime &when)
{
    return QStringLiteral("%1/%2_%3.db")
        .arg(backupFolder(), APP_ID(), when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

void removeStaleWorkFiles()
{
    // APP_ID()_yyyyMMdd_HHmmss.db.partial from a backup, APP_ID().db.restore from a restore,
    // APP_ID().db.new from a first start, and their journal files.
    const QString id = QRegularExpression::escape(APP_ID());
    const QRegularExpression partial(QStringLiteral("^%1_\\d{8}_\\d{6}\\.db\\.partial(-wal|-shm|-journal)?$").arg(id));
    const QRegularExpression restore(QStringLiteral("^%1\\.db\\.(restore|new)(-wal|-shm|-journal)?$").arg(id));
    const QList<QPair<QString, QRegularExpression>> places = {{backupFolder(), partial}, {DATA_DIR(), restore}};
    for (const auto &place : places) {
        const QDir dir(place.first);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (place.second.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
        }
    }
    // A report's rows, APP_ID().db.report-<process>-<uuid>, are in use while that run of the program lasts.
    const QRegularExpression report(QStringLiteral("^%1\\.db\\.report-(\\d+)-[0-9a-f-]+$").arg(id));
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir data(DATA_DIR());
    for (const QString &name : data.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = report.match(name);
        if (m.hasMatch() && m.captured(1) != self)
            QFile::remove(data.filePath(name));
    }
}

namespace {

// Copies in pieces so the copy can be followed and stopped; `to` is removed when it fails or stops.
bool copyFile(const QString &from, const QString &to, const WorkProgress &progress)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || QFileInfo::exists(to) || !out.open(QIODevice::WriteOnly))
        return false;
    const qint64 total = in.size();
    qint64 done = 0;
    bool ok = !progress || progress(0, total);
    while (ok && !in.atEnd()) {
        const QByteArray piece = in.read(1 << 20);
        ok = !piece.isEmpty() && out.write(piece) == piece.size();
        done += piece.size();
        ok = ok && (!progress || progress(done, total));
    }
    out.close();
    ok = ok && out.error() == QFileDevice::NoError && done == total;
    if (!ok)
        QFile::remove(to);
    return ok;
}

// Runs `work` on another thread while `progress` is told 0 of 0 now and then, keeping the windows alive.
void runAside(const std::function<void()> &work, const WorkProgress &progress)
{
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
    });
    do {
        progress(0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!finished);
    worker.join();
}

} // namespace

namespace {

bool copyDatabaseTo(const QString &target, const WorkProgress &progress)
{
    noteSqlError(QSqlError());
    if (QFileInfo::exists(target) || !QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    removeStaleWorkFiles();
    const QString source = databasePath();
    // The copy is made under a working name and takes the backup's name only once it is checked.
    const QString partial = target + QStringLiteral(".partial");
    removeDatabaseFiles(partial);

    const bool checkpointed = checkpointDatabase();
    DB().close();
    const bool copied = checkpointed && walIsEmpty(source) && copyFile(source, partial, progress);
    reopenDatabase();

    const bool done = copied && isUsableDatabase(partial) && QFile::rename(partial, target);
    removeDatabaseFiles(partial);
    return done;
}

} // namespace

static std::function<bool(const QString &)> &serverBackup()
{
    static std::function<bool(const QString &)> write;
    return write;
}

void setServerBackup(std::function<bool(const QString &target)> write)
{
    serverBackup() = std::move(write);
}

bool backupDatabase(const QString &target, const WorkProgress &progress)
{
    const bool copied = onServer() ? serverBackup() && serverBackup()(target) : copyDatabaseTo(target, progress);
    if (!copied)
        return false;
    // The copy is made; an entry that cannot be written does not undo it.
    logAct(QStringLiteral("数据备份"), target);
    return true;
}

bool isUsableDatabase(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    const QString connection = QStringLiteral("check_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool usable = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            usable = query.exec(QStringLiteral("PRAGMA quick_check")) && query.next() &&
                     query.value(0).toString() == QStringLiteral("ok");
            usable = usable &&
                     query.exec(QStringLiteral(
                         "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='sys_users'")) &&
                     query.next() && query.value(0).toInt() == 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return usable;
}

namespace {

// Runs `work` on a connection of its own to `path`; the connection is gone afterwards.
template <typename Work> bool withConnection(const QString &path, const QString &options, Work work)
{
    const QString connection = QStringLiteral("restore_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        done = db.open() && work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}

bool runOn(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql.left(300);
    return false;
}

// Keeps every other connection off the database file while it lives, in this process or another. In
// exclusive locking mode SQLite takes the file's exclusive lock at the first read, which it gets only while
// no other connection has the database open: in WAL mode each one keeps a shared lock for as long as it is.
class ExclusiveHold
{
public:
    explicit ExclusiveHold(const QString &path)
        : connection(QStringLiteral("hold_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery query(db);
            held = query.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) &&
                   query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && query.next();
        }
    }
    ~ExclusiveHold() { release(); }
    ExclusiveHold(const ExclusiveHold &) = delete;
    ExclusiveHold &operator=(const ExclusiveHold &) = delete;

    bool isHeld() const { return held; }
    void release()
    {
        if (connection.isEmpty())
            return;
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

private:
    QString connection;
    bool held = false;
};

// True when no other connection has the live database open. DB() is closed for the look and open again after.
bool nobodyElseHoldsDatabase()
{
    waitForBackgroundWork();
    DB().close();
    ExclusiveHold hold(databasePath());
    const bool alone = hold.isHeld();
    hold.release();
    reopenDatabase();
    return alone;
}

} // namespace

RestoreResult restoreDatabaseFrom(const QString &source, const WorkProgress &progress)
{
    // The rights count at the moment of the change, whatever the window asked before.
    if (!isEnabledAdminNow())
        return RestoreResult::NotAllowed;
    if (onServer())
        return RestoreResult::OnServer;
    const QString live = databasePath();
    // Written beside the database so that the final move is a rename within one folder.
    const QString incoming = live + QStringLiteral(".restore");
    removeDatabaseFiles(incoming);
    if (!QFileInfo(source).isFile())
        return RestoreResult::NotABackup;
    // Another program with the file open would go on writing to the file the restore puts aside: told
    // before the copy is made, and checked again when it takes the database's place.
    if (!nobodyElseHoldsDatabase())
        return RestoreResult::Busy;

    // SQLite writes the copy from what it reads in the source, rows still in the source's log included.
    // Read-only: the chosen file and its log stay exactly as they are. The live file itself works as
    // a source too, as its connection stays open meanwhile.
    bool readable = false;
    bool copied = false;
    const auto copy = [&] {
        copied = withConnection(
            source, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"), [&](QSqlDatabase &db) {
                QSqlQuery query(db);
                readable = query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && query.next();
                if (!readable)
                    return false;
                query.finish();
                if (query.exec(QStringLiteral("VACUUM INTO %1").arg(q(incoming))))
                    return true;
                qWarning().noquote() << "[SQL ERROR]" << query.lastError().text();
                // Damaged pages show only while copying: SQLITE_CORRUPT and SQLITE_NOTADB.
                const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
                readable = code != 11 && code != 26;
                return false;
            });
    };
    if (progress)
        runAside(copy, progress);
    else
        copy();
    // The last chance to stop: after this the copy takes the database's place.
    if (copied && progress && !progress(1, 1)) {
        removeDatabaseFiles(incoming);
        return RestoreResult::Cancelled;
    }
    if (!copied) {
        removeDatabaseFiles(incoming);
        return readable ? RestoreResult::WriteFailed : RestoreResult::NotABackup;
    }
    makeWritable(incoming);
    if (!databaseFileProblem(incoming, DatabaseCheck::Backup).isEmpty()) {
        removeDatabaseFiles(incoming);
        return RestoreResult::NotABackup;
    }
    // The restored database tells who restored it, and from which file.
    const bool prepared = withConnection(incoming, QString(), [&](QSqlDatabase &db) {
        return runOn(db, QStringLiteral("PRAGMA application_id=%1").arg(databaseMark())) &&
               runOn(db, logEntrySql(QStringLiteral("恢复备份"), QDir::toNativeSeparators(source)));
    });
    if (!prepared) {
        removeDatabaseFiles(incoming);
        return RestoreResult::WriteFailed;
    }

    // With the log folded in and the connection closed, the live file alone is the whole database, and
    // nothing of the old log can be replayed onto the new file.
    const bool checkpointed = checkpointDatabase();
    DB().close();
    ExclusiveHold hold(live);
    const bool busy = (!checkpointed && isBusyError(lastSqlError())) || !hold.isHeld();
#ifdef Q_OS_WIN
    // There a file another program has open cannot be replaced at all, and the hold would stop the move too.
    hold.release();
#endif
    bool restored = checkpointed && hold.isHeld() && walIsEmpty(live) && replaceFile(incoming, live);
    // Let go of the old file before anything opens the new one.
    hold.release();
    if (restored) {
        // The old database's index belongs to the replaced file.
        QFile::remove(live + QStringLiteral("-wal"));
        QFile::remove(live + QStringLiteral("-shm"));
    }
    removeDatabaseFiles(incoming);
    const bool reopened = reopenDatabase();
    if (restored && reopened)
        return RestoreResult::Restored;
    return busy ? RestoreResult::Busy : RestoreResult::WriteFailed;
}

bool restoreDatabase(const QString &source)
{
    return restoreDatabaseFrom(source) == RestoreResult::Restored;
}

// A table's columns as its fields write them; the id and the system columns by what they hold.
static SheetLayout rawTableLayout(const QJsonObject &module, const QString &title, const QStringList &columns)
{
    QHash<QString, SheetCellKind> kinds;
    for (const FieldDef &field : moduleDefOf(module).fields)
        kinds.insert(field.column(), sheetKindOf(field.type));
    SheetLayout layout;
    layout.titleLines = {title};
    for (const QString &column : columns)
        layout.kinds.append(kinds.value(column, SheetCellKind::Guess));
    return layout;
}

int exportAllTables(const QString &dir, const WorkProgress &progress, TableFileFormat format)
{
    int written = 0;
    bool stopped = false;
    const QJsonArray all = modules();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (progress && !progress(i, all.size())) {
            stopped = true;
            break;
        }
        const QJsonObject module = all.at(i).toObject();
        // Read and written a piece at a time: a table of a million rows costs no more memory than a small one.
        QSqlQuery query(DB());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(tableName(module))) || !query.next())
            continue;
        const QSqlRecord record = query.record();
        QList<int> order;
        for (int c = 0; c < record.count(); ++c)
            order.append(c);
        std::sort(order.begin(), order.end(),
                  [&record](int a, int b) { return record.fieldName(a) < record.fieldName(b); });
        QStringList columns;
        for (const int c : std::as_const(order))
            columns.append(record.fieldName(c));
        bool pending = true;
        TableSource source;
        source.next = [&query, &pending, &order](int count) {
            TableRows rows;
            while (pending && rows.size() < count) {
                QStringList line;
                line.reserve(order.size());
                for (const int c : std::as_const(order))
                    line.append(exportCell(query.value(c)));
                rows.append(line);
                pending = query.next();
            }
            return rows;
        };
        const ModuleDef &def = moduleDefOf(module);
        QString name = def.name;
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        const bool excel = format == TableFileFormat::Xlsx;
        const QString path = QStringLiteral("%1/%2_%3%4")
                                 .arg(dir, def.id, name, excel ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
        if (excel ? writeXlsxFileFrom(path, columns, source, rawTableLayout(module, name, columns))
                  : writeCsvFileFrom(path, columns, source, WorkProgress()))
            ++written;
    }
    // Only tables that reached a file are logged as exported; a stop before the first leaves no entry.
    if (written > 0)
        logAct(QStringLiteral("导出全部数据"), (stopped ? QStringLiteral("中途停止，已完整导出 %1 个数据表到：%2")
                                                        : QStringLiteral("已导出 %1 个数据表到：%2"))
                                                   .arg(QString::number(written), dir));
    return written;
}

qint64 databaseBytes()
{
    const qint64 pages = countSql(QStringLiteral("PRAGMA page_count"));
    const qint64 pageSize = countSql(QStringLiteral("PRAGMA page_size"));
    if (pages > 0 && pageSize > 0)
        return pages * pageSize;
    return QFileInfo(databasePath()).size();
}

namespace {

bool vacuumDatabase(const WorkProgress &progress)
{
    noteSqlError(QSqlError());
    if (!progress)
        return execSql(QStringLiteral("VACUUM"));
    // VACUUM cannot run while this connection is inside a transaction; the other connection would not
    // notice, so this one is asked first.
    if (!execSql(QStringLiteral("BEGIN")))
        return false;
    execSql(QStringLiteral("ROLLBACK"));
    const QString path = databasePath();
    bool ok = false;
    QSqlError error;
    runAside(
        [&] {
            withConnection(path, QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"), [&](QSqlDatabase &db) {
                QSqlQuery query(db);
                ok = query.exec(QStringLiteral("VACUUM"));
                error = query.lastError();
                return ok;
            });
        },
        progress);
    if (!ok) {
        qWarning().noquote() << "[SQL ERROR]" << error.text() << "VACUUM";
        noteSqlError(error);
    }
    return ok;
}

} // namespace

bool optimizeDatabase(const WorkProgress &progress)
{
    // On a server its own VACUUM ANALYZE, which other terminals work beside.
    if (!(onServer() ? execSql(QStringLiteral("VACUUM ANALYZE")) : vacuumDatabase(progress)))
        return false;
    logAct(QStringLiteral("优化数据库"), QString());
    return true;
}

Outcome clearDemoData()
{
    const Outcome allowed = adminCheck(QStringLiteral("仅管理员可清空演示数据"));
    if (!allowed.ok())
        return allowed;
    // Worded once it failed: the words say whether the database was held or the disk full.
    const auto failed = [] {
        return Outcome::failed(QStringLiteral("清空失败"),
                               failureMessage(QStringLiteral("数据库操作失败，数据未做任何改动")));
    };
    SqlTransaction clearing;
    if (!clearing.isActive())
        return failed();
    // Closed days would lock the demo orders in place; with the data they close go the handovers.
    bool cleared = execSql(QStringLiteral("DELETE FROM sys_dayclose")) &&
                   execSql(QStringLiteral("DELETE FROM sys_handover")) &&
                   execSql(QStringLiteral("DELETE FROM sys_queue_event"));
    const QJsonArray all = modules();
    for (const QJsonValue &entry : all) {
        if (!cleared)
            break;
        cleared = execSql(QStringLiteral("DELETE FROM %1").arg(tableName(entry.toObject())));
    }
    cleared = cleared && execSql(QStringLiteral("DELETE FROM sqlite_sequence WHERE name LIKE 'm_%'")) &&
              setCfg(QStringLiteral("seed_v1"), QStringLiteral("cleared")) &&
              logAct(QStringLiteral("清空演示数据"), QString());
    if (!cleared || !clearing.commit())
        return failed();
    return Outcome::done(QStringLiteral("清空完成"),
                         QStringLiteral("演示数据已全部清除，现在可以录入真实业务数据。\n请重启软件以刷新所有页面。"));
}

Outcome clearOperationLog()
{
    const Outcome allowed = adminCheck(QStringLiteral("仅管理员可清空日志"));
    if (!allowed.ok())
        return allowed;
    SqlTransaction change;
    const bool cleared = change.isActive() && execSql(QStringLiteral("DELETE FROM sys_logs")) &&
                         logAct(QStringLiteral("清空日志"), QString()) && change.commit();
    if (!cleared)
        return Outcome::failed(QStringLiteral("清空失败"),
                               failureMessage(QStringLiteral("数据库写入失败，日志未做改动")));
    return Outcome::done();
}

void showFolder(const QString &path)
{
    if (showFolderHook()) {
        showFolderHook()(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setShowFolderHook(std::function<void(const QString &path)> hook)
{
    showFolderHook() = std::move(hook);
}
