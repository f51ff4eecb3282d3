#include "reportpage.h"

ReportPage::ReportPage(QWidget *parent) : QWidget(parent)
{
}
