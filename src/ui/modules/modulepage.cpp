#include "modulepage.h"

ModulePage::ModulePage(const QJsonObject &module, QWidget *parent) : QWidget(parent), module(module)
{
}
