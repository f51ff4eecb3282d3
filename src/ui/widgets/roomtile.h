#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>

// One room of the home page's room board, painted in the colours of its state. Without clock data it is the
// display-only tile; with it (setClock) it shows who is served, counts down and reacts to a click.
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
    // How a running clock looks: time left, 5 minutes or less (amber), past the end (red).
    enum Phase
    {
        Running = 0,
        Due = 1,
        Over = 2
    };

    RoomTile(const QString &name, const QString &status, const QString &roomType, int state, QWidget *parent = nullptr);

    // "使用中" is in use, "空闲" and "清洁中" are free, any other text is something else.
    static int stateOf(const QString &status);

    QString roomName() const { return name; }
    QString roomStatus() const { return status; }
    QString roomTypeText() const { return roomType; }
    int roomState() const { return state; }

    // What a live board shows: the room's texts, and for a running order its member and service, the
    // technicians and the planned end (invalid when no clock runs); note is a line for a waiting order.
    struct Clock
    {
        QString member, service, techs, note;
        QDateTime planEnd;
    };
    void setRoom(const QString &name, const QString &status, const QString &roomType, int state);
    void setClock(const Clock &clock);
    bool isLive() const { return live; }
    // Recomputes the countdown for now; repaints only when its text or colour changes.
    void setNow(const QDateTime &now);
    QString countdownText() const { return countdown; }
    int phase() const { return clockPhase; }
    void setOnClick(std::function<void()> handler);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void paintLive(QPainter &p);

    QString name;
    QString status;
    QString roomType;
    int state;
    bool live = false;
    Clock clock;
    QString countdown;
    int clockPhase = Running;
    std::function<void()> onClick;
};
