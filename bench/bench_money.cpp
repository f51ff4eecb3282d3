// The order money actions at shop scale: a year of orders, cash-flow lines and balance-ledger lines (by
// default 1,000,000 of each), then a part payment, the checkout of the rest and a void of a balance-paid
// order, each timed as the desk runs it (one transaction with its log entry). Run by hand: bench_money [rows]
#include "bench/benchutil.h"
#include "engine/base/globals.h"
#include "engine/base/resources.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    benchutil::openShippedDatabase(dir);
    const double fill = benchutil::timed([&] {
        // The whole fill is one transaction, so the time printed for it holds a single commit.
        DB().transaction();
        for (int i = 0; i < rows; ++i) {
            const QString no = q(QStringLiteral("B%1").arg(i));
            execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_amount,f_pay_type,f_status,f_service) "
                                   "VALUES(%1,'2024-05-01','客',98,'会员卡余额','已结账','足疗')")
                        .arg(no));
            execSql(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,f_related) "
                                   "VALUES('2024-05-01','收入','营业收款',98,'会员卡余额',%1)")
                        .arg(no));
            // The ledger line has its own number, YB5 for order B5, and names the order inside its
            // remark. Both values go in through one arg() call, so text already inserted is not
            // searched for markers again.
            execSql(QStringLiteral("INSERT INTO m_fx_balance_log(f_no,f_date,f_member,f_kind,f_amount,f_balance,"
                                   "f_remark) VALUES(%1,'2024-05-01','客 / HYB','消费',-98,0,%2)")
                        .arg(q(QStringLiteral("YB%1").arg(i)), q(QStringLiteral("收银单 B%1").arg(i))));
        }
        // The one member, whose name 客 is on all the filled orders. The balance of 100,000 is
        // ample for the 88 taken from the card below.
        execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status) "
                               "VALUES('HYB','客','13900000000',100000,'正常')"));
        DB().commit();
    });
    out << rows << " orders, cash-flow and ledger lines written in " << qRound(fill) << " ms\n";
    const QJsonObject orders = findModule(QStringLiteral("orders"));
    // The open order names its member by card number, with the phone left empty. Its 188 is split
    // into 88 from the card and the remaining 100 in cash.
    execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_member,f_phone,f_amount,f_status,f_service) "
                           "VALUES('BNEW',date('now'),'HYB','',188,'待付款','足疗')"));
    // countSql() serves here to fetch one integer, the order's id, and not a count.
    const int fresh = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='BNEW'"));
    // The order to void is taken from the middle of the table: B500000 in the default run.
    const int old = countSql(QStringLiteral("SELECT id FROM m_orders WHERE f_no='B%1'").arg(rows / 2));
    bool ok = true;
    const double part = benchutil::timed([&] {
        // The action stands to the left of && so that it runs even after an earlier refusal, while
        // `ok` on the right keeps that refusal. The other order would skip the action and time an
        // empty step.
        ok = executeAction(orders, findAction(orders, QStringLiteral("部分收款")), fresh,
                           {{QStringLiteral("p_amt"), QStringLiteral("88")},
                            {QStringLiteral("p_pay_type"), QStringLiteral("会员卡余额")}})
                 .ok() &&
             ok;
    });
    const double rest = benchutil::timed([&] { ok = checkoutOrder(fresh, QStringLiteral("现金")).ok() && ok; });
    const double voided = benchutil::timed([&] {
        ok = executeAction(orders, findAction(orders, QStringLiteral("单据作废")), old,
                           {{QStringLiteral("p_reason"), QStringLiteral("测试")}})
                 .ok() &&
             ok;
    });
    out << "part payment " << part << " ms, checkout of the rest " << rest << " ms, void of a paid order " << voided
        << " ms" << (ok ? "" : " (an action was refused)") << "\n";
    // A refused action shows in the exit code too, so a script can tell that the times do not
    // stand for completed work.
    return ok ? 0 : 1;
}
