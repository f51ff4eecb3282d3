#pragma once

#include "engine/desk/clockalert.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

class QLabel;
class QPushButton;

// A strip above every page that names the clocks at 到钟 or 超时, with a way to the desk. It reads the running
// clocks again only when the database changed and moves the phases on every second from what it read; it
// sounds (when the shop wants it) once for each clock entering a phase.
class ClockAlertBar : public QFrame
{
    Q_OBJECT
public:
    explicit ClockAlertBar(QWidget *parent = nullptr);

    // Reads the running clocks when the database changed, then shows the phases at the clock's now.
    void refresh();
    QString alertText() const;
    // Times the shop's sound was given since the bar began.
    int soundsGiven() const { return sounds; }

signals:
    void openDeskRequested();

private:
    void showPhases();

    QLabel *text = nullptr;
    QPushButton *open = nullptr;
    QPushButton *dismiss = nullptr;
    QList<ClockEnd> ends;
    QString lastMark;
    QSet<QString> announced; // clock id and phase already sounded or seen
    QSet<QString> dismissed; // what the desk put away with 知道了
    int sounds = 0;
    QTimer tick;
};
