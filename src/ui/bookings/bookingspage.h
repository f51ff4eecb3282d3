#pragma once
// The booking calendar: the day grid by technician or by room (one switch), a technician's week, today and a
// date picker, the late bookings beside it, the old bookings whose 时段 could not be read, and the reminder list.

#include <QDate>
#include <QWidget>

class DayGrid;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;

class BookingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit BookingsPage(QWidget *parent = nullptr);
    void reload();
    DayGrid *grid() const { return dayGrid; }
    // Opens the reminder list (tomorrow's and today's remaining bookings).
    void showReminders();

private:
    void createAt(int column, const QDateTime &start, const QDateTime &end);
    void moveTo(int id, int column, const QDateTime &start, const QDateTime &end);
    void openBooking(int id);
    bool byRoom() const;
    bool weekView() const;

    DayGrid *dayGrid = nullptr;
    QDateEdit *date = nullptr;
    QComboBox *mode = nullptr;
    QComboBox *weekTech = nullptr;
    QLabel *summary = nullptr;
    QListWidget *late = nullptr;
    QLabel *unreadable = nullptr;
    QStringList columns;
};
