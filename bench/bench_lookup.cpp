// Member lookup of the linked-field picker with 100,000 members: a name part, a phone part, a card number,
// a text that matches nothing (the full scan), and the empty list. Run by hand: bench_lookup [members]
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/schema/lookup.h"
#include "engine/schema/modules.h"
#include "engine/startup/initdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// main() takes the linked field from modules().at(1), so orders has to stay the second module. The
// INSERT in main() uses these keys with f_ in front, in a table named m_ plus the module's id; a
// key renamed here must be renamed there too.
const char kSchema[] = R"json({
 "app": {"id": "bench"},
 "modules": [
  {"id": "customers", "name": "会员/顾客档案",
   "fields": [{"k": "card_no", "n": "会员卡号", "uniq": 1}, {"k": "name", "n": "姓名"}, {"k": "phone", "n": "手机号"},
              {"k": "balance", "n": "账户余额", "t": "money"}]},
  {"id": "orders", "name": "服务收银单",
   "fields": [{"k": "member", "n": "客户/会员",
               "ref": {"mod": "customers", "show": "name", "search": ["name", "phone", "card_no"],
                       "cols": ["phone", "card_no", "balance"], "fill": {"phone": "phone"}}},
              {"k": "phone", "n": "联系电话"}]}
 ]
})json";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int members = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    SCHEMA() = QJsonDocument::fromJson(QByteArray(kSchema)).object();
    EXE_DIR() = dir.path();
    // The temporary directory starts empty, so the m_customers table that the inserts need has to
    // come from this call. That is why the schema and the directory are set before it.
    initDatabase();
    const QStringList surnames = QStringLiteral("张|李|王|刘|陈|杨|赵|黄|周|吴|徐|孙|胡|朱|高").split(QLatin1Char('|'));
    const QStringList given =
        QStringLiteral("美玲|子涵|思琪|雨轩|静怡|梓萱|晨曦|嘉怡|子墨|欣然").split(QLatin1Char('|'));
    DB().transaction();
    // Names, cards and phones are computed from i, so runs of the same size have the same data.
    // Surnames repeat after 15 members and given names after 150: i=0 is 张美玲0 with card
    // HY00000000, and 张美 fits again at i=150, 300 and so on. i=1 gets phone 13000007919.
    for (int i = 0; i < members; ++i) {
        execSql(
            QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance) VALUES(%1,%2,%3,%4)")
                .arg(q(QStringLiteral("HY%1").arg(i, 8, 10, QLatin1Char('0'))),
                     q(surnames.at(i % surnames.size()) + given.at((i / 15) % given.size()) + QString::number(i % 97)),
                     q(QStringLiteral("13%1").arg(i * 7919 % 1000000000, 9, 10, QLatin1Char('0'))),
                     QString::number(i % 5000)));
    }
    DB().commit();

    QJsonObject field;
    for (const QJsonValue &f : fields(modules().at(1).toObject())) {
        if (f.toObject().value(QStringLiteral("k")).toString() == QStringLiteral("member"))
            field = f.toObject();
    }
    const LookupRef ref = lookupRef(field);
    QTextStream out(stdout);
    out << "members: " << members << "\n";
    // HY00099999 is the card of i=99999, the last member of the default run; a smaller run has no
    // such card.
    const QStringList typed = {QStringLiteral("张美"), QStringLiteral("0001"), QStringLiteral("HY00099999"),
                               QStringLiteral("无此人"), QString()};
    for (const QString &text : typed) {
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        const int rounds = 20;
        for (int r = 0; r < rounds; ++r)
            found = int(lookupMatches(ref, text).size());
        // The time is the mean of the 20 rounds, the first one included: 40,000,000 ns in all
        // prints as 2.00 ms.
        out << "lookup \"" << text << "\": " << found << " matches, "
            << QString::number(double(timer.nsecsElapsed()) / rounds / 1e6, 'f', 2) << " ms\n";
    }
    return 0;
}
