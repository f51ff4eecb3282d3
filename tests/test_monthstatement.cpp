// The monthly statement reads the figures kept per day, technician and clock type; they equal a recount of the
// lines and commission rows after random bills, voids, refunds, rolled-back work and an import, and the statement
// for one technician, or all, gives what the rows themselves give, two staff of one name apart.
#include "tests/billfixture.h"

#include "engine/base/clock.h"
#include "engine/base/transaction.h"
#include "engine/bill/billmoney.h"
#include "engine/bill/billreversal.h"
#include "engine/bill/monthpay.h"
#include "engine/datafile/moneylinks.h"
#include "engine/lists/keptfigures.h"
#include "engine/lists/modulequery.h"
#include "engine/lists/reporttable.h"
#include "engine/schema/modules.h"
#include "engine/schema/schemareader.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace billtest;

namespace {

// Looks the report up by its name in the schema and hands back its JSON. An unknown name gives an
// empty object and raises no failure here, so a renamed report shows up only in what the tests
// compare.
QJsonObject statementReport()
{
    for (const ReportDef &r : schemaDef().reports) {
        if (r.name == QStringLiteral("技师月度业绩与提成"))
            return r.json;
    }
    return QJsonObject();
}

// The kept figures of the lines and the commission rows against a recount of their rows; empty when equal.
QString keptFault()
{
    // Both sources are checked because the statement takes clocks, minutes and amounts from the
    // lines and commission from the commission rows.
    for (const QString &id : {QStringLiteral("order_lines"), QStringLiteral("tech_comm")}) {
        bool found = false;
        for (const KeptFigures &f : ModuleQuery(findModule(id)).allKeptFigures()) {
            // A module may keep other figures as well; those in tables of another prefix are
            // passed over and do not count as found.
            if (!f.figureTable().startsWith(QStringLiteral("ap_keep_")))
                continue;
            found = true;
            if (!f.ready())
                return f.figureTable() + QStringLiteral(" not in step");
            // The two lists are filled in step, so the same position means the same thing on both
            // sides: key, number of rows, then a sum and a count for each summed column. A column
            // added to one list must be added to the other.
            QStringList keys, kept{QStringLiteral("k"), QStringLiteral("n")},
                counted{QStringLiteral("k"), QStringLiteral("COUNT(*)")};
            // quote() turns a null into the text NULL and keeps text apart from numbers, so a null
            // in one column cannot make the whole joined key null. The kept key k has to be
            // written in this same form.
            for (const QString &g : f.groupColumns())
                keys.append(QStringLiteral("quote(%1)").arg(g));
            for (const QString &c : f.sumColumns()) {
                // Sums are compared at four decimals, since adding and taking away again can leave
                // tiny remainders that a fresh sum lacks. TOTAL gives 0.0 where SUM would give
                // null for a group without values; a null would wipe out the whole joined text.
                // COUNT of the column counts only its non-null values.
                kept << QStringLiteral("ROUND(%1,4)").arg(KeptFigures::sumColumn(c)) << KeptFigures::countColumn(c);
                counted << QStringLiteral("ROUND(TOTAL(%1),4)").arg(c) << QStringLiteral("COUNT(%1)").arg(c);
            }
            // The whole table becomes one string, sorted by key so that both sides list their
            // groups alike. A group whose rows are all gone must be gone from the kept table too,
            // as the recount has no entry for it.
            const QString a =
                scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM %2 ORDER BY k)")
                           .arg(kept.join(QStringLiteral("||'|'||")), f.figureTable()));
            const QString b = scalar(
                QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM (SELECT %2 AS k, * FROM %3) "
                               "GROUP BY k ORDER BY k)")
                    .arg(counted.join(QStringLiteral("||'|'||")), keys.join(QStringLiteral("||','||")),
                         f.sourceTable()));
            if (a != b)
                return f.figureTable() + QStringLiteral(" differs from a recount");
        }
        // Without this check a module that keeps no such figures would pass, having compared
        // nothing.
        if (!found)
            return id + QStringLiteral(" keeps no figures for the statement");
    }
    return QString();
}

// Per staff id over [from, to], from the rows themselves: "clocks 轮|点|加, minutes, lines, amount, commission".
QMap<int, QString> rowFigures(const QString &from, const QString &to)
{
    QMap<int, QString> out;
    // Dates are compared as ISO text, where text order is date order, and both ends belong to the
    // range. The one arg call below puts this condition into all seven subqueries.
    const QString range = QStringLiteral("f_date>=%1 AND f_date<=%2").arg(q(from), q(to));
    // Each figure is a subquery of its own, because joining lines with commission rows would
    // multiply one by the other. Line figures take only services in state 有效, while commission
    // adds up the rows of the staff id whatever they stand for. A commission row without a staff
    // id reaches nobody here.
    for (const QJsonObject &r :
         queryRows(QStringLiteral(
                       "SELECT s.id AS sid, (SELECT COALESCE(SUM(f_qty),0) FROM m_order_lines WHERE %1 AND "
                       "f_kind='服务' AND f_state='有效' AND f_tech_id=s.id AND f_clock_type='轮钟') AS r, (SELECT "
                       "COALESCE(SUM(f_qty),0) FROM m_order_lines WHERE %1 AND f_kind='服务' AND f_state='有效' AND "
                       "f_tech_id=s.id AND f_clock_type='点钟') AS p, (SELECT COALESCE(SUM(f_qty),0) FROM "
                       "m_order_lines WHERE %1 AND f_kind='服务' AND f_state='有效' AND f_tech_id=s.id AND "
                       "f_clock_type='加钟') AS e, (SELECT COALESCE(SUM(f_minutes),0) FROM m_order_lines WHERE %1 "
                       "AND f_kind='服务' AND f_state='有效' AND f_tech_id=s.id) AS m, (SELECT COUNT(*) FROM "
                       "m_order_lines WHERE %1 AND f_kind='服务' AND f_state='有效' AND f_tech_id=s.id) AS n, "
                       "(SELECT ROUND(COALESCE(SUM(f_amount),0),2) FROM m_order_lines WHERE %1 AND f_kind='服务' "
                       "AND f_state='有效' AND f_tech_id=s.id) AS a, (SELECT ROUND(COALESCE(SUM(f_commission),0),2) "
                       "FROM m_tech_comm WHERE %1 AND f_staff_id=s.id) AS c FROM m_staff s")
                       .arg(range))) {
        QStringList cells;
        for (const char *k : {"r", "p", "e", "m", "n", "a", "c"})
            cells << numText(numberValue(r.value(QLatin1String(k))));
        // Staff with seven zeros are left out, as the comparison expects no statement row for
        // them. Every cell has at least one character, so seven zeros in a row can only mean that
        // each figure is zero.
        if (cells.join(QString()) != QStringLiteral("0000000"))
            out.insert(int(numberValue(r.value(QStringLiteral("sid")))), cells.join(QLatin1Char('|')));
    }
    return out;
}

// The statement's rows by technician's caption: "clocks 轮|点|加, minutes, lines, amount, commission".
QMap<QString, QString> statementFigures(const QString &from, const QString &to, int picked = 0)
{
    QMap<QString, QString> out;
    const ReportTable table = runReportTable(statementReport(), QDate::fromString(from, Qt::ISODate),
                                             QDate::fromString(to, Qt::ISODate), picked);
    for (const QStringList &row : table.rows) {
        QStringList cells;
        // Column 0 is the caption used as key, and column 4 is skipped because rowFigures has no
        // counterpart for it. The order must match the cells of rowFigures, as the joined texts
        // are compared whole.
        for (int c : {1, 2, 3, 5, 6, 7, 8})
            cells << row.value(c);
        // Two rows with the same caption would fall together here, the later one winning, so staff
        // of one name must come with different captions to be seen apart.
        out.insert(row.value(0), cells.join(QLatin1Char('|')));
    }
    return out;
}

QString staffName(int id)
{
    return scalar(QStringLiteral("SELECT f_name FROM m_staff WHERE id=%1").arg(id));
}

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so every run
// has a new Shop and bills of one run never count in another.
class TestMonthStatement : public QObject
{
    Q_OBJECT

    std::unique_ptr<Shop> shop;

    // Pays the whole amount due in one payment, read from the bill as it stands now, so it must be
    // called after the lines are final.
    void payCash(int bill)
    {
        PayInput in;
        in.billId = bill;
        in.payments = {Payment{QStringLiteral("现金"), loadBill(bill).header.due(), 0}};
        payBill(in);
    }

    // A bill of one or two services by either technician with a random clock type, paid, voided, refunded or
    // left open with a line changed or taken out.
    void randomBill(QRandomGenerator &rng)
    {
        static const QStringList types{QStringLiteral("轮钟"), QStringLiteral("点钟"), QStringLiteral("加钟")};
        QList<LineInput> lines;
        // bounded(2) gives 0 or 1, so a bill has one or two lines, each with a quantity of 1 or 2.
        // All choices are drawn from the generator passed in, which ties the bills to the seed.
        for (int i = 0, n = 1 + rng.bounded(2); i < n; ++i) {
            LineInput l = service(rng.bounded(2) ? QStringLiteral("足疗") : QStringLiteral("推拿"),
                                  rng.bounded(2) ? QStringLiteral("王芳") : QStringLiteral("李静"), 1 + rng.bounded(2));
            l.clockType = types.at(rng.bounded(3));
            lines << l;
        }
        // A bill that is refused is simply skipped; the caller's check on the number of lines
        // makes sure that enough were written.
        const BillOutcome opened = openBill(visit(lines, rng.bounded(2)));
        if (!opened.ok())
            return;
        const Bill bill = loadBill(opened.id);
        // Five equal chances: 0 and 1 leave the bill open, 2 and 3 pay it and then undo it wholly
        // or in part, and 4 falls to the default and leaves it paid.
        switch (rng.bounded(5)) {
        case 0:
            // Lines start with a quantity of 1 or 2, so setting 3 always changes the figures.
            changeLineQty(bill.lines.first().id, 3);
            break;
        case 1:
            // The only line of a bill is kept; such a bill stays open as it was.
            if (bill.lines.size() > 1)
                removeLine(bill.lines.last().id);
            break;
        case 2:
            payCash(opened.id);
            voidBill(opened.id, QStringLiteral("录错"));
            break;
        case 3:
            payCash(opened.id);
            // Only the first line is refunded, so a bill of two lines keeps the other one in
            // force.
            refundBill(opened.id, QStringLiteral("不满意"), {bill.lines.first().id});
            break;
        default:
            payCash(opened.id);
        }
    }

    // Rows written the way a large import writes them: the figures' insert upkeep set aside, the new rows
    // counted at once at the end.
    void writeAsALargeImport()
    {
        // Setting the upkeep aside, writing the rows and counting them share one transaction, so
        // the figures and the rows they count are committed together. The caller has closed the
        // day's transaction before this one begins.
        SqlTransaction txn;
        QList<QPair<KeptFigures, qint64>> resumed;
        for (const QString &id : {QStringLiteral("order_lines"), QStringLiteral("tech_comm")}) {
            const QJsonObject module = findModule(id);
            for (const KeptFigures &f : ModuleQuery(module).allKeptFigures()) {
                f.suspend();
                // The highest id is noted before any row is written; it is the mark that separates
                // rows already counted from those resume has to add. COALESCE gives 0 for an empty
                // table.
                resumed.append({f, countSql(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM ") + tableName(module))});
            }
        }
        // Staff ids 1 and 2 are written directly and have to be those of 王芳 and 李静 in the fixture.
        // The dates fall in January and February, so both whole-month ranges of the test see
        // imported rows.
        QVERIFY(execSql(
            QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_commission,f_staff_id) VALUES"
                           "('2026-01-25','王芳',30,1),('2026-01-26','李静',12.5,2),('2026-02-02','王芳',8,1)")));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_order_lines(f_order_id,f_date,f_kind,f_item,f_tech,f_tech_id,"
                                       "f_clock_type,f_minutes,f_qty,f_price,f_amount,f_state) VALUES(0,'2026-01-27',"
                                       "'服务','足疗','李静',2,'加钟',60,1,128,128,'有效')")));
        // Each set of figures gets the mark of its own table. A failed check leaves only this
        // helper: the failure is recorded, and the calling test goes on.
        for (const auto &r : std::as_const(resumed))
            QVERIFY(r.first.resume(r.second));
        QVERIFY(txn.commit());
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        // The expected commissions rest on this rule: 10 percent of the amount plus 5 per clock,
        // so one 足疗 of 128 gives 12.80 + 5 = 17.80.
        execSql(QStringLiteral("INSERT INTO m_commission_rule(f_name,f_ctype,f_rate,f_fixed,f_status) "
                               "VALUES('服务','项目服务提成',10,5,'启用')"));
        setNowForTests(QDateTime(QDate(2026, 1, 5), QTime(15, 0)));
    }
    // Runs after a failed test as well, so the date a test has set is not left standing for the
    // next.
    void cleanup()
    {
        setNowForTests(QDateTime());
        shop.reset();
    }

    // Each row has its own seed, so the three ways of writing are also tried on different bills.
    void keptFiguresEqualARecount_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("rollBackSome");
        QTest::addColumn<bool>("import");
        QTest::newRow("bills one by one") << 1 << false << false;
        QTest::newRow("some work rolled back") << 2 << true << false;
        QTest::newRow("rows written as a large import writes them") << 3 << true << true;
    }
    void keptFiguresEqualARecount()
    {
        QFETCH(int, seed);
        QFETCH(bool, rollBackSome);
        QFETCH(bool, import);
        QRandomGenerator rng{quint32(seed)};
        // 24 working days two days apart run from 5 January to 20 February, which puts bills into
        // both months and into the shorter range inside January.
        for (int day = 0; day < 24; ++day) {
            setNowForTests(QDateTime(QDate(2026, 1, 5).addDays(day * 2), QTime(15, 0)));
            SqlTransaction txn;
            for (int i = 0; i < 6; ++i)
                randomBill(rng);
            // Days 1, 5, 9, 13, 17 and 21 are rolled back, 36 of the 144 attempted bills. The kept
            // figures must go back together with the rows, or the recount differs.
            if (rollBackSome && day % 4 == 1)
                txn.rollback();
            else
                QVERIFY(txn.commit());
            // Day 10 is 25 January and is not a rolled-back day; the import lands between ordinary
            // bills, so the upkeep is also tried after it resumes.
            if (import && day == 10)
                writeAsALargeImport();
        }
        // Guards against a run in which most bills were refused and nearly empty tables compare
        // equal.
        QVERIFY(countSql(QStringLiteral("SELECT COUNT(*) FROM m_order_lines")) > 60);
        // The stored figures are checked before the statement, so a failure here points to the
        // upkeep and one further down to the reading.
        QCOMPARE(keptFault(), QString());
        // Whole months and a range of days inside one alike.
        for (const auto &range :
             QList<QPair<QString, QString>>{{QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31")},
                                            {QStringLiteral("2026-01-10"), QStringLiteral("2026-01-20")},
                                            {QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")}}) {
            const QMap<int, QString> rows = rowFigures(range.first, range.second);
            QMap<QString, QString> byName;
            // Rows are keyed by staff id and the statement by caption. The names differ in this
            // test, so the plain name serves as caption; comparing whole maps also catches a
            // missing or an extra technician.
            for (auto it = rows.begin(); it != rows.end(); ++it)
                byName.insert(staffName(it.key()), it.value());
            QCOMPARE(statementFigures(range.first, range.second), byName);
        }
    }

    void oneTechnicianOrAll()
    {
        setNowForTests(QDateTime(QDate(2026, 1, 12), QTime(15, 0)));
        LineInput a = service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        a.clockType = QStringLiteral("点钟");
        // The clock type is left as the fixture gives it, so only the line of 王芳 is a 点钟.
        LineInput b = service(QStringLiteral("推拿"), QStringLiteral("李静"), 2);
        payCash(openBill(visit({a, b})).id);
        const int wang = idOf(QStringLiteral("SELECT id FROM m_staff WHERE f_name='王芳'"));
        const QList<QPair<int, QString>> choices = reportPickChoices(statementReport());
        QVERIFY(choices.contains(qMakePair(wang, QStringLiteral("王芳"))));
        // QMap keys come sorted by character code, which puts 李静 before 王芳 whatever order the
        // statement has.
        QCOMPARE(statementFigures(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31")).keys(),
                 (QStringList{QStringLiteral("李静"), QStringLiteral("王芳")}));
        const QMap<QString, QString> one =
            statementFigures(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), wang);
        // The pick goes by staff id and must leave out the other technician's row altogether, not
        // show it with zeros.
        QCOMPARE(one.keys(), QStringList{QStringLiteral("王芳")});
        // 点钟 1, 60 minutes, one line of 128; 10 % + 5 per clock.
        QCOMPARE(one.value(QStringLiteral("王芳")), QStringLiteral("0|1|0|60|1|128|17.80"));
        // Only the end of the title is checked: the period, then the picked technician.
        const QString title = reportPrintTitle(statementReport(), QStringLiteral("技师月度业绩与提成"),
                                               QDate(2026, 1, 1), QDate(2026, 1, 31), QStringLiteral("王芳"));
        QVERIFY2(title.endsWith(QStringLiteral("（2026-01-01 至 2026-01-31） · 技师：王芳")), qPrintable(title));
    }

    // Two staff named 王芳 and commission rows written before rows named their staff: a row whose line names its
    // technician goes to that one, a row of a name only one member of staff holds to that one, and the rest stays
    // under the name, told in the log; the statement and the month's pay keep the two apart.
    void twoStaffOfOneNameStayApart()
    {
        setNowForTests(QDateTime(QDate(2026, 1, 12), QTime(15, 0)));
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status,f_base_pay) "
                                       "VALUES('YG3','王芳','技师','在职',3000)")));
        // The fixture's 王芳 was there first and has the lower id, the one just added the higher;
        // the name alone no longer finds one person.
        const int first = idOf(QStringLiteral("SELECT MIN(id) FROM m_staff WHERE f_name='王芳'"));
        const int second = idOf(QStringLiteral("SELECT MAX(id) FROM m_staff WHERE f_name='王芳'"));
        LineInput a = service(QStringLiteral("足疗"), QStringLiteral("王芳"));
        // Both lines carry a staff id because the shared name cannot tell whose work it is. The
        // line of 李静 needs none, as only one member of staff has that name.
        a.techId = first;
        LineInput b = service(QStringLiteral("推拿"), QStringLiteral("王芳"), 2);
        b.techId = second;
        payCash(openBill(visit({a, b, service(QStringLiteral("足疗"), QStringLiteral("李静"))})).id);
        // 足疗 128 × 10 % + 5 = 17.80 for the first, 推拿 2 × 198 × 10 % + 2 × 5 = 49.60 for the second.
        QVERIFY(execSql(QStringLiteral("INSERT INTO m_tech_comm(f_date,f_name,f_item,f_commission) "
                                       "VALUES('2026-01-13','王芳','补录',6)")));
        // Clearing the id on all rows, also those the payment has just written, puts them in the
        // state of rows from before staff were named.
        QVERIFY(execSql(QStringLiteral("UPDATE m_tech_comm SET f_staff_id=NULL")));
        QVERIFY(linkCommissionStaff());
        // The two paid rows of 王芳 are told apart by their lines and the one of 李静 by her name.
        // Only 补录 is left, having neither a line nor a name that one person holds.
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_tech_comm WHERE f_staff_id IS NULL")), 1);
        QVERIFY(scalar(QStringLiteral("SELECT f_detail FROM sys_logs WHERE f_action='提成关联员工' ORDER BY id DESC "
                                      "LIMIT 1"))
                    .contains(QStringLiteral("王芳")));
        const QMap<QString, QString> all = statementFigures(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
        // Only a shared name gets an addition to its caption: the job number, or 同名未分 for rows
        // that belong to neither. 李静 stays plain.
        QCOMPARE(all.keys(), (QStringList{QStringLiteral("李静"), QStringLiteral("王芳（YG1）"),
                                          QStringLiteral("王芳（YG3）"), QStringLiteral("王芳（同名未分）")}));
        QCOMPARE(all.value(QStringLiteral("王芳（YG1）")), QStringLiteral("1|0|0|60|1|128|17.80"));
        // Two clocks of 90 minutes make 180, and 2 × 198 makes 396 on a single line.
        QCOMPARE(all.value(QStringLiteral("王芳（YG3）")), QStringLiteral("2|0|0|180|1|396|49.60"));
        // Only the last field, the commission, is checked here: the 6 of the 补录 row.
        QCOMPARE(all.value(QStringLiteral("王芳（同名未分）")).section(QLatin1Char('|'), -1), QStringLiteral("6"));
        // Picking one 王芳 leaves out her namesake and also the undivided row, which cannot be laid
        // to either.
        QCOMPARE(statementFigures(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), second).keys(),
                 QStringList{QStringLiteral("王芳（YG3）")});
        // The month's pay: each 王芳 their own rows, the rows of the name alone a row of their own.
        QVERIFY(preparePayroll(QStringLiteral("2026-01")).ok());
        // group_concat lists the commission of every matching pay row, so a second row for the
        // same person would show as "17.8,17.8" and fail. It also turns the stored number into
        // text, hence 6.0 where the statement prints 6.
        const auto pay = [](const QString &who) {
            return scalar(QStringLiteral("SELECT group_concat(f_commission) FROM m_payroll WHERE f_month='2026-01' AND "
                                         "%1")
                              .arg(who));
        };
        QCOMPARE(pay(QStringLiteral("f_staff_id=%1").arg(first)), QStringLiteral("17.8"));
        QCOMPARE(pay(QStringLiteral("f_staff_id=%1").arg(second)), QStringLiteral("49.6"));
        QCOMPARE(pay(QStringLiteral("f_staff_id IS NULL AND f_name='王芳'")), QStringLiteral("6.0"));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestMonthStatement)
#include "test_monthstatement.moc"
