/*
 * Reads and writes key/value settings in sys_config and appends operation log rows to sys_logs,
 * stamped with the current user. Successful log writes and setting changes are announced through
 * DataEvents so listeners can react.
 */
#include "engine/config.h"

#include "engine/changes.h"
#include "engine/globals.h"
#include "engine/sql.h"

QString cfg(const QString &key, const QString &def)
{
    return scalar(QStringLiteral("SELECT f_val FROM sys_config WHERE f_key=%1").arg(q(key)), def);
}

void setCfg(const QString &key, const QString &value)
{
    execSql(QStringLiteral("INSERT INTO sys_config(f_key,f_val) VALUES(%1,%2) "
                           "ON CONFLICT(f_key) DO UPDATE SET f_val=excluded.f_val")
                .arg(q(key), q(value)));
    emit DataEvents::instance()->configChanged(key);
}

QString currentUserName()
{
    return S(CUR_USER().value(QStringLiteral("name")), QStringLiteral("admin"));
}

QString currentUserRole()
{
    return S(CUR_USER().value(QStringLiteral("role")), QStringLiteral("管理员"));
}

// Only builds the statement; time, user and role are fixed at this moment, not when it runs.
QString logEntrySql(const QString &action, const QString &detail)
{
    return QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) VALUES(%1,%2,%3,%4,%5)")
        .arg(q(nowStr()), q(currentUserName()), q(currentUserRole()), q(action), q(detail));
}

bool logAct(const QString &action, const QString &detail)
{
    const bool written = execSql(logEntrySql(action, detail));
    // Inside a caller's transaction this signal goes out before the commit, as in importCsvFile.
    if (written)
        emit DataEvents::instance()->logWritten();
    return written;
}
