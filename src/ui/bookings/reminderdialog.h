#pragma once
// The reminder list: today's remaining and tomorrow's live bookings with phone numbers and services, printable,
// and the 已提醒 mark on the chosen one.

#include <QDialog>

class QTableWidget;

class ReminderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReminderDialog(QWidget *parent = nullptr);
    void reload();
    QTableWidget *table() const { return rows; }

private:
    QTableWidget *rows = nullptr;
    QList<int> ids;
};
