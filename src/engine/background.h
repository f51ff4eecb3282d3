#pragma once
// Work done on a thread of its own while the window goes on; the threads are counted, so that the database
// is not closed under them.

#include <QObject>
#include <QVariant>
#include <functional>

// Runs `work` on a new thread, then `done` with its result on the context's thread. Once the context is
// gone, `done` is not called and `dropped` (when given) receives the result instead, to let go of what it
// holds.
void runInBackground(QObject *context, std::function<QVariant()> work, std::function<void(const QVariant &)> done,
                     std::function<void(const QVariant &)> dropped = {});

// The count of such threads, for other workers that keep their own threads.
void backgroundWorkStarted();
void backgroundWorkEnded();
// Returns once no such thread runs (the database is about to close).
void waitForBackgroundWork();
