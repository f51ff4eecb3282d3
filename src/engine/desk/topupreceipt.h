#pragma once
// The top-up receipt (充值小票) on the roll, headed and ended as the bill's receipt: the member, the money paid and
// how, the bonus the rule gave (named), the balance after both, the operator and the time.

#include "engine/desk/receipt.h"

// The receipt of the 充值 row ledgerRowId of the stored-value ledger; its bizNo empty when the row is no top-up.
Receipt topUpReceipt(int ledgerRowId, bool reprint = false);
// The member's newest top-up by the logged-in user (what the desk just did), 0 for none.
int newestTopUpRow(int memberId);
// Whether the 充值 row ledgerRowId was paid in 现金 (the drawer opens for it as for a cash checkout).
bool topUpPaidInCash(int ledgerRowId);
