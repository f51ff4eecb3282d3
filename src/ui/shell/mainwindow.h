#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>

class ClockAlertBar;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The top-level window: top bar, navigation tree, the page stack and the status bar.
// Pages are numbered 0 (overview), 1..N (modules), N + 1 (report centre, "reportIdx"), N + 2 (settings) and,
// with the live room board, N + 3 (the desk, "deskIdx"; its entry sits under the overview).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void buildNav();
    // Shows the page of `index`, creating it on its first visit; group headers (-1) change nothing.
    void switchPage(int index);

private:
    QWidget *buildTopBar(QWidget *parent);
    void showShopName();
    QWidget *buildSidebar(QWidget *parent);
    void buildStatusBar();
    QTreeWidgetItem *addTopItem(const QString &text, int index);
    // Size and place within the screen's available area, as last left when it was remembered.
    void placeOnScreen();
    void rememberPlacement() const;
    // Shows only the entries whose name (or group name) contains the text; empty shows all.
    void filterNav(const QString &text);
    void openFirstNavMatch();
    void rememberFolds() const;
    void showNavEntry(int index);
    QString pageTitle(int index) const;
    // The desk page's number, 0 without the live room board.
    int deskIndex() const;
    void openDesk();
    void changePassword();
    void switchUser();
    void quitApp();
    // The account was disabled or deleted: back to the login, and a fresh window for whoever logs in.
    void returnToLogin();

    QStackedWidget *content = nullptr;
    QTreeWidget *nav = nullptr;
    QLabel *clock = nullptr;
    QLabel *userChip = nullptr;
    QLabel *shopName = nullptr;
    QLineEdit *navSearch = nullptr;
    ClockAlertBar *alertBar = nullptr; // with the live room board
    // While a filter is typed the groups are opened; folding then is not remembered.
    bool filtering = false;
    QHash<int, QWidget *> pages;
    QList<QJsonObject> navModules;
    bool loggingOut = false;
};
