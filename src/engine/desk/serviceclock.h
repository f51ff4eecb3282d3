#pragma once
// Service clocks and the technician queue: the rules behind the room board's tiles.
// Every change runs in one write transaction together with its log entry and returns an empty text on
// success, else the reason it was refused (nothing changed then).

#include "engine/desk/clockrows.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One tile of the board: the room and, when a service order is attached, its clocks.
struct RoomView
{
    int id = 0;
    QString name, status, roomType;
    int orderId = 0; // the room's latest order
    QString orderNo, member, service, orderStatus;
    double amount = 0;
    QList<ServiceClock> open; // its clocks still running
    bool busy() const { return !open.isEmpty(); }
    // The latest order is still to be paid.
    bool unpaid() const;
    QDateTime planEnd() const;
    // The soonest end among its technicians (each ends with the last of their clocks): what the tile counts
    // down to while two technicians work side by side.
    QDateTime nextEnd() const;
    QStringList techs() const;
    // What the order asks when its clocks end at `at`: an added clock that would have served nothing by
    // then is not charged.
    double amountIfEndedAt(const QDateTime &at) const;
};

// The first `limit` rooms by id with their latest order and its open clocks (three indexed statements); a clock
// names its order by id, by number only when it carries no id.
QList<RoomView> loadBoard(int limit = 24);
// Today's technicians on duty: free ones first, longest waiting first; then busy, then resting.
QList<QueueEntry> techQueue();
// The technician whose turn it is, empty when nobody is free.
QString queueHead();

struct StartRequest
{
    QString room, member, phone, service, tech;
    int serviceId = 0; // the services row picked (0: the only one of that name)
    int memberId = 0;  // the member picked
    double price = 0;
    int minutes = 0;
    bool pointed = false; // the customer named the technician
    bool booked = false;  // the technician was booked for this customer
};

// Free room: a 待付款 order, its first clock, the room 使用中 and the technician 上钟. With bill lines it is a bill
// of one service line (engine/desk/lineclocks.h), added to the room's open bill when the room runs one.
QString startClock(const StartRequest &request, QString *orderNo = nullptr);
// Busy room: one more clock after the last one; minutes <= 0 takes the service's own duration.
QString addClock(const QString &room, int minutes = 0);
// Busy room: the running clock ends now for its technician and the rest of it goes to newTech.
QString changeTech(const QString &room, const QString &newTech, bool pointed = false);
// Busy room: every open clock ends now with its commission row; room 清洁中, technicians back in the queue.
QString endClocks(const QString &room);
// The room's order paid by payType through the orders' guarded 收款结账; clocks still running end first, all in
// one transaction. Returns the refusal or failure text, empty when paid.
QString checkoutRoom(const QString &room, int orderId, const QString &payType);
// 清洁中 -> 空闲.
QString finishCleaning(const QString &room);
// 空闲 -> "维修" / "预订", and back with hold "空闲".
QString setRoomHold(const QString &room, const QString &hold);

QString moveToQueueEnd(const QString &tech);
QString pauseTech(const QString &tech);
QString resumeTech(const QString &tech);

// Open clocks whose order was voided, refunded or deleted end without commission; their rooms go to
// 清洁中 and their technicians back to the queue in their old place. Returns the clocks ended.
int releaseVoidedClocks();

// The enabled commission rule for a clock type ("轮钟提成" ...).
CommissionRate commissionRate(const QString &clockType);
