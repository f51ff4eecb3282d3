// The booking calendar on real widgets: the day grid by technician and by room, booking free time by a
// double-click (the dialog filled and sent), a double booking refused with the clash named and nothing stored,
// moving and stretching by mouse and keyboard, the week view, the booking's commands and the reminder list.
#include "engine/base/clock.h"
#include "engine/bookings/bookings.h"
#include "engine/desk/serviceclock.h"
#include "tests/testutil.h"
#include "ui/bookings/bookingdialog.h"
#include "ui/bookings/bookingspage.h"
#include "ui/bookings/daygrid.h"
#include "ui/bookings/reminderdialog.h"
#include "ui/desk/roomboard.h"
#include "ui/settings/shoptab.h"
#include "ui/widgets/lookupedit.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using testutil::ModalAnswerer;

namespace {

// Drives the calendar, the reminder list, the queue strip and the shop settings as a user would,
// on real widgets over a database made anew for each test. seed() lays down the shop and one day's
// roster, book() adds bookings through the engine, and the tests then send mouse and key events
// and read the result back from the widgets or by booking id. Answers to modal dialogs are queued
// in the order the dialogs appear, before the event that opens the first. The clock stands at
// 11:05 on kDay, and the expected times and grid rows are worked out from that day.
const QDate kDay(2026, 3, 6);

// A time on kDay, or that many days after it. The text needs both hour digits, as in "09:30",
// because the format is HH:mm.
QDateTime at(const QString &hhmm, int days = 0)
{
    return QDateTime(kDay.addDays(days), QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// The order of insertion matters: the tests find 李娜, 王芳 and 陈静 in columns 0, 1 and 2 of the
// technician view, and SPA1 in column 2 of the room view.
void seed()
{
    for (const char *room : {"VIP1", "VIP2", "SPA1"})
        execSql(
            QStringLiteral("INSERT INTO m_rooms(f_room,f_room_status) VALUES('%1','空闲')").arg(QLatin1String(room)));
    // The first service lasts 60 minutes, which is why a double-click at 13:30 asks for 13:30 to
    // 14:30 and meets a booking at 14:00.
    execSql(QStringLiteral("INSERT INTO m_services(f_service,f_price,f_duration) VALUES('全身推拿',128,60),"
                           "('足底按摩',98,45)"));
    const QStringList techs = {QStringLiteral("李娜"), QStringLiteral("王芳"), QStringLiteral("陈静")};
    for (int i = 0; i < techs.size(); ++i) {
        execSql(QStringLiteral("INSERT INTO m_staff(f_job_no,f_name,f_role,f_status) VALUES('YG%1','%2','技师','在职')")
                    .arg(i)
                    .arg(techs.at(i)));
        // The roster's date is written out and has to follow kDay if that changes. Only this one
        // day is rostered; the booking made for the day after has no roster row behind it.
        execSql(QStringLiteral("INSERT INTO m_tech_sched(f_date,f_name,f_shift,f_start_time,f_status,f_job_no) VALUES("
                               "'2026-03-06','%1','全天','10:00','正常','YG%2')")
                    .arg(techs.at(i))
                    .arg(i));
    }
    execSql(QStringLiteral("INSERT INTO m_customers(f_card_no,f_name,f_phone,f_balance,f_status,f_no_show) VALUES"
                           "('HY1','张美玲','13800001111',500,'正常',1)"));
}

// Books through createBooking and not by SQL, so the engine's own checks apply to the fixture too.
// An empty room leaves the technician as the only thing a later booking can clash with.
int book(const QString &tech, const QString &room, const QString &from, const QString &to,
         const QString &who = QStringLiteral("赵女士"))
{
    BookingRequest r;
    r.customer = who;
    r.phone = QStringLiteral("13900002222");
    BookingItem item;
    item.service = QStringLiteral("全身推拿");
    item.tech = tech;
    item.room = room;
    item.start = at(from);
    item.end = at(to);
    item.price = 128;
    r.items << item;
    return createBooking(r).id;
}

// Turns a column and a time into a point to click. Rows are 900 seconds each from 10:00, so 14:00
// is 14400 / 900 = row 16; a time inside a quarter falls to the row that holds it.
QPoint centreOf(DayGrid *grid, int column, const QString &hhmm)
{
    const int row = static_cast<int>(QDateTime(kDay, QTime(10, 0)).secsTo(at(hhmm)) / 900);
    return grid->cellRect(column, row).center();
}

// Under VELMAR_SHOTS=<folder>, the page at 1366 x 768 is kept as a picture.
void shoot(QWidget *w, const QString &name)
{
    // Unset, the variable reads as empty and no picture is taken. The folder has to exist already,
    // since saving a pixmap does not create it.
    const QString folder = qEnvironmentVariable("VELMAR_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// QTest runs init() before and cleanup() after each test slot, so no booking, setting or clock
// time passes from one test to the next.
class TestBookingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        // The schema is chosen before the database is opened, and the clock is set before seed()
        // and before a test builds its widgets, so they start from 11:05.
        testutil::useShippedSchema();
        dir = std::make_unique<QTemporaryDir>();
        testutil::openDatabase(*dir);
        testutil::loginAs(2, QStringLiteral("user"), QStringLiteral("收银员"), QStringLiteral("收银员"));
        setNowForTests(at(QStringLiteral("11:05")));
        seed();
    }
    void cleanup()
    {
        // An invalid time takes back the fixed clock. The database is closed before dir is reset,
        // because QTemporaryDir deletes its folder when destroyed and the database file is still
        // in use until then.
        setNowForTests(QDateTime());
        testutil::closeDatabase();
        dir.reset();
    }

    // One page is switched through its three modes over the same two bookings, so each change in
    // columns and blocks comes from the mode alone.
    void theGridShowsTheDayByTechnicianAndByRoom()
    {
        book(QStringLiteral("李娜"), QStringLiteral("VIP1"), QStringLiteral("10:30"), QStringLiteral("11:30"));
        book(QStringLiteral("王芳"), QStringLiteral("SPA1"), QStringLiteral("14:00"), QStringLiteral("15:30"));
        BookingsPage page;
        page.resize(1366, 700);
        page.show();
        DayGrid *grid = page.grid();
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->shownBlocks().size(), 2);
        // 10:30 not arrived at 11:05, 15 minutes after: late.
        QVERIFY(grid->shownBlocks().at(0).late);
        // The 14:00 booking is still ahead of the clock, so the late list below holds one entry
        // and not two.
        QVERIFY(!grid->shownBlocks().at(1).late);
        QCOMPARE(grid->shownBlocks().at(1).column, 1);
        QCOMPARE(page.findChild<QListWidget *>(QStringLiteral("lateList"))->count(), 1);
        shoot(&page, QStringLiteral("calendar-techs"));
        page.findChild<QComboBox *>(QStringLiteral("calendarMode"))->setCurrentIndex(1);
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->shownBlocks().at(1).column, 2); // SPA1
        shoot(&page, QStringLiteral("calendar-rooms"));
        // The week view has a column for each of seven days and shows one technician, so 王芳's
        // booking drops out and one block is left.
        page.findChild<QComboBox *>(QStringLiteral("calendarMode"))->setCurrentIndex(2);
        QCOMPARE(grid->columnCount(), 7);
        QCOMPARE(grid->shownBlocks().size(), 1); // 李娜's week
    }

    // The same gesture is made twice, once on free time and once before a booking of the same
    // technician, so the refusal can be told from a double-click that does nothing.
    void aDoubleClickBooksAndADoubleBookingIsRefused()
    {
        book(QStringLiteral("李娜"), QString(), QStringLiteral("14:00"), QStringLiteral("15:00"),
             QStringLiteral("钱先生"));
        BookingsPage page;
        page.resize(1366, 700);
        page.show();
        DayGrid *grid = page.grid();
        ModalAnswerer answers;
        // The first: 王芳 at 14:00, the dialog filled and sent.
        answers.push([](QDialog *d) {
            auto *dialog = qobject_cast<BookingDialog *>(d);
            // A failed QVERIFY in here returns from the lambda only, not from the test; the checks
            // after the double-click still run.
            QVERIFY(dialog);
            d->findChild<LookupEdit *>(QStringLiteral("customer"))->setText(QStringLiteral("孙女士"));
            testutil::buttonWithText(d, QStringLiteral("确定预约"))->click();
        });
        QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, centreOf(grid, 1, QStringLiteral("14:00")));
        QTRY_VERIFY(answers.idle());
        // The grid shows the new booking beside 钱先生's without being told to reload by the test.
        QCOMPARE(grid->shownBlocks().size(), 2);
        // The second: 李娜 for an hour from 13:30 runs into 钱先生's booking; the dialog says so and stays open.
        const int before = countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings"));
        // Kept outside the lambda because the refusal's dialog is gone by the time its text is
        // checked.
        QString told;
        answers.push([&](QDialog *d) {
            d->findChild<LookupEdit *>(QStringLiteral("customer"))->setText(QStringLiteral("周女士"));
            // Clicked once this answer returns: the refusal it brings is a dialog of its own to answer.
            QTimer::singleShot(0, testutil::buttonWithText(d, QStringLiteral("确定预约")), &QPushButton::click);
        });
        answers.push([&](QDialog *d) {
            told = ModalAnswerer::dialogText(d);
            shoot(d->parentWidget(), QStringLiteral("calendar-refused-dialog"));
            d->accept();
        });
        // The refused booking dialog is still open beneath the message, so it needs an answer of
        // its own; without one the double-click would not return.
        answers.push([](QDialog *d) { d->reject(); });
        QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, centreOf(grid, 0, QStringLiteral("13:30")));
        QTRY_VERIFY(answers.idle());
        // 13:30 to 14:30 overlaps 14:00 to 15:00. The message names the booking in the way, with
        // its own times, not those asked for.
        QVERIFY2(told.contains(QStringLiteral("技师 李娜 在 03-06 14:00–15:00 已有预约")), qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("钱先生")));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_bookings")), before);
    }

    // Follows one booking through a drag, a stretch and a move; each step starts from the times
    // the last one left, so their order cannot be changed.
    void dragAndKeysMoveAndStretch()
    {
        const int id = book(QStringLiteral("李娜"), QString(), QStringLiteral("14:00"), QStringLiteral("15:00"));
        BookingsPage page;
        page.resize(1366, 700);
        page.show();
        DayGrid *grid = page.grid();
        // Dragged one hour down and onto 王芳.
        const QPoint from = centreOf(grid, 0, QStringLiteral("14:15"));
        // The block is grabbed one row below its top, at 14:15, and dropped at 15:15. It moves by
        // the difference of four rows, so it starts at 15:00 and not under the pointer.
        const QPoint to = centreOf(grid, 1, QStringLiteral("15:15"));
        QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, from);
        // Built by hand so that it states the left button as held during the move, which is what
        // makes it a drag. sendEvent delivers it before the release is sent.
        QMouseEvent move(QEvent::MouseMove, to, grid->mapToGlobal(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(loadBooking(id).tech, QStringLiteral("王芳"));
        QCOMPARE(loadBooking(id).start, at(QStringLiteral("15:00")));
        // Keyboard: onto the booking, Shift+Down stretches by 15 minutes, Ctrl+Up moves it up.
        grid->setFocus();
        // Row 20 is 20 quarters after 10:00, and column 1 is 王芳, where the drag left the booking.
        grid->placeCursor(1, 20); // 15:00
        QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(loadBooking(id).end, at(QStringLiteral("16:15")));
        QTest::keyClick(grid, Qt::Key_Up, Qt::ControlModifier);
        // Moving shifts both ends: 15:00 to 16:15 becomes 14:45 to 16:00, so the stretched 75
        // minutes are kept.
        QCOMPARE(loadBooking(id).start, at(QStringLiteral("14:45")));
        QCOMPARE(loadBooking(id).end, at(QStringLiteral("16:00")));
    }

    // Uses two bookings: today's for the cancel and arrival commands, tomorrow's for the reminder,
    // so marking the one does not touch the other's state.
    void theBookingsCommandsAndTheReminderList()
    {
        const int id =
            book(QStringLiteral("李娜"), QStringLiteral("VIP1"), QStringLiteral("10:30"), QStringLiteral("11:30"));
        const int tomorrow = [] {
            BookingRequest r;
            r.customer = QStringLiteral("张美玲");
            r.phone = QStringLiteral("13800001111");
            BookingItem item;
            item.service = QStringLiteral("足底按摩");
            item.tech = QStringLiteral("陈静");
            item.start = at(QStringLiteral("15:00"), 1);
            item.end = at(QStringLiteral("15:45"), 1);
            r.items << item;
            return createBooking(r).id;
        }();
        QVERIFY(tomorrow > 0);
        ReminderDialog reminders;
        reminders.resize(900, 400);
        // Today's booking is listed though its start has passed; tomorrow's comes second, which
        // the phone number in the next line confirms before row 1 is selected.
        QCOMPARE(reminders.table()->rowCount(), 2);
        QCOMPARE(reminders.table()->item(1, 2)->text(), QStringLiteral("13800001111"));
        reminders.table()->selectRow(1);
        ModalAnswerer answers;
        answers.accept(); // the success message
        testutil::buttonWithText(&reminders, QStringLiteral("标记已提醒"))->click();
        QTRY_VERIFY(answers.idle());
        QCOMPARE(reminders.table()->item(1, 7)->text(), QStringLiteral("已提醒"));
        shoot(&reminders, QStringLiteral("reminders"));

        // A cancel without a reason is refused; with one it is done.
        BookingsPage page;
        page.show();
        answers.push([](QDialog *d) {
            // Clicked by a timer so that this answer returns first; the click opens the question
            // for a reason, which the next answer has to meet.
            QTimer::singleShot(0, testutil::buttonWithText(d, QStringLiteral("取消预约")), &QPushButton::click);
        });
        answers.push([](QDialog *d) {
            qobject_cast<QInputDialog *>(d)->setTextValue(QString());
            QTimer::singleShot(0, d, &QDialog::accept);
        });
        QString refusal;
        answers.push([&](QDialog *d) {
            refusal = ModalAnswerer::dialogText(d);
            d->accept();
        });
        page.grid()->setFocus();
        // Row 2 is 10:30 and column 0 is 李娜. The cursor stays there, so the second Return further
        // down opens the same booking.
        page.grid()->placeCursor(0, 2);
        QTest::keyClick(page.grid(), Qt::Key_Return);
        QTRY_VERIFY(answers.idle());
        QCOMPARE(refusal, QStringLiteral("请填写取消原因"));
        // The status is read after the refusal to show that the booking still stands; the arrival
        // below depends on it.
        QCOMPARE(loadBooking(id).status, QStringLiteral("预约"));
        // 到店: asked, then the clock runs on the booked room for the booked technician.
        answers.push([](QDialog *d) {
            QTimer::singleShot(0, testutil::buttonWithText(d, QStringLiteral("确认到店")), &QPushButton::click);
        });
        answers.accept();
        answers.accept();
        QTest::keyClick(page.grid(), Qt::Key_Return);
        QTRY_VERIFY(answers.idle());
        QCOMPARE(loadBooking(id).status, QStringLiteral("已到店"));
        QCOMPARE(countSql(QStringLiteral("SELECT COUNT(*) FROM m_clock_log WHERE f_room='VIP1' AND f_tech='李娜' AND "
                                         "f_state='进行中'")),
                 1);
    }

    // The queue strip of the room board names the booking that holds a technician out of turn.
    void theQueueStripShowsTheHold()
    {
        const QJsonObject config =
            SCHEMA().value(QStringLiteral("app")).toObject().value(QStringLiteral("room_board")).toObject();
        // Starts 20 minutes after the clock's 11:05, near enough to take 王芳 out of the turn order
        // while 李娜 stays at its head.
        book(QStringLiteral("王芳"), QString(), QStringLiteral("11:25"), QStringLiteral("12:25"));
        RoomBoard board(config);
        board.reload();
        const QList<QLabel *> holds = board.findChildren<QLabel *>(QStringLiteral("queueHold"));
        QCOMPARE(holds.size(), 1);
        QCOMPARE(holds.first()->text(), QStringLiteral("不参与轮牌：11:25 预约 赵女士"));
        QCOMPARE(queueHead(), QStringLiteral("李娜"));
    }

    // The shop tab keeps the booking rules, and the engine reads them back.
    void theShopTabKeepsTheBookingRules()
    {
        ShopTab tab;
        // The fields are found by object name, so renaming one in the tab makes findChild return
        // null here.
        tab.findChild<QSpinBox *>(QStringLiteral("booking_late_minutes"))->setValue(20);
        tab.findChild<QSpinBox *>(QStringLiteral("booking_hold_minutes"))->setValue(45);
        tab.findChild<QComboBox *>(QStringLiteral("booking_deposit_rule"))->setCurrentText(QStringLiteral("退还"));
        ModalAnswerer answers;
        answers.accept();
        testutil::buttonWithText(&tab, QStringLiteral("保存设置"))->click();
        QTRY_VERIFY(answers.idle());
        const BookingRules rules = bookingRules();
        QCOMPARE(rules.lateMinutes, 20);
        QCOMPARE(rules.holdMinutes, 45);
        QVERIFY(!rules.keepDeposit);
        // Not touched by this test: saving the other rules leaves the opening time at 10:00, the
        // hour centreOf() counts its rows from.
        QCOMPARE(rules.openFrom, QTime(10, 0));
    }
};

// Widgets need a QApplication, which this macro creates; the .moc is included below because the
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestBookingsPage)
#include "test_bookingspage.moc"
