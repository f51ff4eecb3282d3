/*
 * Exports one large table to the same path again and again, then judges from the file's bytes and
 * the export log what a kill left there. workbookPath serves both sides, so writer and check look
 * at the same file. The writer needs startUp first and then the folder; after that its loop goes
 * on whatever an export returns.
 */
#include "killtest/workbookkill.h"

#include "engine/base/sql.h"
#include "engine/output/xlsxoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString workbookPath(const QString &folder)
{
    return folder + QStringLiteral("/营业 报表/订单.xlsx");
}

} // namespace

int runWorkbooks(const QString &folder, const std::function<bool(const QString &)> &startUp,
                 const std::function<void(const QString &)> &say)
{
    if (!startUp(folder) || !QDir().mkpath(QFileInfo(workbookPath(folder)).absolutePath()))
        return 1;
    const QStringList headers{QStringLiteral("单号"), QStringLiteral("金额"), QStringLiteral("日期")};
    TableRows rows;
    // Enough rows that a kill lands in the writing.
    for (int i = 0; i < 30000; ++i)
        rows.append({QStringLiteral("X%1").arg(i), QString::number(i * 0.25, 'f', 2), QStringLiteral("2026-03-07")});
    SheetLayout layout;
    layout.titleLines = {QStringLiteral("服务收银单")};
    // One kind per column, in the order of the headers.
    layout.kinds = {SheetCellKind::Text, SheetCellKind::Number, SheetCellKind::Date};
    for (int round = 0;; ++round) {
        const Outcome written =
            exportTableTo(workbookPath(folder), headers, tableSource(rows), layout, {}, QStringLiteral("服务收银单"));
        say(QStringLiteral("workbook %1 %2").arg(round).arg(int(written.kind)));
    }
}

QStringList workbookFaults(const QString &folder, QString *detail)
{
    QStringList faults;
    QFile file(workbookPath(folder));
    const bool present = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = present ? file.readAll() : QByteArray();
    // A zip file ends with its directory's closing record (22 bytes when it carries no comment).
    const bool closed = bytes.startsWith(QByteArray("PK\x03\x04", 4)) && bytes.size() > 22 &&
                        bytes.mid(bytes.size() - 22, 4) == QByteArray("PK\x05\x06", 4);
    bool readable = closed;
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // The two signatures show only that the start and the end are there; unzip -t also tests the
    // checksum of each entry. Where the tool is not installed, the signatures decide alone.
    if (closed && !unzip.isEmpty())
        readable = QProcess::execute(unzip, {QStringLiteral("-tqq"), workbookPath(folder)}) == 0;
    const int exports = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action='导出数据'"));
    *detail = QStringLiteral("file=%1 bytes=%2 whole=%3 exports logged=%4")
                  .arg(present)
                  .arg(bytes.size())
                  .arg(readable)
                  .arg(exports);
    // A missing file is no fault in itself, since a kill may come before the first export is done;
    // it becomes one once an export is logged.
    if (present && !readable)
        faults << QStringLiteral("a partial workbook in place");
    if (exports > 0 && !present)
        faults << QStringLiteral("an export logged without its file");
    return faults;
}
