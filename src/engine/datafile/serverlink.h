#pragma once
// The shop's database on a PostgreSQL server: its address as the user writes it ("host=… dbname=… user=…"),
// kept in config.ini without the password, and the connection to it. The password comes from the
// user's ~/.pgpass (read by the client library) or is typed at start; it is never stored by the program.

#include <QObject>
#include <QSqlDatabase>
#include <QString>

struct ServerAddress
{
    QString host;
    int port = 5432;
    QString dbname;
    QString user;
    // Only for this run: typed at start or given in the address; never written anywhere.
    QString password;
    // The client library's other settings (sslmode=…, connect_timeout=…), passed on as they are.
    QString options;

    bool isEmpty() const { return dbname.isEmpty(); }
};

// Reads "host=… port=… dbname=… user=… [password=…] [key=value…]"; false with the reason on bad input.
bool parseServerAddress(const QString &text, ServerAddress *address, QString *problem);
// The address as parseServerAddress reads it, without the password.
QString serverAddressText(const ServerAddress &address);
// "PostgreSQL 服务器 host:port / dbname（用户 user）" for the data tab.
QString serverAddressLabel(const ServerAddress &address);

// The address config.ini keeps ([database] server=…); empty when the shop is the local file.
QString savedServerAddress();
// Writes it (without the password) or, when empty, goes back to the local file. False when not written.
bool saveServerAddress(const QString &text);

// Opens `db` (a QPSQL connection) at the address; false with the driver's words in `problem`.
bool openServerConnection(QSqlDatabase &db, const ServerAddress &address, QString *problem);

// The server DB() was opened on by the last start; empty when the shop is the local file.
ServerAddress activeServerAddress();
void setActiveServerAddress(const ServerAddress &address);

// Watches DB()'s link to the server: a failed statement that lost it, or a probe every two seconds, tells
// `linkLost` once; while it is down it tries again every two seconds and tells `linkRestored` once it is back.
// Its owner sets its parent. Does nothing on the local file.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    ServerWatch();
    bool linkDown() const { return down; }
    // One probe or reconnection now, as the timer does.
    void check();

signals:
    void linkLost();
    void linkRestored();

private:
    bool down = false;
};
