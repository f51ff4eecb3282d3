#pragma once
// Shared test helpers: a private folder per test, schema loading, and answering modal dialogs.

#include "engine/accounts.h"
#include "engine/config.h"
#include "engine/database.h"
#include "engine/globals.h"
#include "engine/resources.h"
#include "engine/sql.h"
#include "ui/widgets/windowprompts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace testutil {

// The engine's messages and file choices go through the program's own dialogs, as after start-up.
inline const bool windowPromptsInstalled = (installWindowPrompts(), true);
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

// The first push button below root whose caption is text, or null.
inline QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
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

// Answers modal dialogs from a timer. Each queued action is applied to the next modal dialog that
// appears; a dialog that appears with nothing queued is recorded and rejected, so no test hangs.
// Whether a dialog was answered follows its own showing, never a delay: one closed and shown again (a
// refused start asks again) or one still open once its action returned (a refused form) is answered
// anew, however slowly the machine runs.
class ModalAnswerer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        bool unexpected = false;
    };
    using Action = std::function<void(QDialog *)>;

    ModalAnswerer()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    void push(Action action) { queue.append(std::move(action)); }
    void accept()
    {
        push([](QDialog *d) { d->accept(); });
    }
    void reject()
    {
        push([](QDialog *d) { d->reject(); });
    }
    bool idle() const { return queue.isEmpty(); }

    QList<Seen> seen;

    static QString dialogText(QWidget *w)
    {
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("niceText")))
            return label->text();
        return QString();
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("_answered").toBool())
            return;
        // A work progress dialog is no question: it closes by itself when the work is done.
        if (qobject_cast<QProgressDialog *>(dialog) && dialog->objectName() == QStringLiteral("workProgress"))
            return;
        dialog->setProperty("_answered", true);
        dialog->removeEventFilter(this);
        dialog->installEventFilter(this);
        Seen s{dialog->windowTitle(), dialogText(dialog), queue.isEmpty()};
        seen.append(s);
        if (queue.isEmpty()) {
            dialog->reject();
            return;
        }
        QPointer<QDialog> guard(dialog);
        Action action = queue.takeFirst();
        action(dialog);
        // A dialog that stays open after its action (a refused form) may be answered again.
        if (guard && guard->isVisible())
            guard->setProperty("_answered", false);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            watched->setProperty("_answered", false);
        return QObject::eventFilter(watched, event);
    }

    QTimer timer;
    QList<Action> queue;
};

} // namespace testutil
