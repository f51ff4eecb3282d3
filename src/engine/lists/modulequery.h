#pragma once
// The list query of one module page: search, the two option filters, the module's own `where`, sort and
// paging, turned into the count, page, sum and all-rows statements. The page sets what the user chose and
// renders what comes back; nothing here knows of windows.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "engine/lists/keptfigures.h"
#include "engine/output/tableoutput.h"

class ModuleQuery
{
public:
    explicit ModuleQuery(const QJsonObject &module);

    // The first option field (not marked filter2) filters by status; a filter2 field, or else the second
    // option field, by category. Empty when the module has none.
    QString statusColumn() const { return statusCol; }
    QString categoryColumn() const { return categoryCol; }
    QStringList statusOptions() const { return statusOpts; }
    QStringList categoryOptions() const { return categoryOpts; }
    // The filters' first items, naming the field they filter: "全部会员等级"; "全部状态" / "全部类别" without one.
    QString statusAllCaption() const;
    QString categoryAllCaption() const;

    void setKeyword(const QString &text) { keyword = text.trimmed(); }
    // An empty value means all.
    void setStatus(const QString &value) { status = value; }
    void setCategory(const QString &value) { category = value; }

    QString sortColumn() const { return sortCol; }
    QString sortOrder() const { return sortDir; }
    // Sorting by list column `index`: the same column again flips the order, a new one starts ascending.
    // Out-of-range indexes are ignored; returns whether the sort changed.
    bool sortByListColumn(int index);

    void setPage(int index, int size);
    int pageIndex() const { return page; }
    int pageSize() const { return size; }
    // The last page index for `total` rows (0 when there are none).
    int lastPage(int total) const;

    // " WHERE ..." or empty: the conditions as written, which the statements below test the same way.
    QString whereClause() const;
    QString countStatement() const;
    QString pageStatement() const;
    // The statement pageRows(total) runs; *reversed tells that its rows come in the opposite order.
    QString pageStatement(int total, bool *reversed) const;
    QString allRowsStatement() const;
    // The count and every sum in one pass: columns n, s0, s1... (the sums in sumStatements() order).
    QString figuresStatement() const;
    // One statement per list field marked `sum`, in list order; two for a field with `sum_by` (what its plus
    // value adds, then what its minus value takes away).
    QList<QPair<QJsonObject, QString>> sumStatements() const;

    // Running them.
    int count() const;
    // The count and the sums' text at once: one statement when the figures are kept.
    struct Figures
    {
        int count = 0;
        QString sumsText;
    };
    Figures figures() const;
    // With the matching count known, a page in the far half is read from the other end of the order.
    QList<QJsonObject> pageRows(int total = -1) const;
    QList<QJsonObject> allRows() const;
    // The same rows' list columns read a piece at a time for output, straight from SQLite: each cell is its
    // value's text (recVal) as `shown(list column, text)` turns it.
    TableSource listRowsSource(const std::function<QString(int column, const QString &text)> &shown) const;
    // "金额合计: ¥ 12.00    数量合计: 3" for the current conditions; a `sum_by` field reads
    // "收入合计 ¥30.00 · 支出合计 ¥12.00 · 净额 ¥18.00".
    QString sumsText() const;
    // The same text from the sums as read elsewhere, in sumStatements() order.
    QString sumsTextOf(const QStringList &sums) const;
    // The statement reading `count` rows from place `offset` of `total` with `columns`: after or before an id
    // already read at that edge when sorted by id, else counting from the nearer end; *reversed tells that
    // its rows come in the opposite order.
    QString pieceStatement(const QString &columns, qint64 offset, int count, qint64 total,
                           const QHash<qint64, qint64> &lastBefore, const QHash<qint64, qint64> &firstAt,
                           bool *reversed) const;
    // True when a keyword is searched in a table over `rows` rows: even through the trigram index a keyword
    // that many rows hold takes long, so a page reads its rows, count and sums off the window's thread.
    bool searchTakesLong(qint64 rows = 20000) const;
    // The first page of a keyword search in the module's own newest-first order, tested on the newest `window`
    // rows alone; empty for another order or page. When it comes back full it is the page, found in a few
    // milliseconds however many rows hold the keyword.
    QString newestPageStatement(qint64 window = 20000) const;

    // The count and sums of the current filters come from the kept figures (no keyword, no module `where`).
    bool figuresAreKept() const;
    // Their statement: columns total, s0, s1... (the sums as figuresStatement() gives them).
    QString keptFiguresStatement() const;
    // Reads them; false when they are not kept for the current conditions or cannot be read.
    bool readKeptFigures(int *total, QStringList *sums) const;
    const KeptFigures &keptFigures() const { return kept; }
    // Those and, for a module with a date field, the same kept by its first date field too, and those its `keep`
    // names.
    QList<KeptFigures> allKeptFigures() const;

    // A sum or number shown whole when it is whole, else with two decimals.

private:
    // One summed figure: a field's column, or the part of it whose `sum_by` field holds one value.
    struct SumPart
    {
        QJsonObject field;
        QString expression;
        // The column a `sum_by` splits by (else empty), the summed column, and the expression on the kept figures.
        QString splitColumn;
        QString column;
        QString keptExpression;
    };
    QList<SumPart> sumParts() const;
    QString columnList() const;
    // The search as LIKE tests; `indexed` first narrows the rows through the trigram index when it can.
    QString keywordCondition(bool indexed) const;
    QString conditions(bool indexed) const;
    // The sort with the id as the last key, so every row has one place and a page its rows.
    QString orderBy(bool reversed) const;

    QJsonObject module;
    QString table;
    QJsonArray listCols;
    QString statusCol;
    QString categoryCol;
    QStringList statusOpts;
    QStringList categoryOpts;
    QString statusName;
    QString categoryName;
    QString keyword;
    QString status;
    QString category;
    QString sortCol;
    QString sortDir = QStringLiteral("DESC");
    int page = 0;
    int size = 60;
    mutable int searchIndexed = -1;
    KeptFigures kept;
    KeptFigures keptDaily;
    KeptFigures keptForReports; // by the module's `keep`
};
