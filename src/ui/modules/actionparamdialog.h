#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include "engine/desk/actions.h"
#include "engine/schema/definitions.h"

class QComboBox;
class QLayout;
class QLineEdit;
class QWidget;

// Asks for the parameters of a module action before its statements run.
class ActionParamDialog : public QDialog
{
    Q_OBJECT
public:
    // recordId is the selected record, described above the parameters by the action's `info`.
    ActionParamDialog(const QJsonObject &action, QWidget *parent = nullptr, int recordId = 0);
    ~ActionParamDialog() override;

    // "p_" + key -> entered text, for every parameter.
    QJsonObject values() const;
    // Refuses while a required parameter is empty (a void without its reason); the dialog stays open.
    void accept() override;

private:
    // The pay type an action that takes money asks for, and the amount it takes.
    struct PayEditors
    {
        PayParam param;
        QString preferred;
        QComboBox *payBox = nullptr;
        QLineEdit *amountEdit = nullptr;
        // The amount the info rows show, for an action that asks for none.
        QString amountText;
        // What was taken over the bill already.
        double over = 0;
    };
    QLayout *infoRows(const QList<QPair<QString, QString>> &info);
    QWidget *makeParamEditor(const ParamDef &param, PayEditors *pay);
    // 取消 and the run button, which names what a taking of money takes.
    QLayout *buttonRow(const PayEditors &pay);

    QList<QPair<QString, QWidget *>> editors;
    // Required parameters typed as text: caption and editor.
    QList<QPair<QString, QWidget *>> required;
};
