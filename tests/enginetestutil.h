#pragma once
// Engine test helpers: a private folder per test, schema loading and logging in. The engine asks nothing, so
// its tests check the outcomes it returns. Nothing here includes a windows header; window tests use
// tests/testutil.h.

#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/datafile/serverlink.h"
#include "engine/startup/initdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace testutil {

// Passwords are hashed at the cheapest cost so that every fresh database is quick; the stored form still says
// its cost, and tests/test_accounts.cpp checks the real one.
inline const bool cheapPasswordHashing = (setCheapPasswordHashingForTests(true), true);

// A password as the versions before Argon2id stored it.
inline QString pbkdf2Text(const QString &password, int iterations)
{
    const QByteArray salt("0123456789abcdef");
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(QString::number(iterations), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(pbkdf2Sha256(password.toUtf8(), salt, iterations, 32).toBase64()));
}

// What a file written in text mode holds: its line feeds become CR LF on Windows.
inline QByteArray textModeBytes(QByteArray bytes)
{
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

// The PostgreSQL server the engine tests run on ("host=… port=… user=…"), when ctest runs their server
// variants; empty for the local file.
inline QString testServer()
{
    return qEnvironmentVariable("VELMAR_TEST_SERVER");
}

// The test server's database this test made, dropped when the test closes it.
inline QString &serverDatabaseName()
{
    static QString name;
    return name;
}

// Runs `sql` on the test server's maintenance database, outside any transaction.
inline bool onTestServer(const QString &sql)
{
    ServerAddress address;
    QString problem;
    if (!parseServerAddress(testServer() + QStringLiteral(" dbname=postgres"), &address, &problem))
        return false;
    bool ok = false;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test_admin"));
        ok = openServerConnection(admin, address, &problem) && QSqlQuery(admin).exec(sql);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_admin"));
    return ok;
}

// Each folder's database on the test server: opening a folder again opens its database, as it opens its file.
inline QHash<QString, QString> &serverDatabases()
{
    static QHash<QString, QString> databases;
    return databases;
}

inline void dropServerDatabaseNamed(const QString &name)
{
    onTestServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

// Drops the database of the folder last opened (a new shop there, as removing its file gives one).
inline void dropServerDatabase()
{
    if (serverDatabaseName().isEmpty())
        return;
    dropServerDatabaseNamed(serverDatabaseName());
    for (auto it = serverDatabases().begin(); it != serverDatabases().end();) {
        if (it.value() == serverDatabaseName())
            it = serverDatabases().erase(it);
        else
            ++it;
    }
    serverDatabaseName().clear();
}

// At the end, and for folders that are gone, their databases go too.
inline void dropServerDatabases(bool all)
{
    for (auto it = serverDatabases().begin(); it != serverDatabases().end();) {
        if (all || !QFileInfo::exists(it.key())) {
            dropServerDatabaseNamed(it.value());
            it = serverDatabases().erase(it);
        } else {
            ++it;
        }
    }
}

// Closes the database; a server's stays until another folder is opened (or the test ends), as a file stays
// in its folder.
inline void closeDatabase()
{
    if (DB().isValid()) {
        DB().close();
        DB() = QSqlDatabase();
    }
    if (QSqlDatabase::contains(QStringLiteral("main")))
        QSqlDatabase::removeDatabase(QStringLiteral("main"));
    unlockDataFolder();
}

// A new, empty database on the test server, its address in `address`.
inline bool makeServerDatabase(ServerAddress *address)
{
    static int made = 0;
    const QString name = QStringLiteral("velmar_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    QString problem;
    if (!onTestServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name)) ||
        !parseServerAddress(testServer() + QStringLiteral(" dbname=") + name, address, &problem))
        return false;
    serverDatabaseName() = name;
    static const bool dropAtEnd = [] {
        qAddPostRoutine([] { dropServerDatabases(true); });
        return true;
    }();
    Q_UNUSED(dropAtEnd);
    return true;
}

// Makes `json` the schema and derives the application values from it as start-up does.
inline void useSchema(const QByteArray &json)
{
    SCHEMA() = QJsonDocument::fromJson(json).object();
    const QJsonObject app = appInfo();
    APP_ID() = S(app.value(QStringLiteral("id")), QStringLiteral("app"));
    APP_NAME() = S(app.value(QStringLiteral("name")), QStringLiteral("门店管理系统"));
    THEME() = S(app.value(QStringLiteral("theme")), QStringLiteral("#1E6F5C"));
}

inline void useShippedSchema()
{
    useSchema(schemaText());
}

// Points EXE_DIR() at `dir` and opens a freshly initialised database there; what the start did.
inline DatabaseStart openDatabase(const QTemporaryDir &dir)
{
    closeDatabase();
    CUR_USER() = QJsonObject();
    EXE_DIR() = dir.path();
    CONFIG_FILE().clear();
    if (testServer().isEmpty())
        return initDatabase();
    // The data folder still holds what is local to a terminal: its settings and backups.
    DATA_DIR() = dir.path() + QStringLiteral("/data");
    dropServerDatabases(false);
    ServerAddress address;
    QString problem;
    const QString kept = serverDatabases().value(dir.path());
    if (!kept.isEmpty()) {
        serverDatabaseName() = kept;
        if (!parseServerAddress(testServer() + QStringLiteral(" dbname=") + kept, &address, &problem))
            return {Outcome::failed(QStringLiteral("测试服务器"), problem), false};
    } else {
        if (!makeServerDatabase(&address))
            return {Outcome::failed(QStringLiteral("测试服务器"), QStringLiteral("无法建立测试数据库")), false};
        serverDatabases().insert(dir.path(), serverDatabaseName());
    }
    return initServerDatabase(address);
}

inline void loginAs(int id, const QString &user, const QString &name, const QString &role)
{
    CUR_USER() = QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("user"), user},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("role"), role}};
}

// The technicians of the schedules seeded so far on the staff file as well: a bill's service line links its
// technician's staff row.
inline void enrolScheduledTechs()
{
    execSql(QStringLiteral("INSERT INTO m_staff(f_name,f_role,f_status) SELECT DISTINCT s.f_name,'技师','在职' FROM "
                           "m_tech_sched s WHERE COALESCE(s.f_name,'')<>'' AND NOT EXISTS (SELECT 1 FROM m_staff f "
                           "WHERE f.f_name=s.f_name)"));
}

// A small desk for the board, booking and queue tests; each test adds what else it needs. Rooms free (of a
// type when one is given), services on the price list, and technicians on the day's schedule who are on the
// staff file as 技师 with the job numbers YG1, YG2, … in the order given.
struct ServiceSeed
{
    QString name;
    double price = 0;
    int minutes = 60;
};

struct TechSeed
{
    QString name;
    QString staffStatus = QStringLiteral("在职");
    QString start = QStringLiteral("10:00");
};

inline void seedRooms(const QStringList &rooms, const QString &type = QString(),
                      const QString &status = QStringLiteral("空闲"))
{
    for (const QString &room : rooms)
        execBound(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES(?,?,?)"),
                  {room, type.isEmpty() ? QVariant() : QVariant(type), status});
}

inline void seedServices(const QList<ServiceSeed> &services)
{
    for (const ServiceSeed &s : services)
        execBound(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES(?,?,?)"),
                  {s.name, s.price, s.minutes});
}

inline void seedTechs(const QDate &day, const QList<TechSeed> &techs)
{
    int n = 0;
    for (const TechSeed &t : techs) {
        const QString job = QStringLiteral("YG%1").arg(++n);
        execBound(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES(?,?,'技师',?)"),
                  {job, t.name, t.staffStatus});
        execBound(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                                 "VALUES(?,?,'全天',?,'正常',?)"),
                  {day.toString(QStringLiteral("yyyy-MM-dd")), t.name, t.start, job});
    }
}

inline int logCount(const QString &action)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action=%1").arg(q(action)));
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects debug-output warnings so a test can count "[SQL ERROR]" lines.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        lines().clear();
        previous = qInstallMessageHandler(&WarningCatcher::handler);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    int sqlErrors() const
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.startsWith(QStringLiteral("[SQL ERROR]")) ? 1 : 0;
        return n;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { lines().append(msg); }
    QtMessageHandler previous = nullptr;
};

} // namespace testutil
