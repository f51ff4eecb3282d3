#include "engine/base/sql.h"

#include "engine/base/clock.h"
#include "engine/base/globals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

QString q(const QString &text)
{
    QString escaped = text;
    // SQLite ends a statement at a NUL, so one inside a literal would cut the statement short.
    escaped.remove(QChar(0));
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString likeContains(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString S(const QJsonValue &value, const QString &def)
{
    return value.isString() ? value.toString() : def;
}

bool isFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    return false;
}

bool execSql(const QString &sql)
{
    QSqlQuery query(DB());
    if (query.exec(sql))
        return true;
    noteSqlError(query.lastError());
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql.left(300);
    return false;
}

bool execBound(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DB());
    bool ok = query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    ok = ok && query.exec();
    if (ok)
        return true;
    noteSqlError(query.lastError());
    qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() + QStringLiteral("\nSQL: ") + sql.left(300);
    return false;
}

static QJsonValue cellValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    default:
        return QJsonValue(value.toString());
    }
}

QJsonObject currentRow(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QJsonObject row;
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), cellValue(query.value(i)));
    return row;
}

QList<QJsonObject> queryRows(const QString &sql)
{
    return queryRowsOn(DB(), sql);
}

QList<QJsonObject> queryRowsOn(const QSqlDatabase &db, const QString &sql)
{
    QList<QJsonObject> rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        if (db.connectionName() == DB().connectionName())
            noteSqlError(query.lastError());
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return rows;
    }
    const QSqlRecord record = query.record();
    const int columns = record.count();
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names.append(record.fieldName(i));
    while (query.next()) {
        QJsonObject row;
        for (int i = 0; i < columns; ++i)
            row.insert(names.at(i), cellValue(query.value(i)));
        rows.append(row);
    }
    return rows;
}

QueryTable queryTable(const QString &sql)
{
    return queryTableOn(DB(), sql);
}

QueryTable queryTableOn(const QSqlDatabase &db, const QString &sql)
{
    QueryTable table;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text() << sql.left(300);
        return table;
    }
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int i = 0; i < columns; ++i)
        table.columns.append(record.fieldName(i));
    while (query.next()) {
        QJsonArray row;
        for (int i = 0; i < columns; ++i)
            row.append(cellValue(query.value(i)));
        table.rows.append(row);
    }
    return table;
}

QString numText(double value)
{
    static const QRegularExpression trailingZeros(QStringLiteral("\\.00$"));
    QString text = QString::number(value, 'f', 2);
    text.remove(trailingZeros);
    return text;
}

QString yuanText(double value)
{
    return QStringLiteral("¥") + QString::number(value, 'f', 2);
}

double toCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

double numberValue(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : toNum(S(value));
}

QString scalar(const QString &sql, const QString &def)
{
    return scalarOf(queryRows(sql), def);
}

QString scalarOf(const QList<QJsonObject> &rows, const QString &def)
{
    if (rows.isEmpty() || rows.first().isEmpty())
        return def;
    const QJsonValue value = rows.first().begin().value();
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numText(value.toDouble());
    return def;
}

int countSql(const QString &sql)
{
    return countOf(queryRows(sql));
}

int countOf(const QList<QJsonObject> &rows)
{
    const double n = std::trunc(toNum(scalarOf(rows, QStringLiteral("0"))));
    if (n >= 2147483647.0)
        return 2147483647;
    if (n <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(n);
}

double toNum(const QString &text)
{
    static const QRegularExpression notNumeric(QStringLiteral("[^0-9.\\-]"));
    QString digits = text;
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
    });
    if (!plain)
        digits.remove(notNumeric);
    bool ok = false;
    const double value = QLocale::c().toDouble(digits, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString nowStr()
{
    return nowTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dayStr()
{
    return todayDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

static QSqlError &lastError()
{
    static QSqlError error;
    return error;
}

QSqlError lastSqlError()
{
    return lastError();
}

void noteSqlError(const QSqlError &error)
{
    lastError() = error;
}

SqlFailure classifySqlError(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return SqlFailure::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return SqlFailure::Other;
    // Extended codes keep the primary code in the low byte and the detail above it.
    const int primary = code & 0xff;
    const int detail = code >> 8;
    switch (primary) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return SqlFailure::Busy;
    case 13: // SQLITE_FULL
        return SqlFailure::DiskFull;
    case 10: // SQLITE_IOERR: WRITE 3, FSYNC 4, DIR_FSYNC 5, TRUNCATE 6, SHMSIZE 19
        return detail == 3 || detail == 4 || detail == 5 || detail == 6 || detail == 19 ? SqlFailure::DiskFull
                                                                                        : SqlFailure::Other;
    case 19: // SQLITE_CONSTRAINT: PRIMARYKEY 1555, TRIGGER 1811, UNIQUE 2067, ROWID 2579
        if (code == 1555 || code == 2067 || code == 2579)
            return SqlFailure::Duplicate;
        return code == 1811 ? SqlFailure::Trigger : SqlFailure::Refused;
    default:
        return SqlFailure::Other;
    }
}

bool isDayClosedError(const QSqlError &error)
{
    return classifySqlError(error) == SqlFailure::Trigger && error.databaseText() == dayClosedMessage();
}

bool isBusyError(const QSqlError &error)
{
    return classifySqlError(error) == SqlFailure::Busy;
}

QString busyMessage()
{
    return QStringLiteral("数据库正被其他程序占用，请关闭后重试");
}

bool isDiskFullError(const QSqlError &error)
{
    return classifySqlError(error) == SqlFailure::DiskFull;
}

QString diskFullMessage()
{
    return QStringLiteral("磁盘空间已满或无法写入，本次操作未保存。请清理磁盘空间后重试");
}

QString dayClosedMessage()
{
    return QStringLiteral("该日已日结，不能修改");
}

QString sqlFailureText(const QSqlError &error)
{
    if (isBusyError(error))
        return busyMessage();
    if (isDiskFullError(error))
        return diskFullMessage();
    // A closed day's lock speaks for itself, without the driver's words around it.
    if (isDayClosedError(error))
        return dayClosedMessage();
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("数据库操作失败") : text;
}

QString failureMessage(const QString &otherwise)
{
    if (isDayClosedError(lastError()))
        return dayClosedMessage();
    if (isDiskFullError(lastError()))
        return diskFullMessage();
    return isBusyError(lastError()) ? busyMessage() : otherwise;
}
