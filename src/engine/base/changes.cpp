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
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &LogFollower::logChanged);
    connect(DataEvents::instance(), &DataEvents::logWritten, timer, [timer] { timer->start(); });
}
