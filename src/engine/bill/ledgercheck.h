#pragma once
// Whether the stored figures equal their ledgers: each product's stock its stock rows, each member's points their
// points rows, each line's commission its rows (nothing left on a line voided or refunded, every row on a line of
// its own bill). Reads only.

#include "engine/base/outcome.h"

#include <QStringList>

// Lines voided or refunded whose commission rows do not cancel, and rows naming a line of another bill.
QStringList commissionMismatches();
// Every difference found, one text each, under its ledger's name; empty when all agree.
QStringList ledgerProblems();
// The check as the data tab shows it: done with "…一致" when all agree, else refused naming the differences.
Outcome ledgerCheck();
