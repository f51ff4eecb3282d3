/*
 * Keeps a strip of clock reminders current from a one-second timer. Each tick runs refresh(),
 * which reloads ends only when the data stamp moved, and then showPhases(), which works out the
 * phases anew from the current time. Two sets of phase keys decide the rest: announced limits the
 * sound, dismissed hides the text.
 */
#include "ui/widgets/clockalertbar.h"

#include "engine/base/clock.h"
#include "engine/base/datastamp.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Clock 17 gives "17d" until its phase is Over and "17o" from then on, so one clock can be
// announced and dismissed once for each.
QString phaseKey(const ClockEnd &end, const QDateTime &now)
{
    return QString::number(end.clockId) +
           (clockPhaseAt(end.planEnd, now) == ClockPhase::Over ? QStringLiteral("o") : QStringLiteral("d"));
}

} // namespace

ClockAlertBar::ClockAlertBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("clockAlert"));
    setStyleSheet(QStringLiteral("#clockAlert{background:#FFF4E5;border-bottom:1px solid #F5C27A;}"
                                 "#clockAlert QLabel{color:#8A4B00;font-weight:600;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(10);
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("clockAlertText"));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    open = new QPushButton(QStringLiteral("前往前台 (F9)"), this);
    open->setObjectName(QStringLiteral("clockAlertOpen"));
    dismiss = new QPushButton(QStringLiteral("知道了"), this);
    dismiss->setObjectName(QStringLiteral("clockAlertDismiss"));
    row->addWidget(open);
    row->addWidget(dismiss);
    connect(open, &QPushButton::clicked, this, &ClockAlertBar::openDeskRequested);
    // Put away until another clock reaches a phase, or the same one passes its end.
    connect(dismiss, &QPushButton::clicked, this, [this] {
        const QDateTime now = nowTime();
        for (const ClockEnd &end : endsNeedingTheDesk(ends, now))
            dismissed.insert(phaseKey(end, now));
        // Redrawn at once, without waiting for the next tick.
        showPhases();
    });
    hide();
    tick.setInterval(1000);
    connect(&tick, &QTimer::timeout, this, [this] { refresh(); });
    tick.start();
    refresh();
}

void ClockAlertBar::refresh()
{
    const QString mark = dataStamp();
    if (mark != lastMark) {
        ends = runningClockEnds();
        lastMark = mark;
    }
    showPhases();
}

void ClockAlertBar::showPhases()
{
    const QDateTime now = nowTime();
    QStringList parts;
    bool fresh = false;
    for (const ClockEnd &end : endsNeedingTheDesk(ends, now)) {
        const QString key = phaseKey(end, now);
        if (!announced.contains(key)) {
            announced.insert(key);
            fresh = true;
        }
        if (!dismissed.contains(key))
            parts << clockEndText(end, now);
    }
    // One beep covers all the clocks that are new in this pass. Keys are marked as announced even
    // with the sound off, so switching it on later does not sound for old ones.
    if (fresh && clockAlertSounds()) {
        ++sounds;
        QApplication::beep();
    }
    text->setText(parts.isEmpty() ? QString() : QStringLiteral("钟点提醒：") + parts.join(QStringLiteral("；")));
    setVisible(!parts.isEmpty());
}

QString ClockAlertBar::alertText() const
{
    // isHidden looks at the strip's own state, so the text can be read even while the parent
    // window is not shown.
    return isHidden() ? QString() : text->text();
}
