#pragma once
// The dialogs behind a room tile: each asks for what one clock operation needs and nothing else.

#include "engine/desk/serviceclock.h"

#include <QDialog>

class CheckoutSummary;
class LookupEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// 起钟: member, service (fills price and minutes), technician (the head of the queue proposed).
class StartClockDialog : public QDialog
{
    Q_OBJECT
public:
    StartClockDialog(const QString &room, QWidget *parent = nullptr);
    StartRequest request() const;
    // Refuses a price that is not a plain amount; the dialog stays open.
    void accept() override;

private:
    void techChosen();

    QString room;
    QString head;
    LookupEdit *member = nullptr;
    QLineEdit *phone = nullptr;
    LookupEdit *service = nullptr;
    QLineEdit *price = nullptr;
    QSpinBox *minutes = nullptr;
    QComboBox *tech = nullptr;
    QCheckBox *pointed = nullptr;
    QLabel *typeHint = nullptr;
};

// 加钟: by the service's own duration or by chosen minutes.
class AddClockDialog : public QDialog
{
    Q_OBJECT
public:
    AddClockDialog(const RoomView &room, QWidget *parent = nullptr);
    int minutes() const; // 0: the service's duration

private:
    QComboBox *mode = nullptr;
    QSpinBox *custom = nullptr;
};

// 换技师: the new technician, and whether the customer named them.
class ChangeTechDialog : public QDialog
{
    Q_OBJECT
public:
    ChangeTechDialog(const RoomView &room, QWidget *parent = nullptr);
    QString tech() const;
    bool isPointed() const;

private:
    QComboBox *techBox = nullptr;
    QCheckBox *pointed = nullptr;
};

// 结账: the order and how it is paid.
class CheckoutDialog : public QDialog
{
    Q_OBJECT
public:
    CheckoutDialog(const RoomView &room, const QStringList &payTypes, QWidget *parent = nullptr);
    QString payType() const;

    CheckoutSummary *checkoutSummary() const { return summary; }

private:
    QComboBox *pay = nullptr;
    QLineEdit *tendered = nullptr;
    CheckoutSummary *summary = nullptr;
};
