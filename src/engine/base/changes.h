#pragma once
// Tells whoever shows data that it changed, so views follow without being revisited.

#include <QObject>
#include <QString>

class DataEvents : public QObject
{
    Q_OBJECT
public:
    static DataEvents *instance();

signals:
    // An entry was added to the operation log (or the log was cleared).
    void logWritten();
    // A configuration value was written.
    void configChanged(const QString &key);
    // Another terminal (or this one) committed a change on the shop's server.
    void serverChanged();
};

// Signals `logChanged` once after a burst of log entries, at the next turn of the event loop. Whoever follows
// the log owns it and connects to it.
class LogFollower : public QObject
{
    Q_OBJECT
public:
    LogFollower();

signals:
    void logChanged();
};
