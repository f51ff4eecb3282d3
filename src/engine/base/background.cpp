#include "engine/base/background.h"

#include <QAtomicInt>
#include <QThread>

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
    runOnWorkerThread([handover, work] {
        handover->result = work();
        emit handover->delivered();
        // Queued behind the delivery, so the handover outlives it (a deleteLater posted from here could be
        // carried out first).
        QMetaObject::invokeMethod(handover, &QObject::deleteLater, Qt::QueuedConnection);
    });
}

void runOnWorkerThread(std::function<void()> body)
{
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

#include "background.moc"
