#pragma once
// How far long work has got, told by the engine to whoever shows it.

#include <QString>
#include <QtGlobal>
#include <functional>

// done of total (total 0 while the amount is unknown). Returns false once the user asked to stop; work that
// cannot stop cleanly ignores it.
using WorkProgress = std::function<bool(qint64 done, qint64 total)>;
// Makes the display for one piece of work the engine starts on its own (building indexes at start-up), which
// cannot stop; the display closes when the last copy of the returned function goes.
using ProgressDisplay = std::function<WorkProgress(const QString &title, const QString &label)>;
