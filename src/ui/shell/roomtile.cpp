/*
 * A plain QWidget whose constructor only passes the parent on.
 */
#include "roomtile.h"

RoomTile::RoomTile(QWidget *parent) : QWidget(parent)
{
}
