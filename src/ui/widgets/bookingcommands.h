#pragma once
// The desk's commands on one booking, shared by the bookings list and the calendar: 到店 (asked first), 爽约 and
// 取消 (a reason asked; a cancel needs one), 已提醒. The engine decides; the outcome is shown in its words.

#include <QString>

class QWidget;

// command: "booking_arrive", "booking_noshow", "booking_cancel" or "booking_remind". True when something changed.
bool runBookingCommand(const QString &command, int id, QWidget *parent);
// The question of an outcome that asks (a time outside the opening hours); true when the user agrees.
bool askBookingQuestion(const QString &question, QWidget *parent);
