#pragma once
// The shop's booking rules on the shop tab: when a booking counts as late, how long before one the technician is
// held out of the rotation, what a no-show or a late cancel does with the deposit, and the opening hours.

#include <QGroupBox>
#include <QList>
#include <QPair>

class QComboBox;
class QSpinBox;
class QTimeEdit;

class BookingRulesBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit BookingRulesBox(QWidget *parent = nullptr);
    // The sys_config keys and values as the box shows them.
    QList<QPair<QString, QString>> values() const;

private:
    QSpinBox *lateMinutes = nullptr;
    QSpinBox *holdMinutes = nullptr;
    QSpinBox *cancelHours = nullptr;
    QComboBox *depositRule = nullptr;
    QTimeEdit *openFrom = nullptr;
    QTimeEdit *openTo = nullptr;
};
