/*
 * Holds the field-type table and the lookups over the parsed schema. fieldDisplayText() picks its
 * format from the type's row rather than from the type itself, so types that share a ShownAs share
 * a format. The find methods of the definition structs return pointers into the lists they search,
 * so a pointer lasts only as long as its list stays unchanged.
 */
#include "engine/schema/definitions.h"

#include "engine/base/sql.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

using L = QLatin1String;

// clang-format off
const FieldTypeRule kRules[] = {
    // type               name           column                  stored            imported               shown            editor                 indexed search full
    {FieldType::Text,     L("text"),     L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::Line,      false, true,  false},
    {FieldType::Select,   L("select"),   L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::Choice,    false, true,  false},
    {FieldType::Bool,     L("bool"),     L("INTEGER DEFAULT 0"), StoredAs::Flag,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::YesNo,     false, true,  false},
    {FieldType::Money,    L("money"),    L("REAL DEFAULT 0"),    StoredAs::Number, ImportedAs::Number,    ShownAs::Money,  EditorKind::Number,    false, true,  false},
    {FieldType::Num,      L("num"),      L("REAL DEFAULT 0"),    StoredAs::Number, ImportedAs::Number,    ShownAs::Number, EditorKind::Number,    false, true,  false},
    {FieldType::Date,     L("date"),     L("TEXT"),              StoredAs::Text,   ImportedAs::Day,       ShownAs::Plain,  EditorKind::Date,      true,  true,  false},
    {FieldType::Datetime, L("datetime"), L("TEXT"),              StoredAs::Text,   ImportedAs::Moment,    ShownAs::Plain,  EditorKind::DateTime,  true,  true,  false},
    {FieldType::Time,     L("time"),     L("TEXT"),              StoredAs::Text,   ImportedAs::TimeOfDay, ShownAs::Plain,  EditorKind::Time,      false, true,  false},
    {FieldType::Textarea, L("textarea"), L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::MultiLine, false, false, true},
    {FieldType::Image,    L("image"),    L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::Picture,   false, false, true},
    {FieldType::Password, L("password"), L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::Masked,    false, false, false},
    {FieldType::Readonly, L("readonly"), L("TEXT"),              StoredAs::Text,   ImportedAs::Plain,     ShownAs::Plain,  EditorKind::ReadOnly,  false, true,  false},
};
// clang-format on

} // namespace

const FieldTypeRule &fieldTypeRule(FieldType type)
{
    for (const FieldTypeRule &rule : kRules) {
        if (rule.type == type)
            return rule;
    }
    // A type without a row is treated as the first row, so Text has to stay first.
    return kRules[0];
}

// The comparison is exact and case-sensitive: "money" is found, "Money" isn't.
std::optional<FieldType> fieldTypeNamed(const QString &name)
{
    for (const FieldTypeRule &rule : kRules) {
        if (name == rule.name)
            return rule.type;
    }
    return std::nullopt;
}

QString wholeOrTwoDecimals(double x)
{
    // The range is tested before the cast, since converting a double that doesn't fit an int is
    // undefined; NaN fails the test as well. A whole 3000000000 therefore prints as 3000000000.00.
    const bool fitsInt = x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max();
    // The tolerance absorbs rounding noise: 12.0000000001 prints as 12, while 12.5 prints as
    // 12.50.
    if (fitsInt && std::fabs(x - static_cast<qint32>(x)) < 1e-9)
        return QString::number(static_cast<qint32>(x));
    return QString::number(x, 'f', 2);
}

QString fieldDisplayText(FieldType type, const QString &value)
{
    switch (fieldTypeRule(type).shown) {
    case ShownAs::Money: {
        // A stored amount reads as a number as it is; only a typed text needs its other characters dropped.
        bool plain = false;
        const double stored = value.toDouble(&plain);
        if (plain && std::isfinite(stored) && !value.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return QStringLiteral("¥ ") + QString::number(stored, 'f', 2);
        static const QRegularExpression notNumeric(QStringLiteral("[^0-9.\\-]"));
        QString digits = value;
        // "¥1,280.5" is cut to 1280.5 and shown as ¥ 1280.50.
        digits.remove(notNumeric);
        bool ok = false;
        double x = digits.toDouble(&ok);
        if (!ok)
            x = 0;
        return QStringLiteral("¥ ") + QString::number(x, 'f', 2);
    }
    case ShownAs::Number:
        return wholeOrTwoDecimals(toNum(value));
    case ShownAs::Plain:
        break;
    }
    return value;
}

const ParamDef *ActionDef::param(const QString &key) const
{
    for (const ParamDef &p : params) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

const FieldDef *ModuleDef::field(const QString &key) const
{
    // Keys aren't checked for duplicates here; the first match wins.
    for (const FieldDef &f : fields) {
        if (f.key == key)
            return &f;
    }
    return nullptr;
}

const ActionDef *ModuleDef::action(const QString &name) const
{
    for (const ActionDef &a : actions) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

const ModuleDef *SchemaDef::settleModule() const
{
    for (const ModuleDef &m : modules) {
        // settle is an optional, so this tests that the member is present, not what it holds.
        if (m.settle)
            return &m;
    }
    return nullptr;
}

const ModuleDef *SchemaDef::receiptModule() const
{
    for (const ModuleDef &m : modules) {
        if (m.receipt)
            return &m;
    }
    return nullptr;
}

const ModuleDef *SchemaDef::module(const QString &id) const
{
    // moduleIndex holds positions, so it has to be brought up to date whenever modules is
    // reordered or changed; an empty id gives null even if the index has such a key.
    const auto it = moduleIndex.constFind(id);
    return it == moduleIndex.constEnd() || id.isEmpty() ? nullptr : &modules.at(*it);
}
