#pragma once
// Engine test helpers: a private folder per test, schema loading, logging in, and answering the engine's
// prompts without windows. Nothing here includes a windows header; window tests use tests/testutil.h.

#include "engine/accounts/accounts.h"
#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/prompts.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/datafile/database.h"
#include "engine/startup/initdatabase.h"

#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace testutil {

// Passwords are hashed with few rounds so that every fresh database is quick; the stored form still says how
// many were used, and tests/test_accounts.cpp checks the real count.
inline const bool cheapPasswordHashing = (setPasswordIterationsForTests(1000), true);

inline void closeDatabase()
{
    if (DB().isValid()) {
        DB().close();
        DB() = QSqlDatabase();
    }
    if (QSqlDatabase::contains(QStringLiteral("main")))
        QSqlDatabase::removeDatabase(QStringLiteral("main"));
    unlockDataFolder();
}

// Makes `json` the schema and derives the application values from it as start-up does.
inline void useSchema(const QByteArray &json)
{
    SCHEMA() = QJsonDocument::fromJson(json).object();
    const QJsonObject app = appInfo();
    APP_ID() = S(app.value(QStringLiteral("id")), QStringLiteral("app"));
    APP_NAME() = S(app.value(QStringLiteral("name")), QStringLiteral("门店管理系统"));
    THEME() = S(app.value(QStringLiteral("theme")), QStringLiteral("#1E6F5C"));
}

inline void useShippedSchema()
{
    useSchema(schemaText());
}

// Points EXE_DIR() at `dir` and opens a freshly initialised database there.
inline void openDatabase(const QTemporaryDir &dir)
{
    closeDatabase();
    CUR_USER() = QJsonObject();
    EXE_DIR() = dir.path();
    CONFIG_FILE().clear();
    initDatabase();
}

inline void loginAs(int id, const QString &user, const QString &name, const QString &role)
{
    CUR_USER() = QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("user"), user},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("role"), role}};
}

inline int logCount(const QString &action)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action=%1").arg(q(action)));
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects debug-output warnings so a test can count "[SQL ERROR]" lines.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        lines().clear();
        previous = qInstallMessageHandler(&WarningCatcher::handler);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    int sqlErrors() const
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.startsWith(QStringLiteral("[SQL ERROR]")) ? 1 : 0;
        return n;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { lines().append(msg); }
    QtMessageHandler previous = nullptr;
};

// Answers what the engine asks (engine/prompts.h) while it lives, in place of the windows' dialogs. Each
// queued answer goes to the next message or question; one that comes with nothing queued is recorded as
// unexpected and declined.
class PromptRecorder
{
public:
    struct Seen
    {
        MessageKind kind = MessageKind::Info;
        QString title;
        QString text;
        bool unexpected = false;
    };

    PromptRecorder()
    {
        previous =
            installMessageHandler([this](MessageKind kind, const QString &title, const QString &text, QObject *) {
                const bool unexpected = answers.isEmpty();
                seen.append(Seen{kind, title, text, unexpected});
                return unexpected ? false : answers.takeFirst();
            });
    }
    ~PromptRecorder() { installMessageHandler(previous); }
    PromptRecorder(const PromptRecorder &) = delete;
    PromptRecorder &operator=(const PromptRecorder &) = delete;

    void push(bool answer) { answers.append(answer); }
    void accept() { push(true); }
    void reject() { push(false); }
    bool idle() const { return answers.isEmpty(); }

    QList<Seen> seen;

private:
    QList<bool> answers;
    MessageHook previous;
};

// In an engine test nothing is asked outside a PromptRecorder: a message there fails the running test.
// Window tests put the program's own dialogs in its place (tests/testutil.h).
inline const bool unaskedPromptsFail =
    (installMessageHandler([](MessageKind, const QString &title, const QString &text, QObject *) {
         const QByteArray what = QStringLiteral("unexpected prompt: %1: %2").arg(title, text).toUtf8();
         QTest::qFail(what.constData(), __FILE__, __LINE__);
         return false;
     }),
     true);

} // namespace testutil
