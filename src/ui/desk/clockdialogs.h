#pragma once
// The dialogs behind a room tile: each asks for what one clock operation needs and nothing else.

#include "engine/desk/lineclocks.h"
#include "engine/desk/serviceclock.h"

#include <QDialog>

class CheckoutSummary;
class LookupEdit;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

// 起钟: member, service (fills price and minutes), technician (the head of the queue proposed).
// Title line (with the clock-behind warning when asked), a form, and 取消 / the confirming button; returns the
// form. The desk's dialogs share it.
QFormLayout *deskDialogFrame(QDialog *dialog, const QString &title, const QString &heading, const QString &confirm,
                             bool clockWarning = true);

class StartClockDialog : public QDialog
{
    Q_OBJECT
public:
    StartClockDialog(const QString &room, QWidget *parent = nullptr);
    StartRequest request() const;
    // The request with every line the desk added (with bill lines).
    StartBill bill() const;
    int extraLines() const { return int(extras.size()); }
    // Refuses a price that is not a plain amount; the dialog stays open.
    void accept() override;

private:
    void techChosen();
    void addLineRow(QFormLayout *form, int beforeItem);

    struct ExtraLine
    {
        LookupEdit *service = nullptr;
        QComboBox *tech = nullptr;
        QCheckBox *pointed = nullptr;
        int serviceId = 0;
    };
    QList<ExtraLine> extras;
    int serviceId = 0;
    int memberId = 0;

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
    // The line extended (with bill lines; 0 without).
    int lineId() const;

private:
    void showQuote();

    QComboBox *line = nullptr;
    QLabel *quote = nullptr;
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
    // The line whose technician changes when the room runs several (0: the room's current one).
    int lineId() const;

private:
    QComboBox *line = nullptr;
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
