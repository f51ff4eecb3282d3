#pragma once
// The crash campaign's "bookings" kind (tools/killtest/killbookings.cpp).

#include <QString>
#include <QStringList>
#include <functional>

// Books, takes deposits, arrives, marks no-shows and cancels until killed; `startUp` opens the data folder.
int runBookings(const std::function<bool()> &startUp, const std::function<void(const QString &)> &say);
// What the kill broke, empty when everything held; *detail the figures read.
QStringList checkBookings(QString *detail);
