#pragma once
// The month's pay: one 工资核算与发放 row per technician (base pay from 员工档案, the month's commission rows, the
// deductions typed by hand), and the month an administrator confirms, after which its commission rows are never
// changed. Each is one transaction with its log entry.

#include "engine/bill/billtypes.h"

#include <QString>

// "yyyy-MM" for a month that exists, else empty.
QString monthText(const QString &typed);
// The month's commission of a member of staff: their rows by id, and rows without the id by their name when no one
// else has it; with staffId 0, the rows of a name held by two or more members of staff, or by none.
double monthCommission(const QString &month, int staffId, const QString &name);
// The rows of the month's technicians (staff 在职 whose role names 技师, and whoever earned commission in it) made
// or brought up to date: base pay, commission and 实发 = base + commission − deductions; a row's deductions stay.
// Refused for a confirmed month.
BillOutcome preparePayroll(const QString &month);
// Administrators: the month's rows brought up to date once more and 已核算, the month confirmed.
BillOutcome confirmMonth(const QString &month);
