#include "ui/modules/actionparamdialog.h"

#include "engine/base/clock.h"
#include "engine/base/sql.h"
#include "engine/desk/actions.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"
#include "ui/widgets/appstyle.h"
#include "ui/widgets/clockwarning.h"
#include "ui/widgets/numbervalidator.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ActionParamDialog::ActionParamDialog(const QJsonObject &action, QWidget *parent, int recordId) : QDialog(parent)
{
    const ActionDef def = readAction(action);
    setWindowTitle(def.nameOr(QStringLiteral("业务操作")));
    setMinimumWidth(420);
    auto *box = new QVBoxLayout(this);
    auto *heading = new QLabel(def.desc, this);
    heading->setObjectName(QStringLiteral("cardTitle"));
    box->addWidget(heading);
    // Whatever the action stamps or books would carry the wrong time.
    if (QLabel *warning = clockWarningLabel(this))
        box->addWidget(warning);

    // What the action is about to act on: the desk checks number, member and amount before confirming.
    const QList<QPair<QString, QString>> info = actionInfo(action, recordId);
    if (!info.isEmpty())
        box->addLayout(infoRows(info));

    // An action that takes money asks for its pay type: the one preferred when it would be taken, else none.
    PayEditors pay;
    pay.param = actionPay(action);
    pay.preferred = pay.param.param.isEmpty() ? QString() : preferredPayType(action, recordId);
    for (const auto &line : info) {
        if (!pay.param.amount.isEmpty() && line.first == pay.param.amount)
            pay.amountText = line.second;
        if (!pay.param.over.isEmpty() && line.first == pay.param.over)
            pay.over = toNum(line.second);
    }

    auto *form = new QFormLayout();
    for (const ParamDef &param : def.params) {
        QWidget *editor = makeParamEditor(param, &pay);
        editor->setObjectName(QStringLiteral("param_") + param.key);
        editor->setMinimumHeight(30);
        form->addRow((param.req ? QStringLiteral("* ") : QString()) + param.caption, editor);
        editors.append({param.key, editor});
        if (param.req && qobject_cast<QLineEdit *>(editor))
            required.append({param.caption, editor});
    }
    box->addLayout(form);
    // Without a column of its own, a negative amount is what was taken over the bill.
    if (pay.param.over.isEmpty() && !pay.amountEdit && toNum(pay.amountText) <= -0.005)
        pay.over = -toNum(pay.amountText);
    box->addLayout(buttonRow(pay));

    // Typing goes straight into the first value; Return then runs.
    if (!editors.isEmpty()) {
        QWidget *first = editors.first().second;
        // Before the dialog is shown the focus would go to the default button instead.
        QTimer::singleShot(0, first, [first] { first->setFocus(); });
    }
    setStyleSheet(appStyle());
}

QLayout *ActionParamDialog::infoRows(const QList<QPair<QString, QString>> &info)
{
    auto *facts = new QFormLayout();
    for (const auto &line : info) {
        // A line that does not apply to this record (the amount taken over the bill of one that owes).
        if (line.second.isNull())
            continue;
        auto *value = new QLabel(line.second, this);
        value->setObjectName(QStringLiteral("info_") + line.first);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setStyleSheet(QStringLiteral("font-weight:bold;color:#1F2A3D;"));
        facts->addRow(line.first + QStringLiteral("："), value);
    }
    return facts;
}

QWidget *ActionParamDialog::makeParamEditor(const ParamDef &param, PayEditors *pay)
{
    const QString &key = param.key;
    const QString &def = param.def;
    if (param.kind == ParamKind::Select) {
        auto *combo = new QComboBox(this);
        const QStringList &options = param.opts;
        combo->addItems(options);
        combo->setCurrentIndex(options.contains(def) ? int(options.indexOf(def)) : 0);
        if (!pay->param.param.isEmpty() && key == pay->param.param) {
            combo->setPlaceholderText(QStringLiteral("请选择支付方式"));
            combo->setCurrentIndex(int(options.indexOf(pay->preferred)));
            pay->payBox = combo;
        }
        return combo;
    }
    if (param.kind == ParamKind::Date) {
        auto *date = new QDateEdit(todayDate(), this);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return date;
    }
    auto *line = new QLineEdit(def, this);
    if (param.kind == ParamKind::Number) {
        new NumberValidator(line, false);
    }
    if (!pay->param.amount.isEmpty() && key == pay->param.amount)
        pay->amountEdit = line;
    return line;
}

QLayout *ActionParamDialog::buttonRow(const PayEditors &pay)
{
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *run = new QPushButton(QStringLiteral("确定执行"), this);
    run->setObjectName(QStringLiteral("primary"));
    cancel->setAutoDefault(false);
    QComboBox *payBox = pay.payBox;
    QLineEdit *amountEdit = pay.amountEdit;
    const QString amountText = pay.amountText;
    const PayParam param = pay.param;
    if (param.takesMoney() && pay.over >= 0.005) {
        // More was taken than is asked: nothing to take, and the button says why instead of a negative amount.
        run->setAutoDefault(false);
        run->setText(QStringLiteral("已多收 %1，请先退款").arg(yuanText(pay.over)));
        run->setEnabled(false);
        if (payBox)
            payBox->setEnabled(false);
    } else if (param.takesMoney()) {
        // Taking money: no Return runs it; the button names the amount and the pay type it takes.
        run->setAutoDefault(false);
        const auto name = [run, payBox, amountEdit, amountText, param] {
            const QString amount = amountEdit ? amountEdit->text().trimmed() : amountText;
            QString text = param.button;
            if (!amount.isEmpty())
                text += QLatin1Char(' ') + yuanText(toNum(amount));
            const bool chosen = !payBox || payBox->currentIndex() >= 0;
            if (chosen)
                text += QStringLiteral(" · ") + (payBox ? payBox->currentText() : param.by);
            run->setText(text);
            run->setEnabled(chosen);
        };
        if (payBox)
            connect(payBox, &QComboBox::currentIndexChanged, run, name);
        if (amountEdit)
            connect(amountEdit, &QLineEdit::textChanged, run, name);
        name();
    } else {
        // Return in an editor confirms the entered values instead of silently cancelling.
        run->setDefault(true);
    }
    buttons->addWidget(cancel);
    buttons->addWidget(run);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(run, &QPushButton::clicked, this, &QDialog::accept);
    return buttons;
}

ActionParamDialog::~ActionParamDialog() = default;

void ActionParamDialog::accept()
{
    for (const auto &entry : std::as_const(required)) {
        auto *line = static_cast<QLineEdit *>(entry.second);
        if (line->text().trimmed().isEmpty()) {
            showMessage(MessageKind::Warning, QStringLiteral("提示"), QStringLiteral("请填写") + entry.first, this);
            line->setFocus();
            return;
        }
    }
    QDialog::accept();
}

// Returns text for every kind of editor, numbers included; a line edit with key "amount" holding "
// 50 " becomes "p_amount" with "50". The "p_" prefix is part of the result's contract.
QJsonObject ActionParamDialog::values() const
{
    QJsonObject result;
    for (const auto &entry : editors) {
        QString text;
        if (auto *combo = qobject_cast<QComboBox *>(entry.second))
            text = combo->currentText();
        else if (auto *date = qobject_cast<QDateEdit *>(entry.second))
            text = date->date().toString(QStringLiteral("yyyy-MM-dd"));
        else if (auto *line = qobject_cast<QLineEdit *>(entry.second))
            text = line->text().trimmed();
        result.insert(QStringLiteral("p_") + entry.first, text);
    }
    return result;
}
