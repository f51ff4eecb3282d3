#pragma once
// The rows behind the service clocks: the modules they live in, the clock, room, queue and commission rows, and
// how much of a clock was served. The board's flows of one service per order and of bills with lines share
// them; every write here runs inside its caller's transaction and logs nothing itself.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The modules the clocks work with, named by the room board object of the application info.
struct ClockSetup
{
    QJsonObject rooms, clocks, orders, techs, commission, rules;
    QString nameColumn;   // room name column of the rooms table
    QString statusColumn; // room status column
    bool live = false;    // rooms, clocks and orders have every field the clocks need
    bool queue = false;   // the schedule module can hold the queue
};
ClockSetup clockSetup();

struct ServiceClock
{
    int id = 0;
    int orderId = 0; // the order it belongs to (its `order_id`)
    QString orderNo, room, tech, type, state;
    QDateTime start, planEnd;
    int minutes = 0;
    double qty = 0; // clocks of the service it stands for: an added clock's share raised the order by it
    double amount = 0;
};

// Rate (percent) and fixed amount of the enabled commission rule for a clock type ("轮钟提成" ...).
struct CommissionRate
{
    double rate = 0;
    double fixed = 0;
};

struct QueueEntry
{
    QString name;
    QString state;   // "空闲", "上钟" or "休息"
    QDateTime since; // last 下钟 or 置尾; empty before the first clock of the day
    QString hold;    // a booking soon holds a free technician out of turn: why ("14:30 预约 张女士")
};

// Whether a 点钟 sends the technician to the end of the queue (sys_config "queue_point_to_end").
bool pointClockMovesToEnd();

namespace clockrows {

inline const QString kRunning = QStringLiteral("进行中");
inline const QString kEnded = QStringLiteral("已下钟");
inline const QString kVoided = QStringLiteral("已作废");
inline const QString kFree = QStringLiteral("空闲");
inline const QString kInUse = QStringLiteral("使用中");
inline const QString kCleaning = QStringLiteral("清洁中");
inline const QString kOnClock = QStringLiteral("上钟");
inline const QString kResting = QStringLiteral("休息");
inline const QString kRound = QStringLiteral("轮钟");
inline const QString kPoint = QStringLiteral("点钟");
inline const QString kExtra = QStringLiteral("加钟");
inline const QString kWriteFailed = QStringLiteral("数据库写入失败，未做任何修改");
inline const QString kNotLive = QStringLiteral("房态看板未配置钟数记录");

bool hasFields(const QJsonObject &module, const QStringList &keys);
QString stamp(const QDateTime &time);
QDateTime parseStamp(const QJsonValue &value);
// Inserts the values whose keys are fields of the module, stamped like a saved record.
bool insertInto(const QJsonObject &module, const QVariantMap &values);
ServiceClock clockFrom(const QJsonObject &row);
QString clocksTable(const ClockSetup &setup);
QList<ServiceClock> openClocksOfRoom(const ClockSetup &setup, const QString &room);
// The clocks of the order a clock belongs to, as a condition on the clocks table.
QString sameOrder(const ServiceClock &clock);
QJsonObject orderOf(const ClockSetup &setup, const ServiceClock &clock);
int idOf(const QJsonObject &order);
// The room's status, or a null text when there is no such room.
QString roomStatus(const ClockSetup &setup, const QString &room);
bool setRoomStatus(const ClockSetup &setup, const QString &room, const QString &status);
int openClockCount(const ClockSetup &setup, const QString &tech);
// Today's schedule rows of a technician, with their queue state; empty when not on duty.
QList<QJsonObject> scheduleRows(const ClockSetup &setup, const QString &tech);
bool setQueue(const ClockSetup &setup, const QString &tech, const QString &state, const QDateTime &since,
              bool keepSince);
bool isResting(const ClockSetup &setup, const QString &tech);
// A technician coming off the clocks of one order: back to the queue, at its end unless every clock was a 点钟
// (or an added one) and the shop keeps such technicians in their place.
bool freeTech(const ClockSetup &setup, const ServiceClock &clock, bool keepPlace);
CommissionRate commissionRate(const ClockSetup &setup, const QString &clockType);
// The commission row of a clock's served amount; the fixed part of a rule is per whole clock.
bool writeCommission(const ClockSetup &setup, const ServiceClock &clock, double amount, const QString &service,
                     double price);
bool insertClock(const ClockSetup &setup, int orderId, const QString &orderNo, const QString &room, const QString &tech,
                 const QString &type, const QDateTime &start, const QDateTime &planEnd, int minutes, double price,
                 double qty, double amount);
bool closeClock(const ClockSetup &setup, const ServiceClock &clock, const QString &state, const QDateTime &at);
// A technician's clocks in a room run one after another: one that has a successor ended when the successor
// began (or ends now, if that is earlier); the last one ends now. None ends before it began. Clocks of other
// technicians in the room (a second customer, a second pair of hands) run beside them.
QDateTime endOf(const QList<ServiceClock> &open, int i, const QDateTime &now);

// What a clock ending at `end` served: whole minutes, at most those planned, and that share of the clock.
struct Served
{
    int minutes = 0;
    double share = 0;
};
Served servedUntil(const ServiceClock &clock, const QDateTime &end);
// An added clock's own row, the one the order was raised for.
bool raisedTheOrder(const ServiceClock &clock);
// A clock over at `end`, with its minutes served and their commission; an added clock that served nothing is
// not charged.
bool endServedClock(const ClockSetup &setup, ServiceClock clock, const QDateTime &end, const QJsonObject &order);
QString techList(const QList<ServiceClock> &clocks);
// A line that served nothing leaves its bill's total: it is marked `state` (its row stays) and the bill summed
// again.
bool dropLine(int lineId, int billId, const QString &state);

// Today's technicians on duty: free ones first, longest waiting first; then busy, then resting.
QList<QueueEntry> techQueue(const ClockSetup &setup);
// The technician whose turn it is, empty when nobody is free.
QString queueHead(const ClockSetup &setup);
// Writes the turn a start takes in the fair-turn ledger (and the turns it passes over), before the technician
// goes on the clock.
bool recordTurn(const ClockSetup &setup, const QString &tech, const QString &type, bool booked, const QString &ref);

} // namespace clockrows
