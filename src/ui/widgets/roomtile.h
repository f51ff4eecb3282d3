#pragma once

#include <QString>
#include <QWidget>

// One room of the home page's room board, painted in the colours of its state; display only.
class RoomTile : public QWidget
{
    Q_OBJECT
public:
    enum State
    {
        InUse = 0,
        Free = 1,
        Other = 2
    };

    RoomTile(const QString &name, const QString &status, const QString &roomType, int state, QWidget *parent = nullptr);

    // "使用中" is in use, "空闲" and "清洁中" are free, any other text is something else.
    static int stateOf(const QString &status);

    QString roomName() const { return name; }
    QString roomStatus() const { return status; }
    QString roomTypeText() const { return roomType; }
    int roomState() const { return state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name;
    QString status;
    QString roomType;
    int state;
};
