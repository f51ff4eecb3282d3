/*
 * Shows the booking rules in a grid of editors and turns the editors back into pairs of key and
 * text. The constructor reads bookingRules() once, while values() reads the widgets at each call
 * and so includes edits not yet stored. Nothing is written here; that is left to the caller. Each
 * editor's object name is the key its value is returned under, so a key has to be changed in both
 * places.
 */
#include "ui/settings/bookingrulesbox.h"

#include "engine/bookings/bookings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Serves hours as well as minutes; the unit is only the suffix.
QSpinBox *minutesBox(const QString &key, int low, int high, int value, const QString &suffix, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(key);
    // The range must come before the value: a new spin box runs from 0 to 99, so a stored 120 set
    // first would be cut to 99.
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setMinimumHeight(30);
    return box;
}

} // namespace

BookingRulesBox::BookingRulesBox(QWidget *parent) : QGroupBox(QStringLiteral("预约与定金"), parent)
{
    const BookingRules rules = bookingRules();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // The lowest value here is 1, so a stored 0 would show, and be returned, as 1; the other two
    // boxes accept 0.
    lateMinutes =
        minutesBox(QStringLiteral("booking_late_minutes"), 1, 600, rules.lateMinutes, QStringLiteral(" 分钟"), this);
    holdMinutes =
        minutesBox(QStringLiteral("booking_hold_minutes"), 0, 600, rules.holdMinutes, QStringLiteral(" 分钟"), this);
    cancelHours =
        minutesBox(QStringLiteral("booking_cancel_hours"), 0, 240, rules.cancelHours, QStringLiteral(" 小时"), this);
    depositRule = new QComboBox(this);
    depositRule->setObjectName(QStringLiteral("booking_deposit_rule"));
    // The order matters, as keepDeposit picks index 0 or 1 below. values() returns the item's
    // text, so rewording an item also changes the stored value.
    depositRule->addItems({QStringLiteral("没收"), QStringLiteral("退还")});
    depositRule->setCurrentIndex(rules.keepDeposit ? 0 : 1);
    openFrom = new QTimeEdit(rules.openFrom, this);
    openFrom->setObjectName(QStringLiteral("booking_open_from"));
    openFrom->setDisplayFormat(QStringLiteral("HH:mm"));
    openTo = new QTimeEdit(rules.openTo, this);
    openTo->setObjectName(QStringLiteral("booking_open_to"));
    openTo->setDisplayFormat(QStringLiteral("HH:mm"));
    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    grid->addWidget(label(QStringLiteral("超过开始时间未到店即算迟到")), 0, 0);
    grid->addWidget(lateMinutes, 0, 1);
    grid->addWidget(label(QStringLiteral("预约开始前锁定技师轮牌")), 0, 2);
    grid->addWidget(holdMinutes, 0, 3);
    grid->addWidget(label(QStringLiteral("爽约或开始前此时间内取消")), 1, 0);
    grid->addWidget(cancelHours, 1, 1);
    grid->addWidget(label(QStringLiteral("定金处理")), 1, 2);
    grid->addWidget(depositRule, 1, 3);
    grid->addWidget(label(QStringLiteral("营业时间（预约日历）")), 2, 0);
    grid->addWidget(openFrom, 2, 1);
    grid->addWidget(label(QStringLiteral("至")), 2, 2);
    grid->addWidget(openTo, 2, 3);
}

// Numbers go out without their suffix, so a box showing 30 分钟 gives 30, and times are padded, as
// in 09:05.
QList<QPair<QString, QString>> BookingRulesBox::values() const
{
    return {{QStringLiteral("booking_late_minutes"), QString::number(lateMinutes->value())},
            {QStringLiteral("booking_hold_minutes"), QString::number(holdMinutes->value())},
            {QStringLiteral("booking_cancel_hours"), QString::number(cancelHours->value())},
            {QStringLiteral("booking_deposit_rule"), depositRule->currentText()},
            {QStringLiteral("booking_open_from"), openFrom->time().toString(QStringLiteral("HH:mm"))},
            {QStringLiteral("booking_open_to"), openTo->time().toString(QStringLiteral("HH:mm"))}};
}
