// Two terminals taking from one member's balance at once: the check of the balance and the write it allows are
// one locked step. Terminal B has begun writing; terminal A asks for the same money while B holds the lock, and
// B commits its deduction just while A waits for the lock (from A's busy handler, so the order is fixed, not
// timed). A must then see B's deduction and refuse, never take the balance below zero.
#include "tests/billfixture.h"

#include "engine/bill/memberbalance.h"
#include "engine/datafile/database.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace billtest;

namespace {

struct Interleave
{
    std::function<void()> otherCommits;
    bool done = false;
};

// Runs when this connection finds the database locked: the other terminal finishes first, then this one retries.
int commitOtherThenRetry(void *data, int tries)
{
    auto *step = static_cast<Interleave *>(data);
    if (!step->done) {
        step->done = true;
        step->otherCommits();
    }
    return tries < 50 ? 1 : 0;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

double balanceNow()
{
    return toNum(scalar(QStringLiteral("SELECT f_balance FROM m_customers WHERE f_card_no='HY001'")));
}

double ledgerNow()
{
    return toNum(scalar(
        QStringLiteral("SELECT ROUND(SUM(f_amount),2) FROM m_fx_balance_log WHERE f_member_id=%1").arg(memberId())));
}

} // namespace

class TestBalanceLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        if (!testutil::testServer().isEmpty())
            QSKIP("the interleaving is told through SQLite's busy handler");
        shop = std::make_unique<Shop>();
    }
    void cleanup()
    {
        if (QSqlDatabase::contains(QStringLiteral("terminal_b")))
            QSqlDatabase::removeDatabase(QStringLiteral("terminal_b"));
        shop.reset();
    }

    void secondTerminalSeesTheFirstDeduction_data()
    {
        QTest::addColumn<bool>("adjust"); // 余额调整 by an administrator, else 余额扣款
        QTest::addColumn<QString>("refusal");
        QTest::newRow("deduction") << false << QStringLiteral("余额不足，不能扣款");
        QTest::newRow("adjustment") << true << QStringLiteral("调整后余额不能为负数");
    }
    void secondTerminalSeesTheFirstDeduction()
    {
        QFETCH(bool, adjust);
        QFETCH(QString, refusal);
        if (adjust)
            testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("管理员"));
        const int member = memberId();
        QCOMPARE(balanceNow(), 500.0);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("terminal_b"));
            other.setDatabaseName(databasePath());
            QVERIFY(other.open());
            QSqlQuery b(other);
            // Terminal B has begun its deduction of ¥400 and holds the write lock.
            QVERIFY(b.exec(QStringLiteral("BEGIN IMMEDIATE")));
            Interleave step;
            step.otherCommits = [&b, member] {
                QVERIFY(
                    b.exec(QStringLiteral("UPDATE m_customers SET f_balance=f_balance-400 WHERE id=%1").arg(member)));
                QVERIFY(
                    b.exec(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_kind,f_amount,f_balance,f_member_id) "
                                          "SELECT 'B1','消费',-400,f_balance,id FROM m_customers WHERE id=%1")
                               .arg(member)));
                QVERIFY(b.exec(QStringLiteral("COMMIT")));
            };
            sqlite3 *a = handleOf(DB());
            QVERIFY(a);
            sqlite3_busy_handler(a, &commitOtherThenRetry, &step);
            const BillOutcome taken =
                adjust ? adjustBalance(member, -400, QStringLiteral("更正")) : deductBalance(member, 400);
            sqlite3_busy_timeout(a, 5000);
            QVERIFY(step.done);
            QCOMPARE(taken.text, refusal);
            QCOMPARE(int(taken.kind), int(BillOutcome::Refused));
            b.finish();
            other.close();
        }
        QCOMPARE(balanceNow(), 100.0);
        QCOMPARE(ledgerNow(), balanceNow());
    }
};

QTEST_GUILESS_MAIN(TestBalanceLock)
#include "test_balancelock.moc"
