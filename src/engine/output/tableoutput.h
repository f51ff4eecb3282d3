#pragma once
// Table output: CSV files, PDF files, and the HTML document behind PDF and print.

#include "engine/base/outcome.h"
#include "engine/base/progress.h"
#include "engine/output/tablesource.h"

#include <QString>
#include <QStringList>
#include <functional>

bool writePdfFileFrom(const QString &path, const QStringList &headers, const TableSource &source, const QString &title,
                      const WorkProgress &progress = {});
// Writes under a working name and takes `path` only when complete; a stopped `progress` leaves no file.
bool writeCsvFileFrom(const QString &path, const QStringList &headers, const TableSource &source,
                      const WorkProgress &progress);
// What every export ends in: `write` runs with `progress` passed on; stopped by it, a refusal without words;
// not written, "导出失败"; written, logged as "导出数据" with `logged` (when given) and done with `doneText`.
Outcome exportOutcome(const std::function<bool(const WorkProgress &)> &write, const WorkProgress &progress,
                      const QString &logged, const QString &doneText);
// "已导出 N 条记录到：" and the file, the done text of a table export.
QString exportedRowsText(qint64 rows, const QString &path);
// Writes the table to `path`, which the page chose: done with "导出成功" and where it went, failed with
// "导出失败", a refusal without words when `progress` stopped it (no file is left then). With `logged`, a file
// written is logged as "导出数据" naming it, in the same step.
Outcome exportCsvTo(const QString &path, const QStringList &headers, const TableSource &source,
                    const WorkProgress &progress = {}, const QString &logged = QString());
Outcome exportPdfTo(const QString &path, const QStringList &headers, const TableSource &source, const QString &title,
                    const WorkProgress &progress = {});
// The "打印数据" entry for a table that went to the printer.
bool notePrinted(const QString &what);
// The file name an export offers: the title (a "/" made "_") and today's date.
QString exportFileName(const QString &title, const QString &suffix);

QString tableHtml(const QStringList &headers, const TableRows &rows, const QString &title);

// The file-writing halves of the exports; true on success.
bool writeCsvFile(const QString &path, const QStringList &headers, const TableRows &rows);
// A stopped `progress` removes the unfinished file and returns false.
bool writePdfFile(const QString &path, const QStringList &headers, const TableRows &rows, const QString &title,
                  const WorkProgress &progress = {});

// What a spreadsheet would run as a formula, written with a leading apostrophe, and back.
QString escapeFormulaCell(const QString &cell);
QString unescapeFormulaCell(const QString &cell);
