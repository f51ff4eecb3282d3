#pragma once
// The member's page: the header (name, phone, level, balance, points, status) over four read-only tabs, 余额台账,
// 消费记录, 次卡 and 积分台账, each newest first a page at a time, and 售卡 from here.

#include "engine/members/memberview.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

class MemberPageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MemberPageDialog(int memberId, QWidget *parent = nullptr);

    static constexpr int kPageRows = 50;

    // The tab's table and its page (0 the newest), for tests.
    QTableWidget *table(MemberTab tab) const;
    int page(MemberTab tab) const;
    void showPage(MemberTab tab, int page);

signals:
    // A card was sold here: lists showing the member read again.
    void changed();

private:
    struct Tab
    {
        MemberTab kind;
        QTableWidget *table = nullptr;
        QLabel *pager = nullptr;
        QPushButton *previous = nullptr;
        QPushButton *next = nullptr;
        int page = 0;
        int total = 0;
        bool loaded = false;
    };
    QWidget *buildTab(Tab &tab);
    void refreshHeader();
    void reloadAll();
    void sellCard();

    int member = 0;
    QLabel *header = nullptr;
    QTabWidget *tabs = nullptr;
    QList<Tab> pages;
};
