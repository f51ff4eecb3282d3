// Reading bookings back: one row, a visit, a day, a technician's week, the reminder and late lists, and the old
// 时段 text read into times.
#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/bookings/bookingrows.h"
#include "engine/bookings/bookings.h"
#include "engine/schema/modules.h"

#include <QRegularExpression>
#include <cmath>

using namespace bookingrows;

namespace {

// viewOf picks its values by these names, so a column it is to read has to be listed here as well.
const QString kColumns = QStringLiteral(
    "id, f_party_id, f_member_id, f_order_id, f_no, f_customer, f_phone, f_service, f_tech, f_room, f_status, "
    "f_deposit_state, f_reminded, f_remark, f_start_at, f_end_at, f_price, f_deposit, f_slot, f_appoint_date");

// The moment and the grace period are passed in, so the rows of one list are judged against the
// same clock reading.
BookingView viewOf(const QJsonObject &row, const QDateTime &now, int lateMinutes)
{
    BookingView v;
    const auto n = [&row](const char *key) { return static_cast<int>(numberValue(row.value(QLatin1String(key)))); };
    const auto t = [&row](const char *key) { return S(row.value(QLatin1String(key))); };
    v.id = n("id");
    // A row without a visit id counts as its own visit, the same rule partyOf applies.
    v.partyId = n("f_party_id") > 0 ? n("f_party_id") : v.id;
    v.memberId = n("f_member_id");
    v.orderId = n("f_order_id");
    v.no = t("f_no");
    v.customer = t("f_customer");
    v.phone = t("f_phone");
    v.service = t("f_service");
    v.tech = t("f_tech");
    v.room = t("f_room");
    v.status = t("f_status");
    v.depositState = t("f_deposit_state");
    v.reminded = t("f_reminded");
    v.remark = t("f_remark");
    v.start = parseStamp(t("f_start_at"));
    v.end = parseStamp(t("f_end_at"));
    v.price = numberValue(row.value(QStringLiteral("f_price")));
    v.deposit = numberValue(row.value(QStringLiteral("f_deposit")));
    // With a start of 14:00 and 15 minutes of grace, a booking turns late once the clock is past
    // 14:15:00, not at it. Rows that are no longer 预约 are not late.
    v.late = v.status == kLive && v.start.isValid() && now > v.start.addSecs(60LL * lateMinutes);
    return v;
}

// `where` goes into the statement as it is, so callers quote their values with q(); it may also
// carry ORDER BY and LIMIT. The list is empty when the module lacks the fields bookingsLive() asks
// for.
QList<BookingView> viewsOf(const QString &where)
{
    QList<BookingView> views;
    if (!bookingsLive())
        return views;
    const QDateTime now = nowTime();
    const int late = bookingRules().lateMinutes;
    for (const QJsonObject &row :
         queryRows(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(kColumns, bookingsTable(), where)))
        views.append(viewOf(row, now, late));
    return views;
}

// Same layout as stamp(), so that comparing the texts compares the times.
QString dayStart(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

} // namespace

// An unknown id gives a default BookingView; rescheduleBooking recognises it by an id of 0.
BookingView loadBooking(int id)
{
    const QList<BookingView> views = viewsOf(QStringLiteral("id=%1").arg(id));
    return views.isEmpty() ? BookingView() : views.first();
}

// Works from the id of any row of the visit, not just its head. Matching on id as well finds a
// head whose own visit id was not filled in.
QList<BookingView> visitOf(int id)
{
    const int party = partyOf(id);
    return viewsOf(QStringLiteral("(id=%1 OR f_party_id=%1) ORDER BY f_start_at, id").arg(party));
}

// The day is the one a booking starts on: one from 23:30 to 00:30 is listed on the first day, and
// a start at exactly 00:00:00 belongs to the new one.
QList<BookingView> bookingsOfDay(const QDate &day)
{
    return viewsOf(QStringLiteral("f_start_at>=%1 AND f_start_at<%2 ORDER BY f_start_at, id")
                       .arg(q(dayStart(day)), q(dayStart(day.addDays(1)))));
}

// Seven days counted from `from`, whatever weekday that is; the eighth day's midnight is excluded.
QList<BookingView> bookingsOfWeek(const QString &tech, const QDate &from)
{
    return viewsOf(QStringLiteral("f_tech=%1 AND f_start_at>=%2 AND f_start_at<%3 ORDER BY f_start_at, id")
                       .arg(q(tech), q(dayStart(from)), q(dayStart(from.addDays(7)))));
}

QStringList calendarTechs(const QDate &day)
{
    QStringList names;
    const QJsonObject staff = findModule(QStringLiteral("staff"));
    if (!staff.isEmpty()) {
        // Staff in the state 在职 whose role ends in 师 come first, in the order of their ids.
        for (const QJsonObject &row :
             queryRows(QStringLiteral("SELECT f_name FROM %1 WHERE COALESCE(f_status,'')='在职' AND f_role LIKE '%师' "
                                      "AND COALESCE(f_name,'')<>'' ORDER BY id")
                           .arg(tableName(staff)))) {
            const QString name = S(row.value(QStringLiteral("f_name")));
            if (!names.contains(name))
                names.append(name);
        }
    }
    // Names found on the day's bookings are added behind the staff, so a booking whose technician
    // has left or changed role still has an entry to appear under.
    if (bookingsLive()) {
        for (const QJsonObject &row :
             queryRows(QStringLiteral("SELECT DISTINCT f_tech FROM %1 WHERE f_start_at>=%2 AND f_start_at<%3 AND "
                                      "COALESCE(f_tech,'')<>'' ORDER BY f_tech")
                           .arg(bookingsTable(), q(dayStart(day)), q(dayStart(day.addDays(1)))))) {
            const QString name = S(row.value(QStringLiteral("f_tech")));
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QStringList calendarRooms()
{
    QStringList names;
    const QJsonObject rooms = findModule(QStringLiteral("rooms"));
    if (rooms.isEmpty())
        return names;
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_room FROM %1 WHERE COALESCE(f_room,'')<>'' ORDER BY id").arg(tableName(rooms))))
        names.append(S(row.value(QStringLiteral("f_room"))));
    return names;
}

// Durations are rounded to whole numbers, halves away from zero: 44.5 becomes 45.
QList<ServiceChoice> serviceChoices()
{
    QList<ServiceChoice> list;
    const QJsonObject services = findModule(QStringLiteral("services"));
    if (services.isEmpty())
        return list;
    for (const QJsonObject &row : queryRows(
             QStringLiteral("SELECT f_service, f_price, f_duration FROM %1 WHERE COALESCE(f_service,'')<>'' ORDER "
                            "BY id")
                 .arg(tableName(services))))
        list.append({S(row.value(QStringLiteral("f_service"))), numberValue(row.value(QStringLiteral("f_price"))),
                     static_cast<int>(std::lround(numberValue(row.value(QStringLiteral("f_duration")))))});
    return list;
}

// Selecting by the end keeps a booking in the list while its time is still running. The upper
// bound is midnight two days on, so from the 10th at 15:00 it covers starts on the 10th and 11th.
QList<BookingView> upcomingBookings(const QDateTime &from, int limit)
{
    return viewsOf(QStringLiteral("f_status=%1 AND f_end_at>%2 AND f_start_at<%3 ORDER BY f_start_at, id LIMIT %4")
                       .arg(q(kLive), q(stamp(from)), q(dayStart(from.date().addDays(2))))
                       .arg(limit));
}

QString nextBookingsStatement(int limit)
{
    if (!bookingsLive())
        return QString();
    // The same selection as upcomingBookings, as a statement whose :now is bound by whoever runs
    // it, as text laid out like stamp(). Characters 12 to 16 of a stamp are its HH:mm. date()
    // yields a bare day, which sorts before that day's 00:00:00, so the second day ahead is left
    // out.
    return QStringLiteral(
               "SELECT substr(f_start_at,12,5)||' '||COALESCE(f_customer,'')||' · '||COALESCE(NULLIF(f_tech,''),"
               "'—')||' · '||COALESCE(NULLIF(f_room,''),'—')||CASE WHEN f_start_at<datetime(:now,'-%1 "
               "minutes') THEN ' · 迟到' ELSE '' END AS line FROM %2 WHERE f_status='预约' AND f_end_at>:now AND "
               "f_start_at<date(:now,'+2 days') ORDER BY f_start_at LIMIT %3")
        .arg(bookingRules().lateMinutes)
        .arg(bookingsTable())
        .arg(limit);
}

QList<BookingView> lateBookings()
{
    const QDateTime now = nowTime();
    // At 15:00 with 15 minutes of grace this is 14:45, and starts from today's midnight up to but
    // not including 14:45 are listed. The strict comparison agrees with the late flag set in
    // viewOf.
    const QDateTime due = now.addSecs(-60LL * bookingRules().lateMinutes);
    return viewsOf(QStringLiteral("f_status=%1 AND f_start_at>=%2 AND f_start_at<%3 ORDER BY f_start_at, id")
                       .arg(q(kLive), q(dayStart(now.date())), q(stamp(due))));
}

QList<BookingView> unreadableSlots()
{
    return viewsOf(QStringLiteral("COALESCE(f_start_at,'')='' AND COALESCE(f_slot,'')<>'' ORDER BY id"));
}

// Times that cannot be read come back invalid. "下午2点半-4点" gives 14:30 and 04:00; the second lies
// before the start, so it is moved to 16:00. `minutes` counts only when the text holds a single
// clock time.
SlotTimes readSlot(const QDate &day, const QString &slot, int minutes)
{
    SlotTimes times;
    if (!day.isValid())
        return times;
    // "14:00", "14：30", "14点", "14点半", "2:30", each optionally "下午"/"晚上" (afternoon when below 12).
    static const QRegularExpression clock(QStringLiteral(
        "(上午|早上|中午|下午|晚上)?\\s*(\\d{1,2})\\s*(?:[:：.]\\s*(\\d{2})|点\\s*(半|\\d{1,2}分?)?|时)"));
    QList<QTime> found;
    // Whatever stands between the matches is skipped, so any separator will do; clock times after
    // the second are ignored.
    auto it = clock.globalMatch(slot.trimmed());
    while (it.hasNext() && found.size() < 2) {
        const QRegularExpressionMatch m = it.next();
        int hour = m.captured(2).toInt();
        int minute = 0;
        // Group 3 holds minutes after a colon or dot, group 4 those after 点: "2点15分" gives 15, and
        // a bare "2点" stays at 0.
        if (!m.captured(3).isEmpty())
            minute = m.captured(3).toInt();
        else if (m.captured(4) == QStringLiteral("半"))
            minute = 30;
        else if (!m.captured(4).isEmpty())
            minute = m.captured(4).remove(QStringLiteral("分")).toInt();
        const QString part = m.captured(1);
        // An hour of 12 or more is left alone, so "下午14:00" stays 14:00.
        if ((part == QStringLiteral("下午") || part == QStringLiteral("晚上")) && hour < 12)
            hour += 12;
        const QTime t(hour, minute);
        // One impossible time, such as 25:70, makes the whole slot unreadable instead of leaving
        // half of it.
        if (!t.isValid())
            return times;
        found.append(t);
    }
    if (found.isEmpty())
        return times;
    times.start = QDateTime(day, found.first());
    if (found.size() == 2) {
        times.end = QDateTime(day, found.at(1));
        if (times.end <= times.start && found.at(1).hour() < 12)
            times.end = times.end.addSecs(12 * 3600);
    } else {
        // "14:00" with 90 minutes ends at 15:30, and at 15:00 when no positive duration is known.
        times.end = times.start.addSecs(60LL * (minutes > 0 ? minutes : 60));
    }
    // Exactly 12 hours still passes, the same limit itemRefusal sets for new bookings.
    if (times.end <= times.start || times.start.secsTo(times.end) > 12 * 3600)
        times = SlotTimes();
    return times;
}

// Picks up rows that have slot text but no start, so it can be run again: rows already given times
// are not touched, and unreadable ones are tried anew. False means that a write failed, not that a
// text could not be read.
bool migrateBookingSlots()
{
    if (!bookingsLive())
        return true;
    const QString table = bookingsTable();
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id, f_appoint_date, f_slot, f_duration, f_no FROM %1 WHERE "
                                 "COALESCE(f_start_at,'')='' AND COALESCE(f_slot,'')<>'' ORDER BY id")
                      .arg(table));
    for (const QJsonObject &row : rows) {
        const int id = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
        // The first ten characters are enough, so a date stored with a time behind it is read too.
        const QDate day =
            QDate::fromString(S(row.value(QStringLiteral("f_appoint_date"))).left(10), QStringLiteral("yyyy-MM-dd"));
        // Rows come in the order of their ids, and one whose end is still empty cannot match the
        // overlap test in the update below. Of two that clash, the lower id therefore gets its
        // times first.
        const SlotTimes times =
            readSlot(day, S(row.value(QStringLiteral("f_slot"))),
                     static_cast<int>(std::lround(numberValue(row.value(QStringLiteral("f_duration"))))));
        // The old rows were never checked against each other: two that clash are both kept, the later one
        // without times (listed as unreadable) rather than refused.
        if (times.start.isValid() &&
            !execBound(QStringLiteral("UPDATE %1 SET f_start_at=?, f_end_at=? WHERE id=? AND NOT EXISTS(SELECT 1 FROM "
                                      "%1 b WHERE b.id<>? AND b.f_status='预约' AND b.f_start_at<? AND b.f_end_at>? "
                                      "AND ((COALESCE(%1.f_tech,'')<>'' AND b.f_tech=%1.f_tech) OR "
                                      "(COALESCE(%1.f_room,'')<>'' AND b.f_room=%1.f_room)))")
                           .arg(table),
                       {stamp(times.start), stamp(times.end), id, id, stamp(times.end), stamp(times.start)}))
            return false;
    }
    // Every row heads its own visit and carries a number.
    return execSql(QStringLiteral("UPDATE %1 SET f_party_id=id WHERE COALESCE(f_party_id,0)=0").arg(table)) &&
           execSql(QStringLiteral("UPDATE %1 SET f_no='YY'||printf('%08d',id) WHERE COALESCE(f_no,'')=''").arg(table));
}
