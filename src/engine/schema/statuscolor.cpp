/*
 * Maps a status word to a display colour through a hash that is built on the first lookup and kept
 * for the rest of the run.
 */
#include "engine/schema/statuscolor.h"

#include <QHash>

// Turns the colour groups, which are easy to edit, into one entry per word. Every word must stand
// in one group only, because a later insert replaces an earlier one and the last group would
// decide the colour.
static QHash<QString, QString> buildTable()
{
    const QList<QPair<QString, QStringList>> groups = {
        {QStringLiteral("#16A34A"),
         {QStringLiteral("正常"), QStringLiteral("启用"), QStringLiteral("已结账"), QStringLiteral("已完成"),
          QStringLiteral("已收款"), QStringLiteral("已支付"), QStringLiteral("在住"), QStringLiteral("在店"),
          QStringLiteral("营业"), QStringLiteral("有效"), QStringLiteral("合格"), QStringLiteral("已通过"),
          QStringLiteral("已审核"), QStringLiteral("已入库"), QStringLiteral("已归还"), QStringLiteral("已取件"),
          QStringLiteral(" active")}},
        {QStringLiteral("#94A3B8"),
         {QStringLiteral("停用"), QStringLiteral("已作废"), QStringLiteral("已取消"), QStringLiteral("已退费"),
          QStringLiteral("已过期"), QStringLiteral("已离职"), QStringLiteral("草稿"), QStringLiteral("已退房")}},
        {QStringLiteral("#F59E0B"),
         {QStringLiteral("待审核"), QStringLiteral("待处理"), QStringLiteral("待付款"), QStringLiteral("挂账"),
          QStringLiteral("欠费"), QStringLiteral("进行中"), QStringLiteral("预订"), QStringLiteral("预约"),
          QStringLiteral("待确认"), QStringLiteral("维修中"), QStringLiteral("拍摄中"), QStringLiteral("服务中"),
          QStringLiteral("未结算"), QStringLiteral("部分付款"), QStringLiteral("待跟进"), QStringLiteral("库存预警"),
          QStringLiteral("待收货"), QStringLiteral("待取件")}},
        {QStringLiteral("#DC2626"),
         {QStringLiteral("异常"), QStringLiteral("逾期"), QStringLiteral("过期"), QStringLiteral("禁用"),
          QStringLiteral("已欠费"), QStringLiteral("缺货"), QStringLiteral("投诉"), QStringLiteral("已流失"),
          QStringLiteral("已驳回"), QStringLiteral("退款")}},
    };
    QHash<QString, QString> table;
    for (const auto &group : groups) {
        for (const QString &word : group.second)
            table.insert(word, group.first);
    }
    return table;
}

// The whole text must match, with no trimming or partial search: "欠费" gives #F59E0B while "已欠费"
// gives #DC2626. An unknown or empty text gives an empty string, so callers need a fallback of
// their own.
QString statusColor(const QString &text)
{
    // Initialised once, even when several threads call first, and only read afterwards.
    static const QHash<QString, QString> table = buildTable();
    return table.value(text);
}
