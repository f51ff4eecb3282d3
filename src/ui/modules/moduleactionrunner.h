#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QWidget;

// Runs a module's actions on the selected record: the checks that refuse before anything is asked, the
// parameter dialog, the confirmation, the run itself, its outcome and the receipt it offers. Dialogs open
// over the page that owns the runner.
class ModuleActionRunner : public QObject
{
    Q_OBJECT
public:
    ModuleActionRunner(const QJsonObject &module, QWidget *page);

    // `id`: the selected record, 0 for none.
    void run(const QJsonObject &action, int id);
    // The program's own commands an action may name with "run" instead of statements.
    void runCommand(const QString &command, int id);

signals:
    // Something was written: the list reads its rows again.
    void changed();

private:
    // The refusals that need no parameter; false when one was shown.
    bool passesChecks(const QJsonObject &action, int id);
    // The parameters and the confirmation; false when the user stepped back.
    bool askFor(const QJsonObject &action, int id, QJsonObject *params);
    void runDayClose(bool reopen);
    // A bill's checkout: the split-payment dialog takes the money, then its outcome and receipt.
    void checkOut(const QJsonObject &action, int id);
    // A bill's refund: the dialog of its lines gives back the chosen ones, then the outcome.
    void refund(const QJsonObject &action, int id);
    // 售卡: the sale's own dialog asks and sells.
    void sellCard(int memberId);

    QJsonObject module;
    QWidget *page;
};
