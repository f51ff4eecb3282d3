/*
 * Runs a piece of work on its own thread and brings the result back through a Handover object,
 * while an atomic counter tracks the busy workers. The worker stores the result and emits
 * delivered; Qt queues that to the context's thread, where done runs. If the context has gone by
 * then, taken stays false and the Handover's destructor passes the result to dropped.
 */
#include "engine/background.h"

#include <QAtomicInt>
#include <QThread>
#include <memory>

namespace {

QAtomicInt &running()
{
    static QAtomicInt count;
    return count;
}

// Lives on the context's thread and carries the result there; a result nobody took is dropped with it.
class Handover : public QObject
{
    Q_OBJECT
public:
    explicit Handover(std::function<void(const QVariant &)> dropped) : dropped(std::move(dropped)) {}
    ~Handover() override
    {
        if (!taken && dropped)
            dropped(result);
    }
    QVariant result;
    bool taken = false;

signals:
    void delivered();

private:
    std::function<void(const QVariant &)> dropped;
};

} // namespace

void runInBackground(QObject *context, std::function<QVariant()> work, std::function<void(const QVariant &)> done,
                     std::function<void(const QVariant &)> dropped)
{
    auto *handover = new Handover(std::move(dropped));
    QObject::connect(handover, &Handover::delivered, context, [handover, done] {
        handover->taken = true;
        done(handover->result);
    });
    // Counted before the thread starts, so a wait that begins right after this call already sees
    // it.
    backgroundWorkStarted();
    QThread *thread = QThread::create([handover, work] {
        handover->result = work();
        emit handover->delivered();
        backgroundWorkEnded();
    });
    // finished comes after delivered, so the deletion is queued behind the delivery and done still
    // finds the result.
    QObject::connect(thread, &QThread::finished, handover, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

void backgroundWorkStarted()
{
    running().ref();
}

void backgroundWorkEnded()
{
    running().deref();
}

void waitForBackgroundWork()
{
    while (running().loadAcquire() > 0)
        QThread::msleep(5);
}

#include "background.moc"
