/*
 * Answers how a member stands at the desk by reading the schema's tables afresh on each call. A
 * bill is first resolved to the member id it carries, that id loads the customer row, and the
 * row's standing is completed with the member's times cards. A missing module, link field or row
 * ends in a default standing, whose zero member id makes found() false, so callers test that
 * rather than an error.
 */
#include "engine/desk/memberstanding.h"

#include "engine/base/sql.h"
#include "engine/schema/modules.h"

#include <algorithm>

namespace {

int idValue(const QJsonValue &value)
{
    return static_cast<int>(numberValue(value));
}

// Cards are matched by the member link alone; a schema without that link gives an empty list
// instead of a guess by name.
QList<TimesCardView> timesCardsOf(int memberId)
{
    const QJsonObject module = findModule(QStringLiteral("fx_times_card"));
    QList<TimesCardView> cards;
    if (module.isEmpty() || !hasField(module, QStringLiteral("member_id")))
        return cards;
    const QString today = dayStr();
    // A linked card shows its service as the price list calls it now.
    const QJsonObject services = findModule(QStringLiteral("services"));
    // COALESCE falls back to the service text kept on the card when the subquery finds no linked
    // service row.
    const QString service =
        hasField(module, QStringLiteral("service_id")) && hasField(services, QStringLiteral("service"))
            ? QStringLiteral("COALESCE((SELECT s.f_service FROM %1 s WHERE s.id=t.f_service_id),"
                             "t.f_service)")
                  .arg(tableName(services))
            : QStringLiteral("t.f_service");
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT t.id, t.f_no, t.f_card_name, %3 AS f_service, t.f_status, t.f_end_date, "
                                  "t.f_left FROM %1 t WHERE t.f_member_id=%2 ORDER BY t.id")
                       .arg(tableName(module))
                       .arg(memberId)
                       .arg(service))) {
        TimesCardView card;
        card.id = idValue(row.value(QStringLiteral("id")));
        card.no = S(row.value(QStringLiteral("f_no")));
        card.name = S(row.value(QStringLiteral("f_card_name")));
        card.service = S(row.value(QStringLiteral("f_service")));
        card.status = S(row.value(QStringLiteral("f_status")));
        card.endDate = S(row.value(QStringLiteral("f_end_date")));
        card.left = numberValue(row.value(QStringLiteral("f_left")));
        // Dates are compared as text, so f_end_date must use the same sortable format as dayStr().
        // A card ending today still counts, and an empty end date sets no limit.
        card.usable =
            card.status == QStringLiteral("有效") && card.left > 0 && (card.endDate.isEmpty() || card.endDate >= today);
        cards.append(card);
    }
    // The stable sort keeps id order within both groups: cards 1 (used up), 2 and 3 (usable) come
    // out as 2, 3, 1.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const TimesCardView &a, const TimesCardView &b) { return a.usable && !b.usable; });
    return cards;
}

} // namespace

MemberStanding memberStanding(int memberId)
{
    MemberStanding standing;
    const QJsonObject module = findModule(QStringLiteral("customers"));
    if (memberId <= 0 || module.isEmpty())
        return standing;
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE id=%2").arg(tableName(module)).arg(memberId));
    if (rows.isEmpty())
        return standing;
    const QJsonObject &row = rows.first();
    // Set only once the row is found, so an id without a customer row still reads as not found.
    standing.memberId = memberId;
    standing.name = S(row.value(QStringLiteral("f_name")));
    standing.cardNo = S(row.value(QStringLiteral("f_card_no")));
    standing.level = S(row.value(QStringLiteral("f_level")));
    standing.status = S(row.value(QStringLiteral("f_status")));
    standing.balance = numberValue(row.value(QStringLiteral("f_balance")));
    standing.cards = timesCardsOf(memberId);
    return standing;
}

MemberStanding memberStandingOfBill(int billId)
{
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    if (billId <= 0 || orders.isEmpty() || !hasField(orders, QStringLiteral("member_id")))
        return {};
    // An empty or non-numeric result converts to 0, which memberStanding answers with the empty
    // standing.
    return memberStanding(
        scalar(QStringLiteral("SELECT f_member_id FROM %1 WHERE id=%2").arg(tableName(orders)).arg(billId)).toInt());
}
