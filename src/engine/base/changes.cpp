#include "engine/base/changes.h"

#include <QTimer>

DataEvents *DataEvents::instance()
{
    static DataEvents events;
    return &events;
}

void followLog(QObject *context, std::function<void()> refresh)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, std::move(refresh));
    QObject::connect(DataEvents::instance(), &DataEvents::logWritten, timer, [timer] { timer->start(); });
}
