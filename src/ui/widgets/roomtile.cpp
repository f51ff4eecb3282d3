/*
 * Paints one room as a tile, either in a plain form or, from the first setClock on, in a taller
 * live form with a countdown that answers clicks and keys. setRoom and setClock store what is to
 * be shown, and setNow turns the clock's planned end into the countdown text and a phase.
 * paintEvent chooses the form by the live flag, and both forms share tilePalette and
 * paintTileBody. No timer runs here: the countdown moves on when setNow is called with a later
 * time.
 */
#include "ui/widgets/roomtile.h"

#include "engine/base/clock.h"
#include "engine/base/globals.h"
#include "engine/desk/clockalert.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

// The state is taken as given and not checked against the status text; stateOf derives one from
// the other. The height of 98 holds the plain form, whose last text row ends at 94.
RoomTile::RoomTile(const QString &name, const QString &status, const QString &roomType, int state, QWidget *parent)
    : QWidget(parent), name(name), status(status), roomType(roomType), state(state)
{
    setFixedHeight(98);
    setMinimumWidth(142);
}

void RoomTile::setRoom(const QString &newName, const QString &newStatus, const QString &newType, int newState)
{
    // Unchanged values cause no repaint, so a board can pass the same data again at little cost.
    // The clock is not touched here.
    if (newName == name && newStatus == status && newType == roomType && newState == state)
        return;
    name = newName;
    status = newStatus;
    roomType = newType;
    state = newState;
    update();
}

// The first call makes the tile live for good, as nothing sets the flag back. A room without a
// running clock is shown by a Clock whose planEnd is invalid. The extra height makes space for the
// second detail row, which ends at 112.
void RoomTile::setClock(const Clock &value)
{
    if (!live) {
        live = true;
        setFixedHeight(118);
        // Six tiles and the queue strip fit a 1366 pixel wide desk screen.
        setMinimumWidth(124);
        setCursor(Qt::PointingHandCursor);
        // Tab and the arrow keys reach every tile; Enter opens its commands.
        setFocusPolicy(Qt::StrongFocus);
    }
    clock = value;
    countdown.clear();
    setNow(nowTime());
    // Needed even when setNow found the same text and phase, because the member, the service, the
    // technicians or the note may have changed.
    update();
}

// Works from the time passed in and the stored planEnd. Without a valid planEnd the text is empty
// and the phase falls back to Running.
void RoomTile::setNow(const QDateTime &now)
{
    QString text;
    int phase = Running;
    if (clock.planEnd.isValid()) {
        const qint64 left = now.secsTo(clock.planEnd);
        if (left < 0) {
            phase = Over;
            // Rounds up to whole minutes, so an overrun never reads 0: 1 second gives (1 + 59) /
            // 60 = 1, and 61 seconds give 2.
            text = QStringLiteral("超时 %1 分钟").arg((-left + 59) / 60);
        } else {
            // The planned end itself is not yet over and shows 00:00. clockPhaseAt decides when
            // the time counts as due. Minutes are not turned into hours: 754 seconds read 12:34
            // and 3725 seconds read 62:05.
            phase = clockPhaseAt(clock.planEnd, now) == ClockPhase::Due ? Due : Running;
            text =
                (phase == Due ? QStringLiteral("到钟 ") : QStringLiteral("剩 ")) +
                QStringLiteral("%1:%2").arg(left / 60, 2, 10, QLatin1Char('0')).arg(left % 60, 2, 10, QLatin1Char('0'));
        }
    }
    // An overrun changes its text once a minute, so the calls in between cost no repaint. The
    // phase is compared as well because a clock that lost its planEnd has an empty text, and an
    // old Over would otherwise remain.
    if (text == countdown && phase == clockPhase)
        return;
    countdown = text;
    clockPhase = phase;
    update();
}

// The handler takes effect once the tile is live; an empty one leaves clicks and keys to QWidget.
void RoomTile::setOnClick(std::function<void()> handler)
{
    onClick = std::move(handler);
}

// Keys other than these go to QWidget, which ignores them, so they travel on to the parent widget.
void RoomTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (live && onClick &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Menu)) {
        onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// paintLive draws the focus ring from hasFocus(), so the tile is repainted both when focus arrives
// and when it leaves.
void RoomTile::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void RoomTile::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void RoomTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the tile, so a press can be called off by dragging away
    // before letting go.
    if (live && onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onClick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

namespace {

// start and end are the corners of the body's gradient; text is for the main rows, muted for the
// glyph and the lesser rows.
struct TilePalette
{
    QColor start;
    QColor end;
    QColor text;
    QColor muted;
};

// Busy tiles take the theme (or the clock's accent), free ones are light, the rest dark.
TilePalette tilePalette(bool busy, bool free, const QColor &accent, const QColor &accentEnd)
{
    // Busy is tested before free, so a running clock colours the tile even while the room's status
    // still says it is free.
    if (busy) {
        // An invalid accent stands for no warning colour: the theme colour is used, and accentEnd
        // gives way to a lighter shade of it.
        const QColor start = accent.isValid() ? accent : QColor(THEME());
        const QColor end = accent.isValid() ? accentEnd : start.lighter(138);
        return {start, end, QColor(QStringLiteral("#FFFFFF")), QColor(255, 255, 255, 220)};
    }
    if (free)
        return {QColor(QStringLiteral("#EFF3F9")), QColor(QStringLiteral("#DDE5F0")), QColor(QStringLiteral("#3B4A63")),
                QColor(QStringLiteral("#7A879C"))};
    return {QColor(QStringLiteral("#35445F")), QColor(QStringLiteral("#24324A")), QColor(QStringLiteral("#E8EEF7")),
            QColor(QStringLiteral("#AAB9CE"))};
}

// The rounded body, its border and the small bed-and-door glyph.
void paintTileBody(QPainter &p, int w, int h, const TilePalette &colours, bool light)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The body is inset by 2 pixels, which keeps the border's stroke inside the widget.
    const QRect body(2, 2, w - 4, h - 4);
    QLinearGradient gradient(2, 2, w - 2, h - 2);
    gradient.setColorAt(0, colours.start);
    gradient.setColorAt(1, colours.end);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(body, 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light ? QColor(QStringLiteral("#C6D3E6")) : QColor(255, 255, 255, 55), 1));
    p.drawRoundedRect(body, 10, 10);

    // The glyph ends at x = 38, and the live countdown starts at 44 to stay clear of it.
    p.setPen(QPen(colours.muted, 1.6));
    p.drawRoundedRect(QRect(12, 12, 26, 20), 3, 3);
    p.drawLine(20, 32, 20, 20);
    p.drawLine(20, 20, 28, 20);
}

} // namespace

// Compares the whole text. A room being cleaned counts as Free and gets the light look; a status
// not named here becomes Other and is drawn dark.
int RoomTile::stateOf(const QString &status)
{
    if (status == QStringLiteral("使用中"))
        return InUse;
    if (status == QStringLiteral("空闲") || status == QStringLiteral("清洁中"))
        return Free;
    return Other;
}

void RoomTile::paintEvent(QPaintEvent *)
{
    if (live) {
        QPainter p(this);
        paintLive(p);
        return;
    }
    const int w = width();
    const int h = height();
    // The plain form has no clock to warn about, so both accents are left invalid and a room in
    // use takes the theme colour.
    const TilePalette colours = tilePalette(state == InUse, state == Free, QColor(), QColor());
    const QColor c2 = colours.text;
    const QColor c3 = colours.muted;

    QPainter p(this);
    paintTileBody(p, w, h, colours, state == Free);

    p.setPen(Qt::NoPen);
    p.setBrush(state == Free ? QColor(QStringLiteral("#94A3B8")) : QColor(QStringLiteral("#FFFFFF")));
    p.drawEllipse(QRect(w - 22, 14, 8, 8));
    p.setBrush(Qt::NoBrush);

    QFont font = p.font();
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(c2);
    p.drawText(QRect(12, 40, w - 24, 22), Qt::AlignLeft | Qt::AlignVCenter, name);

    font.setPointSize(9);
    font.setWeight(state == InUse ? QFont::Bold : QFont::Normal);
    p.setFont(font);
    p.setPen(state == InUse ? c2 : c3);
    QString statusLine = QStringLiteral("● ") + status;
    if (state == InUse)
        statusLine += QStringLiteral("（服务中）");
    p.drawText(QRect(12, 62, w - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, statusLine);

    if (!roomType.isEmpty()) {
        font.setPointSize(8);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(c3);
        p.drawText(QRect(12, 78, w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter, roomType);
    }
}

void RoomTile::paintLive(QPainter &p)
{
    const int w = width();
    const int h = height();
    // The planned end decides whether a clock runs, not the room's state. The phase and the
    // countdown both come from the last setNow, so colour and text agree however late the repaint
    // happens.
    const bool running = clock.planEnd.isValid();
    QColor accent, accentEnd;
    if (running && clockPhase == Over) {
        accent = QColor(QStringLiteral("#DC2626"));
        accentEnd = QColor(QStringLiteral("#EF5350"));
    } else if (running && clockPhase == Due) {
        accent = QColor(QStringLiteral("#D97706"));
        accentEnd = QColor(QStringLiteral("#F59E0B"));
    }
    const TilePalette colours = tilePalette(running || state == InUse, state == Free, accent, accentEnd);
    const QColor c2 = colours.text;
    const QColor c3 = colours.muted;
    // Matches the free branch of tilePalette, so the border, the dot and the note get their
    // light-tile colours exactly when the body is light.
    const bool light = !running && state == Free;
    paintTileBody(p, w, h, colours, light);

    QFont font = p.font();
    // The countdown takes the corner where a tile without a running clock shows its dot.
    if (running) {
        font.setPointSize(11);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(c2);
        p.drawText(QRect(44, 10, w - 56, 24), Qt::AlignRight | Qt::AlignVCenter, countdown);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(light ? QColor(QStringLiteral("#94A3B8")) : QColor(QStringLiteral("#FFFFFF")));
        p.drawEllipse(QRect(w - 22, 14, 8, 8));
        p.setBrush(Qt::NoBrush);
    }

    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(c2);
    // At the minimum width of 124 a row has 100 pixels, so long texts are shortened with an
    // ellipsis.
    const QFontMetrics nameMetrics(font);
    p.drawText(QRect(12, 40, w - 24, 22), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(name, Qt::ElideRight, w - 24));

    font.setPointSize(9);
    font.setWeight(state == InUse ? QFont::Bold : QFont::Normal);
    p.setFont(font);
    p.setPen(state == InUse || running ? c2 : c3);
    // A running clock says how it stands; the countdown above gives the time.
    QString statusLine = QStringLiteral("● ");
    if (running)
        statusLine += clockPhase == Over  ? QStringLiteral("超时")
                      : clockPhase == Due ? QStringLiteral("到钟")
                                          : QStringLiteral("服务中");
    else
        statusLine += status + (roomType.isEmpty() ? QString() : QStringLiteral("  ") + roomType);
    p.drawText(QRect(12, 62, w - 24, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(statusLine, Qt::ElideRight, w - 24));

    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    const QFontMetrics small(font);
    QString first, second;
    // A running clock fills both rows, with member and service above the technicians. Otherwise
    // the first row holds the clock's note and the second stays empty.
    if (running) {
        first = clock.member + QStringLiteral(" · ") + clock.service;
        second = QStringLiteral("技师 ") + clock.techs;
    } else {
        first = clock.note;
    }
    // On a light tile this row is the note, drawn in amber to stand out; on coloured and dark
    // tiles it takes the muted colour.
    p.setPen(running ? c3 : (light ? QColor(QStringLiteral("#B45309")) : c3));
    p.drawText(QRect(12, 79, w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(first, Qt::ElideRight, w - 24));
    p.setPen(c3);
    p.drawText(QRect(12, 96, w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(second, Qt::ElideRight, w - 24));
    // The keyboard's place on the board, visible on light and dark tiles alike.
    if (hasFocus()) {
        // Drawn last so that the dark ring lies over the body's border, with the yellow one just
        // inside it.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(QStringLiteral("#0F172A")), 3));
        p.drawRoundedRect(QRect(1, 1, w - 2, h - 2), 10, 10);
        p.setPen(QPen(QColor(QStringLiteral("#FACC15")), 1.5));
        p.drawRoundedRect(QRect(4, 4, w - 8, h - 8), 8, 8);
    }
}
