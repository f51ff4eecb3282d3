/*
 * Reads and writes a PostgreSQL address as "key=value" text, opens a connection from it and
 * watches that link while the program runs. The written form leaves the password out, so a saved
 * address never carries one. The address in use is a single static reached through
 * activeServerAddress() and its setter. In ServerWatch the timer and the serverLinkLost signal
 * share the flag down, so a loss is told once, and a recovery tells the views to read again.
 */
#include "engine/datafile/serverlink.h"

#include "engine/base/changes.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"

#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimer>

namespace {

const QString serverKey()
{
    return QStringLiteral("database/server");
}

// The connection's settings beyond those QSqlDatabase names, as "key=value;key=value".
QString connectOptions(const ServerAddress &address)
{
    // The address keeps its options separated by spaces, while QSqlDatabase wants semicolons:
    // "sslmode=require" gives "connect_timeout=5;application_name=velmar;sslmode=require". The
    // timeout is in seconds and bounds the wait for a host that does not answer.
    QStringList options;
    options << QStringLiteral("connect_timeout=5") << QStringLiteral("application_name=velmar");
    if (!address.options.isEmpty())
        options << address.options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return options.join(QLatin1Char(';'));
}

} // namespace

// Fills a local copy and assigns *address only at the end, so a refused text leaves the caller's
// address as it was. *problem is written only on refusal.
bool parseServerAddress(const QString &text, ServerAddress *address, QString *problem)
{
    ServerAddress parsed;
    QStringList others;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Only the first "=" splits: "options=-cgeqo=off" has the key "options" and the value
        // "-cgeqo=off". Without a "=" the index is -1, without a key 0, and both are refused
        // below.
        const int equals = part.indexOf(QLatin1Char('='));
        const QString key = part.left(equals).trimmed().toLower();
        const QString value = part.mid(equals + 1).trimmed();
        if (equals <= 0 || value.isEmpty()) {
            *problem = QStringLiteral("服务器地址应写成 host=… dbname=… user=…，无法理解：") + part;
            return false;
        }
        if (key == QStringLiteral("host")) {
            parsed.host = value;
        } else if (key == QStringLiteral("port")) {
            bool ok = false;
            parsed.port = value.toInt(&ok);
            if (!ok || parsed.port <= 0 || parsed.port > 65535) {
                *problem = QStringLiteral("端口应为 1–65535 的数字：") + value;
                return false;
            }
        } else if (key == QStringLiteral("dbname")) {
            parsed.dbname = value;
        } else if (key == QStringLiteral("user")) {
            parsed.user = value;
        } else if (key == QStringLiteral("password")) {
            parsed.password = value;
        } else if (key.contains(QLatin1Char(';'))) {
            *problem = QStringLiteral("服务器地址中不能有分号：") + part;
            return false;
        } else {
            others << key + QLatin1Char('=') + value;
        }
    }
    // Host and port may be missing, database and user may not; ServerAddress::isEmpty() goes by
    // dbname alone.
    if (parsed.dbname.isEmpty() || parsed.user.isEmpty()) {
        *problem = QStringLiteral("服务器地址缺少数据库名 dbname=… 或用户 user=…");
        return false;
    }
    parsed.options = others.join(QLatin1Char(' '));
    *address = parsed;
    return true;
}

// Leaves out what parsing fills in by itself, an empty host and port 5432: host "db1", port 5432,
// dbname "shop" and user "till" give "host=db1 dbname=shop user=till".
QString serverAddressText(const ServerAddress &address)
{
    QStringList parts;
    if (!address.host.isEmpty())
        parts << QStringLiteral("host=") + address.host;
    if (address.port != 5432)
        parts << QStringLiteral("port=") + QString::number(address.port);
    parts << QStringLiteral("dbname=") + address.dbname << QStringLiteral("user=") + address.user;
    if (!address.options.isEmpty())
        parts << address.options;
    return parts.join(QLatin1Char(' '));
}

QString serverAddressLabel(const ServerAddress &address)
{
    const QString host = address.host.isEmpty() ? QStringLiteral("本机") : address.host;
    return QStringLiteral("PostgreSQL 服务器 %1:%2 / %3（用户 %4）")
        .arg(host, QString::number(address.port), address.dbname, address.user);
}

QString savedServerAddress()
{
    return QSettings(configFilePath(), QSettings::IniFormat).value(serverKey()).toString();
}

// Text that does not parse returns before setValue(), so the address saved earlier stays. The
// parsed form is stored instead of the typed one, which keeps a typed password out of the file.
bool saveServerAddress(const QString &text)
{
    QSettings ini(configFilePath(), QSettings::IniFormat);
    if (text.trimmed().isEmpty()) {
        ini.remove(serverKey());
    } else {
        ServerAddress address;
        QString problem;
        if (!parseServerAddress(text, &address, &problem))
            return false;
        ini.setValue(serverKey(), serverAddressText(address));
    }
    // QSettings may delay its writing; sync() forces it, so status() can report a failed write
    // here.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool openServerConnection(QSqlDatabase &db, const ServerAddress &address, QString *problem)
{
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.dbname);
    db.setUserName(address.user);
    db.setPassword(address.password);
    db.setConnectOptions(connectOptions(address));
    // Counts and sums come back as numbers, as SQLite gives them, not as their text.
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (db.open())
        return true;
    *problem = db.lastError().databaseText().trimmed();
    if (problem->isEmpty())
        *problem = db.lastError().text().trimmed();
    return false;
}

static ServerAddress &activeServer()
{
    static ServerAddress address;
    return address;
}

ServerAddress activeServerAddress()
{
    return activeServer();
}

void setActiveServerAddress(const ServerAddress &address)
{
    activeServer() = address;
    // What was typed is for the connection only; nothing keeps it after.
    activeServer().password.clear();
}

ServerWatch::ServerWatch()
{
    auto *timer = new QTimer(this);
    timer->setInterval(2000);
    connect(timer, &QTimer::timeout, this, &ServerWatch::check);
    timer->start();
    // The signal can arrive while the code that ran the failed statement is still on the stack, so
    // the reconnection is queued to the event loop and not done here.
    connect(DataEvents::instance(), &DataEvents::serverLinkLost, this, [this] {
        if (!down) {
            down = true;
            emit linkLost();
        }
        // Tried again at once when the window is free, not only at the next tick.
        QTimer::singleShot(0, this, &ServerWatch::check);
    });
}

// While the link is up, a probe that succeeds ends the call. One that fails goes straight on to
// reconnecting, so a short break can emit linkLost and linkRestored in the same call. While the
// link is down the probe is skipped.
void ServerWatch::check()
{
    if (!onServer())
        return;
    if (!down) {
        QSqlQuery probe(DB());
        if (probe.exec(QStringLiteral("SELECT 1")))
            return;
        down = true;
        emit linkLost();
    }
    // down stays set after a failed attempt, so the next tick tries again without a second
    // linkLost.
    if (!reconnectServer())
        return;
    down = false;
    emit linkRestored();
    // What other terminals did meanwhile was told to nobody: every view reads again.
    emit DataEvents::instance()->serverChanged();
    emit DataEvents::instance()->serverTableChanged(QString());
}
