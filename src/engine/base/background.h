#pragma once
// Work done on a thread of its own while the window goes on; the threads are counted, so that the database
// is not closed under them.

#include <QObject>
#include <QVariant>
#include <functional>

// A result on its way from a worker thread to the thread that started the work. Whoever wants it connects to
// `finished` with a receiver of their own right away: it arrives on the next turn of the event loop at the
// earliest, and not once the receiver is gone. The task deletes itself after delivering.
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    // `dropped` receives a result nobody is connected for any more, to let go of what it holds.
    explicit BackgroundTask(std::function<void(const QVariant &)> dropped = {});
    // On the task's thread: hands `result` over, then goes.
    void deliver(const QVariant &result);

signals:
    void finished(const QVariant &result);

private:
    std::function<void(const QVariant &)> dropped;
};

// Runs `work` on a new thread; its result comes through the returned task.
BackgroundTask *runInBackground(std::function<QVariant()> work, std::function<void(const QVariant &)> dropped = {});

// Runs `body` on a new thread of its own, counted until it returns; the engine's other workers start theirs here.
void runOnWorkerThread(std::function<void()> body);
// Returns once no such thread runs (the database is about to close).
void waitForBackgroundWork();
