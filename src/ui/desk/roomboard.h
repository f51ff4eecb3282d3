#pragma once

#include "engine/desk/serviceclock.h"

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>

class QGridLayout;
class QLabel;
class QVBoxLayout;
class RoomTile;

// The live room board of the front desk: tiles that count down and open the clock operations, and the
// technician queue beside them. Follows changes made elsewhere by watching the database's change counters.
class RoomBoard : public QFrame
{
    Q_OBJECT
public:
    explicit RoomBoard(const QJsonObject &config, QWidget *parent = nullptr);

    // Reads rooms, clocks and the queue again; tiles are updated in place while the rooms stay the same.
    void reload();
    // Runs one operation of a tile ("起钟", "加钟", "换技师", "下钟", "结账", "清洁完成", "维修", "预订",
    // "取消维修", "取消预订", and with bill lines "取消加钟", "换房", "加商品", "组合支付") with its dialog; the tile
    // menu calls this.
    void runAction(int index, const QString &action);
    // The operations a tile offers in its current state, in menu order.
    QStringList actionsFor(int index) const;
    // Checks the database for changes made elsewhere; reloads when there are.
    void poll();

    // A panel under the technician queue (the desk page's open bills).
    void addSidePanel(QWidget *panel);
    // Puts the keyboard on a tile; false when there is no such tile.
    bool focusTile(int index);
    int tileOfRoom(const QString &room) const;
    // Opens the commands of a tile, as a click or Enter on it does.
    void openMenu(int index);
    // Where a tile's menu of this size opens, in global coordinates.
    QPoint menuPlace(const QWidget *tile, const QSize &menuSize) const;

    QList<RoomTile *> tileList() const { return tiles; }
    const QList<RoomView> &roomViews() const { return views; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildTiles();
    // Puts the tiles in as many columns as the holder's width takes (at most six).
    void placeTiles();
    void placeChips(int perRow);
    void loadQueue();
    bool moveFocus(RoomTile *from, int key);
    QString earlyEndText(const RoomView &view) const;
    bool runLineAction(const RoomView &view, const QString &action);
    // 结账 (owed on one pay type, prefilled) and 组合支付 alike: the bill's split-payment checkout.
    void checkoutBill(const RoomView &view, const QString &action);
    void queueAction(const QString &tech, const QString &action);
    bool report(const QString &refusal);

    QJsonObject config;
    QString label;
    QGridLayout *grid = nullptr;
    int columns = 6;
    QGridLayout *legend = nullptr;
    QList<QWidget *> chips;
    int chipsPerRow = 0;
    QLabel *hint = nullptr;
    QVBoxLayout *side = nullptr;
    QVBoxLayout *queueBox = nullptr;
    QLabel *queueHint = nullptr;
    QList<RoomTile *> tiles;
    QList<RoomView> views;
    QTimer tick;
    QTimer watch;
    QString lastMark; // dataStamp() when the rooms were last read
};
