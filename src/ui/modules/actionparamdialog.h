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
    ActionParamDialog(const QJsonObject &action, QWidget *parent = nullptr);
    ~ActionParamDialog() override;

    // "p_" + key -> entered text, for every parameter.
    QJsonObject values() const;

private:
    QList<QPair<QString, QWidget *>> editors;
};
