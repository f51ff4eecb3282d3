#pragma once
// The crash campaign's kind "month": bills with service and product lines paid, voided and refunded, stock received
// and counted, months prepared and confirmed, points expired (valid a month), and its check that stock, points and
// commission equal their ledgers, a confirmed month keeps what it paid and a second expiry finds nothing.

#include <QString>
#include <QStringList>
#include <functional>

// `startUp` is the driver's start of the program on the folder.
int runMonth(const QString &folder, const std::function<bool(const QString &)> &startUp);
// The faults found, empty when everything agrees; `detail` gets the figures for the closing note.
QStringList monthFaults(QString *detail);

// The kind "topups": times cards sold and top-ups of one member, half of them reaching a bonus rule; its check: every
// balance equals its ledger, each card is whole with its money line, each top-up has its money line and each one
// that reached the rule its bonus row.
int runTopUps(const QString &folder, const std::function<bool(const QString &)> &startUp);
QStringList topUpFaults(QString *detail);
