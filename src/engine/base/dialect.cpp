/*
 * Turns the SQLite statements the program is written in into PostgreSQL ones, and looks after the
 * server session. serverSql() tries its special cases in order and sends an ordinary statement
 * through aliasSubqueries(), qualifyUpsert() and translateWords(). Functions and catalogue views
 * that PostgreSQL lacks are created by the statements from serverFunctionsSql(). A statement that
 * is refused becomes one that raises an error, and is collected for takeUntranslatedStatements().
 * One result may hold several statements, which serverStatements() splits again. After a reconnect
 * the session has to be prepared and subscribed again, as reconnectServer() does.
 */
#include "engine/base/dialect.h"

#include "engine/base/changes.h"
#include "engine/base/globals.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimeZone>

bool isServerDriver(const QString &driverName)
{
    return driverName == QStringLiteral("QPSQL");
}

bool onServer()
{
    return isServerDriver(DB().driverName());
}

static bool &openTransaction()
{
    // One flag per thread, so a transaction open on one thread does not show on another.
    static thread_local bool open = false;
    return open;
}

bool transactionOpen()
{
    return openTransaction();
}

void setTransactionOpen(bool open)
{
    openTransaction() = open;
}

// The connection is returned unopened. On a server it takes the main connection's settings under
// the new name, and path and sqliteOptions go unused; otherwise it is a further SQLite connection
// to the file at path.
QSqlDatabase addReaderDatabase(const QString &name, const QString &path, const QString &sqliteOptions)
{
    if (onServer())
        return QSqlDatabase::cloneDatabase(DB().connectionName(), name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(sqliteOptions);
    return db;
}

namespace {

// Letters are Unicode letters here, so a Chinese name or alias counts as one word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The end of the quoted text starting at `from` (its closing quote included).
int skipQuoted(const QString &sql, int from)
{
    // A doubled quote stands for one quote inside the text: from the start of 'it''s' the scan
    // steps over the pair and returns 7, just past the last quote. Text that does not close runs
    // to the end of sql.
    const QChar quote = sql.at(from);
    int i = from + 1;
    while (i < sql.size()) {
        if (sql.at(i) == quote) {
            if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// The index of the ")" closing the "(" at `open`; `arguments`, when given, counts the call's arguments at its own
// depth.
int closingParen(const QString &sql, int open, int *arguments = nullptr)
{
    // Quoted text is jumped over, so a bracket or comma inside a literal does not count. The
    // result is -1 when the bracket at `open` is not closed. Commas are added to what *arguments
    // already holds, so the caller sets the start value.
    int depth = 0;
    for (int i = open; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = skipQuoted(sql, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
        else if (c == QLatin1Char(',') && depth == 1 && arguments)
            ++*arguments;
        ++i;
    }
    return -1;
}

// The number of arguments of the call whose "(" is at `open`.
int argumentCount(const QString &sql, int open)
{
    // Starts at 1 because commas separate arguments: MAX(a, f(b, c)) has one comma at its own
    // depth and counts 2. Empty brackets give 1 as well, so the result answers whether there is
    // more than one argument, not whether there is one.
    int count = 1;
    closingParen(sql, open, &count);
    return count;
}

// One word outside quotes, as the server needs it; `sql` from `end` on is what follows it.
QString serverWord(const QString &word, const QString &sql, int end, const QString &previous, QChar before)
{
    const QString upper = word.toUpper();
    // A name counts as a call only with the bracket directly after it, so a column that shares a
    // function's name is left alone.
    const bool call = end < sql.size() && sql.at(end) == QLatin1Char('(');
    if (call && upper == QStringLiteral("IFNULL"))
        return QStringLiteral("COALESCE");
    // With several arguments SQLite's MIN and MAX pick among the values of one row, which
    // PostgreSQL calls LEAST and GREATEST. With one argument they are the aggregate in both, and
    // the word stays.
    if (call && (upper == QStringLiteral("MIN") || upper == QStringLiteral("MAX")) && argumentCount(sql, end) > 1)
        return upper == QStringLiteral("MIN") ? QStringLiteral("LEAST") : QStringLiteral("GREATEST");
    // The sl_ functions come from serverFunctionsSql() and accept SQLite's modifiers. After a dot
    // the word is part of a qualified name and is not replaced.
    if (call && before != QLatin1Char('.') && (upper == QStringLiteral("DATE") || upper == QStringLiteral("DATETIME")))
        return QStringLiteral("sl_") + word.toLower();
    if (call && upper == QStringLiteral("GROUP_CONCAT"))
        return QStringLiteral("sl_group_concat");
    if (call && upper == QStringLiteral("LAST_INSERT_ROWID"))
        return QStringLiteral("lastval");
    // SQLite's LIKE ignores the case of ASCII letters. PostgreSQL's LIKE minds case, and ILIKE
    // does not.
    if (upper == QStringLiteral("LIKE"))
        return QStringLiteral("ILIKE");
    // PostgreSQL folds unquoted names to lower case; a result column keeps the case the statement gave it.
    if (previous == QStringLiteral("AS") && word != word.toLower() && word != upper)
        return QLatin1Char('"') + word + QLatin1Char('"');
    // REAL is eight bytes wide in SQLite but four in PostgreSQL, where amounts would lose digits.
    // The word is replaced after AS, as in a cast, and in CREATE or ALTER statements; elsewhere it
    // is left as it is.
    if (upper == QStringLiteral("REAL") &&
        (previous == QStringLiteral("AS") || sql.startsWith(QLatin1String("CREATE")) ||
         sql.startsWith(QLatin1String("ALTER"))))
        return QStringLiteral("DOUBLE PRECISION");
    return word;
}

// SQLite's GLOB pattern as a PostgreSQL regular expression matching the whole text.
QString globRegex(const QString &glob)
{
    // The anchors are needed because GLOB tests the whole text while a regular expression matches
    // anywhere in it: A*[0-9]? becomes ^A.*[0-9].$
    QString re = QStringLiteral("^");
    for (int i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        if (c == QLatin1Char('*')) {
            re += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            re += QLatin1Char('.');
        } else if (c == QLatin1Char('[')) {
            // The search starts two places on, so a ] that comes first in the set belongs to it,
            // as in []a]. A set that does not close gives an empty result, and translateWords()
            // then leaves the GLOB as it stands.
            const int close = glob.indexOf(QLatin1Char(']'), i + 2);
            if (close < 0)
                return QString();
            re += glob.mid(i, close - i + 1);
            i = close;
        } else if (QStringLiteral("\\.^$+(){}|").contains(c)) {
            re += QLatin1Char('\\') + c;
        } else {
            re += c;
        }
    }
    return re + QLatin1Char('$');
}

// Where SQLite reads a condition, the words after which a bare 1 or 0 stands for true or false.
bool conditionWord(const QString &word)
{
    // Expects upper case, which is how translateWords() keeps the previous word.
    return word == QStringLiteral("WHERE") || word == QStringLiteral("AND") || word == QStringLiteral("OR") ||
           word == QStringLiteral("ON") || word == QStringLiteral("HAVING");
}

// A bare 1 or 0 that is a whole condition: nothing but the clause's end follows it.
bool wholeCondition(const QString &sql, int end)
{
    // In "WHERE 1 AND x=2" the 1 passes, as AND follows it. In "WHERE 1=1" it does not, and need
    // not: the comparison is already a truth value in PostgreSQL.
    static const QRegularExpression after(
        QStringLiteral("^\\s*(?:$|\\)|;|(?:AND|OR|ORDER|GROUP|LIMIT|UNION|WHERE|JOIN|LEFT|INNER|HAVING)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return after.match(QStringView(sql).mid(end)).hasMatch();
}

// One pass from left to right that copies into out. previous is the last word in upper case,
// cleared by punctuation or quoted text, so it tells which word stands directly before the current
// one; before is the last punctuation mark or quote, and null after a word. Quoted text is copied
// unchanged, which keeps a LIKE or a 1 inside a literal as it is. GLOB with a literal and CAST to
// TEXT span more than one word, so their branches consume the whole construct and move i past it.
QString translateWords(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    QString previous;
    QChar before;
    for (int i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = skipQuoted(sql, i);
            out += sql.mid(i, end - i);
            previous.clear();
            before = c;
            i = end;
            continue;
        }
        if (isWordChar(c) && !(i > 0 && isWordChar(sql.at(i - 1)))) {
            int end = i;
            while (end < sql.size() && isWordChar(sql.at(end)))
                ++end;
            const QString word = sql.mid(i, end - i);
            // The index of the first character after the blanks that follow the word. Trimming
            // strips the far end too, so this relies on the callers passing text without trailing
            // blanks.
            const int literal = end + int(sql.mid(end).size() - sql.mid(end).trimmed().size());
            if (word.toUpper() == QStringLiteral("GLOB") && literal < sql.size() &&
                sql.at(literal) == QLatin1Char('\'')) {
                // col GLOB 'pattern' as a regular expression; NOT GLOB as its negation.
                const int close = skipQuoted(sql, literal);
                // globRegex() works on the plain pattern, so the literal loses its outer quotes
                // and its doubled quotes become single. They are doubled again when the expression
                // is written out as a literal.
                const QString regex = globRegex(
                    sql.mid(literal + 1, close - literal - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
                if (!regex.isEmpty()) {
                    const bool negated = previous == QStringLiteral("NOT");
                    // The NOT has already been copied to out, so it is cut off again: c NOT GLOB
                    // 'A*' becomes c !~ '^A.*$'.
                    if (negated)
                        out.chop(out.size() - out.lastIndexOf(QStringLiteral("NOT"), -1, Qt::CaseInsensitive));
                    out += (negated ? QStringLiteral("!~ '") : QStringLiteral("~ '")) +
                           QString(regex).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
                    previous.clear();
                    before = QLatin1Char('\'');
                    i = close;
                    continue;
                }
            }
            // CAST(x AS TEXT) writes a number as SQLite does (88.0, not 88).
            if (word.toUpper() == QStringLiteral("CAST") && end < sql.size() && sql.at(end) == QLatin1Char('(')) {
                // The inner expression is translated by a call of its own, so CAST(IFNULL(a,0) AS
                // TEXT) becomes sl_text(COALESCE(a,0)). A cast to another type, or one whose
                // bracket does not close, falls through and is handled word by word.
                const int close = closingParen(sql, end);
                static const QRegularExpression asText(QStringLiteral("\\s+AS\\s+TEXT\\s*$"),
                                                       QRegularExpression::CaseInsensitiveOption);
                const QString inner = close > end ? sql.mid(end + 1, close - end - 1) : QString();
                const QRegularExpressionMatch m = asText.match(inner);
                if (m.hasMatch()) {
                    out +=
                        QStringLiteral("sl_text(") + translateWords(inner.left(m.capturedStart())) + QLatin1Char(')');
                    previous.clear();
                    before = QLatin1Char(')');
                    i = close + 1;
                    continue;
                }
            }
            // The AND of a BETWEEN is followed by its upper bound, not by a condition: in "n
            // BETWEEN 0 AND 1" the 1 has to stay a number. The test looks at the text already
            // written, which at that point ends in "BETWEEN 0 AND ".
            static const QRegularExpression between(QStringLiteral("\\bBETWEEN\\s+(?:(?!\\bAND\\b).)+\\bAND\\s*$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if ((word == QStringLiteral("1") || word == QStringLiteral("0")) && conditionWord(previous) &&
                wholeCondition(sql, end) && !(previous == QStringLiteral("AND") && between.match(out).hasMatch()))
                out += word == QStringLiteral("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else
                out += serverWord(word, sql, end, previous, before);
            previous = word.toUpper();
            before = QChar();
            i = end;
            continue;
        }
        // SQLite's unary + on a column keeps the planner off its index; PostgreSQL has no + for text.
        if (c == QLatin1Char('+') && i + 1 < sql.size() &&
            (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_')) &&
            (conditionWord(previous) || previous == QStringLiteral("BY") || previous == QStringLiteral("NOT") ||
             (previous.isEmpty() && (before == QLatin1Char('(') || before == QLatin1Char(','))))) {
            // Dropped only where it opens an operand, as in "WHERE +f_day" or "(+f_day". In "a +b"
            // the previous word is A, so the plus is an addition and stays.
            ++i;
            continue;
        }
        // Blanks leave both markers alone, so two words count as neighbours however much space is
        // between them.
        if (!c.isSpace()) {
            previous.clear();
            before = c;
        }
        out += c;
        ++i;
    }
    return out;
}

// PostgreSQL wants a name for every subquery in FROM; SQLite does not. Ones without get "sl_sub<n>".
QString aliasSubqueries(const QString &sql)
{
    // The bracket must be followed by SELECT or WITH, so a bracketed join is not given a name.
    static const QRegularExpression opening(QStringLiteral("\\b(?:FROM|JOIN)\\s*\\(\\s*(?=SELECT\\b|WITH\\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A word after the closing bracket is the name, or the AS before it, unless it starts the next
    // clause. The clause words are listed because ") WHERE" would otherwise pass for a subquery
    // called WHERE.
    static const QRegularExpression named(
        QStringLiteral("^\\s*(?!(?:WHERE|GROUP|ORDER|LIMIT|UNION|EXCEPT|INTERSECT|JOIN|LEFT|INNER|CROSS|ON|HAVING|"
                       "WINDOW)\\b)[A-Za-z_]"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    int from = 0;
    int n = 0;
    for (;;) {
        const QRegularExpressionMatch m = opening.match(out, from);
        if (!m.hasMatch())
            return out;
        const int open = out.indexOf(QLatin1Char('('), m.capturedStart());
        const int close = closingParen(out, open);
        if (close < 0)
            return out;
        if (!named.match(out.mid(close + 1)).hasMatch())
            out.insert(close + 1, QStringLiteral(" AS sl_sub%1").arg(++n));
        // The search goes on just inside the bracket rather than after it, so a subquery nested in
        // this one gets a name too. "FROM (SELECT 1) WHERE x" has become "FROM (SELECT 1) AS
        // sl_sub1 WHERE x" by now.
        from = open + 1;
    }
}

// In "ON CONFLICT … DO UPDATE SET a=a+excluded.a" PostgreSQL wants the kept row's columns named with
// their table; SQLite takes them bare.
QString qualifyUpsert(const QString &sql)
{
    static const QRegularExpression insert(QStringLiteral("^INSERT INTO (\\w+)"));
    const QRegularExpressionMatch table = insert.match(sql);
    // The statement comes back unchanged without this text, or when it does not begin with INSERT
    // INTO and a plain table name.
    const int set = sql.indexOf(QLatin1String("DO UPDATE SET "));
    if (!table.hasMatch() || set < 0)
        return sql;
    // 14 is the length of "DO UPDATE SET ", so tail begins at the first assigned column.
    const int from = set + 14;
    QString tail = sql.mid(from);
    // Finds the names to the left of a single equals sign, which are the columns the statement
    // assigns.
    static const QRegularExpression assigned(QStringLiteral("(?:^|,)\\s*(\\w+)\\s*=(?!=)"));
    QStringList columns;
    for (auto it = assigned.globalMatch(tail); it.hasNext();)
        columns << it.next().captured(1);
    // Matches a bare word that has no qualifier, is not being assigned and is not a function call.
    // In table t, "n=n+excluded.n" becomes "n=t.n+excluded.n": the first n is the target, which
    // PostgreSQL wants bare, and the last already has its qualifier.
    static const QRegularExpression word(QStringLiteral("(?<![\\w.'])(\\w+)(?!\\s*=(?!=))(?![\\w(])"));
    QString out;
    int last = 0;
    for (auto it = word.globalMatch(tail); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Words that are not assigned columns, such as excluded or a key word, stay as they are.
        if (!columns.contains(m.captured(1)))
            continue;
        out += tail.mid(last, m.capturedStart() - last) + table.captured(1) + QLatin1Char('.') + m.captured(1);
        last = m.capturedEnd();
    }
    out += tail.mid(last);
    return sql.left(from) + out;
}

// Filled by refused() and emptied by takeUntranslatedStatements().
QStringList &untranslated()
{
    static QStringList statements;
    return statements;
}

// A statement with no server counterpart fails where it runs, and the set-up refuses to start with it:
// nothing the program relies on is dropped unseen.
QString refused(const QString &sql)
{
    untranslated().append(sql);
    // At most 300 characters of the statement go into the message. The quotes are doubled after
    // the cut, so a pair cannot be split and the text stays one valid literal.
    QString text = QStringLiteral("数据库服务器无法执行这条语句：") + sql.left(300);
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    // 0A000 is the standard code for a feature that is not supported. triggerStep() knows a
    // refusal by its opening "DO $sl$", so the two have to change together.
    return QStringLiteral("DO $sl$ BEGIN RAISE EXCEPTION USING MESSAGE = '%1', ERRCODE = '0A000'; END $sl$").arg(text);
}

// The statements of a trigger's body, split at the semicolons outside quotes and brackets.
QStringList bodyStatements(const QString &body)
{
    QStringList parts;
    int depth = 0;
    int from = 0;
    for (int i = 0; i < body.size();) {
        const QChar c = body.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = skipQuoted(body, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(';') && depth == 0) {
            parts.append(body.mid(from, i - from).trimmed());
            from = i + 1;
        }
        ++i;
    }
    // What follows the last semicolon is a statement as well. When the body ends in a semicolon
    // this part is empty, and the next step removes it.
    parts.append(body.mid(from).trimmed());
    parts.removeAll(QString());
    return parts;
}

QString keptText(const QString &sql)
{
    // SQLite leaves IF NOT EXISTS out of the text it keeps in sqlite_master, so it is left out
    // here too and the texts can be compared. The quotes are doubled for the literal the text is
    // placed in.
    QString kept = sql;
    kept.replace(QStringLiteral("IF NOT EXISTS "), QString());
    return kept.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString noteObject(const QString &type, const QString &name, const QString &table, const QString &sql)
{
    // The old row is deleted first because name is the primary key of sl_objects: an object made
    // again replaces its note.
    return QStringLiteral("DELETE FROM sl_objects WHERE name = '%1'; INSERT INTO sl_objects(type, name, tbl_name, "
                          "sql) VALUES('%2', '%1', '%3', '%4')")
        .arg(name, type, table, keptText(sql));
}

// One statement of a trigger's body in PL/pgSQL; empty when it has none.
QString triggerStep(const QString &statement)
{
    // ABORT and FAIL both end the statement with the words; on the server a savepoint takes its changes back.
    static const QRegularExpression raise(QStringLiteral("^SELECT RAISE\\((?:ABORT|FAIL), ?('(?:[^']|'')*')\\)$"));
    // The captured message keeps its outer quotes and goes into the RAISE as a literal.
    const QRegularExpressionMatch m = raise.match(statement);
    if (m.hasMatch())
        return QStringLiteral("RAISE EXCEPTION USING MESSAGE = %1, ERRCODE = 'P0001';").arg(m.captured(1));
    static const QRegularExpression write(QStringLiteral("^(?:INSERT|UPDATE|DELETE)\\b"));
    if (!write.match(statement).hasMatch() || statement.contains(QLatin1String("RAISE(")))
        return QString();
    // A write inside a trigger is translated like a statement of its own. An empty result or a
    // refusal gives an empty step, which makes serverTrigger() refuse the whole trigger.
    const QString step = serverSql(statement);
    return step.isEmpty() || step.startsWith(QLatin1String("DO $sl$")) ? QString() : step + QLatin1Char(';');
}

// "CREATE TRIGGER name BEFORE|AFTER event ON table [WHEN cond] BEGIN statements END" as a PL/pgSQL function
// and its trigger; the SQLite text is kept so sqlite_master still shows it. The full-text index's triggers are
// only noted: on the server the trigram index keeps itself.
QString serverTrigger(const QString &sql)
{
    // The pattern is strict about single blanks and the order of the parts, and a trigger that
    // does not fit is refused. With Unicode properties \w takes in Chinese letters as well. The
    // dot also matches line ends, so condition and body may span lines.
    static const QRegularExpression shape(
        QStringLiteral(
            "^CREATE TRIGGER (?:IF NOT EXISTS )?(\\w+) (BEFORE|AFTER) (INSERT|DELETE|UPDATE(?: OF \\w+(?:, ?\\w+)*)?) "
            "ON (\\w+)(?: FOR EACH ROW)?(?: WHEN (.*?))? BEGIN (.*) END$"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = sql.trimmed();
    const QRegularExpressionMatch m = shape.match(trimmed);
    if (!m.hasMatch())
        return refused(sql);
    const QString name = m.captured(1);
    const QString table = m.captured(4);
    if (name.startsWith(QLatin1String("ap_fts_")))
        return noteObject(QStringLiteral("trigger"), name, table, trimmed);
    QStringList steps;
    // It is all steps or none: one statement without a counterpart refuses the trigger, since a
    // trigger that did part of its work would leave the data wrong without an error.
    for (const QString &statement : bodyStatements(m.captured(6))) {
        const QString step = triggerStep(statement);
        if (step.isEmpty())
            return refused(sql);
        steps.append(step);
    }
    if (steps.isEmpty())
        return refused(sql);
    QString event = m.captured(3);
    // Brings the column list to one form: "UPDATE OF a,b" becomes "UPDATE OF a, b".
    event.replace(QRegularExpression(QStringLiteral(", ?")), QStringLiteral(", "));
    const QString body = steps.join(QLatin1Char(' '));
    const QString when = m.captured(5).trimmed();
    // The WHEN condition moves into the function as an IF, where a subquery is allowed;
    // PostgreSQL's own WHEN clause does not take one.
    const QString guarded =
        when.isEmpty() ? body : QStringLiteral("IF %1 THEN %2 END IF;").arg(translateWords(when), body);
    // A PostgreSQL trigger calls a function, here sl_tg_ and the trigger's name. A BEFORE trigger
    // that returns null cancels the row's change, so the function returns OLD for a delete, where
    // NEW is null, and NEW otherwise. The trigger is dropped before it is made, so the text can be
    // run again. The body stands between $tg$ marks, which lets serverStatements() keep it in one
    // piece despite its semicolons.
    return QStringLiteral("CREATE OR REPLACE FUNCTION sl_tg_%1() RETURNS trigger LANGUAGE plpgsql AS $tg$ BEGIN "
                          "%2 IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $tg$; "
                          "DROP TRIGGER IF EXISTS %1 ON %3; "
                          "CREATE TRIGGER %1 %4 %5 ON %3 FOR EACH ROW EXECUTE FUNCTION sl_tg_%1(); ")
               .arg(name, guarded, table, m.captured(2), event) +
           noteObject(QStringLiteral("trigger"), name, table, trimmed);
}

// SQLite's trigram full-text table as trigram indexes on the searched columns, which serve the LIKE tests
// (ILIKE on the server) directly.
QString serverSearchIndex(const QString &sql)
{
    static const QRegularExpression shape(
        QStringLiteral("^CREATE VIRTUAL TABLE (ap_fts_\\w+) USING fts5\\(([\\w, ]+), content='(\\w+)'"));
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch())
        return refused(sql);
    // For ap_fts_x over columns a and b of table t this makes the indexes ap_fts_x_a and
    // ap_fts_x_b on t. sl_drop_table() finds them again by that prefix, so the naming has to stay
    // the same in both places. The index is on sl_text(column), so it serves tests written with
    // that same expression.
    QStringList statements{QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")};
    for (const QString &column : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
        statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_%2 ON %3 USING gin (sl_text(%2) gin_trgm_ops)")
                              .arg(m.captured(1), column.trimmed(), m.captured(3)));
    statements.append(noteObject(QStringLiteral("table"), m.captured(1), m.captured(1), sql));
    return statements.join(QStringLiteral("; "));
}

// An index is created as it stands and noted with its SQLite text, which start-up compares.
QString serverIndex(const QString &sql)
{
    static const QRegularExpression shape(QStringLiteral("^CREATE (UNIQUE )?INDEX (IF NOT EXISTS )?(\\w+) ON (\\w+)"));
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch())
        return QString();
    QString kept = sql;
    kept.replace(QStringLiteral("IF NOT EXISTS "), QString());
    kept.replace(QLatin1Char('\''), QStringLiteral("''"));
    // Without IF NOT EXISTS the index has just been made, so its note is written over. With it, an
    // index of that name may already stand with another definition, and the note keeps the text it
    // had.
    return translateWords(sql) +
           QStringLiteral("; INSERT INTO sl_objects(type, name, tbl_name, sql) VALUES('index', '%1', '%2', '%3') "
                          "ON CONFLICT (name) DO %4")
               .arg(m.captured(3), m.captured(4), kept,
                    m.captured(2).isEmpty() ? QStringLiteral("UPDATE SET sql = EXCLUDED.sql")
                                            : QStringLiteral("NOTHING"));
}

} // namespace

// Splits at semicolons outside quotes and dollar-quoted bodies, keeping the order and leaving out
// empty parts: "BEGIN; SELECT 1;" gives two statements.
QStringList serverStatements(const QString &sql)
{
    QStringList parts;
    int from = 0;
    for (int i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = skipQuoted(sql, i);
            continue;
        }
        // A dollar-quoted body ($f$ … $f$) runs to its closing tag.
        if (c == QLatin1Char('$')) {
            // A lone dollar sign is no tag: what stands between it and the next one must be word
            // characters or nothing, as in $f$ or $$.
            const int tagEnd = sql.indexOf(QLatin1Char('$'), i + 1);
            const QString tag = tagEnd > i ? sql.mid(i, tagEnd - i + 1) : QString();
            static const QRegularExpression dollarTag(QStringLiteral("^\\$\\w*\\$$"));
            if (!tag.isEmpty() && dollarTag.match(tag).hasMatch()) {
                // A body whose closing tag is missing runs to the end of the text, so it is not
                // split.
                const int close = sql.indexOf(tag, tagEnd + 1);
                i = close < 0 ? int(sql.size()) : close + int(tag.size());
                continue;
            }
        }
        if (c == QLatin1Char(';')) {
            parts.append(sql.mid(from, i - from).trimmed());
            from = i + 1;
        }
        ++i;
    }
    parts.append(sql.mid(from).trimmed());
    parts.removeAll(QString());
    return parts;
}

QStringList takeUntranslatedStatements()
{
    QStringList taken;
    // Swapping empties the shared list, so a refusal is handed out once.
    taken.swap(untranslated());
    return taken;
}

// The first rule that fits decides, so their order matters: narrow forms come before wider ones
// that would swallow them. An empty result means that there is nothing to run on the server.
// Several statements can come back in one text, joined by semicolons. BEGIN IMMEDIATE becomes
// three of them, where the timeout has to be set before the lock is asked for; that lock belongs
// to the transaction and goes at commit or rollback.
QString serverSql(const QString &statement)
{
    // Trimmed because the patterns below are anchored at the start, and several at the end too.
    const QString sql = statement.trimmed();
    static const QRegularExpression tableInfo(QStringLiteral("^PRAGMA table_info\\((\\w+)\\)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch info = tableInfo.match(sql);
    if (info.hasMatch())
        return QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(info.captured(1));
    if (sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return QString();
    // SQLite's plan has no counterpart: the server plans for itself.
    if (sql.startsWith(QLatin1String("EXPLAIN QUERY PLAN")))
        return QString();
    // SQLite's write lock, shop-wide: a writer re-reads what it checks after every other terminal's write
    // landed, and one held too long is told as busy, as the file's is.
    if (sql.compare(QLatin1String("BEGIN IMMEDIATE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BEGIN; SET LOCAL lock_timeout = '5s'; SELECT pg_advisory_xact_lock(7202)");
    if (sql.startsWith(QLatin1String("CREATE TRIGGER")))
        return serverTrigger(sql);
    if (sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE")))
        return serverSearchIndex(sql);
    // Has to stand before the test for ap_fts_ below, which would take the dropping of a search
    // table for upkeep and return nothing.
    static const QRegularExpression dropTable(QStringLiteral("^DROP TABLE (?:IF EXISTS )?(ap_\\w+)$"));
    const QRegularExpressionMatch droppedTable = dropTable.match(sql);
    if (droppedTable.hasMatch())
        return QStringLiteral("SELECT sl_drop_table('%1')").arg(droppedTable.captured(1));
    // The rest of the full-text table's upkeep (its rebuild, merging, rows written after an import) the
    // trigram index does by itself.
    if (sql.contains(QLatin1String("ap_fts_")) && !sql.contains(QLatin1String("sqlite_master")))
        return QString();
    // The SQLite text is noted along with the table, so sqlite_master can show it; a table without
    // a note appears there with a null text.
    static const QRegularExpression keptTable(QStringLiteral("^CREATE TABLE (ap_\\w+)\\("));
    const QRegularExpressionMatch kept = keptTable.match(sql);
    if (kept.hasMatch())
        return translateWords(sql) + QStringLiteral("; ") +
               noteObject(QStringLiteral("table"), kept.captured(1), kept.captured(1), sql);
    // The rest goes through serverSql() again as a plain INSERT, and the conflict clause is put
    // after it: INSERT OR IGNORE INTO t VALUES(1) becomes INSERT INTO t VALUES(1) ON CONFLICT DO
    // NOTHING.
    static const QRegularExpression orIgnore(QStringLiteral("^INSERT OR IGNORE INTO (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch ignore = orIgnore.match(sql);
    if (ignore.hasMatch())
        return serverSql(QStringLiteral("INSERT INTO ") + ignore.captured(1)) +
               QStringLiteral(" ON CONFLICT DO NOTHING");
    // The server's own upkeep, written for it by the maintenance of a shop on a server.
    if (sql.compare(QLatin1String("VACUUM ANALYZE"), Qt::CaseInsensitive) == 0)
        return sql;
    // These forms are refused rather than passed on. VACUUM ANALYZE has already returned above, as
    // this pattern would catch it too.
    static const QRegularExpression sqliteOnly(
        QStringLiteral("^(?:INSERT OR (?:REPLACE|ROLLBACK|ABORT|FAIL)|REPLACE INTO|ATTACH|DETACH|VACUUM|REINDEX)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (sqliteOnly.match(sql).hasMatch())
        return refused(sql);
    // PostgreSQL's DROP TRIGGER needs the table's name, which the SQLite statement does not give;
    // sl_drop_trigger() looks it up in sl_objects.
    static const QRegularExpression dropTrigger(QStringLiteral("^DROP TRIGGER (?:IF EXISTS )?(\\w+)$"));
    const QRegularExpressionMatch drop = dropTrigger.match(sql);
    if (drop.hasMatch())
        return QStringLiteral("SELECT sl_drop_trigger('%1')").arg(drop.captured(1));
    if (sql.startsWith(QLatin1String("CREATE INDEX")) || sql.startsWith(QLatin1String("CREATE UNIQUE INDEX")))
        return serverIndex(sql);
    // The note goes with the index, or sqlite_master would still list it.
    static const QRegularExpression dropIndex(QStringLiteral("^DROP INDEX (?:IF EXISTS )?(\\w+)$"));
    const QRegularExpressionMatch dropped = dropIndex.match(sql);
    if (dropped.hasMatch())
        return QStringLiteral("DROP INDEX IF EXISTS %1; DELETE FROM sl_objects WHERE name = '%1'")
            .arg(dropped.captured(1));
    // The ordinary path. Subquery names and table prefixes are put in first, so that
    // translateWords() reads the completed text; the replacements after it work on its output.
    QString out = translateWords(qualifyUpsert(aliasSubqueries(sql)));
    // SQLite's CROSS JOIN with ON is a join in a fixed order; PostgreSQL knows the join without the order.
    static const QRegularExpression crossOn(QStringLiteral("\\bCROSS JOIN (\\w+(?: \\w+)?) ON\\b"));
    // PostgreSQL's CROSS JOIN takes no ON, so "CROSS JOIN t a ON" becomes "JOIN t a ON".
    out.replace(crossOn, QStringLiteral("JOIN \\1 ON"));
    // A condition used as a number (a kept figure's count of values) is 1 or 0 there too.
    static const QRegularExpression counted(QStringLiteral("([,+-]\\s*)\\((\\w+(?:\\.\\w+)?) IS NOT NULL\\)"));
    // "n+(a IS NOT NULL)" becomes "n+(CASE WHEN a IS NULL THEN 0 ELSE 1 END)". The comma or sign
    // before the bracket is required, so a bracketed condition after WHERE or AND stays a truth
    // value.
    out.replace(counted, QStringLiteral("\\1(CASE WHEN \\2 IS NULL THEN 0 ELSE 1 END)"));
    // BY DEFAULT lets a statement still give its own id, as when rows are copied, while rows
    // without one are numbered. BIGINT matches the 64 bits of an SQLite id.
    out.replace(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    // Without AUTOINCREMENT SQLite still numbers the rows itself.
    if (out.startsWith(QLatin1String("CREATE TABLE")))
        out.replace(QRegularExpression(QStringLiteral("\\bINTEGER PRIMARY KEY\\b(?! AUTOINCREMENT)")),
                    QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    return out;
}

namespace {

// What SQLite keeps in its catalogue and what the program reads from it, over the server's own.
QStringList catalogueSql()
{
    // The order counts: the view reads sl_objects, sl_concat() calls sl_text(), and the ||
    // operators are built on sl_concat(), so each stands after what it uses. The list can be run
    // again on a prepared database, since its statements replace or skip what is there. With these
    // operators a real 88 joined to 'x' gives '88.0x' and an integer 88 gives '88x', as in SQLite.
    return {
        // What SQLite keeps in sqlite_master for the indexes and triggers the program made, by their SQLite text.
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS sl_objects(name TEXT PRIMARY KEY, type TEXT, tbl_name TEXT, sql TEXT)"),
        QStringLiteral(
            "CREATE OR REPLACE VIEW sqlite_master AS SELECT type, name, tbl_name, sql FROM sl_objects UNION ALL "
            "SELECT 'table', tablename::text, tablename::text, NULL FROM pg_tables "
            "WHERE schemaname = current_schema() AND tablename NOT LIKE 'sl\\_%' AND tablename NOT IN "
            "(SELECT name FROM sl_objects)"),
        // A table the program made noted with its SQLite text goes with its note; a search index is its
        // columns' trigram indexes.
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION sl_drop_table(n text) RETURNS void LANGUAGE plpgsql AS $f$ "
            "DECLARE i text; BEGIN EXECUTE format('DROP TABLE IF EXISTS %I', n); "
            "FOR i IN SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
            "n LIKE 'ap\\_fts\\_%' AND indexname LIKE n || '\\_%' LOOP EXECUTE format('DROP INDEX IF EXISTS %I', i); "
            "END LOOP; DELETE FROM sl_objects WHERE name = n; END $f$"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION pragma_index_list(t text) RETURNS TABLE(name text, \"unique\" integer, "
            "partial integer) LANGUAGE sql STABLE AS $f$ SELECT c.relname::text, CASE WHEN i.indisunique THEN 1 "
            "ELSE 0 END, CASE WHEN i.indpred IS NULL THEN 0 ELSE 1 END FROM pg_index i JOIN pg_class c ON c.oid = "
            "i.indexrelid JOIN pg_class r ON r.oid = i.indrelid JOIN pg_namespace s ON s.oid = r.relnamespace "
            "WHERE r.relname = t AND s.nspname = current_schema() AND NOT i.indisprimary $f$"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION pragma_index_info(x text) RETURNS TABLE(name text) LANGUAGE sql STABLE AS "
            "$f$ SELECT a.attname::text FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace "
            "s ON s.oid = c.relnamespace CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(num, o) "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.num WHERE c.relname = x AND "
            "s.nspname = current_schema() ORDER BY k.o $f$"),
        // The ids' counters by table, as SQLite keeps them; forgetting one starts its ids again from 1.
        QStringLiteral(
            "CREATE OR REPLACE VIEW sqlite_sequence AS SELECT c.table_name::text AS name, COALESCE("
            "pg_sequence_last_value(pg_get_serial_sequence(quote_ident(c.table_name), 'id')), 0) AS seq FROM "
            "information_schema.columns c WHERE c.table_schema = current_schema() AND c.column_name = 'id' AND "
            "c.is_identity = 'YES'"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION sl_forget_sequence() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
            "PERFORM setval(pg_get_serial_sequence(quote_ident(OLD.name), 'id'), 1, false); RETURN OLD; END $f$"),
        QStringLiteral("CREATE OR REPLACE TRIGGER sl_forget INSTEAD OF DELETE ON sqlite_sequence FOR EACH ROW "
                       "EXECUTE FUNCTION sl_forget_sequence()"),
        // A number as SQLite writes it as text: a whole real keeps its ".0", at most 15 digits.
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_text(v double precision) RETURNS text LANGUAGE sql IMMUTABLE "
                       "STRICT SET extra_float_digits = 0 AS $f$ SELECT CASE WHEN v = trunc(v) AND abs(v) < 1e15 "
                       "THEN trunc(v)::bigint::text || '.0' ELSE v::text END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_text(v bigint) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
                       "$f$ SELECT v::text $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_text(v integer) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
                       "$f$ SELECT v::text $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_text(v text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
                       "$f$ SELECT v $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a double precision, b text) RETURNS text LANGUAGE sql "
                       "IMMUTABLE STRICT AS $f$ SELECT sl_text(a) || b $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a text, b double precision) RETURNS text LANGUAGE sql "
                       "IMMUTABLE STRICT AS $f$ SELECT a || sl_text(b) $f$"),
        // Whole numbers keep their own operators, or they would take the real one's ".0".
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a bigint, b text) RETURNS text LANGUAGE sql IMMUTABLE "
                       "STRICT AS $f$ SELECT a::text || b $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a text, b bigint) RETURNS text LANGUAGE sql IMMUTABLE "
                       "STRICT AS $f$ SELECT a || b::text $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a integer, b text) RETURNS text LANGUAGE sql IMMUTABLE "
                       "STRICT AS $f$ SELECT a::text || b $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_concat(a text, b integer) RETURNS text LANGUAGE sql IMMUTABLE "
                       "STRICT AS $f$ SELECT a || b::text $f$"),
        QStringLiteral("DO $d$ DECLARE t text; BEGIN FOREACH t IN ARRAY ARRAY['double precision', 'bigint', 'integer'] "
                       "LOOP IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '||' AND oprleft = t::regtype "
                       "AND oprright = 'text'::regtype) THEN EXECUTE format('CREATE OPERATOR || (LEFTARG = %1$s, "
                       "RIGHTARG = text, FUNCTION = sl_concat); CREATE OPERATOR || (LEFTARG = text, RIGHTARG = %1$s, "
                       "FUNCTION = sl_concat)', t); END IF; END LOOP; END $d$"),
        // SQLite counts a condition as 1 or 0: SUM(f_type='收入') is the rows that hold.
        QStringLiteral("CREATE OR REPLACE FUNCTION sl_count_true(s bigint, v boolean) RETURNS bigint LANGUAGE sql "
                       "IMMUTABLE AS $f$ SELECT CASE WHEN v IS NULL THEN s ELSE COALESCE(s, 0) + v::int END $f$"),
        QStringLiteral("CREATE OR REPLACE AGGREGATE sum(boolean) (SFUNC = sl_count_true, STYPE = bigint)"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION json_each(t text) RETURNS TABLE(key text, value text) LANGUAGE sql "
            "IMMUTABLE AS $f$ SELECT (o - 1)::text, v FROM json_array_elements_text(CASE WHEN json_typeof(t::json) "
            "= 'array' THEN t::json ELSE '[]' END) WITH ORDINALITY AS e(v, o) UNION ALL SELECT k, v FROM "
            "json_each_text(CASE WHEN json_typeof(t::json) = 'object' THEN t::json ELSE '{}' END) AS e(k, v) $f$"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION pragma_table_info(t text) RETURNS TABLE(name text) LANGUAGE sql STABLE "
            "AS $f$ SELECT column_name::text FROM information_schema.columns WHERE table_schema = "
            "current_schema() AND table_name = t ORDER BY ordinal_position $f$"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION sl_drop_trigger(n text) RETURNS void LANGUAGE plpgsql AS $f$ "
            "DECLARE t text; BEGIN SELECT tbl_name INTO t FROM sl_objects WHERE name = n AND type = 'trigger'; "
            "IF t IS NOT NULL THEN EXECUTE format('DROP TRIGGER IF EXISTS %I ON %I', n, t); END IF; "
            "DELETE FROM sl_objects WHERE name = n; END $f$"),
    };
}

} // namespace

QStringList serverFunctionsSql()
{
    // Here too a function follows the ones it calls: sl_time(), then sl_shift(), then the date
    // functions. Modifiers are applied in the order given. For 2023-01-31 and '+1 month',
    // sl_shift() moves the start of the month to 2023-02-01 and adds back the 30 days, which gives
    // 2023-03-03. strftime() swaps SQLite's marks for those of to_char(), so '%Y-%m' becomes
    // 'YYYY-MM', while '%s' gives the seconds since 1970.
    return catalogueSql() +
           QStringList{
               // Money is kept as double precision; ROUND(x, 2) works on it as SQLite's does.
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION round(v double precision, d integer) RETURNS double precision "
                   "LANGUAGE sql IMMUTABLE AS $f$ SELECT round(v::numeric, d)::double precision $f$"),
               // A time text as SQLite reads it: 'now' is the present in UTC.
               QStringLiteral("CREATE OR REPLACE FUNCTION sl_time(t text) RETURNS timestamp LANGUAGE sql STABLE AS $f$ "
                              "SELECT CASE WHEN t IS NULL OR t = '' THEN NULL WHEN t = 'now' THEN (now() AT TIME ZONE "
                              "'UTC')::timestamp(0) "
                              "ELSE t::timestamp END $f$"),
               // SQLite moves a date by months on the month alone and lets the day run over (01-31 +1 month is 03-03).
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sl_shift(ts timestamp, mods text[]) RETURNS timestamp "
                   "LANGUAGE plpgsql STABLE AS $f$ DECLARE m text; BEGIN FOREACH m IN ARRAY COALESCE(mods, '{}') LOOP "
                   "IF m = 'start of month' THEN ts := date_trunc('month', ts); "
                   "ELSIF m = 'start of year' THEN ts := date_trunc('year', ts); "
                   "ELSIF m = 'start of day' THEN ts := date_trunc('day', ts); "
                   "ELSIF m = 'localtime' THEN ts := (ts AT TIME ZONE 'UTC') AT TIME ZONE current_setting('TimeZone'); "
                   "ELSIF m = 'utc' THEN ts := (ts AT TIME ZONE current_setting('TimeZone')) AT TIME ZONE 'UTC'; "
                   "ELSIF m ~ '^[+-]?[0-9]+ (month|year)s?$' THEN ts := date_trunc('month', ts) + "
                   "replace(replace(m, 'months', 'month'), 'years', 'year')::interval + (ts - date_trunc('month', "
                   "ts)); "
                   "ELSE ts := ts + m::interval; END IF; END LOOP; RETURN ts; END $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sl_date(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text "
                   "LANGUAGE sql STABLE AS $f$ SELECT to_char(sl_shift(sl_time(t), mods), 'YYYY-MM-DD') $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sl_datetime(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text "
                   "LANGUAGE sql STABLE AS $f$ SELECT to_char(sl_shift(sl_time(t), mods), 'YYYY-MM-DD HH24:MI:SS') "
                   "$f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION julianday(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS double "
                   "precision LANGUAGE sql STABLE AS $f$ SELECT extract(epoch FROM sl_shift(sl_time(t), mods))::double "
                   "precision / 86400.0 + 2440587.5 $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION strftime(f text, t text, VARIADIC mods text[] DEFAULT '{}') RETURNS "
                   "text LANGUAGE sql STABLE AS $f$ SELECT CASE WHEN f = '%s' THEN "
                   "extract(epoch FROM sl_shift(sl_time(t), mods))::bigint::text ELSE to_char(sl_shift(sl_time(t), "
                   "mods), replace(replace(replace(replace(replace(replace(f, '%Y', 'YYYY'), '%m', 'MM'), "
                   "'%d', 'DD'), '%H', 'HH24'), '%M', 'MI'), '%S', 'SS')) END $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sl_concat_step(acc text, v anyelement, sep text) RETURNS text "
                   "LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN v IS NULL THEN acc WHEN acc IS NULL THEN v::text "
                   "ELSE acc || sep || v::text END $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION sl_concat_step(acc text, v anyelement) RETURNS text LANGUAGE sql "
                   "IMMUTABLE AS $f$ SELECT sl_concat_step(acc, v, ',') $f$"),
               QStringLiteral("CREATE OR REPLACE AGGREGATE sl_group_concat(anyelement, text) (SFUNC = sl_concat_step, "
                              "STYPE = text)"),
               QStringLiteral(
                   "CREATE OR REPLACE AGGREGATE sl_group_concat(anyelement) (SFUNC = sl_concat_step, STYPE = text)"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION json_valid(t text) RETURNS integer LANGUAGE plpgsql IMMUTABLE AS $f$ "
                   "BEGIN IF t IS NULL THEN RETURN NULL; END IF; PERFORM t::json; RETURN 1; "
                   "EXCEPTION WHEN others THEN RETURN 0; END $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION typeof(v anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ "
                   "SELECT CASE WHEN v IS NULL THEN 'null' WHEN pg_typeof(v) IN ('integer'::regtype, "
                   "'bigint'::regtype, "
                   "'smallint'::regtype) THEN 'integer' WHEN pg_typeof(v) IN ('double precision'::regtype, "
                   "'numeric'::regtype, 'real'::regtype) THEN 'real' ELSE 'text' END $f$"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION quote(v anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ "
                   "SELECT CASE WHEN v IS NULL THEN 'NULL' WHEN pg_typeof(v) IN ('integer'::regtype, "
                   "'bigint'::regtype, 'double precision'::regtype, 'numeric'::regtype) THEN v::text "
                   "ELSE quote_literal(v::text) END $f$"),
               QStringLiteral("CREATE OR REPLACE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double "
                              "precision, INITCOND = '0')"),
               QStringLiteral(
                   "CREATE OR REPLACE FUNCTION instr(a text, b text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
                   "$f$ SELECT strpos(a, b) $f$"),
               QStringLiteral("CREATE OR REPLACE FUNCTION printf(f text, v double precision) RETURNS text LANGUAGE sql "
                              "IMMUTABLE AS $f$ SELECT CASE WHEN v IS NULL THEN NULL WHEN f ~ '^%\\.[0-9]f$' THEN "
                              "round(v::numeric, substr(f, 3, 1)::int)::text WHEN f ~ '^%0[0-9]+d$' THEN "
                              "lpad(trunc(v)::bigint::text, substring(f FROM 3 FOR length(f) - 3)::int, '0') "
                              "ELSE trunc(v)::bigint::text END $f$"),
           };
}

// The loop covers the tables that exist when it runs, so it has to run again after a table is
// added. Tables whose names begin with sl_ are left out. The notice carries the table's name,
// which listenForServerChanges() passes on with serverTableChanged.
QString serverNotifySql()
{
    // One notice per statement, sent by the server at commit: a rolled-back change tells nobody.
    return QStringLiteral(
        "CREATE OR REPLACE FUNCTION sl_notify() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
        "PERFORM pg_notify('velmar_changes', TG_TABLE_NAME); RETURN NULL; END $f$; "
        "DO $d$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = current_schema() "
        "AND tablename NOT LIKE 'sl\\_%' LOOP EXECUTE format('CREATE OR REPLACE TRIGGER sl_changes AFTER INSERT OR "
        "UPDATE OR DELETE ON %I FOR EACH STATEMENT EXECUTE FUNCTION sl_notify()', t); END LOOP; END $d$");
}

void listenForServerChanges()
{
    QSqlDriver *driver = DB().driver();
    if (!driver || !onServer())
        return;
    // A subscription belongs to the server session, so it is made again after the connection was
    // reopened.
    driver->subscribeToNotification(QStringLiteral("velmar_changes"));
    // Joins signal to signal, a connection Qt can recognise, so UniqueConnection keeps a second
    // call from doubling it.
    QObject::connect(driver, &QSqlDriver::notification, DataEvents::instance(), &DataEvents::serverChanged,
                     Qt::UniqueConnection);
    // A connection opened again keeps its driver, which must not tell each change twice.
    if (driver->property("velmarListening").toBool())
        return;
    // UniqueConnection does not work with a lambda, so a property on the driver marks that the
    // connection below is made.
    driver->setProperty("velmarListening", true);
    QObject::connect(driver, &QSqlDriver::notification, DataEvents::instance(),
                     [](const QString &, QSqlDriver::NotificationSource source, const QVariant &table) {
                         // This terminal's own writes are shown by whoever made them.
                         if (source != QSqlDriver::SelfSource)
                             emit DataEvents::instance()->serverTableChanged(table.toString());
                     });
}

void prepareServerSession()
{
    // 'localtime' is the terminal's zone, as SQLite takes it, whatever zone the server runs in.
    QSqlQuery session(DB());
    // Keeps out the server's notices, such as the ones for objects that IF NOT EXISTS finds in
    // place.
    session.exec(QStringLiteral("SET client_min_messages TO warning"));
    // SET takes no bound values, so set_config() is used; its false makes the setting last for the
    // session rather than the transaction.
    session.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
    session.addBindValue(QString::fromLatin1(QTimeZone::systemTimeZoneId()));
    session.exec();
}

bool reconnectServer()
{
    // A local file has no link to lose, so there is nothing to do and the answer is success.
    if (!onServer())
        return true;
    DB().close();
    if (!DB().open())
        return false;
    // The time zone and the subscription went with the old session, so both are set up again
    // before success is reported.
    prepareServerSession();
    listenForServerChanges();
    return true;
}
