/*
 * Reads and writes the settings table and the operation log, and tells DataEvents after a
 * successful write. setCfgLogged() joins the two by calling setCfg() and logAct() inside one
 * SqlTransaction. The log entry comes from logEntrySql(), which stamps it with the current time,
 * user and role.
 */
#include "engine/base/config.h"

#include "engine/base/changes.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"

QString cfg(const QString &key, const QString &def)
{
    return scalar(QStringLiteral("SELECT f_val FROM sys_config WHERE f_key=%1").arg(q(key)), def);
}

// The upsert relies on f_key being unique: a new key is inserted, and a known one has its value
// replaced.
bool setCfg(const QString &key, const QString &value)
{
    const bool written = execSql(QStringLiteral("INSERT INTO sys_config(f_key,f_val) VALUES(%1,%2) "
                                                "ON CONFLICT(f_key) DO UPDATE SET f_val=excluded.f_val")
                                     .arg(q(key), q(value)));
    if (written)
        emit DataEvents::instance()->configChanged(key);
    return written;
}

bool setCfgLogged(const QList<QPair<QString, QString>> &values, const QString &action, const QString &detail)
{
    SqlTransaction change;
    if (!change.isActive())
        return false;
    bool written = true;
    // After the first failure the remaining values are skipped.
    for (const auto &value : values)
        written = written && setCfg(value.first, value.second);
    // commit() stands last, so it is reached only when the values and the entry were written.
    if (written && logAct(action, detail) && change.commit())
        return true;
    change.rollback();
    // Whoever showed a value written before the rollback reads it again.
    for (const auto &value : values)
        emit DataEvents::instance()->configChanged(value.first);
    return false;
}

QString currentUserName()
{
    return S(CUR_USER().value(QStringLiteral("name")), QStringLiteral("admin"));
}

QString currentUserRole()
{
    return S(CUR_USER().value(QStringLiteral("role")), QStringLiteral("管理员"));
}

QString logEntrySql(const QString &action, const QString &detail)
{
    // The five values go in with one arg() call, so a "%1" inside the detail text is not taken for
    // a placeholder.
    return QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) VALUES(%1,%2,%3,%4,%5)")
        .arg(q(nowStr()), q(currentUserName()), q(currentUserRole()), q(action), q(detail));
}

bool logAct(const QString &action, const QString &detail)
{
    const bool written = execSql(logEntrySql(action, detail));
    if (written)
        emit DataEvents::instance()->logWritten();
    return written;
}
