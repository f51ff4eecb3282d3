#include "engine/schema/records.h"

#include "engine/schema/modules.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/base/valuetext.h"
#include "engine/schema/calc.h"
#include "engine/schema/daylock.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <optional>

static QString fieldKey(const QJsonObject &field)
{
    return S(field.value(QStringLiteral("k")));
}

static bool isLoginDefault(const QString &def)
{
    return def == QStringLiteral(":user") || def == QStringLiteral(":today") || def == QStringLiteral(":now");
}

QString fieldDefault(const QJsonObject &field)
{
    const QString def = S(field.value(QStringLiteral("def")));
    if (def == QStringLiteral(":user"))
        return currentUserName();
    if (def == QStringLiteral(":today"))
        return dayStr();
    if (def == QStringLiteral(":now"))
        return nowStr();
    return def;
}

QString recVal(const QJsonObject &row, const QJsonObject &field)
{
    const QJsonValue value = row.value(QStringLiteral("f_") + fieldKey(field));
    if (value.isUndefined() || value.isNull()) {
        // Who is logged in now says nothing about a stored record.
        const QString def = S(field.value(QStringLiteral("def")));
        return isLoginDefault(def) ? QString() : def;
    }
    if (value.isDouble()) {
        const double x = value.toDouble();
        const FieldType type = fieldTypeOf(field);
        if (type == FieldType::Money)
            return QString::number(x, 'f', 2);
        if (type == FieldType::Bool)
            return x != 0.0 ? QStringLiteral("是") : QStringLiteral("否");
        if (std::isfinite(x) && std::fabs(x) < 9.2e18) {
            const auto whole = static_cast<qint64>(x);
            if (std::fabs(x - static_cast<double>(whole)) < 1e-9)
                return QString::number(whole);
        }
        return QString::number(x, 'f', 2);
    }
    return value.isString() ? value.toString() : QString();
}

QJsonObject loadRecord(const QJsonObject &module, int id)
{
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE id=%2").arg(tableName(module), QString::number(id)));
    return rows.isEmpty() ? QJsonObject() : rows.first();
}

static QVariant boundValue(const QJsonObject &field, const QString &text)
{
    const StoredAs stored = fieldTypeRule(fieldTypeOf(field)).stored;
    if (stored == StoredAs::Number)
        return toNum(text);
    if (stored == StoredAs::Flag)
        return (text == QStringLiteral("是") || text == QStringLiteral("1") || text == QStringLiteral("true")) ? 1 : 0;
    // An empty text is stored as '' rather than NULL.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Whether the form's text for a field is what it showed for the stored record (a money value as "88.00", an
// empty number as its default).
static bool sameValue(const QJsonObject &field, const QJsonObject &stored, const QString &text)
{
    const QString before = recVal(stored, field);
    if (fieldTypeRule(fieldTypeOf(field)).stored == StoredAs::Number)
        return std::fabs(toNum(before) - toNum(text)) < 0.005;
    return before == text;
}

QStringList pickedLinkKeys(const QJsonObject &module)
{
    QStringList links;
    for (const QJsonValue &value : fields(module)) {
        if (isLinkField(value.toObject()))
            links.append(fieldKey(value.toObject()));
    }
    QStringList picked;
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject fill =
            value.toObject().value(QStringLiteral("ref")).toObject().value(QStringLiteral("fill")).toObject();
        for (auto it = fill.begin(); it != fill.end(); ++it) {
            if (links.contains(it.key()) && S(it.value()) == QStringLiteral("id") && !picked.contains(it.key()))
                picked.append(it.key());
        }
    }
    return picked;
}

// A flow's own fields are not the form's to change; a link that the form's picker fills is.
static bool savedOnUpdate(const QJsonObject &module, const QJsonObject &field)
{
    if (isLinkField(field))
        return pickedLinkKeys(module).contains(fieldKey(field));
    return readField(field).formWritable();
}

// A new record's read-only computed field starts from the record's own values (a times card's 剩余次数 from
// its 总次数), since nobody may type it.
static QString computedOnInsert(const QJsonObject &field, const QJsonObject &record, const QString &text)
{
    const QString expression = S(field.value(QStringLiteral("calc")));
    if (expression.isEmpty() || !isFlag(field.value(QStringLiteral("ro"))))
        return text;
    double result = 0;
    const auto value = [&record](const QString &key, double *x) {
        const QString input = S(record.value(key)).trimmed();
        *x = input.isEmpty() ? 0 : toNum(input);
        return input.isEmpty() || isNumberText(input);
    };
    if (!evalCalc(expression, value, &result))
        return text;
    return fieldTypeOf(field) == FieldType::Money ? QString::number(result, 'f', 2) : numText(result);
}

static QStringList keyList(const QJsonValue &value)
{
    QStringList keys;
    for (const QJsonValue &key : value.toArray())
        keys.append(S(key));
    return keys;
}

// The fields a money lock holds for the account at the desk: an administrator may still change its "admin" ones.
static QStringList lockedKeys(const QJsonObject &lock)
{
    QStringList keys = keyList(lock.value(QStringLiteral("fields")));
    const QStringList byAdmin = keyList(lock.value(QStringLiteral("admin")));
    if (!byAdmin.isEmpty() && isEnabledAdminNow()) {
        for (const QString &key : byAdmin)
            keys.removeAll(key);
    }
    return keys;
}

QString moneyLockRefusal(const QJsonObject &module, const QJsonObject &record, int id)
{
    const QJsonObject lock = module.value(QStringLiteral("money_lock")).toObject();
    const QString sql = S(lock.value(QStringLiteral("sql")));
    if (id <= 0 || sql.isEmpty())
        return QString();
    const QJsonObject stored = loadRecord(module, id);
    if (stored.isEmpty())
        return QString();
    const QStringList keys = lockedKeys(lock);
    bool changed = false;
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        const QString key = fieldKey(field);
        if (keys.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            changed = true;
    }
    if (!changed || countSql(bindVars(sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QString();
    return S(lock.value(QStringLiteral("msg")), QStringLiteral("该记录已收款，相关金额字段不能再修改"));
}

QStringList moneyLockedFields(const QJsonObject &module, int id)
{
    const QJsonObject lock = module.value(QStringLiteral("money_lock")).toObject();
    const QString sql = S(lock.value(QStringLiteral("sql")));
    if (id <= 0 || sql.isEmpty() || countSql(bindVars(sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QStringList();
    return lockedKeys(lock);
}

// What an administrator changed of the fields a money lock holds for everyone else ("有效期至：a → b"), for the
// log: such a change is no longer the form's ordinary edit.
static QString heldChangeNote(const QJsonObject &module, const QJsonObject &record, int id)
{
    const QJsonObject lock = module.value(QStringLiteral("money_lock")).toObject();
    const QStringList byAdmin = keyList(lock.value(QStringLiteral("admin")));
    const QString sql = S(lock.value(QStringLiteral("sql")));
    if (id <= 0 || byAdmin.isEmpty() || sql.isEmpty())
        return QString();
    const QJsonObject stored = loadRecord(module, id);
    QStringList changes;
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        const QString key = fieldKey(field);
        if (byAdmin.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            changes.append(
                QStringLiteral("%1：%2 → %3")
                    .arg(S(field.value(QStringLiteral("n")), key), recVal(stored, field), S(record.value(key))));
    }
    if (changes.isEmpty() || countSql(bindVars(sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QString();
    return changes.join(QStringLiteral("；"));
}

bool hasOpeningLedger(const QJsonObject &module)
{
    return !module.value(QStringLiteral("opening_ledger")).toArray().isEmpty();
}

bool refusesNegative(const QJsonObject &module, const QString &key)
{
    for (const QJsonValue &value : module.value(QStringLiteral("no_negative")).toArray()) {
        if (S(value) == key)
            return true;
    }
    return false;
}

QString negativeRefusal(const QJsonObject &field)
{
    return QStringLiteral("【%1】不能为负数").arg(S(field.value(QStringLiteral("n")), fieldKey(field)));
}

qsizetype loneSurrogateAt(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c & 0xF800) != 0xD800)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

// The first number of record that goes below 0 where its module takes none (for an update: only a changed one).
static QString negativeValueRefusal(const QJsonObject &module, const QJsonObject &record, int id)
{
    QJsonObject stored;
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        const QString key = fieldKey(field);
        if ((id > 0 && !savedOnUpdate(module, field)) || !refusesNegative(module, key) ||
            toNum(S(record.value(key))) >= 0)
            continue;
        if (id > 0 && stored.isEmpty())
            stored = loadRecord(module, id);
        if (id <= 0 || !sameValue(field, stored, S(record.value(key))))
            return negativeRefusal(field);
    }
    return QString();
}

QString needOneRefusal(const QJsonObject &module, const QJsonObject &record)
{
    for (const QJsonValue &value : module.value(QStringLiteral("need_one")).toArray()) {
        const QJsonObject rule = value.toObject();
        bool given = false;
        for (const QJsonValue &key : rule.value(QStringLiteral("fields")).toArray())
            given = given || !S(record.value(S(key))).trimmed().isEmpty();
        if (!given)
            return S(rule.value(QStringLiteral("msg")), QStringLiteral("请至少填写一项"));
    }
    return QString();
}

// The opening statements a new record needs: one for each ledgered field holding a non-zero amount.
static QStringList openingStatements(const QJsonObject &module, const QJsonObject &record)
{
    QStringList statements;
    for (const QJsonValue &value : module.value(QStringLiteral("opening_ledger")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (std::fabs(toNum(S(record.value(S(entry.value(QStringLiteral("field"))))))) >= 0.005)
            statements.append(S(entry.value(QStringLiteral("sql"))));
    }
    return statements;
}

static QString openingRefusal()
{
    return QStringLiteral("仅管理员可录入期初余额");
}

QString appendOnlyRefusal(const QJsonObject &module, int id)
{
    const QJsonValue member = module.value(QStringLiteral("append_only"));
    if (!member.isObject())
        return QString();
    const QString name = S(module.value(QStringLiteral("name")));
    // Anything but "admin" lets nobody add by hand: a misspelt value errs on the side of the money.
    const bool byAdmin = S(member.toObject().value(QStringLiteral("hand"))) == QStringLiteral("admin");
    if (id > 0) {
        return QStringLiteral(
                   "【%1】的记录只能追加，不能修改或删除。如需更正，请办理冲正：单据作废、单据退款、余额调整等"
                   "操作会追加一笔相反的记录%2。")
            .arg(name, byAdmin ? QStringLiteral("；管理员手工录入的记录，可再录入一笔相反的记录冲正") : QString());
    }
    if (!byAdmin)
        return QStringLiteral("【%1】由收款、充值、扣款等操作自动记账，不能手工录入或导入。").arg(name);
    return isEnabledAdminNow() ? QString() : QStringLiteral("仅管理员可手工录入或导入【%1】。").arg(name);
}

QString handWriteRefusal(const QJsonObject &module, int id)
{
    const QJsonValue member = module.value(QStringLiteral("write"));
    // Any text names the whole module: a misspelt value errs on the side of the money.
    const bool whole = member.isString() && !member.toString().isEmpty();
    if (!(whole || member.isObject()) || (id > 0 && !whole) || isEnabledAdminNow())
        return QString();
    const QString name = S(module.value(QStringLiteral("name")));
    if (whole)
        return QStringLiteral("【%1】仅管理员可新增、修改、删除或导入，其他角色只能查看。").arg(name);
    return QStringLiteral("【%1】的记录由系统生成，仅管理员可手工新增或导入。").arg(name);
}

QStringList adminWrittenFields(const QJsonObject &module)
{
    const QJsonValue member = module.value(QStringLiteral("write"));
    const bool whole = member.isString() && !member.toString().isEmpty();
    if (!(whole || member.isObject()) || isEnabledAdminNow())
        return QStringList();
    if (!whole)
        return keyList(member.toObject().value(QStringLiteral("admin")));
    QStringList keys;
    for (const QJsonValue &value : fields(module))
        keys.append(fieldKey(value.toObject()));
    return keys;
}

// The first field an account that is no administrator changed although only one may: "【结算状态】仅管理员可修改".
static QString adminFieldRefusal(const QJsonObject &module, const QJsonObject &record, int id)
{
    if (id <= 0)
        return QString();
    const QStringList keys = adminWrittenFields(module);
    if (keys.isEmpty())
        return QString();
    const QJsonObject stored = loadRecord(module, id);
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        const QString key = fieldKey(field);
        if (keys.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            return QStringLiteral("【%1】仅管理员可修改").arg(S(field.value(QStringLiteral("n")), key));
    }
    return QString();
}

QString saveRecord(const QJsonObject &module, const QJsonObject &record, int id)
{
    if (id > 0) {
        const QString appendOnly = appendOnlyRefusal(module, id);
        if (!appendOnly.isEmpty())
            return appendOnly;
    }
    const QString locked = moneyLockRefusal(module, record, id);
    if (!locked.isEmpty())
        return locked;
    const QString negative = negativeValueRefusal(module, record, id);
    if (!negative.isEmpty())
        return negative;
    const QString missing = needOneRefusal(module, record);
    if (!missing.isEmpty())
        return missing;
    for (const QJsonValue &value : fields(module)) {
        const QJsonObject field = value.toObject();
        if (loneSurrogateAt(S(record.value(fieldKey(field)))) >= 0)
            return QStringLiteral("【%1】含有无效的字符（不成对的 UTF-16 代理项）")
                .arg(S(field.value(QStringLiteral("n")), fieldKey(field)));
    }
    const QStringList opening = id <= 0 ? openingStatements(module, record) : QStringList();
    if (!opening.isEmpty() && !isEnabledAdminNow())
        return openingRefusal();
    // The record and its opening ledger rows land together.
    std::optional<SqlTransaction> guard;
    if (!opening.isEmpty()) {
        guard.emplace();
        if (!guard->isActive())
            return guard->errorText();
    }
    const QString closed = closedDayRefusal(module, record, id);
    if (!closed.isEmpty())
        return closed;
    QStringList columns;
    QVariantList values;
    const QJsonArray all = fields(module);
    for (const QJsonValue &value : all) {
        const QJsonObject field = value.toObject();
        if (id > 0 && !savedOnUpdate(module, field))
            continue;
        const QString key = fieldKey(field);
        columns.append(QStringLiteral("f_") + key);
        const QString text = S(record.value(key));
        values.append(boundValue(field, id > 0 ? text : computedOnInsert(field, record, text)));
    }
    const QString now = nowStr();
    QString sql;
    if (id <= 0) {
        columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
        values << now << now << currentUserName();
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                  .arg(tableName(module), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        QStringList assignments;
        for (const QString &column : std::as_const(columns))
            assignments.append(column + QStringLiteral("=?"));
        assignments << QStringLiteral("sys_utime=?") << QStringLiteral("sys_operator=?");
        values << now << currentUserName() << id;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE id=?")
                  .arg(tableName(module), assignments.join(QStringLiteral(", ")));
    }
    QSqlQuery query(DB());
    if (!query.prepare(sql)) {
        noteSqlError(query.lastError());
        const QString error = query.lastError().text();
        qWarning().noquote() << "[SQL ERROR]" << error + QStringLiteral("\nSQL: ") + sql.left(300);
        return isBusyError(query.lastError()) ? busyMessage()
                                              : (error.isEmpty() ? QStringLiteral("无法执行保存语句") : error);
    }
    for (const QVariant &v : std::as_const(values))
        query.addBindValue(v);
    if (!query.exec()) {
        noteSqlError(query.lastError());
        const QString error = query.lastError().text();
        qWarning().noquote() << "[SQL ERROR]" << error + QStringLiteral("\nSQL: ") + sql.left(300);
        return isBusyError(query.lastError()) ? busyMessage()
                                              : (error.isEmpty() ? QStringLiteral("无法执行保存语句") : error);
    }
    if (guard) {
        const QJsonObject context{{QStringLiteral("id"), query.lastInsertId().toInt()}};
        for (const QString &statement : opening) {
            if (!execSql(bindVars(statement, context)))
                return sqlFailureText(lastSqlError());
        }
        if (!guard->commit())
            return guard->errorText();
    }
    return QString();
}

QString saveRecordLogged(const QJsonObject &module, const QJsonObject &record, int id, const QString &action,
                         const QString &detail)
{
    const QString appendOnly = appendOnlyRefusal(module, id);
    if (!appendOnly.isEmpty())
        return appendOnly;
    const QString byHand = handWriteRefusal(module, id);
    if (!byHand.isEmpty())
        return byHand;
    const QString field = adminFieldRefusal(module, record, id);
    if (!field.isEmpty())
        return field;
    SqlTransaction change;
    if (!change.isActive())
        return change.errorText();
    const QString note = heldChangeNote(module, record, id);
    const QString error = saveRecord(module, record, id);
    if (!error.isEmpty())
        return error;
    const QString logged = note.isEmpty()               ? detail
                           : detail.trimmed().isEmpty() ? note
                                                        : detail + QStringLiteral("；") + note;
    if (!logAct(action, logged) || !change.commit())
        return change.errorText().isEmpty() ? sqlFailureText(lastSqlError()) : change.errorText();
    return QString();
}

namespace {

// Why nobody, whatever the role, may delete record `id`; done when nothing stands in the way.
Outcome deleteRefusal(const QJsonObject &module, int id)
{
    const QString appendOnly = appendOnlyRefusal(module, id);
    if (!appendOnly.isEmpty())
        return Outcome::refused(QStringLiteral("不能删除"), appendOnly);
    // What other rows carry (a member's ledger, a clock's commission) would be left naming nothing.
    const QJsonObject held = module.value(QStringLiteral("delete_lock")).toObject();
    const QString heldSql = S(held.value(QStringLiteral("sql")));
    if (!heldSql.isEmpty() && countSql(bindVars(heldSql, QJsonObject{{QStringLiteral("id"), id}})) > 0) {
        return Outcome::refused(
            QStringLiteral("不能删除"),
            S(held.value(QStringLiteral("msg")), QStringLiteral("【%1】的这条记录已有关联的记录，不能删除。")
                                                     .arg(S(module.value(QStringLiteral("name"))))));
    }
    // Money taken on a record is given back by its reversal; deleting it would free the number with the money.
    const QString lock = S(module.value(QStringLiteral("money_lock")).toObject().value(QStringLiteral("sql")));
    if (!lock.isEmpty() && countSql(bindVars(lock, QJsonObject{{QStringLiteral("id"), id}})) > 0) {
        return Outcome::refused(
            QStringLiteral("不能删除"),
            QStringLiteral(
                "【%1】的这条记录已有收付款，不能删除。如需取消，请办理单据作废或单据退款，由系统冲回已收的款项。")
                .arg(S(module.value(QStringLiteral("name")))));
    }
    const QString closed = closedDayDeleteRefusal(module, id);
    if (!closed.isEmpty())
        return Outcome::refused(QStringLiteral("已日结"), closed);
    return Outcome::done();
}

QString deleteStatement(const QJsonObject &module, int id)
{
    return QStringLiteral("DELETE FROM %1 WHERE id=%2").arg(tableName(module), QString::number(id));
}

} // namespace

// Whether record `id` may be deleted now: its own rules first, then the account.
static Outcome deleteAllowed(const QJsonObject &module, int id)
{
    const Outcome rules = deleteRefusal(module, id);
    return rules.ok() ? adminCheck(QStringLiteral("仅管理员可执行删除操作")) : rules;
}

Outcome deleteRecord(const QJsonObject &module, int id)
{
    const Outcome allowed = deleteAllowed(module, id);
    if (!allowed.ok())
        return allowed;
    if (!execSql(deleteStatement(module, id)))
        return Outcome::failed(QStringLiteral("删除失败"),
                               failureMessage(QStringLiteral("数据库操作失败，记录未删除")));
    return Outcome::done();
}

Outcome deleteRecordLogged(const QJsonObject &module, int id, const QString &detail)
{
    const Outcome allowed = deleteAllowed(module, id);
    if (!allowed.ok())
        return allowed;
    SqlTransaction change;
    if (!change.isActive() || !execSql(deleteStatement(module, id)) || !logAct(QStringLiteral("删除记录"), detail) ||
        !change.commit())
        return Outcome::failed(QStringLiteral("删除失败"),
                               failureMessage(QStringLiteral("数据库操作失败，记录未删除")));
    return Outcome::done();
}

bool recordExists(const QJsonObject &module, const QJsonObject &record, int id)
{
    const QJsonArray all = fields(module);
    for (const QJsonValue &value : all) {
        const QJsonObject field = value.toObject();
        if (!isFlag(field.value(QStringLiteral("uniq"))))
            continue;
        const QString key = fieldKey(field);
        const QString text = S(record.value(key));
        if (text.isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=%3 AND id<>%4")
                                .arg(tableName(module), QStringLiteral("f_") + key, q(text), QString::number(id));
        if (countSql(sql) > 0)
            return true;
    }
    return false;
}

namespace {

// Columns a unique index of the table holds alone (not as part of a longer key, not for some rows only).
QStringList uniqueIndexedColumns(const QString &table)
{
    QStringList columns;
    const QList<QJsonObject> rows = queryRows(
        QStringLiteral("SELECT (SELECT name FROM pragma_index_info(l.name)) AS col FROM pragma_index_list(%1) l "
                       "WHERE l.\"unique\"=1 AND l.partial=0 AND (SELECT COUNT(*) FROM pragma_index_info(l.name))=1")
            .arg(q(table)));
    for (const QJsonObject &row : rows)
        columns.append(S(row.value(QStringLiteral("col"))));
    return columns;
}

} // namespace

RecordInserter::RecordInserter(const QJsonObject &module)
    : module(module), all(fields(module)), operatorName(currentUserName())
{
    QStringList names;
    for (const QJsonValue &value : std::as_const(all)) {
        const QJsonObject field = value.toObject();
        names.append(QStringLiteral("f_") + fieldKey(field));
        const StoredAs stored = fieldTypeRule(fieldTypeOf(field)).stored;
        const Bind bind = stored == StoredAs::Number ? Bind::Number
                          : stored == StoredAs::Flag ? Bind::Flag
                                                     : Bind::Text;
        columns.append({fieldKey(field), bind});
    }
    lockIndex = fieldIndex(dayLockField(module));
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject field = all.at(i).toObject();
        if (isFlag(field.value(QStringLiteral("ro"))) && !S(field.value(QStringLiteral("calc"))).isEmpty())
            computed.append(i);
    }
    names << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    const QStringList marks(names.size(), QStringLiteral("?"));
    insertSql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                    .arg(tableName(module), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    insertStatement = std::make_unique<SqliteStatement>(insertSql);
    for (const QJsonValue &value : module.value(QStringLiteral("opening_ledger")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int index = fieldIndex(S(entry.value(QStringLiteral("field"))));
        if (index >= 0)
            openings.append({index, S(entry.value(QStringLiteral("sql")))});
    }
    const QString lock = S(module.value(QStringLiteral("money_lock")).toObject().value(QStringLiteral("sql")));
    if (!lock.isEmpty()) {
        // Prepared once with the record's id as a parameter; every other value is substituted as for any statement.
        QList<QPair<QString, QString>> values = statementValues(lock);
        for (auto &entry : values) {
            if (entry.first == QStringLiteral(":id"))
                entry.second = QStringLiteral("?1");
        }
        lockStatement = std::make_unique<SqliteStatement>(substituteNames(lock, values));
    }
    const QStringList heldUnique = uniqueIndexedColumns(tableName(module));
    for (const QJsonValue &value : std::as_const(all)) {
        const QJsonObject field = value.toObject();
        if (!isFlag(field.value(QStringLiteral("uniq"))) || heldUnique.contains(QStringLiteral("f_") + fieldKey(field)))
            continue;
        auto query = std::make_shared<QSqlQuery>(DB());
        query->setForwardOnly(true);
        query->prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=? AND id<>0")
                           .arg(tableName(module), QStringLiteral("f_") + fieldKey(field)));
        uniqueQueries.append({fieldIndex(fieldKey(field)), query});
    }
}

int RecordInserter::fieldIndex(const QString &key) const
{
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).first == key)
            return i;
    }
    return -1;
}

bool RecordInserter::exists(const QStringList &values)
{
    for (auto &[index, query] : uniqueQueries) {
        const QString text = values.value(index);
        if (text.isEmpty())
            continue;
        query->bindValue(0, text);
        const bool found = query->exec() && query->next() && query->value(0).toLongLong() > 0;
        query->finish();
        if (found)
            return true;
    }
    return false;
}

QString RecordInserter::failure(const QSqlError &sqlError, const QString &sql)
{
    failed = sqlError;
    noteSqlError(sqlError);
    const QString error = sqlError.text();
    qWarning().noquote() << "[SQL ERROR]" << error + QStringLiteral("\nSQL: ") + sql.left(300);
    return isBusyError(sqlError) ? busyMessage() : (error.isEmpty() ? QStringLiteral("无法执行保存语句") : error);
}

QString RecordInserter::refusal(const QStringList &values)
{
    if (lockIndex < 0)
        return QString();
    const QString day = values.value(lockIndex);
    auto it = closedDays.find(day);
    if (it == closedDays.end()) {
        const QJsonObject record{{columns.at(lockIndex).first, day}};
        it = closedDays.insert(day, closedDayRefusal(module, record, 0));
    }
    return *it;
}

QString RecordInserter::insert(const QStringList &values)
{
    failed = QSqlError();
    const QString closed = refusal(values);
    if (!closed.isEmpty())
        return closed;
    SqliteStatement &insert = *insertStatement;
    if (!insert.isValid())
        return failure(insert.error(), insertSql);
    static const QString none;
    QHash<int, QString> computedText;
    if (!computed.isEmpty()) {
        QJsonObject record;
        for (int k = 0; k < columns.size() && k < values.size(); ++k)
            record.insert(columns.at(k).first, values.at(k));
        for (const int index : std::as_const(computed))
            computedText.insert(index, computedOnInsert(all.at(index).toObject(), record, values.value(index)));
    }
    int i = 0;
    for (const auto &[key, bind] : std::as_const(columns)) {
        const auto found = computedText.constFind(i);
        const QString &text = found != computedText.cend() ? *found : i < values.size() ? values.at(i) : none;
        // As boundValue binds them.
        switch (bind) {
        case Bind::Number:
            insert.bindNumber(i, toNum(text));
            break;
        case Bind::Flag:
            insert.bindInteger(
                i, (text == QStringLiteral("是") || text == QStringLiteral("1") || text == QStringLiteral("true")) ? 1
                                                                                                                   : 0);
            break;
        case Bind::Text:
            insert.bindText(i, text);
            break;
        }
        ++i;
    }
    if (now.isEmpty() || ++rowsSinceClock >= 500) {
        now = nowStr();
        rowsSinceClock = 0;
    }
    insert.bindText(i++, now);
    insert.bindText(i++, now);
    insert.bindText(i, operatorName);
    if (!insert.run()) {
        const QSqlError error = insert.error();
        if (classifySqlError(error) != SqlFailure::Duplicate)
            return failure(error, insertSql);
        failed = error;
        return error.text();
    }
    if (lockStatement) {
        const qint64 newId = insert.lastInsertId();
        lockStatement->bindInteger(0, newId);
        double held = 0;
        if (!lockStatement->runForNumber(&held))
            return failure(lockStatement->error(), insertSql);
        if (held > 0) {
            // Deleting what this insert added leaves no trace: the import's transaction holds both.
            if (!execSql(QStringLiteral("DELETE FROM %1 WHERE id=%2").arg(tableName(module)).arg(newId))) {
                failed = lastSqlError();
                return sqlFailureText(failed);
            }
            return heldRefusal();
        }
    }
    for (const auto &[index, statement] : std::as_const(openings)) {
        if (std::fabs(toNum(values.value(index))) < 0.005)
            continue;
        const qint64 newId = insert.lastInsertId();
        if (!execSql(bindVars(statement, QJsonObject{{QStringLiteral("id"), newId}}))) {
            // A record whose money has no ledger row is not kept.
            const QString error = sqlFailureText(lastSqlError());
            execSql(QStringLiteral("DELETE FROM %1 WHERE id=%2").arg(tableName(module)).arg(newId));
            return error;
        }
    }
    return QString();
}

QString RecordInserter::heldRefusal()
{
    return QStringLiteral("编号已有收付款记录，不能作为新记录导入");
}
