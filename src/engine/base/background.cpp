/*
 * Runs work on counted worker threads and returns its result through a BackgroundTask that lives
 * on the starting thread. The caller has the task in hand before the result can arrive, because
 * deliver() is queued to the task's own event loop. runOnWorkerThread() starts and counts the
 * threads, and waitForBackgroundWork() polls that count.
 */
#include "engine/base/background.h"

#include <QAtomicInt>
#include <QMetaMethod>
#include <QThread>

namespace {

QAtomicInt &running()
{
    static QAtomicInt count;
    return count;
}

} // namespace

BackgroundTask::BackgroundTask(std::function<void(const QVariant &)> dropped) : dropped(std::move(dropped)) {}

void BackgroundTask::deliver(const QVariant &result)
{
    // Qt removes a connection when its receiver is destroyed, so no connection here means nobody
    // is left to take the result.
    if (isSignalConnected(QMetaMethod::fromSignal(&BackgroundTask::finished)))
        emit finished(result);
    else if (dropped)
        dropped(result);
    deleteLater();
}

BackgroundTask *runInBackground(std::function<QVariant()> work, std::function<void(const QVariant &)> dropped)
{
    auto *task = new BackgroundTask(std::move(dropped));
    runOnWorkerThread([task, work] {
        const QVariant result = work();
        // Queued to the task's thread: whoever connected after the start is there in time.
        QMetaObject::invokeMethod(
            task, [task, result] { task->deliver(result); }, Qt::QueuedConnection);
    });
    return task;
}

void runOnWorkerThread(std::function<void()> body)
{
    // Raised on the calling thread before the start, so a wait cannot slip in between.
    running().ref();
    QThread *thread = QThread::create([body] {
        body();
        running().deref();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

void waitForBackgroundWork()
{
    while (running().loadAcquire() > 0)
        QThread::msleep(5);
}
