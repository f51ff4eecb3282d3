// Every module of the shipped schema, with the demo data: its page lists, sorts and pages, its form opens
// for a new and a stored record, and no statement fails.
#include "tests/testutil.h"

#include "engine/datafile/demodata.h"
#include "engine/lists/reporttable.h"
#include "engine/output/tableoutput.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "tests/gridutil.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/prompts.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

class TestShippedModules : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        testutil::useShippedSchema();
        testutil::openDatabase(dir);
        seedDemoData();
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
    }
    void cleanupTestCase() { testutil::closeDatabase(); }

    void everyModuleWorks_data()
    {
        QTest::addColumn<QJsonObject>("module");
        for (const QJsonValue &m : modules())
            QTest::newRow(qPrintable(m.toObject().value(QStringLiteral("id")).toString())) << m.toObject();
    }
    void everyModuleWorks()
    {
        QFETCH(QJsonObject, module);
        testutil::WarningCatcher warnings;
        ModulePage page(module, nullptr);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        const int stored = countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tableName(module)));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("badge"))->text(), QStringLiteral("共 %1 条记录").arg(stored));
        QCOMPARE(testutil::rowCount(grid), qMin(stored, 60));
        emit grid->horizontalHeader()->sectionClicked(0);
        QCOMPARE(page.allRows().size(), stored);
        page.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(QStringLiteral("1"));
        page.refresh();
        {
            FormDialog form(module, 0, nullptr);
            QVERIFY(!form.findChildren<QWidget *>().isEmpty());
        }
        if (testutil::rowCount(grid) > 0) {
            testutil::setCurrentCell(grid, 0, 0);
            FormDialog form(module, page.selectedId(), nullptr);
            testutil::ModalAnswerer answerer;
            form.doSave();
            // A stored demo record saves back unchanged unless a check refuses it.
            for (const auto &seen : answerer.seen)
                QVERIFY2(seen.title != QStringLiteral("保存失败"), qPrintable(seen.text));
        }
        QCOMPARE(warnings.sqlErrors(), 0);
    }

    void everyActionRunsOnADemoRecord_data()
    {
        QTest::addColumn<QJsonObject>("module");
        QTest::addColumn<QJsonObject>("action");
        for (const QJsonValue &m : modules()) {
            const QJsonObject module = m.toObject();
            for (const QJsonValue &a : module.value(QStringLiteral("actions")).toArray()) {
                // The program's own commands (receipts, handover, day close) and the card sale, which asks in a
                // dialog of its own, have their own tests.
                if (a.toObject().contains(QStringLiteral("run")) ||
                    a.toObject().value(QStringLiteral("op")) == QJsonValue(QStringLiteral("member_sell_card")))
                    continue;
                const QString name = module.value(QStringLiteral("id")).toString() + QLatin1Char('/') +
                                     a.toObject().value(QStringLiteral("n")).toString();
                QTest::newRow(name.toUtf8().constData()) << module << a.toObject();
            }
        }
    }
    void everyActionRunsOnADemoRecord()
    {
        QFETCH(QJsonObject, module);
        QFETCH(QJsonObject, action);
        ModulePage page(module, nullptr);
        auto *grid = page.findChild<QTableView *>(QStringLiteral("moduleGrid"));
        if (testutil::rowCount(grid) == 0)
            QSKIP("no demo record");
        testutil::setCurrentCell(grid, 0, 0);
        // A checkout's receipt question is tried in the receipt tests.
        setCfg(QStringLiteral("receipt_mode"), QStringLiteral("不打印"));
        testutil::WarningCatcher warnings;
        testutil::ModalAnswerer answerer;
        // Amounts start empty: type one, and a reason where one is asked.
        answerer.push([](QDialog *d) {
            for (QLineEdit *line : d->findChildren<QLineEdit *>()) {
                if (line->text().isEmpty())
                    line->setText(line->validator() ? QStringLiteral("100") : QStringLiteral("核对"));
            }
            d->accept();
        });
        for (int i = 0; i < 2; ++i)
            answerer.accept();
        const int logsBefore = countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs"));
        page.runAction(action);
        QVERIFY(!answerer.seen.isEmpty());
        QCOMPARE(warnings.sqlErrors(), 0);
        // A guarded action may refuse this record (an order already settled, a balance too small); then
        // nothing is logged. Everything else succeeds.
        if ((!action.value(QStringLiteral("checks")).toArray().isEmpty() || action.contains(QStringLiteral("op"))) &&
            answerer.seen.last().title == QStringLiteral("无法执行")) {
            QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), logsBefore);
            return;
        }
        QCOMPARE(answerer.seen.last().title, QStringLiteral("操作成功"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM sys_logs")), logsBefore + 1);
    }

    // Every module takes back its own export, even where the file lacks a unique automatic code.
    // Every shipped report, run where the report page runs it (its own connection, the shop's database
    // attached), keeps exactly the rows, headers and totals the statement gives on the program's connection.
    void everyReportKeepsItsRows_data()
    {
        QTest::addColumn<QJsonObject>("report");
        for (const QJsonValue &r : reports())
            QTest::newRow(qPrintable(S(r.toObject().value(QStringLiteral("n"))))) << r.toObject();
    }
    void everyReportKeepsItsRows()
    {
        QFETCH(QJsonObject, report);
        const QDate to = QDate::currentDate();
        const QDate from = to.addDays(-179);
        testutil::WarningCatcher warnings;
        const ReportTable expected = runReportTable(report, from, to);
        ReportResult result;
        QCOMPARE(result.run(report, from, to), !expected.rows.isEmpty());
        QCOMPARE(warnings.sqlErrors(), 0);
        QCOMPARE(result.rowCount(), qint64(expected.rows.size()));
        if (expected.rows.isEmpty())
            return;
        QCOMPARE(result.headers(), expected.headers);
        QCOMPARE(result.totals(), expected.totals);
        QCOMPARE(result.rows(0, int(result.rowCount())), expected.rows);
    }

    void everyModuleReimportsItsOwnExport_data() { everyModuleWorks_data(); }
    void everyModuleReimportsItsOwnExport()
    {
        QFETCH(QJsonObject, module);
        ModulePage page(module, nullptr);
        const QList<QStringList> rows = page.allRows();
        if (rows.isEmpty())
            QSKIP("no demo record");
        const QString path = dir.filePath(QStringLiteral("own.csv"));
        QVERIFY(writeCsvFile(path, page.headers(), rows));
        execSql(QStringLiteral("DELETE FROM %1").arg(tableName(module)));
        setFileDialogHook([path](FileDialogKind, const QString &, const QString &, const QString &) { return path; });
        testutil::WarningCatcher warnings;
        testutil::ModalAnswerer answerer;
        answerer.accept();
        page.importCsv();
        setFileDialogHook(nullptr);
        // Rows only actions write are not imported at all.
        const QString refusal = appendOnlyRefusal(module, 0);
        if (!refusal.isEmpty()) {
            QCOMPARE(answerer.seen.value(0).text, refusal);
            return;
        }
        // Below the count the summary may name the columns a form does not take (read-only ones). What the
        // actions run earlier wrote may not come back: an order whose number took money (its income lines
        // stay), a state an action writes that is no option of its field.
        // A list of nothing but what the flows write (a handover's figures and state) gives a line nothing
        // to import.
        bool onlyFlowFields = true;
        for (const QJsonValue &f : listFields(module))
            onlyFlowFields = onlyFlowFields && isFlag(f.toObject().value(QStringLiteral("ro")));
        const QStringList summary = answerer.seen.value(0).text.split(QLatin1Char('\n'));
        int skipped = 0;
        for (const QString &reason : summary.mid(1)) {
            if (reason.startsWith(QStringLiteral("以下列由系统填写")))
                continue;
            QVERIFY2(reason.startsWith(RecordInserter::heldRefusal()) ||
                         reason.contains(QStringLiteral("】不是可选的值（")) ||
                         (onlyFlowFields && reason.startsWith(QStringLiteral("没有对应字段的列"))),
                     qPrintable(reason));
            skipped += reason.section(QLatin1Char(' '), -4, -4).toInt();
        }
        QCOMPARE(summary.value(0),
                 QStringLiteral("成功导入 %1 条，跳过/失败 %2 条").arg(rows.size() - skipped).arg(skipped));
        QCOMPARE(warnings.sqlErrors(), 0);
    }
};

QTEST_MAIN(TestShippedModules)
#include "test_shippedmodules.moc"
