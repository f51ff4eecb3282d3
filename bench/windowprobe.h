#pragma once
// The window's longest wait: a timer on the window's thread that should fire every millisecond; the
// longest gap between two of its ticks is the longest time the window could not answer.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class WindowProbe
{
public:
    WindowProbe()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        clock.start();
        timer.start();
    }
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    // The longest wait since the last call, the current one included; then starts again.
    double take()
    {
        tick();
        const double ms = double(longest) / 1e6;
        longest = 0;
        return ms;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};
