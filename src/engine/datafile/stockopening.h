#pragma once
// The stock ledger's opening rows: a product whose 当前库存 no ledger row accounts for yet (a database from before the
// ledger moved with the stock, the demo data) gets one row 期初 for the difference, so its stock is the sum of its
// rows from then on.

// One opening row per product that needs one; false when the statement failed.
bool openStockLedger();
// openStockLedger() once per database, remembered in sys_config.
bool openStockLedgerOnce();
