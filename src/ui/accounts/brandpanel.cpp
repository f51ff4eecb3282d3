#include "brandpanel.h"

BrandPanel::BrandPanel(QWidget *parent) : QWidget(parent)
{
}
