#pragma once

#include <QWidget>

class BrandPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BrandPanel(QWidget *parent = nullptr);
};
