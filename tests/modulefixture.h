/*
 * Gives the module page tests a schema of their own, a database built for it, rows to show and
 * ways to read the page back. A test holds a FixtureDatabase for as long as it needs the data,
 * inserts rows through SQL, and then builds its ModulePage. The lookup helpers find widgets by
 * object name or button text and read the grid through its model, so they depend on the names the
 * page gives its children. The open database and the current user are global, so one fixture at a
 * time can be in use.
 */
#pragma once
// Small schemas and helpers shared by the module page tests.

#include "tests/testutil.h"

#include "engine/base/sql.h"
#include "engine/schema/modules.h"
#include "tests/gridutil.h"
#include "ui/modules/modulepage.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace fixture {

// orders: the first select (pay_type) feeds the status filter, the second (status) the category filter.
// customers + cashflow: the top-up action with two statements.
inline QByteArray schemaJson()
{
    // The statements name tables as m_ plus the module id and columns as f_ plus the field's k, so
    // renaming a module or field here means changing the SQL too. The action 充值失败演示 puts a valid
    // balance update before an insert into a table that no module defines, which makes its second
    // statement fail after a good first one. The smaller modules vary the select fields: none,
    // one, or several with filter2 on the second.
    static const char text[] = R"json({
 "app": {"id": "fx", "name": "测试门店系统"},
 "modules": [
  {"id": "orders", "name": "服务收银单", "order": "id",
   "list": ["no", "date", "member", "amount", "qty", "pay_type", "status"],
   "search": ["no", "member"],
   "fields": [
    {"k": "no", "n": "单号", "t": "text", "w": 155, "req": 1, "uniq": 1, "auto": "DJ{YYYYMMDD}{N4}"},
    {"k": "date", "n": "单据日期", "t": "date", "w": 110},
    {"k": "member", "n": "客户/会员", "t": "text", "req": 1},
    {"k": "amount", "n": "金额", "t": "money", "sum": 1},
    {"k": "qty", "n": "数量", "t": "num", "sum": 1},
    {"k": "pay_type", "n": "支付方式", "t": "select", "opts": ["现金", "微信", "支付宝"]},
    {"k": "status", "n": "状态", "t": "select", "opts": ["待付款", "已结账", "已作废"]},
    {"k": "remark", "n": "备注", "t": "textarea", "hide": 1}
   ],
   "actions": [
    {"n": "作废单据", "sql": "UPDATE m_orders SET f_status='已作废' WHERE id=:id", "confirm": "确定作废该单据吗？",
     "msg": "单据已作废"}
   ]},
  {"id": "customers", "name": "会员/顾客档案",
   "list": ["card_no", "name", "phone", "level", "balance", "status"],
   "search": ["name", "card_no", "phone"],
   "fields": [
    {"k": "card_no", "n": "会员卡号", "t": "text", "req": 1, "uniq": 1, "auto": "HY{YYYYMMDD}{N4}"},
    {"k": "name", "n": "姓名", "t": "text", "req": 1},
    {"k": "phone", "n": "手机号", "t": "text"},
    {"k": "level", "n": "会员等级", "t": "select", "opts": ["普通会员", "金卡会员"]},
    {"k": "balance", "n": "账户余额", "t": "money", "sum": 1},
    {"k": "points", "n": "累计积分", "t": "num"},
    {"k": "status", "n": "状态", "t": "select", "opts": ["正常", "冻结"]},
    {"k": "remark", "n": "备注", "t": "textarea", "hide": 1}
   ],
   "actions": [
    {"n": "会员充值", "desc": "为会员账户充值",
     "params": [
      {"k": "amt", "n": "充值金额", "t": "money", "req": true, "def": "0"},
      {"k": "pay_type", "n": "支付方式", "t": "select",
       "opts": ["现金", "微信", "支付宝", "银行卡", "POS刷卡", "会员卡余额", "挂账", "转账", "其他"], "def": "微信"}
     ],
     "sql": ["UPDATE m_customers SET f_balance=f_balance+:p_amt, f_points=f_points+:p_amt, sys_utime=:now WHERE id=:id",
             "INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator,sys_ctime,sys_utime) VALUES(:today,'收入','会员充值',:p_amt,:p_pay_type,'会员充值',:user,:now,:now)"],
     "msg": "充值成功，余额与积分已同步更新"},
    {"n": "充值失败演示",
     "params": [{"k": "amt", "n": "充值金额", "t": "money", "def": "50"}],
     "sql": ["UPDATE m_customers SET f_balance=f_balance+:p_amt WHERE id=:id",
             "INSERT INTO m_missing_table(f_x) VALUES(1)"]},
    {"n": "写备注", "confirm": "确定写入备注吗？",
     "params": [{"k": "note", "n": "备注内容", "t": "text"}, {"k": "day", "n": "日期", "t": "date"}],
     "sql": "UPDATE m_customers SET f_remark=:p_note || ' @' || :p_day WHERE id=:id"},
    {"n": "全部积分清零", "need_sel": false, "sql": "UPDATE m_customers SET f_points=0"}
   ]},
  {"id": "cashflow", "name": "收支流水",
   "fields": [
    {"k": "date", "n": "日期", "t": "date"},
    {"k": "type", "n": "收支类型", "t": "select", "opts": ["收入", "支出"]},
    {"k": "item", "n": "收支项目", "t": "text", "req": 1},
    {"k": "amount", "n": "金额", "t": "money", "sum": 1},
    {"k": "pay_type", "n": "支付方式", "t": "text"},
    {"k": "related", "n": "关联单号", "t": "text"},
    {"k": "operator", "n": "经办人", "t": "text"}
   ]},
  {"id": "plain", "name": "无选项模块",
   "fields": [{"k": "title", "n": "标题"}, {"k": "body", "n": "内容", "t": "textarea"}]},
  {"id": "single", "name": "单选模块",
   "fields": [{"k": "title", "n": "标题"}, {"k": "kind", "n": "类型", "t": "select", "opts": ["甲", "乙"]}]},
  {"id": "tagged", "name": "第二筛选",
   "fields": [{"k": "a", "n": "甲", "t": "select", "opts": ["a1", "a2"]},
              {"k": "b", "n": "乙", "t": "select", "opts": ["b1", "b2"], "filter2": 1},
              {"k": "c", "n": "丙", "t": "select", "opts": ["c1"]}]},
  {"id": "today", "name": "今日单据", "where": "f_date=:today",
   "fields": [{"k": "date", "n": "日期", "t": "date"}, {"k": "title", "n": "标题"}]}
 ]
})json";
    return QByteArray(text);
}

// Searches the modules of the schema now loaded, not the text above, so setUp() has to come first.
// An unknown id gives an empty object.
inline QJsonObject moduleById(const QString &id)
{
    for (const QJsonValue &m : modules()) {
        if (m.toObject().value(QStringLiteral("id")).toString() == id)
            return m.toObject();
    }
    return QJsonObject();
}

// Matches the action's displayed name exactly and takes the first hit. A module without actions,
// or a name that is not there, gives an empty object.
inline QJsonObject actionByName(const QJsonObject &module, const QString &name)
{
    for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
        if (a.toObject().value(QStringLiteral("n")).toString() == name)
            return a.toObject();
    }
    return QJsonObject();
}

// Opens a fresh database for the fixture schema in `dir`, logged in as the administrator.
inline void setUp(const QTemporaryDir &dir)
{
    testutil::useSchema(schemaJson());
    testutil::openDatabase(dir);
    // Logging in comes last because openDatabase() clears the current user.
    testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
}

// One test's private folder with the fixture database open in it; closed again when it goes.
class FixtureDatabase
{
public:
    // The member dir already exists when this body runs. On the way out the destructor body closes
    // the database before dir is destroyed, so the folder is not removed while its database is
    // still open.
    FixtureDatabase() { setUp(dir); }
    ~FixtureDatabase() { testutil::closeDatabase(); }
    FixtureDatabase(const FixtureDatabase &) = delete;
    FixtureDatabase &operator=(const FixtureDatabase &) = delete;

private:
    QTemporaryDir dir;
};

// Inserts `count` orders in one transaction: no = DJ + number, member = 客户N, amount = N, qty 1,
// pay_type alternating 现金 / 微信, status 已结账 for even N, 待付款 for odd N.
inline void insertOrders(int count, int firstNumber = 1)
{
    // One transaction spares a commit for each row, which keeps large counts quick.
    DB().transaction();
    for (int n = firstNumber; n < firstNumber + count; ++n) {
        // Number 7 becomes DJ000007, 客户7, amount 7, 现金 and 待付款. The padding to six digits makes
        // text order match number order. The no field is marked unique, so a second call should
        // start past the first: insertOrders(3, 10) makes DJ000010 to DJ000012.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_qty,f_pay_type,f_status) "
                               "VALUES(%1,'2024-05-17',%2,%3,1,%4,%5)")
                    .arg(q(QStringLiteral("DJ%1").arg(n, 6, 10, QLatin1Char('0'))), q(QStringLiteral("客户%1").arg(n)),
                         QString::number(n), q(n % 2 ? QStringLiteral("现金") : QStringLiteral("微信")),
                         q(n % 2 ? QStringLiteral("待付款") : QStringLiteral("已结账"))));
    }
    DB().commit();
}

// Puts its arguments into the statement as they are, so the caller quotes text values, for example
// with q(). The id returned is the table's largest, which is the new row's as long as ids are
// given out in rising order.
inline int insertRow(const QString &table, const QString &columns, const QString &values)
{
    execSql(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, columns, values));
    return countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(table));
}

// Null when the page has no table view of this name; the helpers below that read the grid expect
// it to be there.
inline QTableView *grid(ModulePage *page)
{
    return page->findChild<QTableView *>(QStringLiteral("moduleGrid"));
}

// Looks through the children at every depth, whether shown or hidden, and returns the first button
// whose text is exactly equal, or null when there is none.
inline QPushButton *button(QWidget *page, const QString &text)
{
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The label must exist, as its pointer is used unchecked.
inline QString badgeText(ModulePage *page)
{
    return page->findChild<QLabel *>(QStringLiteral("badge"))->text();
}

// The footer holds two "kpiLabel" labels: the sums first, then the page position.
inline QString sumText(ModulePage *page)
{
    return page->findChildren<QLabel *>(QStringLiteral("kpiLabel")).value(0)->text();
}

// Relies on the order in which findChildren() returns the labels; another label of the same name
// placed ahead of these would shift both indexes.
inline QString pageText(ModulePage *page)
{
    return page->findChildren<QLabel *>(QStringLiteral("kpiLabel")).value(1)->text();
}

// Gives one text for each row the model holds now, top to bottom. A cell without a valid index
// adds an empty string, so the list is as long as the grid has rows even when column c does not
// exist.
inline QStringList column(ModulePage *page, int c)
{
    QStringList texts;
    QTableView *g = grid(page);
    for (int r = 0; r < testutil::rowCount(g); ++r)
        texts.append(testutil::cell(g, r, c).isValid() ? testutil::cellText(g, r, c) : QString());
    return texts;
}

// Compares the text in column c but makes column 0 of the first matching row current. Without a
// match the current cell stays as it was, so a test that needs the row should make sure that it is
// there.
inline void selectRowWithText(ModulePage *page, int c, const QString &text)
{
    QTableView *g = grid(page);
    for (int r = 0; r < testutil::rowCount(g); ++r) {
        if (testutil::cellText(g, r, c) == text) {
            testutil::setCurrentCell(g, r, 0);
            return;
        }
    }
}

// Both texts must match exactly. The function of the same name in testutil counts by action alone,
// whatever the detail.
inline int logCount(const QString &action, const QString &detail)
{
    return countSql(
        QStringLiteral("SELECT COUNT(*) FROM sys_logs WHERE f_action=%1 AND f_detail=%2").arg(q(action), q(detail)));
}

} // namespace fixture
