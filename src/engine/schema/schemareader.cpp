/*
 * Turns the JSON configuration into typed definitions and keeps the parsed result for its callers.
 * loadSchema parses the text and replaces the shared SCHEMA() object only when no problem was
 * found; schemaDef reads that object into a cached SchemaDef and reads it again once the JSON
 * differs. The small readers do not fail on a missing or mistyped member but fall back to a
 * default, while readSchema collects duplicates, unknown types and dangling references as text.
 * Modules are read before their fields are checked, since a field may point to a module further
 * down. Definitions keep their source JSON, which moduleDefOf compares to decide whether a cached
 * one still fits.
 */
#include "engine/schema/schemareader.h"

#include "engine/base/globals.h"
#include "engine/base/sql.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QSet>

#include <list>
#include <memory>

namespace {

// A missing key reaches S as an undefined value together with `def`, so each reader names its own
// fallback at the call.
QString text(const QJsonObject &o, const char *key, const QString &def = QString())
{
    return S(o.value(QLatin1String(key)), def);
}

bool flag(const QJsonObject &o, const char *key)
{
    return isFlag(o.value(QLatin1String(key)));
}

QStringList texts(const QJsonValue &value)
{
    // A value that is no array gives an empty list, because toArray() then returns an empty array.
    QStringList list;
    for (const QJsonValue &entry : value.toArray())
        list.append(S(entry));
    return list;
}

// A select's choices: strings, or objects whose `v` is the text.
QStringList options(const QJsonValue &value)
{
    QStringList list;
    // An entry of another kind stays as an empty choice, so positions match the array: ["a", 5,
    // {"v": "b"}] gives "a", "", "b".
    for (const QJsonValue &opt : value.toArray()) {
        if (opt.isString())
            list.append(opt.toString());
        else if (opt.isObject())
            list.append(S(opt.toObject().value(QStringLiteral("v"))));
        else
            list.append(QString());
    }
    return list;
}

std::optional<RefDef> readRef(const QJsonValue &value)
{
    // No value means the field has no ref at all; a written {} gives a RefDef with an empty
    // module, which fieldProblems does not look up.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    RefDef ref;
    ref.module = text(o, "mod");
    ref.show = text(o, "show");
    ref.search = texts(o.value(QStringLiteral("search")));
    ref.cols = texts(o.value(QStringLiteral("cols")));
    // QJsonObject iterates in key order, so the pairs come sorted by key and not in the order they
    // were written.
    const QJsonObject fill = o.value(QStringLiteral("fill")).toObject();
    for (auto it = fill.begin(); it != fill.end(); ++it)
        ref.fill.append({it.key(), S(it.value())});
    ref.where = text(o, "where");
    ref.order = text(o, "order");
    return ref;
}

std::optional<SumByDef> readSumBy(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    return SumByDef{text(o, "field"), text(o, "plus"), text(o, "minus")};
}

ParamDef readParam(const QJsonObject &o)
{
    ParamDef p;
    p.key = text(o, "k");
    p.caption = text(o, "n", p.key);
    const QString type = text(o, "t");
    // "money" and "num" share one kind; a missing or unknown type becomes Text and is not reported
    // as a problem.
    p.kind = type == QStringLiteral("select")                                   ? ParamKind::Select
             : type == QStringLiteral("date")                                   ? ParamKind::Date
             : type == QStringLiteral("money") || type == QStringLiteral("num") ? ParamKind::Number
                                                                                : ParamKind::Text;
    p.opts = options(o.value(QStringLiteral("opts")));
    p.def = text(o, "def");
    p.req = flag(o, "req");
    return p;
}

PayParam readPay(const QJsonValue &value)
{
    // Without an object the struct is returned as constructed, so the button text below is set
    // only for a written "pay".
    PayParam pay;
    if (!value.isObject())
        return pay;
    const QJsonObject o = value.toObject();
    pay.by = text(o, "by");
    // A non-empty "by" rules out "param", and an empty param rules out "prefer": {"by": "x",
    // "param": "y", "prefer": "z"} keeps only "x". With neither "by" nor "param" written, param
    // becomes "pay_type".
    pay.param = pay.by.isEmpty() ? text(o, "param", QStringLiteral("pay_type")) : QString();
    pay.prefer = pay.param.isEmpty() ? QString() : text(o, "prefer");
    pay.amount = text(o, "amount");
    pay.over = text(o, "over");
    pay.button = text(o, "button", QStringLiteral("确认收款"));
    return pay;
}

// `msg` is the text of steps that bring none of their own. The last member of a step records
// whether it wrote one, which the text alone no longer shows once the fallback is filled in.
QList<RunStepDef> runSteps(const QJsonValue &value, const QString &msg = QString())
{
    QList<RunStepDef> steps;
    for (const QJsonValue &v : value.toArray()) {
        const QJsonObject o = v.toObject();
        steps.append({text(o, "k"), text(o, "sql"), text(o, "auto"), text(o, "msg", msg),
                      o.value(QStringLiteral("msg")).isString()});
    }
    return steps;
}

// The members added to modules for the money rules and the desk's flows.
void readModuleRules(const QJsonObject &o, ModuleDef *m)
{
    // Without a "money_lock" the object is empty, yet msg still gets its default text; the empty
    // sql and fields are what show that there is no lock.
    const QJsonObject lock = o.value(QStringLiteral("money_lock")).toObject();
    m->moneyLock = {texts(lock.value(QStringLiteral("fields"))), text(lock, "sql"),
                    text(lock, "msg", QStringLiteral("该记录已收款，相关金额字段不能再修改")),
                    texts(lock.value(QStringLiteral("admin")))};
    const QJsonObject held = o.value(QStringLiteral("delete_lock")).toObject();
    m->deleteLockSql = text(held, "sql");
    // The fallback text contains the module's name, so m->name must be set before this function
    // runs. A %1 in a written msg is not filled in here.
    m->deleteLockMsg = text(held, "msg", QStringLiteral("【%1】的这条记录已有关联的记录，不能删除。").arg(m->name));
    // Without an object the member keeps its initial value; it is assigned true or false only when
    // the rule is written.
    const QJsonValue appendOnly = o.value(QStringLiteral("append_only"));
    // Anything but "admin" lets nobody add by hand: a misspelt value errs on the side of the money.
    if (appendOnly.isObject())
        m->appendOnlyByAdmin = text(appendOnly.toObject(), "hand") == QStringLiteral("admin");
    const QJsonValue write = o.value(QStringLiteral("write"));
    // Any text names the whole module, for the same reason.
    if (write.isString() && !write.toString().isEmpty()) {
        m->write = HandWrite::Admin;
    } else if (write.isObject()) {
        // An object without an "admin" list still selects AdminFields, with no field listed.
        m->write = HandWrite::AdminFields;
        m->adminFields = texts(write.toObject().value(QStringLiteral("admin")));
    }
    m->noNegative = texts(o.value(QStringLiteral("no_negative")));
    for (const QJsonValue &v : o.value(QStringLiteral("need_one")).toArray()) {
        const QJsonObject rule = v.toObject();
        m->needOne.append(
            {texts(rule.value(QStringLiteral("fields"))), text(rule, "msg", QStringLiteral("请至少填写一项"))});
    }
    // Unlike "receipt" and "settle" below, this rule needs an object; any other value leaves it
    // unset.
    if (o.value(QStringLiteral("keep")).isObject()) {
        const QJsonObject keep = o.value(QStringLiteral("keep")).toObject();
        m->keep = KeepDef{texts(keep.value(QStringLiteral("by"))), texts(keep.value(QStringLiteral("sum")))};
    }
    for (const QJsonValue &v : o.value(QStringLiteral("opening_ledger")).toArray())
        m->openingLedger.append({text(v.toObject(), "field"), text(v.toObject(), "sql")});
    // The key's presence is enough: "receipt": true reads as an empty object, so all five names
    // take their defaults.
    if (o.contains(QStringLiteral("receipt"))) {
        const QJsonObject r = o.value(QStringLiteral("receipt")).toObject();
        m->receipt = ReceiptDef{
            text(r, "members", QStringLiteral("customers")), text(r, "times_cards", QStringLiteral("fx_times_card")),
            text(r, "templates", QStringLiteral("print_tpl")), text(r, "ledger", QStringLiteral("fx_balance_log")),
            text(r, "jobs", QStringLiteral("fx_print_job"))};
    }
    // Switched on by presence as well; {} gives "orders" and "cashflow".
    if (o.contains(QStringLiteral("settle"))) {
        const QJsonObject r = o.value(QStringLiteral("settle")).toObject();
        m->settle =
            SettleDef{text(r, "orders", QStringLiteral("orders")), text(r, "cashflow", QStringLiteral("cashflow"))};
    }
}

} // namespace

ActionDef readAction(const QJsonObject &o)
{
    ActionDef a;
    a.name = text(o, "n");
    // Records that a name was written as text, because an empty a.name could also mean a missing
    // one.
    a.named = o.value(QStringLiteral("n")).isString();
    const QJsonValue sql = o.value(QStringLiteral("sql"));
    // A single statement becomes a list of one, so both forms end up alike. An empty string adds
    // nothing, whereas blank entries of an array keep their place.
    if (sql.isArray())
        a.sql = texts(sql);
    else if (sql.isString() && !sql.toString().isEmpty())
        a.sql = QStringList{sql.toString()};
    for (const QJsonValue &p : o.value(QStringLiteral("params")).toArray())
        a.params.append(readParam(p.toObject()));
    a.msg = text(o, "msg", QStringLiteral("操作已完成"));
    a.msgWritten = o.value(QStringLiteral("msg")).isString();
    // Set unless written false or 0.
    const QJsonValue needSel = o.value(QStringLiteral("need_sel"));
    // Examples: false and 0 give false; a missing value, null or any text gives true.
    a.needSel = needSel.isBool() ? needSel.toBool() : needSel.isDouble() ? needSel.toDouble() != 0.0 : true;
    a.confirm = text(o, "confirm");
    a.desc = text(o, "desc", QStringLiteral("请填写操作信息"));
    a.run = text(o, "run");
    a.op = text(o, "op");
    a.info = text(o, "info");
    a.vars = runSteps(o.value(QStringLiteral("vars")));
    a.checks = runSteps(o.value(QStringLiteral("checks")), QStringLiteral("当前记录不满足执行条件"));
    // Uses a.msg as the fallback of its steps, so it has to come after a.msg has been read.
    a.msgs = runSteps(o.value(QStringLiteral("msgs")), a.msg);
    a.admin = flag(o, "admin");
    a.log = text(o, "log");
    a.pay = readPay(o.value(QStringLiteral("pay")));
    a.receipt = flag(o, "receipt");
    a.json = o;
    return a;
}

ReportDef readReport(const QJsonObject &o)
{
    ReportDef r;
    r.name = text(o, "n");
    r.named = o.value(QStringLiteral("n")).isString();
    r.sql = text(o, "sql");
    r.note = text(o, "note", QStringLiteral("数据来自本地数据库，可导出或打印"));
    r.cols = texts(o.value(QStringLiteral("cols")));
    // The picker stays unset unless an object is written; {} gives one with only its "all" caption
    // filled.
    if (o.value(QStringLiteral("pick")).isObject()) {
        const QJsonObject pick = o.value(QStringLiteral("pick")).toObject();
        r.pick = ReportPickDef{text(pick, "k"), text(pick, "n"), text(pick, "all", QStringLiteral("全部")),
                               text(pick, "sql")};
    }
    r.json = o;
    return r;
}

ModuleDef readModule(const QJsonObject &o)
{
    ModuleDef m;
    m.id = text(o, "id");
    m.name = text(o, "name");
    m.group = text(o, "group");
    m.desc = text(o, "desc", QStringLiteral("支持新增、修改、删除、查询、导出与打印"));
    // Every entry yields a FieldDef, even one that is no object, so index i here and in the raw
    // array mean the same field. fieldProblems relies on this.
    for (const QJsonValue &f : o.value(QStringLiteral("fields")).toArray())
        m.fields.append(readField(f.toObject()));
    m.list = texts(o.value(QStringLiteral("list")));
    m.search = texts(o.value(QStringLiteral("search")));
    m.order = text(o, "order", QStringLiteral("id"));
    m.where = text(o, "where");
    m.hint = text(o, "hint", QStringLiteral("带 * 为必填项，保存后可在列表中修改"));
    m.formNote = text(o, "formNote");
    m.named = o.value(QStringLiteral("name")).isString();
    m.dayLock = text(o, "day_lock");
    for (const QJsonValue &a : o.value(QStringLiteral("actions")).toArray())
        m.actions.append(readAction(a.toObject()));
    // Must follow the reading of the name, which goes into the default delete lock message.
    readModuleRules(o, &m);
    // The whole object is kept unchanged: moduleDefOf compares it with a caller's module, and
    // fieldProblems reads the types as written from it.
    m.json = o;
    return m;
}

namespace {

AppDef readApp(const QJsonObject &o)
{
    AppDef app;
    app.id = text(o, "id", QStringLiteral("app"));
    app.name = text(o, "name", QStringLiteral("门店管理系统"));
    // app.name has a default, so this flag is what tells a written name from the filled-in one.
    app.named = o.value(QStringLiteral("name")).isString();
    app.version = text(o, "version");
    app.theme = text(o, "theme", QStringLiteral("#1E6F5C"));
    app.edition = text(o, "edition", QStringLiteral("专业版"));
    app.vendor = text(o, "vendor", builtinVendor());
    app.slogan = text(o, "slogan", QStringLiteral("专业 · 高效 · 易用的门店管理平台"));
    app.shop = text(o, "shop", QStringLiteral("我的门店"));
    app.tel = text(o, "tel");
    return app;
}

void readHome(const QJsonObject &json, SchemaDef *schema)
{
    schema->app = readApp(json.value(QStringLiteral("app")).toObject());
    for (const QJsonValue &v : json.value(QStringLiteral("groups")).toArray())
        schema->groups.append({text(v.toObject(), "id"), text(v.toObject(), "name", QStringLiteral("分组"))});
    for (const QJsonValue &v : json.value(QStringLiteral("reports")).toArray())
        schema->reports.append(readReport(v.toObject()));
    for (const QJsonValue &v : json.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject o = v.toObject();
        // A missing colour stays without a value and is not replaced by a default, so users of the
        // card can tell the two apart.
        const QJsonValue color = o.value(QStringLiteral("color"));
        schema->cards.append({text(o, "n", QStringLiteral("指标")), text(o, "sql"),
                              color.isString() ? std::optional<QString>(color.toString()) : std::nullopt});
    }
    for (const QJsonValue &v : json.value(QStringLiteral("charts")).toArray()) {
        const QJsonObject o = v.toObject();
        schema->charts.append(
            {text(o, "n", QStringLiteral("趋势")), text(o, "type", QStringLiteral("bar")), text(o, "sql")});
    }
    for (const QJsonValue &v : json.value(QStringLiteral("todos")).toArray())
        schema->todos.append({text(v.toObject(), "n", QStringLiteral("待办")), text(v.toObject(), "sql")});
    // The board is nested in "app", not at the top level. Without one, an empty object is read and
    // the board gets its default names but an empty module.
    schema->roomBoard =
        readRoomBoard(json.value(QStringLiteral("app")).toObject().value(QStringLiteral("room_board")).toObject());
}

} // namespace

RoomBoardDef readRoomBoard(const QJsonObject &board)
{
    RoomBoardDef b;
    // Has no default, unlike title, label or field, so an empty module is what marks a board that
    // was not configured.
    b.module = text(board, "mod");
    b.title = text(board, "title", QStringLiteral("房态实时看板"));
    b.label = text(board, "label", QStringLiteral("包间"));
    b.field = text(board, "field", QStringLiteral("room"));
    b.status = text(board, "status", QStringLiteral("room_status"));
    b.clocks = text(board, "clocks");
    b.orders = text(board, "orders", QStringLiteral("orders"));
    b.techs = text(board, "techs", QStringLiteral("tech_sched"));
    b.commission = text(board, "commission", QStringLiteral("tech_comm"));
    b.rules = text(board, "rules", QStringLiteral("commission_rule"));
    b.json = board;
    return b;
}

namespace {

QString where(const ModuleDef &m, const QString &key = QString())
{
    // The id stands in for a missing name, so the message still points to a module.
    const QString name = m.name.isEmpty() ? m.id : m.name;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the name is not
    // replaced by the key.
    return key.isEmpty() ? QStringLiteral("模块【%1】").arg(name)
                         : QStringLiteral("模块【%1】字段【%2】").arg(name, key);
}

// Looks modules up through the schema's index, so it may run only after readSchema has entered all
// of them.
void fieldProblems(const SchemaDef &schema, const ModuleDef &m, QStringList *problems)
{
    QSet<QString> keys;
    // The types are checked in the raw JSON because readField has already turned an unknown one
    // into Text.
    const QJsonArray raw = m.json.value(QStringLiteral("fields")).toArray();
    for (int i = 0; i < m.fields.size(); ++i) {
        const FieldDef &f = m.fields.at(i);
        // A field without a key is reported by its place, counted from 1, and its other checks are
        // skipped since their messages name the key.
        if (f.key.isEmpty()) {
            problems->append(where(m) + QStringLiteral("：第 %1 个字段没有键（k）").arg(i + 1));
            continue;
        }
        if (keys.contains(f.key))
            problems->append(where(m, f.key) + QStringLiteral("：字段键重复"));
        keys.insert(f.key);
        const QJsonValue t = raw.at(i).toObject().value(QStringLiteral("t"));
        if (t.isString() && !fieldTypeNamed(t.toString()))
            problems->append(where(m, f.key) + QStringLiteral("：未知的字段类型“%1”").arg(t.toString()));
        if (f.ref && !f.ref->module.isEmpty() && !schema.module(f.ref->module))
            problems->append(where(m, f.key) + QStringLiteral("：ref 指向不存在的模块“%1”").arg(f.ref->module));
        if (f.isLink() && !schema.module(f.link))
            problems->append(where(m, f.key) + QStringLiteral("：link 指向不存在的模块“%1”").arg(f.link));
    }
}

// A schema together with the JSON it was read from, which schemaDef compares to see whether it is
// still current.
struct Cached
{
    QJsonObject json;
    SchemaDef schema;
};

} // namespace

FieldType fieldTypeOf(const QJsonObject &field)
{
    // A missing or unknown type name counts as Text, so reading goes on; fieldProblems reports the
    // unknown ones.
    return fieldTypeNamed(S(field.value(QStringLiteral("t")))).value_or(FieldType::Text);
}

FieldDef readField(const QJsonObject &o)
{
    FieldDef f;
    f.key = text(o, "k");
    const QJsonValue n = o.value(QStringLiteral("n"));
    // Only a caption that is not text falls back to the key; one written as "" stays empty.
    f.caption = n.isString() ? n.toString() : f.key;
    f.named = n.isString();
    f.type = fieldTypeOf(o);
    f.typeWritten = o.value(QStringLiteral("t")).isString();
    const double w = o.value(QStringLiteral("w")).toDouble();
    // A missing or non-numeric width reads as 0 and gives 120, as does 0.5; 80.9 is cut to 80, and
    // "200" written as text also gives 120.
    f.width = w >= 1 ? int(w) : 120;
    f.opts = options(o.value(QStringLiteral("opts")));
    f.req = flag(o, "req");
    f.uniq = flag(o, "uniq");
    f.hide = flag(o, "hide");
    f.sum = flag(o, "sum");
    f.filter2 = flag(o, "filter2");
    f.editable = flag(o, "editable");
    f.ro = flag(o, "ro");
    f.autoPattern = text(o, "auto");
    f.def = text(o, "def");
    f.index = text(o, "index");
    f.placeholder = text(o, "placeholder");
    f.hint = text(o, "hint");
    f.calc = text(o, "calc");
    f.link = text(o, "link");
    f.ref = readRef(o.value(QStringLiteral("ref")));
    f.sumBy = readSumBy(o.value(QStringLiteral("sum_by")));
    f.json = o;
    return f;
}

SchemaRead readSchema(const QJsonObject &json)
{
    SchemaRead read;
    SchemaDef &schema = read.schema;
    for (const QJsonValue &v : json.value(QStringLiteral("modules")).toArray()) {
        schema.modules.append(readModule(v.toObject()));
        // This reference is used only within the round, since the next append may move the list's
        // elements.
        const ModuleDef &m = schema.modules.constLast();
        // A module with a repeated id stays in the list, but the index keeps the first: ids a, b,
        // a leave "a" at place 0 and add one problem. The index holds positions, so the list must
        // not be reordered afterwards.
        if (schema.moduleIndex.contains(m.id))
            read.problems.append(where(m) + QStringLiteral("：模块标识“%1”重复").arg(m.id));
        else
            schema.moduleIndex.insert(m.id, int(schema.modules.size() - 1));
    }
    readHome(json, &schema);
    // A second pass, because the first module may link to the last one, which is not indexed until
    // the loop above ends.
    for (const ModuleDef &m : std::as_const(schema.modules))
        fieldProblems(schema, m, &read.problems);
    return read;
}

// Returns an empty text on success, else the message to show. All problems are joined, one per
// line, so a broken configuration can be corrected in one go.
QString loadSchema(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    QString reason;
    if (error.error != QJsonParseError::NoError)
        reason = error.errorString();
    else if (!doc.isObject())
        reason = QStringLiteral("顶层不是对象");
    else
        reason = readSchema(doc.object()).problems.join(QLatin1Char('\n'));
    if (!reason.isEmpty())
        return QStringLiteral("软件配置解析失败：\n") + reason;
    // Reached only without a problem, so a failed load leaves the schema in use as it was. The
    // next schemaDef call notices the change by comparison.
    SCHEMA() = doc.object();
    return QString();
}

// The returned reference outlives the lock but not every later change. With schemas 1, 2 and 3
// read in turn, 1 is still held as `previous` while 2 is current and is released when 3 arrives,
// so callers should not store the reference for long.
const SchemaDef &schemaDef()
{
    static QMutex mutex;
    static std::shared_ptr<const Cached> current;
    // Kept one change longer, for a caller still holding a definition of the schema before it.
    static std::shared_ptr<const Cached> previous;
    QMutexLocker lock(&mutex);
    const QJsonObject &json = SCHEMA();
    // Compares by content, so replacing SCHEMA() with equal JSON keeps the cached definitions and
    // the references to them.
    if (!current || !(current->json == json)) {
        previous = current;
        current = std::make_shared<const Cached>(Cached{json, readSchema(json).schema});
    }
    return current->schema;
}

// The result is a reference into one of two caches: the schema's, with the lifetime described at
// schemaDef, or this thread's list of separately read modules.
const ModuleDef &moduleDefOf(const QJsonObject &module)
{
    const ModuleDef *own = schemaDef().module(S(module.value(QStringLiteral("id"))));
    // A matching id is not enough: a caller may pass a changed copy of a schema module, and its
    // differing rules must not be answered from the original.
    if (own && own->json == module)
        return *own;
    // A module the schema does not hold as it is (made by a caller): read on its own, kept for a while.
    thread_local std::list<ModuleDef> made;
    // The list belongs to one thread, so it needs no lock. A hit does not move its entry, so
    // entries leave in the order they were made, whether used or not.
    for (const ModuleDef &m : made) {
        if (m.json == module)
            return m;
    }
    made.push_front(readModule(module));
    // The 33rd entry pushes out the oldest. A std::list leaves its other elements in place, so a
    // returned reference stays valid until 32 further modules have been read on the same thread.
    if (made.size() > 32)
        made.pop_back();
    return made.front();
}
