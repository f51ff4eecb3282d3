#pragma once
// Window test helpers: the engine's helpers (tests/enginetestutil.h) plus the windows' dialogs
// (ui/widgets/prompts.h) answered from a timer, and finding buttons.

#include "tests/enginetestutil.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace testutil {

// The first push button below root whose caption is text, or null.
inline QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Answers modal dialogs from a timer. Each queued action is applied to the next modal dialog that
// appears; a dialog that appears with nothing queued is recorded and rejected, so no test hangs.
// Whether a dialog was answered follows its own showing, never a delay: one closed and shown again (a
// refused start asks again) or one still open once its action returned (a refused form) is answered
// anew, however slowly the machine runs.
class ModalAnswerer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        bool unexpected = false;
    };
    using Action = std::function<void(QDialog *)>;

    ModalAnswerer()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    void push(Action action) { queue.append(std::move(action)); }
    void accept()
    {
        push([](QDialog *d) { d->accept(); });
    }
    void reject()
    {
        push([](QDialog *d) { d->reject(); });
    }
    bool idle() const { return queue.isEmpty(); }

    QList<Seen> seen;

    static QString dialogText(QWidget *w)
    {
        if (auto *label = w->findChild<QLabel *>(QStringLiteral("niceText")))
            return label->text();
        return QString();
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("_answered").toBool())
            return;
        // A work progress dialog is no question: it closes by itself when the work is done.
        if (qobject_cast<QProgressDialog *>(dialog) && dialog->objectName() == QStringLiteral("workProgress"))
            return;
        dialog->setProperty("_answered", true);
        dialog->removeEventFilter(this);
        dialog->installEventFilter(this);
        Seen s{dialog->windowTitle(), dialogText(dialog), queue.isEmpty()};
        seen.append(s);
        if (queue.isEmpty()) {
            dialog->reject();
            return;
        }
        QPointer<QDialog> guard(dialog);
        Action action = queue.takeFirst();
        action(dialog);
        // A dialog that stays open after its action (a refused form) may be answered again.
        if (guard && guard->isVisible())
            guard->setProperty("_answered", false);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            watched->setProperty("_answered", false);
        return QObject::eventFilter(watched, event);
    }

    QTimer timer;
    QList<Action> queue;
};

} // namespace testutil
