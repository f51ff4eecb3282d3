// The day close asks first when a room still runs or a bill of the day is unpaid: declined, the day stays open;
// agreed, it closes. A day with nothing open closes without the question.
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/schema/daylock.h"
#include "tests/testutil.h"
#include "ui/modules/settledialogs.h"

#include <QtTest>

using testutil::buttonWithText;

// Each data row gets a fresh database with the shipped schema, a logged-in administrator and a
// fixed clock, then presses the real button of the close dialog.
class TestDayCloseAsk : public QObject
{
    Q_OBJECT
    QScopedPointer<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        testutil::useShippedSchema();
        testutil::openDatabase(*dir);
        testutil::loginAs(1, QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("管理员"));
        // Holds the clock at 22:00 on the day the inserted rows are dated, so the running room
        // began an hour ago and the bill belongs to the day being closed.
        setNowForTests(QDateTime(QDate(2024, 5, 2), QTime(22, 0)));
    }
    void cleanup()
    {
        // Drops the fixed time so that it does not outlast the test.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
    }

    // "open" selects which unfinished row is inserted. In the last row it is empty, so no question
    // is expected and "agree" has no effect.
    void asksAboutOpenWork_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("closed");
        QTest::newRow("running room, declined") << "clock" << false << false;
        QTest::newRow("running room, agreed") << "clock" << true << true;
        QTest::newRow("unpaid bill, declined") << "bill" << false << false;
        QTest::newRow("nothing open") << "" << true << true;
    }
    void asksAboutOpenWork()
    {
        QFETCH(QString, open);
        QFETCH(bool, agree);
        QFETCH(bool, closed);
        if (open == QStringLiteral("clock"))
            QVERIFY(execSql(QStringLiteral("INSERT INTO m_clock_log(f_room,f_tech,f_state,f_start_at,f_date) VALUES("
                                           "'A01','王芳','进行中','2024-05-02 21:00:00','2024-05-02')")));
        if (open == QStringLiteral("bill"))
            QVERIFY(execSql(QStringLiteral("INSERT INTO m_orders(f_no,f_date,f_amount,f_status) VALUES('DJ9',"
                                           "'2024-05-02',88,'待付款')")));
        DayCloseDialog dialog(false);
        // Answers must be queued before the click, which does not return until the dialogs it
        // opens are closed. The reply to the question goes in ahead of the one for the outcome.
        testutil::ModalAnswerer answerer;
        if (!open.isEmpty()) {
            if (agree)
                answerer.accept();
            else
                answerer.reject();
        }
        answerer.accept(); // the outcome
        buttonWithText(&dialog, QStringLiteral("确认日结"))->click();
        QCOMPARE(isDayClosed(QStringLiteral("2024-05-02")), closed);
        if (!open.isEmpty()) {
            QVERIFY(!answerer.seen.isEmpty());
            // The question has to name what is still open: room A01 or bill DJ9.
            QVERIFY2(answerer.seen.first().text.contains(open == QStringLiteral("clock") ? QStringLiteral("A01")
                                                                                         : QStringLiteral("DJ9")),
                     qPrintable(answerer.seen.first().text));
        } else {
            // The very first dialog is already the success message, which proves that no question
            // came before it.
            QCOMPARE(answerer.seen.first().text, QStringLiteral("日结完成，该日已锁定。"));
        }
    }
};

QTEST_MAIN(TestDayCloseAsk)
#include "test_daycloseask.moc"
