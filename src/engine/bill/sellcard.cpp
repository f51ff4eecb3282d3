#include "engine/bill/sellcard.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/schema/autocode.h"
#include "engine/schema/schemareader.h"

#include <QJsonObject>

namespace {

QString saleRefusal(const CardSale &s, QString *serviceName)
{
    static const QStringList money = {QStringLiteral("现金"),   QStringLiteral("微信"),    QStringLiteral("支付宝"),
                                      QStringLiteral("银行卡"), QStringLiteral("POS刷卡"), QStringLiteral("转账"),
                                      QStringLiteral("其他")};
    if (countSql(QStringLiteral("SELECT COUNT(*) FROM m_customers WHERE id=%1").arg(s.memberId)) != 1)
        return QStringLiteral("找不到该会员");
    if (s.name.trimmed().isEmpty())
        return QStringLiteral("请填写卡项名称");
    if (s.count < 1 || s.count > 10000)
        return QStringLiteral("次数必须大于0");
    if (!(s.price >= 0) || s.price > 1e9)
        return QStringLiteral("售价不能为负数");
    if (!money.contains(s.payType))
        return QStringLiteral("请选择支付方式");
    if (s.validUntil.isValid() && s.validUntil < todayDate())
        return QStringLiteral("有效期不能早于今天");
    if (s.serviceId != 0) {
        const QList<QVariantList> rows =
            boundRows(QStringLiteral("SELECT f_service FROM m_services WHERE id=?"), {s.serviceId});
        if (rows.isEmpty())
            return QStringLiteral("找不到适用项目");
        *serviceName = rows.first().value(0).toString();
    }
    return QString();
}

} // namespace

BillOutcome sellTimesCard(const CardSale &sale)
{
    QString service;
    const QString refusal = saleRefusal(sale, &service);
    if (!refusal.isEmpty())
        return BillOutcome::refused(refusal);
    const ModuleDef *cards = schemaDef().module(QStringLiteral("fx_times_card"));
    const FieldDef *no = cards ? cards->field(QStringLiteral("no")) : nullptr;
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(QStringLiteral("售卡未能保存")));
    QJsonObject v{{QStringLiteral("member"), sale.memberId},
                  {QStringLiteral("no"), no ? autoCode(cards->json, no->json) : QString()},
                  {QStringLiteral("name"), sale.name.trimmed()},
                  {QStringLiteral("total"), sale.count},
                  {QStringLiteral("until"),
                   sale.validUntil.isValid() ? sale.validUntil.toString(QStringLiteral("yyyy-MM-dd")) : QString()},
                  {QStringLiteral("service"), service},
                  {QStringLiteral("amt"), toCents(sale.price)},
                  {QStringLiteral("pay"), sale.payType}};
    bool ok = execNamed(
        QStringLiteral("INSERT INTO m_fx_times_card(f_no,f_member,f_card_name,f_total,f_used,f_left,f_start_date,"
                       "f_end_date,f_status,f_service,f_member_id,sys_ctime,sys_utime,sys_operator) SELECT :no,f_name,"
                       ":name,:total,0,:total,:today,NULLIF(:until,''),'有效',NULLIF(:service,''),id,:now,:now,:user "
                       "FROM m_customers WHERE id=:member"),
        v);
    const int card = ok ? countSql(QStringLiteral("SELECT MAX(id) FROM m_fx_times_card")) : 0;
    v.insert(QStringLiteral("card"), card);
    ok = ok && card > 0 &&
         (sale.price <= 0 ||
          execNamed(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,"
                                   "f_operator,f_member_id,f_card_id,sys_ctime,sys_utime,sys_operator) VALUES(:today,"
                                   "'收入','售卡',:amt,:pay,:no,:user,:member,:card,:now,:now,:user)"),
                    v));
    const QString detail = QStringLiteral("%1 %2 %3 次 ¥%4 %5")
                               .arg(logHead(QStringLiteral("customers"), sale.memberId), sale.name.trimmed())
                               .arg(sale.count)
                               .arg(numText(sale.price), sale.payType);
    if (!ok || !logAct(QStringLiteral("售卡"), detail) || !txn.commit())
        return BillOutcome::failed(failureMessage(QStringLiteral("售卡未能保存")));
    return BillOutcome::done(card, QStringLiteral("售卡成功"));
}
