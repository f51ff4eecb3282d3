#include "engine/desk/clockcheck.h"

#include "engine/base/clock.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QJsonObject>

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The money tables: cash-flow lines, the stored-value ledger and the service clocks, as the schema names them.
QStringList moneyTables()
{
    QStringList ids;
    const SchemaDef &schema = schemaDef();
    const ModuleDef *settle = schema.settleModule();
    ids << (settle ? settle->settle->cashflow : QStringLiteral("cashflow"));
    const ModuleDef *receipt = schema.receiptModule();
    ids << (receipt ? receipt->receipt->ledger : QStringLiteral("fx_balance_log"));
    ids << schema.roomBoard.clocks;
    QStringList tables;
    for (const QString &id : std::as_const(ids)) {
        const QJsonObject module = id.isEmpty() ? QJsonObject() : findModule(id);
        if (!module.isEmpty() && !tables.contains(tableName(module)))
            tables.append(tableName(module));
    }
    return tables;
}

} // namespace

QDateTime newestMoneyStamp()
{
    if (!DB().isOpen())
        return QDateTime();
    // The newest rows by their place in the table: cheap on a long table, and what was written while the
    // clock ran ahead is among them.
    QStringList parts;
    for (const QString &table : moneyTables())
        parts.append(QStringLiteral("SELECT MAX(sys_ctime) AS t FROM (SELECT sys_ctime FROM %1 ORDER BY id DESC "
                                    "LIMIT 1000)")
                         .arg(table));
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='sys_handover'")) > 0)
        parts.append(QStringLiteral("SELECT MAX(f_to) AS t FROM sys_handover"));
    if (parts.isEmpty())
        return QDateTime();
    const QString newest = scalar(QStringLiteral("SELECT MAX(t) FROM (%1) WHERE IFNULL(t,'')<>''")
                                      .arg(parts.join(QStringLiteral(" UNION ALL "))));
    return QDateTime::fromString(newest.left(19), kStamp);
}

QString clockBehindWarning()
{
    const QDateTime newest = newestMoneyStamp();
    if (!newest.isValid() || nowTime().secsTo(newest) <= 60)
        return QString();
    return QStringLiteral("电脑时间（%1）早于最近一条营业记录的时间（%2），电脑时钟可能被调慢了。请先校正系统时间，"
                          "再办理收款、交班或起钟、下钟，否则时间、交班金额和提成会记错。")
        .arg(nowTime().toString(kStamp), newest.toString(kStamp));
}
