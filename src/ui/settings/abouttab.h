#pragma once

#include <QWidget>

// The product's icon, title, version, what the schema holds, and the vendor line.
class AboutTab : public QWidget
{
public:
    explicit AboutTab(QWidget *parent = nullptr);
};
