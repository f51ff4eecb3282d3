// The day-end sheet prints on the roll or on A4 as the day-close dialog's paper says: the A4 one is A4 pages with
// the roll's content, a long day runs onto more pages, and either print is logged.
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/receipt.h"
#include "tests/testutil.h"
#include "ui/modules/settledialogs.h"
#include "ui/widgets/receiptprint.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using testutil::buttonWithText;

namespace {

// The text of the lines without the blanks and rules a wider page draws differently.
QString contentOf(const QList<ReceiptLine> &lines)
{
    QString all;
    for (const ReceiptLine &line : lines)
        all += line.text;
    all.remove(QRegularExpression(QStringLiteral("[\\s\\-=·]")));
    return all;
}

// "width x height" in points of each page of a PDF Qt wrote.
QStringList pageSizes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    QStringList sizes;
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
    }
    return sizes;
}

} // namespace

class TestDaySheetA4 : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

    // `bills` paid bills on 2024-05-02, each in cash, and as many voided with a reason.
    void seedDay(int bills)
    {
        for (int i = 1; i <= bills; ++i) {
            QVERIFY(execBound(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_amount,f_status,f_pay_type) "
                                             "VALUES(?,'2024-05-02',?,'已结账','现金')"),
                              {QStringLiteral("DJ%1").arg(i), 100 + i}));
            QVERIFY(execBound(QStringLiteral("INSERT INTO m_cashflow(f_date,f_type,f_item,f_amount,f_pay_type,"
                                             "f_order_id,f_related,sys_ctime) VALUES('2024-05-02','收入','营业收款',?,"
                                             "'现金',?,?,'2024-05-02 12:00:00')"),
                              {100 + i, i, QStringLiteral("DJ%1").arg(i)}));
            QVERIFY(execBound(QStringLiteral("INSERT INTO sys_logs(f_time,f_user,f_role,f_action,f_detail) VALUES("
                                             "'2024-05-02 13:00:00','admin','管理员','单据作废',?)"),
                              {QStringLiteral("服务收银单 DJ%1 作废 原因：录错单").arg(i)}));
        }
    }

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        setNowForTests(QDateTime(QDate(2024, 5, 2), QTime(22, 0)));
    }
    void cleanup()
    {
        setReceiptOutputFileForTest(QString());
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    void printsOnThePaperChosen_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("bills");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("pages");
        QTest::newRow("the roll") << 0 << 3 << "227" << 1;
        QTest::newRow("A4") << 1 << 3 << "595x842" << 1;
        QTest::newRow("A4, a long day on more pages") << 1 << 60 << "595x842" << 3;
    }
    void printsOnThePaperChosen()
    {
        QFETCH(int, paper);
        QFETCH(int, bills);
        QFETCH(QString, size);
        QFETCH(int, pages);
        seedDay(bills);
        const QString pdf = dir->filePath(QStringLiteral("sheet.pdf"));
        setReceiptOutputFileForTest(pdf);
        DayCloseDialog dialog(false);
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("daySheetPaper"));
        QVERIFY(box);
        box->setCurrentIndex(paper);
        buttonWithText(&dialog, QStringLiteral("打印日结单"))->click();
        const QStringList sizes = pageSizes(pdf);
        QVERIFY2(sizes.size() >= pages, qPrintable(sizes.join(QLatin1Char(','))));
        QCOMPARE(int(sizes.size()), pages);
        for (const QString &s : sizes)
            QVERIFY2(s.startsWith(size), qPrintable(s));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_fx_print_job")), 1);
    }

    // A4 lays the sheet out wider; what it says is the roll's, word for word.
    void theA4SheetSaysWhatTheRollSays()
    {
        seedDay(4);
        const Receipt sheet = dayEndSheet(QDate(2024, 5, 2));
        const QList<ReceiptLine> roll = layoutReceipt(sheet, receiptColumns(80));
        const QList<ReceiptLine> a4 = layoutReceipt(sheet, sheetA4Columns());
        QVERIFY(a4.size() <= roll.size());
        QVERIFY(contentOf(roll).contains(QStringLiteral("DJ4")));
        QCOMPARE(contentOf(a4), contentOf(roll));
    }
};

QTEST_MAIN(TestDaySheetA4)
#include "test_daysheeta4.moc"
