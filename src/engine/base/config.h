#pragma once

#include <QList>
#include <QPair>
#include <QString>

QString cfg(const QString &key, const QString &def = QString());
// False when the value could not be written.
bool setCfg(const QString &key, const QString &value);
// Writes the values and the log entry in one transaction: all of them land or none does.
bool setCfgLogged(const QList<QPair<QString, QString>> &values, const QString &action, const QString &detail);
// False when the entry could not be written.
bool logAct(const QString &action, const QString &detail = QString());
// The statement logAct runs, for writing the same entry into another database.
QString logEntrySql(const QString &action, const QString &detail);

// Name and role of the current user as logged and stamped ("admin" / "管理员" before login).
QString currentUserName();
QString currentUserRole();
