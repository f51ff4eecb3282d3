#include "engine/datafile/demodata.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/datafile/billmigration.h"
#include "engine/datafile/ledgeropening.h"
#include "engine/datafile/moneylinks.h"
#include "engine/schema/modules.h"

#include <QJsonObject>
#include <QStringList>

// True when any module table already holds a record: such a database is never seeded.
static bool anyModuleHasRecords()
{
    const QJsonArray mods = modules();
    for (const QJsonValue &mod : mods) {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(mod.toObject()));
        if (countSql(sql) > 0)
            return true;
    }
    return false;
}

void seedDemoData()
{
    if (!cfg(QStringLiteral("seed_v1"), QString()).isEmpty())
        return;
    if (anyModuleHasRecords()) {
        setCfg(QStringLiteral("seed_v1"), QStringLiteral("skip-existing"));
        return;
    }

    const QString script = QString::fromUtf8(demoScriptText());
    const QStringList pieces = script.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int inserted = 0;
    // One transaction for the script, the decision and its log entry: fast, and a crash part-way
    // leaves the database unseeded and undecided, so the next start seeds it again.
    SqlTransaction seeding;
    if (!seeding.isActive())
        return;
    for (const QString &piece : pieces) {
        const QString statement = piece.trimmed();
        if (!statement.startsWith(QStringLiteral("INSERT"), Qt::CaseInsensitive))
            continue;
        if (execSql(statement))
            ++inserted;
    }
    // The script names orders, members and cards by text, as older data did.
    linkMoneyRows();
    linkTimesCardServices();
    const auto decide = [](int count) {
        setCfg(QStringLiteral("seed_v1"), QString::number(count));
        logAct(QStringLiteral("初始化演示数据"), QStringLiteral("已导入 %1 条示例记录").arg(count));
    };
    decide(inserted);
    // Its orders are one-service orders as older data holds them; each becomes a bill with its line.
    migrateOrdersToBills();
    // Its commission rows name their technicians, each a staff row of one name: each row links to its own.
    linkCommissionStaff();
    // The script's stock and points stand as the opening of their ledgers.
    openStockLedger();
    openPointsLedger();
    // A commit that fails stores nothing, so the decision recorded afterwards must not claim otherwise.
    if (!seeding.commit())
        decide(0);
}
