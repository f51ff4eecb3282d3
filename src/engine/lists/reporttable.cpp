#include "engine/lists/reporttable.h"

#include "engine/base/background.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>

namespace {

QString cellText(const QJsonValue &value)
{
    if (value.isDouble())
        return numText(value.toDouble());
    if (value.isNull() || value.isUndefined())
        return QString();
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

QString isoDay(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The range and the pick join the statement variables in the same single pass, so text inserted for one
// variable (a shop name containing ":to", say) is never rewritten by another.
QString reportStatement(const ReportDef &def, const QDate &from, const QDate &to, int picked)
{
    QJsonObject values{{QStringLiteral("from"), isoDay(from)}, {QStringLiteral("to"), isoDay(to)}};
    if (def.pick && !def.pick->key.isEmpty())
        values.insert(def.pick->key, std::max(picked, 0));
    return bindVars(def.sql, values);
}

} // namespace

bool isSummableColumn(const QString &name)
{
    for (const QString &word : {QStringLiteral("率"), QStringLiteral("占比"), QStringLiteral("均"),
                                QStringLiteral("价"), QStringLiteral("排名"), QStringLiteral("序号"),
                                QStringLiteral("天数"), QStringLiteral("年龄"), QStringLiteral("编号")}) {
        if (name.contains(word))
            return false;
    }
    return true;
}

QList<QPair<int, QString>> reportPickChoices(const QJsonObject &report)
{
    QList<QPair<int, QString>> choices;
    const ReportDef def = readReport(report);
    if (!def.pick || def.pick->sql.isEmpty())
        return choices;
    for (const QJsonArray &row : queryTable(bindVars(def.pick->sql)).rows) {
        const int id = static_cast<int>(numberValue(row.at(0)));
        if (id > 0)
            choices.append({id, cellText(row.at(1))});
    }
    return choices;
}

ReportTable runReportTable(const QJsonObject &report, const QDate &from, const QDate &to, int picked)
{
    const ReportDef def = readReport(report);
    const QueryTable result = queryTable(reportStatement(def, from, to, picked));
    ReportTable table;
    if (result.rows.isEmpty())
        return table;

    table.headers = def.cols;
    if (table.headers.isEmpty())
        table.headers = result.columns;

    const int columns = int(result.columns.size());
    QList<bool> numeric(columns, true);
    QList<bool> seen(columns, false);
    QList<double> sums(columns, 0.0);
    for (const QJsonArray &row : result.rows) {
        QStringList cells;
        cells.reserve(columns);
        for (int j = 0; j < columns; ++j) {
            const QJsonValue value = row.at(j);
            cells.append(cellText(value));
            if (value.isDouble()) {
                seen[j] = true;
                sums[j] += value.toDouble();
            } else if (!value.isNull()) {
                numeric[j] = false;
            }
        }
        table.rows.append(cells);
    }

    if (table.rows.size() < 2)
        return table;
    QStringList totals(columns);
    bool any = false;
    for (int j = 0; j < columns; ++j) {
        const QString name = j < table.headers.size() ? table.headers.at(j) : result.columns.at(j);
        if (numeric.at(j) && seen.at(j) && isSummableColumn(name) && isSummableColumn(result.columns.at(j))) {
            totals[j] = numText(sums.at(j));
            any = true;
        }
    }
    if (!any)
        return table;
    // The caption takes the first column unless that one holds a sum.
    if (totals.first().isEmpty())
        totals.first() = QStringLiteral("合计");
    else
        totals.first() = QStringLiteral("合计 ") + totals.first();
    table.totals = totals;
    return table;
}

QString reportPrintTitle(const QJsonObject &report, const QString &name, const QDate &from, const QDate &to,
                         const QString &pickedCaption)
{
    QString title = name;
    const ReportDef def = readReport(report);
    if (def.sql.contains(QStringLiteral(":from")) || def.sql.contains(QStringLiteral(":to")))
        title += QStringLiteral("（%1 至 %2）").arg(isoDay(from), isoDay(to));
    if (def.pick && !pickedCaption.isEmpty())
        title += QStringLiteral(" · %1：%2").arg(def.pick->caption, pickedCaption);
    const QString shop = cfg(QStringLiteral("shop_name"), QString()).trimmed();
    return shop.isEmpty() ? title : shop + QStringLiteral(" · ") + title;
}

namespace {

QString variantText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return numText(value.toDouble());
    default:
        return value.toString();
    }
}

int nextResultNumber()
{
    static QAtomicInt number;
    return number.fetchAndAddRelaxed(1) + 1;
}

void removeFill(const QString &file)
{
    if (!file.isEmpty())
        QFile::remove(file);
}

// The statement's own column names, without running it; false when it is not a plain query (or fails).
bool probeNames(const QSqlDatabase &db, const QString &body, QStringList *names)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(body)))
        return false;
    // Read through a subquery, a repeated name comes back as "name:1"; the statement itself says "name".
    static const QRegularExpression repeated(QStringLiteral("^(.*):[0-9]+$"));
    const QSqlRecord record = probe.record();
    for (int i = 0; i < record.count(); ++i) {
        QString name = record.fieldName(i);
        const QRegularExpressionMatch m = repeated.match(name);
        if (m.hasMatch() && names->contains(m.captured(1)))
            name = m.captured(1);
        names->append(name);
    }
    return true;
}

// Stores the statement's rows in ap_report of `db`, numbered in the order the statement gives them.
bool storeRows(const QSqlDatabase &db, const QString &statement, QStringList *names, const QSqlDatabase &source)
{
    QString body = statement.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    // From a server the rows are read there and written here one by one.
    const bool direct = !source.isValid() && probeNames(db, body, names);
    QueryTable ran;
    if (source.isValid()) {
        ran = queryTableOn(source, statement);
        *names = ran.columns;
    } else if (!direct) {
        // Not a plain query (or a failing one, which queryTableOn reports): run as it is.
        ran = queryTableOn(db, statement);
        *names = ran.columns;
    }
    if (names->isEmpty() || (!direct && ran.rows.isEmpty()))
        return false;
    QStringList columns;
    for (int i = 0; i < names->size(); ++i)
        columns.append(QStringLiteral("c%1").arg(i));
    QSqlQuery query(db);
    // Columns without a type keep every value exactly as the statement gave it.
    if (!query.exec(QStringLiteral("CREATE TABLE ap_report(%1)").arg(columns.join(QLatin1Char(',')))))
        return false;
    static const QRegularExpression startsWithWith(QStringLiteral("^\\s*WITH\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
    if (direct && !startsWithWith.match(body).hasMatch() &&
        query.exec(QStringLiteral("INSERT INTO ap_report %1").arg(body)))
        return true;
    if (direct)
        ran = queryTableOn(db, statement);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO ap_report VALUES(%1)").arg(marks.join(QLatin1Char(','))));
    for (const QJsonArray &row : std::as_const(ran.rows)) {
        for (int j = 0; j < columns.size(); ++j)
            insert.bindValue(j, row.at(j).toVariant());
        insert.exec();
    }
    return true;
}

// "合计" and the sums of the columns that hold numbers and nothing else but NULL, where the name allows.
QStringList totalsOf(const QSqlDatabase &db, const QStringList &names, const QStringList &heads, qint64 count)
{
    if (count < 2)
        return {};
    // One whose first value is text is out at once, so the pass over the rows tests only the rest.
    QStringList types;
    {
        QStringList firsts;
        for (int j = 0; j < names.size(); ++j)
            firsts.append(QStringLiteral("typeof(c%1)").arg(j));
        const QList<QJsonObject> first = queryRowsOn(
            db, QStringLiteral("SELECT %1 FROM ap_report WHERE rowid=1").arg(firsts.join(QLatin1Char(','))));
        for (int j = 0; j < names.size(); ++j)
            types.append(first.isEmpty() ? QString() : S(first.first().value(firsts.at(j))));
    }
    QList<int> candidates;
    QStringList parts;
    for (int j = 0; j < names.size(); ++j) {
        const QString name = j < heads.size() ? heads.at(j) : names.at(j);
        const QString type = types.at(j);
        if (type == QStringLiteral("text") || type == QStringLiteral("blob") || !isSummableColumn(name) ||
            !isSummableColumn(names.at(j)))
            continue;
        candidates.append(j);
        parts << QStringLiteral("SUM(typeof(c%1) IN ('text','blob'))").arg(j)
              << QStringLiteral("SUM(typeof(c%1) IN ('integer','real'))").arg(j)
              << QStringLiteral("TOTAL(CASE WHEN typeof(c%1) IN ('integer','real') THEN c%1 END)").arg(j);
    }
    if (candidates.isEmpty())
        return {};
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT %1 FROM ap_report").arg(parts.join(QLatin1Char(',')))) || !query.next())
        return {};
    QStringList totals(names.size());
    bool any = false;
    for (int n = 0; n < candidates.size(); ++n) {
        const bool numeric = query.value(3 * n).toLongLong() == 0;
        const bool seen = query.value(3 * n + 1).toLongLong() > 0;
        if (numeric && seen) {
            totals[candidates.at(n)] = numText(query.value(3 * n + 2).toDouble());
            any = true;
        }
    }
    if (!any)
        return {};
    totals.first() = totals.first().isEmpty() ? QStringLiteral("合计") : QStringLiteral("合计 ") + totals.first();
    return totals;
}

// What a run needs from this thread's globals, worked out before the work may move to another thread.
struct ReportJob
{
    QString statement;
    QStringList cols;
    QString database;
    QString file;
    QString server; // the server connection to read from, when the shop is on one
};

ReportJob reportJob(const QJsonObject &report, const QDate &from, const QDate &to, int picked)
{
    ReportJob job;
    const ReportDef def = readReport(report);
    job.statement = reportStatement(def, from, to, picked);
    job.cols = def.cols;
    job.database = DB().databaseName();
    if (onServer())
        job.server = DB().connectionName();
    // Beside the database, whose folder this program holds alone; named with the process, so that a later
    // start knows what a killed one left.
    job.file = QDir(DATA_DIR())
                   .filePath(QStringLiteral("%1.db.report-%2-%3")
                                 .arg(APP_ID())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    return job;
}

// The rows go to a scratch file no one else writes: no journal, no waiting for the disk. The shop's
// database is attached beside it, so the statement finds its tables by their plain names.
ReportFill fillReport(const ReportJob &job)
{
    ReportFill fill;
    const QString name = QStringLiteral("report_fill_%1").arg(nextResultNumber());
    {
        // On a server the data folder holds only what is local to the terminal, and may not be there yet.
        QDir().mkpath(QFileInfo(job.file).path());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(job.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        bool ok = db.open();
        // The shop's orders and members, as private as the database they come from.
        QFile::setPermissions(job.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSqlQuery setup(db);
        for (const QString &statement :
             {QStringLiteral("PRAGMA journal_mode=OFF"), QStringLiteral("PRAGMA synchronous=OFF"),
              QStringLiteral("PRAGMA cache_size=-16384"),
              job.server.isEmpty() ? QStringLiteral("ATTACH DATABASE %1 AS shop").arg(q(job.database))
                                   : QStringLiteral("SELECT 1")})
            ok = ok && setup.exec(statement);
        setup.finish();
        QSqlDatabase source;
        if (!job.server.isEmpty()) {
            source = QSqlDatabase::cloneDatabase(job.server, name + QStringLiteral("_server"));
            ok = ok && source.open();
        }
        QStringList names;
        if (ok && storeRows(db, job.statement, &names, source)) {
            fill.count =
                scalarOf(queryRowsOn(db, QStringLiteral("SELECT COUNT(*) FROM ap_report")), QStringLiteral("0"))
                    .toLongLong();
        }
        if (fill.count > 0) {
            fill.file = job.file;
            fill.names = names;
            fill.heads = job.cols.isEmpty() ? names : job.cols;
            fill.sums = totalsOf(db, fill.names, fill.heads, fill.count);
        }
        db.close();
        if (source.isValid())
            source.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!job.server.isEmpty())
        QSqlDatabase::removeDatabase(name + QStringLiteral("_server"));
    if (fill.file.isEmpty())
        removeFill(job.file);
    return fill;
}

} // namespace

ReportResult::ReportResult() : reader(QStringLiteral("report_read_%1").arg(nextResultNumber())) {}

ReportResult::~ReportResult()
{
    clear();
}

void ReportResult::clear()
{
    if (QSqlDatabase::contains(reader)) {
        QSqlDatabase::database(reader, false).close();
        QSqlDatabase::removeDatabase(reader);
    }
    removeFill(file);
    file.clear();
    heads.clear();
    names.clear();
    sums.clear();
    count = 0;
}

void ReportResult::adopt(const ReportFill &fill)
{
    clear();
    file = fill.file;
    names = fill.names;
    heads = fill.heads;
    sums = fill.sums;
    count = fill.count;
}

bool ReportResult::run(const QJsonObject &report, const QDate &from, const QDate &to, int picked)
{
    adopt(fillReport(reportJob(report, from, to, picked)));
    return count > 0;
}

QList<QStringList> ReportResult::rows(qint64 first, int n) const
{
    QList<QStringList> rows;
    if (file.isEmpty() || n <= 0)
        return rows;
    if (!QSqlDatabase::contains(reader)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reader);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    QStringList columns;
    for (int j = 0; j < names.size(); ++j)
        columns.append(QStringLiteral("c%1").arg(j));
    QSqlQuery query(QSqlDatabase::database(reader));
    query.setForwardOnly(true);
    // The rowids run from 1 in the statement's order.
    if (!query.exec(QStringLiteral("SELECT %1 FROM ap_report WHERE rowid>%2 AND rowid<=%3 ORDER BY rowid")
                        .arg(columns.join(QLatin1Char(',')), QString::number(first), QString::number(first + n)))) {
        qWarning().noquote() << "[SQL ERROR]" << query.lastError().text();
        return rows;
    }
    while (query.next()) {
        QStringList cells;
        cells.reserve(names.size());
        for (int j = 0; j < names.size(); ++j)
            cells.append(variantText(query.value(j)));
        rows.append(cells);
    }
    return rows;
}

bool noteReportShown(const QString &name)
{
    return logAct(QStringLiteral("生成报表"), name);
}

BackgroundTask *runReportInBackground(const QJsonObject &report, const QDate &from, const QDate &to, int picked)
{
    const ReportJob job = reportJob(report, from, to, picked);
    return runInBackground([job] { return QVariant::fromValue(fillReport(job)); },
                           [](const QVariant &fill) { removeFill(fill.value<ReportFill>().file); });
}
