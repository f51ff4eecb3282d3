#include "dashboard.h"

Dashboard::Dashboard(QWidget *parent) : QWidget(parent)
{
}
