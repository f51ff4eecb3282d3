#pragma once

#include "engine/datafile/maintenance.h"

#include <QWidget>

class QLabel;

// Data maintenance: database facts, backup, export, restore, optimise and clearing the demo data.
class DataTab : public QWidget
{
public:
    explicit DataTab(QWidget *parent = nullptr);

    void refreshDatabaseInfo();

private:
    void backupNow();
    void exportAllData(TableFileFormat format);
    void restoreBackup();
    void optimize();
    void clearDemo();

    QLabel *databaseInfo = nullptr;
};
