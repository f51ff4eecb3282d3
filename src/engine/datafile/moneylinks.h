#pragma once
// Money rows name their order, member and times card by id. Rows written before the ids were kept name them
// only by text; this links them once.

// Fills the empty links of the shipped money rows from their text: cash-flow lines by 关联单号 (an order's
// number, or a ledger number), ledger rows by "收银单 <no>" and "name / card number", times-card lines by
// "次卡 <no>" (a note in brackets after the number is left out), clocks and commission lines by 单号, orders and times
// cards by their member (a card number, else exactly one member of that name and phone). What cannot be linked stays
// empty. Returns false when a statement failed; run it inside a transaction.
bool linkMoneyRows();

// linkMoneyRows() once per database: remembered in sys_config, so a later start costs one read.
bool linkMoneyRowsOnce();

// Commission rows without their member of staff get one: the staff id of the line they were earned on when that
// line names its technician by the row's name, else the one member of staff of the row's name. Rows of a name two
// or more hold, or none, stay under the name and are told in a log entry "提成关联员工"; rows of a confirmed month
// stay as they are. Run it inside a transaction; false when a statement failed.
bool linkCommissionStaff();
// linkCommissionStaff() once per database, at the first start that finds such rows (remembered in sys_config).
bool linkCommissionStaffOnce();

// Times cards without their service get one: the one service of the card's 适用项目 name. A card whose name two or
// more services bear, or none, stays unlinked (checkout then pays by the name only when one service bears it) and is
// told in a log entry "次卡关联项目". Run it inside a transaction; false when a statement failed.
bool linkTimesCardServices();
// linkTimesCardServices() once per database, at the first start that finds such cards (remembered in sys_config).
bool linkTimesCardServicesOnce();
