#pragma once

#include "engine/desk/memberstanding.h"

#include <QWidget>

class QLabel;

// The head of a checkout, before anything is committed: the bill's amount, what it took before and what is
// still to take (待收 once part paid, 应收 otherwise, or what was taken too much), the member's balance, card
// status and times cards, and the change for the cash handed over.
class CheckoutSummary : public QWidget
{
    Q_OBJECT
public:
    CheckoutSummary(double amount, double paid, const MemberStanding &member, QWidget *parent = nullptr);

    // What this checkout takes; 0 when the bill took too much already.
    double owed() const;
    bool overpaid() const;
    // The cash part of this payment and the cash handed over (below 0: not typed). Shows the change, or what is
    // missing; false when the cash handed over does not cover the cash part.
    bool setCash(double cashPart, double tendered);
    QString changeText() const;
    // The member's balance, card status and times cards alone, for a checkout that shows its own figures (the
    // split-payment dialog's details); an empty panel for a walk-in.
    static QWidget *memberPanel(const MemberStanding &member, QWidget *parent = nullptr);

private:
    static void addMember(QWidget *owner, const MemberStanding &member);

    double amount = 0;
    double paid = 0;
    QLabel *change = nullptr;
};
