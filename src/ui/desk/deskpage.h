#pragma once

#include "engine/desk/openbills.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QTableWidget;
class RoomBoard;

// The front desk's own page: the room board and the technician queue at the page's full height, the day's
// open bills beside them, all reachable from the keyboard (arrows and Enter on the tiles, Tab to the bills,
// Enter on a bill opens its room's commands, F5 reads everything again).
class DeskPage : public QWidget
{
    Q_OBJECT
public:
    explicit DeskPage(const QJsonObject &boardConfig, QWidget *parent = nullptr);

    void reload();
    RoomBoard *board() const { return roomBoard; }
    QTableWidget *billTable() const { return bills; }
    // The keyboard goes to the first tile (or the one with a clock at 到钟 or 超时).
    void focusBoard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBillPanel();
    void loadBills();
    void openBillRoom(int row);

    RoomBoard *roomBoard = nullptr;
    QTableWidget *bills = nullptr;
    QLabel *billHint = nullptr;
    QList<OpenBillRow> rows;
    QString lastMark;
};
