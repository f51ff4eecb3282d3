/*
 * Keeps the process-wide values in function-local statics, so each is built on first use and
 * callers read or assign it through the same reference. DB() looks at a thread-local pointer
 * first, which gives a worker thread its own connection while other threads share one.
 */
#include "engine/base/globals.h"

QJsonObject &SCHEMA()
{
    static QJsonObject schema;
    return schema;
}

// Null on a thread until it calls setThreadDatabase(). The pointer doesn't own the connection, so
// reset it before that object is destroyed.
static thread_local QSqlDatabase *threadDb = nullptr;

QSqlDatabase &DB()
{
    if (threadDb)
        return *threadDb;
    static QSqlDatabase db;
    return db;
}

void setThreadDatabase(QSqlDatabase *db)
{
    threadDb = db;
}

QJsonObject &CUR_USER()
{
    static QJsonObject user;
    return user;
}

QString &APP_ID()
{
    static QString id = QStringLiteral("app");
    return id;
}

QString &APP_NAME()
{
    static QString name = QStringLiteral("管理系统");
    return name;
}

QString &THEME()
{
    static QString theme = QStringLiteral("#1E6F5C");
    return theme;
}

QString &EXE_DIR()
{
    static QString dir;
    return dir;
}

QString &DATA_DIR()
{
    static QString dir;
    return dir;
}

QString &CONFIG_FILE()
{
    static QString file;
    return file;
}

QString configFilePath()
{
    return CONFIG_FILE().isEmpty() ? EXE_DIR() + QStringLiteral("/config.ini") : CONFIG_FILE();
}

QJsonObject appInfo()
{
    return SCHEMA().value(QStringLiteral("app")).toObject();
}

QString initialAdminPassword()
{
    return QStringLiteral(BUILD_ADMIN_PASSWORD);
}

QString initialCashierPassword()
{
    return QStringLiteral(BUILD_CASHIER_PASSWORD);
}

QString builtinVendor()
{
    return QStringLiteral(BUILD_VENDOR_NAME);
}
