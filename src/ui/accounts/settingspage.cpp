/*
 * Keeps the main window pointer and hands the parent to QWidget.
 */
#include "settingspage.h"

SettingsPage::SettingsPage(QWidget *mainWindow, QWidget *parent) : QWidget(parent), mainWindow(mainWindow)
{
}
