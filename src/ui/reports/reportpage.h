#pragma once

#include "engine/lists/reporttable.h"
#include "engine/output/tableoutput.h"
#include "engine/output/xlsxoutput.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QTableView;
class ReportModel;

// The report centre: runs the schema's reports over a date range and hands the last result to the table output.
class ReportPage : public QWidget
{
public:
    explicit ReportPage(QWidget *parent = nullptr);
    ~ReportPage() override;

    // Runs the selected report over the chosen period on a worker thread; the result is shown when it is in.
    void run();
    bool isRunning() const;

    // The last non-empty result, as the output commands receive it; the rows are read from where the
    // result is kept, so this costs what the rows weigh.
    const QStringList &resultHeaders() const { return result->headers(); }
    QList<QStringList> resultRows() const;
    qint64 resultRowCount() const { return result->rowCount(); }
    // The totals row under the result, empty when it has none.
    const QStringList &resultTotals() const { return result->totals(); }
    QString statusText() const;

private:
    QWidget *buildReportColumn();
    QWidget *buildResultColumn();
    // False (after telling the user) when there is nothing to output yet.
    bool hasResult();
    QString outputTitle() const;
    // What the output commands hand on: the rows and the totals row under them.
    TableSource outputSource() const;
    SheetLayout sheetLayout() const;
    void showResult(const ReportFill &fill, const QJsonObject &report, const QString &name, const QDate &from,
                    const QDate &to, const QString &picked);
    // The selected report's pick (技师 ...) offered beside the range, or hidden when it has none.
    void offerPick();

    QListWidget *reportList = nullptr;
    QDateEdit *fromDate = nullptr;
    QDateEdit *toDate = nullptr;
    QLabel *pickLabel = nullptr;
    QComboBox *pickBox = nullptr;
    QTableView *table = nullptr;
    ReportModel *model = nullptr;
    QLabel *info = nullptr;
    std::unique_ptr<ReportResult> result;
    QString printTitle;
    int runTicket = 0;
    int pickReport = -1; // the report whose choices the pick holds
};
