#pragma once

#include "engine/datafile/maintenance.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;

// Data maintenance: database facts, backup, export, restore, optimise and clearing the demo data; the automatic
// backups with their list.
class DataTab : public QWidget
{
public:
    explicit DataTab(QWidget *parent = nullptr);

    void refreshDatabaseInfo();
    static QString serverRestoreText();

private:
    void backupNow();
    void exportAllData(TableFileFormat format);
    void restoreBackup();
    // Asks, then restores the database from `source` (an administrator only).
    void restoreFrom(const QString &source);
    // The automatic backups: days kept, the second folder, the list of backups to restore from.
    QGroupBox *buildAutoBackupGroup();
    void refreshBackupList();
    void saveBackupSetting(const QString &key, const QString &value);
    void optimize();
    void clearDemo();
    // The server a next start connects to, kept in config.ini without its password.
    QHBoxLayout *buildServerRow(QWidget *group);

    QLabel *databaseInfo = nullptr;
    QLineEdit *serverEdit = nullptr;
    QComboBox *keepDaysBox = nullptr;
    QLabel *copyFolderLabel = nullptr;
    QTableWidget *backupList = nullptr;
};
