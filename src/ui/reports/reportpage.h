#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDateEdit;
class QLabel;
class QListWidget;
class QTableWidget;

// The report centre: runs the schema's reports over a date range and hands the last result to the table output.
class ReportPage : public QWidget
{
public:
    explicit ReportPage(QWidget *parent = nullptr);

    void run();

    // The last non-empty result, as the output commands receive it.
    const QStringList &resultHeaders() const { return headers; }
    const QList<QStringList> &resultRows() const { return rows; }
    // The totals row under the result, empty when it has none.
    const QStringList &resultTotals() const { return totals; }
    QString statusText() const;

private:
    QWidget *buildReportColumn();
    QWidget *buildResultColumn();
    // False (after telling the user) when there is nothing to output yet.
    bool hasResult();
    QString outputTitle() const;
    // What the output commands hand on: the rows and the totals row under them.
    QList<QStringList> outputRows() const;

    QListWidget *reportList = nullptr;
    QDateEdit *fromDate = nullptr;
    QDateEdit *toDate = nullptr;
    QTableWidget *table = nullptr;
    QLabel *info = nullptr;
    QStringList headers;
    QList<QStringList> rows;
    QStringList totals;
    QString printTitle;
};
