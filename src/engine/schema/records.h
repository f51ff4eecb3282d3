#pragma once
// The operations on one record of a module table: its values, the rules a save or delete obeys, and
// the bulk inserter of imports.

#include "engine/base/outcome.h"
#include "engine/base/sqlitestatement.h"
#include "engine/schema/definitions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>

QString recVal(const QJsonObject &row, const QJsonObject &field);
QString recVal(const QJsonObject &row, const FieldDef &field);
// The same for a value already read: what recVal gives for a row holding `value` in the field's column.
QString fieldValueText(const QJsonValue &value, const FieldDef &field);
// The value a new record's editor starts with: the `def` text, where ":user" is the logged-in user's
// name, ":today" today's date and ":now" the current time.
QString fieldDefault(const QJsonObject &field);
QString fieldDefault(const FieldDef &field);

QJsonObject loadRecord(const QJsonObject &module, int id);
// The link fields of a module that one of its pickers fills with the picked record's id (`fill` "id"): the
// form carries them, and a save writes them on an existing record too.
QStringList pickedLinkKeys(const QJsonObject &module);
// A module's "money_lock" ({fields, sql, msg, admin}): once its sql (":id" the stored record) counts a row, a save
// that changes any of the fields is refused with msg; those also in "admin" an enabled administrator may still
// change. Empty when the save may go ahead.
QString moneyLockRefusal(const QJsonObject &module, const QJsonObject &record, int id);
// The fields of record `id` that its module's "money_lock" holds now for the account at the desk (empty when
// none does), for the form to show them locked.
QStringList moneyLockedFields(const QJsonObject &module, int id);
// A module's "opening_ledger" ([{field, sql}]): a new record with a non-zero value in one of those fields runs
// its sql (":id" the new record) in the same transaction, and only an enabled administrator may write one.
bool hasOpeningLedger(const QJsonObject &module);
// A module's "no_negative" (field keys): number fields that take no value below 0 from the form, an import or
// saveRecord (a stored negative value left as it is stays).
bool refusesNegative(const QJsonObject &module, const QString &key);
// "【caption】不能为负数".
QString negativeRefusal(const QJsonObject &field);
// A module's "need_one" ([{"fields": [keys], "msg": text}]): the first group of which the record fills none.
QString needOneRefusal(const QJsonObject &module, const QJsonObject &record);
// The place of the first lone surrogate in text from `from` on, -1 when there is none. SQLite would store one
// as another character (joined with the next), so no saved text holds one.
qsizetype loneSurrogateAt(const QString &text, qsizetype from = 0);
// A module's "append_only" ({"hand": "admin" | "none"}): its rows record money that moved, so nobody edits or
// deletes one (id > 0), and a new row by hand (id 0: the form, an import) is for an enabled administrator
// ("admin") or for nobody ("none"). Actions and the engine's flows still append rows. Empty when allowed.
QString appendOnlyRefusal(const QJsonObject &module, int id);
// A module's "write": "admin" makes its rows an enabled administrator's alone to add, change, delete or import by
// hand, {"admin": [keys]} new rows, imports and those fields; every other role reads. Actions keep their own
// rules. The refusal for the account now at the desk (id 0 a new row by hand or an import, id > 0 changing or
// deleting that row, which only "admin" refuses whole); empty when allowed.
QString handWriteRefusal(const QJsonObject &module, int id);
// The fields the account now at the desk may not change by hand: every field under "admin", the listed ones
// under {"admin": [keys]}, none for an enabled administrator or without "write".
QStringList adminWrittenFields(const QJsonObject &module);
// saveRecord refuses an update of an append-only row; a new row is the caller's (a flow's) to write.
QString saveRecord(const QJsonObject &module, const QJsonObject &record, int id);
// Refused for anyone but an administrator, for an append-only row, for a record its module's "delete_lock" or
// "money_lock" holds and on a closed day, each with its reason.
Outcome deleteRecord(const QJsonObject &module, int id);
// saveRecord of a record typed by hand (appendOnlyRefusal applies to new rows too, and handWriteRefusal and
// adminWrittenFields to whoever types it) and its log entry in one transaction: both land or neither does. A
// change an administrator makes to a field the money lock holds for everyone else is named in the log detail. Empty on
// success, else the text to show (the busy message when another program holds the database).
QString saveRecordLogged(const QJsonObject &module, const QJsonObject &record, int id, const QString &action,
                         const QString &detail);
// deleteRecord and its "删除记录" log entry in one transaction.
Outcome deleteRecordLogged(const QJsonObject &module, int id, const QString &detail);
bool recordExists(const QJsonObject &module, const QJsonObject &record, int id);

// Many new records of one module, stored as saveRecord(module, record, 0) stores each one, through
// statements prepared once (a bulk import would otherwise spend most of its time preparing). A record is
// its values in the order of the module's fields, so no row builds a keyed object.
class RecordInserter
{
public:
    explicit RecordInserter(const QJsonObject &module);
    // The position of a field key in a record, -1 when the module has no such field.
    int fieldIndex(const QString &key) const;
    int fieldCount() const { return int(columns.size()); }
    // recordExists(module, record, 0) for the unique fields the database does not hold unique itself; for
    // those with a unique index the insert is the check, and fails as a duplicate (lastError() tells).
    bool exists(const QStringList &values);
    // closedDayRefusal(module, record, 0), asked once per day.
    QString refusal(const QStringList &values);
    // saveRecord(module, record, 0): empty on success, else the error text (a refused duplicate is not logged).
    // A new record that its module's "money_lock" holds at once (its number names money already taken) is not
    // kept: the text is then heldRefusal().
    QString insert(const QStringList &values);
    static QString heldRefusal();
    // The database's error behind the last insert's failure; none when it succeeded or a rule refused it.
    QSqlError lastError() const { return failed; }

private:
    QString failure(const QSqlError &error, const QString &sql);

    QJsonObject module;
    QList<FieldDef> all;
    enum class Bind
    {
        Text,
        Number,
        Flag
    };
    // Each field's key and how its text is bound, read from the schema once rather than for every row.
    QList<QPair<QString, Bind>> columns;
    QString insertSql;
    std::unique_ptr<SqliteStatement> insertStatement;
    QList<QPair<int, std::shared_ptr<QSqlQuery>>> uniqueQueries;
    int lockIndex = -1;
    QHash<QString, QString> closedDays;
    QString operatorName;
    QSqlError failed;
    // The money lock's count of a new row (":id" bound), when the module has one.
    std::unique_ptr<SqliteStatement> lockStatement;
    int lockIdMarks = 0;
    // Ledgered fields (their place in a record) and the opening statement each runs for a non-zero amount.
    QList<QPair<int, QString>> openings;
    // Read-only computed fields (their place in a record): a new record computes them from its own values.
    QList<int> computed;
    // The clock is read every few hundred rows: reading it (and the time zone) costs more than the insert.
    QString now;
    int rowsSinceClock = 0;
};
