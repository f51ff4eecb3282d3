#pragma once
// A small shop for the bill tests: two technicians, a price list, two products, a member with a balance, rooms.
// Each test function gets a fresh database in a folder of its own.

#include "tests/enginetestutil.h"

#include "engine/base/sql.h"
#include "engine/bill/bill.h"

#include <QTemporaryDir>

#include <memory>

namespace billtest {

inline int idOf(const QString &sql)
{
    return countSql(sql);
}

inline int serviceId(const QString &name)
{
    return idOf(QStringLiteral("SELECT id FROM m_services WHERE f_service=%1").arg(q(name)));
}
inline int productId(const QString &name)
{
    return idOf(QStringLiteral("SELECT id FROM m_products WHERE f_name=%1").arg(q(name)));
}
inline int memberId()
{
    return idOf(QStringLiteral("SELECT id FROM m_customers WHERE f_card_no='HY001'"));
}

// 足疗 128/60 min, 推拿 198/90 min; 精油 68, 花茶 30; technicians 王芳 and 李静; member 张美玲 (HY001, ¥500, 正常);
// rooms A01 (使用中) and A02 (空闲).
inline void seedShop()
{
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration,f_ctype) VALUES"
                           "('足疗',128,60,'推拿'),('推拿',198,90,'推拿')"));
    execSql(QStringLiteral("INSERT INTO m_products(f_code,f_name,f_price,f_stock,f_status) VALUES"
                           "('SP1','精油',68,50,'在售'),('SP2','花茶',30,80,'在售')"));
    execSql(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES"
                           "('YG1','王芳','技师','在职'),('YG2','李静','技师','在职')"));
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_points,f_status) "
                           "VALUES('HY001','张美玲','13800000001',500,0,'正常')"));
    execBound(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_member_id) "
                             "VALUES('QC1',?,'张美玲 / HY001','期初',500,500,?)"),
              {dayStr(), memberId()});
    execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('A01','使用中'),('A02','空闲')"));
}

inline LineInput service(const QString &name, const QString &tech, double qty = 1)
{
    LineInput l;
    l.kind = LineKind::Service;
    l.serviceId = serviceId(name);
    l.tech = tech;
    l.qty = qty;
    return l;
}

inline LineInput product(const QString &name, double qty = 1)
{
    LineInput l;
    l.kind = LineKind::Product;
    l.productId = productId(name);
    l.qty = qty;
    return l;
}

inline LineInput fee(const QString &item, double price)
{
    LineInput l;
    l.kind = LineKind::Fee;
    l.item = item;
    l.price = price;
    return l;
}

inline OpenBillInput visit(const QList<LineInput> &lines, bool member = true)
{
    OpenBillInput in;
    if (member) {
        in.member = QStringLiteral("张美玲");
        in.memberId = memberId();
        in.phone = QStringLiteral("13800000001");
    }
    in.room = QStringLiteral("A01");
    in.lines = lines;
    return in;
}

// Every row of the tables a bill operation may write, as one text: equal before and after means nothing stored.
inline QString snapshot()
{
    static const QStringList tables = {
        QStringLiteral("m_orders"),         QStringLiteral("m_order_lines"),   QStringLiteral("m_cashflow"),
        QStringLiteral("m_fx_balance_log"), QStringLiteral("m_fx_times_card"), QStringLiteral("m_customers"),
        QStringLiteral("m_clock_log"),      QStringLiteral("m_tech_comm"),     QStringLiteral("sys_logs")};
    QString all;
    for (const QString &table : tables) {
        for (const QJsonObject &row : queryRows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                all += it.key() + QLatin1Char('=') + it.value().toVariant().toString() + QLatin1Char(';');
            all += QLatin1Char('\n');
        }
    }
    return all;
}

// A fresh database with the shipped schema and the small shop, logged in as the cashier.
class Shop
{
public:
    Shop()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("许梦瑶"), QStringLiteral("收银员"));
        seedShop();
    }
    ~Shop() { testutil::closeDatabase(); }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

} // namespace billtest
