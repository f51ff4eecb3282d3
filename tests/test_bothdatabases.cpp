// The shipped schema's statements (reports, cards, charts, to-dos, every list's first page, count, sums and
// search) over the demo shop, run on the file and on a PostgreSQL server with the same variables: the same
// rows, the same sums to the cent, in the same order where the statement orders them.
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/datafile/demodata.h"
#include "engine/lists/modulequery.h"
#include "engine/schema/modules.h"
#include "engine/schema/statementvars.h"
#include "tests/enginetestutil.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {

// One value as both databases must give it: numbers to the cent, texts as they are.
QString cellText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("∅");
    if (v.isDouble())
        return QString::number(qRound64(v.toDouble() * 100));
    // The demo shop's clocks start at the moment it is seeded, seconds apart on the two databases.
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d(:\\d\\d)?\\b"));
    return QStringLiteral("'") + v.toString().replace(time, QStringLiteral("hh:mm"));
}

QString rowText(const QJsonArray &row)
{
    QStringList cells;
    for (const QJsonValue &v : row)
        cells.append(cellText(v));
    return cells.join(QLatin1Char('|'));
}

QString rowText(const QJsonObject &row)
{
    QStringList cells;
    for (auto it = row.begin(); it != row.end(); ++it)
        cells.append(it.key() + QLatin1Char('=') + cellText(it.value()));
    return cells.join(QLatin1Char('|'));
}

bool orders(const QString &sql)
{
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b[^)]*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return orderBy.match(sql).hasMatch();
}

// The statement's rows as text, sorted unless the statement orders them; its column names first.
QString resultText(const QString &sql, bool named = true)
{
    testutil::WarningCatcher catcher;
    const QueryTable table = queryTable(sql);
    QStringList rows;
    for (const QJsonArray &row : table.rows)
        rows.append(rowText(row));
    if (!orders(sql))
        std::sort(rows.begin(), rows.end());
    const QString failed = catcher.sqlErrors() > 0 ? QStringLiteral("FAILED ") : QString();
    return failed + (named ? table.columns.join(QLatin1Char(',')) : QString()) + QLatin1Char('\n') +
           rows.join(QLatin1Char('\n'));
}

QString bound(const QJsonObject &report, const QDate &from, const QDate &to)
{
    QString text = bindVars(S(report.value(QStringLiteral("sql"))), QJsonObject());
    // A report that picks one of several (a technician) shows them all at 0.
    const QString pick = S(report.value(QStringLiteral("pick")).toObject().value(QStringLiteral("k")));
    if (!pick.isEmpty())
        text.replace(QLatin1Char(':') + pick, QStringLiteral("0"));
    text.replace(QStringLiteral(":from"), q(from.toString(QStringLiteral("yyyy-MM-dd"))));
    text.replace(QStringLiteral(":to"), q(to.toString(QStringLiteral("yyyy-MM-dd"))));
    return text;
}

// What a list shows: its first page in its own order, its count, and the same for a search.
QString listText(const QJsonObject &module, const QString &keyword)
{
    ModuleQuery query(module);
    query.setKeyword(keyword);
    query.setPage(0, 50);
    QStringList rows;
    for (const QJsonObject &row : query.pageRows())
        rows.append(rowText(row));
    return QString::number(query.count()) + QLatin1Char('\n') + rows.join(QLatin1Char('\n'));
}

} // namespace

class TestBothDatabases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (testutil::testServer().isEmpty())
            QSKIP("compares the file with a server: needs a test server (VELMAR_TEST_SERVER)");
        setNowForTests(QDateTime(todayDate(), QTime(15, 0)));
        testutil::useShippedSchema();
        const QString server = testutil::testServer();
        // The file first, then the server: the same demo shop and the same statements on each.
        qputenv("VELMAR_TEST_SERVER", QByteArray());
        QVERIFY(fileDir.isValid() && serverDir.isValid());
        QVERIFY(testutil::openDatabase(fileDir).outcome.ok());
        seedDemoData();
        onFile = runAll();
        testutil::closeDatabase();
        qputenv("VELMAR_TEST_SERVER", server.toUtf8());
        QVERIFY(testutil::openDatabase(serverDir).outcome.ok());
        seedDemoData();
        onServer = runAll();
        testutil::closeDatabase();
        QCOMPARE(onServer.keys(), onFile.keys());
    }

    void sameResults_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : onFile.keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void sameResults()
    {
        QFETCH(QString, name);
        QVERIFY2(!onFile.value(name).startsWith(QLatin1String("FAILED")), qPrintable(onFile.value(name)));
        if (onServer.value(name) != onFile.value(name)) {
            const QStringList server = onServer.value(name).split(QLatin1Char('\n'));
            const QStringList file = onFile.value(name).split(QLatin1Char('\n'));
            for (int i = 0; i < std::min(server.size(), file.size()); ++i)
                QVERIFY2(server.at(i) == file.at(i),
                         qPrintable(
                             QStringLiteral("line %1:\n server %2\n file   %3").arg(i).arg(server.at(i), file.at(i))));
        }
        QCOMPARE(onServer.value(name), onFile.value(name));
    }

private:
    QMap<QString, QString> runAll()
    {
        QMap<QString, QString> results;
        const QDate today = todayDate();
        const QJsonObject schema = SCHEMA();
        for (const QJsonValue &r : reports()) {
            const QJsonObject report = r.toObject();
            results.insert(QStringLiteral("report ") + S(report.value(QStringLiteral("n"))),
                           resultText(bound(report, today.addDays(-179), today)));
        }
        for (const char *kind : {"cards", "charts", "todos"}) {
            for (const QJsonValue &v : schema.value(QLatin1String(kind)).toArray()) {
                const QJsonObject item = v.toObject();
                // A card or a to-do is read for its one value, whatever its column is called.
                results.insert(
                    QLatin1String(kind) + QLatin1Char(' ') + S(item.value(QStringLiteral("n"))),
                    resultText(bindVars(S(item.value(QStringLiteral("sql")))), qstrcmp(kind, "charts") == 0));
            }
        }
        for (const QJsonValue &m : modules()) {
            const QJsonObject module = m.toObject();
            const QString name = S(module.value(QStringLiteral("id")));
            results.insert(QStringLiteral("list ") + name, listText(module, QString()));
            for (const QString &keyword : {QStringLiteral("2"), QStringLiteral("张"), QStringLiteral("ab")})
                results.insert(QStringLiteral("search %1 %2").arg(name, keyword), listText(module, keyword));
        }
        return results;
    }

    QTemporaryDir fileDir;
    QTemporaryDir serverDir;
    QMap<QString, QString> onFile;
    QMap<QString, QString> onServer;
};

QTEST_GUILESS_MAIN(TestBothDatabases)
#include "test_bothdatabases.moc"
