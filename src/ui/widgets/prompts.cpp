/*
 * Puts messages, file choosers and progress dialogs behind plain functions, so callers need no
 * dialog classes. Engine outcomes pass through showOutcome, which shows their text and ends the
 * session when the account is gone. The three file choosers share one path that a hook can take
 * over. Progress is handed out as a function that owns its dialog: the work calls it with its
 * counts and reads from the result whether to go on.
 */
#include "ui/widgets/prompts.h"

#include "engine/accounts/accounts.h"
#include "ui/widgets/nicedialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <limits>
#include <memory>

namespace {

// The one hook for the whole program, created empty at first use. While it is set, the choosers
// open no dialog.
FileDialogHook &testHook()
{
    static FileDialogHook hook;
    return hook;
}

// Returns an empty string when the user cancels the dialog. Directory leaves the switch and is
// handled by the last line.
QString choose(FileDialogKind kind, QWidget *parent, const QString &caption, const QString &start,
               const QString &filter)
{
    if (testHook())
        return testHook()(kind, caption, start, filter);
    switch (kind) {
    case FileDialogKind::Save:
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    case FileDialogKind::Open:
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    case FileDialogKind::Directory:
        break;
    }
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

int &progressDelay()
{
    static int delay = 500;
    return delay;
}

// One progress dialog for one piece of work, shown once the work has run for the delay; short work never
// shows one.
class ProgressWindow
{
public:
    // Starts with the range 0 to 0, which shows a busy bar without a percentage until a total is
    // known.
    ProgressWindow(const QString &title, const QString &label, bool cancellable, QWidget *parent, bool atOnce)
        : dialog(new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, 0, parent))
    {
        dialog->setObjectName(QStringLiteral("workProgress"));
        dialog->setWindowTitle(title);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        // Automatic reset and close would hide the dialog as soon as the bar is full, although the
        // work may still be running.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // Turns off the toolkit's own timed showing; the clock and the delay below decide instead.
        dialog->setMinimumDuration(std::numeric_limits<int>::max());
        dialog->setMinimumWidth(360);
        if (!cancellable)
            dialog->setCancelButton(nullptr);
        clock.start();
        if (atOnce) {
            // Handling events now lets the dialog paint before the work occupies the thread.
            dialog->show();
            QCoreApplication::processEvents();
        }
    }
    // A parent may already have deleted the dialog; the QPointer is null then, and deleting null
    // does nothing.
    ~ProgressWindow() { delete dialog.data(); }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // Reports progress and returns false once the user has cancelled. A dialog that is gone can't
    // cancel, so the work goes on.
    bool update(qint64 done, qint64 total)
    {
        if (!dialog)
            return true;
        if (total > 0) {
            dialog->setMaximum(1000);
            // Counts are scaled to thousandths because the bar takes int values: 50 of 200 gives
            // 250. The bounds hold a count beyond the total at 1000.
            dialog->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
        } else {
            dialog->setMaximum(0);
        }
        if (!dialog->isVisible() && clock.elapsed() >= progressDelay())
            dialog->show();
        if (dialog->isVisible())
            QCoreApplication::processEvents();
        // Handling events may have deleted the dialog together with its parent, hence the second
        // check for null.
        return !dialog || !dialog->wasCanceled();
    }

private:
    QPointer<QProgressDialog> dialog;
    QElapsedTimer clock;
};

} // namespace

void setProgressDelay(int milliseconds)
{
    progressDelay() = milliseconds;
}

bool showMessage(MessageKind kind, const QString &title, const QString &text, QWidget *parent)
{
    // The cast relies on both enums using the same numbers, Warning being 2 in each, for example.
    // Change them together.
    NiceDialog dialog(NiceDialog::Kind(int(kind)), title, text, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool showOutcome(const Outcome &outcome, QWidget *parent)
{
    // An account found gone is a warning even when the change that found it was made.
    const bool good = outcome.ok() && !outcome.sessionGone;
    if (!outcome.text.isEmpty())
        showMessage(good ? MessageKind::Info : MessageKind::Warning, outcome.title, outcome.text, parent);
    // Comes after the message, so the user reads the reason before the session ends. The return
    // value still tells whether the operation itself was done.
    if (outcome.sessionGone)
        endSession();
    return outcome.ok();
}

bool requireAdmin(const QString &refusal, QWidget *parent)
{
    return showOutcome(adminCheck(refusal), parent);
}

bool endSessionIfGone(QWidget *parent)
{
    const Outcome session = sessionCheck();
    showOutcome(session, parent);
    // Returns the flag and not showOutcome's result, which answers a different question.
    return session.sessionGone;
}

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    return choose(FileDialogKind::Save, parent, caption, suggested, filter);
}

QString chooseOpenFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return choose(FileDialogKind::Open, parent, caption, dir, filter);
}

QString chooseDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return choose(FileDialogKind::Directory, parent, caption, dir, QString());
}

void setFileDialogHook(FileDialogHook hook)
{
    testHook() = std::move(hook);
}

WorkProgress startProgress(const QString &title, const QString &label, bool cancellable, QWidget *parent, bool atOnce)
{
    // The window can't be copied, so copies of the returned function share it through the pointer,
    // and the last one to go destroys it.
    auto window = std::make_shared<ProgressWindow>(title, label, cancellable, parent, atOnce);
    return WorkProgress([window](qint64 done, qint64 total) { return window->update(done, total); });
}

ProgressDisplay progressDisplay()
{
    return [](const QString &title, const QString &label) { return startProgress(title, label, false, nullptr, true); };
}
