#pragma once
// The crash campaign's bill kinds (tools/killtest.sh): the driver starts the program's data work, these run it in a
// loop until killed, and the check tells whether every bill is whole.

#include <QStringList>

// Bills of six lines paid by three pay types with change, part payments, 挂账, voids and refunds of lines, round
// after round; prints a line per finished step.
int runBillRounds();
// Orders without lines, written in one transaction, then the start-up migration over them, again and again.
int runBillMigrations();
// What a kill may have broken in the bills (engine/bill/billaudit.h), and for the migration kind any order left
// half migrated (some of a batch with lines, some without, or an order with more than one line from it).
QStringList billKillFaults(bool migration);
