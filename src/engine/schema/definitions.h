#pragma once
// The schema as typed definitions: what the JSON says, read once by the schema reader (schemareader.h),
// and the one table of what each field type means.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

enum class FieldType
{
    Text,
    Select,
    Bool,
    Money,
    Num,
    Date,
    Datetime,
    Time,
    Textarea,
    Image,
    Password,
    Readonly
};

// How a value is bound and stored.
enum class StoredAs
{
    Text,
    Number,
    Flag
};
// How a value from a file is read before its checks: as it is, as a number, or as a day ("yyyy-MM-dd"), a
// moment ("yyyy-MM-dd HH:mm:ss") or a time of day ("HH:mm"), the way the form writes them.
enum class ImportedAs
{
    Plain,
    Number,
    Day,
    Moment,
    TimeOfDay
};
// How a list shows a stored value.
enum class ShownAs
{
    Plain,
    Money,
    Number
};
// The record form's editor.
enum class EditorKind
{
    Line,
    Choice,
    YesNo,
    Number,
    Date,
    DateTime,
    Time,
    MultiLine,
    Picture,
    Masked,
    ReadOnly
};

// One row of the field-type table: a new field type is one row here and its editor in the record form.
struct FieldTypeRule
{
    FieldType type;
    QLatin1String name;   // as the schema writes it
    QLatin1String column; // SQL column type
    StoredAs stored;
    ImportedAs imported;
    ShownAs shown;
    EditorKind editor;
    bool indexed;       // the column gets an index of its own (dates are filtered by range)
    bool defaultSearch; // may be one of the default search fields
    bool fullWidth;     // takes a whole row of the form
};

const FieldTypeRule &fieldTypeRule(FieldType type);
// The type a schema text names; nullopt for a text that names none (read as "text").
std::optional<FieldType> fieldTypeNamed(const QString &name);
// The list's text of a stored value of this type ("¥ 12.50" for money).
QString fieldDisplayText(FieldType type, const QString &value);
// A number as a list shows a "num" value: whole, or two decimals.
QString wholeOrTwoDecimals(double x);

// A field's `ref`: pick from another module.
struct RefDef
{
    QString module; // `mod`
    QString show;
    QStringList search;
    QStringList cols;
    QList<QPair<QString, QString>> fill; // this record's key <- the picked record's key ("id" its id)
    QString where;
    QString order;
};

// A list field's `sum_by`.
struct SumByDef
{
    QString field;
    QString plus;
    QString minus;
};

struct FieldDef
{
    QString key;
    QString caption;    // `n`, else the key
    bool named = false; // `n` written as text
    FieldType type = FieldType::Text;
    bool typeWritten = false; // `t` given as text
    int width = 120;
    QStringList opts;
    bool req = false;
    bool uniq = false;
    bool hide = false;
    bool sum = false;
    bool filter2 = false;
    bool editable = false;
    bool ro = false;
    QString autoPattern;
    QString def;
    QString index;
    QString placeholder;
    QString hint;
    QString calc;
    QString link; // a module id: the field holds the id of one of its records
    std::optional<RefDef> ref;
    std::optional<SumByDef> sumBy;
    QJsonObject json; // for the callers that still take the field's object

    const FieldTypeRule &rule() const { return fieldTypeRule(type); }
    bool isNumber() const { return rule().stored == StoredAs::Number; }
    bool isLink() const { return !link.isEmpty(); }
    QString column() const { return QStringLiteral("f_") + key; }
    // Whether a save writes the field on an existing record: not a read-only one, unless of type "readonly".
    bool formWritable() const { return !ro || type == FieldType::Readonly; }
};

// A parameter's editor: `t` "select", "date", "money" or "num" (Number); anything else is text.
enum class ParamKind
{
    Text,
    Select,
    Date,
    Number
};

struct ParamDef
{
    QString key;
    QString caption;
    ParamKind kind = ParamKind::Text;
    QStringList opts;
    QString def;
    bool req = false;
};

// An action's `pay`: it takes money by a pay type chosen in its dialog.
struct PayParam
{
    QString param;  // parameter key; empty when there is none to choose
    QString by;     // the one pay type taken when there is no parameter
    QString prefer; // offered first when the run would take it
    QString amount; // caption of an `info` column, or a parameter key
    QString over;   // caption of an `info` column: taken over the bill, nothing to take then
    QString button; // what the run button says before the amount
    bool takesMoney() const { return !param.isEmpty() || !by.isEmpty(); }
};

// An element of `vars` (`sql` or `auto` "module.field"), or of `checks` and `msgs` (`sql` and `msg`).
struct RunStepDef
{
    QString key;
    QString sql;
    QString autoRef;
    QString msg; // with its default
    bool msgWritten = false;
};

struct ActionDef
{
    QString name;       // `n`
    bool named = false; // `n` written as text; else "操作" on a button, "业务操作" elsewhere
    QStringList sql;
    QList<ParamDef> params;
    QString msg; // with its default, "操作已完成"
    bool msgWritten = false;
    bool needSel = true;
    QString confirm;
    QString desc;
    QString run;
    QString op; // an engine operation run instead of the statements
    QString info;
    QList<RunStepDef> vars;
    QList<RunStepDef> checks;
    QList<RunStepDef> msgs;
    bool admin = false;
    QString log;
    PayParam pay;
    bool receipt = false;
    QJsonObject json;

    const ParamDef *param(const QString &key) const;
    QString nameOr(const QString &def) const { return named ? name : def; }
};

// A module's `money_lock`: fields held once `sql` counts the stored record.
struct MoneyLockDef
{
    QStringList fields;
    QString sql;       // empty: no lock
    QString msg;       // with its default
    QStringList admin; // those an enabled administrator may still change
};

// A module's `write`: who writes its rows by hand.
enum class HandWrite
{
    Anyone,
    Admin,
    AdminFields
};

// An element of `need_one`: a save names at least one of the fields, else it is refused with msg.
struct NeedOneDef
{
    QStringList fields;
    QString msg; // with its default
};

// A module's `keep`: its rows' count and sums kept by the values of `by`, for reports that read them.
struct KeepDef
{
    QStringList by;
    QStringList sum;
};

struct OpeningLedgerDef
{
    QString field;
    QString sql;
};

// The module names a flow reads, each with its default.
struct ReceiptDef
{
    QString members, timesCards, templates, ledger, jobs;
};
struct SettleDef
{
    QString orders, cashflow;
};

struct ModuleDef
{
    QString id;
    QString name;
    bool named = false; // `name` written as text
    QString group;
    QString desc;
    QList<FieldDef> fields;
    QStringList list;
    QStringList search;
    QString order;
    QString where;
    QString hint;
    QString formNote;
    QString dayLock;
    QList<ActionDef> actions;
    MoneyLockDef moneyLock;
    QString deleteLockSql;
    QString deleteLockMsg;                 // with its default
    std::optional<bool> appendOnlyByAdmin; // set for `append_only`: whether an administrator may add by hand
    HandWrite write = HandWrite::Anyone;
    QStringList adminFields; // with HandWrite::AdminFields
    QStringList noNegative;
    QList<OpeningLedgerDef> openingLedger;
    QList<NeedOneDef> needOne;
    std::optional<KeepDef> keep;
    std::optional<ReceiptDef> receipt;
    std::optional<SettleDef> settle;
    QJsonObject json;

    // The field of that key, or null.
    const FieldDef *field(const QString &key) const;
    // The action of that name (`n`), or null.
    const ActionDef *action(const QString &name) const;
    bool hasField(const QString &key) const { return field(key) != nullptr; }
    QString table() const { return QStringLiteral("m_") + id; }
};

// A report's `pick`: one row the statement is narrowed to (:k, its id; 0 for every row), chosen from what `sql`
// gives (id, caption), `all` the choice of every row.
struct ReportPickDef
{
    QString key;
    QString caption;
    QString all; // with its default
    QString sql;
};

struct ReportDef
{
    QString name;
    QString sql;
    QString note; // with its default
    QStringList cols;
    std::optional<ReportPickDef> pick;
    QJsonObject json;
    bool named = false; // `n` written as text

    QString nameOr(const QString &def) const { return named ? name : def; }
};

// The home page's KPI cards, charts and to-do counters, their texts with their defaults.
struct CardDef
{
    QString name;
    QString sql;
    std::optional<QString> color; // none: the theme colour
};

struct ChartDef
{
    QString name;
    QString type;
    QString sql;
};

struct TodoDef
{
    QString name;
    QString sql;
};

// The schema's `app` object, each text with its default.
struct AppDef
{
    QString id;
    QString name;
    bool named = false; // `name` written as text
    QString version;
    QString theme;
    QString edition;
    QString vendor;
    QString slogan;
    QString shop;
    QString tel;
};

struct RoomBoardDef
{
    QString module; // `mod`; empty: no room board
    QString title;
    QString label;
    QString field;
    QString status;
    QString clocks;
    // The modules the clocks work with, each with its default.
    QString orders, techs, commission, rules;
    QJsonObject json;
};

struct GroupDef
{
    QString id;
    QString name; // with its default
};

struct SchemaDef
{
    AppDef app;
    QList<GroupDef> groups;
    QList<ModuleDef> modules;
    QList<ReportDef> reports;
    QList<CardDef> cards;
    QList<ChartDef> charts;
    QList<TodoDef> todos;
    RoomBoardDef roomBoard;
    QHash<QString, int> moduleIndex; // module id -> its place in `modules`

    // The module of that id, or null.
    const ModuleDef *module(const QString &id) const;
    // The first module with `settle` (the handover and day-close rows), and with `receipt`; null when none.
    const ModuleDef *settleModule() const;
    const ModuleDef *receiptModule() const;
};
