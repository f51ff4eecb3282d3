#include "engine/import/importrun.h"

#include "engine/base/background.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"

#include <QSqlError>
#include <QUuid>

bool csvImportRunsOnWorker()
{
#ifdef Q_OS_WIN
    // Imports on a worker crashed the Windows build under Wine; there it stays on the window's thread until that
    // is understood.
    return false;
#else
    return !onServer();
#endif
}

namespace {

CsvImportResult importOn(QSqlDatabase &db, const QJsonObject &module, const QString &path, const QString &pageLimit,
                         const std::shared_ptr<CsvImportRun> &run)
{
    if (!db.open()) {
        CsvImportResult failed;
        failed.status = CsvImportResult::Status::Failed;
        failed.error = QStringLiteral("无法打开数据库：") + db.lastError().text();
        return failed;
    }
    setThreadDatabase(&db);
    // What the window's connection runs once open.
    execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
    execSql(QStringLiteral("PRAGMA foreign_keys=ON"));
    // The same limit on the file's size as the window's connection has.
    if (!pageLimit.isEmpty())
        execSql(QStringLiteral("PRAGMA max_page_count=%1").arg(pageLimit.toLongLong()));
    CsvImportResult result = importCsvFile(module, path, [run](qint64 done, qint64 total) {
        run->done = done;
        run->total = total;
        return !run->cancel;
    });
    setThreadDatabase(nullptr);
    db.close();
    return result;
}

} // namespace

std::shared_ptr<CsvImportRun> startCsvImport(const QJsonObject &module, const QString &path)
{
    auto run = std::make_shared<CsvImportRun>();
    const QString file = DB().databaseName();
    const QString pageLimit = scalar(QStringLiteral("PRAGMA max_page_count"));
    runOnWorkerThread([run, module, path, file, pageLimit] {
        const QString name = QStringLiteral("import_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = addReaderDatabase(name, file, databaseConnectOptions());
            run->result = importOn(db, module, path, pageLimit, run);
        }
        QSqlDatabase::removeDatabase(name);
        run->finished = true;
    });
    return run;
}
