#include "engine/lists/overview.h"

#include "engine/base/background.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace {

// The module table a statement reads, when it reads exactly one.
QJsonObject onlyModuleOf(const QString &sql)
{
    static const QRegularExpression from(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commaJoin(QStringLiteral("\\bFROM\\s+[A-Za-z_][A-Za-z0-9_]*(\\s+\\w+)?\\s*,"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    auto it = from.globalMatch(sql);
    while (it.hasNext())
        tables.append(it.next().captured(1));
    if (tables.size() != 1 || commaJoin.match(sql).hasMatch())
        return QJsonObject();
    for (const QJsonValue &m : modules()) {
        if (tableName(m.toObject()) == tables.first())
            return m.toObject();
    }
    return QJsonObject();
}

bool isTextColumn(const QJsonObject &module, const QString &column)
{
    for (const FieldDef &field : moduleDefOf(module).fields) {
        if (field.column() == column)
            return field.rule().column == QLatin1String("TEXT");
    }
    return false;
}

bool plainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7D || c == QLatin1Char('\''))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

QString indexFriendly(const QString &sql)
{
    static const QRegularExpression prefix(
        QStringLiteral("substr\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*,\\s*1\\s*,\\s*([0-9]+)\\s*\\)\\s*=\\s*'([^']*)'"),
        QRegularExpression::CaseInsensitiveOption);
    if (!prefix.match(sql).hasMatch())
        return sql;
    const QJsonObject module = onlyModuleOf(sql);
    if (module.isEmpty())
        return sql;
    QString out;
    qsizetype at = 0;
    auto it = prefix.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString column = m.captured(1);
        const QString text = m.captured(3);
        out += sql.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        // Equal to the first N characters means starting with the text, when the text has N characters and
        // the column holds text (a number or a blob is never equal, and never inside the range either).
        if (m.captured(2).toInt() != text.size() || !plainAscii(text) || !isTextColumn(module, column)) {
            out += m.captured(0);
            continue;
        }
        QString upper = text;
        upper[upper.size() - 1] = QChar(upper.at(upper.size() - 1).unicode() + 1);
        out += QStringLiteral("(%1>='%2' AND %1<'%3')").arg(column, text, upper);
    }
    out += sql.mid(at);
    return out;
}

bool readsManyRows(const QString &sql, qint64 rows)
{
    const QList<QJsonObject> plan = queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    static const QRegularExpression scan(QStringLiteral("^SCAN (?:TABLE )?([A-Za-z_][A-Za-z0-9_]*)"));
    for (const QJsonObject &step : plan) {
        const QRegularExpressionMatch m = scan.match(S(step.value(QStringLiteral("detail"))));
        if (!m.hasMatch())
            continue;
        // An estimate from the table's largest index would do; the count through the smallest index is quick.
        if (countSql(QStringLiteral("SELECT COUNT(*) FROM ") + m.captured(1)) > rows)
            return true;
    }
    return false;
}

BackgroundReader *readInBackground(const QStringList &statements)
{
    auto *reader = new BackgroundReader;
    const QString path = DB().databaseName();
    runOnWorkerThread([reader, statements, path] {
        const QString name = QStringLiteral("reader_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            const bool open = !statements.isEmpty() && db.open();
            for (int i = 0; i < statements.size(); ++i) {
                const QList<QJsonObject> rows = open ? queryRowsOn(db, statements.at(i)) : QList<QJsonObject>();
                // Queued to the reader's thread: whoever connected after the start is there in time.
                QMetaObject::invokeMethod(
                    reader, [reader, i, rows] { emit reader->rowsRead(i, rows); }, Qt::QueuedConnection);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(reader, &QObject::deleteLater, Qt::QueuedConnection);
    });
    return reader;
}
