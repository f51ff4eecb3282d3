#pragma once
// A new booking: the customer (looked up among the members: phone, card, level, balance, no-shows), one or more
// services one after another, each with its technician, room, start and length, an optional deposit. The engine
// checks it; a refusal is shown and the dialog stays open, a time outside the opening hours is asked.

#include <QDateTime>
#include <QDialog>
#include <QHash>

class LookupEdit;
class QComboBox;
class QLineEdit;
class QTableWidget;

class BookingDialog : public QDialog
{
    Q_OBJECT
public:
    // The first service starts at `start` with `tech` or `room` (either may be empty) for start..end.
    BookingDialog(const QDateTime &start, const QDateTime &end, const QString &tech, const QString &room,
                  QWidget *parent = nullptr);
    int bookedId() const { return booked; }
    // Adds a service row after the last one, starting when it ends.
    void addService(const QString &tech = QString(), const QString &room = QString(), int minutes = 0);

private:
    void book();
    QComboBox *choice(const QStringList &items, const QString &current, bool editable);

    LookupEdit *customer = nullptr;
    QLineEdit *phone = nullptr;
    QTableWidget *services = nullptr;
    QLineEdit *deposit = nullptr;
    QComboBox *depositPay = nullptr;
    QLineEdit *remark = nullptr;
    QDate day;
    int memberId = 0;
    int booked = 0;
    QStringList serviceNames, techNames, roomNames;
    QHash<QString, double> prices;
};
