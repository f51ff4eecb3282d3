/*
 * Connects the engine's requests for progress, messages and file choices to Qt dialogs by
 * registering three handlers. A piece of work gets a callback that keeps its progress dialog
 * alive; each call moves the bar, shows the dialog once the delay has passed, and returns false
 * after a cancel. Messages and file choices block until the user answers. The handlers build
 * widgets, so a QApplication must exist when they are called.
 */
#include "ui/widgets/windowprompts.h"

#include "engine/base/prompts.h"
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
    ProgressWindow(const QString &title, const QString &label, bool cancellable, QWidget *parent)
        : dialog(new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, 0, parent))
    {
        dialog->setObjectName(QStringLiteral("workProgress"));
        dialog->setWindowTitle(title);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        // Work may report its full total before it has finished; closing or resetting at the
        // maximum would take the dialog away too early.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // Qt's own timer would otherwise show the dialog by itself; with this delay the decision
        // is left to update().
        dialog->setMinimumDuration(std::numeric_limits<int>::max());
        dialog->setMinimumWidth(360);
        if (!cancellable)
            dialog->setCancelButton(nullptr);
        clock.start();
    }
    ~ProgressWindow() { delete dialog.data(); }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    bool update(qint64 done, qint64 total)
    {
        // The dialog may have been deleted along with its parent; the work then goes on as not
        // cancelled.
        if (!dialog)
            return true;
        if (total > 0) {
            dialog->setMaximum(1000);
            // Counted in thousandths so that 64-bit totals fit the bar's int range: 3 of 8 gives
            // 375.
            dialog->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
        } else {
            dialog->setMaximum(0);
        }
        if (!dialog->isVisible() && clock.elapsed() >= progressDelay())
            dialog->show();
        // Processing events lets a press on the cancel button arrive. It may also delete the
        // dialog, hence the null check that follows.
        if (dialog->isVisible())
            QCoreApplication::processEvents();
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

void installWindowPrompts()
{
    installProgressDisplay([](const QString &title, const QString &label, bool cancellable, QObject *parent) {
        auto window = std::make_shared<ProgressWindow>(title, label, cancellable, qobject_cast<QWidget *>(parent));
        return WorkProgress([window](qint64 done, qint64 total) { return window->update(done, total); });
    });
    installMessageHandler([](MessageKind kind, const QString &title, const QString &text, QObject *parent) {
        // The kind is cast by number, so both enums must keep equal values for equal kinds.
        NiceDialog dialog(NiceDialog::Kind(int(kind)), title, text, qobject_cast<QWidget *>(parent));
        return dialog.exec() == QDialog::Accepted;
    });
    installFileDialogs(
        [](FileDialogKind kind, const QString &caption, const QString &start, const QString &filter, QObject *parent) {
            QWidget *window = qobject_cast<QWidget *>(parent);
            switch (kind) {
            case FileDialogKind::Save:
                return QFileDialog::getSaveFileName(window, caption, start, filter);
            case FileDialogKind::Open:
                return QFileDialog::getOpenFileName(window, caption, start, filter);
            case FileDialogKind::Directory:
                break;
            }
            return QFileDialog::getExistingDirectory(window, caption, start);
        });
}
