#pragma once
// Bookings of a technician and a room over real start and end times: made, moved and stretched without any
// technician or room booked twice (against live bookings and running clocks, touching ends allowed), with a
// deposit taken as money rows, and ended by arrival, a no-show or a cancellation with its reason.
// Every change is one write transaction with its log entry; the write lock is taken before the overlap is
// looked for, so of two desks booking the same slot one wins and the other is told whose booking is there.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What an operation did. `Ask`: nothing stored; the question is to be put to the user and the request sent
// again with `agreed` set (a booking outside the opening hours).
struct BookingOutcome
{
    enum Kind
    {
        Done,
        Refused,
        Failed,
        Ask
    };
    Kind kind = Done;
    QString text;
    int id = 0; // the booking (the first of a visit's services) written
    bool ok() const { return kind == Done; }
    static BookingOutcome done(int id, const QString &text = QString()) { return {Done, text, id}; }
    static BookingOutcome refused(const QString &text) { return {Refused, text, 0}; }
    static BookingOutcome failed(const QString &text) { return {Failed, text, 0}; }
    static BookingOutcome ask(const QString &text) { return {Ask, text, 0}; }
};

// The shop's booking rules (sys_config; the shop tab edits them).
struct BookingRules
{
    int lateMinutes = 15;    // booking_late_minutes: not arrived so long after its start, it shows late
    int holdMinutes = 30;    // booking_hold_minutes: a technician booked so soon is out of the rotation
    bool keepDeposit = true; // booking_deposit_rule "没收" (else "退还"): a no-show or late cancel keeps it
    int cancelHours = 2;     // booking_cancel_hours: a cancel later than this before the start is late
    QTime openFrom = QTime(10, 0), openTo = QTime(23, 0); // booking_open_from / booking_open_to
};
BookingRules bookingRules();

// The bookings module carries real times (start_at, end_at, tech, room, status).
bool bookingsLive();

// One service of a visit, with its technician and room.
struct BookingItem
{
    int id = 0; // the stored row when moving or stretching
    QString service, tech, room;
    QDateTime start, end;
    double price = 0;
};

struct BookingRequest
{
    QString customer, phone, remark;
    int memberId = 0;
    QList<BookingItem> items; // one or more services, one after another
    double deposit = 0;
    QString depositPay;  // a cash pay type, or "会员卡余额" taken from the member's balance
    bool agreed = false; // the desk agreed to a time outside the opening hours
};

// A new visit: each service a row of its own, the first row the visit's (its deposit, its party).
BookingOutcome createBooking(const BookingRequest &request);
// Moves or stretches one service row to new times (and, when given, another technician or room).
BookingOutcome rescheduleBooking(int id, const QDateTime &start, const QDateTime &end, const QString &tech = QString(),
                                 const QString &room = QString(), bool agreed = false);
// The clash a service would meet, empty when none: the first live booking or running clock of the technician
// or the room overlapping [start, end) other than the rows in `ignore`, named.
QString bookingClash(const QString &tech, const QString &room, const QDateTime &start, const QDateTime &end,
                     const QList<int> &ignore = {});

// Cancels the visit with a reason (required); the deposit is returned, or kept when the cancel is late and the
// rule keeps it.
BookingOutcome cancelBooking(int id, const QString &reason);
// A no-show after the start: counted on the member, the deposit kept or returned by the rule.
BookingOutcome markNoShow(int id, const QString &reason = QString());
// The 已提醒 mark on the visit.
BookingOutcome markReminded(int id);

// A booking's row as the calendar and the lists read it.
struct BookingView
{
    int id = 0, partyId = 0, memberId = 0, orderId = 0;
    QString no, customer, phone, service, tech, room, status, depositState, reminded, remark;
    QDateTime start, end;
    double price = 0, deposit = 0;
    bool late = false; // still 预约 more than the late minutes after its start
};
BookingView loadBooking(int id);
// The rows of a visit (the party of `id`), in sequence.
QList<BookingView> visitOf(int id);
// Bookings starting on the day (all states), by start.
QList<BookingView> bookingsOfDay(const QDate &day);
// Bookings of one technician over the seven days from `from`.
QList<BookingView> bookingsOfWeek(const QString &tech, const QDate &from);
// The day grid's columns: technicians in service (roles ending in 师) and any other named by the day's
// bookings; or the rooms.
QStringList calendarTechs(const QDate &day);
QStringList calendarRooms();
// The price list's services with their price and length, for choosing one.
struct ServiceChoice
{
    QString name;
    double price = 0;
    int minutes = 0;
};
QList<ServiceChoice> serviceChoices();
// Live bookings from `from` on until the end of the next day, for the reminder list and the home page.
QList<BookingView> upcomingBookings(const QDateTime &from, int limit = 200);
// The statement the home page reads the next live bookings with (its column `line`: "14:30 张女士 · 李娜 · VIP1",
// "迟到" added when late), for its worker thread; statement variables (:now) still to be bound.
QString nextBookingsStatement(int limit);
// Live bookings not arrived more than the late minutes after their start, today.
QList<BookingView> lateBookings();

// Bookings whose old free-text 时段 could not be read into times (they keep their text).
QList<BookingView> unreadableSlots();
// Reads the old 时段 text of rows without times into start and end ("14:00-15:30", "14:00～15:30", "14:00"
// with the duration, "14点半"); run at start-up inside its transaction. False when a write failed.
bool migrateBookingSlots();
// The times read from a 时段 text on a day; invalid when unreadable.
struct SlotTimes
{
    QDateTime start, end;
};
SlotTimes readSlot(const QDate &day, const QString &slot, int minutes);
// The table's overlap guard (triggers) and its indexes; start-up.
void installBookingGuards();
