/*
 * Turns a module's schema and the state of its list (keyword, filters, sort, page) into SQL, and
 * reads rows, counts and sums with it. The constructor chooses the filter columns and describes
 * the kept figures; conditions() then supplies the WHERE part that the count, page, sum and output
 * statements share, so that they cover the same rows. Counts and sums come from the kept figures
 * when these can answer, otherwise from the table itself. sumParts() fixes the order of the sums,
 * which the code that reads and words them relies on.
 */
#include "engine/lists/modulequery.h"

#include "engine/base/datastamp.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/sqlitestatement.h"
#include "engine/lists/searchindex.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "engine/schema/statementvars.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

ModuleQuery::ModuleQuery(const QJsonObject &module)
    : module(module), table(tableName(module)), listCols(listFields(module)), sortCol(moduleDefOf(module).order)
{
    // Only select fields with options can be filters. Of three such fields a, b and c without
    // filter2, a becomes the status filter, b the category filter, and c gets none.
    for (const FieldDef &field : moduleDefOf(module).fields) {
        if (field.type != FieldType::Select || field.opts.isEmpty())
            continue;
        const QString column = field.column();
        // An unnamed field leaves this empty, and the caption for "all" then falls back to a
        // general word.
        const QString name = field.named ? field.caption : QString();
        if (field.filter2) {
            categoryOpts += field.opts;
            if (categoryCol.isEmpty()) {
                categoryCol = column;
                categoryName = name;
            }
        } else if (statusCol.isEmpty()) {
            statusCol = column;
            statusName = name;
            statusOpts = field.opts;
        } else if (categoryOpts.isEmpty()) {
            categoryCol = column;
            categoryName = name;
            categoryOpts = field.opts;
        }
    }
    // The kept figures can be filtered only by columns they are grouped by, so both filters and
    // every split column belong here. Empty and repeated names are dropped by KeptFigures.
    // sumParts() can be called already, since the initialisers have set module and listCols.
    QStringList groups{statusCol, categoryCol};
    QStringList summed;
    for (const SumPart &part : sumParts()) {
        summed.append(part.column);
        groups.append(part.splitColumn);
    }
    kept = KeptFigures(table, groups, summed);
    // By day too, for the home overview's statements over the table.
    for (const FieldDef &field : moduleDefOf(module).fields) {
        // Only the first date field gets daily figures.
        if (field.type == FieldType::Date) {
            keptDaily = KeptFigures(table, QStringList{field.column()} + groups, summed, QStringLiteral("ap_day_"));
            break;
        }
    }
    if (const std::optional<KeepDef> &keep = moduleDefOf(module).keep) {
        QStringList by, sums;
        for (const QString &key : keep->by)
            by.append(QStringLiteral("f_") + key);
        for (const QString &key : keep->sum)
            sums.append(QStringLiteral("f_") + key);
        keptForReports = KeptFigures(table, by, sums, QStringLiteral("ap_keep_"));
    }
}

// The optional figures are left out while they are default-made, which shows in their empty table
// name.
QList<KeptFigures> ModuleQuery::allKeptFigures() const
{
    QList<KeptFigures> all{kept};
    if (!keptDaily.figureTable().isEmpty())
        all.append(keptDaily);
    if (!keptForReports.figureTable().isEmpty())
        all.append(keptForReports);
    return all;
}

QString ModuleQuery::statusAllCaption() const
{
    return QStringLiteral("全部") + (statusName.isEmpty() ? QStringLiteral("状态") : statusName);
}

QString ModuleQuery::categoryAllCaption() const
{
    return QStringLiteral("全部") + (categoryName.isEmpty() ? QStringLiteral("类别") : categoryName);
}

// `index` counts the list's columns, not the module's fields. Outside that range nothing changes
// and the answer is false.
bool ModuleQuery::sortByListColumn(int index)
{
    if (index < 0 || index >= listCols.size())
        return false;
    const QString key = readField(listCols.at(index).toObject()).column();
    // Choosing the current column again turns the direction round; another column starts
    // ascending. Either way the old page number would point at different rows, so the list returns
    // to the first page.
    if (key == sortCol) {
        sortDir = sortDir == QStringLiteral("DESC") ? QStringLiteral("ASC") : QStringLiteral("DESC");
    } else {
        sortCol = key;
        sortDir = QStringLiteral("ASC");
    }
    page = 0;
    return true;
}

void ModuleQuery::setPage(int index, int pageSize)
{
    // At least 1, because lastPage() divides by it. The page has no upper limit here; pageRows()
    // deals with one past the end.
    size = qMax(1, pageSize);
    page = qMax(0, index);
}

// Pages count from 0: with 50 rows to a page, 100 rows end on page 1 and 101 rows on page 2.
int ModuleQuery::lastPage(int total) const
{
    return total <= 0 ? 0 : (total - 1) / size;
}

// Gives the tests for the keyword, or nothing when there is no keyword or no searched field.
// `indexed` allows the full-text index to narrow the rows first. The length is counted in code
// points, because a character outside the basic plane takes two QChars but is one character to the
// trigram tokenizer.
QString ModuleQuery::keywordCondition(bool indexed) const
{
    if (keyword.isEmpty())
        return QString();
    // What is typed is found as typed: % and _ are letters here, not wildcards.
    const QString pattern = q(likeContains(keyword));
    QStringList tests;
    const QList<FieldDef> fields = moduleDefOf(module).fields;
    for (const QJsonValue &key : searchFields(module)) {
        QString column = QStringLiteral("f_") + S(key);
        // A number is found by its text, which the server compares only when told.
        for (const FieldDef &f : fields) {
            if (f.key == S(key) && f.isNumber())
                column = QStringLiteral("CAST(%1 AS TEXT)").arg(column);
        }
        tests.append(QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(column, pattern));
    }
    if (tests.isEmpty())
        return QString();
    // The brackets keep the ORs together: conditions() joins this to other tests with AND, which
    // binds tighter.
    const QString like = QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // The trigram index finds every row holding the text in a searched column (ignoring case more widely
    // than LIKE does), so it narrows the rows and the LIKE tests decide. It needs three characters; shorter
    // texts are tested on every row.
    if (!indexed || keyword.toUcs4().size() < 3)
        return like;
    // Looked for once, when a keyword first needs it.
    if (searchIndexed < 0)
        searchIndexed = hasSearchIndex(module) ? 1 : 0;
    // The answer stays with this object and its copies, so typing further does not look for the
    // index again.
    if (searchIndexed == 0)
        return like;
    // In double quotes FTS5 takes the text as a phrase, so words such as AND or a * are no
    // operators. A quote inside is doubled: 5" pipe becomes "5"" pipe".
    QString phrase = keyword;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QString fts = searchIndexTable(module);
    return QStringLiteral("(id IN (SELECT rowid FROM %1 WHERE %1 MATCH %2) AND %3)")
        .arg(fts, q(QLatin1Char('"') + phrase + QLatin1Char('"')), like);
}

// Starts with a space and WHERE, or is empty, so it can follow the table name directly.
QString ModuleQuery::conditions(bool indexed) const
{
    QStringList conditions;
    const QString search = keywordCondition(indexed);
    if (!search.isEmpty())
        conditions.append(search);
    if (!status.isEmpty() && !statusCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(statusCol, q(status)));
    if (!category.isEmpty() && !categoryCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(categoryCol, q(category)));
    // The module's own condition may hold an OR, hence the brackets.
    const QString extra = moduleDefOf(module).where;
    if (!extra.isEmpty())
        conditions.append(QLatin1Char('(') + bindVars(extra) + QLatin1Char(')'));
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Leaves the full-text index out: the tests read only the table's own columns.
QString ModuleQuery::whereClause() const
{
    return conditions(false);
}

static bool isPlainColumn(const QString &name)
{
    // "f_price" passes, while "f_a, f_b" or an expression does not. Only a name that passes can
    // have its order reversed or be given the id as a tie-break.
    static const QRegularExpression plainColumn(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plainColumn.match(name).hasMatch();
}

QString ModuleQuery::orderBy(bool reversed) const
{
    // A module `order` that is more than a column name is used as written and never turned round.
    if (!isPlainColumn(sortCol))
        return QStringLiteral(" ORDER BY %1 %2").arg(sortCol, sortDir);
    // Reversing swaps the direction: DESC read from the other end is ASC.
    const bool descending = (sortDir == QStringLiteral("DESC")) != reversed;
    const QString dir = descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    if (sortCol == QStringLiteral("id"))
        return QStringLiteral(" ORDER BY id ") + dir;
    // The id settles ties, so rows with equal values keep one fixed order. Without it, a page
    // could repeat or miss rows, and a reversed reading would not be the exact mirror of the
    // forward one. It turns with the column for the same reason.
    return QStringLiteral(" ORDER BY %1 %2, id %2").arg(sortCol, dir);
}

QString ModuleQuery::columnList() const
{
    QString columns = QStringLiteral("id");
    // All of the module's fields, not only the listed ones; newestPageStatement() needs them, as
    // its conditions test the columns this selects.
    for (const FieldDef &field : moduleDefOf(module).fields)
        columns += QLatin1Char(',') + field.column();
    return columns;
}

QString ModuleQuery::countStatement() const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, conditions(true));
}

QString ModuleQuery::pageStatement() const
{
    // One arg() call fills every place in a single pass. Chained calls would also replace inside
    // the conditions, where a search pattern such as '%5%' holds what looks like a place marker.
    // The offset is computed in 64 bits, since page times size can pass the range of int.
    return QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
        .arg(columnList(), table, conditions(true), orderBy(false), QString::number(size),
             QString::number(qint64(page) * size));
}

QString ModuleQuery::allRowsStatement() const
{
    return QStringLiteral("SELECT %1 FROM %2%3%4").arg(columnList(), table, conditions(true), orderBy(false));
}

namespace {

// The `sum_by` member of a summed field when it is whole: the column it splits by, and its two values.
struct SumSplit
{
    QString column;
    QString plus;
    QString minus;
};

// All or nothing: a missing value, or a column the module does not have, gives an empty column,
// which callers read as a plain sum.
SumSplit sumSplit(const QJsonObject &module, const QJsonObject &field)
{
    const std::optional<SumByDef> by = readField(field).sumBy;
    if (!by || by->field.isEmpty() || by->plus.isEmpty() || by->minus.isEmpty())
        return SumSplit();
    const FieldDef *named = moduleDefOf(module).field(by->field);
    return named ? SumSplit{named->column(), by->plus, by->minus} : SumSplit();
}

} // namespace

// A plain summed field gives one part, a split one gives two in a row, plus before minus.
// sumsTextOf() walks the results in this order, so the two must change together. Each part carries
// one expression over the module's table and another over the kept figures.
QList<ModuleQuery::SumPart> ModuleQuery::sumParts() const
{
    QList<SumPart> parts;
    for (const QJsonValue &value : listCols) {
        const QJsonObject field = value.toObject();
        const FieldDef def = readField(field);
        if (!def.sum)
            continue;
        const QString column = def.column();
        const SumSplit split = sumSplit(module, field);
        const QString kept = KeptFigures::sumColumn(column);
        if (split.column.isEmpty()) {
            parts.append({field, column, QString(), column, kept});
            continue;
        }
        // Income and expense in one column are two figures, never one sum.
        for (const QString &side : {split.plus, split.minus}) {
            // Without an ELSE, rows of the other side give NULL, which SUM skips. Rows of 100 on
            // the plus side and 30 on the minus side thus give the figures 100 and 30.
            parts.append({field, QStringLiteral("CASE WHEN %1=%2 THEN %3 END").arg(split.column, q(side), column),
                          split.column, column,
                          QStringLiteral("CASE WHEN %1=%2 THEN %3 END")
                              .arg(KeptFigures::groupColumn(split.column), q(side), kept)});
        }
    }
    return parts;
}

QList<QPair<QJsonObject, QString>> ModuleQuery::sumStatements() const
{
    QList<QPair<QJsonObject, QString>> statements;
    const QString where = conditions(true);
    for (const SumPart &part : sumParts())
        statements.append({part.field, QStringLiteral("SELECT SUM(%1) FROM %2%3").arg(part.expression, table, where)});
    return statements;
}

QString ModuleQuery::figuresStatement() const
{
    QStringList columns{QStringLiteral("COUNT(*) AS n")};
    // `columns` already holds the count, so size() - 1 numbers the sums from s0.
    for (const SumPart &part : sumParts())
        columns.append(QStringLiteral("SUM(%1) AS s%2").arg(part.expression).arg(columns.size() - 1));
    return QStringLiteral("SELECT %1 FROM %2%3").arg(columns.join(QStringLiteral(", ")), table, conditions(true));
}

// A keyword or a condition of the module's own picks rows by values the kept figures are not
// grouped by, so these answer only without them. Status and category are grouped columns and do no
// harm. present() comes last, as it may have to query the database.
bool ModuleQuery::figuresAreKept() const
{
    return keyword.isEmpty() && S(module.value(QStringLiteral("where"))).isEmpty() && !kept.figureTable().isEmpty() &&
           kept.present();
}

bool ModuleQuery::readKeptFigures(int *total, QStringList *sums) const
{
    if (!figuresAreKept())
        return false;
    // A database without them (its set-up could not make them) answers nothing: the rows are counted.
    const QList<QJsonObject> rows = queryRows(keptFiguresStatement());
    // An aggregate without GROUP BY gives exactly one row, so any other number means the statement
    // did not run.
    if (rows.size() != 1)
        return false;
    const QJsonObject row = rows.first();
    *total = int(row.value(QStringLiteral("total")).toDouble());
    sums->clear();
    for (int i = 0; i < sumParts().size(); ++i) {
        const QJsonValue value = row.value(QStringLiteral("s%1").arg(i));
        // The sum is NULL when no kept row matches or none falls on that side, and reads as 0.
        // Seventeen significant digits carry a double through text without loss.
        sums->append(value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : QStringLiteral("0"));
    }
    return true;
}

ModuleQuery::Figures ModuleQuery::figures() const
{
    Figures f;
    QStringList sums;
    // A single read of the kept table answers both the count and the sums; only without it are the
    // rows themselves counted and summed.
    if (readKeptFigures(&f.count, &sums)) {
        f.sumsText = sumsTextOf(sums);
        return f;
    }
    f.count = countSql(countStatement());
    f.sumsText = sumsText();
    return f;
}

QString ModuleQuery::keptFiguresStatement() const
{
    // Several sets can match one filter: with a status chosen, categories holding 4, 5 and 6 rows
    // add up to 15. Where no set matches, SUM gives NULL, hence the 0.
    QStringList columns{QStringLiteral("COALESCE(SUM(n),0) AS total")};
    for (const SumPart &part : sumParts())
        columns.append(QStringLiteral("SUM(%1) AS s%2").arg(part.keptExpression).arg(columns.size() - 1));
    QStringList conditions;
    if (!status.isEmpty() && !statusCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(KeptFigures::groupColumn(statusCol), q(status)));
    if (!category.isEmpty() && !categoryCol.isEmpty())
        conditions.append(QStringLiteral("%1=%2").arg(KeptFigures::groupColumn(categoryCol), q(category)));
    return QStringLiteral("SELECT %1 FROM %2%3")
        .arg(columns.join(QStringLiteral(", ")), kept.figureTable(),
             conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")));
}

int ModuleQuery::count() const
{
    int total = 0;
    QStringList sums;
    if (readKeptFigures(&total, &sums))
        return total;
    return countSql(countStatement());
}

// `total` must be the count under the same conditions, because a reversed offset is measured from
// the end. When `reversed` comes back true, the caller has to turn the rows round.
QString ModuleQuery::pageStatement(int total, bool *reversed) const
{
    *reversed = false;
    // With 1010 rows, 50 to a page, page 20 covers 1000 to 1010 and is read from the far end as
    // LIMIT 10 OFFSET 0; page 19 ends at 1000 and becomes LIMIT 50 OFFSET 10. An unknown total, a
    // page in the first half or past the end, or an order that cannot be reversed takes the plain
    // statement.
    const qint64 offset = qint64(page) * size;
    const qint64 end = std::min<qint64>(total, offset + size);
    if (total < 0 || offset <= total / 2 || !isPlainColumn(sortCol) || end <= offset)
        return pageStatement();
    // Skipping rows costs as many steps as are skipped; from the other end the far half is near.
    *reversed = true;
    return QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT %5 OFFSET %6")
        .arg(columnList(), table, conditions(true), orderBy(true), QString::number(end - offset),
             QString::number(total - end));
}

// A quick first page for a keyword, searching only the newest `window` rows. It may hold fewer
// rows than a full page although older ones match. An empty text means the current sort, page or
// module condition does not allow this shortcut.
QString ModuleQuery::newestPageStatement(qint64 window) const
{
    if (keyword.isEmpty() || sortCol != QStringLiteral("id") || sortDir != QStringLiteral("DESC") || page != 0 ||
        !S(module.value(QStringLiteral("where"))).isEmpty())
        return QString();
    // The subquery's LIMIT keeps it from being merged into the outer one, so only the newest rows are tested.
    return QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 ORDER BY id DESC LIMIT %3) AS newest%4 ORDER BY id DESC "
                          "LIMIT %5")
        .arg(columnList(), table, QString::number(window), conditions(false), QString::number(size));
}

QList<QJsonObject> ModuleQuery::pageRows(int total) const
{
    // A page past a known end needs no query. A total of 0 or less still runs the statement.
    if (total >= 0 && qint64(page) * size >= total && total > 0)
        return {};
    bool reversed = false;
    QList<QJsonObject> rows = queryRows(pageStatement(total, &reversed));
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<QJsonObject> ModuleQuery::allRows() const
{
    return queryRows(allRowsStatement());
}

namespace {

// The ids at the edges of the pieces read so far by place: a piece next to one already read is found by its
// neighbour's id through the primary key instead of by counting past every row before it.
struct PieceEdges
{
    QHash<qint64, qint64> lastBefore; // place -> id of the row just before it
    QHash<qint64, qint64> firstAt;    // place -> id of the row there

    void note(qint64 offset, qint64 firstId, qint64 lastId, qint64 rows)
    {
        // Bounds the memory. Forgetting the edges costs only speed, since a piece without a known
        // neighbour is found by its offset.
        if (lastBefore.size() > 20000) {
            lastBefore.clear();
            firstAt.clear();
        }
        // After 50 rows read at place 100, the piece at 150 can start behind the last id, and a
        // piece of 50 at place 50 can end before the first.
        firstAt.insert(offset, firstId);
        lastBefore.insert(offset + rows, lastId);
    }
};

// The cells of a statement's rows as output shows them; the statement's last column, after them, is the id.
TableRows readRows(SqliteStatement &statement, int n, const QList<FieldDef> &listed,
                   const std::function<QString(int column, const QString &text)> &shown, QList<qint64> *ids)
{
    TableRows rows;
    // The size is tested first, so that no row is stepped to and then lost once n rows are full.
    while (rows.size() < n && statement.nextRow()) {
        QStringList cells;
        cells.reserve(listed.size());
        for (int i = 0; i < listed.size(); ++i) {
            // A stored text is its own text: only numbers and empty cells need the field's reading.
            cells.append(shown(i, statement.columnIsText(i) ? statement.columnText(i)
                                                            : fieldValueText(statement.columnValue(i), listed.at(i))));
        }
        // `ids` may be given only when the statement selects the id after the listed columns.
        if (ids)
            ids->append(qint64(statement.columnValue(int(listed.size())).toDouble()));
        rows.append(cells);
    }
    return rows;
}

} // namespace

// Finds a piece by a neighbour's id when sorting by id, otherwise by its offset from the nearer
// end. As with pageStatement(), `reversed` tells the caller to turn the rows round.
QString ModuleQuery::pieceStatement(const QString &columns, qint64 offset, int count, qint64 total,
                                    const QHash<qint64, qint64> &lastBefore, const QHash<qint64, qint64> &firstAt,
                                    bool *reversed) const
{
    *reversed = false;
    const QString where = conditions(true);
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(columns, table);
    // Only in id order does a neighbour's id say where a piece begins or ends.
    if (sortCol == QStringLiteral("id")) {
        const bool descending = sortDir == QStringLiteral("DESC");
        auto keyed = [&](bool before, qint64 id) {
            *reversed = before;
            // Descending, the rows after id 900 are those with id<900. The rows before it are
            // id>900 read ascending, so that LIMIT keeps the ones nearest to it.
            const QString test =
                QStringLiteral("id%1%2").arg(descending != before ? QLatin1Char('<') : QLatin1Char('>')).arg(id);
            return select +
                   (where.isEmpty() ? QStringLiteral(" WHERE ") + test : where + QStringLiteral(" AND ") + test) +
                   orderBy(before) + QStringLiteral(" LIMIT %1").arg(count);
        };
        if (lastBefore.contains(offset))
            return keyed(false, lastBefore.value(offset));
        if (firstAt.contains(offset + count))
            return keyed(true, firstAt.value(offset + count));
    }
    // Skipping rows costs as many steps as are skipped; from the other end the far half is near.
    const qint64 end = std::min<qint64>(total, offset + count);
    if (offset > total / 2 && isPlainColumn(sortCol) && end > offset) {
        *reversed = true;
        return select + where + orderBy(true) +
               QStringLiteral(" LIMIT %1 OFFSET %2").arg(end - offset).arg(total - end);
    }
    return select + where + orderBy(false) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(offset);
}

// Gives the list's rows as output needs them, either one after another through rewind and next, or
// by place through at. The closures share the open statement and their state, and keep both alive
// for as long as the source is held.
TableSource ModuleQuery::listRowsSource(const std::function<QString(int column, const QString &text)> &shown) const
{
    QStringList columns;
    QList<FieldDef> listed;
    for (const QJsonValue &value : listCols) {
        listed.append(readField(value.toObject()));
        columns.append(listed.last().column());
    }
    // Without listed columns the id keeps the statement valid; its rows then have no cells.
    const QString columnText = columns.isEmpty() ? QStringLiteral("id") : columns.join(QLatin1Char(','));
    // Read past the driver: wrapping every cell of millions of rows costs far more than reading it.
    auto statement = std::make_shared<SqliteStatement>(
        QStringLiteral("SELECT %1 FROM %2%3%4").arg(columnText, table, conditions(true), orderBy(false)));
    TableSource source;
    source.rows = count();
    // SQLite starts a statement stepped past its end again from its first row: past the end stays there.
    auto ended = std::make_shared<bool>(false);
    source.rewind = [statement, ended] {
        statement->rewind();
        *ended = false;
    };
    source.next = [statement, ended, listed, shown](int n) {
        // A read shorter than n marks the end. With 200 rows read by 100, the third call finds
        // none and sets the mark, and later calls no longer step the statement.
        if (*ended)
            return TableRows();
        TableRows rows = readRows(*statement, n, listed, shown, nullptr);
        *ended = rows.size() < n;
        return rows;
    };
    auto edges = std::make_shared<PieceEdges>();
    // A copy, so that pieces keep the filters and order of this moment, matching `total`, even
    // when the list is searched or sorted meanwhile.
    const ModuleQuery self = *this;
    const qint64 total = source.rows;
    source.at = [self, edges, total, columnText, listed, shown](qint64 offset, int n) {
        bool reversed = false;
        SqliteStatement piece(self.pieceStatement(columnText + QStringLiteral(",id"), offset, n, total,
                                                  edges->lastBefore, edges->firstAt, &reversed));
        QList<qint64> ids;
        TableRows rows = readRows(piece, n, listed, shown, &ids);
        // The ids turn with the rows, as note() expects the first and last id in list order.
        if (reversed) {
            std::reverse(rows.begin(), rows.end());
            std::reverse(ids.begin(), ids.end());
        }
        if (!ids.isEmpty())
            edges->note(offset, ids.first(), ids.last(), rows.size());
        return rows;
    };
    return source;
}

QString ModuleQuery::sumsText() const
{
    QStringList sums;
    int total = 0;
    if (readKeptFigures(&total, &sums))
        return sumsTextOf(sums);
    QString stamp;
    // The stamp is taken once, before the first sum, so all the sums of one text go by the same
    // state of the data, and a list without sums never asks for it.
    for (const auto &[field, statement] : sumStatements()) {
        // A sum over a whole large table takes a scan of its index; while nothing changed it stays as it was.
        if (stamp.isEmpty())
            stamp = dataStamp();
        sums.append(cachedScalar(statement, QStringLiteral("0"), stamp));
    }
    return sumsTextOf(sums);
}

// `sums` holds one text per part of sumParts(), in its order. The index moves on by one for a
// plain field and by two for a split one, so sumSplit() must decide here exactly as it did there.
QString ModuleQuery::sumsTextOf(const QStringList &sums) const
{
    QStringList parts;
    int i = 0;
    const QList<SumPart> figures = sumParts();
    while (i < figures.size()) {
        const QJsonObject field = figures.at(i).field;
        const FieldDef def = readField(field);
        // A summed field without a type reads as money.
        const FieldType type = def.typeWritten ? def.type : FieldType::Money;
        const SumSplit split = sumSplit(module, field);
        if (split.column.isEmpty()) {
            const QString sum = sums.value(i++);
            QString shown = sum;
            // Money shows two decimals after the sign, a number goes through wholeOrTwoDecimals(),
            // and other types show the sum's text as it came.
            if (type == FieldType::Money)
                shown = QStringLiteral("¥ ") + QString::number(toNum(sum), 'f', 2);
            else if (type == FieldType::Num)
                shown = ::wholeOrTwoDecimals(toNum(sum));
            parts.append(QStringLiteral("%1合计: %2").arg(def.named ? def.caption : QString(), shown));
            continue;
        }
        const double plus = toNum(sums.value(i++));
        const double minus = toNum(sums.value(i++));
        auto shown = [&type](double x) {
            if (type != FieldType::Money)
                return ::wholeOrTwoDecimals(x);
            // Rounded first, so that a net of -0.001 reads ¥0.00 and not -¥0.00.
            const QString digits = QString::number(std::fabs(x), 'f', 2);
            const bool negative = x < 0 && digits != QStringLiteral("0.00");
            return (negative ? QStringLiteral("-¥") : QStringLiteral("¥")) + digits;
        };
        // Plus 100 and minus 130.5 in a money field read ¥100.00 and ¥130.50, with a net of
        // -¥30.50.
        parts.append(QStringLiteral("%1合计 %2 · %3合计 %4 · 净额 %5")
                         .arg(split.plus, shown(plus), split.minus, shown(minus), shown(plus - minus)));
    }
    return parts.join(QStringLiteral("    "));
}

// Deleted rows leave gaps in the ids, so the estimate can lie above the real count. An empty table
// gives 0.
bool ModuleQuery::searchTakesLong(qint64 rows) const
{
    if (keyword.isEmpty())
        return false;
    // The largest id stands in for the row count: it needs no scan.
    return countSql(QStringLiteral("SELECT IFNULL(MAX(id),0) FROM ") + table) > rows;
}
