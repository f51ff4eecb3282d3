#pragma once
// Process-wide values, each a function-local static reached by reference.

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

QJsonObject &SCHEMA();
QSqlDatabase &DB();
// A worker thread's own connection, returned by DB() on that thread only (nullptr: the shared one again). Its
// transactions, last error and cached answers are that thread's own too.
void setThreadDatabase(QSqlDatabase *db);
QJsonObject &CUR_USER();
QString &APP_ID();
QString &APP_NAME();
QString &THEME();
QString &EXE_DIR();
QString &DATA_DIR();
// config.ini as chosen at start-up; empty until then.
QString &CONFIG_FILE();
// CONFIG_FILE(), or config.ini beside the executable when start-up has not chosen one.
QString configFilePath();

// The schema's app object (a copy; empty when missing).
QJsonObject appInfo();

// Build settings.
QString initialAdminPassword();
QString initialCashierPassword();
QString builtinVendor();
