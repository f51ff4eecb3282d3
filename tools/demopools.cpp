/*
 * Supplies the raw material for demo rows: lists of texts and spans of numbers, looked up by field
 * name. Both tables are built once, on first use, and only read afterwards. A key is either a bare
 * field name or "module.field". demoRange() tries the dotted key first and then the bare one,
 * while demoPool() looks up exactly the name it is given and follows one alias. Many lists are
 * paired by position, so the order and number of their entries matter as much as the words.
 */
#include "tools/demopools.h"

#include <QHash>

namespace {

// Pools whose texts follow a select field of the same module are as long as a multiple of that field's
// option count, so that row r's text matches row r's option.
QHash<QString, QString> buildPools()
{
    // Entries are separated by "|" alone. Adjacent literals are joined before the split, so a list
    // continued on the next source line needs the bar at the break, or two entries run together.
    // Inserting a key a second time replaces its first list without notice.
    QHash<QString, QString> p;
    // People.
    p.insert(QStringLiteral("customer"),
             QStringLiteral(
                 "张美玲|李子涵|王思琪|刘雨轩|陈静怡|杨梓萱|赵晨曦|黄嘉怡|周子墨|吴欣然|徐若曦|孙雅琪|胡一凡|朱晓琳|"
                 "高诗涵|林语嫣|何沐阳|郭佳慧|马晓彤|罗思远|梁心怡|宋雨萱|郑凯文|谢婉清|韩梦洁|唐雨菲|冯嘉禾|"
                 "于晓雯|董志远|萧若彤"));
    // Twenty names in a fixed order: staff.role gives the role for each position, so a name added,
    // moved or removed here needs the same change there.
    p.insert(QStringLiteral("staff"),
             QStringLiteral(
                 "王海峰|林晓燕|赵一鸣|陈思雨|吴子豪|刘佳琪|孙浩然|周文静|黄志强|郑雅婷|何俊杰|马丽娟|高建国|许梦瑶|"
                 "谢文博|罗欣怡|梁俊伟|唐秀兰|宋立明|韩冬梅"));
    // Each of these six also stands in the staff pool, at a position where staff.role gives a
    // front desk role. The second, for instance, is the fourth of the staff, a 前台收银.
    p.insert(QStringLiteral("operator"), QStringLiteral("林晓燕|陈思雨|周文静|刘佳琪|许梦瑶|罗欣怡"));
    // A subset of the staff pool as well. A name added here must have a technician's role at its
    // position in staff.role.
    p.insert(QStringLiteral("tech"),
             QStringLiteral("王海峰|赵一鸣|吴子豪|郑雅婷|孙浩然|马丽娟|黄志强|何俊杰|梁俊伟|宋立明"));
    // The first two are the two store managers of staff.role; the third is a cashier who also
    // appears among the operators.
    p.insert(QStringLiteral("lead"), QStringLiteral("高建国|唐秀兰|林晓燕"));
    // A value that starts with "@" names another pool, which demoPool() fetches at lookup. The
    // order of the inserts therefore does not matter, and a change to the customers reaches all
    // four names.
    for (const char *alias : {"member", "new_customer", "referrer", "customers.name"})
        p.insert(QLatin1String(alias), QStringLiteral("@customer"));
    // The loop variable is a plain char pointer, which QStringLiteral cannot take; QLatin1String
    // does for these ASCII keys.
    for (const char *alias :
         {"owner", "receiver", "applicant", "checker", "manager", "staff.name", "payroll.name", "schedule.name",
          "attendance.name", "performance.name", "training.name", "tech_sched.name", "tech_comm.name"})
        p.insert(QLatin1String(alias), QStringLiteral("@staff"));
    p.insert(QStringLiteral("fav_tech"), QStringLiteral("@tech"));
    p.insert(QStringLiteral("approver"), QStringLiteral("@lead"));
    p.insert(QStringLiteral("publisher"), QStringLiteral("@lead"));
    p.insert(QStringLiteral("contact"), QStringLiteral("吴经理|郑女士|钱先生|孙主管|冯经理|陈女士|蒋先生|沈经理"));
    // Serves the bare name only. The staff and technician schedule modules have role lists of
    // their own under dotted keys.
    p.insert(QStringLiteral("role"),
             QStringLiteral("店长|前台收银|高级技师|技师|SPA理疗师|采耳师|头疗师|足疗师|推拿师|保洁|仓管|前台接待"));
    // Row by row with the staff pool: whoever the board and the bills name as a technician has a technician's role,
    // so that the statement offers every one of them.
    p.insert(QStringLiteral("staff.role"),
             QStringLiteral("高级技师|前台收银|技师|前台收银|技师|前台接待|技师|前台收银|高级技师|技师|技师|高级技师|"
                            "店长|前台收银|仓管|前台接待|技师|店长|技师|保洁"));
    p.insert(QStringLiteral("tech_sched.role"),
             QStringLiteral("高级技师|技师|SPA理疗师|采耳师|头疗师|足疗师|推拿师|艾灸师"));

    // Organisation and partners.
    p.insert(
        QStringLiteral("dept.name"),
        QStringLiteral("前厅部|技师部|SPA理疗部|足疗部|采耳头疗组|财务部|人事行政部|仓储采购部|市场营销部|客户服务部|"
                       "保洁后勤组|培训部|店长办公室|会员运营组|品控部|信息组|夜班值班组|推拿组|艾灸组|收银组"));
    p.insert(QStringLiteral("paytype.name"),
             QStringLiteral(
                 "现金收款|微信收款码|支付宝收款码|银联POS机|会员储值账户|团购平台A|团购平台B|点评平台|对公银行账户|"
                 "备用金账户|数字人民币|云闪付|挂账账户|礼品卡账户|积分抵现|企业协议账户|员工内购账户|押金账户|"
                 "定金账户|其他收款"));
    // The first eight suppliers match the eight entries of supplier.category by position, such as
    // the third, a textile firm, and 纺织布草.
    p.insert(QStringLiteral("supplier.name"),
             QStringLiteral(
                 "澜溪日化用品有限公司|本草源艾灸制品厂|云舒纺织用品有限公司|清逸美容器材商行|禾木健康科技有限公司|"
                 "悦享洗护用品批发部|远山中药材经营部|晨光一次性用品有限公司|芳语香薰贸易有限公司|南枝布草洗涤服务部|"
                 "安和理疗设备有限公司|青禾茶饮供应站|舒源足浴药包厂|和畅办公用品商行|恒温热石器材行|"
                 "润泽护肤品经销部|匠心木作家具厂|明远消毒用品有限公司|望川印务有限公司|星桥网络科技有限公司"));
    // Aliased rather than copied, so that a supplier named in another module is one from the
    // supplier list.
    p.insert(QStringLiteral("supplier"), QStringLiteral("@supplier.name"));
    p.insert(QStringLiteral("supplier.category"),
             QStringLiteral("精油香薰|艾灸制品|纺织布草|美容器材|健康设备|洗护用品|中药材|一次性用品"));
    // Runs parallel to stores.name: the sixth address shares its place name with the sixth store,
    // and so on through all twenty.
    p.insert(
        QStringLiteral("addr"),
        QStringLiteral("澜溪路88号|江滨大道126号|城西街道文苑路9号|高新区创业路55号|湖畔北路18号|南湖路203号|"
                       "东城大街66号|北苑路12号|万象街道和平路39号|金沙东路77号|锦绣路150号|星河大道21号|翠苑二路8号|"
                       "蓝湾路31号|紫荆花园商铺6号|银泰街区B座3楼|书香路17号|花溪路99号|云栖小镇5幢|望江路46号"));
    p.insert(
        QStringLiteral("stores.name"),
        QStringLiteral("澜庭·总店|澜庭·滨江店|澜庭·城西店|澜庭·高新店|澜庭·湖畔店|澜庭·南湖店|澜庭·东城店|澜庭·北苑店|"
                       "澜庭·万象店|澜庭·金沙店|澜庭·锦绣店|澜庭·星河店|澜庭·翠苑店|澜庭·蓝湾店|澜庭·紫荆店|"
                       "澜庭·银泰店|澜庭·书香店|澜庭·花溪店|澜庭·云栖店|澜庭·望江店"));
    // The first five stores of stores.name, in the same order, so a record refers to a store that
    // the store list has.
    p.insert(QStringLiteral("store"), QStringLiteral("澜庭·总店|澜庭·滨江店|澜庭·城西店|澜庭·高新店|澜庭·湖畔店"));
    p.insert(QStringLiteral("out_store"), QStringLiteral("澜庭·总店|澜庭·滨江店|澜庭·城西店|澜庭·高新店|澜庭·湖畔店"));
    // The out_store list moved on by one place. Rows that take both lists at the same position
    // never transfer to the store they come from: the first goes from 总店 to 滨江店, the fifth from
    // 湖畔店 to 总店. Sorting either list would lose this.
    p.insert(QStringLiteral("in_store"), QStringLiteral("澜庭·滨江店|澜庭·城西店|澜庭·高新店|澜庭·湖畔店|澜庭·总店"));
    p.insert(QStringLiteral("stores.hours"), QStringLiteral("10:00-23:00|09:30-22:30|11:00-次日01:00|10:00-24:00"));
    // The fourth bare store's neighbour list is shorter on purpose of content only: these are
    // places for stock, not stores, though the last belongs to one.
    p.insert(QStringLiteral("warehouse"), QStringLiteral("总仓|前台库|SPA区库房|足疗区库房|滨江店仓"));
    p.insert(QStringLiteral("module"),
             QStringLiteral(
                 "服务收银单|采购申请与订单|会员/顾客档案|费用报销|员工档案|发票与开票管理|包间与技师预约|供应商对账"));

    // Services, rooms and goods.
    p.insert(
        QStringLiteral("service"),
        QStringLiteral("精致采耳|草本头疗|中式推拿|艾灸调理|精油SPA|足浴采耳套餐|可视采耳|头皮养护|肩颈推拿|督脉艾灸|"
                       "热石SPA|推拿艾灸套餐|耳烛护理|头疗舒压|全身经络推拿|暖宫艾灸|芳香背部SPA|头疗SPA双人套餐|"
                       "采耳头部按摩|生姜头疗"));
    // Grouped by kind: six VIP rooms, four SPA rooms, six foot care beds, two ear care places and
    // two head care beds. The room_type list repeats each kind exactly as often.
    p.insert(
        QStringLiteral("room"),
        QStringLiteral("VIP包间1|VIP包间2|VIP包间3|VIP包间4|VIP包间5|VIP包间6|SPA房1|SPA房2|SPA房3|SPA房4|足疗床位01|"
                       "足疗床位02|足疗床位03|足疗床位04|足疗床位05|足疗床位06|采耳位1|采耳位2|头疗床位1|头疗床位2"));
    p.insert(
        QStringLiteral("room_type"),
        QStringLiteral("VIP豪华包间|VIP豪华包间|VIP豪华包间|VIP豪华包间|VIP豪华包间|VIP豪华包间|SPA理疗房|SPA理疗房|"
                       "SPA理疗房|SPA理疗房|足疗床位|足疗床位|足疗床位|足疗床位|足疗床位|足疗床位|采耳位|采耳位|"
                       "头疗床位|头疗床位"));
    // The rooms and the price list themselves take the pools row by row.
    p.insert(QStringLiteral("rooms.room"), QStringLiteral("@room"));
    // Both room fields go through aliases to lists of twenty, so that a room and its type stay
    // together: position 7 is SPA房1 and SPA理疗房.
    p.insert(QStringLiteral("rooms.room_type"), QStringLiteral("@room_type"));
    // The kinds of treatment in that list recur every six entries: positions 3, 9 and 15 are
    // massages, 6, 12 and 18 are packages. An entry put in the middle shifts every kind after it.
    p.insert(QStringLiteral("services.service"), QStringLiteral("@service"));
    // In order of time and without overlap; each slot lasts 60 or 90 minutes.
    p.insert(QStringLiteral("slot"),
             QStringLiteral("10:00-11:00|11:00-12:00|13:30-14:30|14:30-16:00|16:00-17:00|18:30-19:30|19:30-21:00|"
                            "21:00-22:30"));
    // The leading list of four: category, spec and unit below describe the product at the same
    // position. The eighth is 足浴药包, a 药包, packed 30包/箱 and counted in 箱.
    p.insert(
        QStringLiteral("products.name"),
        QStringLiteral("薰衣草精油|玫瑰精油|陈年艾条|一次性床单|一次性毛巾|采耳工具套装|按摩膏|足浴药包|草本洗发水|"
                       "护发素|牛角刮痧板|真空拔罐器|姜汁足浴粉|一次性短裤|消毒湿巾|医用棉签|热石套装|头疗精华液|"
                       "舒缓身体乳|海盐浴盐"));
    // These aliases let stock records and barcodes name only goods that the product list has.
    p.insert(QStringLiteral("product"), QStringLiteral("@products.name"));
    p.insert(QStringLiteral("barcode.name"), QStringLiteral("@products.name"));
    p.insert(QStringLiteral("batch_expire.product"), QStringLiteral("@products.name"));
    // Repeated entries are needed here, since each of the twenty products must have its own place.
    p.insert(
        QStringLiteral("products.category"),
        QStringLiteral("精油|精油|艾灸|一次性用品|一次性用品|器具|按摩耗材|药包|洗护|洗护|器具|器具|药包|一次性用品|"
                       "消毒用品|消毒用品|器具|洗护|按摩耗材|洗护"));
    // The part after the slash agrees with products.unit at the same position, so change the two
    // together.
    p.insert(QStringLiteral("products.spec"),
             QStringLiteral("10ml/瓶|10ml/瓶|10支/盒|50张/包|20条/包|8件/套|500g/罐|30包/箱|1000ml/瓶|1000ml/瓶|"
                            "1片|24罐/套|500g/袋|50条/包|80片/包|200支/盒|12块/套|30ml/瓶|500ml/瓶|1kg/袋"));
    // Goes with the barcode.name alias: with both pointing at the product lists, name and spec
    // stay paired.
    p.insert(QStringLiteral("barcode.spec"), QStringLiteral("@products.spec"));
    p.insert(QStringLiteral("products.unit"),
             QStringLiteral("瓶|瓶|盒|包|包|套|罐|箱|瓶|瓶|片|套|袋|包|包|盒|套|瓶|瓶|袋"));
    p.insert(QStringLiteral("products.brand"), QStringLiteral("澜庭自营|芳语|本草源|云舒|悦颜"));
    // The general choice for units; modules that count something else have a dotted key below.
    p.insert(QStringLiteral("unit"), QStringLiteral("件|盒|瓶|包|套"));
    // A text without a bar splits into a list of one entry, so this field has the same value in
    // every row.
    p.insert(QStringLiteral("clock_log.unit"), QStringLiteral("钟"));
    p.insert(QStringLiteral("spa_card.unit"), QStringLiteral("次"));
    p.insert(QStringLiteral("shifts.unit"), QStringLiteral("份"));
    p.insert(QStringLiteral("expense.unit"), QStringLiteral("项|批|月|次"));
    // The bare member name is an alias for customers, but on an expense it holds what the money
    // was spent on, so this dotted key is needed.
    p.insert(QStringLiteral("expense.member"),
             QStringLiteral("物业管理处|水电燃气|布草洗涤|耗材采购|员工工资|营销推广|设备维修|网络宽带|办公用品|房租"));
    p.insert(QStringLiteral("fixed_asset.name"),
             QStringLiteral("电动按摩床|实木足浴沙发|足浴木桶|中药熏蒸仪|热石加热器|柜式空调|收银电脑|小票打印机|"
                            "采耳可视设备|头疗水循环床|艾灸养生仪|消毒柜|洗衣烘干机|热水器|监控主机|音响系统|"
                            "会员刷卡器|前台接待台|员工储物柜|净水机"));
    p.insert(QStringLiteral("fixed_asset.location"),
             QStringLiteral("VIP包间1|足疗区|SPA房2|前台|采耳区|头疗区|艾灸房|布草间"));
    p.insert(QStringLiteral("printer"), QStringLiteral("前台小票机|收银台A4打印机|标签打印机|财务室打印机"));

    // Marketing.
    p.insert(
        QStringLiteral("coupon.name"),
        QStringLiteral("满200减30券|全场8.8折券|50元代金券|免费采耳兑换券|新客推拿体验券|生日头疗券|团购足疗双人券|"
                       "满500减80券|SPA项目9折券|20元代金券|艾灸兑换券|头疗体验券|生日精油SPA券|团购采耳套餐券|"
                       "满300减50券|会员日8折券|100元代金券|足浴药包兑换券|SPA体验券|生日推拿券|团购头疗券"));
    // The list behind this alias has 21 entries, three rounds of the same seven kinds: money off,
    // discount, voucher, exchange, trial, birthday and group purchase. Positions 1, 8 and 15 are
    // all money off above a sum. Adding a single entry would break the rhythm; add a whole round
    // of seven.
    p.insert(QStringLiteral("coupon_name"), QStringLiteral("@coupon.name"));
    // Two rounds of ten kinds in the same order, so positions 3 and 13 are both group offers.
    p.insert(QStringLiteral("promo.name"),
             QStringLiteral("春季满减养生季|午间推拿限时秒杀|闺蜜SPA拼团|头疗砍价享半价|推荐好友得储值|每周三会员日|"
                            "新客首次体验价|充1000送200|直播间专属套餐|中秋团圆养生节|夏日满赠精油|夜场足疗秒杀|"
                            "三人成团采耳|艾灸砍价周|分享返现计划|会员积分翻倍日|新客体验39元|充2000送500|"
                            "直播福利采耳券|国庆出游放松季"));
    // One rule for each of the ten kinds, shared by both rounds of names: the third rule, for
    // groups of three, suits names 3 and 13.
    p.insert(QStringLiteral("promo.rule"),
             QStringLiteral("满300减50，满600送精油|指定时段推拿59元|3人成团每人立减40|邀请5位好友砍至半价|"
                            "好友消费返10%储值金|会员全场8.8折|新客首单立减30元|充1000元送200元|直播间下单享套餐价|"
                            "节日套餐加赠艾灸一次"));
    // Two rounds of six kinds: positions 1 and 7 are preferences, 2 and 8 concern spending, 6 and
    // 12 the usual time of visit.
    p.insert(QStringLiteral("member_tag.tag_name"),
             QStringLiteral("偏好精油SPA|高消费客户|团购引流|喜欢重力度|对精油过敏|周末常客|偏好足疗|储值大客户|"
                            "老客推荐|指定女技师|肩颈不适|夜场常客"));
    p.insert(QStringLiteral("source"), QStringLiteral("团购平台|点评平台|短视频|老客推荐|自然到店|小程序|公众号"));
    p.insert(QStringLiteral("customer_group.group_name"),
             QStringLiteral("高价值储值客户|90天未到店客户|消费频次下降客户|近30天新客|本月生日客户|月均到店3次以上|"
                            "年度消费TOP50|半年未到店客户|储值余额不足客户|团购新客|下月生日客户|套餐复购客户"));
    // Follows the first six group names by position: the second, customers away for 90 days, has
    // the rule of a last visit more than 90 days ago.
    p.insert(QStringLiteral("customer_group.rule"),
             QStringLiteral("累计消费≥5000元且储值≥1000元|最近到店超过90天|近两月消费次数减半|首次到店在30天内|"
                            "生日在本月|近3个月月均到店≥3次"));
    // Also in step with the first six groups; the second sends the coupon meant to bring them
    // back.
    p.insert(QStringLiteral("customer_group.action"),
             QStringLiteral(
                 "专属技师回访+生日礼|发送唤醒券|推送回归8折券|赠送体验项目|发送生日祝福与生日券|推送套餐续卡优惠"));
    p.insert(QStringLiteral("sms.title"),
             QStringLiteral("会员日活动通知|生日祝福|新品项目上线|储值优惠提醒|预约到店提醒|节日问候|沉睡客户唤醒|"
                            "积分到期提醒|满意度回访|套餐到期提醒|夜场优惠通知|门店升级公告"));
    // One text for each of the twelve titles above, in the same order: the fifth title reminds of
    // an appointment and so does the fifth text.
    p.insert(
        QStringLiteral("sms.content"),
        QStringLiteral(
            "本周三会员日全场8.8折，欢迎预约|祝您生日快乐，到店可领生日头疗券一张|热石SPA新品上线，首次体验价168元|"
            "充值1000元送200元，活动截至月底|您预约的项目将于明天开始，请准时到店|节日快乐，感谢您一直以来的支持|"
            "好久不见，送您一张20元代金券|您有积分即将到期，可兑换精美礼品|感谢到店体验，期待您的宝贵意见|"
            "您的疗程卡即将到期，请及时使用|夜场22点后足疗立减30元|门店环境升级完成，欢迎回来体验"));
    p.insert(QStringLiteral("sms.target"),
             QStringLiteral("全部会员|金卡及以上会员|本月生日会员|沉睡客户|新客户|预约客户"));
    p.insert(QStringLiteral("care.content"),
             QStringLiteral(
                 "送上生日祝福并赠送生日券|节日问候并提醒会员日活动|换季提醒注意肩颈保暖|储值余额不足，提醒续费优惠|"
                 "60天未到店，电话回访了解原因|回访上次服务满意度|推送居家足浴养生小知识"));
    p.insert(QStringLiteral("points_mall.gift"),
             QStringLiteral("定制香薰蜡烛|养生花茶礼盒|艾草足浴包|精油体验装|檀木头疗梳|暖宫贴|保温杯|毛巾浴巾套装|"
                            "采耳体验券|颈椎按摩枕"));
    // The gift and the name of an item in the points shop are the same text, so one list serves
    // both.
    p.insert(QStringLiteral("points_mall.name"), QStringLiteral("@points_mall.gift"));
    // 无 is an ordinary entry that says there is no reward, and is not the same as an empty text.
    p.insert(QStringLiteral("signin.reward"), QStringLiteral("无|额外10积分|5元代金券|采耳体验券|额外20积分"));
    p.insert(QStringLiteral("referral.reward"),
             QStringLiteral("满100减20券|推荐积分500|储值金50元|现金奖励30元|香薰礼盒一份"));
    // Name, condition and reward are three lists of twelve that make one rule per position: the
    // seventh, 充3000送800, needs a single top-up of 3000元 and gives 800元 of credit. The kinds also
    // repeat after six, so positions 1 and 7 are both top-up offers.
    p.insert(QStringLiteral("recharge_rule.name"),
             QStringLiteral("充1000送200|银卡升金卡|消费1元积1分|储值提成规则|金卡9折规则|钻石会员专属技师|"
                            "充3000送800|金卡升钻石卡|生日双倍积分|套餐销售提成|会员日8.8折|VIP免费茶饮"));
    p.insert(QStringLiteral("recharge_rule.condition"),
             QStringLiteral("单次充值满1000元|累计消费满5000元|每次消费结账|员工售出储值卡|金卡会员消费|钻石会员预约|"
                            "单次充值满3000元|累计消费满20000元|生日当月消费|员工售出疗程套餐|每周三到店|VIP会员到店"));
    p.insert(QStringLiteral("recharge_rule.reward"),
             QStringLiteral("赠送储值200元|升级为金卡会员|赠送等额积分|按充值额3%提成|项目享9折|可优先指定技师|"
                            "赠送储值800元|升级为钻石卡|积分按2倍累计|按售价5%提成|全场8.8折|免费养生茶饮一份"));
    p.insert(QStringLiteral("marketing_auto.name"),
             QStringLiteral("沉睡客户30天唤醒|生日前3天自动关怀|流失预警挽回|到店后15天复购提醒|会员等级到期提醒|"
                            "储值余额不足提醒|首次消费后回访"));
    // Describes who each of the seven automations above addresses, by position; the sixth warns of
    // a low balance and goes to members with less than 100元.
    p.insert(
        QStringLiteral("marketing_auto.target"),
        QStringLiteral("30天未到店会员|本月生日会员|消费间隔拉长客户|近期到店客户|等级30天内到期会员|余额低于100元会员|"
                       "首次到店客户"));
    p.insert(QStringLiteral("review.evaluate"),
             QStringLiteral("技师手法专业，肩颈放松很多|环境干净，包间很安静|采耳很细致，下次还来|前台接待热情周到|"
                            "精油味道很舒服|等候时间有点长|价格实惠，性价比高|头疗后睡眠明显改善|足浴水温刚好|"
                            "停车方便，服务到位"));
    p.insert(QStringLiteral("review.tag"), QStringLiteral("手法专业|环境好|服务热情|性价比高|需改进|回头客"));
    p.insert(QStringLiteral("hq_policy.name"),
             QStringLiteral("精油产品统一售价|头疗项目标准流程|金卡会员权益|会员日营销规则|技师点钟提成方案|小票模板|"
                            "店长权限方案"));
    // Spells out the seven policies above one for one, so the fifth, on commission, carries the
    // 12% rate.
    p.insert(QStringLiteral("hq_policy.content"),
             QStringLiteral("薰衣草精油统一零售价88元|头疗项目统一为60分钟标准流程|金卡会员全场9折并赠送生日券|"
                            "每周三会员日全场8.8折|点钟提成按项目实收的12%计提|统一小票抬头与二维码|"
                            "店长可审批500元以内退款"));
    // Five scopes for seven policies: any scope suits any policy, so this list is not paired by
    // position.
    p.insert(QStringLiteral("hq_policy.scope"), QStringLiteral("全部门店|直营门店|加盟门店|滨江片区门店|城西片区门店"));

    // Purchasing, finance and staff.
    p.insert(QStringLiteral("invoice.customer"),
             QStringLiteral("澜溪网络科技有限公司|个人|明远会计师事务所|禾丰贸易有限公司|个人|星桥网络科技有限公司|"
                            "云帆文化传媒有限公司|个人|南枝设计工作室|恒安建设工程有限公司"));
    // Odd positions hold firms that also stand in invoice.customer, even positions firms from
    // supplier.name. The even length keeps the two sides alternating when the list starts over.
    p.insert(QStringLiteral("receivable.customer"),
             QStringLiteral("云帆文化传媒有限公司|澜溪日化用品有限公司|恒安建设工程有限公司|本草源艾灸制品厂|"
                            "星桥网络科技有限公司|云舒纺织用品有限公司|明远会计师事务所|清逸美容器材商行|"
                            "禾丰贸易有限公司|远山中药材经营部"));
    p.insert(QStringLiteral("reimburse.item"),
             QStringLiteral("采购精油样品|门店水电费垫付|员工培训交通费|客户招待茶点|快递邮寄费|维修工具购置|"
                            "团建活动费用|宣传物料印刷|出差住宿费|办公用品采购"));
    p.insert(QStringLiteral("daily_settle.shift"), QStringLiteral("早班|中班|晚班"));
    p.insert(QStringLiteral("voucher.summary"),
             QStringLiteral("营业收款入账|支付本月房租|计提员工工资|采购耗材付款|会员储值收款|支付水电费|"
                            "确认团购收入|支付营销推广费|结转营业成本|银行手续费"));
    // The account for each summary above. 主营业务收入 stands at positions 1 and 7 because both takings
    // and group purchases are booked to it; removing the repeat would shift every account after
    // it.
    p.insert(QStringLiteral("voucher.subject"),
             QStringLiteral("主营业务收入|管理费用-房租|应付职工薪酬|库存商品|预收账款|管理费用-水电|主营业务收入|"
                            "销售费用|主营业务成本|财务费用"));
    // Eight services from the price list and two goods from products.name, all spelled as they are
    // there.
    p.insert(QStringLiteral("profit.item"),
             QStringLiteral("精油SPA|中式推拿|精致采耳|草本头疗|艾灸调理|足浴采耳套餐|薰衣草精油|按摩膏|热石SPA|"
                            "肩颈推拿"));
    p.insert(QStringLiteral("budget.subject"),
             QStringLiteral("房租|水电燃气|员工工资|耗材采购|营销推广|设备维护|布草洗涤|办公费用|培训费用|税费"));
    p.insert(
        QStringLiteral("commission_rule.name"),
        QStringLiteral("推拿项目提成|精油产品销售提成|储值卡销售提成|疗程套餐提成|SPA项目按毛利提成|采耳按次数提成|"
                       "月度业绩阶梯提成"));
    // Money coming in at odd positions and going out at even ones, which is why 营业收款 appears three
    // times. Ten entries keep the alternation intact on a second round.
    p.insert(QStringLiteral("cashflow.item"),
             QStringLiteral("营业收款|房租|会员充值|水电费|营业收款|耗材采购|团购核销|员工工资|营业收款|营销推广"));
    p.insert(QStringLiteral("performance.item"), QStringLiteral("@service"));
    p.insert(QStringLiteral("tech_comm.item"), QStringLiteral("@service"));
    // Two rounds of five kinds: induction or manners, skills, safety, certificates and yearly
    // checks. Positions 4 and 9 are both certificates.
    p.insert(QStringLiteral("training.title"),
             QStringLiteral("新员工入职培训|推拿手法进阶|消防安全培训|保健按摩师资格证|健康证年审|服务礼仪培训|"
                            "精油SPA技术提升|用电与设备安全|采耳技师认证|从业资格年审"));
    p.insert(QStringLiteral("approval.content"),
             QStringLiteral("采购一批精油与按摩膏|报销员工培训交通费|老顾客套餐折扣改价|顾客不满意申请退款|"
                            "收银单录入错误申请作废|家中有事请假两天|滨江店调拨一次性用品|续签门店租赁合同"));
    // Two rounds of six kinds, from photo and contract to report and other papers; positions 5 and
    // 11 are both reports and end in .xlsx.
    p.insert(QStringLiteral("attachment.name"),
             QStringLiteral("门店环境照片.jpg|租赁合同扫描件.pdf|营业执照副本.jpg|采购发票.pdf|月度经营报表.xlsx|"
                            "消防验收资料.pdf|技师服务照片.jpg|供应商合同扫描件.pdf|员工健康证.jpg|报销票据.pdf|"
                            "会员统计报表.xlsx|设备说明书.pdf"));
    p.insert(QStringLiteral("message.title"),
             QStringLiteral("今日待回访顾客|精油库存不足|顾客挂账待催缴|报销申请待审批|明日预约提醒|会员生日提醒|"
                            "系统备份完成"));
    // The body for each of the seven titles above, in the same order.
    p.insert(QStringLiteral("message.content"),
             QStringLiteral("今天有3位顾客需要电话回访|薰衣草精油库存低于下限，请及时补货|有一笔挂账消费已超过30天|"
                            "有一笔费用报销等待您审批|明天上午有4个预约，请安排技师|本周有2位会员过生日|"
                            "数据库已完成自动备份"));
    p.insert(QStringLiteral("print_tpl.name"),
             QStringLiteral("58mm收银小票|A4服务单据|月度营业报表|商品价签|会员储值协议|技师资格证书"));
    // The parts of a template are set apart with "、", because a "|" would start the next template.
    p.insert(
        QStringLiteral("print_tpl.content"),
        QStringLiteral("店名、单号、项目、金额、支付方式、二维码|单据抬头、明细表格、签字栏|报表标题、统计区间、汇总表|"
                       "商品名称、规格、售价、条码|协议条款、会员签名、门店盖章|证书编号、姓名、项目、有效期"));
    p.insert(QStringLiteral("recycle.reason"),
             QStringLiteral("录入错误|顾客取消消费|重复开单|金额填错|项目选错|测试单据"));
    // Six steps from no discount to an agreed price, in line with the six benefits below.
    p.insert(QStringLiteral("fx_vip_level.discount"), QStringLiteral("无折扣|9.5折|9折|8.5折|8折|协议价"));
    p.insert(QStringLiteral("fx_vip_level.benefit"),
             QStringLiteral("消费积分|生日赠送采耳一次|生日头疗+优先预约|专属技师+免费茶饮|专属包间+节日礼品|"
                            "月结挂账+专人对接"));
    p.insert(QStringLiteral("fx_course_card.card_name"),
             QStringLiteral("肩颈调理10次卡|艾灸调理疗程|头疗养护套餐|精油SPA季卡|足疗养生20次卡|采耳头疗组合卡|"
                            "经络疏通疗程|暖宫艾灸疗程|热石SPA套餐|推拿艾灸组合卡"));
    // What each card above covers, by position. Two services on one card are joined with "、" so
    // that they stay a single entry: the sixth card combines ear care and head care.
    p.insert(QStringLiteral("fx_course_card.project"),
             QStringLiteral("肩颈推拿|督脉艾灸、暖宫艾灸|草本头疗、头皮养护|精油SPA、芳香背部SPA|足浴、足底按摩|"
                            "精致采耳、草本头疗|全身经络推拿|暖宫艾灸|热石SPA|中式推拿、艾灸调理"));
    // The number of visits in a name runs from 5 to 30, the same limits as the total_times range.
    p.insert(QStringLiteral("fx_times_card.card_name"),
             QStringLiteral("采耳10次卡|头疗12次卡|足疗20次卡|推拿10次卡|艾灸8次卡|SPA6次卡|肩颈15次卡|"
                            "足浴30次卡|热石5次卡|亲子按摩10次卡"));
    // The service each card pays for, from the price list, row by row with the card names.
    p.insert(QStringLiteral("fx_times_card.service"),
             QStringLiteral("精致采耳|草本头疗|足浴采耳套餐|中式推拿|艾灸调理|精油SPA|肩颈推拿|足浴采耳套餐|热石SPA|"
                            "全身经络推拿"));
    p.insert(QStringLiteral("fx_member_freeze.reason"),
             QStringLiteral(
                 "会员卡遗失|长期出差暂停使用|出差归来申请解冻|旧卡磨损补办新卡|转给家人使用|疗程卡到期申请延期"));

    // Notices, memos and service records.
    p.insert(QStringLiteral("notice.title"),
             QStringLiteral("本月营业时间调整|关于技师排班的通知|明日设备检修提醒|会员日活动安排|春节营业安排|"
                            "新员工入职通知|消防演练提醒|周年店庆活动"));
    // In step with the eight titles above. The third notice is spread over two literals, which the
    // compiler joins into one entry, since there is no bar between them.
    p.insert(QStringLiteral("notice.content"),
             QStringLiteral("本月起营业时间调整为10:00-23:00|下周起技师实行轮休排班，请各组长确认|明日上午空调检修，"
                            "VIP包间暂停使用|本周三会员日，请前台提前准备赠品|春节期间正常营业，初一下午开门|"
                            "欢迎新同事加入技师部|本周五下午进行消防演练，请全员参加|周年店庆全场8折，储值加赠"));
    p.insert(QStringLiteral("notes.title"),
             QStringLiteral("核对本周耗材库存|联系空调维修|整理会员回访名单|准备月度培训|更新价目表|检查消防器材|"
                            "跟进团购平台对账|安排布草送洗|统计技师业绩|续订精油"));
    // Gives details for the ten titles above by position: the second asks for a repair and its
    // text says which room's air conditioner is failing.
    p.insert(QStringLiteral("notes.content"),
             QStringLiteral("周五前完成盘点并提交补货清单|3号包间空调制冷差，已报修|筛选60天未到店会员|"
                            "本月培训主题为肩颈推拿手法|新增热石SPA项目价格|灭火器检查有效期|核对上月团购核销金额|"
                            "周二、周五两次送洗|月底前统计点钟与加钟|薰衣草精油库存不足"));
    p.insert(QStringLiteral("complaint.content"),
             QStringLiteral("等候时间过长，预约未按时开始|建议增加夜间停车位|精油过敏，要求处理|技师更换未提前告知|"
                            "包间隔音不好|建议推出双人套餐|储值卡余额与记录不符|团购券核销被拒"));
    // Four stages from waiting to closed, in order of progress. The eight complaints above are two
    // rounds of that length.
    p.insert(QStringLiteral("complaint.handle"),
             QStringLiteral("待安排专人回访|已联系顾客，正在协调|已道歉并赠送采耳体验券|顾客表示满意，已关闭"));
    // The same field name means something else here, namely what became of the goods received, so
    // both modules use dotted keys and there is no bare one.
    p.insert(QStringLiteral("purchase_in.handle"), QStringLiteral("已上架入库|已联系供应商补发|已退回整改"));
    p.insert(QStringLiteral("shifts.handover"),
             QStringLiteral("备用金已清点，无差异|VIP包间2空调遥控需更换电池|精油库存剩余3瓶|有2位预约顾客改到晚班|"
                            "团购券核销已对账|布草已送洗|收银机小票纸已更换|夜班卫生已检查"));
    p.insert(QStringLiteral("opinion"),
             QStringLiteral("同意|同意，按流程执行|请补充票据后再提交|金额偏高，暂缓|同意，下月起执行"));
    return p;
}

// Holds the number spans under the same two forms of key as the pools, but without aliases.
QHash<QString, QString> buildRanges()
{
    QHash<QString, QString> r;
    // Each text gives a lower bound, an upper bound and a step, separated by commas. In every row
    // the span is a whole number of steps, as for duration: (120 - 30) / 15 = 6. The bare key is
    // the general case; a dotted key replaces it for one module, so qty goes up to 10 but
    // orders.qty only to 2. Fractions need a decimal point, since the comma separates the numbers.
    const char *const table[][2] = {
        {"price", "20,300,1"},
        {"barcode.price", "30,399,1"},
        {"shifts.price", "10,50,1"},
        {"expense.price", "50,2000,10"},
        {"clock_log.price", "58,128,1"},
        {"spa_card.price", "68,198,1"},
        {"consumable.price", "5,120,1"},
        {"purchase.price", "8,260,1"},
        {"purchase_in.price", "8,260,1"},
        {"purchase_return.price", "8,260,1"},
        {"qty", "1,10,1"},
        {"orders.qty", "1,2,1"},
        {"services.qty", "1,3,1"},
        {"appoint.qty", "1,2,1"},
        {"bookings.qty", "1,2,1"},
        {"purchase.qty", "5,60,5"},
        {"purchase_in.qty", "5,60,5"},
        {"purchase_return.qty", "2,20,1"},
        {"store_requisition.qty", "5,60,5"},
        {"stock_transfer.qty", "5,60,5"},
        {"stock_loss.qty", "1,12,1"},
        {"batch_expire.qty", "5,120,1"},
        {"stock_ledger.qty", "1,80,1"},
        {"clock_log.qty", "1,3,1"},
        {"spa_card.qty", "1,2,1"},
        {"consumable.qty", "1,30,1"},
        {"shifts.qty", "1,20,1"},
        {"expense.qty", "1,5,1"},
        {"points_mall.qty", "1,3,1"},
        {"amount", "100,3000,1"},
        {"cashflow.amount", "80,6000,0.5"},
        {"promo.amount", "2000,60000,100"},
        {"referral.amount", "10,100,5"},
        {"recharge_rule.amount", "500,10000,500"},
        {"online_order.amount", "39,699,1"},
        {"cross_shop.amount", "98,1280,1"},
        {"supplier_recon.amount", "1000,30000,10"},
        {"invoice.amount", "200,12000,1"},
        {"reimburse.amount", "30,2500,0.5"},
        {"receivable.amount", "500,20000,10"},
        {"performance.amount", "800,12000,1"},
        {"tech_comm.amount", "300,6000,1"},
        {"approval.amount", "0,8000,10"},
        {"recycle.amount", "58,998,1"},
        {"coupon_use.amount", "128,1280,1"},
        {"fx_receipt.amount", "100,5000,10"},
        {"fx_prepay.amount", "200,3000,50"},
        {"fx_balance_log.amount", "50,3000,10"},
        {"fx_course_card.amount", "980,6800,10"},
        {"stock_loss.amount", "10,600,0.5"},
        {"store_requisition.amount", "200,6000,10"},
        {"stock_transfer.amount", "200,6000,10"},
        {"balance", "0,3000,10"},
        {"customers.balance", "0,8000,10"},
        {"fx_balance_log.balance", "100,9000,10"},
        {"stock_ledger.balance", "10,300,1"},
        {"base", "3000,6000,100"},
        {"base_pay", "2800,6500,100"},
        {"book_qty", "10,150,1"},
        {"budget", "2000,30000,500"},
        {"capacity", "1,4,1"},
        {"cash", "500,2000,100"},
        {"daily_settle.cash", "300,5000,10"},
        {"commission", "500,6000,10"},
        {"continuous", "1,30,1"},
        {"copies", "1,3,1"},
        {"cost", "3,180,1"},
        {"sms.cost", "5,300,1"},
        {"fx_month_close.cost", "20000,60000,100"},
        {"count", "30,3000,10"},
        {"customer_group.count", "20,800,1"},
        {"debit", "100,20000,1"},
        {"deduct", "0,500,10"},
        {"duration", "30,120,15"},
        {"exchanged", "0,200,1"},
        {"expense", "5000,20000,100"},
        {"face", "10,200,5"},
        {"coupon_use.face", "10,100,5"},
        {"fixed", "5,50,1"},
        {"hours", "1,3,1"},
        {"income", "500,20000,10"},
        {"fx_month_close.income", "80000,200000,100"},
        {"issued", "100,2000,50"},
        {"joined", "20,500,1"},
        {"label_count", "10,200,10"},
        {"min_stock", "10,40,5"},
        {"orders", "15,120,1"},
        {"payable", "5000,30000,100"},
        {"points", "0,9000,10"},
        {"points_mall.points", "200,5000,100"},
        {"signin.points", "5,50,5"},
        {"points_rate", "1,3,0.5"},
        {"rate", "5,30,1"},
        {"commission_rule.rate", "3,40,1"},
        {"receivable", "2000,20000,100"},
        {"score", "3,5,1"},
        {"should", "1500,20000,0.5"},
        {"stock", "0,300,1"},
        {"sys_amount", "1000,20000,0.5"},
        {"target_amount", "50000,200000,1000"},
        {"threshold", "0,500,50"},
        {"total", "5,30,1"},
        {"total_times", "5,30,1"},
        {"value", "800,50000,100"},
    };
    // Of two rows with the same key the later one wins, wherever they stand in the table.
    for (const auto &row : table)
        r.insert(QLatin1String(row[0]), QLatin1String(row[1]));
    return r;
}

// Gives out the one shared table by const reference, so a lookup copies nothing and cannot change
// it.
const QHash<QString, QString> &pools()
{
    // Built at the first call; C++ guarantees that this happens once even if several threads
    // arrive together.
    static const QHash<QString, QString> p = buildPools();
    return p;
}

} // namespace

// Returns a fresh list at each call, which the caller may change freely. The name must match
// exactly: "staff.role" is not shortened to "role" here. An unknown name gives an empty list, so a
// caller must check before picking an entry.
QStringList demoPool(const QString &name)
{
    QString text = pools().value(name);
    // "@products.name" leads to the pool products.name. Only one step is followed: an alias that
    // pointed at another alias would come back as a single entry starting with "@". For the same
    // reason no real list may begin with that character.
    if (text.startsWith(QLatin1Char('@')))
        text = pools().value(text.mid(1));
    // Splitting an empty text would give a list with one empty entry, hence the separate case.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
}

// Finds the span for a field, with the module's own entry ahead of the general one. For orders,
// qty finds orders.qty with 1 to 2, while amount has no entry for that module and falls back to
// 100 to 3000.
NumberRange demoRange(const QString &module, const QString &key)
{
    // Kept for the whole run like the pools, so the table is not rebuilt for every field.
    static const QHash<QString, QString> ranges = buildRanges();
    // An empty module makes a key such as ".qty", which matches nothing, so the general entry is
    // used.
    QString text = ranges.value(module + QLatin1Char('.') + key);
    if (text.isEmpty())
        text = ranges.value(key);
    const QStringList parts = text.split(QLatin1Char(','));
    // An unknown field leaves an empty text, which splits into one part, so it ends here with a
    // default range. An entry without exactly three parts is treated the same way.
    if (parts.size() != 3)
        return NumberRange();
    return NumberRange{parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), true};
}
