/*
 * Reduces the running service clocks to one end per room and technician and judges each against a
 * time the caller passes in. runningClockEnds reads the rows, endsNeedingTheDesk filters them
 * through clockPhaseAt, and clockEndText words one end. The phase and the text share kDueSeconds,
 * so both turn to 到钟 at the same second.
 */
#include "engine/desk/clockalert.h"

#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/desk/serviceclock.h"
#include "engine/schema/modules.h"

#include <QHash>
#include <algorithm>

namespace {

// The clock's last five minutes.
constexpr qint64 kDueSeconds = 300;

QDateTime stampTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return time;
}

} // namespace

ClockPhase clockPhaseAt(const QDateTime &planEnd, const QDateTime &now)
{
    // A planned end that could not be read counts as Running, so such a clock raises no alert.
    if (!planEnd.isValid())
        return ClockPhase::Running;
    const qint64 left = now.secsTo(planEnd);
    if (left < 0)
        return ClockPhase::Over;
    // Both borders belong to Due: 300 seconds left and 0 seconds left are Due, 301 is still
    // Running.
    return left <= kDueSeconds ? ClockPhase::Due : ClockPhase::Running;
}

QList<ClockEnd> runningClockEnds()
{
    const ClockSetup setup = clockSetup();
    if (!setup.live)
        return {};
    const QList<QJsonObject> rows =
        queryRows(QStringLiteral("SELECT id, f_room, f_tech, f_plan_end FROM %1 WHERE f_state='进行中' ORDER BY id")
                      .arg(tableName(setup.clocks)));
    QHash<QString, int> at;
    QList<ClockEnd> ends;
    for (const QJsonObject &row : rows) {
        ClockEnd end;
        end.clockId = static_cast<int>(numberValue(row.value(QStringLiteral("id"))));
        end.room = S(row.value(QStringLiteral("f_room")));
        end.tech = S(row.value(QStringLiteral("f_tech")));
        end.planEnd = stampTime(S(row.value(QStringLiteral("f_plan_end"))));
        // The separator keeps pairs apart that would join to the same text, such as "10" + "1A"
        // and "101" + "A".
        const QString key = end.room + QChar(0x1F) + end.tech;
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, int(ends.size()));
            ends.append(end);
        } else if (end.planEnd > ends.at(*found).planEnd) {
            // Replaced in place, so the positions stored in `at` stay right; sorting must wait
            // until the loop is over.
            ends[*found] = end;
        }
    }
    std::stable_sort(ends.begin(), ends.end(),
                     [](const ClockEnd &a, const ClockEnd &b) { return a.planEnd < b.planEnd; });
    return ends;
}

QList<ClockEnd> endsNeedingTheDesk(const QList<ClockEnd> &ends, const QDateTime &now)
{
    QList<ClockEnd> due;
    for (const ClockEnd &end : ends) {
        if (clockPhaseAt(end.planEnd, now) != ClockPhase::Running)
            due.append(end);
    }
    return due;
}

QString clockEndText(const ClockEnd &end, const QDateTime &now)
{
    const qint64 left = now.secsTo(end.planEnd);
    const QString who = end.room + QStringLiteral(" · ") + end.tech;
    // Started minutes count in full: 1 second over gives 1, 61 seconds give 2.
    if (left < 0)
        return who + QStringLiteral(" 超时 %1 分钟").arg((-left + 59) / 60);
    return who + (left > kDueSeconds ? QStringLiteral(" 剩 %1:%2") : QStringLiteral(" 到钟 %1:%2"))
                     .arg(left / 60, 2, 10, QLatin1Char('0'))
                     .arg(left % 60, 2, 10, QLatin1Char('0'));
}

bool clockAlertSounds()
{
    return cfg(QStringLiteral("clock_alert_sound"), QStringLiteral("0")) == QStringLiteral("1");
}
