#pragma once
// The crash campaign's kinds for a refund of chosen lines and the order form's save of a draft of lines
// (tools/killtest.sh): the driver runs them in a loop until killed, the check tells whether each bill is whole.

#include <QStringList>

// Paid bills of six lines, then one to three of their lines given back, sometimes twice; a line per finished step.
int runLineRefunds();
// Bills of six lines whose form saves two added lines, a removed one, a quantity, a bill discount and its remark
// in one go; a line per finished save.
int runFormSaves();
// What a kill may have broken: the bills' audit, a line given back without its give-back or the reverse, a refund
// without its log entry; for the form saves a bill left half saved.
QStringList lineKillFaults(bool formSaves, QString *detail);
