#pragma once
// The crash campaign's kind "workbook": a table of orders exported as an Excel workbook over and over to one file
// in a folder with a Chinese name and a space; its check: the workbook is whole or absent, never a part, and an
// export is logged only once its file is in place.

#include <QString>
#include <QStringList>
#include <functional>

int runWorkbooks(const QString &folder, const std::function<bool(const QString &)> &startUp,
                 const std::function<void(const QString &)> &say);
// The faults found, empty when everything held; `detail` gets what was read.
QStringList workbookFaults(const QString &folder, QString *detail);
