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

// Runs `body` on a new thread of its own, counted until it returns; the engine's other workers start theirs here.
void runOnWorkerThread(std::function<void()> body);
// Returns once no such thread runs (the database is about to close).
void waitForBackgroundWork();
