#include "tableoutput.h"

void exportCsv(const QStringList &, const TableRows &, const QString &, QWidget *)
{
}

void exportPdf(const QStringList &, const TableRows &, const QString &, QWidget *)
{
}

void printTable(const QStringList &, const TableRows &, const QString &, QWidget *)
{
}

QString tableHtml(const QStringList &, const TableRows &, const QString &)
{
    return QString();
}

bool writeCsvFile(const QString &, const QStringList &, const TableRows &)
{
    return false;
}

bool writePdfFile(const QString &, const QStringList &, const TableRows &, const QString &)
{
    return false;
}
