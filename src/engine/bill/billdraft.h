#pragma once
// The order form's lines edited as a draft: the edits are tried on the bill in a transaction that is rolled back
// (so a refusal shows at once and the form shows the bill as they would leave it), and written with the form's
// header in one transaction when the form is saved. Until then nothing is stored; a cancelled form leaves the
// bill as it was.

#include "engine/bill/billtypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct BillEdit
{
    enum Kind
    {
        Add,      // `line` added
        Quantity, // line `lineId` to quantity `value`
        Remove,   // line `lineId` removed
        Discount  // the bill discount to `value`, with `reason`
    };
    Kind kind = Add;
    LineInput line;
    int lineId = 0;
    double value = 0;
    QString reason;
};

// What the form saw of the bill when it opened: a save is refused once the bill was paid, changed at the board,
// voided or refunded elsewhere since, instead of writing over it.
struct BillSeen
{
    QString status;
    double paid = 0;
    QString stamp; // the header's last change (sys_utime)
};
BillSeen billSeen(int billId);

struct DraftView
{
    BillOutcome outcome; // the first refusal among the edits, or done
    Bill bill;           // the bill as the edits leave it (as stored when refused)
    QList<int> added;    // per Add edit in order, the id its line has in `bill`
    QJsonObject row;     // the bill's header row (f_ columns) as the edits leave it
};
// Tries the edits on the bill and rolls them back; writes nothing.
DraftView tryBillEdits(int billId, const QList<BillEdit> &edits);

// The edits, then the header record as the form holds it (saveRecordLogged with `detail`), in one transaction
// with their log entries. Refused, nothing written, when the bill is no longer as `seen` or an edit is refused.
BillOutcome saveBillForm(int billId, const QList<BillEdit> &edits, const BillSeen &seen, const QJsonObject &module,
                         const QJsonObject &record, const QString &detail);
