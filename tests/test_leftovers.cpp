// Small guards across the program: an export of all data logged only when files were written, a checkout of an
// overpaid order that names no negative amount, and shipped actions that write only values their fields offer.
#include "engine/base/clock.h"
#include "engine/desk/actions.h"
#include "engine/desk/serviceclock.h"
#include "tests/modulefixture.h"
#include "ui/desk/roomboard.h"
#include "ui/modules/actionparamdialog.h"
#include "ui/settings/datatab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// The fixed time openShop gives the program. Rows dated 2026-03-06 in the tests below, such as the
// T1 schedule that starts at 10:00, rely on this date and hour, so change them together.
const QDateTime kNoon(QDate(2026, 3, 6), QTime(14, 0));

// Presses the cancel button of every work progress dialog as soon as it shows.
class ProgressStopper : public QObject
{
public:
    // The scan runs only while events are processed, so the work that shows the dialog has to
    // process events for the press to happen. The object must exist before that work starts,
    // because the caller is blocked until it ends.
    ProgressStopper()
    {
        // An interval of zero fires on each pass of the event loop, so a dialog that lives only
        // briefly is still caught.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [] {
            // The dialog is created deep inside the code under test and no pointer to it reaches
            // the test, so it is looked for among all widgets of the application.
            for (QWidget *w : QApplication::allWidgets()) {
                auto *d = qobject_cast<QProgressDialog *>(w);
                if (d && d->isVisible()) {
                    // A progress dialog's only standard push button is its cancel button, so the
                    // first one found is pressed without relying on its caption.
                    if (auto *button = d->findChild<QPushButton *>())
                        button->click();
                }
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

// Gathers labels first and then buttons, at any depth below `root` and whether visible or not.
// Text held by other widgets, such as input fields, is not included.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    for (const QPushButton *button : root->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

// ---- What an action's statements write into select fields

// `text` split at `sep` where it stands outside quotes and brackets.
QStringList splitTop(const QString &text, QChar sep)
{
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    QString current;
    for (const QChar ch : text) {
        // The quote is also appended to the current part, so parts keep their quotes. An escaped
        // quote, written as two in SQL, flips the state twice and leaves it as it was.
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted) {
            if (ch == QLatin1Char('('))
                ++depth;
            else if (ch == QLatin1Char(')'))
                --depth;
            else if (ch == sep && depth == 0) {
                // The continue keeps the separator itself out of both parts. For example,
                // a,(b,c),'d,e' split at the comma gives the three parts a, (b,c) and 'd,e'.
                parts << current.trimmed();
                current.clear();
                continue;
            }
        }
        current += ch;
    }
    // The last part has no separator after it and is added here. An empty text therefore gives one
    // empty part, not an empty list.
    parts << current.trimmed();
    return parts;
}

// Where the word `keyword` first stands outside quotes and brackets, or -1.
qsizetype topKeyword(const QString &text, const QString &keyword)
{
    int depth = 0;
    bool quoted = false;
    // The keyword goes into the pattern unescaped, so it has to be a plain word.
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(keyword), QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && ch == QLatin1Char('('))
            ++depth;
        else if (!quoted && ch == QLatin1Char(')'))
            --depth;
        else if (!quoted && depth == 0 &&
                 word.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                     .hasMatch() &&
                 (i == 0 || !text.at(i - 1).isLetterOrNumber()))
            return i;
    }
    return -1;
}

// One column written by a statement. The value is the SQL expression as it stands, quotes included
// and not evaluated; possibleTexts works out what it can yield.
struct Written
{
    QString table;
    QString column;
    QString value;
};

// The (table, column, value expression) pairs an UPDATE or INSERT statement writes.
QList<Written> writtenBy(const QString &statement)
{
    QList<Written> out;
    // The dot also matches line breaks, so statements spread over several lines are read whole.
    static const QRegularExpression update(QStringLiteral("^\\s*UPDATE\\s+(\\w+)\\s+SET\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // Captures the table, the column list and all that follows, which is either VALUES with its
    // rows or a SELECT. INSERT OR REPLACE and similar forms and REPLACE INTO count as inserts too.
    static const QRegularExpression insert(
        QStringLiteral("^\\s*(?:INSERT\\s+(?:OR\\s+\\w+\\s+)?|REPLACE\\s+)INTO\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A statement that fits neither pattern, such as a DELETE, falls through and gives an empty
    // list.
    if (const auto m = update.match(statement); m.hasMatch()) {
        QString set = m.captured(2);
        // Without this cut the last assignment would carry the condition along: in "f_s='完成',
        // f_n='x' WHERE f_s='待办'" the value of f_n would no longer be just 'x'.
        if (const qsizetype where = topKeyword(set, QStringLiteral("WHERE")); where >= 0)
            set.truncate(where);
        for (const QString &assignment : splitTop(set, QLatin1Char(','))) {
            // Only the first equals sign separates column and value. Later ones belong to the
            // value, as in f_s=CASE WHEN f_s='待办' THEN '已办' END.
            const qsizetype eq = assignment.indexOf(QLatin1Char('='));
            if (eq > 0)
                out.append({m.captured(1), assignment.left(eq).trimmed(), assignment.mid(eq + 1).trimmed()});
        }
    } else if (const auto m = insert.match(statement); m.hasMatch()) {
        const QStringList columns = splitTop(m.captured(2), QLatin1Char(','));
        QString source = m.captured(3).trimmed();
        QList<QStringList> rows;
        if (source.startsWith(QStringLiteral("VALUES"), Qt::CaseInsensitive)) {
            // The 6 is the length of VALUES. Commas inside a row's brackets do not split, so
            // ('x','完成'),('y','已办') gives two rows, whose brackets are removed before each is
            // split into its values.
            for (QString row : splitTop(source.mid(6), QLatin1Char(','))) {
                row = row.trimmed();
                if (row.startsWith(QLatin1Char('(')) && row.endsWith(QLatin1Char(')')))
                    rows.append(splitTop(row.mid(1, row.size() - 2), QLatin1Char(',')));
            }
        } else {
            // Each branch of a compound SELECT gives rows of its own.
            while (!source.isEmpty()) {
                // Each pass takes the text before the next UNION as a branch and keeps the rest in
                // `source`. When no UNION is left, `source` becomes empty and the loop ends after
                // this branch.
                const qsizetype union_ = topKeyword(source, QStringLiteral("UNION"));
                QString branch = union_ >= 0 ? source.left(union_) : source;
                // The 5 is the length of UNION. An ALL after it is dropped next, so that the
                // following branch starts with its SELECT.
                source = union_ >= 0 ? source.mid(union_ + 5).trimmed() : QString();
                if (source.startsWith(QStringLiteral("ALL"), Qt::CaseInsensitive))
                    source = source.mid(3).trimmed();
                branch = branch.trimmed();
                if (branch.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                    branch = branch.mid(6);
                // Only the FROM of the branch itself ends the list of results. In "(SELECT f_n
                // FROM m_t LIMIT 1), '完成' FROM m_t" the bracketed one is passed over and two
                // values remain.
                if (const qsizetype from = topKeyword(branch, QStringLiteral("FROM")); from >= 0)
                    branch.truncate(from);
                rows.append(splitTop(branch, QLatin1Char(',')));
            }
        }
        for (const QStringList &row : std::as_const(rows)) {
            // Values belong to columns by position. The loop stops at the shorter of the two
            // lists, so uneven lengths cannot read past an end.
            for (qsizetype c = 0; c < columns.size() && c < row.size(); ++c)
                out.append({m.captured(1), columns.at(c).trimmed(), row.at(c)});
        }
    }
    return out;
}

// The texts an expression can put into its column: a quoted text, a CASE's results, a select parameter's options.
QStringList possibleTexts(const QString &expression, const QJsonObject &action)
{
    // The pattern has to span the whole expression and allows no quote inside, so 'a' || 'b' is
    // not mistaken for one text.
    static const QRegularExpression literal(QStringLiteral("^'([^']*)'$"));
    // Only texts right after THEN or ELSE are results. For CASE WHEN f_s='待办' THEN '已办' ELSE '作废'
    // END this gives 已办 and 作废, but not 待办, which is merely compared.
    static const QRegularExpression result(QStringLiteral("\\b(?:THEN|ELSE)\\s+'([^']*)'"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression param(QStringLiteral("^:p_(\\w+)$"));
    const QString e = expression.trimmed();
    QStringList texts;
    if (const auto m = literal.match(e); m.hasMatch()) {
        texts << m.captured(1);
    } else if (e.startsWith(QStringLiteral("CASE"), Qt::CaseInsensitive)) {
        for (auto it = result.globalMatch(e); it.hasNext();)
            texts << it.next().captured(1);
    } else if (const auto m = param.match(e); m.hasMatch()) {
        for (const QJsonValue &value : action.value(QStringLiteral("params")).toArray()) {
            const QJsonObject p = value.toObject();
            // The placeholder is the parameter's key with p_ in front, so :p_s refers to the
            // parameter whose k is s. A parameter without opts contributes nothing.
            if (S(p.value(QStringLiteral("k"))) == m.captured(1) && p.contains(QStringLiteral("opts")))
                texts << optValues(p);
        }
    }
    return texts;
}

// "<action> → <table>.<column>: <value>" for every text an action of `module` writes into a select field of
// `modules` that the field does not offer (a blank is no value, unless the field is required).
QStringList offOptionWrites(const QJsonObject &module, const QJsonArray &modules)
{
    QHash<QString, QJsonObject> tables;
    // Keyed by table name, which is the module id with m_ in front, because an action may write
    // into the table of another module.
    for (const QJsonValue &value : modules)
        tables.insert(QStringLiteral("m_") + S(value.toObject().value(QStringLiteral("id"))), value.toObject());
    QStringList faults;
    for (const QJsonValue &value : module.value(QStringLiteral("actions")).toArray()) {
        const QJsonObject action = value.toObject();
        const QJsonValue sql = action.value(QStringLiteral("sql"));
        // An action holds either one statement or a list of them; a single one is wrapped so that
        // both take the same path.
        const QJsonArray statements = sql.isArray() ? sql.toArray() : QJsonArray{sql};
        for (const QJsonValue &statement : statements) {
            for (const Written &w : writtenBy(statement.toString())) {
                // A table that belongs to no module gives an empty object, which has no fields and
                // so causes no report.
                const QJsonObject target = tables.value(w.table);
                for (const QJsonValue &f : target.value(QStringLiteral("fields")).toArray()) {
                    const QJsonObject field = f.toObject();
                    // Columns are named f_ plus the field's key. Fields that are not selects, have
                    // no option list or are flagged editable are skipped, as they are not held to
                    // a fixed list.
                    if (QStringLiteral("f_") + S(field.value(QStringLiteral("k"))) != w.column ||
                        S(field.value(QStringLiteral("t"))) != QStringLiteral("select") ||
                        !field.contains(QStringLiteral("opts")) || isFlag(field.value(QStringLiteral("editable"))))
                        continue;
                    const QStringList options = optValues(field);
                    for (const QString &text : possibleTexts(w.value, action)) {
                        if (!options.contains(text) && (!text.isEmpty() || isFlag(field.value(QStringLiteral("req")))))
                            faults << QStringLiteral("%1 → %2.%3: %4")
                                          .arg(S(action.value(QStringLiteral("n"))), w.table, w.column, text);
                    }
                }
            }
        }
    }
    return faults;
}
} // namespace

// Qt Test runs each private slot as a test, paired with its _data function where there is one.
// Tests that need a database call openShop themselves, and cleanup takes it down after each data
// row.
class TestLeftovers : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // The folder has to exist before the database is opened in it, and it stays owned by `dir`
    // until cleanup. Each call starts from a new folder, so rows of one test are not seen by
    // another.
    void openShop()
    {
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setNowForTests(kNoon);
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
    }

private slots:
    // Runs once before all tests. ProgressStopper presses only visible dialogs, so the delay
    // before a progress dialog shows is set to zero.
    void initTestCase() { setProgressDelay(0); }
    // Runs after every test and data row, failed ones included. The file dialog hook captures
    // local variables of the export test by reference and must not outlive it. The database is
    // closed before its folder is deleted.
    void cleanup()
    {
        setFileDialogHook(nullptr);
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // ---- 导出全部数据 is logged when, and as far as, files were written

    void exportAllIsLoggedOnlyWhenWritten_data()
    {
        QTest::addColumn<bool>("chooseFolder");
        QTest::addColumn<bool>("stop");
        QTest::newRow("written") << true << false;
        QTest::newRow("stopped") << true << true;
        QTest::newRow("no folder chosen") << false << false;
    }
    void exportAllIsLoggedOnlyWhenWritten()
    {
        QFETCH(bool, chooseFolder);
        QFETCH(bool, stop);
        openShop();
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('101','空闲')"));
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
        QTemporaryDir out;
        // The hook answers the request for a folder; an empty path stands for a dialog closed
        // without a choice.
        setFileDialogHook([&](FileDialogKind, const QString &, const QString &, const QString &) {
            return chooseFolder ? out.path() : QString();
        });
        DataTab tab(nullptr);
        ModalAnswerer answers;
        answers.accept();
        // The stopper exists only for the "stopped" row and only around the click.
        std::unique_ptr<ProgressStopper> stopper(stop ? new ProgressStopper : nullptr);
        testutil::buttonWithText(&tab, QStringLiteral("导出全部数据"))->click();
        stopper.reset();
        const int files = int(QDir(out.path()).entryList(QDir::Files).size());
        // A stopped export may have written some files or none before the press took effect, so
        // the number is left open for that row. The checks after it hold the log to whatever was
        // actually written.
        if (!stop)
            QCOMPARE(files > 0, chooseFolder);
        const QList<QJsonObject> logs =
            queryRows(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='导出全部数据'"));
        QCOMPARE(logs.size(), files > 0 ? 1 : 0);
        if (files > 0) {
            // The entry names what was written and where, never a cancellation alone.
            const QString detail = logs.first().value(QStringLiteral("f_detail")).toString();
            // The count in the entry must equal the number of files found in the folder: with 3
            // files the detail has to contain "3 个数据表".
            QVERIFY2(detail.contains(QStringLiteral("%1 个数据表").arg(files)), qPrintable(detail));
            QVERIFY2(detail.contains(out.path()), qPrintable(detail));
        }
    }

    // ---- Actions write only the values their select fields offer, so their rows can be filtered and imported

    void offOptionWritesAreFound_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("faults"); // one per line
        QTest::newRow("a quoted value") << "UPDATE m_t SET f_s='完成', f_n='x' WHERE f_s='待办'"
                                        << "写 → m_t.f_s: 完成";
        QTest::newRow("an offered value") << "UPDATE m_t SET f_s='已办' WHERE id=:id"
                                          << "";
        QTest::newRow("a CASE's results") << "UPDATE m_t SET f_s=CASE WHEN f_s='待办' THEN '已办' ELSE '作废' END"
                                          << "写 → m_t.f_s: 作废";
        QTest::newRow("a parameter's options") << "UPDATE m_t SET f_s=:p_s WHERE id=:id"
                                               << "写 → m_t.f_s: 暂停";
        QTest::newRow("a blank") << "UPDATE m_t SET f_s='' WHERE id=:id"
                                 << "";
        QTest::newRow("a blank where one is required") << "UPDATE m_t SET f_r='' WHERE id=:id"
                                                       << "写 → m_t.f_r: ";
        QTest::newRow("inserted values") << "INSERT INTO m_t(f_n,f_s) VALUES('x','完成'),('y','已办')"
                                         << "写 → m_t.f_s: 完成";
        // Covers a nested FROM, a condition that must not count as a written value, and a UNION
        // ALL whose second branch is reported on its own.
        QTest::newRow("inserted by a select") << "INSERT INTO m_t(f_n,f_s) SELECT (SELECT f_n FROM m_t LIMIT 1), "
                                                 "'完成' FROM m_t WHERE f_s='作废' UNION ALL SELECT 'z','丢失'"
                                              << "写 → m_t.f_s: 完成\n写 → m_t.f_s: 丢失";
        QTest::newRow("a text field") << "UPDATE m_t SET f_n='任意' WHERE id=:id"
                                      << "";
    }
    void offOptionWritesAreFound()
    {
        QFETCH(QString, sql);
        // Field s mixes a plain option with one given as an object, and both must count as
        // offered. Field r is required, so a blank written there is reported, while a blank in s
        // is not.
        const QJsonArray modules = QJsonDocument::fromJson(R"json([{"id": "t", "fields": [
            {"k": "n", "t": "text"},
            {"k": "s", "t": "select", "opts": ["待办", {"v": "已办"}]},
            {"k": "r", "t": "select", "opts": ["甲"], "req": 1}]}])json")
                                       .array();
        // The action is added only to this copy. `modules` needs just the fields, since it serves
        // to look up the written tables.
        QJsonObject module = modules.first().toObject();
        module.insert(QStringLiteral("actions"),
                      QJsonArray{QJsonObject{
                          {QStringLiteral("n"), QStringLiteral("写")},
                          {QStringLiteral("params"),
                           QJsonArray{QJsonObject{
                               {QStringLiteral("k"), QStringLiteral("s")},
                               {QStringLiteral("t"), QStringLiteral("select")},
                               {QStringLiteral("opts"), QJsonArray{QStringLiteral("已办"), QStringLiteral("暂停")}}}}},
                          {QStringLiteral("sql"), sql}}});
        QTEST(offOptionWrites(module, modules).join(QLatin1Char('\n')), "faults");
    }

    void shippedActionsWriteOfferedValues_data()
    {
        // The rows are built from the loaded modules, and the data function runs before the test
        // body, so the schema must be loaded here as well.
        testutil::useShippedSchema();
        QTest::addColumn<QJsonObject>("module");
        for (const QJsonValue &value : modules()) {
            const QJsonObject module = value.toObject();
            if (!module.value(QStringLiteral("actions")).toArray().isEmpty())
                QTest::newRow(qPrintable(S(module.value(QStringLiteral("id"))))) << module;
        }
    }
    void shippedActionsWriteOfferedValues()
    {
        QFETCH(QJsonObject, module);
        testutil::useShippedSchema();
        // Joining the findings and comparing them with an empty text makes a failure print every
        // offending write instead of a mere count.
        QCOMPARE(offOptionWrites(module, modules()).join(QLatin1Char('\n')), QString());
    }

    // ---- An overpaid order is not offered for taking money

    void boardCheckoutOfAnOverpaidOrder_data()
    {
        // The test pays 100 before the bill is set to these amounts: 128 leaves 28 due, 100 leaves
        // nothing and 80 means 20 too much. Only the last disables the button; an exactly paid
        // order can still be confirmed at zero.
        QTest::addColumn<double>("amountAfter");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("restRow");
        QTest::newRow("part paid") << 128.0 << "确认收款 ¥28.00" << true << "<b>待收 ¥28.00</b>";
        QTest::newRow("paid exactly") << 100.0 << "确认收款 ¥0.00" << true << "<b>待收 ¥0.00</b>";
        QTest::newRow("overpaid") << 80.0 << "确认收款 ¥0.00" << false << "<b>多收 ¥20.00</b>";
    }
    void boardCheckoutOfAnOverpaidOrder()
    {
        QFETCH(double, amountAfter);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QString, restRow);
        openShop();
        execSql(QStringLiteral("INSERT INTO m_rooms(f_room,f_room_type,f_room_status) VALUES('101','双人间','空闲')"));
        execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60)"));
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) VALUES"
                               "('HY001','张美玲','13800001111',500,'正常')"));
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) "
                               "VALUES('2026-03-06','T1','全天','10:00','正常','YGT1')"));
        testutil::enrolScheduledTechs();
        StartRequest r;
        r.room = QStringLiteral("101");
        r.tech = QStringLiteral("T1");
        r.member = QStringLiteral("张美玲");
        r.phone = QStringLiteral("13800001111");
        r.service = QStringLiteral("全身推拿");
        r.price = 128;
        r.minutes = 60;
        // Both calls return an empty result on success. Starting and ending the clock leaves the
        // order that the following steps pay and change.
        QVERIFY(startClock(r).isEmpty());
        QVERIFY(endClocks(QStringLiteral("101")).isEmpty());
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        const int order = countSql(QStringLiteral("SELECT MAX(id) FROM m_orders"));
        // Pays 100 of the 128 through the shipped action instead of writing the payment by hand,
        // so the order holds what a real part payment leaves.
        const ActionOutcome part = executeAction(
            orders, findAction(orders, QStringLiteral("部分收款")), order,
            {{QStringLiteral("p_amt"), QStringLiteral("100")}, {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        QVERIFY2(part.ok(), qPrintable(part.text));
        // The bill lowered afterwards, as a corrected price leaves it.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=%1").arg(amountAfter));

        RoomBoard board(appInfo().value(QStringLiteral("room_board")).toObject());
        board.reload();
        ModalAnswerer answers;
        QString shown;
        bool takeEnabled = false;
        QString figures;
        QStringList texts;
        // The handler is queued first because runAction does not return while its dialog is open.
        // It only copies texts and states into locals, since a failed check inside the lambda
        // would leave the lambda alone and not the test; rejecting at the end closes the dialog
        // without taking money.
        answers.push([&](QDialog *d) {
            auto *take = d->findChild<QPushButton *>(QStringLiteral("checkoutConfirm"));
            shown = take->text();
            takeEnabled = take->isEnabled();
            figures = d->findChild<QLabel *>(QStringLiteral("checkoutFigures"))->text();
            texts = labelTexts(d);
            d->reject();
        });
        board.runAction(0, QStringLiteral("结账"));
        // Confirms that the queued handler was used, that is, that a dialog did open; otherwise
        // the locals below would still hold their initial values.
        QVERIFY(answers.idle());
        QCOMPARE(shown, caption);
        QCOMPARE(takeEnabled, enabled);
        QVERIFY2(figures.contains(restRow), qPrintable(figures));
        // No amount is shown below zero anywhere in the dialog.
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("¥ ?-"))), qPrintable(text));
    }

    // The orders page's checkout of an overpaid order says the same and takes nothing.
    void pageCheckoutOfAnOverpaidOrder()
    {
        openShop();
        // Inserted directly as the first row of a new database, so the code below refers to it as
        // id 1.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_service,f_amount,f_status) "
                               "VALUES('DJ001','2026-03-06','散客','全身推拿',100,'待付款')"));
        const QJsonObject orders = findModule(QStringLiteral("orders"));
        QVERIFY(executeAction(orders, findAction(orders, QStringLiteral("部分收款")), 1,
                              {{QStringLiteral("p_amt"), QStringLiteral("60")},
                               {QStringLiteral("p_pay_type"), QStringLiteral("现金")}})
                    .ok());
        // With 60 already paid, a bill of 40 leaves 20 too much, the figure expected on the
        // button.
        execSql(QStringLiteral("UPDATE m_orders SET f_amount=40"));
        // Built only after the bill was lowered, and never shown: the button and the pay type box
        // are inspected as constructed.
        ActionParamDialog dialog(findAction(orders, QStringLiteral("收款结账")), nullptr, 1);
        auto *run = dialog.findChild<QPushButton *>(QStringLiteral("primary"));
        auto *pay = dialog.findChild<QComboBox *>(QStringLiteral("param_pay_type"));
        // Filling in the pay type rules out a missing entry as the reason why the button is
        // disabled. Setting it from code works even on a disabled box.
        pay->setCurrentText(QStringLiteral("现金"));
        QCOMPARE(run->text(), QStringLiteral("已多收 ¥20.00，请先退款"));
        QVERIFY(!run->isEnabled());
        QVERIFY(!pay->isEnabled());
    }
};

// Creates the application object that the widgets need before running the tests. The .moc include
// below is required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestLeftovers)
#include "test_leftovers.moc"
