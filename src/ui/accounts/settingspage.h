/*
 * Declares a page widget that holds a main window pointer beside its parent.
 */
#pragma once

#include <QWidget>

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(QWidget *mainWindow, QWidget *parent = nullptr);

private:
    QWidget *mainWindow;
};
