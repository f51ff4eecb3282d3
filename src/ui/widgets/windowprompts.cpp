#include "ui/widgets/windowprompts.h"

#include "engine/prompts.h"
#include "ui/widgets/nicedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

void installWindowPrompts()
{
    // One progress dialog at a time, shown only when the work lasts (the toolkit's minimum duration).
    installProgressHandler([](const QString &label, qint64 done, qint64 total, bool cancellable) {
        static QPointer<QProgressDialog> dialog;
        if (done >= total) {
            delete dialog.data();
            return true;
        }
        if (!dialog) {
            dialog = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0, 1000,
                                         QApplication::activeWindow());
            dialog->setWindowTitle(QStringLiteral("请稍候"));
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(400);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
        }
        dialog->setLabelText(label);
        dialog->setValue(total > 0 ? int(done * 1000 / total) : 0);
        QApplication::processEvents();
        return !dialog->wasCanceled();
    });
    installMessageHandler([](MessageKind kind, const QString &title, const QString &text, QObject *parent) {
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
