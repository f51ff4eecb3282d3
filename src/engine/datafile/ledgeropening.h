#pragma once
// The opening rows of the ledgers a stored figure equals: a product whose 当前库存, or a member whose 累计积分, no
// ledger row accounts for yet (a database from before these ledgers, the demo data) gets one row 期初 for the
// difference, so the figure is the sum of its rows from then on.

// One opening row per product that needs one; false when the statement failed.
bool openStockLedger();
// One opening row per member whose points need one.
bool openPointsLedger();
// Both, once per database, remembered in sys_config ("ledgers_opened").
bool openLedgersOnce();
