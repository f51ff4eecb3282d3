/*
 * Applies a list of edits to a bill, either as a trial that is rolled back or for good together
 * with the form's header. Both ways run applyEdits inside their own transaction, so the trial
 * meets the same refusals as the save. The form takes billSeen when it opens and hands it back to
 * saveBillForm, which compares it with the stored bill before touching anything.
 */
#include "engine/bill/billdraft.h"

#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/bill.h"
#include "engine/bill/billstore.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"

namespace {

const QString kFailed = QStringLiteral("保存失败");

// Applies the edits in order inside the caller's transaction; the first refusal stops them.
BillOutcome applyEdits(int billId, const QList<BillEdit> &edits, QList<int> *added)
{
    // Edits made before a refusal stay in the transaction, so the caller must not commit after
    // one. An empty list counts as done.
    for (const BillEdit &e : edits) {
        BillOutcome o;
        switch (e.kind) {
        case BillEdit::Add:
            o = addLine(billId, e.line);
            if (o.ok() && added)
                added->append(o.id);
            break;
        case BillEdit::Quantity:
            // changeLineQty knows only the line id, so without this comparison an edit could alter
            // a line of another bill. Remove needs it for the same reason.
            o = loadLine(e.lineId).billId == billId ? changeLineQty(e.lineId, e.value)
                                                    : BillOutcome::refused(QStringLiteral("找不到该明细"));
            break;
        case BillEdit::Remove:
            o = loadLine(e.lineId).billId == billId ? removeLine(e.lineId)
                                                    : BillOutcome::refused(QStringLiteral("找不到该明细"));
            break;
        case BillEdit::Discount:
            o = setBillDiscount(billId, e.value, e.reason);
            break;
        }
        if (!o.ok())
            return o;
    }
    return BillOutcome::done(billId);
}

QString headerStamp(int billId)
{
    return scalar(QStringLiteral("SELECT COALESCE(sys_utime,'') FROM m_orders WHERE id=%1").arg(billId));
}

QString changedElsewhere(int billId, const BillSeen &seen)
{
    const BillHeader h = loadBill(billId).header;
    if (h.id == 0)
        return QStringLiteral("找不到该收银单");
    // State and money come before the stamp, so that a payment gets its own message and not the
    // general one below. Paid sums are compared in cents.
    if (h.status != seen.status || toCents(h.paid) != toCents(seen.paid))
        return QStringLiteral("该单据在别处已收款或状态已变为「%1」（已收 ¥%2），本次修改未保存；请关闭后重新打开再改")
            .arg(h.status, numText(h.paid));
    if (headerStamp(billId) != seen.stamp)
        return QStringLiteral("该单据在别处已修改（如房态看板加钟、加商品），本次修改未保存；请关闭后重新打开再改");
    return QString();
}

} // namespace

BillSeen billSeen(int billId)
{
    const BillHeader h = loadBill(billId).header;
    return BillSeen{h.status, h.paid, headerStamp(billId)};
}

DraftView tryBillEdits(int billId, const QList<BillEdit> &edits)
{
    DraftView view;
    SqlTransaction txn;
    if (!txn.isActive()) {
        view.outcome = BillOutcome::failed(failureMessage(kFailed));
        view.bill = loadBill(billId);
        return view;
    }
    view.outcome = applyEdits(billId, edits, &view.added);
    if (view.outcome.ok()) {
        // Must be read before the rollback, while the edits are still visible. The ids in `added`
        // belong to this view only and are not stored.
        view.bill = loadBill(billId);
        view.row = loadRecord(findModule(QStringLiteral("orders")), billId);
    }
    txn.rollback();
    // Read again after the rollback, so the form gets the bill as stored; the ids of lines added
    // before the refusal no longer exist, and `row` stays empty.
    if (!view.outcome.ok()) {
        view.added.clear();
        view.bill = loadBill(billId);
    }
    return view;
}

BillOutcome saveBillForm(int billId, const QList<BillEdit> &edits, const BillSeen &seen, const QJsonObject &module,
                         const QJsonObject &record, const QString &detail)
{
    SqlTransaction txn;
    if (!txn.isActive())
        return BillOutcome::failed(failureMessage(kFailed));
    // Read under the write lock: a payment made at another desk meanwhile is seen here.
    const QString elsewhere = changedElsewhere(billId, seen);
    if (!elsewhere.isEmpty())
        return BillOutcome::refused(elsewhere);
    const BillOutcome lines = applyEdits(billId, edits, nullptr);
    if (!lines.ok())
        return lines;
    // The header goes last, and an error returns before the commit, so the edited lines are not
    // committed without it.
    const QString error = saveRecordLogged(module, record, billId, QStringLiteral("编辑记录"), detail);
    if (!error.isEmpty())
        return BillOutcome::refused(error);
    if (!txn.commit())
        return BillOutcome::failed(failureMessage(kFailed));
    return BillOutcome::done(billId, QStringLiteral("已保存"));
}
