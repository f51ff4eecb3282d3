#pragma once
// Taking a member level's discount off a line again: an administrator's decision, logged with the line's change.

#include "engine/bill/billtypes.h"

// The line goes back to its full price; refused for anyone but an administrator, for a line whose discount is
// not the level's, and where the bill refuses a change (paid, voided).
BillOutcome removeLevelDiscount(int lineId);
