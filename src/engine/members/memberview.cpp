/*
 * Reads one member's header data and the pages of the four history tabs, ready for display.
 * tabRead gives each tab its table, headings and select list; memberRows counts and fetches with
 * them, and cellText turns each value into text. Bills take a second query, linesOfBills, which
 * replaces the stored item text with one built from the bill's lines. Headings and selected
 * columns are matched by position alone, so their order is shared by all these steps.
 */
#include "engine/members/memberview.h"

#include "engine/base/sql.h"
#include "engine/bill/billstore.h"

#include <QVariant>

namespace {

struct TabRead
{
    QStringList columns;
    QString table;
    QString select; // the columns read, in the order of `columns` (the bills add their lines after)
};

// cellText and memberRows address columns by number. Moving or inserting one here means changing
// the heading, the select list and those numbers together.
TabRead tabRead(MemberTab tab)
{
    switch (tab) {
    case MemberTab::Ledger:
        return {{QStringLiteral("流水单号"), QStringLiteral("日期"), QStringLiteral("变动类型"),
                 QStringLiteral("变动金额"), QStringLiteral("变动后余额"), QStringLiteral("收款方式"),
                 QStringLiteral("经办人"), QStringLiteral("备注")},
                QStringLiteral("m_fx_balance_log"),
                QStringLiteral("f_no, f_date, f_kind, f_amount, f_balance, f_pay_type, f_operator, f_remark")};
    // The trailing id has no heading: with seven headings it sits at index 7, where memberRows
    // picks it up to find the bill's lines.
    case MemberTab::Bills:
        return {{QStringLiteral("单号"), QStringLiteral("日期"), QStringLiteral("消费明细"), QStringLiteral("金额"),
                 QStringLiteral("支付方式"), QStringLiteral("状态"), QStringLiteral("收银员")},
                QStringLiteral("m_orders"),
                QStringLiteral("f_no, f_date, f_service, f_amount, f_pay_type, f_status, f_operator, id")};
    case MemberTab::Cards:
        return {{QStringLiteral("卡号"), QStringLiteral("卡项名称"), QStringLiteral("适用项目"),
                 QStringLiteral("总次数"), QStringLiteral("已用次数"), QStringLiteral("剩余次数"),
                 QStringLiteral("办卡日期"), QStringLiteral("有效期至"), QStringLiteral("状态")},
                QStringLiteral("m_fx_times_card"),
                QStringLiteral("f_no, f_card_name, f_service, f_total, f_used, f_left, f_start_date, f_end_date, "
                               "f_status")};
    case MemberTab::Points:
        break;
    }
    return {{QStringLiteral("日期"), QStringLiteral("变动类型"), QStringLiteral("变动积分"),
             QStringLiteral("变动后积分"), QStringLiteral("关联单号"), QStringLiteral("经办人"),
             QStringLiteral("备注")},
            QStringLiteral("m_points_log"),
            QStringLiteral("f_date, f_kind, f_points, f_balance, f_related, f_operator, f_remark")};
}

// Money columns as money, counts as plain numbers, the rest as stored.
QString cellText(MemberTab tab, int column, const QVariant &value)
{
    // Tested before the number formats, because a NULL converts to 0 and would show as a real zero
    // amount instead of a blank cell.
    if (value.isNull())
        return QString();
    const bool money =
        (tab == MemberTab::Ledger && (column == 3 || column == 4)) || (tab == MemberTab::Bills && column == 3);
    const bool count = (tab == MemberTab::Cards && column >= 3 && column <= 5) ||
                       (tab == MemberTab::Points && (column == 2 || column == 3));
    // A signed amount reads "-¥50.00", as the receipts show money given back.
    if (money)
        return value.toDouble() < 0 ? QStringLiteral("-") + yuanText(-value.toDouble()) : yuanText(value.toDouble());
    if (count)
        return numText(value.toDouble());
    return value.toString().trimmed();
}

// "足疗（王芳）1钟 ¥128.00；精油 ×2 ¥136.00" for each bill of the page, by the lines' link to their bill.
QHash<int, QString> linesOfBills(const QList<int> &bills)
{
    QHash<int, QString> texts;
    // A page without bills stops here, as the query would otherwise contain an empty IN () list,
    // which standard SQL does not accept.
    if (bills.isEmpty())
        return texts;
    QStringList marks;
    QVariantList ids;
    for (int id : bills) {
        marks << QStringLiteral("?");
        ids << id;
    }
    // Sorting by id within a bill keeps its lines in a stable order, which is the order they are
    // joined in below.
    const QList<QVariantList> rows = boundRows(
        QStringLiteral("SELECT f_order_id, f_kind, f_item, f_tech, f_qty, f_amount, f_state FROM m_order_lines WHERE "
                       "f_order_id IN (%1) ORDER BY f_order_id, id")
            .arg(marks.join(QLatin1Char(','))),
        ids);
    for (const QVariantList &r : rows) {
        QString text = r.value(2).toString();
        if (!r.value(3).toString().isEmpty())
            text += QStringLiteral("（%1）").arg(r.value(3).toString());
        // The quantity reads as 钟 for a 服务 line and as a multiplier for every other kind: 2 gives
        // " 2钟" or " ×2".
        text += r.value(1).toString() == QStringLiteral("服务")
                    ? QStringLiteral(" %1钟").arg(numText(r.value(4).toDouble()))
                    : QStringLiteral(" ×%1").arg(numText(r.value(4).toDouble()));
        text += QLatin1Char(' ') + yuanText(r.value(5).toDouble());
        // Only a state that differs from 有效 is worth showing, so it follows the amount; a blank
        // state counts as nothing to report.
        if (r.value(6).toString() != QStringLiteral("有效") && !r.value(6).toString().isEmpty())
            text += QLatin1Char(' ') + r.value(6).toString();
        // The first line of a bill creates its empty entry here, so the separator is put only
        // before the second and later lines. A bill without lines gets no entry at all, which
        // memberRows relies on.
        QString &all = texts[r.value(0).toInt()];
        all += (all.isEmpty() ? QString() : QStringLiteral("；")) + text;
    }
    return texts;
}

} // namespace

MemberSummary memberSummary(int memberId)
{
    MemberSummary m;
    // COALESCE turns a missing balance or points value into 0. An unknown id gives no row, and the
    // summary is then returned as it was constructed.
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT id, f_name, f_card_no, f_phone, f_level, f_status, COALESCE(f_balance,0), "
                                 "COALESCE(f_points,0) FROM m_customers WHERE id=?"),
                  {memberId});
    if (rows.isEmpty())
        return m;
    const QVariantList &r = rows.first();
    m.id = r.value(0).toInt();
    m.name = r.value(1).toString();
    m.cardNo = r.value(2).toString();
    m.phone = r.value(3).toString();
    m.level = r.value(4).toString();
    m.status = r.value(5).toString();
    m.balance = toCents(r.value(6).toDouble());
    m.points = r.value(7).toDouble();
    return m;
}

QString memberTabTitle(MemberTab tab)
{
    switch (tab) {
    case MemberTab::Ledger:
        return QStringLiteral("余额台账");
    case MemberTab::Bills:
        return QStringLiteral("消费记录");
    case MemberTab::Cards:
        return QStringLiteral("次卡");
    case MemberTab::Points:
        break;
    }
    return QStringLiteral("积分台账");
}

// The total covers all the member's rows in the tab, while the page holds at most `limit` of them.
// Negative limits and offsets become 0; in SQLite a negative LIMIT would mean no limit and read
// the whole history.
MemberRows memberRows(int memberId, MemberTab tab, int offset, int limit)
{
    const TabRead read = tabRead(tab);
    MemberRows page;
    page.columns = read.columns;
    page.total =
        countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f_member_id=%2").arg(read.table).arg(qMax(0, memberId)));
    // Newest first along the member's index (its entries end with the row id).
    const QList<QVariantList> rows =
        boundRows(QStringLiteral("SELECT %1 FROM %2 WHERE f_member_id=? ORDER BY id DESC LIMIT ? OFFSET ?")
                      .arg(read.select, read.table),
                  {memberId, qMax(0, limit), qMax(0, offset)});
    QList<int> bills;
    // For cards, position 7 is 有效期至 and 8 is 状态. The end date is compared as text and strictly, so
    // a card ending today keeps its plain status, and one without an end date is never marked as
    // expired.
    for (const QVariantList &r : rows) {
        QStringList texts;
        for (int c = 0; c < read.columns.size(); ++c)
            texts << cellText(tab, c, r.value(c));
        // A card past its date pays nothing at checkout, whatever its stored status says.
        if (tab == MemberTab::Cards && texts.at(8) == QStringLiteral("有效") && !texts.at(7).isEmpty() &&
            texts.at(7) < dayStr())
            texts[8] = QStringLiteral("有效（已到期）");
        page.rows << texts;
        if (tab == MemberTab::Bills)
            bills << r.value(read.columns.size()).toInt();
    }
    // A bill's lines stand for its header's item list; an order from before lines keeps its own text.
    const QHash<int, QString> lines = linesOfBills(bills);
    // `bills` got one id per row in the same loop that filled page.rows, so index i means the same
    // bill in both. Column 2 is 消费明细.
    for (int i = 0; i < bills.size(); ++i) {
        if (lines.contains(bills.at(i)))
            page.rows[i][2] = lines.value(bills.at(i));
    }
    return page;
}
