#pragma once
// Whether the computer's clock runs behind the money already stored, which would stamp new money rows,
// handovers and clocks in the past.

#include <QDateTime>
#include <QString>

// The newest time stamped on a stored money row: the newest rows written of the cash-flow lines, the
// stored-value ledger and the service clocks (when each was written), and the end of the last handover.
// Invalid when there is none.
QDateTime newestMoneyStamp();
// When the computer's clock is more than a minute earlier than newestMoneyStamp(): the one warning the
// login and the money dialogs show; empty otherwise.
QString clockBehindWarning();
