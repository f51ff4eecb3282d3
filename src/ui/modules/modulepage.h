#pragma once

#include <QJsonObject>
#include <QWidget>

class ModulePage : public QWidget
{
    Q_OBJECT
public:
    ModulePage(const QJsonObject &module, QWidget *parent = nullptr);

private:
    QJsonObject module;
};
