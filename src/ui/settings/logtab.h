#pragma once

#include <QWidget>

class QTableWidget;

// The operation log: the latest entries, export to CSV and clearing (administrators only).
class LogTab : public QWidget
{
public:
    explicit LogTab(QWidget *parent = nullptr);

    void reloadLog();

private:
    void exportLog();
    void clearLog();

    QTableWidget *logTable = nullptr;
};
