#pragma once
// What the engine benchmarks share: a timer and a shipped-schema database in a folder of their own.

#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/startup/initdatabase.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace benchutil {

template <typename F> double timed(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// The shipped schema on a new database in `dir`, logged in as an administrator.
inline void openShippedDatabase(const QTemporaryDir &dir)
{
    SCHEMA() = QJsonDocument::fromJson(schemaText()).object();
    APP_ID() = QStringLiteral("bench");
    EXE_DIR() = dir.path();
    initDatabase(dir.path() + QStringLiteral("/data"));
    CUR_USER() = QJsonObject{{QStringLiteral("id"), 1},
                             {QStringLiteral("user"), QStringLiteral("admin")},
                             {QStringLiteral("name"), QStringLiteral("admin")},
                             {QStringLiteral("role"), QStringLiteral("管理员")}};
}

} // namespace benchutil
