// Rows of money that moved are only appended: no form, delete or import changes one, whatever the role; a
// record that took money and a record of a closed day are not deleted either, and each refusal is told once.
#include "tests/testutil.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/desk/dayclose.h"
#include "engine/import/csvimport.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "ui/modules/formdialog.h"
#include "ui/modules/modulepage.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The role names as the application stores them. logInAs() compares against them, and they also
// appear in the names of test rows.
const QString kAdmin = QStringLiteral("管理员");
const QString kCashier = QStringLiteral("收银员");

// Whatever isn't kAdmin logs in as user 2 with the cashier role, so a test for a third role needs
// its own branch here.
void logInAs(const QString &role)
{
    if (role == kAdmin)
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), kAdmin);
    else
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), kCashier);
}

// Uses the engine's own clock through todayDate(), in the ISO form the date columns hold.
QString today()
{
    return todayDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// A row as the actions write it: an income line of an order, or the ledger row of a card payment.
int writtenByAnAction(const QString &moduleId)
{
    // Inserts by direct SQL, which goes around the record functions under test. A module id other
    // than "cashflow" gets a ledger row. The cash line refers to DJ001, the number the order tests
    // give their order, and that reference is what ties the money to it.
    if (moduleId == QStringLiteral("cashflow")) {
        execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related,f_operator) "
                               "VALUES(%1,'收入','营业收款',88,'现金','DJ001','收银员')")
                    .arg(q(today())));
    } else {
        execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,f_pay_type,"
                               "f_operator,f_remark) VALUES('YE001',%1,'张三 / HY001','消费',-50,50,'会员卡余额',"
                               "'收银员','收银单 DJ001')")
                    .arg(q(today())));
    }
    // The highest id is the row just inserted, as ids grow with each insert into these fresh
    // tables.
    return countSql(QStringLiteral("SELECT MAX(id) FROM m_%1").arg(moduleId));
}

// Flattens a whole row to "column=value;" text, so one comparison covers all its columns. A
// deleted row gives an empty string and therefore also counts as a change.
QString rowText(const QString &moduleId, int id)
{
    QString text;
    for (const QJsonObject &row : queryRows(QStringLiteral("SELECT * FROM m_%1 WHERE id=%2").arg(moduleId).arg(id))) {
        for (auto it = row.begin(); it != row.end(); ++it)
            text += it.key() + QLatin1Char('=') + it.value().toVariant().toString() + QLatin1Char(';');
    }
    return text;
}

int rowCount(const QString &table)
{
    return countSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
}

} // namespace

// Runs against the shipped schema instead of a small fixture, so the rules are checked on the real
// modules and their actions.
class TestAppendOnly : public QObject
{
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(), after the database inside it has been closed.
    QTemporaryDir *dir = nullptr;

    // Adds one test row for each pair of module and role: two modules give four rows, named like
    // "cashflow/" plus the role. It declares the columns itself, so a data function calls it once
    // and adds none of its own.
    void addRoles(const QStringList &modules)
    {
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("role");
        for (const QString &m : modules) {
            for (const QString &role : {kAdmin, kCashier})
                QTest::newRow(qPrintable(m + QLatin1Char('/') + role)) << m << role;
        }
    }

    // Reuses one file name and truncates it, so a path stays good until the next call. The QFile
    // is closed when it goes out of scope, which puts the bytes on disk before the caller imports
    // them.
    QString importFile(const QByteArray &bytes)
    {
        const QString path = dir->filePath(QStringLiteral("in.csv"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }

private slots:
    // Loaded once for the whole class, while init() renews the database for each test.
    void initTestCase() { testutil::useShippedSchema(); }
    void init()
    {
        dir = new QTemporaryDir();
        testutil::openDatabase(*dir);
        // Tests start as administrator and switch the role themselves once their data is in place.
        logInAs(kAdmin);
    }
    void cleanup()
    {
        // The hook set by one test captures a local variable by reference, so it must be gone
        // before another test could call it.
        setFileDialogHook(nullptr);
        testutil::closeDatabase();
        delete dir;
    }

    void storedRowsAreNeitherEditedNorDeleted_data()
    {
        addRoles({QStringLiteral("cashflow"), QStringLiteral("fx_balance_log")});
    }
    void storedRowsAreNeitherEditedNorDeleted()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, role);
        const QJsonObject module = findModule(moduleId);
        // The row exists before the role changes, so both roles meet the same stored record.
        const int id = writtenByAnAction(moduleId);
        const QString before = rowText(moduleId, id);
        logInAs(role);

        // The form's path: every field as the form hands it over, the amount changed.
        QJsonObject record;
        // Copies the stored value of each field first, so that the amount set below is the one
        // difference from the row.
        for (const QJsonValue &value : fields(module)) {
            const QJsonObject field = value.toObject();
            record.insert(field.value(QStringLiteral("k")).toString(), recVal(loadRecord(module, id), field));
        }
        record.insert(QStringLiteral("amount"), QStringLiteral("-5000"));
        const QString refusal = saveRecordLogged(module, record, id, QStringLiteral("编辑记录"), QString());
        // The refusal has to say that the row can't be changed or deleted and also name the way
        // out, a reversing entry.
        QVERIFY2(refusal.contains(QStringLiteral("不能修改或删除")) && refusal.contains(QStringLiteral("冲正")),
                 qPrintable(refusal));
        // Engine callers of the plain save are refused the same way.
        QCOMPARE(saveRecord(module, record, id), refusal);

        const Outcome refused = deleteRecordLogged(module, id, QStringLiteral("x"));
        QCOMPARE(int(refused.kind), int(Outcome::Refused));
        QCOMPARE(refused.title, QStringLiteral("不能删除"));
        // Editing and deleting give the same text, so the rule is worded in one place for the
        // user.
        QCOMPARE(refused.text, refusal);
        QVERIFY(!deleteRecord(module, id).ok());

        QCOMPARE(rowText(moduleId, id), before);
        QCOMPARE(testutil::logCount(QStringLiteral("编辑记录")), 0);
        QCOMPARE(testutil::logCount(QStringLiteral("删除记录")), 0);
    }

    // An administrator may still enter a free-standing cash line by hand; ledger rows come from their actions.
    void newRowsByHand_data()
    {
        // The "allowed" column applies to both ways in, the form save and the CSV import, so the
        // two can't drift apart unnoticed.
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("allowed");
        // The header line uses the field labels, not the keys, because that is how the import
        // matches columns.
        const QByteArray cash = QStringLiteral("日期,收支类型,收支项目,金额,支付方式\n%1,支出,水电费,120,现金\n")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                                    .toUtf8();
        const QByteArray ledger =
            QStringLiteral("流水单号,会员/卡号,变动类型,变动金额\nYE9,张三 / HY001,充值,5000\n").toUtf8();
        QTest::newRow("cash line, administrator") << "cashflow" << kAdmin << cash << true;
        QTest::newRow("cash line, cashier") << "cashflow" << kCashier << cash << false;
        QTest::newRow("ledger row, administrator") << "fx_balance_log" << kAdmin << ledger << false;
        QTest::newRow("ledger row, cashier") << "fx_balance_log" << kCashier << ledger << false;
    }
    void newRowsByHand()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, role);
        QFETCH(QByteArray, csv);
        QFETCH(bool, allowed);
        const QJsonObject module = findModule(moduleId);
        logInAs(role);
        const QString table = QStringLiteral("m_") + moduleId;

        // Holds the fields of both modules at once, "no" and "kind" for the ledger, "type" and
        // "item" for cash lines, so one record serves all four rows.
        const QJsonObject record{
            {QStringLiteral("no"), QStringLiteral("YE8")},    {QStringLiteral("date"), today()},
            {QStringLiteral("type"), QStringLiteral("支出")}, {QStringLiteral("item"), QStringLiteral("水电费")},
            {QStringLiteral("kind"), QStringLiteral("充值")}, {QStringLiteral("amount"), QStringLiteral("120")}};
        // Id 0 stands for a new record. An empty result means it was saved; otherwise it is the
        // text of the refusal.
        const QString saved = saveRecordLogged(module, record, 0, QStringLiteral("新增记录"), QString());
        QCOMPARE(saved.isEmpty(), allowed);
        QCOMPARE(rowCount(table), allowed ? 1 : 0);

        const CsvImportResult result = importCsvFile(module, importFile(csv));
        QCOMPARE(result.status == CsvImportResult::Status::Done, allowed);
        QCOMPARE(result.imported, allowed ? 1 : 0);
        // The import must refuse with the very words of the form save.
        if (!allowed)
            QCOMPARE(result.error, saved);
        // One row from the save and one from the file make 2 when allowed. A refusal must leave
        // the table empty, without a partly imported file.
        QCOMPARE(rowCount(table), allowed ? 2 : 0);
        QCOMPARE(testutil::logCount(QStringLiteral("导入数据")), allowed ? 1 : 0);
    }

    // The page refuses before a form opens or a file is asked for.
    void pageRefusesNewRowsAndImportsUpFront_data()
    {
        // Lists refused combinations alone; newRowsByHand covers the one that is allowed.
        QTest::addColumn<QString>("moduleId");
        QTest::addColumn<QString>("role");
        QTest::newRow("ledger, administrator") << "fx_balance_log" << kAdmin;
        QTest::newRow("cash lines, cashier") << "cashflow" << kCashier;
    }
    void pageRefusesNewRowsAndImportsUpFront()
    {
        QFETCH(QString, moduleId);
        QFETCH(QString, role);
        logInAs(role);
        bool asked = false;
        // Stands in for the file dialog. It records that it was asked and returns an empty path,
        // as if the user had cancelled, so a failing test doesn't hang on a real dialog.
        setFileDialogHook([&asked](FileDialogKind, const QString &, const QString &, const QString &) {
            asked = true;
            return QString();
        });
        ModulePage page(findModule(moduleId), nullptr);
        testutil::ModalAnswerer answerer;
        // One answer for each of the two refusals, the new button and the import.
        answerer.accept();
        answerer.accept();
        QPushButton *add = testutil::buttonWithText(&page, QStringLiteral("＋ 新增"));
        QVERIFY(add);
        add->click();
        page.importCsv();
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("不能新增"));
        QCOMPARE(answerer.seen.at(1).title, QStringLiteral("不能导入"));
        // The page shows the engine's own refusal text; id 0 again means a new record.
        QCOMPARE(answerer.seen.at(1).text, appendOnlyRefusal(findModule(moduleId), 0));
        QVERIFY(!asked);
    }

    // Actions still append to both modules, for a cashier too.
    void actionsStillAppend()
    {
        // The first customer in a fresh table gets id 1, which is the record id passed to the
        // action below.
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) "
                               "VALUES('HY001','张三','13800000001',0,'正常')"));
        logInAs(kCashier);
        const QJsonObject customers = findModule(QStringLiteral("customers"));
        const ActionOutcome outcome =
            executeAction(customers, findAction(customers, QStringLiteral("会员充值")), 1,
                          QJsonObject{{QStringLiteral("p_amt"), QStringLiteral("100")},
                                      {QStringLiteral("p_pay_type"), QStringLiteral("现金")}});
        QVERIFY2(outcome.ok(), qPrintable(outcome.text));
        // One top-up writes to both append-only modules: a ledger row for the balance and a cash
        // line for the money received.
        QCOMPARE(rowCount(QStringLiteral("m_fx_balance_log")), 1);
        QCOMPARE(rowCount(QStringLiteral("m_cashflow")), 1);
    }

    // The form of such a row shows it and cannot save it, for an administrator too.
    void formOfAStoredRowCannotSave()
    {
        const QJsonObject module = findModule(QStringLiteral("cashflow"));
        const int id = writtenByAnAction(QStringLiteral("cashflow"));
        const QString before = rowText(QStringLiteral("cashflow"), id);
        FormDialog form(module, id, nullptr);
        auto *amount = form.findChild<QLineEdit *>(QStringLiteral("edit_amount"));
        QVERIFY(amount);
        // Text editors become read-only while the combo box is disabled, as QComboBox has no
        // read-only state of its own.
        QVERIFY(amount->isReadOnly());
        auto *type = form.findChild<QComboBox *>(QStringLiteral("edit_type"));
        QVERIFY(type && !type->isEnabled());
        QPushButton *save = testutil::buttonWithText(&form, QStringLiteral("保  存"));
        QVERIFY(save && !save->isEnabled());
        // Even when the editor is written to and the save runs, nothing changes.
        amount->setText(QStringLiteral("8"));
        testutil::ModalAnswerer answerer;
        // Called directly because clicking a disabled button does nothing; this reaches the check
        // behind the button.
        form.doSave();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("不能保存"));
        // Rejected is also the result a dialog starts with, so this shows that the save never
        // accepted the form.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(rowText(QStringLiteral("cashflow"), id), before);
        QCOMPARE(testutil::logCount(QStringLiteral("编辑记录")), 0);
    }

    // An order that took money is voided or refunded, never deleted: its number would carry the money on.
    void ordersThatCarriedMoneyAreNotDeleted_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("incomeLine");
        QTest::addColumn<bool>("deleted");
        // Status isn't what decides. "待付款" and "已作废" each appear twice, once with an income line
        // and kept, once without and deleted.
        QTest::newRow("paid") << "已结账" << true << false;
        QTest::newRow("part paid") << "部分付款" << true << false;
        QTest::newRow("voided after payment") << "已作废" << true << false;
        QTest::newRow("set back to unpaid by hand") << "待付款" << true << false;
        QTest::newRow("never paid") << "待付款" << false << true;
        QTest::newRow("voided unpaid") << "已作废" << false << true;
    }
    void ordersThatCarriedMoneyAreNotDeleted()
    {
        QFETCH(QString, status);
        QFETCH(bool, incomeLine);
        QFETCH(bool, deleted);
        // The number DJ001 has to match the one in writtenByAnAction(), or the income line
        // wouldn't belong to this order.
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_status) "
                               "VALUES('DJ001',%1,'张三',88,%2)")
                    .arg(q(today()), q(status)));
        const int id = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='DJ001'"));
        if (incomeLine)
            writtenByAnAction(QStringLiteral("cashflow"));
        const Outcome outcome =
            deleteRecordLogged(findModule(QStringLiteral("orders")), id, QStringLiteral("服务收银单 #1"));
        QCOMPARE(outcome.ok(), deleted);
        QCOMPARE(rowCount(QStringLiteral("m_orders")), deleted ? 0 : 1);
        // A successful deletion writes one log entry; a refused one writes none.
        QCOMPARE(testutil::logCount(QStringLiteral("删除记录")), deleted ? 1 : 0);
        if (!deleted) {
            QCOMPARE(outcome.title, QStringLiteral("不能删除"));
            // The refusal points the user to voiding the order instead.
            QVERIFY(outcome.text.contains(QStringLiteral("单据作废")));
        }
    }

    // On a closed day the day's refusal is the one message, not followed by a database failure.
    void deleteOnAClosedDayIsToldOnce()
    {
        // The order is unpaid and has no income line, so on an open day it could be deleted, as
        // the "never paid" row shows. The refusal here can therefore come just from the closing.
        const QDate day = todayDate().addDays(-1);
        execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_status) "
                               "VALUES('DJ001',%1,'张三',88,'待付款')")
                    .arg(q(day.toString(QStringLiteral("yyyy-MM-dd")))));
        QString error;
        // The day is closed after the order went in, because a closed day is meant to take no
        // further changes.
        QVERIFY2(closeDay(day, &error), qPrintable(error));
        const Outcome refused =
            deleteRecordLogged(findModule(QStringLiteral("orders")),
                               countSql(QStringLiteral("SELECT id FROM m_orders")), QStringLiteral("x"));
        QCOMPARE(int(refused.kind), int(Outcome::Refused));
        QCOMPARE(refused.title, QStringLiteral("已日结"));
        // The exact text is compared, so a database error appended to it would fail the test.
        QCOMPARE(refused.text, dayClosedMessage());
        QCOMPARE(rowCount(QStringLiteral("m_orders")), 1);
    }
};

QTEST_MAIN(TestAppendOnly)
#include "test_appendonly.moc"
