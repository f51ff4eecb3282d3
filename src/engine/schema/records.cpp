/*
 * Loads, checks, writes and deletes module records, and turns their stored values into text.
 * saveRecordLogged applies the account rules, then wraps saveRecord and the log entry in one
 * transaction; saveRecord applies the data rules itself. Refusals to save are message strings,
 * where an empty one means go ahead, while deletions return an Outcome. RecordInserter is the path
 * for many rows: it prepares its statements once per module and relies on its caller's
 * transaction. Whether an edit counts as a change is decided on recVal's text, so altering that
 * formatting also alters what the locks refuse.
 */
#include "engine/schema/records.h"

#include "engine/schema/modules.h"

#include "engine/accounts/accounts.h"
#include "engine/base/config.h"
#include "engine/base/dialect.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/base/valuetext.h"
#include "engine/schema/calc.h"
#include "engine/schema/daylock.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <optional>

// These defaults depend on the account or the moment, not on the schema. fieldDefault resolves
// them to a value, while fieldValueText shows nothing for them when a stored value is missing.
static bool isLoginDefault(const QString &def)
{
    return def == QStringLiteral(":user") || def == QStringLiteral(":today") || def == QStringLiteral(":now");
}

QString fieldDefault(const QJsonObject &field)
{
    return fieldDefault(readField(field));
}

QString fieldDefault(const FieldDef &field)
{
    const QString &def = field.def;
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
    return recVal(row, readField(field));
}

QString recVal(const QJsonObject &row, const FieldDef &field)
{
    return fieldValueText(row.value(field.column()), field);
}

// The type rules are tried before the whole-number case, so a money 88 reads "88.00" and a flag 1
// reads "是" instead of "1". Other numbers print without decimals when whole and with two
// otherwise: 3 gives "3", 2.5 gives "2.50". A value that is neither number nor string gives an
// empty text.
QString fieldValueText(const QJsonValue &value, const FieldDef &field)
{
    if (value.isUndefined() || value.isNull()) {
        // Who is logged in now says nothing about a stored record.
        return isLoginDefault(field.def) ? QString() : field.def;
    }
    if (value.isDouble()) {
        const double x = value.toDouble();
        const FieldTypeRule &rule = field.rule();
        if (rule.shown == ShownAs::Money)
            return QString::number(x, 'f', 2);
        if (rule.stored == StoredAs::Flag)
            return x != 0.0 ? QStringLiteral("是") : QStringLiteral("否");
        // The limit lies just below the largest qint64 (about 9.22e18); casting a double beyond
        // that range is undefined behaviour. NaN and infinity are kept out for the same reason.
        if (std::isfinite(x) && std::fabs(x) < 9.2e18) {
            const auto whole = static_cast<qint64>(x);
            if (std::fabs(x - static_cast<double>(whole)) < 1e-9)
                return QString::number(whole);
        }
        return QString::number(x, 'f', 2);
    }
    return value.isString() ? value.toString() : QString();
}

// An empty object means that no row was found. moneyLockRefusal, for one, takes that as nothing to
// hold.
QJsonObject loadRecord(const QJsonObject &module, int id)
{
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE id=%2").arg(tableName(module), QString::number(id)));
    return rows.isEmpty() ? QJsonObject() : rows.first();
}

// Converts form text to what the column stores. A flag is 1 for exactly three spellings and 0 for
// anything else, an empty text included. RecordInserter::insert repeats these conversions, so a
// change here has to be made there too.
static QVariant boundValue(const FieldDef &field, const QString &text)
{
    const StoredAs stored = field.rule().stored;
    if (stored == StoredAs::Number)
        return toNum(text);
    if (stored == StoredAs::Flag)
        return (text == QStringLiteral("是") || text == QStringLiteral("1") || text == QStringLiteral("true")) ? 1 : 0;
    // An empty text is stored as '' rather than NULL.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Whether the form's text for a field is what it showed for the stored record (a money value as "88.00", an
// empty number as its default).
static bool sameValue(const FieldDef &field, const QJsonObject &stored, const QString &text)
{
    const QString before = recVal(stored, field);
    // Numbers are compared by value with a tolerance of half a cent: "88" against a stored "88.00"
    // is unchanged, "88.01" is a change. Other fields must match character for character.
    if (field.isNumber())
        return std::fabs(toNum(before) - toNum(text)) < 0.005;
    return before == text;
}

// Collects the link fields that some field's picker fills with the picked record's "id". Fills
// from another source, or into a field that is not a link, do not count. Two pickers may fill the
// same link, hence the duplicate check.
QStringList pickedLinkKeys(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    QStringList picked;
    for (const FieldDef &field : def.fields) {
        if (!field.ref)
            continue;
        for (const auto &[key, source] : field.ref->fill) {
            const FieldDef *target = def.field(key);
            if (target && target->isLink() && source == QStringLiteral("id") && !picked.contains(key))
                picked.append(key);
        }
    }
    return picked;
}

// A flow's own fields are not the form's to change; a link that the form's picker fills is.
static bool savedOnUpdate(const QJsonObject &module, const FieldDef &field)
{
    // For a link, formWritable() is not asked at all; being filled by a picker is the whole test.
    if (field.isLink())
        return pickedLinkKeys(module).contains(field.key);
    return field.formWritable();
}

// A new record's read-only computed field starts from the record's own values (a times card's 剩余次数 from
// its 总次数), since nobody may type it.
static QString computedOnInsert(const FieldDef &field, const QJsonObject &record, const QString &text)
{
    const QString &expression = field.calc;
    if (expression.isEmpty() || !field.ro)
        return text;
    double result = 0;
    // A blank input counts as 0 and is accepted, while text that is not a number reports false to
    // evalCalc. When evalCalc fails, the submitted text is kept.
    const auto value = [&record](const QString &key, double *x) {
        const QString input = S(record.value(key)).trimmed();
        *x = input.isEmpty() ? 0 : toNum(input);
        return input.isEmpty() || isNumberText(input);
    };
    if (!evalCalc(expression, value, &result))
        return text;
    return field.type == FieldType::Money ? QString::number(result, 'f', 2) : numText(result);
}

// The fields a money lock holds for the account at the desk: an administrator may still change its "admin" ones.
static QStringList lockedKeys(const MoneyLockDef &lock)
{
    QStringList keys = lock.fields;
    if (!lock.admin.isEmpty() && isEnabledAdminNow()) {
        for (const QString &key : lock.admin)
            keys.removeAll(key);
    }
    return keys;
}

// Refuses only when two things hold together: a locked field differs from the stored record, and
// the lock's SQL counts at least one row for this id. The comparison comes first, so an edit that
// leaves the locked fields alone does not run that query. New and missing records are not held.
QString moneyLockRefusal(const QJsonObject &module, const QJsonObject &record, int id)
{
    const ModuleDef &def = moduleDefOf(module);
    const MoneyLockDef &lock = def.moneyLock;
    if (id <= 0 || lock.sql.isEmpty())
        return QString();
    const QJsonObject stored = loadRecord(module, id);
    if (stored.isEmpty())
        return QString();
    const QStringList keys = lockedKeys(lock);
    bool changed = false;
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        // savedOnUpdate keeps out fields the UPDATE would not write; a differing text for one of
        // those changes nothing and must not cause a refusal.
        if (keys.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            changed = true;
    }
    if (!changed || countSql(bindVars(lock.sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QString();
    return lock.msg;
}

// Asks the same lock query as moneyLockRefusal but compares no values, so it can tell which fields
// are held before anything has been edited.
QStringList moneyLockedFields(const QJsonObject &module, int id)
{
    const MoneyLockDef &lock = moduleDefOf(module).moneyLock;
    if (id <= 0 || lock.sql.isEmpty() || countSql(bindVars(lock.sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QStringList();
    return lockedKeys(lock);
}

// What an administrator changed of the fields a money lock holds for everyone else ("有效期至：a → b"), for the
// log: such a change is no longer the form's ordinary edit.
static QString heldChangeNote(const QJsonObject &module, const QJsonObject &record, int id)
{
    const ModuleDef &def = moduleDefOf(module);
    const MoneyLockDef &lock = def.moneyLock;
    if (id <= 0 || lock.admin.isEmpty() || lock.sql.isEmpty())
        return QString();
    const QJsonObject stored = loadRecord(module, id);
    QStringList changes;
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        if (lock.admin.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            changes.append(
                QStringLiteral("%1：%2 → %3").arg(field.caption, recVal(stored, field), S(record.value(key))));
    }
    // The lock query runs last, and only if one of these fields differs. A record the lock does
    // not hold yields no note, since changing it is an ordinary edit.
    if (changes.isEmpty() || countSql(bindVars(lock.sql, QJsonObject{{QStringLiteral("id"), id}})) <= 0)
        return QString();
    return changes.join(QStringLiteral("；"));
}

bool hasOpeningLedger(const QJsonObject &module)
{
    return !moduleDefOf(module).openingLedger.isEmpty();
}

bool refusesNegative(const QJsonObject &module, const QString &key)
{
    return moduleDefOf(module).noNegative.contains(key);
}

QString negativeRefusal(const QJsonObject &field)
{
    return QStringLiteral("【%1】不能为负数").arg(readField(field).caption);
}

// Returns the index of the first UTF-16 surrogate without its partner at or after `from`, or -1.
// `from` should not point into the middle of a pair, because the low half alone would then be
// reported.
qsizetype loneSurrogateAt(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // The mask keeps the top five bits, which are the same for all surrogates D800 to DFFF:
        // 0xDC12 becomes 0xD800, while "A" (0x0041) becomes 0 and is skipped.
        if ((c & 0xF800) != 0xD800)
            continue;
        // A proper pair is stepped over as two units; without the extra ++i the next pass would
        // report its low half. A low half met first, or a high half at the end of the text, falls
        // through to the return.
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
    const ModuleDef &def = moduleDefOf(module);
    for (const FieldDef &field : def.fields) {
        const QString &key = field.key;
        if ((id > 0 && !savedOnUpdate(module, field)) || !def.noNegative.contains(key) ||
            toNum(S(record.value(key))) >= 0)
            continue;
        // Loaded only once a negative value turns up, so a save without one costs no query here.
        if (id > 0 && stored.isEmpty())
            stored = loadRecord(module, id);
        // A negative that is already stored may come back unchanged, so the record's other fields
        // stay editable: with -5 stored, "-5.00" passes and "-6" is refused.
        if (id <= 0 || !sameValue(field, stored, S(record.value(key))))
            return QStringLiteral("【%1】不能为负数").arg(field.caption);
    }
    return QString();
}

// Each rule wants at least one of its fields filled, and spaces alone do not count. The message is
// that of the first rule that fails, in schema order.
QString needOneRefusal(const QJsonObject &module, const QJsonObject &record)
{
    for (const NeedOneDef &rule : moduleDefOf(module).needOne) {
        bool given = false;
        for (const QString &key : rule.fields)
            given = given || !S(record.value(key)).trimmed().isEmpty();
        if (!given)
            return rule.msg;
    }
    return QString();
}

// The opening statements a new record needs: one for each ledgered field holding a non-zero amount.
static QStringList openingStatements(const QJsonObject &module, const QJsonObject &record)
{
    QStringList statements;
    for (const OpeningLedgerDef &entry : moduleDefOf(module).openingLedger) {
        // Uses the same half-cent limit as sameValue: 0.004 needs no ledger row, while 0.01 and
        // -0.01 both do. The SQL is returned with its variables still unbound, because the record
        // has no id yet.
        if (std::fabs(toNum(S(record.value(entry.field)))) >= 0.005)
            statements.append(entry.sql);
    }
    return statements;
}

static QString openingRefusal()
{
    return QStringLiteral("仅管理员可录入期初余额");
}

// appendOnlyByAdmin has three states: unset means the module is not append-only, false means
// nobody enters rows by hand, true means an administrator may add them. Existing records (id > 0)
// are refused to administrators as well.
QString appendOnlyRefusal(const QJsonObject &module, int id)
{
    const ModuleDef &def = moduleDefOf(module);
    if (!def.appendOnlyByAdmin)
        return QString();
    const QString &name = def.name;
    const bool byAdmin = *def.appendOnlyByAdmin;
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

// With HandWrite::Admin the refusal covers new and existing records alike. With the other
// restricted levels it covers only new ones (id <= 0), and adminFieldRefusal then judges an edit
// field by field.
QString handWriteRefusal(const QJsonObject &module, int id)
{
    const ModuleDef &def = moduleDefOf(module);
    const bool whole = def.write == HandWrite::Admin;
    if (def.write == HandWrite::Anyone || (id > 0 && !whole) || isEnabledAdminNow())
        return QString();
    const QString &name = def.name;
    if (whole)
        return QStringLiteral("【%1】仅管理员可新增、修改、删除或导入，其他角色只能查看。").arg(name);
    return QStringLiteral("【%1】的记录由系统生成，仅管理员可手工新增或导入。").arg(name);
}

// Lists the keys the current account may not change; an empty list means this rule holds nothing
// back. AdminFields names its own keys, while the other restricted levels hold all fields of the
// module.
QStringList adminWrittenFields(const QJsonObject &module)
{
    const ModuleDef &def = moduleDefOf(module);
    if (def.write == HandWrite::Anyone || isEnabledAdminNow())
        return QStringList();
    if (def.write == HandWrite::AdminFields)
        return def.adminFields;
    QStringList keys;
    for (const FieldDef &field : def.fields)
        keys.append(field.key);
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
    for (const FieldDef &field : moduleDefOf(module).fields) {
        const QString &key = field.key;
        // Only a real change is refused, so a form that sends the held fields back untouched still
        // saves.
        if (keys.contains(key) && savedOnUpdate(module, field) && !sameValue(field, stored, S(record.value(key))))
            return QStringLiteral("【%1】仅管理员可修改").arg(field.caption);
    }
    return QString();
}

// Returns an empty text on success and the message to show otherwise. It checks neither
// handWriteRefusal nor adminFieldRefusal and writes no log; saveRecordLogged adds those. An id of
// 0 or less inserts, a positive one updates.
QString saveRecord(const QJsonObject &module, const QJsonObject &record, int id)
{
    // Only existing records are tested here; saveRecordLogged applies the append-only rule to new
    // ones as well.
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
    const ModuleDef &def = moduleDefOf(module);
    for (const FieldDef &field : def.fields) {
        // An unpaired surrogate is not valid Unicode text and has no UTF-8 form. Stopping it
        // before the SQL lets the message name the field. Fields that an update would leave out
        // are checked too.
        if (loneSurrogateAt(S(record.value(field.key))) >= 0)
            return QStringLiteral("【%1】含有无效的字符（不成对的 UTF-16 代理项）").arg(field.caption);
    }
    // Opening amounts count only for a new record, and only non-zero ones need an administrator;
    // anyone else can still save the record with those fields blank or 0.
    const QStringList opening = id <= 0 ? openingStatements(module, record) : QStringList();
    if (!opening.isEmpty() && !isEnabledAdminNow())
        return openingRefusal();
    // The record and its opening ledger rows land together.
    std::optional<SqlTransaction> guard;
    // Without opening rows the save is a single statement and opens no transaction of its own.
    // With them, each return before commit() leaves the transaction uncommitted.
    if (!opening.isEmpty()) {
        guard.emplace();
        if (!guard->isActive())
            return guard->errorText();
    }
    // Checked after the guard is open, so that with opening rows the day check and the insert
    // belong to the same transaction.
    const QString closed = closedDayRefusal(module, record, id);
    if (!closed.isEmpty())
        return closed;
    QStringList columns;
    QVariantList values;
    for (const FieldDef &field : def.fields) {
        // An update leaves out the fields that are not the form's to change, so they keep their
        // stored values. An insert writes all fields, since the new row has no earlier values.
        if (id > 0 && !savedOnUpdate(module, field))
            continue;
        const QString &key = field.key;
        columns.append(field.column());
        const QString text = S(record.value(key));
        values.append(boundValue(field, id > 0 ? text : computedOnInsert(field, record, text)));
    }
    const QString now = nowStr();
    QString sql;
    if (id <= 0) {
        // `columns` and `values` must grow in step, because the marks are matched by position. A
        // module with two fields ends up with five columns, five marks and five values.
        columns << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
        values << now << now << currentUserName();
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                  .arg(def.table(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        QStringList assignments;
        for (const QString &column : std::as_const(columns))
            assignments.append(column + QStringLiteral("=?"));
        assignments << QStringLiteral("sys_utime=?") << QStringLiteral("sys_operator=?");
        // The id is appended last because WHERE id=? is the last mark in the statement. sys_ctime
        // is not assigned, so the creation time survives edits.
        values << now << currentUserName() << id;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE id=?").arg(def.table(), assignments.join(QStringLiteral(", ")));
    }
    QSqlQuery query(DB());
    if (!query.prepare(onServer() ? serverSql(sql) : sql)) {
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
        // The ledger statements refer to the new record as :id, which is known only now that the
        // insert has run. If one fails, the return skips commit().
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

// The account rules are settled before the transaction opens. For a new record with opening
// amounts, saveRecord starts a second SqlTransaction inside this one, so that class has to support
// nesting.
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
    // Must be taken before saveRecord, because it quotes the values stored until now as the
    // "before" side.
    const QString note = heldChangeNote(module, record, id);
    const QString error = saveRecord(module, record, id);
    if (!error.isEmpty())
        return error;
    // The detail "A" with the note "B" is logged as "A；B"; a blank detail leaves just "B", without
    // a leading separator.
    const QString logged = note.isEmpty()               ? detail
                           : detail.trimmed().isEmpty() ? note
                                                        : detail + QStringLiteral("；") + note;
    // A failed log entry fails the whole save: commit() is then not reached, so the change is not
    // kept without its trace. The transaction's own error text is preferred over the last SQL
    // error.
    if (!logAct(action, logged) || !change.commit())
        return change.errorText().isEmpty() ? sqlFailureText(lastSqlError()) : change.errorText();
    return QString();
}

namespace {

// Why nobody, whatever the role, may delete record `id`; done when nothing stands in the way.
Outcome deleteRefusal(const QJsonObject &module, int id)
{
    // The order decides which reason is shown when several apply: append-only, rows that depend on
    // this one, money taken, then the closed day.
    const QString appendOnly = appendOnlyRefusal(module, id);
    if (!appendOnly.isEmpty())
        return Outcome::refused(QStringLiteral("不能删除"), appendOnly);
    // What other rows carry (a member's ledger, a clock's commission) would be left naming nothing.
    const ModuleDef &def = moduleDefOf(module);
    if (!def.deleteLockSql.isEmpty() &&
        countSql(bindVars(def.deleteLockSql, QJsonObject{{QStringLiteral("id"), id}})) > 0) {
        return Outcome::refused(QStringLiteral("不能删除"), def.deleteLockMsg);
    }
    // Money taken on a record is given back by its reversal; deleting it would free the number with the money.
    const QString &lock = def.moneyLock.sql;
    if (!lock.isEmpty() && countSql(bindVars(lock, QJsonObject{{QStringLiteral("id"), id}})) > 0) {
        return Outcome::refused(
            QStringLiteral("不能删除"),
            QStringLiteral(
                "【%1】的这条记录已有收付款，不能删除。如需取消，请办理单据作废或单据退款，由系统冲回已收的款项。")
                .arg(def.name));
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
    // With the record's rules first, someone who lacks the right learns that the record cannot be
    // deleted at all, instead of being sent to an administrator in vain.
    const Outcome rules = deleteRefusal(module, id);
    return rules.ok() ? adminCheck(QStringLiteral("仅管理员可执行删除操作")) : rules;
}

// Applies the same checks as deleteRecordLogged but opens no transaction and writes no log entry.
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
    // The || chain stops at the first failure, so the log entry is tried only after the delete and
    // commit() only after the log entry. A deletion that could not be logged is therefore not
    // committed.
    if (!change.isActive() || !execSql(deleteStatement(module, id)) || !logAct(QStringLiteral("删除记录"), detail) ||
        !change.commit())
        return Outcome::failed(QStringLiteral("删除失败"),
                               failureMessage(QStringLiteral("数据库操作失败，记录未删除")));
    return Outcome::done();
}

// True when another record already holds the same text in at least one field marked uniq. The
// record's own id is excluded, so saving it unchanged is no clash. Blank values are not compared,
// which lets several records leave such a field empty.
bool recordExists(const QJsonObject &module, const QJsonObject &record, int id)
{
    const ModuleDef &def = moduleDefOf(module);
    for (const FieldDef &field : def.fields) {
        if (!field.uniq)
            continue;
        const QString text = S(record.value(field.key));
        if (text.isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=%3 AND id<>%4")
                                .arg(def.table(), field.column(), q(text), QString::number(id));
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

// Prepares once what is the same for each row: the INSERT, the opening ledger entries, the lock
// query and the uniqueness queries. `columns` follows the order of the module's fields, and the
// `values` passed to exists, refusal and insert must be in that order too. The operator's name is
// read here and used for all rows of this inserter.
RecordInserter::RecordInserter(const QJsonObject &module)
    : module(module), all(moduleDefOf(module).fields), operatorName(currentUserName())
{
    const ModuleDef &def = moduleDefOf(module);
    QStringList names;
    for (const FieldDef &field : std::as_const(all)) {
        names.append(field.column());
        const StoredAs stored = field.rule().stored;
        const Bind bind = stored == StoredAs::Number ? Bind::Number
                          : stored == StoredAs::Flag ? Bind::Flag
                                                     : Bind::Text;
        columns.append({field.key, bind});
    }
    // Stays -1 when the module has no day-lock field, and refusal() then lets the row pass.
    lockIndex = fieldIndex(dayLockField(module));
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).ro && !all.at(i).calc.isEmpty())
            computed.append(i);
    }
    names << QStringLiteral("sys_ctime") << QStringLiteral("sys_utime") << QStringLiteral("sys_operator");
    const QStringList marks(names.size(), QStringLiteral("?"));
    insertSql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                    .arg(def.table(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    insertStatement = std::make_unique<SqliteStatement>(insertSql);
    for (const OpeningLedgerDef &entry : def.openingLedger) {
        const int index = fieldIndex(entry.field);
        if (index >= 0)
            openings.append({index, entry.sql});
    }
    const QString &lock = def.moneyLock.sql;
    if (!lock.isEmpty()) {
        // Prepared once with the record's id as a parameter at each place it is named (plain ?, which both
        // databases number); every other value is substituted as for any statement.
        QList<QPair<QString, QString>> values = statementValues(lock);
        for (auto &entry : values) {
            if (entry.first == QStringLiteral(":id"))
                entry.second = QStringLiteral("?");
        }
        static const QRegularExpression idName(QStringLiteral(":id\\b"));
        // The word boundary keeps a longer name such as :idx from being counted. The count has to
        // equal the number of marks put in for :id, since insert() binds the new id that many
        // times: "a=:id OR b=:id" gives 2.
        lockIdMarks = int(lock.count(idName));
        lockStatement = std::make_unique<SqliteStatement>(substituteNames(lock, values));
    }
    const QStringList heldUnique = uniqueIndexedColumns(def.table());
    for (const FieldDef &field : std::as_const(all)) {
        // Where the table has its own unique index, the INSERT reports the duplicate itself. Only
        // the remaining uniq fields cost a counting query per row.
        if (!field.uniq || heldUnique.contains(field.column()))
            continue;
        auto query = std::make_shared<QSqlQuery>(DB());
        query->setForwardOnly(true);
        query->prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=? AND id<>0").arg(def.table(), field.column()));
        uniqueQueries.append({fieldIndex(field.key), query});
    }
}

// The result is a position in `columns` and so also in a row's `values`; -1 stands for an empty or
// unknown key.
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

// Looks only at the uniq fields without an index of their own, so false does not rule out a
// duplicate: insert() may still report one. A row too short to reach a field counts as blank
// there.
bool RecordInserter::exists(const QStringList &values)
{
    for (auto &[index, query] : uniqueQueries) {
        const QString text = values.value(index);
        if (text.isEmpty())
            continue;
        query->bindValue(0, text);
        const bool found = query->exec() && query->next() && query->value(0).toLongLong() > 0;
        // Resets the prepared query for the next row and keeps no read open while the insert
        // writes.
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

// The answer is remembered per day text, an empty one included, and holds for the inserter's
// lifetime. A thousand rows spread over three days ask closedDayRefusal three times.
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

// Adds one row and returns an empty text or the reason it was not added. It does not call
// exists(), nor saveRecord's checks for negative numbers, required fields, broken characters or
// the right to enter opening amounts, so those are up to the caller. `failed` is cleared first so
// that it speaks of this row only.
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
    // The JSON copy of the row is built only for modules with computed fields, since
    // computedOnInsert reads its inputs by key.
    if (!computed.isEmpty()) {
        QJsonObject record;
        for (int k = 0; k < columns.size() && k < values.size(); ++k)
            record.insert(columns.at(k).first, values.at(k));
        for (const int index : std::as_const(computed))
            computedText.insert(index, computedOnInsert(all.at(index), record, values.value(index)));
    }
    int i = 0;
    for (const auto &[key, bind] : std::as_const(columns)) {
        const auto found = computedText.constFind(i);
        // A computed text replaces what the row holds at that position. A row shorter than
        // `columns` is filled up with empty texts. `none` is a named object so that the whole
        // expression stays a reference and no text is copied.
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
    // One clock text serves 500 rows: the first row reads it, rows 2 to 500 reuse it, and row 501
    // reads it again. The empty check comes first, so the first row does not advance the counter.
    if (now.isEmpty() || ++rowsSinceClock >= 500) {
        now = nowStr();
        rowsSinceClock = 0;
    }
    // `i` now stands just past the last field, and the three system values follow in the order the
    // constructor appended their columns.
    insert.bindText(i++, now);
    insert.bindText(i++, now);
    insert.bindText(i, operatorName);
    if (!insert.run()) {
        const QSqlError error = insert.error();
        // A duplicate is reported without the log line and noteSqlError of failure(). It is still
        // kept in `failed`, so it can be told apart from a refusal.
        if (classifySqlError(error) != SqlFailure::Duplicate)
            return failure(error, insertSql);
        failed = error;
        return error.text();
    }
    // The lock query needs the record's id, so it can be asked only after the row is in. It runs
    // before the opening ledger rows are written, so those cannot make a fresh record look held.
    if (lockStatement) {
        const qint64 newId = insert.lastInsertId();
        for (int i = 0; i < lockIdMarks; ++i)
            lockStatement->bindInteger(i, newId);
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
        // The same limit as in openingStatements: an amount under half a cent posts no ledger row.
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
