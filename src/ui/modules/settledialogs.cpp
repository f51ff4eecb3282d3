/*
 * Builds and runs two dialogs that settle money at the desk. In the handover, refresh() loads the
 * takings of the chosen cashiers, updateDifference() compares them with the typed amounts on each
 * edit, and confirm() stores those same takings and prints the slip. The day dialog serves closing
 * and reopening alike: a flag fixed at construction picks the texts, the reason field and the
 * engine call, and a close is followed by an automatic backup. In both, a failed save shows the
 * error and leaves the dialog open with its input.
 */
#include "ui/modules/settledialogs.h"

#include "engine/base/clock.h"
#include "engine/base/config.h"
#include "engine/base/sql.h"
#include "engine/datafile/autobackup.h"
#include "engine/desk/dayclose.h"
#include "engine/desk/dayreport.h"
#include "engine/schema/daylock.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/clockwarning.h"
#include "ui/widgets/nicedialog.h"
#include "ui/widgets/numbervalidator.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/receiptprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The prefix is two characters long, and updateDifference() cuts it off by that length; change
// both together. The sign of a negative amount comes after it: -5 gives "¥ -5.00".
QString money(double x)
{
    return QStringLiteral("¥ ") + QString::number(x, 'f', 2);
}

QLineEdit *moneyEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(30);
    setMoneyValidator(edit, 1e9);
    return edit;
}

// Cancel is already wired to reject the dialog, while the confirm button is handed back through
// `confirm` unconnected, so the caller must connect it. The caller must also add the returned row
// to a layout, as it has no parent yet.
QHBoxLayout *buttonRow(QDialog *dialog, const QString &confirmText, QPushButton **confirm)
{
    auto *row = new QHBoxLayout();
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    *confirm = new QPushButton(confirmText, dialog);
    (*confirm)->setObjectName(QStringLiteral("primary"));
    row->addWidget(cancel);
    row->addWidget(*confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace

HandoverDialog::HandoverDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("交班"));
    setMinimumWidth(460);
    setStyleSheet(appStyle());

    auto *box = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("本班收款核对"), this);
    heading->setObjectName(QStringLiteral("cardTitle"));
    box->addWidget(heading);
    // clockWarningLabel() may return null, and then no row is added for it.
    if (QLabel *warning = clockWarningLabel(this))
        box->addWidget(warning);
    periodLabel = new QLabel(this);
    periodLabel->setObjectName(QStringLiteral("hint"));
    periodLabel->setTextFormat(Qt::PlainText);
    periodLabel->setWordWrap(true);
    box->addWidget(periodLabel);

    // Cashiers sharing the drawer hand over together: their takings are counted with this one's.
    const QStringList others = [] {
        QStringList names = drawerCashiers();
        // refresh() puts the current user first in its list by itself, so a tick box for the same
        // name would list that cashier twice.
        names.removeAll(currentUserName());
        return names;
    }();
    if (!others.isEmpty()) {
        auto *shared = new QHBoxLayout();
        shared->addWidget(new QLabel(QStringLiteral("同钱箱收银员："), this));
        for (const QString &name : others) {
            auto *check = new QCheckBox(name, this);
            check->setObjectName(QStringLiteral("drawer_") + name);
            shared->addWidget(check);
            sharing.append(check);
            // A tick changes whose payments are counted, so the takings are loaded again, not just
            // the difference.
            connect(check, &QCheckBox::toggled, this, [this] { refresh(); });
        }
        shared->addStretch();
        box->addLayout(shared);
    }

    grid = new QTableWidget(0, 3, this);
    grid->setObjectName(QStringLiteral("takingsGrid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("笔数"), QStringLiteral("金额")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumHeight(260);
    box->addWidget(grid);

    auto *form = new QFormLayout();
    shiftBox = new QComboBox(this);
    shiftBox->setObjectName(QStringLiteral("shift"));
    shiftBox->addItems(
        {QStringLiteral("早班"), QStringLiteral("中班"), QStringLiteral("晚班"), QStringLiteral("全天")});
    // The shift is preselected from the current time and the cashier may change it. A name that is
    // not in the list would leave the first entry selected.
    shiftBox->setCurrentText(shiftNameAt(nowTime().time()));
    form->addRow(QStringLiteral("班次"), shiftBox);
    floatEdit = moneyEdit(QStringLiteral("float"), this);
    // The float starts at 0, so an expected amount can be shown at once. The counted cash starts
    // empty on purpose of the check in confirm(): an empty field means not yet counted, which is
    // different from a typed 0.
    floatEdit->setText(QStringLiteral("0"));
    form->addRow(QStringLiteral("备用金"), floatEdit);
    expectedLabel = new QLabel(this);
    form->addRow(QStringLiteral("应有现金"), expectedLabel);
    countedEdit = moneyEdit(QStringLiteral("counted"), this);
    countedEdit->setPlaceholderText(QStringLiteral("清点钱箱后填写"));
    form->addRow(QStringLiteral("* 实点现金"), countedEdit);
    differenceLabel = new QLabel(this);
    differenceLabel->setObjectName(QStringLiteral("difference"));
    form->addRow(QStringLiteral("差异"), differenceLabel);
    box->addLayout(form);

    QPushButton *ok = nullptr;
    box->addLayout(buttonRow(this, QStringLiteral("确认交班"), &ok));
    // Connected after the initial "0" is set, so that this text does not call updateDifference()
    // before the labels it writes to exist.
    connect(floatEdit, &QLineEdit::textChanged, this, [this] { updateDifference(); });
    connect(countedEdit, &QLineEdit::textChanged, this, [this] { updateDifference(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    // Must come after the widgets are built: refresh() fills the period label and the grid, then
    // goes on to updateDifference(), which reads both edits and writes both labels.
    refresh();
    countedEdit->setFocus();
}

// Loads the takings for the current user and the ticked cashiers into `takings`, then rebuilds the
// grid and the difference from them. The stored copy is what confirm() saves, so the figures on
// screen and those handed to saveHandover() are the same.
void HandoverDialog::refresh()
{
    QStringList cashiers{currentUserName()};
    for (const QCheckBox *check : std::as_const(sharing)) {
        if (check->isChecked())
            cashiers.append(check->text());
    }
    takings = shiftTakings(cashiers);
    periodLabel->setText(QStringLiteral("收银员：%1    时段：%2 至 %3")
                             .arg(takings.cashiers.join(QStringLiteral("、")), takings.from.toString(kStamp),
                                  takings.to.toString(kStamp)));
    // The lines are gathered in a list first because several are left out when they have nothing
    // to show, and the grid needs its row count before items are set.
    struct Row
    {
        QString name, count;
        double amount;
    };
    QList<Row> rows;
    for (const PayTotal &p : takings.byPayType) {
        // Pay types that count as money are listed even with no payments; the other types come
        // further down, and just when they have lines.
        if (isMoneyPayType(p.payType))
            rows.append({p.payType, QString::number(p.lines), p.amount});
    }
    if (takings.topUps > 0)
        rows.append({QStringLiteral("会员充值"), QString::number(takings.topUps), takings.topUpAmount});
    // Voided and paid-out amounts are shown with the sign turned, so that they read as money going
    // out: a voided amount of 30 appears as "¥ -30.00".
    if (takings.voided > 0)
        rows.append(
            {QStringLiteral("作废/退款退回"), QStringLiteral("%1 单").arg(takings.voided), -takings.voidedAmount});
    if (takings.paidOutLines > 0)
        rows.append({QStringLiteral("其他支出"), QString::number(takings.paidOutLines), -takings.paidOut});
    // A second pass over the same list places the types that are not money below the rest, with a
    // label saying that they are not part of the amount due.
    for (const PayTotal &p : takings.byPayType) {
        if (!isMoneyPayType(p.payType) && p.lines > 0)
            rows.append({p.payType + QStringLiteral("（不计入应收）"), QString::number(p.lines), p.amount});
    }
    rows.append({QStringLiteral("应收合计"), QStringLiteral("%1 单").arg(takings.orders), takings.total});
    // Cash is a part of the total on the line above, not a further amount, and its count is left
    // blank.
    rows.append({QStringLiteral("其中现金"), QString(), takings.cash});
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        // The grid takes ownership of the items and deletes those they replace, so repeated
        // refreshes do not pile up.
        grid->setItem(i, 0, new QTableWidgetItem(rows.at(i).name));
        grid->setItem(i, 1, new QTableWidgetItem(rows.at(i).count));
        auto *amount = new QTableWidgetItem(money(rows.at(i).amount));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(i, 2, amount);
    }
    // Other takings mean another expected cash amount, so a count already typed must be compared
    // again.
    updateDifference();
}

// Shows the expected cash as float plus cash takings: a float of 200 and cash of 1350.50 give "¥
// 1550.50". The difference is worked out just when a count has been typed. Nothing is stored here;
// confirm() builds its own Handover from the same fields.
void HandoverDialog::updateDifference()
{
    const double cashFloat = toNum(floatEdit->text());
    expectedLabel->setText(money(cashFloat + takings.cash));
    if (countedEdit->text().trimmed().isEmpty()) {
        differenceLabel->setText(QStringLiteral("—"));
        // Clears the green or red of an earlier result, which the dash would otherwise keep.
        differenceLabel->setStyleSheet(QString());
        return;
    }
    // A temporary Handover is filled so that the preview uses the same difference() as the saved
    // record. The shift is not set, as this object is used for nothing else.
    Handover h;
    h.takings = takings;
    h.cashFloat = cashFloat;
    h.counted = toNum(countedEdit->text());
    const double diff = h.difference();
    // Less than half a cent counts as even. Amounts are doubles, so sums such as 0.1 + 0.2 miss
    // their exact value by a tiny fraction, and without the margin that would show as a red 0.00.
    // confirm() uses the same limit for its message.
    const bool even = std::fabs(diff) < 0.005;
    // The sign is written by the label, so the amount is made positive and loses its "¥ " prefix:
    // a difference of -10 becomes "短款 -10.00", one of 2.5 becomes "长款 +2.50".
    differenceLabel->setText(even ? QStringLiteral("¥ 0.00  无差异")
                                  : (diff > 0 ? QStringLiteral("长款 +") : QStringLiteral("短款 -")) +
                                        money(std::fabs(diff)).mid(2));
    differenceLabel->setStyleSheet(even ? QStringLiteral("color:#16A34A;font-weight:bold;")
                                        : QStringLiteral("color:#DC2626;font-weight:bold;"));
}

void HandoverDialog::confirm()
{
    // Just an empty field is refused; a typed 0 goes through as a real count of an empty drawer.
    if (countedEdit->text().trimmed().isEmpty()) {
        niceMsg(NiceDialog::Warning, QStringLiteral("提示"), QStringLiteral("请填写实点现金"), this);
        return;
    }
    Handover h;
    h.takings = takings;
    h.shift = shiftBox->currentText();
    h.cashFloat = toNum(floatEdit->text());
    h.counted = toNum(countedEdit->text());
    QString error;
    // A row id above 0 means the handover was stored. Otherwise `error` is shown and the dialog
    // stays open, so the cashier can try again without retyping.
    rowId = saveHandover(h, &error);
    if (rowId <= 0) {
        niceMsg(NiceDialog::Warning, QStringLiteral("交班失败"), error, this);
        return;
    }
    const double diff = h.difference();
    niceMsg(NiceDialog::Info, QStringLiteral("交班完成"),
            std::fabs(diff) < 0.005 ? QStringLiteral("现金无差异，交班记录已保存。")
                                    : QStringLiteral("现金差异 %1，已记为有差异。").arg(money(diff)),
            this);
    // The slip goes to the receipt printer as the shop's receipts do: at once, or through the preview.
    if (receiptMode() == QStringLiteral("直接打印"))
        printReceiptNow(handoverSlip(h), this);
    else
        printReceiptPreview(handoverSlip(h), this);
    // The handover is already stored by now, so the dialog is accepted without asking how the
    // printing went.
    accept();
}

DayCloseDialog::DayCloseDialog(bool reopen, QWidget *parent) : QDialog(parent), reopening(reopen)
{
    setWindowTitle(reopen ? QStringLiteral("反日结") : QStringLiteral("日结"));
    setMinimumWidth(420);
    setStyleSheet(appStyle());
    auto *box = new QVBoxLayout(this);
    auto *heading = new QLabel(reopen ? QStringLiteral("重新打开已日结的营业日") : QStringLiteral("关闭营业日"), this);
    heading->setObjectName(QStringLiteral("cardTitle"));
    box->addWidget(heading);

    auto *form = new QFormLayout();
    QDate initial = todayDate();
    const QStringList closed = closedDays();
    // Reopening starts on the first day that closedDays() lists. With no closed day the editor
    // stays on today.
    if (reopen && !closed.isEmpty())
        initial = QDate::fromString(closed.first(), QStringLiteral("yyyy-MM-dd"));
    dayEdit = new QDateEdit(initial, this);
    dayEdit->setObjectName(QStringLiteral("day"));
    dayEdit->setCalendarPopup(true);
    dayEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dayEdit->setMinimumHeight(30);
    form->addRow(QStringLiteral("营业日"), dayEdit);
    // The reason field exists just when reopening; otherwise `reasonEdit` stays null, so other
    // code must check `reopening` before using it, as confirm() does.
    if (reopen) {
        reasonEdit = new QLineEdit(this);
        reasonEdit->setObjectName(QStringLiteral("reason"));
        reasonEdit->setMinimumHeight(30);
        reasonEdit->setPlaceholderText(QStringLiteral("例如：补录漏单、更正支付方式"));
        form->addRow(QStringLiteral("* 原因"), reasonEdit);
    }
    box->addLayout(form);
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("hint"));
    summaryLabel->setWordWrap(true);
    box->addWidget(summaryLabel);

    QPushButton *ok = nullptr;
    QHBoxLayout *buttons = buttonRow(this, reopen ? QStringLiteral("确认反日结") : QStringLiteral("确认日结"), &ok);
    auto *sheet = new QPushButton(QStringLiteral("打印日结单"), this);
    sheet->setObjectName(QStringLiteral("daySheet"));
    // The roll printer's slip, or the same sheet on A4 for the office printer.
    auto *paper = new QComboBox(this);
    paper->setObjectName(QStringLiteral("daySheetPaper"));
    paper->addItem(QStringLiteral("小票纸"), false);
    paper->addItem(QStringLiteral("A4 纸"), true);
    // Both go in at position 0, so the one inserted last ends up leftmost: paper, sheet button,
    // stretch, cancel, confirm.
    buttons->insertWidget(0, sheet);
    buttons->insertWidget(0, paper);
    box->addLayout(buttons);
    connect(sheet, &QPushButton::clicked, this, [this, paper] {
        // The sheet is built twice. The first build supplies the document type and number that
        // printedBefore() needs, and the second takes its answer as an argument.
        const Receipt probe = dayEndSheet(dayEdit->date());
        const Receipt receipt = dayEndSheet(dayEdit->date(), printedBefore(probe.docType, probe.bizNo));
        // The item data of the paper box decides: false for the receipt roll, true for A4.
        if (paper->currentData().toBool())
            printSheetA4Preview(receipt, this);
        else
            printReceiptPreview(receipt, this);
    });
    connect(dayEdit, &QDateEdit::dateChanged, this, [this] { updateSummary(); });
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    // The date was set before the signal was connected, so the first summary has to be asked for
    // here.
    updateSummary();
}

// Tells the user what confirming would do for the chosen day. When reopening, the text depends on
// whether the day is closed. When closing, a day already closed gets a short notice, and the
// takings are computed just for a day still open.
void DayCloseDialog::updateSummary()
{
    const QDate day = dayEdit->date();
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    if (reopening) {
        summaryLabel->setText(isDayClosed(d)
                                  ? QStringLiteral("反日结后，该日的单据与流水可再次修改；原因将记入操作日志。")
                                  : QStringLiteral("%1 未日结。").arg(d));
        return;
    }
    if (isDayClosed(d)) {
        summaryLabel->setText(QStringLiteral("%1 已日结。").arg(d));
        return;
    }
    // The period runs from midnight of the day to midnight of the next one, so the 31st ends at
    // 00:00 on the 1st.
    const Takings t = computeTakings(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
    summaryLabel->setText(
        QStringLiteral("%1：单据 %2 单，应收合计 %3，其中现金 %4。\n日结后，该日的服务收银单与收支流水"
                       "将不能新增、修改、删除或导入，直到管理员反日结。")
            .arg(d)
            .arg(t.orders)
            .arg(money(t.total), money(t.cash)));
}

// Closes or reopens the chosen day. Open work is asked about before anything changes, and the
// backup comes after the day has been closed.
void DayCloseDialog::confirm()
{
    QString error;
    const QDate day = dayEdit->date();
    // Work left open would be locked unfinished: the administrator decides knowing it.
    const QStringList open = reopening ? QStringList() : dayCloseOpenWork(day);
    // The question appears just when there is open work to list. Declining returns to the dialog
    // with the day as it was.
    if (!open.isEmpty() && !showMessage(MessageKind::Question, QStringLiteral("仍有未完成的服务或单据"),
                                        open.join(QLatin1Char('\n')) + QStringLiteral("\n仍要日结吗？"), this))
        return;
    // The conditional runs one branch alone, so `reasonEdit`, null when closing, is not touched
    // then.
    const bool done = reopening ? reopenDay(day, reasonEdit->text(), &error) : closeDay(day, &error);
    if (!done) {
        niceMsg(NiceDialog::Warning, reopening ? QStringLiteral("反日结失败") : QStringLiteral("日结失败"), error,
                this);
        return;
    }
    niceMsg(NiceDialog::Info, QStringLiteral("操作成功"),
            reopening ? QStringLiteral("已反日结，该日可以修改。") : QStringLiteral("日结完成，该日已锁定。"), this);
    // The day is closed already, so a backup that does not finish leads to a warning and does not
    // undo the close. Reopening makes no backup here.
    if (!reopening) {
        AutoBackupOutcome outcome;
        {
            // The inner block ends the life of the progress object before a warning box may open;
            // `outcome` is declared outside because it is needed afterwards.
            const WorkProgress progress =
                startProgress(QStringLiteral("自动备份"), QStringLiteral("正在备份数据库..."), false, this);
            outcome = autoBackup(QStringLiteral("日结"), progress);
        }
        const QString notice = autoBackupNotice(outcome);
        // An empty notice means there is nothing to tell the user.
        if (!notice.isEmpty())
            niceMsg(NiceDialog::Warning, QStringLiteral("自动备份未完成"), notice, this);
    }
    accept();
}
