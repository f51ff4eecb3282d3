#pragma once
// Tells whoever shows data that it changed, so views follow without being revisited.

#include <QObject>
#include <QSet>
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
    // Another terminal committed a change to `table` on the shop's server (empty: to any table, unknown which).
    void serverTableChanged(const QString &table);
    // A statement found the link to the server broken.
    void serverLinkLost();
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

// Signals `changed` once after a burst of other terminals' changes on the server (a quarter of a second after the
// first), with the tables they wrote, so a view re-reads once however many rows arrived.
class ServerFollower : public QObject
{
    Q_OBJECT
public:
    ServerFollower();

signals:
    void changed(const QSet<QString> &tables);

private:
    QSet<QString> pending;
};
