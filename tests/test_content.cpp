// The shipped schema: its structure, and every statement it carries run against the demo data.
#include "engine/datafile/demodata.h"
#include "engine/desk/actions.h"
#include "engine/schema/autocode.h"
#include "engine/schema/calc.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {

// One expected module, compared with the schema at the same position. The texts are UTF-8 literals
// that str() turns into QString. An empty actions text means that the module has no actions;
// otherwise the names between the bars must match in number and in order.
struct ModuleCase
{
    const char *id;
    const char *name;
    const char *group;
    int fieldCount;
    const char *actions; // names joined by "|"
};

// The module table of the shipped schema.
const ModuleCase kModules[] = {
    {"staff", "员工档案", "sys", 9, ""},
    {"dept", "部门与岗位", "sys", 5, ""},
    {"shifts", "班次交接", "sys", 11, ""},
    {"cashflow", "收支流水", "fin", 13, ""},
    {"expense", "费用支出", "fin", 12, ""},
    {"supplier", "供应商/往来单位", "fin", 8, ""},
    {"paytype", "支付方式与账户", "fin", 5, ""},
    {"appoint", "预约登记", "base", 11, "确认到店|取消预约"},
    {"complaint", "投诉与建议", "base", 7, "标记已解决"},
    {"notice", "公告与提醒", "sys", 6, ""},
    {"notes", "工作备忘", "sys", 6, "标记完成"},
    {"coupon", "优惠券/卡券管理", "mkt", 11, "开始发放|停用券"},
    {"coupon_use", "卡券核销/团购验券", "mkt", 11, "作废核销"},
    {"promo", "促销与营销活动", "mkt", 10, "启动活动|结束活动"},
    {"member_tag", "会员标签与画像", "mkt", 7, ""},
    {"customer_group", "客户分群与精准营销", "mkt", 8, ""},
    {"sms", "短信与消息群发", "mkt", 9, "标记已发送"},
    {"care", "生日关怀与主动关怀", "mkt", 8, "标记已执行"},
    {"points_mall", "积分商城与礼品兑换", "mkt", 13, "兑换扣积分|确认领取"},
    {"signin", "签到与积分签到", "mkt", 7, ""},
    {"referral", "推荐有礼/老带新", "mkt", 9, "发放奖励"},
    {"recharge_rule", "充值赠送与权益规则", "mkt", 7, ""},
    {"marketing_auto", "营销自动化", "mkt", 8, "暂停任务|恢复运行"},
    {"review", "评价与口碑管理", "mkt", 9, "标记已处理"},
    {"online_order", "线上商城/小程序订单", "mkt", 9, "确认已结账|作废订单"},
    {"stores", "门店/分店档案", "chain", 9, ""},
    {"store_target", "门店经营目标", "chain", 8, ""},
    {"store_requisition", "门店要货与配货", "chain", 10, "确认配货"},
    {"cross_shop", "跨店消费与结算", "chain", 9, "确认结算"},
    {"hq_policy", "总部价格与服务配置", "chain", 7, "确认下发"},
    {"purchase", "采购申请与订单", "stock", 14, "审核通过|标记已入库"},
    {"purchase_in", "到货验收与入库", "stock", 16, "验收完成"},
    {"purchase_return", "采购退货", "stock", 11, "确认退货"},
    {"stock_check", "库存盘点与差异", "stock", 11, "差异已处理"},
    {"stock_transfer", "店间调拨/多仓", "stock", 10, "确认调拨"},
    {"stock_loss", "报损报溢管理", "stock", 11, "确认报损"},
    {"batch_expire", "批次效期/保质期预警", "stock", 9, "标记已处理"},
    {"barcode", "条码价签与SKU", "stock", 9, "标记已打印"},
    {"supplier_recon", "供应商对账", "stock", 9, "标记已结清"},
    {"replenish", "智能补货建议", "stock", 8, "已生成采购单|忽略建议"},
    {"stock_ledger", "库存台账/出入库流水", "stock", 16, ""},
    {"invoice", "发票与开票管理", "fin", 10, "确认已开票"},
    {"reimburse", "费用报销", "fin", 10, "审批通过|驳回申请"},
    {"daily_settle", "日结对账/交班", "fin", 10, "确认对账|交班|补打交班单|日结|反日结"},
    {"receivable", "应收应付与账龄", "fin", 11, "标记已结清"},
    {"fixed_asset", "固定资产与折旧", "fin", 7, ""},
    {"payroll", "工资核算与发放", "fin", 10, "生成工资核算|确认月份|确认已发放"},
    {"voucher", "会计凭证", "fin", 9, "标记已记账"},
    {"profit", "毛利与成本核算", "fin", 8, ""},
    {"bank_recon", "支付渠道/银行对账", "fin", 8, "确认平账"},
    {"budget", "预算与费用科目", "fin", 7, ""},
    {"schedule", "排班管理", "hr", 8, ""},
    {"attendance", "考勤打卡", "hr", 7, ""},
    {"commission_rule", "提成规则设置", "hr", 13, ""},
    {"performance", "员工业绩与提成", "hr", 8, "标记已结算"},
    {"training", "员工培训与证书", "hr", 7, ""},
    {"approval", "审批流程与申请", "sys", 11, "审批通过|驳回申请"},
    {"attachment", "附件与图片档案", "sys", 8, ""},
    {"message", "消息提醒与待办", "sys", 7, "标记已处理"},
    {"print_tpl", "打印模板与小票设置", "sys", 6, ""},
    {"recycle", "作废与回收站", "sys", 8, "恢复单据"},
    {"customers", "会员/顾客档案", "g1", 10, "会员主页|会员充值|售卡|余额扣款|余额调整|挂失冻结|解冻启用|积分调整"},
    {"products", "耗材与产品库存", "g3", 19, ""},
    {"services", "项目与套餐价目", "g2", 10, ""},
    {"bookings", "包间与技师预约", "g2", 24, "确认到店|标记爽约|取消预约|已提醒"},
    {"rooms", "包间与床位管理", "g2", 5, ""},
    {"orders", "服务收银单", "g4", 19, "收款结账|部分收款|单据作废|单据退款|打印小票"},
    {"tech_sched", "技师排班与点钟", "g2", 15, ""},
    {"clock_log", "钟数与加钟记录", "g4", 18, ""},
    {"tech_comm", "点钟提成与业绩", "g4", 14, ""},
    {"spa_card", "疗程卡与套餐核销", "g2", 10, ""},
    {"consumable", "耗材领用与成本", "g3", 9, ""},
    {"fx_receipt", "收据与票据本管理", "fin", 10, "作废收据"},
    {"fx_print_job", "打印任务与补打记录", "sys", 10, "标记已补打"},
    {"fx_prepay", "预收定金与押金核销", "fin", 10, "确认已核销|登记退还"},
    {"fx_month_close", "月结与期末结转", "fin", 10, "确认已结账"},
    {"fx_vip_level", "会员等级与权益", "base", 9, ""},
    {"fx_balance_log", "储值余额变动流水", "base", 14, "补打充值小票"},
    {"fx_course_card", "疗程卡/套餐卡管理", "base", 10, "标记已完成"},
    {"fx_times_card", "次卡/计次卡与核销", "base", 13, ""},
    {"fx_member_freeze", "挂失冻结与补卡", "base", 9, "确认已办理"},
    {"order_lines", "收银单明细", "g4", 21, "取消会员折扣"},
    {"points_log", "积分变动流水", "base", 11, ""},
};

// One expected action that updates a column. Column and text go into the statement that
// updateActions builds for comparison, so they must match the schema to the letter. An empty
// confirm means that the action runs without asking first.
struct ActionCase
{
    const char *module;
    const char *name;
    const char *column;
    const char *text;
    const char *message; // empty: the action name + "操作已完成"
    const char *confirm;
};

// The 52 actions that set one column of the selected record to a fixed text.
const ActionCase kUpdateActions[] = {
    {"appoint", "确认到店", "f_status", "已到店", "", ""},
    {"appoint", "取消预约", "f_status", "已取消", "", "确定取消该预约吗？"},
    {"complaint", "标记已解决", "f_status", "已解决", "", ""},
    {"notes", "标记完成", "f_status", "已完成", "", ""},
    {"coupon", "开始发放", "f_status", "发放中", "", ""},
    {"coupon", "停用券", "f_status", "已停用", "", "确定停用该优惠券吗？"},
    {"coupon_use", "作废核销", "f_status", "已作废", "", "确定作废该核销记录吗？"},
    {"promo", "启动活动", "f_status", "进行中", "", ""},
    {"promo", "结束活动", "f_status", "已结束", "", ""},
    {"sms", "标记已发送", "f_status", "已发送", "", ""},
    {"care", "标记已执行", "f_status", "已执行", "", ""},
    {"points_mall", "确认领取", "f_status", "已领取", "", ""},
    {"referral", "发放奖励", "f_status", "已发放", "", ""},
    {"marketing_auto", "暂停任务", "f_status", "已暂停", "", ""},
    {"marketing_auto", "恢复运行", "f_status", "运行中", "", ""},
    {"review", "标记已处理", "f_status", "已完成", "", ""},
    {"online_order", "确认已结账", "f_status", "已结账", "", ""},
    {"online_order", "作废订单", "f_status", "已作废", "", "确定作废该订单吗？"},
    {"store_requisition", "确认配货", "f_status", "已完成", "", ""},
    {"cross_shop", "确认结算", "f_status", "已结账", "", ""},
    {"hq_policy", "确认下发", "f_status", "已下发", "", ""},
    {"purchase", "审核通过", "f_status", "已下单", "", ""},
    {"purchase", "标记已入库", "f_status", "已入库", "", ""},
    {"purchase_return", "确认退货", "f_status", "已取消", "", ""},
    {"stock_transfer", "确认调拨", "f_status", "已完成", "", ""},
    {"batch_expire", "标记已处理", "f_status", "已冻结", "", ""},
    {"barcode", "标记已打印", "f_status", "已打印", "", ""},
    {"supplier_recon", "标记已结清", "f_status", "已结清", "", ""},
    {"replenish", "已生成采购单", "f_status", "已生成采购单", "", ""},
    {"replenish", "忽略建议", "f_status", "已忽略", "", ""},
    {"invoice", "确认已开票", "f_status", "已开票", "", ""},
    {"reimburse", "审批通过", "f_status", "已通过", "", ""},
    {"reimburse", "驳回申请", "f_status", "已驳回", "", ""},
    {"daily_settle", "确认对账", "f_status", "已对账", "", ""},
    {"receivable", "标记已结清", "f_status", "已结清", "", ""},
    {"payroll", "确认已发放", "f_status", "已发放", "", ""},
    {"voucher", "标记已记账", "f_status", "已记账", "", ""},
    {"bank_recon", "确认平账", "f_status", "已平账", "", ""},
    {"performance", "标记已结算", "f_settle", "已结算", "", ""},
    {"approval", "审批通过", "f_status", "已通过", "", ""},
    {"approval", "驳回申请", "f_status", "已驳回", "", ""},
    {"message", "标记已处理", "f_status", "已处理", "", ""},
    {"recycle", "恢复单据", "f_status", "已恢复", "", ""},
    {"customers", "挂失冻结", "f_status", "挂失", "", "确定挂失并冻结该会员卡吗？"},
    {"customers", "解冻启用", "f_status", "正常", "会员卡已恢复正常使用", ""},
    {"fx_receipt", "作废收据", "f_status", "已作废", "", ""},
    {"fx_print_job", "标记已补打", "f_status", "已补打", "", ""},
    {"fx_prepay", "确认已核销", "f_status", "已核销", "", ""},
    {"fx_prepay", "登记退还", "f_status", "已退还", "", ""},
    {"fx_month_close", "确认已结账", "f_status", "已结账", "", ""},
    {"fx_course_card", "标记已完成", "f_status", "已完成", "", ""},
    {"fx_member_freeze", "确认已办理", "f_status", "已办理", "", ""},
};

// The order counts: reportList compares each name with the report at the same index. A report
// added to the schema has to be added here at the same place.
const char *const kReportNames[] = {
    "营业单据明细",     "每日营收汇总",       "每月营收汇总",   "支付方式汇总",      "单据状态统计",
    "经办人业绩排行",   "客户消费排行",       "近30日营收趋势", "待付款单据明细",    "挂账单据明细",
    "部分付款单据明细", "收支流水明细",       "收支分类汇总",   "客户/会员档案清单", "员工档案清单",
    "库存明细表",       "库存预警清单",       "各模块数据统计", "优惠券发放与核销",  "卡券核销明细",
    "营销活动效果分析", "客户分群清单",       "消息群发统计",   "主动关怀执行明细",  "推荐有礼奖励明细",
    "积分兑换汇总",     "门店档案清单",       "门店目标达成表", "门店要货配货明细",  "跨店消费结算",
    "采购订单汇总",     "采购到货与验收",     "库存盘点差异",   "店间调拨明细",      "报损报溢统计",
    "批次效期预警清单", "智能补货建议",       "库存出入库流水", "供应商对账表",      "发票开具明细",
    "费用报销汇总",     "日结对账差异",       "应收账龄分析",   "工资发放汇总",      "会计凭证汇总",
    "商品毛利排行",     "支付渠道对账",       "预算执行表",     "员工排班表",        "考勤异常统计",
    "员工提成汇总",     "培训证书到期",       "审批事项统计",   "待办消息清单",      "附件档案清单",
    "技师钟数与提成",   "技师月度业绩与提成", "包间使用率",     "技师轮牌公平对账",  "项目与技师营业额"};

// The literals hold Chinese text, so they are decoded as UTF-8; a Latin-1 conversion would garble
// every name and make the comparisons fail.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns the first action with this name, or an empty object when the module has none. Names are
// unique within a module's list but not across modules, so the module has to be found first.
QJsonObject actionByName(const QJsonObject &module, const QString &name)
{
    const QJsonArray actions = module.value(QStringLiteral("actions")).toArray();
    for (const QJsonValue &a : actions) {
        if (a.toObject().value(QStringLiteral("n")).toString() == name)
            return a.toObject();
    }
    return QJsonObject();
}

// Tells whether a statement takes both chosen dates. ":to" is also the beginning of ":today", so
// ":today" is removed first: a statement with ":from" and ":today" but no ":to" would otherwise
// count as ranged. The removal works on a copy because remove() changes the string in place.
bool usesRange(const QString &sql)
{
    return sql.contains(QStringLiteral(":from")) &&
           QString(sql).remove(QStringLiteral(":today")).contains(QStringLiteral(":to"));
}

// The report page's substitution: statement variables first, then the chosen dates.
QString reportStatement(const QString &sql, const QDate &from, const QDate &to)
{
    // The order matters: bindVars has to replace ":today" before ":to" is replaced below. The
    // other way round, ":today" would turn into a quoted date followed by "day" and the statement
    // would fail.
    QString bound = bindVars(sql, QJsonObject());
    // The dates are written as yyyy-MM-dd, a form in which comparing the texts gives the same
    // order as comparing the days.
    bound.replace(QStringLiteral(":from"), q(from.toString(QStringLiteral("yyyy-MM-dd"))));
    bound.replace(QStringLiteral(":to"), q(to.toString(QStringLiteral("yyyy-MM-dd"))));
    // A report that narrows to one technician runs over all of them.
    bound.replace(QStringLiteral(":tech"), QStringLiteral("0"));
    return bound;
}

} // namespace

// Opens and seeds one database in initTestCase and shares it among all tests, unlike tests that
// build a new one each time. Whatever writes to it must undo its changes, as
// actionRunsOnDemoRecord does with a rollback. The data functions build their rows from the tables
// above or from the loaded schema, so a new module, report or action shows up as a count that
// doesn't match or as a new row.
class TestContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void schemaParsesWithItsApplication();
    void groupsInNavigationOrder();
    void moduleTable_data();
    void moduleTable();
    void fieldsAreWellFormed();
    void updateActions_data();
    void updateActions();
    void parameterActionsAsGiven();
    void linksAndCalcsAreWellFormed();
    void reportList();
    void reportRunsOverHalfAYear_data();
    void reportRunsOverHalfAYear();
    void cardsChartsAndTodosRun();
    void actionRunsOnDemoRecord_data();
    void actionRunsOnDemoRecord();

private:
    // Lives as long as the test object, so the folder is still there when cleanupTestCase closes
    // the database.
    QTemporaryDir dir;
};

void TestContent::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip all the other tests, which spares a long
    // list of errors that come from the setup. The schema is put in place before the database is
    // opened, and the demo data goes in last.
    QVERIFY(dir.isValid());
    testutil::useShippedSchema();
    testutil::openDatabase(dir);
    QVERIFY(DB().isOpen());
    seedDemoData();
    // Compared right after seeding, so the run ends here when the setting isn't the expected one.
    // Later tests count on the demo data, down to an exact number in cardsChartsAndTodosRun.
    QCOMPARE(cfg(QStringLiteral("seed_v1")), QStringLiteral("1640"));
}

void TestContent::cleanupTestCase()
{
    testutil::closeDatabase();
}

void TestContent::schemaParsesWithItsApplication()
{
    QJsonParseError error;
    // Parses the raw text itself instead of asking SCHEMA(), because the parse error tells why a
    // broken schema was rejected.
    const QJsonDocument doc = QJsonDocument::fromJson(schemaText(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isObject());
    const QJsonObject app = doc.object().value(QStringLiteral("app")).toObject();
    QCOMPARE(app.value(QStringLiteral("id")).toString(), QStringLiteral("velmar"));
    QCOMPARE(app.value(QStringLiteral("name")).toString(), QStringLiteral("Morvanta"));
    QCOMPARE(app.value(QStringLiteral("version")).toString(), QStringLiteral("6.8.2"));
    QCOMPARE(app.value(QStringLiteral("theme")).toString(), QStringLiteral("#7C3AED"));
    QCOMPARE(app.value(QStringLiteral("edition")).toString(), QStringLiteral("专业版"));
    QCOMPARE(app.value(QStringLiteral("slogan")).toString(),
             QStringLiteral("包间房态 · 技师排班 · 钟数加钟 · 点钟提成 · 疗程卡"));
    // Two checks are needed, since toString() also gives an empty text for a missing member. The
    // number has to be present as a text and has to be empty.
    QVERIFY(app.value(QStringLiteral("tel")).isString());
    QVERIFY(app.value(QStringLiteral("tel")).toString().isEmpty());
    // The shop and the vendor need some text, but which one is left open, so changing the wording
    // doesn't break the test.
    QVERIFY(!app.value(QStringLiteral("shop")).toString().isEmpty());
    QVERIFY(!app.value(QStringLiteral("vendor")).toString().isEmpty());
    // Just the presence of the logo is required; its value may be empty.
    QVERIFY(app.contains(QStringLiteral("logo")));
    // The board refers to the rooms module by its id and to its fields by their keys. These are
    // written without the "f_" that the columns carry, so "room" stands for f_room and
    // "room_status" for f_room_status.
    const QJsonObject board = app.value(QStringLiteral("room_board")).toObject();
    QCOMPARE(board.value(QStringLiteral("mod")).toString(), QStringLiteral("rooms"));
    QCOMPARE(board.value(QStringLiteral("title")).toString(), QStringLiteral("包间房态 · 实时一览"));
    QCOMPARE(board.value(QStringLiteral("label")).toString(), QStringLiteral("包间/床位"));
    QCOMPARE(board.value(QStringLiteral("field")).toString(), QStringLiteral("room"));
    QCOMPARE(board.value(QStringLiteral("status")).toString(), QStringLiteral("room_status"));
    // The engine's own reading of the schema must give the same id as the text parsed here.
    QCOMPARE(APP_ID(), QStringLiteral("velmar"));
}

void TestContent::groupsInNavigationOrder()
{
    const QJsonArray groups = SCHEMA().value(QStringLiteral("groups")).toArray();
    const QStringList expected = {QStringLiteral("g1:客户与会员"),      QStringLiteral("g2:预约与服务"),
                                  QStringLiteral("g3:项目与库存"),      QStringLiteral("g4:收银与结算"),
                                  QStringLiteral("g5:运营与提醒"),      QStringLiteral("mkt:营销与会员运营"),
                                  QStringLiteral("chain:连锁与多门店"), QStringLiteral("stock:采购与库存"),
                                  QStringLiteral("hr:人事与绩效"),      QStringLiteral("base:基础资料与预约"),
                                  QStringLiteral("fin:财务与收支"),     QStringLiteral("sys:系统设置与审批")};
    // Id and name are joined with a colon, so a single comparison covers the ids, the names and
    // the order of the headings, and a failure shows which pair differs.
    QStringList actual;
    for (const QJsonValue &g : groups)
        actual << g.toObject().value(QStringLiteral("id")).toString() + QLatin1Char(':') +
                      g.toObject().value(QStringLiteral("name")).toString();
    QCOMPARE(actual, expected);
    // "g5" is an empty heading.
    for (const QJsonValue &m : modules())
        QVERIFY(m.toObject().value(QStringLiteral("group")).toString() != QStringLiteral("g5"));
}

void TestContent::moduleTable_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<QStringList>("actions");
    // The rows below come from kModules, so a module that exists in the schema alone would get no
    // row. Comparing the sizes first catches it, and it also keeps every position inside the
    // schema's array.
    QCOMPARE(modules().size(), static_cast<qsizetype>(std::size(kModules)));
    int position = 0;
    for (const ModuleCase &c : kModules) {
        const QString actions = str(c.actions);
        // The row carries its position so that a changed order in the schema fails even when the
        // modules themselves are the same. Splitting an empty text would give a list with one
        // empty entry, hence the separate case for modules without actions.
        QTest::newRow(c.id) << position++ << str(c.id) << str(c.name) << str(c.group) << c.fieldCount
                            << (actions.isEmpty() ? QStringList() : actions.split(QLatin1Char('|')));
    }
}

void TestContent::moduleTable()
{
    QFETCH(int, position);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(int, fieldCount);
    QFETCH(QStringList, actions);
    const QJsonObject module = modules().at(position).toObject();
    QCOMPARE(module.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(module.value(QStringLiteral("name")).toString(), name);
    QCOMPARE(module.value(QStringLiteral("group")).toString(), group);
    // The modules share one sort field, the record id; a module that needs another order has to
    // change this check too.
    QCOMPARE(module.value(QStringLiteral("order")).toString(), QStringLiteral("id"));
    QVERIFY(!module.value(QStringLiteral("desc")).toString().isEmpty());
    QCOMPARE(fields(module).size(), fieldCount);
    // The names are collected in the schema's order while each action is checked, and are compared
    // as a whole at the end, so a missing, extra or moved action fails.
    QStringList actual;
    for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
        const QJsonObject action = a.toObject();
        actual << action.value(QStringLiteral("n")).toString();
        // Commands of the program (handover, day close) and the month's pay may run without a selected record.
        if (!action.contains(QStringLiteral("run")) &&
            !action.value(QStringLiteral("op")).toString().contains(QStringLiteral("month")) &&
            action.value(QStringLiteral("op")) != QJsonValue(QStringLiteral("payroll_prepare")))
            QCOMPARE(action.value(QStringLiteral("need_sel")), QJsonValue(true));
        // An action has no desc of its own; the explanation of the money actions sits under info,
        // which parameterActionsAsGiven checks.
        QVERIFY(!action.contains(QStringLiteral("desc")));
    }
    QCOMPARE(actual, actions);
}

void TestContent::fieldsAreWellFormed()
{
    // The list is closed: a field with a type outside these eight fails, so a new type has to be
    // added here together with its first use.
    const QStringList types = {QStringLiteral("text"),     QStringLiteral("select"),  QStringLiteral("money"),
                               QStringLiteral("textarea"), QStringLiteral("date"),    QStringLiteral("num"),
                               QStringLiteral("time"),     QStringLiteral("datetime")};
    for (const QJsonValue &m : modules()) {
        const QJsonObject module = m.toObject();
        const QString id = module.value(QStringLiteral("id")).toString();
        // Collected field by field to find duplicates, and complete after the loop, when the list
        // and search members are checked against it.
        QStringList keys;
        for (const QJsonValue &f : fields(module)) {
            const QJsonObject field = f.toObject();
            const QString key = field.value(QStringLiteral("k")).toString();
            // A field's key names its column with "f_" in front, so two fields with one key would
            // share a column. The module and the key go into the message because this loop has no
            // data rows that would name the failing field.
            QVERIFY2(!keys.contains(key), qPrintable(id + QLatin1Char('.') + key));
            keys << key;
            QVERIFY2(types.contains(field.value(QStringLiteral("t")).toString()),
                     qPrintable(id + QLatin1Char('.') + key));
            // A flag is either left out or the number 1. The values true and 0 fail here, because
            // QJsonValue compares the type along with the value.
            for (const char *flag : {"req", "uniq", "hide", "sum"}) {
                const QJsonValue value = field.value(QLatin1String(flag));
                QVERIFY2(value.isUndefined() || value == QJsonValue(1), qPrintable(id + QLatin1Char('.') + key));
            }
            // A select field without choices would leave nothing to pick, so at least one is
            // required.
            if (field.value(QStringLiteral("t")).toString() == QStringLiteral("select"))
                QVERIFY2(!optValues(field).isEmpty(), qPrintable(id + QLatin1Char('.') + key));
            // Every unique field is an automatic code of the form XX{YYYYMMDD}{N4}.
            if (isFlag(field.value(QStringLiteral("uniq"))))
                QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{2}\\{YYYYMMDD\\}\\{N4\\}$"))
                             .match(field.value(QStringLiteral("auto")).toString())
                             .hasMatch(),
                         qPrintable(id + QLatin1Char('.') + key));
        }
        // Both members hold field keys. A mistyped key would name a column that the module's table
        // doesn't have, so each one is looked up among the module's own fields.
        for (const char *member : {"list", "search"}) {
            for (const QJsonValue &k : module.value(QLatin1String(member)).toArray())
                QVERIFY2(keys.contains(k.toString()), qPrintable(id + QLatin1Char(' ') + k.toString()));
        }
    }
}

void TestContent::updateActions_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("confirm");
    for (const ActionCase &c : kUpdateActions) {
        // An empty message in the table stands for the usual one: 确认到店 gives 确认到店操作已完成. The action
        // 解冻启用 has a text of its own, which is used as it is.
        const QString message = str(c.message).isEmpty() ? str(c.name) + QStringLiteral("操作已完成") : str(c.message);
        // The module is part of the row's name because action names repeat between modules: 审批通过
        // belongs to both reimburse and approval.
        QTest::newRow(qPrintable(str(c.module) + QLatin1Char('/') + str(c.name)))
            << str(c.module) << str(c.name) << str(c.column) << str(c.text) << message << str(c.confirm);
    }
}

void TestContent::updateActions()
{
    QFETCH(QString, module);
    QFETCH(QString, action);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, confirm);
    // actionByName gives an empty object for a name that isn't there, so this is checked before
    // anything is read from it.
    const QJsonObject a = actionByName(findModule(module), action);
    QVERIFY(!a.isEmpty());
    // The action must consist of exactly one statement, compared letter by letter. For 确认到店 it is
    // UPDATE m_appoint SET f_status='已到店', sys_utime=:now WHERE id=:id. The condition on the id
    // limits the change to the selected record, and sys_utime is the stamp that
    // actionRunsOnDemoRecord looks at.
    QCOMPARE(
        actionStatements(a),
        QStringList{QStringLiteral("UPDATE m_%1 SET %2='%3', sys_utime=:now WHERE id=:id").arg(module, column, text)});
    QCOMPARE(a.value(QStringLiteral("msg")).toString(), message);
    // A missing confirm also reads as an empty text, so an action without a question passes with
    // an empty entry in the table.
    QCOMPARE(a.value(QStringLiteral("confirm")).toString(), confirm);
    QVERIFY(a.value(QStringLiteral("params")).toArray().isEmpty());
}

// The shipped actions that run a command of the program instead of statements, as module/command.
static const QStringList kCommandActions{
    QStringLiteral("daily_settle/handover"),        QStringLiteral("daily_settle/handover_slip"),
    QStringLiteral("daily_settle/day_close"),       QStringLiteral("daily_settle/day_reopen"),
    QStringLiteral("customers/member_page"),        QStringLiteral("bookings/booking_arrive"),
    QStringLiteral("bookings/booking_noshow"),      QStringLiteral("bookings/booking_cancel"),
    QStringLiteral("bookings/booking_remind"),      QStringLiteral("orders/receipt"),
    QStringLiteral("fx_balance_log/top_up_receipt")};

void TestContent::parameterActionsAsGiven()
{
    // Counts the actions that carry statements or an engine operation; those that run a program
    // command are gathered in a list of their own and left out of both counts.
    int total = 0;
    int withParameters = 0;
    QStringList commands;
    for (const QJsonValue &m : modules()) {
        for (const QJsonValue &a : m.toObject().value(QStringLiteral("actions")).toArray()) {
            // Actions that run one of the program's commands have no statements of their own.
            if (a.toObject().contains(QStringLiteral("run"))) {
                // Added in the schema's order, since the whole list is compared with
                // kCommandActions: moving a command to another place in the schema fails as well.
                commands.append(m.toObject().value(QStringLiteral("id")).toString() + QLatin1Char('/') +
                                a.toObject().value(QStringLiteral("run")).toString());
                continue;
            }
            ++total;
            withParameters += a.toObject().value(QStringLiteral("params")).toArray().isEmpty() ? 0 : 1;
        }
    }
    QCOMPARE(commands, kCommandActions);
    // Of these 68 actions, 52 are the single column updates checked by updateActions, which leaves
    // 16. The updates take no parameters, so the 10 actions with parameters are all among those
    // 16. A new action changes at least one of the totals.
    QCOMPARE(total, 68);
    QCOMPARE(withParameters, 10);
    QCOMPARE(static_cast<int>(std::size(kUpdateActions)), 52);

    // The nine payment kinds and the times card.
    const QStringList payKinds = optValues(fields(findModule(QStringLiteral("orders"))).at(5).toObject());
    // The kinds are read from the order's field at index 5, so a field put in before it would make
    // this check read the wrong one. The list is used again below for the checkout.
    QCOMPARE(payKinds.size(), 10);
    QCOMPARE(payKinds.last(), QStringLiteral("次卡"));

    // The money actions: amounts start empty, every statement is guarded or ledgered (the behaviour is
    // tested case by case with the engine in test_money).
    const QJsonObject customers = findModule(QStringLiteral("customers"));
    const QJsonObject recharge = actionByName(customers, QStringLiteral("会员充值"));
    QCOMPARE(recharge.value(QStringLiteral("msg")).toString(), QStringLiteral("充值成功，余额与积分已同步更新"));
    const QJsonArray rechargeParams = recharge.value(QStringLiteral("params")).toArray();
    QCOMPARE(rechargeParams.size(), 2);
    // The whole parameter is compared, not single members. That way an added default amount would
    // fail too, and the cashier has to type the sum to be topped up.
    QCOMPARE(rechargeParams.at(0).toObject(), QJsonObject({{QStringLiteral("k"), QStringLiteral("amt")},
                                                           {QStringLiteral("n"), QStringLiteral("充值金额")},
                                                           {QStringLiteral("t"), QStringLiteral("money")},
                                                           {QStringLiteral("req"), true}}));
    const QJsonObject payParam = rechargeParams.at(1).toObject();
    QCOMPARE(payParam.value(QStringLiteral("k")).toString(), QStringLiteral("pay_type"));
    QCOMPARE(payParam.value(QStringLiteral("def")).toString(), QStringLiteral("微信"));
    // Nobody tops a card up from the card itself or on account.
    QVERIFY(!optValues(payParam).contains(QStringLiteral("会员卡余额")));
    QVERIFY(!optValues(payParam).contains(QStringLiteral("挂账")));

    const QJsonObject debit = actionByName(customers, QStringLiteral("余额扣款"));
    QCOMPARE(debit.value(QStringLiteral("msg")).toString(), QStringLiteral("扣款成功"));
    QCOMPARE(debit.value(QStringLiteral("params")).toArray().at(0).toObject().value(QStringLiteral("n")).toString(),
             QStringLiteral("扣款金额"));
    // The amount to take off has no default either, so it can't be confirmed with a figure that
    // nobody entered.
    QVERIFY(!debit.value(QStringLiteral("params")).toArray().at(0).toObject().contains(QStringLiteral("def")));

    const QJsonObject adjust = actionByName(customers, QStringLiteral("余额调整"));
    QCOMPARE(adjust.value(QStringLiteral("admin")), QJsonValue(true));
    // A top-up and a debit stay open to the cashier, while the adjustment above is kept for the
    // administrator.
    QVERIFY(!actionAdminOnly(recharge));
    QVERIFY(!actionAdminOnly(debit));

    const QJsonObject checkout = actionByName(findModule(QStringLiteral("orders")), QStringLiteral("收款结账"));
    QCOMPARE(checkout.value(QStringLiteral("msg")).toString(), QStringLiteral("结账成功，已自动登记收入流水"));
    // The checkout must offer the same kinds in the same order as the order's own field, otherwise
    // an order could be paid with a kind that its field doesn't know.
    QCOMPARE(optValues(checkout.value(QStringLiteral("params")).toArray().at(0).toObject()), payKinds);
    // The money actions run the engine's operations (their refusals are tested in test_money and test_billmoney).
    QCOMPARE(checkout.value(QStringLiteral("op")).toString(), QStringLiteral("bill_checkout"));
    // An action described by an operation has no statements or checks beside it, so there is one
    // place that decides what a checkout does.
    QVERIFY(!checkout.contains(QStringLiteral("sql")) && !checkout.contains(QStringLiteral("checks")));
    // A part payment asks for an empty amount and never takes a times card or credit; voiding and refunding
    // ask first and give the money back (tested case by case in test_money).
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    const QJsonObject part = actionByName(orders, QStringLiteral("部分收款"));
    const QJsonArray partParams = part.value(QStringLiteral("params")).toArray();
    QCOMPARE(partParams.size(), 2);
    // Without a default, the part amount has to be entered each time.
    QVERIFY(!partParams.at(0).toObject().contains(QStringLiteral("def")));
    QVERIFY(!optValues(partParams.at(1).toObject()).contains(QStringLiteral("次卡")));
    QVERIFY(!optValues(partParams.at(1).toObject()).contains(QStringLiteral("挂账")));
    const QJsonObject voiding = actionByName(orders, QStringLiteral("单据作废"));
    const QJsonObject refund = actionByName(orders, QStringLiteral("单据退款"));
    for (const QJsonObject &a : {voiding, refund}) {
        // The question must say that the money goes back, because both actions reverse what the
        // customer has paid.
        QVERIFY(a.value(QStringLiteral("confirm")).toString().contains(QStringLiteral("退回")));
        // Each asks why, and its question names the order and what it took.
        const QJsonArray params = a.value(QStringLiteral("params")).toArray();
        QCOMPARE(params.size(), 1);
        QCOMPARE(params.at(0).toObject().value(QStringLiteral("k")).toString(), QStringLiteral("reason"));
        QCOMPARE(params.at(0).toObject().value(QStringLiteral("n")).toString(), QStringLiteral("原因"));
        QVERIFY(isFlag(params.at(0).toObject().value(QStringLiteral("req"))));
        QVERIFY(a.value(QStringLiteral("confirm")).toString().contains(QStringLiteral("{单号}")));
        QVERIFY(a.value(QStringLiteral("confirm")).toString().contains(QStringLiteral("{已收金额}")));
    }
    for (const QJsonObject &a : {recharge, debit, adjust, checkout, part, voiding, refund})
        QVERIFY(!a.value(QStringLiteral("info")).toString().isEmpty());
    // The order's status and pay type are written by these actions only.
    for (const QJsonValue &f : fields(orders)) {
        const QString key = f.toObject().value(QStringLiteral("k")).toString();
        if (key == QStringLiteral("status") || key == QStringLiteral("pay_type"))
            QVERIFY2(isFlag(f.toObject().value(QStringLiteral("ro"))), qPrintable(key));
    }
}

// Every linked field names a module and fields that exist, fills fields of its own module, and every
// computed field reads fields of its own record.
void TestContent::linksAndCalcsAreWellFormed()
{
    // The totals at the end make a lost link or formula visible. Without them, a field that lost
    // its ref or calc would just be passed over by the loop.
    int links = 0;
    int calcs = 0;
    for (const QJsonValue &m : modules()) {
        const QJsonObject module = m.toObject();
        // All keys of the module are gathered in a pass of their own, since a link or a formula
        // may name a field that comes later in the list.
        QStringList keys;
        for (const QJsonValue &f : fields(module))
            keys << f.toObject().value(QStringLiteral("k")).toString();
        for (const QJsonValue &f : fields(module)) {
            const QJsonObject field = f.toObject();
            const QString where = module.value(QStringLiteral("id")).toString() + QLatin1Char('.') +
                                  field.value(QStringLiteral("k")).toString();
            if (field.contains(QStringLiteral("ref"))) {
                ++links;
                const LookupRef ref = lookupRef(field);
                QVERIFY2(ref.isValid(), qPrintable(where));
                const QJsonObject linked = field.value(QStringLiteral("ref")).toObject();
                // The sizes are compared with the raw schema, so an entry that lookupRef left out
                // while reading the link shows up as a difference.
                QCOMPARE(ref.search.size(), linked.value(QStringLiteral("search")).toArray().size());
                QCOMPARE(ref.fill.size(), linked.value(QStringLiteral("fill")).toObject().size());
                // The first of each pair is the field to be filled in this module, so it is looked
                // up among this module's keys and not among those of the linked one.
                for (const auto &pair : ref.fill)
                    QVERIFY2(keys.contains(pair.first), qPrintable(where + QLatin1Char(' ') + pair.first));
                // A failing query could look like one without matches. The catcher counts the SQL
                // errors during the lookup, which tells the two apart.
                testutil::WarningCatcher catcher;
                // An empty search text must offer at least one record, so every linked module
                // needs demo data.
                QVERIFY2(!lookupMatches(ref, QString()).isEmpty(), qPrintable(where));
                QCOMPARE(catcher.sqlErrors(), 0);
            }
            const QString calc = field.value(QStringLiteral("calc")).toString();
            if (!calc.isEmpty()) {
                ++calcs;
                for (const QString &input : calcInputs(calc))
                    QVERIFY2(keys.contains(input), qPrintable(where + QLatin1Char(' ') + input));
            }
        }
    }
    QCOMPARE(links, 17);
    QCOMPARE(calcs, 4);
}

void TestContent::reportList()
{
    const QJsonArray all = reports();
    // Checked before the loop because the loop indexes kReportNames with the schema's count; a
    // failed comparison ends the test and keeps the index inside the table.
    QCOMPARE(all.size(), static_cast<qsizetype>(std::size(kReportNames)));
    int ranged = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject report = all.at(i).toObject();
        QCOMPARE(report.value(QStringLiteral("n")).toString(), str(kReportNames[i]));
        QVERIFY(!report.value(QStringLiteral("note")).toString().isEmpty());
        const QString sql = report.value(QStringLiteral("sql")).toString();
        // A report has to start as a SELECT and hold no semicolon, which keeps it to a single
        // statement that reads data.
        QVERIFY(sql.startsWith(QStringLiteral("SELECT ")));
        QVERIFY(!sql.contains(QLatin1Char(';')));
        ranged += usesRange(sql) ? 1 : 0;
    }
    // Pins how many reports follow the chosen dates. A report that loses ":from" or ":to" would
    // still run and show rows, but for the wrong period.
    QCOMPARE(ranged, 23);
    QCOMPARE(all.at(0).toObject().value(QStringLiteral("sql")).toString(),
             QStringLiteral(
                 "SELECT f_no AS 单号, f_date AS 日期, f_member AS 客户, f_amount AS 金额, f_pay_type AS 支付方式, "
                 "f_status AS 状态, f_operator AS 经办人 FROM m_orders WHERE f_date>=:from AND f_date<=:to "
                 "ORDER BY f_date DESC, id DESC"));
    // Voided and refunded bills stay out of the daily takings, while the plain list above shows
    // them with their status. IFNULL matters here: NOT IN gives NULL for a NULL status, so a bill
    // without a status would drop out of the sum.
    QCOMPARE(all.at(1).toObject().value(QStringLiteral("sql")).toString(),
             QStringLiteral("SELECT f_date AS 日期, COUNT(*) AS 单数, ROUND(SUM(f_amount),2) AS 营业额 FROM m_orders "
                            "WHERE f_date>=:from AND f_date<=:to AND IFNULL(f_status,'') NOT IN ('已作废','已退款') "
                            "GROUP BY f_date ORDER BY f_date DESC"));
    // The first seven characters of the date are the month: 2024-02-29 counts for 2024-02. The
    // grouping uses the same expression as the shown column, and the text form sorts the months
    // correctly.
    QCOMPARE(all.at(2).toObject().value(QStringLiteral("sql")).toString(),
             QStringLiteral(
                 "SELECT substr(f_date,1,7) AS 月份, COUNT(*) AS 单数, ROUND(SUM(f_amount),2) AS 营业额 FROM "
                 "m_orders WHERE f_date>=:from AND f_date<=:to AND IFNULL(f_status,'') NOT IN ('已作废','已退款') "
                 "GROUP BY substr(f_date,1,7) ORDER BY 月份 DESC"));
    QCOMPARE(all.at(2).toObject().value(QStringLiteral("note")).toString(), QStringLiteral("按月统计经营走势"));
}

void TestContent::reportRunsOverHalfAYear_data()
{
    QTest::addColumn<int>("index");
    const QJsonArray all = reports();
    // Each report becomes a row with its own name, so a failing statement is reported on its own
    // and the others still run. The row carries the index, by which the test fetches the report
    // again.
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all.at(i).toObject().value(QStringLiteral("n")).toString())) << i;
}

void TestContent::reportRunsOverHalfAYear()
{
    QFETCH(int, index);
    const QJsonObject report = reports().at(index).toObject();
    const QDate today = QDate::currentDate();
    // Both ends count, so 179 days back to today makes 180 days. The range follows the machine's
    // date, and the demo data has to have rows in that time.
    const QString sql = reportStatement(report.value(QStringLiteral("sql")).toString(), today.addDays(-179), today);
    // Makes sure that the substitution took place before the statement is run.
    QVERIFY(!sql.contains(QStringLiteral(":from")));
    // Set up right before the query, so that its count belongs to this report's statement.
    testutil::WarningCatcher catcher;
    const QList<QJsonObject> rows = queryRows(sql);
    QCOMPARE(catcher.sqlErrors(), 0);
    // Takings per pay type come from the cash lines of orders; the demo's cash lines all name ledger numbers.
    const bool takings = report.value(QStringLiteral("n")).toString() == QStringLiteral("支付方式汇总");
    QVERIFY2(takings || !rows.isEmpty(), qPrintable(sql));
    // The page shows the columns in ascending order of their names; given captions must follow that order.
    const QJsonArray cols = report.value(QStringLiteral("cols")).toArray();
    if (!cols.isEmpty()) {
        // A row is a QJsonObject, which returns its keys sorted instead of in the order of the
        // SELECT. The captions in cols are therefore compared with the sorted names.
        const QStringList names = rows.first().keys();
        QStringList captions;
        for (const QJsonValue &c : cols)
            captions << c.toString();
        QCOMPARE(captions, names);
    }
    // A ranged report holds nothing outside its range.
    if (usesRange(report.value(QStringLiteral("sql")).toString())) {
        // No demo record is expected 400 to 500 days ahead, so a row here means that some part of
        // the statement ignores the range. A total without GROUP BY would fail too, because it
        // returns one row even when nothing matches.
        const QString future =
            reportStatement(report.value(QStringLiteral("sql")).toString(), today.addDays(400), today.addDays(500));
        QVERIFY(queryRows(future).isEmpty());
    }
}

void TestContent::cardsChartsAndTodosRun()
{
    const QJsonObject schema = SCHEMA();
    const QJsonArray cards = schema.value(QStringLiteral("cards")).toArray();
    const QJsonArray charts = schema.value(QStringLiteral("charts")).toArray();
    const QJsonArray todos = schema.value(QStringLiteral("todos")).toArray();
    QCOMPARE(cards.size(), 12);
    QCOMPARE(charts.size(), 3);
    QCOMPARE(todos.size(), 11);
    // The first or last entry of each list is pinned by position to show that the order is kept;
    // the statements of all entries are run below.
    QCOMPARE(cards.at(0).toObject().value(QStringLiteral("n")).toString(), QStringLiteral("今日营业额"));
    QCOMPARE(cards.at(11).toObject().value(QStringLiteral("color")).toString(), QStringLiteral("#A855F7"));
    QCOMPARE(charts.at(2).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("pie"));
    QCOMPARE(todos.at(10).toObject().value(QStringLiteral("n")).toString(), QStringLiteral("逾期应收催缴"));

    testutil::WarningCatcher catcher;
    for (const QJsonValue &c : cards) {
        const QJsonObject card = c.toObject();
        QVERIFY(card.contains(QStringLiteral("unit")));
        // The fallback "-" marks a query that gave no value. A card that counts 0 passes, while
        // one whose statement returns nothing fails with the card's name.
        const QString value = scalar(bindVars(card.value(QStringLiteral("sql")).toString()), QStringLiteral("-"));
        QVERIFY2(value != QStringLiteral("-"), qPrintable(card.value(QStringLiteral("n")).toString()));
    }
    for (const QJsonValue &c : charts) {
        // Every chart must have points to draw, apart from 支付方式占比, which may be empty on the demo
        // data.
        const QList<QJsonObject> points = queryRows(bindVars(c.toObject().value(QStringLiteral("sql")).toString()));
        QVERIFY(c.toObject().value(QStringLiteral("n")).toString() == QStringLiteral("支付方式占比") ||
                !points.isEmpty());
    }
    for (const QJsonValue &t : todos)
        countSql(bindVars(t.toObject().value(QStringLiteral("sql")).toString()));
    QCOMPARE(catcher.sqlErrors(), 0);
    // The demo data gives the home page something to count.
    QCOMPARE(countSql(bindVars(todos.at(2).toObject().value(QStringLiteral("sql")).toString())) > 0, true);
    // An exact figure from the demo data for the card at index 3. Changing the seeding or the
    // order of the cards changes what is compared here.
    QCOMPARE(countSql(bindVars(cards.at(3).toObject().value(QStringLiteral("sql")).toString())), 20);
}

void TestContent::actionRunsOnDemoRecord_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("action");
    // The rows come from the schema itself and not from the tables above, so a new action is run
    // without any change to this test.
    for (const QJsonValue &m : modules()) {
        const QString id = m.toObject().value(QStringLiteral("id")).toString();
        for (const QJsonValue &a : m.toObject().value(QStringLiteral("actions")).toArray()) {
            // Program commands are left out, as they have no statements or operation for
            // executeAction to run.
            if (a.toObject().contains(QStringLiteral("run")))
                continue;
            const QString name = a.toObject().value(QStringLiteral("n")).toString();
            QTest::newRow(qPrintable(id + QLatin1Char('/') + name)) << id << name;
        }
    }
}

void TestContent::actionRunsOnDemoRecord()
{
    QFETCH(QString, module);
    QFETCH(QString, action);
    const QJsonObject mod = findModule(module);
    const QJsonObject act = actionByName(mod, action);
    // The newest record stands for the module. A module with an action to run therefore needs at
    // least one demo record, or the check below fails.
    const int id = countSql(QStringLiteral("SELECT MAX(id) FROM %1").arg(tableName(mod)));
    QVERIFY(id > 0);
    // Stands in for the form: each parameter appears under its key with "p_" in front. Money gets
    // 100, anything else its default, or 核对 when it has none. For 会员充值 that makes p_amt "100" and
    // p_pay_type 微信.
    QJsonObject context{{QStringLiteral("id"), id}};
    for (const QJsonValue &p : act.value(QStringLiteral("params")).toArray()) {
        const QJsonObject param = p.toObject();
        context.insert(QStringLiteral("p_") + param.value(QStringLiteral("k")).toString(),
                       param.value(QStringLiteral("t")).toString() == QStringLiteral("money")
                           ? QStringLiteral("100")
                           : param.value(QStringLiteral("def")).toString(QStringLiteral("核对")));
    }
    // An action runs its statements or an engine operation named by `op`.
    QVERIFY(!actionStatements(act).isEmpty() || act.contains(QStringLiteral("op")));

    // Run for real through the engine, inside a transaction the test rolls back.
    testutil::WarningCatcher catcher;
    // Everything the action writes stays inside this transaction, so each row of the test finds
    // the same demo data, whichever actions ran before it.
    QVERIFY(DB().transaction());
    // The outcome decides which checks follow: a completed action must have stamped its record,
    // and a refused one must have a reason to refuse.
    const ActionOutcome result = executeAction(mod, act, id, context);
    if (result.ok()) {
        // Read before the rollback, which takes the stamp away again. The first ten characters are
        // the day, so the comparison doesn't depend on the time the action took.
        const QString stamped =
            scalar(QStringLiteral("SELECT sys_utime FROM %1 WHERE id=%2").arg(tableName(mod)).arg(id));
        QCOMPARE(stamped.left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        // Only a guard (a check, or the administrator's role) may say no to a demo record, never a statement.
        QCOMPARE(int(result.kind), int(ActionOutcome::Refused));
        QVERIFY(!act.value(QStringLiteral("checks")).toArray().isEmpty() || act.contains(QStringLiteral("op")) ||
                actionAdminOnly(act));
    }
    // Undoes the action whether it was completed or refused.
    QVERIFY(DB().rollback());
    // Applies to refusals as well: an SQL error can't pass as a guard that said no.
    QCOMPARE(catcher.sqlErrors(), 0);
}

QTEST_MAIN(TestContent)
#include "test_content.moc"
