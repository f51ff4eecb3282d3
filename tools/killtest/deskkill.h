#pragma once
// The desk kind of the crash test: bills with lines worked from the room board (起钟 of one or two lines, 加钟,
// 取消加钟, 换技师, 换房, a product, 下钟, checkout) in rooms and by technicians of its own, round after round.

#include <QStringList>

// Runs rounds until killed, on a database already open.
int runDeskLines();
// What a kill left out of step: a bill whose total is not its lines, a line whose amount is not its figures, a
// clock without its one line or a line pointing at a clock of another bill or technician, a room whose state
// does not follow its running clocks, a commission row naming a line that is not there.
QStringList deskLinesFaults(QString *detail);
