#pragma once

#include "engine/import/csvimport.h"
#include "engine/schema/definitions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "engine/lists/modulequery.h"

class ModuleActionRunner;
class ModuleFilterBar;
class ModuleTableModel;
class QBoxLayout;
class QKeySequence;
class QLabel;
class QPushButton;
class QTableView;

// The generic list page of one schema module. It assembles the grid over a table model, the filter bar and
// the action runner, and keeps paging, the sums and the record commands.
class ModulePage : public QWidget
{
    Q_OBJECT
public:
    ModulePage(const QJsonObject &module, QWidget *parent = nullptr);
    ~ModulePage() override;

    void refresh();
    // The conditions of the current choices, as the list query runs them.
    QString whereClause();
    QString searchHint() const;
    QStringList headers() const;
    QList<QStringList> allRows();
    // allRows() as output reads it: a piece at a time.
    TableSource outputSource();
    int selectedId() const;

    void editRec();
    void delRec();
    // One of the module's actions on the selected record.
    void runAction(const QJsonObject &action);
    void importCsv();
    void exportData();
    void printData();

protected:
    // A page shown again reads its rows again when the data changed while it was away.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The file's import behind its progress dialog, on a worker where the database allows.
    CsvImportResult runImport(const QString &path);
    void buildHeader(QLayout *pageBox);
    void buildToolbar(QLayout *pageBox);
    QWidget *buildRecordGroup(QWidget *card);
    QWidget *buildOutputGroup(QWidget *card);
    void buildActionBar(QWidget *card, QBoxLayout *cardBox);
    void bindKey(const QKeySequence &sequence, QPushButton *target);
    void buildGrid(QLayout *pageBox);
    void buildFooter(QLayout *pageBox);
    void sortBy(int column);
    void showContextMenu(const QPoint &pos);
    void copyRowSummary();
    void openNewRecordForm();
    // Hands the search box, filters and page to the query.
    void applyChoices();
    QString moduleName(const QString &def) const;
    void showCount();
    void showRows(const QList<QJsonObject> &rows);

    QJsonObject module;
    QList<FieldDef> listCols;
    QTableView *grid = nullptr;
    ModuleTableModel *rowsModel = nullptr;
    ModuleFilterBar *filterBar = nullptr;
    ModuleActionRunner *actions = nullptr;
    QLabel *countBadge = nullptr;
    QPushButton *importButton = nullptr;
    QLabel *sumLabel = nullptr;
    QLabel *pageLabel = nullptr;
    int pageIndex = 0;
    int pageSize = 60;
    int totalCount = 0;
    // A count read off the window's thread: which refresh asked for it, and whether it is still on its way.
    int countTicket = 0;
    bool countPending = false;
    // Whether this refresh's page has arrived, and whether the last page was asked for before the count.
    bool pageArrived = true;
    bool lastPageWanted = false;
    bool nextPageWanted = false;
    // dataStamp() when the page was hidden; empty while it is shown.
    QString hiddenStamp;
    // The count and sums last read off the window's thread, for the conditions and data they were read for.
    struct Figures
    {
        QString key;
        int count = 0;
        QStringList sums;
    } figures;
    ModuleQuery query;
};
