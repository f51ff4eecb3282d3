/*
 * Gathers bursts of signals from the one DataEvents object into single signals for views, with a
 * single-shot timer that each follower owns.
 */
#include "engine/base/changes.h"

#include <QTimer>

DataEvents *DataEvents::instance()
{
    static DataEvents events;
    return &events;
}

LogFollower::LogFollower()
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Zero milliseconds fires once the events already waiting are handled.
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &LogFollower::logChanged);
    connect(DataEvents::instance(), &DataEvents::logWritten, timer, [timer] { timer->start(); });
}

ServerFollower::ServerFollower()
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, [this] {
        // Copied and emptied before the signal, so a table reported while a receiver works goes
        // into the next round.
        const QSet<QString> tables = pending;
        pending.clear();
        emit changed(tables);
    });
    connect(DataEvents::instance(), &DataEvents::serverTableChanged, timer, [this, timer](const QString &table) {
        pending.insert(table);
        // A running timer is not restarted, or a steady stream of changes would keep putting the
        // signal off.
        if (!timer->isActive())
            timer->start();
    });
}
