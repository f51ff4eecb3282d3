#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

// The software title shown on the login screen, the title bar and the main window's corner.
class TitleTab : public QWidget
{
public:
    TitleTab(QWidget *mainWindow, QWidget *parent = nullptr);

    void saveTitle(const QString &title);
    void applyTitle();

private:
    void restoreDefaultTitle();

    QWidget *mainWindow;
    QLineEdit *titleEdit = nullptr;
};
