/*
 * Lists the unpaid bills the desk still has to deal with, read in one query over the orders table.
 * The clock setup supplies the tables, the conditions for older bills are built up as SQL text,
 * and part payments are then summed per bill so that due() can give the rest.
 */
#include "engine/desk/openbills.h"

#include "engine/base/sql.h"
#include "engine/desk/receipt.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"

#include <algorithm>

double OpenBillRow::due() const
{
    // Never negative: 100 owed with 120 taken gives 0.
    return std::max(0.0, toCents(amount - paid));
}

QList<OpenBillRow> openBillsOfDay(const QList<int> &alsoIds)
{
    const ClockSetup setup = clockSetup();
    QList<OpenBillRow> bills;
    if (setup.orders.isEmpty())
        return bills;
    QString running;
    if (setup.live)
        running =
            QStringLiteral(" OR id IN (SELECT f_order_id FROM %1 WHERE f_state='进行中')").arg(tableName(setup.clocks));
    QStringList ids;
    for (const int id : alsoIds)
        ids << QString::number(id);
    // These ids widen the date test only; the status test stands outside the parentheses, so a
    // listed bill already settled stays out.
    if (!ids.isEmpty())
        running += QStringLiteral(" OR id IN (%1)").arg(ids.join(QLatin1Char(',')));
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id, f_no, f_room, f_member, f_status, f_amount FROM %1 WHERE f_status IN "
                                 "('待付款','部分付款') AND (f_date=%2%3) ORDER BY id")
                      .arg(tableName(setup.orders), q(dayStr()), running));
    for (const QJsonObject &row : rows) {
        OpenBillRow bill;
        bill.id = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
        bill.no = S(row.value(QStringLiteral("f_no")));
        bill.room = S(row.value(QStringLiteral("f_room")));
        bill.member = S(row.value(QStringLiteral("f_member")));
        bill.status = S(row.value(QStringLiteral("f_status")));
        bill.amount = numberValue(row.value(QStringLiteral("f_amount")));
        // Only part-paid bills cost the extra query for their takings; for 待付款 paid stays 0.
        if (bill.status == QStringLiteral("部分付款")) {
            for (const auto &taking : orderTakings(bill.id))
                bill.paid += taking.second;
        }
        bills.append(bill);
    }
    return bills;
}
