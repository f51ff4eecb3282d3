/*
 * A QWidget subclass that adds no state or behaviour of its own.
 */
#pragma once

#include <QWidget>

class RoomTile : public QWidget
{
    Q_OBJECT
public:
    explicit RoomTile(QWidget *parent = nullptr);
};
