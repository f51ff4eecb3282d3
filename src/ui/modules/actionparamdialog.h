#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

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
    QList<QPair<QString, QWidget *>> editors;
    // Required parameters typed as text: caption and editor.
    QList<QPair<QString, QWidget *>> required;
};
