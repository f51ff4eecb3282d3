#pragma once

#include <QWidget>

// The painted left side of the login dialog: gradient, circles, title, slogan, features and footer.
class BrandPanel : public QWidget
{
public:
    explicit BrandPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
